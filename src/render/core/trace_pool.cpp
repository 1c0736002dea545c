#include "render/core/trace_pool.h"

#include <pthread.h>
#include <sched.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "common/tracing.h"

namespace {

constexpr unsigned MAX_THREADS = 256;

unsigned chosen_threads = 0;
std::atomic<bool> cancel{false};
std::atomic<unsigned> busy{0};

// The threads live as long as the process and wait between jobs: a
// refinement starts and joins its workers once per pass and again after a
// pump that changed its context, and creating and ending threads (stacks
// mapped, unmapped and flushed from every core's TLB) cost the main thread
// more than a short pass of cheap rays takes on all of them. The main thread
// never takes a lock here: a lock a worker holds when it loses its core
// would hold the main thread for a time slice on a busy machine.
struct Pool {
    std::atomic<uint32_t> job{0};   // bumped for every start, never 0 after the first
    std::atomic<uint32_t> open{0};  // the job workers may still begin; 0: none
    std::atomic<unsigned> active{0};
    // Written by the main thread only while no job is open and no worker is
    // active, read by a worker only once it has begun the open job.
    std::function<void(unsigned)> body;
    unsigned wanted = 0;  // threads 0 .. wanted - 1 run the body
    unsigned threads = 0;
    bool running = false;  // started and not yet joined (main thread only)

    void serve(unsigned k)
    {
        // Rays for later: a worker woken for a job must not take the core
        // the main thread is pumping on (a woken thread would otherwise
        // preempt it, for a whole time slice on a busy machine). Refused
        // (not Linux), the worker only keeps the default.
        sched_param none{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
        uint32_t seen = 0;
        for (;;) {
            job.wait(seen, std::memory_order_acquire);
            seen = job.load(std::memory_order_acquire);
            // Counted before looking, so that a join closing the job either
            // is seen here or waits for this worker.
            active.fetch_add(1, std::memory_order_seq_cst);
            if (open.load(std::memory_order_seq_cst) == seen && k < wanted) {
                body(k);
                busy.fetch_sub(1, std::memory_order_release);
            }
            if (active.fetch_sub(1, std::memory_order_seq_cst) == 1) active.notify_all();
        }
    }
};

// Never destroyed: its threads wait on it until the process ends.
Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}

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

void start_trace_workers(unsigned workers, std::function<void(unsigned)> body)
{
    join_trace_workers();
    set_tracing_stopper(join_trace_workers);
    Pool& p = pool();
    while (p.threads < workers) {
        try {
            const unsigned k = p.threads;
            std::thread([&p, k] { p.serve(k); }).detach();
            ++p.threads;
        } catch (const std::system_error&) {
            // Fewer threads than asked for: the main thread traces what
            // nobody traced ahead.
            break;
        }
    }
    const unsigned n = workers < p.threads ? workers : p.threads;
    if (n == 0) return;
    cancel.store(false, std::memory_order_relaxed);
    busy.store(n, std::memory_order_relaxed);
    p.body = std::move(body);
    p.wanted = n;
    uint32_t next = p.job.load(std::memory_order_relaxed) + 1;
    if (next == 0) next = 1;
    p.open.store(next, std::memory_order_seq_cst);
    p.job.store(next, std::memory_order_release);
    p.job.notify_all();
    p.running = true;
}

void join_trace_workers()
{
    Pool& p = pool();
    if (!p.running) return;
    cancel.store(true, std::memory_order_relaxed);
    // A worker that has not begun by now never does: on a busy machine it
    // may wait a time slice for a core, and the main thread must not.
    p.open.store(0, std::memory_order_seq_cst);
    for (unsigned a; (a = p.active.load(std::memory_order_seq_cst)) != 0;) p.active.wait(a);
    // The body may hold what the job pointed to; drop it with the job.
    p.body = nullptr;
    busy.store(0, std::memory_order_relaxed);
    p.running = false;
}

bool trace_workers_running()
{
    return pool().running;
}

bool trace_workers_busy()
{
    return busy.load(std::memory_order_acquire) != 0;
}

bool trace_cancelled()
{
    return cancel.load(std::memory_order_relaxed);
}
