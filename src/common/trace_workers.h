// The worker threads that trace rays ahead of the main thread. Only the main
// thread starts and joins them; they never call the toolkit or SDL. They live
// here, below the data they read, so that the one scope that writes that data
// (common/tracing.h) stops them by a direct call.
#pragma once

#include <functional>

// Runs body(k) on `workers` threads, k = 0 .. workers - 1, after joining
// any still running; the threads are kept for the next start. A body returns
// when it runs out of work or when trace_cancelled() turns true; one that
// has not begun when the join comes never does. While a DataWriteScope is
// open nothing starts: the caller traces everything itself.
void start_trace_workers(unsigned workers, std::function<void(unsigned)> body);
// Asks the workers to end and waits for the bodies begun; nothing when none
// runs.
void join_trace_workers();
bool trace_workers_running();
// Whether a worker is still tracing (false once all ran out of work).
bool trace_workers_busy();
// True from join_trace_workers() asking until the next start.
bool trace_cancelled();
