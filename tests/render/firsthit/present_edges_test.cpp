/*
 * Tests how a rendered image reaches the screen surface or the file buffer, and how depth edges
 * are drawn over it. PresentTest fills the colour buffer with 0x100000 plus each pixel's index, so
 * any screen or file word shows which image pixel was copied there. EdgeTest gives each pixel its
 * own colour and then writes per-case depths; the edge tests read both the grey bands left in
 * scratch_image and the pixels on screen. Every test sizes its buffers through fake_shell first,
 * and calling replace_buffers after make_buffers lets the image differ in size from the screen.
 */
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "render/core/core_fixture.h"
#include "render/core/present.h"
#include "render/firsthit/depth_edges.h"

namespace {

using core_test::CoreTest;

class PresentTest : public CoreTest {
  protected:
    // Reads the SDL surface's pixel memory as 32-bit words, so whole packed colours can be
    // compared.
    uint32_t* screen_pixels() { return static_cast<uint32_t*>(screen->pixels); }
    void fill_color()
    {
        const size_t n = size_t{render_image.width} * render_image.height;
        // 0x100000 plus the index keeps every value distinct and non-zero, so a screen word of 0
        // means untouched and any other value names its source pixel.
        for (size_t i = 0; i < n; ++i) render_image.color[i] = 0x100000 + static_cast<uint32_t>(i);
    }
};

TEST_F(PresentTest, PresentGoesToScreenOrFile)
{
    fake_shell::make_buffers(6, 5);  // render area 6 x 4
    fill_color();
    present_image(render_image);
    // The screen's first 24 words are the 6 x 4 render area in image order.
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(screen_pixels()[i], 0x100000 + i);
    EXPECT_EQ(screen_pixels()[24], 0u);  // the editor rows below stay
    EXPECT_EQ(file_image[0], 0u);

    render_image.color[0] = 0x777777;
    render_to_file = 1;
    present_image(render_image);
    EXPECT_EQ(file_image[0], 0x777777u);
    EXPECT_EQ(file_image[23], 0x100000u + 23);
    // With render_to_file set, only file_image takes the new image; screen pixel 0 still holds
    // 0x100000 from the first call, not 0x777777.
    EXPECT_EQ(screen_pixels()[0], 0x100000u);
}

TEST_F(PresentTest, ScreenSmallerThanTheImageIsClipped)
{
    // The shell keeps the screen and the image the same size; if they ever
    // differ, nothing is written past the surface.
    fake_shell::make_buffers(4, 3);  // screen 4 x 3
    // The image becomes 6 x 5 while the screen stays 4 x 3.
    fake_shell::replace_buffers(6, 5);
    fill_color();
    present_image(render_image);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(screen_pixels()[y * 4 + x], 0x100000u + y * 6 + x);
    // Alternating misses and hits over all 30 image pixels.
    for (uint32_t i = 0; i < 30; ++i) render_image.depth[i] = i % 2 ? 4096 : NO_HIT_DEPTH;
    overlay_depth_edges(render_image, screen);
    EXPECT_EQ(screen_pixels()[0], 0x100000u);
    // scratch_image spans the whole 6 x 5 image: pixel 28 is even (a miss, grey 0), while 29 is a
    // hit at depth 4096 (band 0, grey 255).
    EXPECT_EQ(scratch_image[28], 0u);
    EXPECT_EQ(scratch_image[29], 0xffffffu);
}

TEST_F(PresentTest, RuleTKeepsTheScreenWhileAChangeIsPending)
{
    struct Case {
        int to_file;
        int refresh;
        bool screen_written;
        bool file_written;
    } cases[] = {{0, 0, true, false}, {0, 1, false, false}, {1, 0, false, true}, {1, 1, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to_file << c.refresh);
        fake_shell::make_buffers(4, 5);
        fill_color();
        render_to_file = c.to_file;
        refresh = c.refresh;
        present_unless_changed(render_image);
        EXPECT_EQ(screen_pixels()[5] == 0x100005u, c.screen_written);
        EXPECT_EQ(file_image[5] == 0x100005u, c.file_written);
    }
}

class EdgeTest : public CoreTest {
  protected:
    uint32_t* out() { return static_cast<uint32_t*>(screen->pixels); }
    void image(uint32_t w, uint32_t h)
    {
        fake_shell::make_buffers(w, h);
        fake_shell::replace_buffers(w, h);
        // Multiplying 0x010203 by i + 1 gives each pixel a different colour, so an edge pixel
        // can't pass for an untouched one.
        for (uint32_t i = 0; i < w * h; ++i) render_image.color[i] = 0x010203 * (i + 1);
    }
};

TEST_F(EdgeTest, GreyBands)
{
    // 1000 steps = 4096000 units; 4 bands of 1024000.
    image(6, 1);
    // The grey is 255 minus the band: 1023999 still lies in band 0 (255), 1024000 starts band 1
    // (254), and 3 * 1024000 + 5 is band 3 (252). The last depth is band 255, which gives grey 0.
    const uint32_t depths[6] = {0,       NO_HIT_DEPTH,    1023999,
                                1024000, 3 * 1024000 + 5, 4096000u * 255 / 4 + 4096};
    const uint32_t greys[6] = {0, 0, 255, 254, 252, 0};
    for (int i = 0; i < 6; ++i) render_image.depth[i] = depths[i];
    overlay_depth_edges(render_image, screen);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(scratch_image[i], greys[i] * 0x010101u) << i;
        EXPECT_EQ(out()[i], render_image.color[i]) << i;  // one row: no edges
    }
    edge_threshold = 24.0f;
    render_image.depth[0] = 170667;  // just past one band of 170666.7
    // At threshold 24 a band is 4096000 / 24 = 170666.7 units wide, so 170667 falls in band 1,
    // grey 254.
    overlay_depth_edges(render_image, screen);
    EXPECT_EQ(scratch_image[0], 254u * 0x010101u);
    max_ray_steps = 0;  // a zero ray length gives no band but the last
    overlay_depth_edges(render_image, screen);
    EXPECT_EQ(scratch_image[0], 0u);
}

