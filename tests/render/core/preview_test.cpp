#include "render/core/preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core_fixture.h"

namespace {

using core_test::CoreTest;

struct Cast {
    uint32_t x, y, skip;
    float dir[3];
};

// A scripted ray: records every call and paints the pixel as `paint` says.
struct FakeCast {
    std::vector<Cast> calls;
    std::function<void(uint32_t x, uint32_t y, uint32_t& color, uint32_t& depth)> paint;
    void operator()(uint32_t x, uint32_t y, const float* dir, uint32_t skip)
    {
        calls.push_back({x, y, skip, {dir[0], dir[1], dir[2]}});
        const size_t i = static_cast<size_t>(y) * render_image.width + x;
        paint(x, y, render_image.color[i], render_image.depth[i]);
        render_image.flags[i] = 1;
    }
};

const float POS[3] = {0, 0, 0};
const float FWD[3] = {0.25f, 0.5f, 1.0f};
const float UP[3] = {0.0f, 1.0f, 0.125f};
const float STR[3] = {1.0f, 0.0f, -0.25f};

class PreviewTest : public CoreTest {
  protected:
    Camera cam{POS, FWD, UP, STR};
    PreviewParams params(int32_t grid, int32_t min_block, uint8_t t1, uint8_t t2, uint8_t t3)
    {
        PreviewParams p{};
        p.grid = grid;
        p.min_block = min_block;
        p.tolerance[0] = t1;
        p.tolerance[1] = t2;
        p.tolerance[2] = t3;
        return p;
    }
    void image(uint32_t w, uint32_t h) { fake_shell::replace_buffers(w, h); }
    uint32_t color(uint32_t x, uint32_t y) { return render_image.color[y * render_image.width + x]; }
    uint32_t depth(uint32_t x, uint32_t y) { return render_image.depth[y * render_image.width + x]; }
};

TEST_F(PreviewTest, EmptyVolumeCastsOnlyTheFirstPass)
{
    // The last column and row on the first-pass grid: every corner of every
    // block is a first-pass pixel. (Where the last block's right corners fall
    // on its own, not yet cast, top-mid, that block is subdivided.)
    image(17, 9);
    FakeCast cast;
    cast.paint = [](uint32_t, uint32_t, uint32_t& c, uint32_t& d) {
        c = 0;
        d = NO_HIT_DEPTH;
    };
    adaptive_preview(render_image, cam, params(8, 2, 1, 2, 10), cast);
    EXPECT_EQ(cast.calls.size(), 6u);
    EXPECT_EQ(preview_grid, 8);
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < 17; ++x) EXPECT_EQ(color(x, y), 0u);
    EXPECT_EQ(depth(4, 4), NO_HIT_DEPTH);
    EXPECT_EQ(depth(0, 4), NO_HIT_DEPTH);
    EXPECT_EQ(depth(4, 0), NO_HIT_DEPTH);
}

TEST_F(PreviewTest, FarUniformSurfaceIsFilledFlat)
{
    image(17, 17);  // the last column and row lie on the first-pass grid
    FakeCast cast;
    cast.paint = [](uint32_t, uint32_t, uint32_t& c, uint32_t& d) {
        c = 0x336699;
        d = 50000;
    };
    adaptive_preview(render_image, cam, params(8, 2, 0, 0, 0), cast);
    EXPECT_EQ(cast.calls.size(), 9u);
    for (uint32_t y = 0; y < 17; ++y)
        for (uint32_t x = 0; x < 17; ++x) ASSERT_EQ(color(x, y), 0x336699u) << x << "," << y;
}

