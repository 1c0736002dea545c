// Blocks marked by the densities a renderer says could change a pixel.
#include "render/core/block_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core_fixture.h"

namespace {

using core_test::CoreTest;
using BlockRules = CoreTest;

// Four blocks along x. With each block's next layer the ranges are:
// block 0 100..400, block 1 400..500, block 2 0..450 (block 3's first layer
// is air), block 3 air.
void four_blocks()
{
    fixtures::make_grid(32, 8, 8, [](uint32_t x, uint32_t, uint32_t) -> uint32_t {
        if (x < 8) return x == 0 ? 100u : 300u;
        if (x < 16) return x == 15 ? 500u : 400u;
        if (x < 24) return 450u;
        return 0u;
    });
    build_mipmap();
}

TEST_F(BlockRules, BlocksCountExactlyWhenTheirRangeHoldsAFlaggedDensity)
{
    four_blocks();
    const GridView g = current_grid(volume);
    ASSERT_NE(g.ranges, nullptr);
    struct Case {
        uint32_t from, to;  // densities flagged
        uint32_t b0, b1, b2, b3;
    };
    const Case cases[] = {
        {100, 100, 1, 0, 1, 0},   // the lowest density of block 0
        {99, 99, 0, 0, 1, 0},     // just below it
        {400, 400, 1, 1, 1, 0},   // block 0's highest (its next layer), block 1's lowest
        {401, 401, 0, 1, 1, 0},   // just above block 0's range
        {451, 499, 0, 1, 0, 0},   // just above block 2's range, inside block 1's
        {501, 4095, 0, 0, 0, 0},  // above every range
        {0, 0, 0, 0, 1, 0},       // block 2 reads air in its next layer; air stays empty
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> map =
            blocks_where(g, [&](uint32_t d) { return d >= c.from && d <= c.to; });
        ASSERT_EQ(map.size(), 4u);
        EXPECT_EQ(map[0], c.b0) << c.from << ".." << c.to;
        EXPECT_EQ(map[1], c.b1) << c.from << ".." << c.to;
        EXPECT_EQ(map[2], c.b2) << c.from << ".." << c.to;
        EXPECT_EQ(map[3], c.b3) << c.from << ".." << c.to;
    }
}

TEST_F(BlockRules, ViewTakesOnlyAMapOfItsOwnLayout)
{
    four_blocks();
    const GridView g = current_grid(volume);
    const std::vector<uint32_t> map = blocks_where(g, [](uint32_t d) { return d >= 460; });
    const GridView ruled = with_blocks(g, map);
    EXPECT_EQ(ruled.mipmap, map.data());
    EXPECT_TRUE(ruled.block_empty(std::vector<uint32_t>{0, 0, 0}.data()));
    EXPECT_FALSE(ruled.block_empty(std::vector<uint32_t>{8, 0, 0}.data()));
    const std::vector<uint32_t> wrong(2, 1);
    EXPECT_EQ(with_blocks(g, wrong).mipmap, g.mipmap);
    // Without a block map (stale derived data) there is nothing to rule on.
    GridView bare = g;
    bare.mipmap = nullptr;
    EXPECT_TRUE(blocks_where(bare, [](uint32_t) { return true; }).empty());
    EXPECT_EQ(with_blocks(bare, map).mipmap, nullptr);
}

}  // namespace

namespace {

// A grid of 5 x 3 x 4 blocks (the last ones partial) with every block
// holding density.
GridView five_by_three_by_four()
{
    fixtures::make_grid(37, 20, 25, [](uint32_t, uint32_t, uint32_t) { return 600u; });
    build_mipmap();
    return current_grid(volume);
}

// Each empty block's room is its Chebyshev distance, in blocks, to the
// nearest block that is not empty, whichever direction that lies in.
TEST_F(BlockRules, BlockRoomIsTheDistanceToTheNearestBlockThatCounts)
{
    const GridView g = five_by_three_by_four();
    ASSERT_EQ(g.blocks_y, 3u);
    ASSERT_EQ(g.blocks_z, 4u);
    struct Full {
        int x, y, z;
    };
    const std::vector<std::vector<Full>> cases = {
        {{0, 0, 0}}, {{4, 2, 3}}, {{2, 1, 1}}, {{0, 2, 3}, {4, 0, 0}}, {{1, 0, 3}, {3, 2, 0}, {4, 1, 2}}};
    for (const auto& full : cases) {
        std::vector<uint32_t> map(5 * 3 * 4, 0);
        for (const Full& f : full) map[(static_cast<size_t>(f.x) * 4 + f.z) * 3 + f.y] = 1;
        const std::vector<uint8_t> room = block_rooms(g, map);
        ASSERT_EQ(room.size(), map.size());
        for (int x = 0; x < 5; ++x)
            for (int z = 0; z < 4; ++z)
                for (int y = 0; y < 3; ++y) {
                    int want = 255;
                    for (const Full& f : full)
                        want = std::min(want,
                                        std::max({std::abs(x - f.x), std::abs(y - f.y), std::abs(z - f.z)}));
                    EXPECT_EQ(room[(static_cast<size_t>(x) * 4 + z) * 3 + y], want)
                        << x << "," << y << "," << z << " with " << full.size() << " full";
                }
    }
    // Nothing counts: no empty block is near one that does.
    const std::vector<uint8_t> none = block_rooms(g, std::vector<uint32_t>(60, 0));
    EXPECT_EQ(none, std::vector<uint8_t>(60, 255));
    // A map of another layout has no rooms.
    EXPECT_TRUE(block_rooms(g, std::vector<uint32_t>(59, 0)).empty());
}

// A render's map is applied only to the grid and block map it was built
// from: a pump may have replaced either.
TEST_F(BlockRules, RuledBlocksApplyOnlyToTheirOwnGrid)
{
    const GridView g = five_by_three_by_four();
    const RuledBlocks ruled(g, DensityFlags(TF_SIZE, 0), true);
    ASSERT_EQ(ruled.blocks(), std::vector<uint32_t>(60, 0));
    const GridView applied = ruled.apply(g);
    EXPECT_EQ(applied.mipmap, ruled.blocks().data());
    ASSERT_NE(applied.block_room, nullptr);
    EXPECT_EQ(applied.block_room[0], 255);
    EXPECT_EQ(RuledBlocks(g, DensityFlags(TF_SIZE, 0), false).apply(g).block_room, nullptr);
    GridView other = g;
    other.voxels = g.voxels + 1;
    EXPECT_EQ(ruled.apply(other).mipmap, g.mipmap);
    other = g;
    const uint32_t another_map[60] = {};
    other.mipmap = another_map;
    EXPECT_EQ(ruled.apply(other).mipmap, another_map);
    other = g;
    other.dim[2] -= 1;
    EXPECT_EQ(ruled.apply(other).mipmap, g.mipmap);
    // Without ranges nothing is ruled.
    GridView bare = g;
    bare.ranges = nullptr;
    EXPECT_EQ(RuledBlocks(bare, DensityFlags(TF_SIZE, 0), true).apply(bare).mipmap, g.mipmap);
}

}  // namespace
