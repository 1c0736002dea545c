#include "render/firsthit/firsthit_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "render/core/core_fixture.h"
#include "render/firsthit/toon_pencil.h"
#include "support/volumes.h"
#include "volume/grid.h"

namespace {

// A sample holding just the fields the shading reads.
SampleFields surface_sample(float density, float occlusion, float gx, float gy, float gz)
{
    SampleFields s{};
    s.density = density;
    s.occlusion = occlusion;
    s.gx = gx;
    s.gy = gy;
    s.gz = gz;
    return s;
}

class FirstHitShading : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_settings();
        init_pencil_tiles();
    }
    void TearDown() override { reset_settings(); }
    fixtures::TfTables tables;
    std::span<uint32_t> colors = tables.colors;
};

TEST_F(FirstHitShading, BisectionWeights)
{
    const struct {
        float q, c;
        uint32_t v;
        int n;
        float w;
    } cases[] = {
        // five halvings: odd multiples of 1/32, or the point of an equality
        {100, 200, 200, 5, 31.0f / 32},  // c exactly at v: every comparison goes towards c
        {100, 164, 132, 5, 0.5f},        // first midpoint equals v
        {100, 164, 148, 5, 0.75f},       // equality at the second comparison
        {100, 164, 101, 5, 1.0f / 32},
        {0, 320, 100, 5, 5.0f / 16},   // 100 = 320 * 5/16: equality at the fourth comparison
        {0, 320, 112, 5, 11.0f / 32},  // between 10/32 and 12/32: the midpoint
        {0, 320, 121, 5, 13.0f / 32},
        // three halvings, the preview's table
        {0, 100, 10, 3, 0.125f},
        {0, 100, 30, 3, 0.375f},
        {0, 100, 25, 3, 0.25f},
        {0, 100, 50, 3, 0.5f},
        {0, 100, 60, 3, 0.625f},
        {0, 100, 90, 3, 0.875f},
        {0, 100, 75, 3, 0.75f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bisect_crossing(c.q, c.c, c.v, c.n), c.w) << c.q << " " << c.c << " " << c.v;
}

TEST_F(FirstHitShading, SurfaceHitWithoutPreviousSampleUsesTheSampleAlone)
{
    colors[700] = 0x00406080;
    light_color = 0xffffff;
    ambient_factor = 0.0f;
    // Zero gradient: N = 0, so no diffuse and no highlight; the base colour shows unlit.
    const SampleFields c = surface_sample(900.0f, 255.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(shade_surface_hit(core_test::shading_now(), c, nullptr, 700, {0.0f, 0.0f, 1.0f}, 0, 0, 5),
              0x00406080u);
}

// Intensity computed independently in double precision from the blended
// normal; the colour bytes must agree to within one step of the fixed-point
// blend.
TEST_F(FirstHitShading, SurfaceHitBlendsNormalsAndOcclusionAtTheCrossing)
{
    colors[1000] = 0x00204060;
    light_color = 0x00ffffff;
    light_dir[0] = 0.0f;
    light_dir[1] = 0.0f;
    light_dir[2] = -1.0f;
    ambient_factor = 0.05f;
    diffuse_factor = 0.6f;
    specular_factor = 0.3f;
    phong_exponent = 4.0f;
    use_occlusion = 1;
    view_dir[1] = 0.25f;
    half_vector[2] = 0.25f;
    // q 800 and c 1200 around v 1000: the first midpoint is v, so w = 1/2.
    const SampleFields q = surface_sample(800.0f, 0.0f, 0.0f, 0.0f, -3.0f);
    const SampleFields c = surface_sample(1200.0f, 200.0f, 2.0f, 0.0f, 0.0f);
    const uint32_t got =
        shade_surface_hit(core_test::shading_now(), c, &q, 1000, {0.0f, 0.6f, 0.8f}, 0, 0, 5);

    const double n[3] = {std::sqrt(0.5), 0.0, -std::sqrt(0.5)};
    const double view[3] = {0.0, 0.6, 0.8};
    double h[3] = {view[0], view[1] - 0.0, view[2] - 1.0};
    const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    for (double& x : h) x /= hl;
    const double occ = 100.0;  // (0 + 200) / 2
    const double diffuse = std::max(0.0, -n[2]) * 0.6 * occ / 255.0;
    const double specular = std::pow(n[0] * h[0] + n[1] * h[1] + n[2] * h[2], 4.0) * 0.3 * occ / 255.0;
    const double intensity = std::min(1.0, 0.05 + diffuse + specular);
    const int base[3] = {0x20, 0x40, 0x60};
    for (int ch = 0; ch < 3; ++ch) {
        const double expected = base[ch] + (255 - base[ch]) * intensity;
        const int byte = static_cast<int>((got >> (16 - 8 * ch)) & 0xff);
        EXPECT_NEAR(byte, expected, 1.0) << ch;
    }
    // The shared view is set by the put step on the main thread, not here.
    EXPECT_EQ(view_dir[1], 0.25f);
    EXPECT_EQ(half_vector[2], 0.25f);
    EXPECT_NEAR(hit_view({light_dir[0], light_dir[1], light_dir[2]}, {0.0f, 0.6f, 0.8f}).half.z, h[2], 1e-6);
}

TEST_F(FirstHitShading, SurfaceHitTakesToonAndPencilStyles)
{
    colors[500] = 0x00ff0000;
    light_color = 0xffffff;
    light_dir[0] = 1.0f;
    light_dir[1] = 0.0f;
    light_dir[2] = 0.0f;
    ambient_factor = 0.0f;
    diffuse_factor = 0.9f;
    specular_factor = 0.0f;
    const SampleFields c = surface_sample(600.0f, 255.0f, 1.0f, 0.0f, 0.0f);  // N . L = 1: intensity 0.9
    toon_shading = 1;
    EXPECT_EQ(shade_surface_hit(core_test::shading_now(), c, nullptr, 500, {0, 0, 1}, 70, 130, 5),
              0x00fefefeu);
    pencil_sketch = 1;
    EXPECT_EQ(shade_surface_hit(core_test::shading_now(), c, nullptr, 500, {0, 0, 1}, 70, 130, 5),
              pencil_tiles[1][6 + 2 * 64]);
    toon_shading = 0;  // pencil alone is not a style
    EXPECT_EQ(shade_surface_hit(core_test::shading_now(), c, nullptr, 500, {0, 0, 1}, 70, 130, 5),
              lit_color(core_test::light_now(), 0x00ff0000, 0.9f));
}

TEST_F(FirstHitShading, PreShadingUsesTheGivenHalfVectorAndNoStyle)
{
    colors[300] = 0x00102030;
    light_color = 0xffffff;
    light_dir[0] = 0.0f;
    light_dir[1] = 0.0f;
    light_dir[2] = 1.0f;
    ambient_factor = 0.0f;
    diffuse_factor = 0.0f;
    specular_factor = 1.0f;
    phong_exponent = 16.0f;
    use_occlusion = 1;
    toon_shading = 1;
    pencil_sketch = 1;
    half_vector[0] = 9.0f;  // the shared value is not what pre-shading reads here
    // x = N.H = 0.5: Schlick 0.5 / 8.5, no occlusion even though it is on.
    const uint32_t got = pre_shade_surface(core_test::shading_now(), {0, 0, 1}, 300, {0.0f, 0.0f, 0.5f});
    EXPECT_EQ(got, lit_color(core_test::light_now(), 0x00102030, 0.5f / 8.5f));
    EXPECT_EQ(half_vector[0], 9.0f);
}

TEST_F(FirstHitShading, IsovalueColourStaysInTable)
{
    colors[4095] = 0x00abcdef;
    EXPECT_EQ(isovalue_color(tf_colors, 4095), 0x00abcdefu);
    EXPECT_EQ(isovalue_color(tf_colors, 70000), 0x00abcdefu);
}

}  // namespace
