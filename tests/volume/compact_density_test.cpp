#include "volume//compact_density.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/tracing.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/grid.h"

namespace {

class CompactDensity : public ::testing::Test {
  protected:
    void SetUp() override { fake_shell::reset(); }
    void TearDown() override { fixtures::clear_grid(); }
};

// Density of voxel (x, y, z) with occlusion bits above it that the copy
// must drop; distinct for neighbouring voxels on every axis.
uint32_t word_at(uint32_t x, uint32_t y, uint32_t z)
{
    const uint32_t density = (x * 263 + y * 17 + z * 1031 + 5) % 4096;
    return density | (((x + 3 * y + 7 * z) % 256) << 16);
}

// The value the copy must give for corner (cx, cy, cz) of cell (x, y, z):
// the density of that corner voxel, each coordinate held to the last layer.
uint32_t corner_density(uint32_t x, uint32_t y, uint32_t z, int corner)
{
    const uint32_t cx = std::min(x + (corner & 1), dim_x - 1);
    const uint32_t cy = std::min(y + ((corner >> 1) & 1), dim_y - 1);
    const uint32_t cz = std::min(z + ((corner >> 2) & 1), dim_z - 1);
    return word_at(cx, cy, cz) & 0xfff;
}

// The copy of a fresh grid of word_at with extents `d`, built as a load builds it.
DensityBricks bricks_of_grid(const uint32_t (&d)[3])
{
    fixtures::make_grid(d[0], d[1], d[2], word_at);
    build_mipmap();
    return compact_density_for(volume, dim_x, dim_y, dim_z);
}

TEST_F(CompactDensity, EveryCornerOfEveryCellReadsTheGridDensity)
{
    // Whole bricks, partial last bricks on each axis, a single voxel, and
    // extents of one brick plus one voxel (a brick holding only an apron).
    const uint32_t dims[][3] = {{16, 8, 24}, {19, 10, 13}, {1, 1, 1}, {9, 17, 3}, {8, 9, 1}};
    for (const auto& d : dims) {
        SCOPED_TRACE(testing::Message() << d[0] << "x" << d[1] << "x" << d[2]);
        const DensityBricks b = bricks_of_grid(d);
        ASSERT_NE(b.values, nullptr);
        EXPECT_EQ(b.bricks_y, (d[1] + 7) / 8);
        EXPECT_EQ(b.bricks_z, (d[2] + 7) / 8);
        for (uint32_t x = 0; x < dim_x; ++x)
            for (uint32_t y = 0; y < dim_y; ++y)
                for (uint32_t z = 0; z < dim_z; ++z) {
                    const size_t at = brick_value_index(x, y, z, b.bricks_y, b.bricks_z);
                    for (int k = 0; k < 8; ++k)
                        ASSERT_EQ(b.values[at + BRICK_CORNER[k]], corner_density(x, y, z, k))
                            << x << "," << y << "," << z << " corner " << k;
                }
    }
}

TEST_F(CompactDensity, CellCornersAndFaceCornersReadTheGridDensities)
{
    // Partial last blocks on every axis, and an extent of one block plus one.
    const uint32_t dims[][3] = {{19, 10, 13}, {9, 17, 3}};
    // The crossed face's axis and its in-face axes b < c, as a face sample takes them.
    const int axes[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}};
    for (const auto& d : dims) {
        SCOPED_TRACE(testing::Message() << d[0] << "x" << d[1] << "x" << d[2]);
        const DensityBricks b = bricks_of_grid(d);
        ASSERT_NE(b.values, nullptr);
        for (uint32_t x = 0; x < dim_x; ++x)
            for (uint32_t y = 0; y < dim_y; ++y)
                for (uint32_t z = 0; z < dim_z; ++z) {
                    uint32_t cell[8];
                    b.cell_corners(x, y, z, cell);
                    for (int k = 0; k < 8; ++k)
                        ASSERT_EQ(cell[k], corner_density(x, y, z, k))
                            << x << "," << y << "," << z << " corner " << k;
                    for (const auto& ax : axes)
                        for (const bool high : {false, true}) {
                            // Corner bits of the face's corners: the face's layer on
                            // axis a, one step along b, one along c.
                            const int at = high ? 1 << ax[0] : 0;
                            const int bb = 1 << ax[1];
                            const int cc = 1 << ax[2];
                            uint32_t q[4];
                            b.face_corners(x, y, z, ax[0], ax[1], ax[2], high, q[0], q[1], q[2], q[3]);
                            const int corner[4] = {at, at | bb, at | cc, at | bb | cc};
                            for (int k = 0; k < 4; ++k)
                                ASSERT_EQ(q[k], corner_density(x, y, z, corner[k]))
                                    << x << "," << y << "," << z << " axis " << ax[0]
                                    << (high ? " high" : " low") << " corner " << k;
                        }
                }
    }
}

