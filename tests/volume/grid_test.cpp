// The grid and the transfer-function tables are read-only to everyone; their
// writable forms come only from a DataWriteScope, whose end marks them written.
#include "volume/grid.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "common/tracing.h"
#include "support/read_only.h"
#include "support/volumes.h"

namespace {

// A write to the grid, its extents or a table, or a swap of one, without a
// scope does not compile.
static_assert(read_only_table<decltype((volume)), VoxelWord>());
static_assert(read_only_table<decltype((tf_opacity)), float>());
static_assert(read_only_table<decltype((tf_colors)), uint32_t>());
static_assert(!std::is_assignable_v<decltype((dim_x)), uint32_t>);
static_assert(!std::is_assignable_v<decltype((dim_y)), uint32_t>);
static_assert(!std::is_assignable_v<decltype((dim_z)), uint32_t>);
// And a scope can be neither copied nor moved out of the code that opened it.
static_assert(!std::is_copy_constructible_v<DataWriteScope> && !std::is_move_constructible_v<DataWriteScope>);

TEST(GridWrites, WhatAScopeWritesIsWhatEveryoneReadsAndItsEndMarksIt)
{
    fixtures::make_grid(3, 2, 2, [](uint32_t x, uint32_t, uint32_t) { return x; });
    fixtures::TfTables tf;
    const uint64_t grid = written_stamp(TracedData::grid);
    const uint64_t opacity = written_stamp(TracedData::tf_opacity);
    const uint64_t colors = written_stamp(TracedData::tf_colors);
    {
        DataWriteScope write{TracedData::grid, TracedData::tf_opacity};
        writable_grid(write)[voxel_index(2, 1, 1)] = 4000;
        writable_tf_opacity(write)[7] = 0.25f;
    }
    EXPECT_EQ(volume[voxel_index(2, 1, 1)], 4000u);
    EXPECT_EQ(tf_opacity[7], 0.25f);
    EXPECT_GT(written_stamp(TracedData::grid), grid);
    EXPECT_GT(written_stamp(TracedData::tf_opacity), opacity);
    EXPECT_EQ(written_stamp(TracedData::tf_colors), colors);
    fixtures::clear_grid();
}

TEST(GridWrites, ExtentsSetAloneAreWhatEveryoneReadsAndMarkTheGrid)
{
    fixtures::make_grid(3, 2, 2, [](uint32_t x, uint32_t, uint32_t) { return x; });
    const uint64_t grid = written_stamp(TracedData::grid);
    {
        DataWriteScope write{TracedData::grid};
        set_extents(write, 5, 6, 7);
    }
    EXPECT_EQ(dim_x * 100 + dim_y * 10 + dim_z, 567u);
    EXPECT_GT(written_stamp(TracedData::grid), grid);
    fixtures::claim_extents(3, 2, 2);
    fixtures::clear_grid();
    EXPECT_EQ(dim_x + dim_y + dim_z, 0u);
}

}  // namespace
