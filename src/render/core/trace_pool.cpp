#include "render/core/trace_pool.h"

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "common/tracing.h"

namespace {

constexpr unsigned MAX_THREADS = 256;

unsigned chosen_threads = 0;
std::vector<std::thread> workers_running;
std::atomic<bool> cancel{false};
std::atomic<unsigned> busy{0};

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
    cancel.store(false, std::memory_order_relaxed);
    workers_running.reserve(workers);
    for (unsigned k = 0; k < workers; ++k) {
        busy.fetch_add(1, std::memory_order_relaxed);
        try {
            workers_running.emplace_back([body, k] {
                body(k);
                busy.fetch_sub(1, std::memory_order_release);
            });
        } catch (const std::system_error&) {
            // Fewer threads than asked for: the main thread traces what
            // nobody traced ahead.
            busy.fetch_sub(1, std::memory_order_relaxed);
            break;
        }
    }
}

void join_trace_workers()
{
    if (workers_running.empty()) return;
    cancel.store(true, std::memory_order_relaxed);
    for (std::thread& t : workers_running) t.join();
    workers_running.clear();
}

bool trace_workers_running()
{
    return !workers_running.empty();
}

bool trace_workers_busy()
{
    return busy.load(std::memory_order_acquire) != 0;
}

bool trace_cancelled()
{
    return cancel.load(std::memory_order_relaxed);
}
