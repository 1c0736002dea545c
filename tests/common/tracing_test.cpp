// The one way to write what the render workers read: opening a
// DataWriteScope joins running workers and keeps new ones from starting,
// closing it moves the stamps that tell traced words and tables apart.
#include "common/tracing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/trace_workers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Until `done` holds, at most five seconds.
template <class Done>
bool wait_until(Done&& done)
{
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

class DataWriteScopeTest : public ::testing::Test {
  protected:
    void TearDown() override { join_trace_workers(); }
};

TEST_F(DataWriteScopeTest, OpeningJoinsRunningWorkersAndClosingMovesTheStamps)
{
    std::atomic<int> inside{0};
    std::atomic<int> started{0};
    // Workers that trace until they are told to stop.
    start_trace_workers(3, [&](unsigned) {
        inside.fetch_add(1);
        started.fetch_add(1);
        while (!trace_cancelled()) std::this_thread::yield();
        inside.fetch_sub(1);
    });
    ASSERT_TRUE(wait_until([&] { return started.load() == 3; }));
    const uint64_t stamp = traced_data_stamp;
    const uint64_t opacity = written_stamp(TracedData::tf_opacity);
    const uint64_t colors = written_stamp(TracedData::tf_colors);
    {
        DataWriteScope write;
        EXPECT_EQ(inside.load(), 0) << "no worker runs while the data are written";
        EXPECT_FALSE(trace_workers_running());
        EXPECT_TRUE(data_write_open());
        write.writes(TracedData::tf_opacity);
        EXPECT_EQ(traced_data_stamp, stamp) << "marked at the end, once the data are whole";
    }
    EXPECT_FALSE(data_write_open());
    EXPECT_EQ(traced_data_stamp, stamp + 1);
    EXPECT_EQ(written_stamp(TracedData::tf_opacity), opacity + 1);
    EXPECT_EQ(written_stamp(TracedData::tf_colors), colors) << "only what the scope took";
}

TEST_F(DataWriteScopeTest, NoWorkerStartsWhileAScopeIsOpen)
{
    std::atomic<int> ran{0};
    {
        DataWriteScope outer;
        {
            DataWriteScope nested;  // a pump inside a write may write too
        }
        EXPECT_TRUE(data_write_open()) << "the outer write is still going on";
        start_trace_workers(2, [&](unsigned) { ran.fetch_add(1); });
        EXPECT_FALSE(trace_workers_running());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ran.load(), 0);
    }
    start_trace_workers(2, [&](unsigned) { ran.fetch_add(1); });
    EXPECT_TRUE(wait_until([&] { return ran.load() == 2; }));
}

}  // namespace