TEST_F(EdgeTest, SilhouetteBecomesATwoPixelLine)
{
    // 5 x 4: a hit (band 0, grey 255) in columns 0-1, a miss in columns 2-4.
    image(5, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x) render_image.depth[y * 5 + x] = x < 2 ? 4096 : NO_HIT_DEPTH;
    edge_color = 0x00aa00;
    overlay_depth_edges(render_image, screen);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x) {
            // Only the two columns on either side of the boundary are marked, and only in rows 1
            // and 2; border rows 0 and 3 keep their colour.
            const bool edge = y >= 1 && y <= 2 && (x == 1 || x == 2);
            EXPECT_EQ(out()[y * 5 + x], edge ? 0x00aa00u : render_image.color[y * 5 + x]) << x << "," << y;
        }
}

TEST_F(EdgeTest, HorizontalBoundaryAndBorders)
{
    // 4 x 5: rows 0-2 at band 0, rows 3-4 at band 2 (grey 253).
    image(4, 5);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 4; ++x) render_image.depth[y * 4 + x] = y < 3 ? 4096 : 2 * 1024000 + 7;
    overlay_depth_edges(render_image, screen);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            // The rows on either side of the boundary, 2 and 3, are marked, but only in columns 1
            // and 2; the outer columns are left alone.
            const bool edge = (y == 2 || y == 3) && x >= 1 && x <= 2;
            EXPECT_EQ(out()[y * 4 + x], edge ? edge_color : render_image.color[y * 4 + x]) << x << "," << y;
        }
}

TEST_F(EdgeTest, NarrowImagesGetNoEdgesAndFileRenderSparesTheScreen)
{
    // Images only two pixels wide or two pixels high get no edges at all.
    const uint32_t sizes[][2] = {{2, 5}, {5, 2}};
    for (const auto& s : sizes) {
        image(s[0], s[1]);
        for (uint32_t i = 0; i < s[0] * s[1]; ++i) render_image.depth[i] = i % 2 ? 4096 : NO_HIT_DEPTH;
        overlay_depth_edges(render_image, screen);
        for (uint32_t i = 0; i < s[0] * s[1]; ++i) EXPECT_EQ(out()[i], render_image.color[i]);
    }
    image(3, 3);
    render_to_file = 1;
    for (uint32_t i = 0; i < 9; ++i) render_image.depth[i] = i % 3 == 0 ? 4096 : NO_HIT_DEPTH;
    overlay_depth_edges(render_image, screen);
    EXPECT_EQ(out()[4], 0u);
    // With render_to_file set, the centre pixel's edge colour goes to file_image and the screen
    // stays 0.
    EXPECT_EQ(file_image[4], edge_color);
}

}  // namespace
