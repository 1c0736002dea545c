#include "common/trace_workers.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>

#include "common/tracing.h"

namespace {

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

}  // namespace

void start_trace_workers(unsigned workers, std::function<void(unsigned)> body)
{
    join_trace_workers();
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
    // The data the body reads is part-way through a write.
    if (n == 0 || data_write_open()) return;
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