TEST_F(PreviewTest, NearSurfaceIsNeverFilledFlat)
{
    struct Case {
        uint32_t depth;
        size_t casts;
    } cases[] = {{0x9fff, 9 + 4 * 3 + 16 * 3}, {0xa000, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        image(17, 17);
        FakeCast cast;
        cast.paint = [&](uint32_t, uint32_t, uint32_t& col, uint32_t& d) {
            col = 0x336699;
            d = c.depth;
        };
        adaptive_preview(render_image, cam, params(8, 2, 255, 255, 255), cast);
        EXPECT_EQ(cast.calls.size(), c.casts);
    }
}

TEST_F(PreviewTest, SubdivisionRaysStartAtTheNearestCorner)
{
    image(17, 17);
    FakeCast cast;
    cast.paint = [](uint32_t x, uint32_t y, uint32_t& c, uint32_t& d) {
        c = 0x010101 * (1 + x + y);
        d = 1000 + 10 * x + y;
    };
    adaptive_preview(render_image, cam, params(8, 2, 0, 0, 0), cast);
    // Level 1, block (4, 4): corners (0,0) 1000, (8,0) 1080, (0,8) 1008, (8,8) 1088.
    ASSERT_GE(cast.calls.size(), 12u);
    const Cast* first = &cast.calls[9];
    EXPECT_EQ(first[0].x, 0u);
    EXPECT_EQ(first[0].y, 4u);
    EXPECT_EQ(first[1].x, 4u);
    EXPECT_EQ(first[1].y, 0u);
    EXPECT_EQ(first[2].x, 4u);
    EXPECT_EQ(first[2].y, 4u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(first[k].skip, 1000u);
    for (size_t k = 0; k < 9; ++k) EXPECT_EQ(cast.calls[k].skip, 0u);
}

TEST_F(PreviewTest, DirectionsFollowThePixelFormula)
{
    image(21, 13);
    FakeCast cast;
    cast.paint = [](uint32_t x, uint32_t y, uint32_t& c, uint32_t& d) {
        c = 1 + x + 100 * y;
        d = 100;
    };
    adaptive_preview(render_image, cam, params(8, 1, 0, 0, 0), cast);
    ASSERT_GT(cast.calls.size(), 100u);
    for (const auto& c : cast.calls) {
        for (int a = 0; a < 3; ++a) {
            const double expect = FWD[a] - half_width * STR[a] - half_height * UP[a] +
                                  (double(c.x) * STR[a] + double(c.y) * UP[a]) * pixel_step;
            ASSERT_NEAR(c.dir[a], expect, 1e-5) << c.x << "," << c.y << " axis " << a;
        }
    }
}

TEST_F(PreviewTest, OddSizesLeaveNoPixelUnreached)
{
    // Widths and heights that are no multiple of the grid: the right-mid of
    // the last block in a row is reached by no ray and must be copied like
    // the bottom-mid of the last block row.
    const uint32_t sizes[][2] = {{13, 11}, {20, 9}, {9, 21}, {31, 17}, {12, 12}, {17, 10}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        image(s[0], s[1]);
        FakeCast cast;
        cast.paint = [](uint32_t x, uint32_t y, uint32_t& c, uint32_t& d) {
            c = 0x100000 + x + 256 * y;
            d = 100;
        };
        adaptive_preview(render_image, cam, params(8, 2, 0, 0, 0), cast);
        for (uint32_t y = 0; y < s[1]; ++y)
            for (uint32_t x = 0; x < s[0]; ++x) EXPECT_NE(color(x, y), 0u) << x << "," << y;
    }
    // Images smaller than the grid skip levels; they must still stay inside
    // their buffers.
    const uint32_t tiny[][2] = {{1, 1}, {2, 7}, {5, 3}, {7, 1}};
    for (const auto& s : tiny) {
        image(s[0], s[1]);
        FakeCast cast;
        cast.paint = [](uint32_t, uint32_t, uint32_t& c, uint32_t& d) {
            c = 1;
            d = 100;
        };
        adaptive_preview(render_image, cam, params(8, 2, 0, 0, 0), cast);
        EXPECT_EQ(color(0, 0), 1u);
    }
}

TEST_F(PreviewTest, EdgeMidCopyRules)
{
    // Level 1 of G = 8 (s = 4), the minimum block ending the levels there.
    // The pixel `miss` is cast by a later block of the level as its left-mid
    // or top-mid; its ray misses and keeps whatever colour the pixel held.
    // Whether an edge copy reached it first decides that colour: the cleared
    // 0, or the centre (4, 4)'s colour c44.
    //  - Right-mid (8, 4) of the block centred x = 4: at width 16 the block
    //    centred x = 12 follows. The last-block rule copies only when
    //    x + 2s >= width (4 + 8 < 16: no); the rule mirroring the bottom one
    //    when x + 2s >= width - s (12 >= 12: yes). At width 10 no block
    //    follows and no ray reaches (8, 4): both rules copy, depth included.
    //  - Bottom-mid (4, 8) of the block row centred y = 4: copied when
    //    y + 2s >= height - s, so at height 16 (12 >= 12) also below a block
    //    row that another follows, at height 17 (12 < 13) not.
    const uint32_t c44 = 0x100000u + 4 + 256 * 4;
    struct Case {
        uint32_t width, height;
        RightMidCopy rule;
        uint32_t miss_x, miss_y;
        uint32_t color, depth;  // of the miss pixel afterwards
    } cases[] = {
        {16, 9, RightMidCopy::last_block, 8, 4, 0u, NO_HIT_DEPTH},
        {16, 9, RightMidCopy::like_bottom, 8, 4, c44, NO_HIT_DEPTH},
        {10, 9, RightMidCopy::last_block, 8, 4, c44, 100},
        {10, 9, RightMidCopy::like_bottom, 8, 4, c44, 100},
        {9, 16, RightMidCopy::last_block, 4, 8, c44, NO_HIT_DEPTH},
        {9, 17, RightMidCopy::last_block, 4, 8, 0u, NO_HIT_DEPTH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " rule " << static_cast<int>(c.rule));
        image(c.width, c.height);
        FakeCast cast;
        cast.paint = [&](uint32_t x, uint32_t y, uint32_t& col, uint32_t& d) {
            if (x == c.miss_x && y == c.miss_y) {
                d = NO_HIT_DEPTH;
                return;
            }
            col = 0x100000 + x + 256 * y;
            d = 100;
        };
        PreviewParams p = params(8, 4, 0, 0, 0);
        p.right_mid = c.rule;
        adaptive_preview(render_image, cam, p, cast);
        EXPECT_EQ(color(c.miss_x, c.miss_y), c.color);
        EXPECT_EQ(depth(c.miss_x, c.miss_y), c.depth);
    }
}

TEST_F(PreviewTest, ToleranceScheduleByLevel)
{
    // 9 x 9: one level-1 block centred (4, 4), whose corner (8, 8) alone is
    // 10 redder; at level 2 only the block centred (6, 6) has that corner.
    struct Case {
        uint8_t t1, t2;
        size_t casts;
    } cases[] = {{10, 10, 4}, {10, 9, 4 + 3}, {9, 10, 4 + 3}, {9, 9, 4 + 3 + 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.t1) << " " << int(c.t2));
        image(9, 9);
        FakeCast cast;
        cast.paint = [](uint32_t x, uint32_t y, uint32_t& col, uint32_t& d) {
            col = (x == 8 && y == 8 ? 11u : 1u) << 16;
            d = 50000;
        };
        adaptive_preview(render_image, cam, params(8, 2, c.t1, c.t2, 255), cast);
        EXPECT_EQ(cast.calls.size(), c.casts);
    }
}

TEST_F(PreviewTest, EmptyBlocksTakeTheModesEmptyColour)
{
    // A block is empty when all four corner depths are at or past
    // NO_HIT_DEPTH; one short of it is the farthest hit, filled flat.
    const uint32_t depths[] = {NO_HIT_DEPTH - 1, NO_HIT_DEPTH, NO_HIT_DEPTH + 1};
    for (const uint32_t corner_depth : depths) {
        SCOPED_TRACE(corner_depth);
        const bool empty = corner_depth >= NO_HIT_DEPTH;
        image(17, 17);
        FakeCast cast;
        cast.paint = [&](uint32_t, uint32_t, uint32_t& c, uint32_t& d) {
            c = 0;
            d = corner_depth;
        };
        PreviewParams p = params(8, 4, 0, 0, 0);
        p.empty_color = [](uint32_t x, uint32_t y) { return 0x0a0000u + 16 * y + x; };
        adaptive_preview(render_image, cam, p, cast);
        EXPECT_EQ(color(4, 4), empty ? 0x0a0000u + 16 * 4 + 4 : 0u);
        EXPECT_EQ(color(0, 4), empty ? 0x0a0000u + 16 * 4 : 0u);
        EXPECT_EQ(color(4, 0), empty ? 0x0a0000u + 4 : 0u);
        EXPECT_EQ(depth(4, 4), empty ? NO_HIT_DEPTH : corner_depth);
        EXPECT_EQ(color(0, 0), 0u);  // a cast pixel keeps what its ray wrote
    }
}

TEST_F(PreviewTest, BlockIsUniformTable)
{
    const uint32_t far = 0xa000;
    struct Case {
        const char* what;
        uint32_t tl, tr, bl, br;
        uint32_t dtl, dtr, dbl, dbr;
        uint32_t tol;
        bool uniform;
    } cases[] = {
        {"equal", 0x102030, 0x102030, 0x102030, 0x102030, far, far, far, far, 0, true},
        {"red TL-TR at tolerance", 0x152030, 0x102030, 0x152030, 0x102030, far, far, far, far, 5, true},
        {"red TL-TR past tolerance", 0x162030, 0x102030, 0x162030, 0x102030, far, far, far, far, 5, false},
        {"green BL-BR past", 0x102030, 0x102030, 0x102030, 0x101030, far, far, far, far, 5, false},
        {"blue TL-BL past", 0x102030, 0x102030, 0x102040, 0x102040, far, far, far, far, 5, false},
        {"blue TR-BR past, others equal", 0x102030, 0x102030, 0x102030, 0x102037, far, far, far, far, 6,
         false},
        {"negative difference counts", 0x102030, 0x1f2030, 0x102030, 0x1f2030, far, far, far, far, 14, false},
        {"byte 3 ignored", 0xff102030, 0x102030, 0x102030, 0x102030, far, far, far, far, 0, true},
        {"depth 0x9fff is too near", 0x102030, 0x102030, 0x102030, 0x102030, far, 0x9fff, far, far, 0, false},
        {"misses pass the depth test", 0, 0, 0, 0, NO_HIT_DEPTH, NO_HIT_DEPTH, NO_HIT_DEPTH, NO_HIT_DEPTH, 0,
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(block_is_uniform(c.tl, c.tr, c.bl, c.br, c.dtl, c.dtr, c.dbl, c.dbr, c.tol), c.uniform)
            << c.what;
}

TEST_F(PreviewTest, ReplicateBlocksClipsAtTheEdges)
{
    image(5, 3);
    for (uint32_t i = 0; i < 15; ++i) {
        render_image.color[i] = 100 + i;
        render_image.depth[i] = 200 + i;
    }
    replicate_blocks(render_image, 2, false);
    const uint32_t expect[15] = {100, 100, 102, 102, 104, 100, 100, 102, 102, 104, 110, 110, 112, 112, 114};
    for (uint32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(render_image.color[i], expect[i]) << i;
        EXPECT_EQ(render_image.depth[i], 200 + i) << i;
    }
    replicate_blocks(render_image, 4, true);
    EXPECT_EQ(render_image.depth[7], 200u);
    EXPECT_EQ(render_image.depth[14], 204u);
    replicate_blocks(render_image, 1, true);
    EXPECT_EQ(render_image.depth[7], 200u);
}

TEST_F(PreviewTest, ReplicateBlocksGivesEveryPixelItsBlocksFirstPixel)
{
    struct Case {
        uint32_t w, h, s;
        bool with_depth;
    };
    // Sizes on, below and above multiples of the block, single rows and columns.
    const Case cases[] = {{16, 8, 2, true}, {17, 9, 2, false}, {15, 7, 4, true}, {33, 20, 8, true},
                          {10, 1, 3, true}, {1, 10, 4, false}, {3, 3, 4, true},  {12, 12, 5, false}};
    for (const Case& c : cases) {
        image(c.w, c.h);
        const size_t n = size_t{c.w} * c.h;
        for (size_t i = 0; i < n; ++i) {
            render_image.color[i] = 0x10000u + static_cast<uint32_t>(i);
            render_image.depth[i] = 0x20000u + static_cast<uint32_t>(i);
        }
        replicate_blocks(render_image, c.s, c.with_depth);
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                const uint32_t i = y * c.w + x;
                const uint32_t from = (y - y % c.s) * c.w + (x - x % c.s);
                ASSERT_EQ(render_image.color[i], 0x10000u + from)
                    << c.w << "x" << c.h << " s " << c.s << " at " << x << "," << y;
                ASSERT_EQ(render_image.depth[i], 0x20000u + (c.with_depth ? from : i))
                    << c.w << "x" << c.h << " s " << c.s << " at " << x << "," << y;
            }
    }
}

}  // namespace
