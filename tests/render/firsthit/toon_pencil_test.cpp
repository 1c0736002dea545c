/*
 * Tests the toon and pencil shading helpers against fixed cases, and checks the shape of the
 * pencil tile data. The fixture resets the settings before and after each test, and
 * init_pencil_tiles fills pencil_tile_data. texel() indexes that data: tile k starts at k *
 * PENCIL_TILE_TEXELS and rows are 64 texels wide. The tests change global settings such as
 * use_occlusion, light_color, toon_shading and pencil_sketch, then take a fresh style from
 * core_test::style_now() on each call, so every change applies to the calls after it.
 */
#include "render/firsthit/toon_pencil.h"

#include <gtest/gtest.h>

#include <set>

#include "common/settings.h"
#include "data/pencil_tiles.h"
#include "render/core/core_fixture.h"

namespace {

class ToonPencil : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Resetting before the tiles are built means each test starts from the default settings.
        reset_settings();
        init_pencil_tiles();
    }
    // Resetting again keeps changed globals from leaking into the next test.
    void TearDown() override { reset_settings(); }
};

uint32_t texel(int tile, int u, int v)
{
    // Texel (u, v) lies in row v of a 64-wide tile.
    return pencil_tile_data[tile * PENCIL_TILE_TEXELS + u + 64 * v];
}

TEST_F(ToonPencil, OcclusionBands)
{
    // 191.25 / 255 is 0.75 in exact arithmetic, but 191.25 * 0.003921569f rounds
    // to just above 0.75 in single precision, so it lands in the top band.
    const struct {
        float occ, band;
    } cases[] = {{0.0f, 0.5f},    {100.0f, 0.5f},   {127.5f, 0.5f},  {150.0f, 0.75f},
                 {191.0f, 0.75f}, {191.25f, 0.99f}, {200.0f, 0.99f}, {255.0f, 0.99f}};
    // Up to 127.5 gives 0.5, 150 through 191 give 0.75, and from 191.25 up gives 0.99; the bands
    // are exact constants, so plain equality holds.
    for (const auto& c : cases) EXPECT_EQ(occlusion_band(c.occ), c.band) << c.occ;
}

TEST_F(ToonPencil, ToonBands)
{
    const struct {
        float intensity;
        int occlusion_on;
        float occ;
        float band;
    } cases[] = {
        {0.71f, 0, 0, 1.0f},
        {0.7f, 0, 0, 0.7f},
        {0.51f, 0, 0, 0.7f},
        {0.5f, 0, 0, 0.3f},
        {0.0f, 0, 0, 0.3f},
        {0.5f, 1, 100.0f, 0.3f * 0.5f},
        {0.2f, 1, 150.0f, 0.3f * 0.75f},
        {0.2f, 1, 200.0f, 0.3f * 0.99f},
        {0.9f, 1, 0.0f, 1.0f},
        {0.6f, 1, 0.0f, 0.7f},
    };
    // Intensity above 0.7 gives band 1.0 and above 0.5 gives 0.7, otherwise 0.3. With occlusion
    // on, only the 0.3 band is scaled by the occlusion band, for example 0.3 * 0.75 at 150.
    for (const auto& c : cases) {
        use_occlusion = c.occlusion_on;
        EXPECT_EQ(toon_band(core_test::style_now(), c.intensity, c.occ), c.band)
            << c.intensity << " " << c.occ;
    }
}

TEST_F(ToonPencil, ToonColor)
{
    light_color = 0xffffff;
    // The top band shows (nearly) the light colour, not the base.
    EXPECT_EQ(toon_color(core_test::style_now(), 0x00ff0000, 0.9f, 0.0f), 0x00fefefeu);
    // Band 0.7: k = 22936; 128 darkens to 89, then blends to 89 + (166 * 22936 >> 15) = 205.
    EXPECT_EQ(toon_color(core_test::style_now(), 0x00808080, 0.6f, 0.0f), 0x00cdcdcdu);
    // Band 0.3: k = 9830; 200 darkens to 59, then falls to 59 + floor(-59 * 9830 / 32768) = 41
    // towards the light's 0; the red byte rises from 0 to 255 * 9830 >> 15 = 76.
    light_color = 0x00ff0000;
    EXPECT_EQ(toon_color(core_test::style_now(), 0x0000c8c8, 0.1f, 0.0f), 0x004c2929u);
}

TEST_F(ToonPencil, PencilTexelChoosesTileByUnbandedIntensity)
{
    // Pixel (70, 130) reads texel (6, 2).
    const struct {
        float intensity;
        int tile;
    } cases[] = {{0.71f, 1}, {1.0f, 1}, {0.7f, 2}, {0.51f, 2}, {0.5f, 3}, {0.31f, 3}, {0.3f, 4}, {0.0f, 4}};
    // Tile 1 is chosen above 0.7, tile 2 above 0.5, tile 3 above 0.3 and tile 4 otherwise. The
    // texel (6, 2) comes from 70 mod 64 and 130 mod 64.
    for (const auto& c : cases)
        EXPECT_EQ(pencil_texel(core_test::style_now(), c.intensity, 0.0f, 70, 130), texel(c.tile, 6, 2))
            << c.intensity;
    // Negative pixels wrap: x = -1 reads column 63 and y = -64 reads row 0.
    EXPECT_EQ(pencil_texel(core_test::style_now(), 0.9f, 0.0f, -1, -64), texel(1, 63, 0));
}

