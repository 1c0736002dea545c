// Blocks marked by the densities a renderer says could change a pixel.
#include "render/core/block_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"

namespace {

using core_test::CoreTest;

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

TEST_F(CoreTest, BlocksCountExactlyWhenTheirRangeHoldsAFlaggedDensity)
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
        const std::vector<uint32_t> map = blocks_where(g, [&](uint32_t d) { return d >= c.from && d <= c.to; });
        ASSERT_EQ(map.size(), 4u);
        EXPECT_EQ(map[0], c.b0) << c.from << ".." << c.to;
        EXPECT_EQ(map[1], c.b1) << c.from << ".." << c.to;
        EXPECT_EQ(map[2], c.b2) << c.from << ".." << c.to;
        EXPECT_EQ(map[3], c.b3) << c.from << ".." << c.to;
    }
}

TEST_F(CoreTest, ViewTakesOnlyAMapOfItsOwnLayout)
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
