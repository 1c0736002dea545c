// How many threads trace a refinement's rays (common/trace_workers.h runs
// them), and how a worker asks for the memory it is about to write.
#pragma once

#include <cstddef>

#include "common/trace_workers.h"

// Threads a refinement uses, the main thread included: every hardware thread
// unless ZEMPH_THREADS=N asks for N, or what set_render_threads() set last.
// 1 is the main thread alone, with no workers.
unsigned render_threads();
// 0 returns to the default.
void set_render_threads(unsigned n);

// Asks for the cache lines of [begin, begin + bytes) with the intent to write
// them, so that they arrive owned: a line another core read last (the main
// thread, taking a word) would otherwise come shared and be asked for again
// at the store. A plain prefetch where the processor has no such hint.
void prefetch_for_write(const void* begin, size_t bytes);