TEST_F(ToonPencil, PencilDarkestTileTakesOcclusionBand)
{
    use_occlusion = 1;
    const uint32_t t = texel(4, 5, 9);
    const uint32_t g = t & 0xff;
    // 16383 >> 15 is just under one half in 15-bit fixed point, so it scales the grey by band 0.5.
    const uint32_t scaled = (g * 16383) >> 15;  // band 0.5
    EXPECT_EQ(pencil_texel(core_test::style_now(), 0.2f, 100.0f, 5, 9) & 0xff, scaled);
    // Intensity 0.4 picks tile 3, which occlusion leaves unchanged.
    EXPECT_EQ(pencil_texel(core_test::style_now(), 0.4f, 100.0f, 5, 9),
              texel(3, 5, 9));  // only the darkest tile
    use_occlusion = 0;
    EXPECT_EQ(pencil_texel(core_test::style_now(), 0.2f, 100.0f, 5, 9), t);
}

TEST_F(ToonPencil, PaperTexelWrapsWithOffsets)
{
    // 3 - 10 = -7 wraps to column 57.
    EXPECT_EQ(paper_texel(3, 0, -10, 0), texel(0, 57, 0));
    EXPECT_EQ(paper_texel(70, 130, 0, 0), texel(0, 6, 2));
    // -65 and -129 both wrap to 63.
    EXPECT_EQ(paper_texel(0, 0, -65, -129), texel(0, 63, 63));
    // 0x7fffffff + 1 wraps to 0x80000000, a multiple of 64, so the result is texel (0, 0).
    EXPECT_EQ(paper_texel(0x7fffffff, 0, 1, 0), texel(0, 0, 0));  // wrapping sum, no overflow
}

TEST_F(ToonPencil, BackgroundAndStyleChoice)
{
    paper_offset_x = 5;
    // With the sketch off the background is 0; with it on, the paper texel sits at (1 + 5, 2) =
    // (6, 2).
    EXPECT_EQ(firsthit_background(pencil_sketch != 0, 1, 2, paper_offset_x, 0), 0u);
    pencil_sketch = 1;
    EXPECT_EQ(firsthit_background(pencil_sketch != 0, 1, 2, paper_offset_x, 0), texel(0, 6, 2));

    light_color = 0xffffff;
    const uint32_t base = 0x00804020;
    pencil_sketch = 1;
    toon_shading = 0;  // the pencil style needs both switches
    EXPECT_EQ(styled_color(core_test::style_now(), base, 0.0f, 0.0f, 3, 4), base);
    toon_shading = 1;
    pencil_sketch = 0;
    EXPECT_EQ(styled_color(core_test::style_now(), base, 0.9f, 0.0f, 3, 4),
              toon_color(core_test::style_now(), base, 0.9f, 0.0f));
    pencil_sketch = 1;
    // With both switches on, the pencil texel for intensity 0.9 (tile 1) replaces the toon colour.
    EXPECT_EQ(styled_color(core_test::style_now(), base, 0.9f, 0.0f, 3, 4), texel(1, 3, 4));
}

// The tiles are data: check they keep the shape the styles rely on.
TEST(PencilTiles, SizeGreysAndBrightnessOrder)
{
    // Five tiles of 64 x 64 packed words.
    EXPECT_EQ(sizeof pencil_tile_data, sizeof(uint32_t) * 5 * 64 * 64);
    const struct {
        uint32_t lo, hi;
        double mean;
        int tinted;
    } want[5] = {{221, 255, 248.5, 0},
                 {162, 255, 231.5, 22},
                 {165, 254, 224.4, 54},
                 {85, 255, 182.0, 68},
                 {67, 248, 151.7, 192}};
    double means[5];
    for (int k = 0; k < 5; ++k) {
        uint32_t lo = 255, hi = 0;
        double sum = 0;
        int tinted = 0, white = 0;
        std::set<uint32_t> levels;
        for (int i = 0; i < PENCIL_TILE_TEXELS; ++i) {
            const uint32_t t = pencil_tile_data[k * PENCIL_TILE_TEXELS + i];
            // The top byte is always 0, and a tinted texel has red and blue exactly one above
            // green.
            ASSERT_EQ(t >> 24, 0u);
            const uint32_t r = (t >> 16) & 0xff, g = (t >> 8) & 0xff, b = t & 0xff;
            if (r != g || b != g) {
                ASSERT_EQ(r, g + 1) << k << " " << i;
                ASSERT_EQ(b, g + 1) << k << " " << i;
                ++tinted;
            }
            lo = std::min(lo, g);
            hi = std::max(hi, std::max(r, g));
            sum += g;
            white += t == 0xffffff;
            levels.insert(g);
        }
        means[k] = sum / PENCIL_TILE_TEXELS;
        EXPECT_EQ(lo, want[k].lo) << k;
        EXPECT_EQ(hi, want[k].hi) << k;
        EXPECT_NEAR(means[k], want[k].mean, 0.5) << k;
        EXPECT_EQ(tinted, want[k].tinted) << k;
        if (k == 0) {
            EXPECT_EQ(white, 1136);
            EXPECT_EQ(levels.size(), 34u);
        }
    }
    // Mean greys fall strictly from tile 0 to tile 4, matching the order in which brighter
    // intensities pick earlier tiles.
    for (int k = 0; k < 4; ++k) EXPECT_GT(means[k], means[k + 1]) << k;
}

}  // namespace
