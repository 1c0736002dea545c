// The threads that trace a refinement's rays are kept between jobs: every
// start must still run the body once on each worker asked for and on no
// other, and a join must return only once every body has.
#include "render/core/render_threads.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class TracePoolTest : public ::testing::Test {
  protected:
    void TearDown() override { join_trace_workers(); }

    // Until `done` holds, at most five seconds.
    template <class Done>
    static bool wait_until(Done&& done)
    {
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (Clock::now() > until) return false;
            std::this_thread::yield();
        }
        return true;
    }
};

TEST_F(TracePoolTest, EveryStartRunsEachWorkerAskedForOnceAndJoinWaitsForThem)
{
    // Larger and smaller jobs in turn: threads kept from a larger job must
    // sit out a smaller one.
    for (const unsigned workers : {3u, 1u, 6u, 2u, 6u}) {
        SCOPED_TRACE(workers);
        std::array<std::atomic<int>, 8> runs{};
        std::atomic<unsigned> inside{0};
        std::atomic<unsigned> returned{0};
        start_trace_workers(workers, [&](unsigned k) {
            runs[k].fetch_add(1);
            inside.fetch_add(1);
            const auto until = Clock::now() + std::chrono::seconds(5);
            while (!trace_cancelled() && Clock::now() < until) std::this_thread::yield();
            // Still working when asked to end: the join must wait this out.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            returned.fetch_add(1);
        });
        EXPECT_TRUE(trace_workers_running());
        ASSERT_TRUE(wait_until([&] { return inside.load() == workers; }));
        EXPECT_TRUE(trace_workers_busy());
        join_trace_workers();
        EXPECT_EQ(returned.load(), workers);
        EXPECT_FALSE(trace_workers_running());
        EXPECT_FALSE(trace_workers_busy());
        for (unsigned k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k].load(), k < workers ? 1 : 0) << k;
    }
}

TEST_F(TracePoolTest, WorkersOutOfWorkAreNotBusyButRunUntilJoined)
{
    std::atomic<unsigned> ran{0};
    start_trace_workers(4, [&](unsigned) { ran.fetch_add(1); });
    EXPECT_TRUE(wait_until([] { return !trace_workers_busy(); }));
    EXPECT_EQ(ran.load(), 4u);
    EXPECT_TRUE(trace_workers_running()) << "nothing joined them yet";
    EXPECT_FALSE(trace_cancelled());
    join_trace_workers();
    EXPECT_FALSE(trace_workers_running());
    // The next job is not cancelled by the join before it.
    std::atomic<bool> cancelled_at_start{true};
    start_trace_workers(1, [&](unsigned) { cancelled_at_start = trace_cancelled(); });
    EXPECT_TRUE(wait_until([] { return !trace_workers_busy(); }));
    join_trace_workers();
    EXPECT_FALSE(cancelled_at_start.load());
}

}  // namespace