TEST_F(CompactDensity, RebuiltWithTheBlockMapAfterTheDensitiesChange)
{
    fixtures::make_grid(12, 10, 9, word_at);
    build_mipmap();
    const DensityBricks before = compact_density_for(volume, dim_x, dim_y, dim_z);
    ASSERT_NE(before.values, nullptr);
    ASSERT_EQ(before.values[brick_value_index(9, 3, 8, before.bricks_y, before.bricks_z)],
              word_at(9, 3, 8) & 0xfff);
    // An edit in place (as a cut or a blur does), then the rebuild every edit ends with.
    {
        DataWriteScope write{TracedData::grid};
        writable_grid(write)[voxel_index(9, 3, 8)] = 4000 | (7u << 16);
    }
    build_mipmap();
    const DensityBricks after = compact_density_for(volume, dim_x, dim_y, dim_z);
    ASSERT_NE(after.values, nullptr);
    EXPECT_EQ(after.values[brick_value_index(9, 3, 8, after.bricks_y, after.bricks_z)], 4000u);
    // The same voxel is the upper x corner of cell (8, 3, 8).
    EXPECT_EQ(after.values[brick_value_index(8, 3, 8, after.bricks_y, after.bricks_z) + BRICK_CORNER[1]],
              4000u);
    release_derived_data();
    EXPECT_EQ(compact_density_for(volume, dim_x, dim_y, dim_z).values, nullptr);
}

TEST_F(CompactDensity, ACopyOfAnotherGridIsNeverHandedOut)
{
    fixtures::make_grid(12, 10, 9, word_at);
    build_mipmap();
    const VoxelWord* built_from = volume;
    ASSERT_NE(compact_density_for(volume, 12, 10, 9).values, nullptr);
    // Other extents, another grid, no grid.
    EXPECT_EQ(compact_density_for(volume, 12, 10, 8).values, nullptr);
    EXPECT_EQ(compact_density_for(volume, 10, 12, 9).values, nullptr);
    EXPECT_EQ(compact_density_for(volume, 12, 11, 9).values, nullptr);
    std::vector<VoxelWord> other(12 * 10 * 9, 0);
    EXPECT_EQ(compact_density_for(other.data(), 12, 10, 9).values, nullptr);
    EXPECT_EQ(compact_density_for(nullptr, 12, 10, 9).values, nullptr);

    // A grid of the same extents installed without a rebuild: the copy
    // belongs to the grid it was built from.
    auto* fresh = new VoxelWord[12 * 10 * 9]();
    replace_grid(fresh, 12, 10, 9);
    ASSERT_NE(volume, built_from);
    EXPECT_EQ(compact_density_for(volume, 12, 10, 9).values, nullptr);
    build_mipmap();
    const DensityBricks rebuilt = compact_density_for(volume, 12, 10, 9);
    ASSERT_NE(rebuilt.values, nullptr);
    EXPECT_EQ(rebuilt.values[brick_value_index(11, 9, 8, rebuilt.bricks_y, rebuilt.bricks_z)], 0u);
}

TEST_F(CompactDensity, ExtentsBeyondMemoryLeaveNoCopyAndReadNothing)
{
    // The brick count of these extents overflows the byte count; the grid
    // pointer is never read, so a one-word buffer stands in for it.
    VoxelWord one = 1;
    const uint32_t huge = 0xffffffffu;
    // Byte counts past size_t, and one past the largest object size.
    const uint32_t cases[][3] = {{huge, huge, huge}, {huge, huge, 2}, {1u << 21, 1u << 21, 1u << 20}};
    for (const auto& c : cases) {
        build_compact_density(&one, c[0], c[1], c[2]);
        EXPECT_EQ(compact_density_for(&one, c[0], c[1], c[2]).values, nullptr);
    }
    build_compact_density(&one, 1, 1, 1);
    const DensityBricks b = compact_density_for(&one, 1, 1, 1);
    ASSERT_NE(b.values, nullptr);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(b.values[BRICK_CORNER[k]], 1u);
    release_compact_density();
    release_compact_density();
    EXPECT_EQ(compact_density_for(&one, 1, 1, 1).values, nullptr);
}

}  // namespace
