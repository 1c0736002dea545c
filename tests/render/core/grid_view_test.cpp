// The grid index and block look-up every walk, march and kernel goes through.
#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"
#include "render/core/voxel_walk.h"

namespace {

using core_test::CoreTest;
using GridLookup = CoreTest;

struct Solid {
    uint32_t x, y, z;
};

// One-voxel-thick last blocks on all three axes (16, 32, 40 are the last
// voxels), and five and six blocks along y and z, so a y/z mix-up of either
// the extents or the block counts changes the answers.
constexpr uint32_t DX = 17, DY = 33, DZ = 41;

// Every voxel in the order the grid stores them, y fastest, then z, then x,
// numbered by counting; the block map likewise, one entry per block.
TEST_F(GridLookup, GridIndexAndBlockIndexCountInStorageOrder)
{
    fixtures::make_grid(DX, DY, DZ, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    build_mipmap();
    const GridView g = current_grid(volume);
    ASSERT_NE(g.mipmap, nullptr);
    ASSERT_EQ(g.blocks_y, 5u);
    ASSERT_EQ(g.blocks_z, 6u);
    size_t k = 0;
    for (uint32_t x = 0; x < DX; ++x)
        for (uint32_t z = 0; z < DZ; ++z)
            for (uint32_t y = 0; y < DY; ++y) ASSERT_EQ(g.index(x, y, z), k++) << x << " " << y << " " << z;
    EXPECT_EQ(k, size_t{DX} * DY * DZ);
    EXPECT_EQ(g.layer(), size_t{DY} * DZ);

    size_t b = 0;
    for (uint32_t bx = 0; bx < 3; ++bx)
        for (uint32_t bz = 0; bz < 6; ++bz)
            for (uint32_t by = 0; by < 5; ++by, ++b)
                for (uint32_t x = bx * 8; x < bx * 8 + 8 && x < DX; ++x)
                    for (uint32_t y = by * 8; y < by * 8 + 8 && y < DY; ++y)
                        for (uint32_t z = bz * 8; z < bz * 8 + 8 && z < DZ; ++z)
                            ASSERT_EQ(g.block(x, y, z), b) << x << " " << y << " " << z;
    EXPECT_EQ(b, 3u * 5u * 6u);
}

// A block is empty exactly when none of its voxels holds a density: checked
// at every voxel against the solid voxels' blocks found by division.
TEST_F(GridLookup, BlockEmptyMatchesTheVoxelsOfEachBlock)
{
    const std::vector<Solid> solids = {
        {16, 32, 40},  // the corner voxel, alone in its one-voxel block
        {0, 0, 0},     // first block
        {9, 25, 33},   // y block 3, z block 4
        {3, 31, 8},    // y block 3 again, z block 1
        {15, 7, 23},   // last voxel of an inner block on every axis
        {8, 32, 16},   // first x voxel of its block, last y layer
    };
    const auto solid_at = [&](uint32_t x, uint32_t y, uint32_t z) {
        for (const Solid& s : solids)
            if (s.x == x && s.y == y && s.z == z) return true;
        return false;
    };
    fixtures::make_grid(DX, DY, DZ,
                        [&](uint32_t x, uint32_t y, uint32_t z) { return solid_at(x, y, z) ? 900u : 0u; });
    build_mipmap();
    const GridView g = current_grid(volume);
    ASSERT_NE(g.mipmap, nullptr);
    size_t empty = 0;
    for (uint32_t x = 0; x < DX; ++x)
        for (uint32_t y = 0; y < DY; ++y)
            for (uint32_t z = 0; z < DZ; ++z) {
                bool any = false;
                for (const Solid& s : solids)
                    any = any || (s.x / 8 == x / 8 && s.y / 8 == y / 8 && s.z / 8 == z / 8);
                const uint32_t v[3] = {x, y, z};
                ASSERT_EQ(g.block_empty(v), !any) << x << " " << y << " " << z;
                empty += !any;
            }
    // Six solid blocks of 8x8x8 voxels, one of them a single voxel.
    EXPECT_EQ(empty, size_t{DX} * DY * DZ - 4u * 512u - 8u * 8u * 1u - 1u);

    // Without a block map nothing is known empty.
    GridView bare = g;
    bare.mipmap = nullptr;
    const int32_t empty_block[3] = {4, 20, 12};
    EXPECT_FALSE(bare.block_empty(empty_block));
    EXPECT_TRUE(g.block_empty(empty_block));
}

}  // namespace
