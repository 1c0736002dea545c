// The one way to write what the render workers read: opening a
// DataWriteScope joins running workers and keeps new ones from starting,
// closing it moves the stamps that tell traced words and tables apart.
#include "common/tracing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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
        DataWriteScope write{TracedData::tf_opacity};
        EXPECT_EQ(inside.load(), 0) << "no worker runs while the data are written";
        EXPECT_FALSE(trace_workers_running());
        EXPECT_TRUE(data_write_open());
        EXPECT_EQ(traced_data_stamp, stamp) << "marked at the end, once the data are whole";
        EXPECT_EQ(written_stamp(TracedData::tf_opacity), opacity);
    }
    EXPECT_FALSE(data_write_open());
    EXPECT_NE(traced_data_stamp, stamp);
    EXPECT_NE(written_stamp(TracedData::tf_opacity), opacity);
    EXPECT_EQ(written_stamp(TracedData::tf_colors), colors) << "only what the scope took";
}

TEST_F(DataWriteScopeTest, NoWorkerStartsWhileAScopeIsOpen)
{
    std::atomic<int> ran{0};
    {
        DataWriteScope outer{};
        {
            DataWriteScope nested{};  // a pump inside a write may write too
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

// Each kind a scope names moves its own stamp and no other. buffer_generation
// moves only where a pass part-way through holds what was replaced: the
// derived data and the image buffers (only ever written whole) and a grid
// given new storage or extents; words and tables written in place do not end
// a pass.
TEST_F(DataWriteScopeTest, ClosingMovesTheStampsOfWhatWasWrittenAndTheGenerationForReplacements)
{
    using enum TracedData;
    struct Case {
        const char* name;
        void (*write)();
        std::vector<TracedData> moved;
        bool ends_pass;
    };
    const Case cases[] = {
        {"nothing", [] { DataWriteScope write{}; }, {}, false},
        {"grid words", [] { DataWriteScope write{grid}; }, {grid}, false},
        {"grid replaced",
         [] {
             DataWriteScope write{};
             write.replaces(grid);
         },
         {grid},
         true},
        {"derived data", [] { DataWriteScope write{derived}; }, {derived}, true},
        {"derived, marked by an accessor",
         [] {
             DataWriteScope write{};
             write.writes(derived);
         },
         {derived},
         true},
        {"colours", [] { DataWriteScope write{tf_colors}; }, {tf_colors}, false},
        {"both tables",
         [] {
             DataWriteScope write{tf_colors, tf_opacity};
         },
         {tf_colors, tf_opacity},
         false},
        {"image buffers", [] { DataWriteScope write{image_buffers}; }, {image_buffers}, true},
        {"grid words and image buffers",
         [] {
             DataWriteScope write{grid, image_buffers};
         },
         {grid, image_buffers},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t stamp = traced_data_stamp;
        const uint32_t generation = buffer_generation;
        uint64_t before[static_cast<unsigned>(count)];
        for (unsigned k = 0; k < static_cast<unsigned>(count); ++k) before[k] = written_stamp(TracedData(k));
        c.write();
        EXPECT_NE(traced_data_stamp, stamp) << "every scope may have written something the words read";
        EXPECT_EQ(buffer_generation != generation, c.ends_pass);
        for (unsigned k = 0; k < static_cast<unsigned>(count); ++k) {
            const bool named = std::find(c.moved.begin(), c.moved.end(), TracedData(k)) != c.moved.end();
            EXPECT_EQ(written_stamp(TracedData(k)) != before[k], named) << "kind " << k;
        }
    }
}

}  // namespace
