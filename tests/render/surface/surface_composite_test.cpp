/*
 * Checks the front-to-back compositing step, its cutoff, its alpha clamping and the per-sample
 * shading formula against hand-worked values. Each `composite_front_to_back` call folds one lit
 * sample into a `RayComposite` (colour, opacity, flag) and reports whether the opacity has reached
 * the cutoff. `channels_one_by_one` restates the rule per channel, and one test compares it with
 * the library over a grid of inputs in both grouping orders. `shade_sample` is exercised on its
 * own, with the global light and factor settings it reads set just before each call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "render/core/compositing.h"
#include "render/core/core_fixture.h"

namespace {

using core_test::CoreTest;

class SurfaceComposite : public CoreTest {};

TEST_F(SurfaceComposite, SixHalfSamplesReachTheCutoffAtTheSixth)
{
    // After k + 1 samples of alpha 0.5 the opacity is 1 - 0.5^(k+1). Red grows 127.5 -> 127, then
    // 127 + 63.75 -> 190 (0xBE), and so on, truncated at each step.
    const uint32_t colors[6] = {0x7F4020, 0xBE6030, 0xDD7038, 0xEC783C, 0xF37C3E, 0xF67E3F};
    const float opacities[6] = {0.5f, 0.75f, 0.875f, 0.9375f, 0.96875f, 0.984375f};
    RayComposite acc;
    for (int k = 0; k < 6; ++k) {
        // The same orange at alpha 0.5 each time; only the sixth opacity (0.984375) clears the
        // cutoff, the fifth (0.96875) does not.
        const bool done = composite_front_to_back(acc, 0x00FF8040, 0.5f);
        EXPECT_EQ(acc.color, colors[k]) << k;
        EXPECT_EQ(acc.opacity, opacities[k]) << k;
        EXPECT_EQ(done, k == 5) << k;
    }
    EXPECT_EQ(apply_faint_whisps<FaintProduct::exact>(acc.color, acc.opacity, false), 0xF67E3Fu);
    EXPECT_EQ(apply_faint_whisps<FaintProduct::exact>(acc.color, acc.opacity, true), 0xF27C3Eu);  // F = 32255
}

TEST_F(SurfaceComposite, CutoffIsReachedAtEqualityOnly)
{
    RayComposite at;
    // On an empty accumulator the opacity becomes exactly the alpha, so alpha equal to the cutoff
    // ends the ray and 0.9749 does not.
    EXPECT_TRUE(composite_front_to_back(at, 0xffffff, ALPHA_CUTOFF));
    RayComposite below;
    EXPECT_FALSE(composite_front_to_back(below, 0xffffff, 0.9749f));
    RayComposite opaque;
    EXPECT_TRUE(composite_front_to_back(opaque, 0x123456, 1.0f));
    // With weight 1 and alpha 1, each share is the lit channel itself.
    EXPECT_EQ(opaque.color, 0x123456u);  // the first opaque sample is the ray's colour
}

TEST_F(SurfaceComposite, GroupingOfTheShareIsPinned)
{
    // (25 * 0.3) * 0.4 = 3.0000002 but (25 * 0.4) * 0.3 = 2.9999998.
    RayComposite a{0, 0.6f, true};
    composite_front_to_back<CompositeOrder::alpha_first>(a, 25, 0.3f);
    EXPECT_EQ(a.color, 3u);
    RayComposite b{0, 0.6f, true};
    composite_front_to_back<CompositeOrder::weight_first>(b, 25, 0.3f);
    EXPECT_EQ(b.color, 2u);
    // Opacity is 0.3 * 0.4 + 0.6 either way; only the colour share depends on grouping.
    EXPECT_EQ(a.opacity, b.opacity);
}

// The compositing rule one channel at a time, as the rule is stated.
template <CompositeOrder Order>
uint32_t channels_one_by_one(uint32_t color, float before, uint32_t lit, float alpha)
{
    // Out-of-range and NaN alphas are clamped before use, as the library is expected to do.
    alpha = clamp_unit(alpha);
    const float weight = 1.0f - before;
    uint32_t out = 0;
    for (const int shift : {16, 8, 0}) {
        // Red takes every bit above 16, so byte 3 of the lit colour raises red's share.
        const float l = static_cast<float>(shift == 16 ? lit >> 16 : (lit >> shift) & 0xff);
        const float share =
            Order == CompositeOrder::alpha_first ? (l * alpha) * weight : (l * weight) * alpha;
        const float sum = static_cast<float>((color >> shift) & 0xff) + share;
        // Sums of 255 or more are held at 255; smaller sums are truncated toward zero, and a
        // negative result is raised to 0 below.
        const int32_t v = sum >= 255.0f ? 255 : static_cast<int32_t>(sum);
        out |= static_cast<uint32_t>(v < 0 ? 0 : v) << shift;
    }
    return out;
}

TEST_F(SurfaceComposite, ChannelsFollowTheRuleOneByOne)
{
    // Byte 3 of the lit colour goes into red's share (0x0100ff00 has a red
    // of 256), which must be held to 255 like any other overflow.
    const uint32_t lits[] = {0x000000, 0xffffff, 0x0100ff00, 0xff7f3f1f, 0x00010203, 0x80808080};
    const uint32_t states[] = {0x000000, 0xfefefe, 0x102030, 0xff00ff};
    const float befores[] = {0.0f, 0.3f, 0.9f, 1.0f};
    const float alphas[] = {
        0.0f, 1e-4f, 0.25f, 0.5f, ALPHA_CUTOFF, 1.0f, 3.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()};
    // 6 lit colours x 4 states x 4 prior opacities x 9 alphas, giving 864 cases, each checked in
    // both orders.
    for (const uint32_t lit : lits)
        for (const uint32_t color : states)
            for (const float before : befores)
                for (const float alpha : alphas) {
                    RayComposite a{color, before, true};
                    composite_front_to_back<CompositeOrder::alpha_first>(a, lit, alpha);
                    EXPECT_EQ(a.color,
                              channels_one_by_one<CompositeOrder::alpha_first>(color, before, lit, alpha))
                        << std::hex << lit << " " << color << " " << before << " " << alpha;
                    RayComposite w{color, before, true};
                    composite_front_to_back<CompositeOrder::weight_first>(w, lit, alpha);
                    EXPECT_EQ(w.color,
                              channels_one_by_one<CompositeOrder::weight_first>(color, before, lit, alpha))
                        << std::hex << lit << " " << color << " " << before << " " << alpha;
                }
}

TEST_F(SurfaceComposite, OutOfRangeAlphaNeverLowersOpacityOrWrapsChannels)
{
    RayComposite acc{0x102030, 0.5f, true};
    // A negative alpha clamps to 0, so neither colour nor opacity moves.
    composite_front_to_back(acc, 0xffffff, -0.7f);  // extrapolated below 0
    EXPECT_EQ(acc.color, 0x102030u);
    EXPECT_EQ(acc.opacity, 0.5f);
    composite_front_to_back(acc, 0xffffff, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(acc.opacity, 0.5f);
    composite_front_to_back(acc, 0xffffff, 3.0f);  // held to 1
    EXPECT_EQ(acc.opacity, 1.0f);
    // Green 0x20 + 127.5 -> 0x9F, blue 0x30 + 127.5 -> 0xAF, and opacity 1 * 0.5 + 0.5 = 1.
    EXPECT_EQ(acc.color, 0x8F9FAFu);  // 0x10 + 127.5 = 143.5 -> 0x8F
    // A faint sample adds opacity but no colour.
    RayComposite faint;
    // 255 * 0.003 = 0.765 truncates to 0, so the red share vanishes while the opacity still
    // records the sample.
    composite_front_to_back(faint, 0xff0000, 0.003f);
    EXPECT_EQ(faint.color, 0u);
    EXPECT_EQ(faint.opacity, 0.003f);
}

TEST_F(SurfaceComposite, ShadeSampleTable)
{
    light_dir[0] = 0.0f, light_dir[1] = 0.0f, light_dir[2] = -1.0f;
    const Vec3 half{0.0f, 0.0f, -1.0f};
    const Vec3 facing{0.0f, 0.0f, -1.0f};
    const Vec3 away{0.0f, 0.0f, 1.0f};
    diffuse_factor = 0.5f, specular_factor = 0.5f, ambient_factor = 0.0f;
    // Facing: diffuse 0.5, Schlick specular term at x = 1 is 1 -> 0.5; I = 1.
    light_color = 0xffffff;
    EXPECT_EQ(shade_sample<OcclusionForm::none>(core_test::light_now(), 0x000000, facing, half, 0.0f),
              0xFEFEFEu);
    light_color = 0x000000;
    EXPECT_EQ(shade_sample<OcclusionForm::none>(core_test::light_now(), 0xffffff, facing, half, 0.0f), 0u);
    light_color = 0xffffff;
    // Facing away from light and half vector: ambient only (0 keeps the base).
    EXPECT_EQ(shade_sample<OcclusionForm::none>(core_test::light_now(), 0x405060, away, half, 0.0f),
              0x405060u);
    // Ambient 0.5 of a white light on a black base gives 127.5, truncated to 0x7F.
    ambient_factor = 0.5f;
    EXPECT_EQ(shade_sample<OcclusionForm::none>(core_test::light_now(), 0x000000, away, half, 0.0f),
              0x7F7F7Fu);
    ambient_factor = 0.0f;
    // Occlusion divides by 255: occlusion 0 leaves ambient, 255 the full light,
    // 128 about half of it (not saturated, as the raw 0..255 factor would).
    use_occlusion = 1;
    diffuse_factor = 0.25f, specular_factor = 0.25f;
    EXPECT_EQ(shade_sample<OcclusionForm::byte_scaled>(core_test::light_now(), 0x000000, facing, half, 0.0f),
              0u);
    EXPECT_EQ(
        shade_sample<OcclusionForm::byte_scaled>(core_test::light_now(), 0x000000, facing, half, 255.0f),
        shade_sample<OcclusionForm::none>(core_test::light_now(), 0x000000, facing, half, 0.0f));
    EXPECT_EQ(
        shade_sample<OcclusionForm::byte_scaled>(core_test::light_now(), 0x000000, facing, half, 128.0f) &
            0xff,
        63u);  // I = 0.251
    // With occlusion switched off, occlusion 0 no longer darkens: diffuse 0.25 plus specular 0.25
    // gives 0.5 * 255 -> 127.
    use_occlusion = 0;
    EXPECT_EQ(
        shade_sample<OcclusionForm::byte_scaled>(core_test::light_now(), 0x000000, facing, half, 0.0f) & 0xff,
        127u);
}

}  // namespace
