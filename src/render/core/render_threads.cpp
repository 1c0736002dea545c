#include "render/core/render_threads.h"

#include <sched.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

constexpr unsigned MAX_THREADS = 256;

unsigned chosen_threads = 0;

unsigned default_threads()
{
    if (const char* env = std::getenv("ZEMPH_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && n >= 1)
            return n < MAX_THREADS ? static_cast<unsigned>(n) : MAX_THREADS;
    }
    // The processors this process may run on, which taskset or a container
    // may hold below the machine's count: more threads than that would only
    // take turns with the main thread.
    unsigned hw = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) hw = static_cast<unsigned>(CPU_COUNT(&set));
    if (hw == 0) hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1u : (hw < MAX_THREADS ? hw : MAX_THREADS);
}

#if defined(__x86_64__) || defined(__i386__)
// PREFETCHW, in the extended features (bit_PRFCHW).
bool has_prefetchw()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & bit_PRFCHW) != 0;
}
#endif

}  // namespace

void prefetch_for_write(const void* begin, size_t bytes)
{
    if (bytes == 0) return;
    const char* line = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(begin) & ~uintptr_t{63});
    const char* end = static_cast<const char*>(begin) + bytes;
#if defined(__x86_64__) || defined(__i386__)
    // GCC emits PREFETCHW for a write prefetch only where the target has it
    // for certain; the processor is asked instead.
    static const bool owned = has_prefetchw();
    if (owned) {
        for (; line < end; line += 64) asm volatile("prefetchw %0" : : "m"(*line));
        return;
    }
#endif
    for (; line < end; line += 64) __builtin_prefetch(line, 1);
}

unsigned render_threads()
{
    if (chosen_threads == 0) chosen_threads = default_threads();
    return chosen_threads;
}

void set_render_threads(unsigned n)
{
    join_trace_workers();
    chosen_threads = n < MAX_THREADS ? n : MAX_THREADS;
}
