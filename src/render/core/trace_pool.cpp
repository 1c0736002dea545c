#include "render/core/trace_pool.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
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
// more than a short pass of cheap rays takes on all of them.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake;  // a new job, to the waiting threads
    std::condition_variable idle;  // the last body of a job returned, to the main thread
    std::function<void(unsigned)> body;
    uint64_t job = 0;     // bumped for every start
    unsigned wanted = 0;  // threads 0 .. wanted - 1 run the body of `job`
    unsigned active = 0;  // of those, still inside it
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
        uint64_t seen = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return job != seen && k < wanted; });
            seen = job;
            const std::function<void(unsigned)> run = body;
            lock.unlock();
            run(k);
            lock.lock();
            busy.fetch_sub(1, std::memory_order_release);
            if (--active == 0) idle.notify_one();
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
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1u : (hw < MAX_THREADS ? hw : MAX_THREADS);
}

}  // namespace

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
    {
        const std::lock_guard lock(p.mutex);
        p.body = std::move(body);
        p.wanted = n;
        p.active = n;
        ++p.job;
    }
    p.running = true;
    p.wake.notify_all();
}

void join_trace_workers()
{
    Pool& p = pool();
    if (!p.running) return;
    cancel.store(true, std::memory_order_relaxed);
    std::unique_lock lock(p.mutex);
    p.idle.wait(lock, [&] { return p.active == 0; });
    p.wanted = 0;
    // The body may hold what the job pointed to; drop it with the job.
    p.body = nullptr;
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
