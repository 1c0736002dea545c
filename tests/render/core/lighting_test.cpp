/*
 * Tests the lighting helpers: byte-wise colour blending in fixed point, vector normalising, the
 * two specular forms, shade intensity under each occlusion form, and the view and half vectors
 * that update_hit_view and update_frame_view publish through the view_dir and half_vector globals.
 * Tests write settings globals such as light_dir, phong_exponent and the factors, then read them
 * through core_test::light_now(), which snapshots the settings when called. Each write must
 * therefore come before that call.
 */
#include "render/core/lighting.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/frame.h"
#include "common/settings.h"
#include "core_fixture.h"

namespace {

// Resets settings before and after each test, so the globals written here never leak into later
// tests.
class Lighting : public ::testing::Test {
  protected:
    void SetUp() override { reset_settings(); }
    void TearDown() override { reset_settings(); }
};

struct LerpCase {
    uint32_t c0, c1;
    float f;
    uint32_t expected;
};

TEST_F(Lighting, LerpColorBlendsEachByteAndFloors)
{
    // Factor 1.0 becomes 32767, 0.5 becomes 16383 and 0.25 becomes 8191. Each byte moves by
    // (difference * k) >> 15. The shift rounds down, so a rising byte ends at 254 while a falling
    // one reaches 0 (-255 * 32767 >> 15 = -255).
    const LerpCase cases[] = {
        {0x000000, 0xffffff, 1.0f, 0xfefefe},    // rising bytes stop one short
        {0xffffff, 0x000000, 1.0f, 0x000000},    // falling bytes reach the target
        {0x01000000, 0x00000000, 0.5f, 0x0},     // byte 3 takes part
        {0x000000, 0x0000ff, 0.5f, 0x00007f},    // 255 * 16383 >> 15 = 127
        {0x000000, 0x0000ff, 0.999f, 0x0000fe},  // k = 32734
        {0x102030, 0x302010, 0.25f, 0x172028},   // +32*8191>>15 = 7, -32*8191>>15 = -8
        {0x123456, 0x123456, 0.37f, 0x123456},  {0x00ff00, 0x00ff00, 1.0f, 0x00ff00},
        {0xabcdef, 0x000000, 0.0f, 0xabcdef},
    };
    for (const LerpCase& c : cases)
        EXPECT_EQ(lerp_color(c.c0, c.c1, c.f), c.expected) << std::hex << c.c0 << " " << c.c1 << " " << c.f;
}

// Sweeps all 32768 factors k / 32767 and compares the float entry point with the fixed rule fed by
// blend_factor. Any lane or rounding difference at any factor fails with k printed.
TEST_F(Lighting, LerpColorIsTheFixedRuleAtEveryFactor)
{
    // The bytes are blended side by side where the factor allows it; every
    // factor, the edges of that range and those past it included, must give
    // the byte-by-byte rule.
    const uint32_t colors[][2] = {{0x00000000, 0xffffffff},
                                  {0xffffffff, 0x00000000},
                                  {0x80ff0017, 0x7f00ff18},
                                  {0x01020304, 0xfefdfcfb},
                                  {0x12345678, 0x12345678}};
    // Includes negative zero, small negatives, the smallest positive step and values past 1, which
    // blend_factor must map the same way on both paths.
    const float edges[] = {-1.0f, -0.0001f, -0.0f, 0.0f, 1.0f / 32767.0f, 0.5f, 1.0f, 1.00004f, 2.0f};
    for (const auto& c : colors) {
        for (int32_t k = 0; k <= 32767; ++k) {
            const float f = static_cast<float>(k) / 32767.0f;
            ASSERT_EQ(lerp_color(c[0], c[1], f), lerp_color_fixed(c[0], c[1], blend_factor(f)))
                << std::hex << c[0] << " " << c[1] << std::dec << " k " << k;
        }
        for (const float f : edges)
            EXPECT_EQ(lerp_color(c[0], c[1], f), lerp_color_fixed(c[0], c[1], blend_factor(f)))
                << std::hex << c[0] << " " << c[1] << " " << f;
    }
}

// Worked case: 0 + (255 * -16383 >> 15) = -128 must end at 0, not wrap round to 0x80.
TEST_F(Lighting, LerpColorWithANegativeFactorHoldsBytesInRange)
{
    // An extrapolating blend below 0 must not wrap a byte round to a bright value.
    EXPECT_EQ(lerp_color_fixed(0x000000, 0x0000ff, -16383), 0x000000u);
    EXPECT_EQ(lerp_color_fixed(0x0000ff, 0x000000, -16383), 0x0000ffu);
    // Here 128 + (-64 * -16384 >> 15) = 160 stays inside 0..255, so it is kept unchanged.
    EXPECT_EQ(lerp_color_fixed(0x000080, 0x000040, -16384), 0x0000a0u);  // in range: 128 + 32
}

TEST_F(Lighting, ScaleColor)
{
    // Scaling by 1.0 multiplies by 32767 >> 15, so every nonzero byte ends one short.
    EXPECT_EQ(scale_color(0x00ff8040, 1.0f), 0x00fe7f3fu);
    EXPECT_EQ(scale_color(0x00ff8040, 0.0f), 0u);
    EXPECT_EQ(scale_color(0x00ff8040, 0.5f), 0x007f3f1fu);  // 255*16383>>15 = 127, 128 -> 63, 64 -> 31
}

TEST_F(Lighting, NormalizeFloor)
{
    // A result of 0.5 from a length of 0.0005 means the divisor is held at 0.001. The zero vector
    // therefore comes back as zero, not NaN.
    Vec3 v = normalize_floor({0.0005f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_EQ(v.y, 0.0f);
    v = normalize_floor({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    v = normalize_floor({3.0f, 0.0f, -4.0f});
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, -0.8f);
}

TEST_F(Lighting, SpecularForms)
{
    // Phong raises the cosine to the exponent, so the sign follows its parity, and a fractional
    // exponent on a negative cosine gives NaN. The Schlick values fit t / (n - n t + t): 0.5 / (16
    // - 8 + 0.5) = 0.5 / 8.5.
    phong_exponent = 16.0f;
    EXPECT_FLOAT_EQ(specular_phong(core_test::light_now(), -0.5f),
                    1.0f / 65536.0f);  // even exponent: positive
    EXPECT_FLOAT_EQ(specular_phong(core_test::light_now(), 0.5f), 1.0f / 65536.0f);
    EXPECT_EQ(specular_phong(core_test::light_now(), 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(specular_schlick(core_test::light_now(), 1.0f), 1.0f);
    EXPECT_EQ(specular_schlick(core_test::light_now(), 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(specular_schlick(core_test::light_now(), 0.5f), 0.5f / 8.5f);
    EXPECT_LT(specular_schlick(core_test::light_now(), -0.5f), 0.0f);
    phong_exponent = 3.0f;
    EXPECT_FLOAT_EQ(specular_phong(core_test::light_now(), -0.5f), -0.125f);  // odd exponent: negative
    phong_exponent = 1.0f;
    EXPECT_FLOAT_EQ(specular_schlick(core_test::light_now(), 0.3f), 0.3f);
    phong_exponent = 16.5f;
    EXPECT_TRUE(std::isnan(specular_phong(core_test::light_now(), -0.5f)));
}

struct ShadeCase {
    const char* name;
    Vec3 n;
    float specular;
    float ambient;
    int occlusion_on;
    float occ;
    float expected;
};

TEST_F(Lighting, ShadeIntensityWithByteScaledOcclusion)
{
    light_dir[0] = 0.0f;
    light_dir[1] = 0.0f;
    light_dir[2] = 1.0f;
    diffuse_factor = 0.5f;
    specular_factor = 0.25f;
    const float nan = std::nanf("");
    // Expected values are ambient + diffuse * max(n.l, 0) + specular_factor * max(spec, 0),
    // clamped to 1. With occlusion on, only the diffuse and specular part is scaled by occ / 255:
    // 127.5 gives (0.5 + 0.1) * 0.5 = 0.3. The "dark occlusion" case keeps just the ambient 0.1.
    const ShadeCase cases[] = {
        {"facing light", {0, 0, 1}, 0.4f, 0.1f, 0, 0.0f, 0.1f + 0.5f + 0.1f},
        {"facing away", {0, 0, -1}, 0.0f, 0.0f, 0, 0.0f, 0.0f},
        {"negative specular cut", {0, 0, -1}, -0.3f, 0.2f, 0, 0.0f, 0.2f},
        {"NaN specular counts 0", {0, 0, 1}, nan, 0.0f, 0, 0.0f, 0.5f},
        {"ambient alone saturates", {0, 0, -1}, 0.0f, 1.0f, 0, 0.0f, 1.0f},
        {"sum clamps at 1", {0, 0, 1}, 4.0f, 0.5f, 0, 0.0f, 1.0f},
        {"occlusion off ignores occ", {0, 0, 1}, 0.4f, 0.0f, 0, 0.0f, 0.6f},
        {"full occlusion byte", {0, 0, 1}, 0.4f, 0.0f, 1, 255.0f, 0.6f},
        {"half occlusion byte", {0, 0, 1}, 0.4f, 0.0f, 1, 127.5f, 0.3f},
        {"dark occlusion", {0, 0, 1}, 0.4f, 0.1f, 1, 0.0f, 0.1f},
        {"occlusion below 0 never goes negative", {0, 0, 1}, 0.4f, 0.0f, 1, -200.0f, 0.0f},
    };
    // The settings are assigned inside the loop, before light_now() snapshots them for this case.
    for (const ShadeCase& c : cases) {
        ambient_factor = c.ambient;
        use_occlusion = c.occlusion_on;
        EXPECT_NEAR(
            shade_intensity<OcclusionForm::byte_scaled>(core_test::light_now(), c.n, c.specular, c.occ),
            c.expected, 1e-6f)
            << c.name;
    }
}

TEST_F(Lighting, ShadeIntensityOcclusionForms)
{
    light_dir[0] = 1.0f;
    light_dir[1] = 0.0f;
    light_dir[2] = 0.0f;
    diffuse_factor = 0.5f;
    specular_factor = 0.5f;
    ambient_factor = 0.0f;
    use_occlusion = 1;
    const Vec3 n{1, 0, 0};
    // The factor form multiplies (0.5 + 0.5 * 0.5) = 0.75 by occ 0.5. The none form ignores occ,
    // even 0.
    EXPECT_FLOAT_EQ(shade_intensity<OcclusionForm::factor>(core_test::light_now(), n, 0.5f, 0.5f), 0.375f);
    EXPECT_FLOAT_EQ(shade_intensity<OcclusionForm::none>(core_test::light_now(), n, 0.5f, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(shade_intensity<OcclusionForm::none>(core_test::light_now(), n, 0.5f, 0.0f), 0.75f);
}

TEST_F(Lighting, LitColorRunsFromBaseToLight)
{
    light_color = 0xffffff;
    // Intensity 0 keeps the base colour. Intensity 1 blends towards the light colour, so rising
    // bytes stop at 254 (0xfffefe).
    EXPECT_EQ(lit_color(core_test::light_now(), 0x00ff0000, 0.0f), 0x00ff0000u);
    EXPECT_EQ(lit_color(core_test::light_now(), 0x00ff0000, 1.0f), 0x00fffefeu);
    light_color = 0x000000;
    EXPECT_EQ(lit_color(core_test::light_now(), 0x00408000, 1.0f), 0x0u);
}

TEST_F(Lighting, HitViewSetsSharedVectors)
{
    light_dir[0] = 0.70710677f;
    light_dir[1] = 0.0f;
    light_dir[2] = -0.70710677f;
    // The half vector is normalised light + view: (0.7071, 0, 0.2929) / 0.7654.
    const Vec3 h = update_hit_view({0.0f, 0.0f, 2.0f});
    EXPECT_FLOAT_EQ(view_dir[2], 1.0f);
    EXPECT_EQ(view_dir[0], 0.0f);
    // light + view = (0.7071, 0, 0.2929), length 0.7654
    EXPECT_NEAR(h.x, 0.92388f, 1e-5f);
    EXPECT_NEAR(h.z, 0.38268f, 1e-5f);
    EXPECT_EQ(half_vector[0], h.x);
    EXPECT_EQ(half_vector[2], h.z);

    // Light straight against the ray: the half vector vanishes, and so does the highlight.
    light_dir[0] = 0.0f;
    // With light and view opposite, their sum is zero. The half vector must come back zero rather
    // than NaN, so both specular forms yield 0.
    light_dir[2] = -1.0f;
    const Vec3 zero = update_hit_view({0.0f, 0.0f, 3.0f});
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    EXPECT_EQ(specular_phong(core_test::light_now(), dot({0, 0, 1}, zero)), 0.0f);
    EXPECT_EQ(specular_schlick(core_test::light_now(), dot({0, 0, 1}, zero)), 0.0f);
}

TEST_F(Lighting, FrameViewFollowsForwardVector)
{
    ifor[0] = 0.0f;
    ifor[1] = 2.0f;
    ifor[2] = 0.0f;
    light_dir[0] = 0.0f;
    light_dir[1] = 1.0f;
    light_dir[2] = 0.0f;
    // ifor has length 2, so view_dir comes out normalised to (0, 1, 0). With the light along the
    // same axis, the half vector is (0, 1, 0) as well.
    update_frame_view();
    EXPECT_FLOAT_EQ(view_dir[1], 1.0f);
    EXPECT_FLOAT_EQ(half_vector[1], 1.0f);
}

}  // namespace
