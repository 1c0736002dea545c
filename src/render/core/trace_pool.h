// The worker threads that trace refinement rays ahead of the row loop. Only
// the main thread starts and joins them; they never call the toolkit or SDL
// and never touch what a pump may change (common/tracing.h).
#pragma once

#include <cstddef>
#include <functional>

// Threads a refinement uses, the main thread included: every hardware thread
// unless ZEMPH_THREADS=N asks for N, or what set_render_threads() set last.
// 1 is the main thread alone, with no workers.
unsigned render_threads();
// 0 returns to the default.
void set_render_threads(unsigned n);

// Runs body(k) on `workers` threads, k = 0 .. workers - 1, after joining
// any still running; the threads are kept for the next start. A body returns
// when it runs out of work or when trace_cancelled() turns true; one that
// has not begun when the join comes never does.
void start_trace_workers(unsigned workers, std::function<void(unsigned)> body);
// Asks the workers to end and waits for the bodies begun; nothing when none
// runs.
void join_trace_workers();
bool trace_workers_running();
// Whether a worker is still tracing (false once all ran out of work).
bool trace_workers_busy();
// True from join_trace_workers() asking until the next start.
bool trace_cancelled();

// Asks for the cache lines of [begin, begin + bytes) with the intent to write
// them, so that they arrive owned: a line another core read last (the main
// thread, taking a word) would otherwise come shared and be asked for again
// at the store. A plain prefetch where the processor has no such hint.
void prefetch_for_write(const void* begin, size_t bytes);
