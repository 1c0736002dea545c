#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/core/core_fixture.h"
#include "render/surface/contour_classify.h"
#include "render/surface/rbs_classify.h"

namespace {

using core_test::CoreTest;
using core_test::TfTables;

class SurfaceClassify : public CoreTest {};

TEST_F(SurfaceClassify, TfOpacityAtInterpolatesAndStaysInTheTable)
{
    TfTables tf;
    for (int d = 0; d < TF_SIZE; ++d) tf.opacity[d] = static_cast<float>(d % 7) * 0.125f;
    tf.opacity[0] = 0.5f;
    tf.opacity[1] = 0.25f;
    tf.opacity[4095] = 0.75f;
    struct Case {
        float d;
        float expected;
    } cases[] = {
        {12.25f, 0.75f * tf.opacity[12] + 0.25f * tf.opacity[13]},
        {7.0f, tf.opacity[7]},
        {4094.5f, 0.5f * tf.opacity[4094] + 0.5f * tf.opacity[4095]},
        {4095.0f, 0.75f},
        {4095.5f, 0.75f},  // extrapolated above the table: no entry 4096
        {1e9f, 0.75f},
        {-0.5f, -0.5f * 0.25f + 1.5f * 0.5f},  // in (-1, 0): cell 0, extrapolated
        {-1.0f, 0.5f},                         // at or below -1: the first entry
        {-1e9f, 0.5f},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(tf_opacity_at(c.d), c.expected) << c.d;
}

TEST_F(SurfaceClassify, CorrectAlphaTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a, s, expected;
    } cases[] = {
        {0.5f, 1.0f, 0.5f},
        {0.5f, 2.0f, 2.0f / 3.0f},
        {0.5f, 0.5f, 1.0f / 3.0f},
        {0.5f, 0.0f, 0.0f},
        {0.999f, 0.0f, 0.0f},
        {1.0f, 0.0f, 1.0f},  // the one zero denominator, 0/0: 1, not NaN
        {1.0f, 0.7f, 1.0f},
        {1.0f, 1e-30f, 1.0f},
        {0.0f, 0.0f, 0.0f},
        {0.0f, 5.0f, 0.0f},
        {0.5f, 0.7f, 0.35f / 0.85f},
        {1.5f, 0.0f, 1.0f},   // alpha above 1 is held to 1 first
        {-0.5f, 2.0f, 0.0f},  // below 0 to 0
        {nan, 2.0f, 0.0f},
        {0.5f, nan, 0.0f},    // a NaN segment counts as empty
        {0.5f, -3.0f, 0.0f},  // so does a negative one
        {0.5f, std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const Case& c : cases) {
        const float r = correct_alpha(c.a, c.s);
        EXPECT_FALSE(std::isnan(r)) << c.a << " " << c.s;
        EXPECT_NEAR(r, c.expected, 1e-6f) << c.a << " " << c.s;
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 1.0f);
    }
    // s = 1 gives a back up to the last bit of the evaluation order.
    EXPECT_EQ(correct_alpha(0.25f, 1.0f), 0.25f);
}

TEST_F(SurfaceClassify, RbsAlphaGroupingAndClamp)
{
    // (m * k) * op on the walk paths, (base * k) * m on the trilinear path:
    // these numbers tell the two groupings apart.
    EXPECT_EQ(rbs_alpha(0.7f, 0.1f, 3.0f), (0.1f * 3.0f) * 0.7f);
    EXPECT_EQ(rbs_alpha(0.7f, 0.1f, 3.0f), 0.210000008f);
    EXPECT_EQ(rbs_trilinear_alpha(0.7f, 0.1f, 3.0f), 0.209999993f);
    EXPECT_EQ(rbs_alpha(0.5f, 0.3f, 10.0f), 1.0f);   // 1.5 limited
    EXPECT_EQ(rbs_alpha(0.4f, 0.25f, 10.0f), 1.0f);  // exactly 1
    EXPECT_EQ(rbs_alpha(0.5f, 0.0f, 10.0f), 0.0f);
    EXPECT_EQ(rbs_trilinear_alpha(-0.5f, 0.3f, 1.0f), 0.0f);  // extrapolated below 0
    // Halving the slider (k 1 -> 2) doubles an alpha below the clamp.
    EXPECT_EQ(rbs_alpha(0.5f, 0.25f, 2.0f), 2.0f * rbs_alpha(0.5f, 0.25f, 1.0f));
}

TEST_F(SurfaceClassify, ContourOpacityTable)
{
    struct Case {
        float d, g;
        uint32_t v;
        float r, expected;
    } cases[] = {
        {1000.0f, 0.0f, 1000, 1.0f, 1.0f},  // at the isovalue even when flat
        {1000.0f, 0.3f, 1000, 1.0f, 1.0f},
        {1000.5f, 0.0f, 1000, 1.0f, 1.0f},  // truncation
        {999.5f, 0.0f, 1000, 1.0f, 0.0f},   // flat, not at the isovalue
        {999.0f, 0.0f, 1000, 1.0f, 0.0f},
        {980.0f, 0.01f, 1000, 1.0f, 1.0f - 20.0f / 40.95f},
        {980.0f, 0.01f, 1000, 2.0f, 1.0f - 20.0f / 81.9f},
        {959.0f, 0.01f, 1000, 1.0f, 0.0f},   // 41 below, band 40.95
        {1041.0f, 0.01f, 1000, 1.0f, 0.0f},  // 41 above
        {1020.0f, 0.01f, 1000, 1.0f, 1.0f - 20.0f / 40.95f},
        {999.5f, 0.001f, 1000, 1.0f, 1.0f - 0.5f / 4.095f},
        {0.5f, 0.0f, 0, 1.0f, 1.0f},   // an additional surface never moved: isovalue 0
        {-0.5f, 0.0f, 0, 1.0f, 1.0f},  // extrapolated just below 0 truncates to 0
        {-5000.0f, 0.5f, 0, 0.1f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(contour_opacity(c.d, c.g, c.v, c.r), c.expected, 1e-5f)
            << c.d << " " << c.g << " " << c.v;
}

ContourSurfaces surfaces(bool correction, float distance)
{
    ContourSurfaces cs{};
    cs.iso = 2000;
    cs.thickness = 1.0f;
    cs.iso_opacity = 0.5f;
    cs.correction = correction;
    cs.distance = distance;
    return cs;
}

TEST_F(SurfaceClassify, AdditionalSurfacesMultiplyTransmissions)
{
    // Density 1500.25 truncates to 1500: every surface at 1500 has a = 1, so
    // uncorrected its opacity is p; the main surface at 2000 lies beyond the
    // band for a small gradient. Main 0.5 is made by p with the main isovalue.
    ContourSurfaces cs = surfaces(false, 1.0f);
    cs.iso = 1500;
    EXPECT_EQ(contour_trilinear_alpha(cs, 1500.25f, 0.001f, 0.5f), 0.5f);
    cs.extra_count = 2;
    cs.extra_iso[0] = cs.extra_iso[1] = 1500;
    cs.extra_thickness[0] = cs.extra_thickness[1] = 1.0f;
    EXPECT_EQ(contour_trilinear_alpha(cs, 1500.25f, 0.001f, 0.5f), 0.875f);
    // alpha_m 0.3 and one surface of 0.6: 1 - 0.7 * 0.4.
    cs.extra_count = 1;
    EXPECT_NEAR(blend_extra_surfaces(cs, 0.7f, 1500.25f, 0.001f, 0.6f), 0.7f * 0.4f, 1e-7f);
    // A main surface at 1 leaves nothing to add.
    EXPECT_EQ(blend_extra_surfaces(cs, 0.0f, 1500.25f, 0.001f, 0.6f), 0.0f);
}

TEST_F(SurfaceClassify, AdditionalSurfaceCorrectionScalesByTheMainIsovalue)
{
    ContourSurfaces cs = surfaces(true, 0.7f);
    cs.extra_count = 1;
    cs.extra_iso[0] = 1500;
    cs.extra_thickness[0] = 1.0f;
    // a = 1 at 1500, k = opacity at the main isovalue (0.5), not p.
    EXPECT_NEAR(extra_surface_opacity(cs, 0, 1500.0f, 0.2f, 0.9f), 0.35f / 0.85f, 1e-6f);
    cs.modified = true;  // now k = p
    EXPECT_NEAR(extra_surface_opacity(cs, 0, 1500.0f, 0.2f, 0.25f), 0.7f * 0.25f / (1.0f - 0.3f * 0.25f),
                1e-6f);
    // Extrapolated p above 1 is held to 1 before the correction.
    EXPECT_EQ(extra_surface_opacity(cs, 0, 1500.0f, 0.2f, 1.5f), 1.0f);
    cs.correction = false;
    EXPECT_EQ(extra_surface_opacity(cs, 0, 1500.0f, 0.2f, 1.5f), 1.0f);
}

TEST_F(SurfaceClassify, SettingsReachTheSurfaceRecord)
{
    TfTables tf;
    tf.opacity[2048] = 0.25f;
    extra_surface_enabled[1] = 1;
    extra_surface_enabled[3] = 1;
    extra_surface_isovalue[1] = 700;
    extra_surface_isovalue[3] = 0;
    extra_surface_thickness[3] = 2.5f;
    const ContourSurfaces cs = contour_surfaces_from(core_test::settings_now(), tf_opacity);
    EXPECT_EQ(cs.iso, 2048u);
    EXPECT_EQ(cs.iso_opacity, 0.25f);
    ASSERT_EQ(cs.extra_count, 2);
    EXPECT_EQ(cs.extra_iso[0], 700u);
    EXPECT_EQ(cs.extra_iso[1], 0u);
    EXPECT_EQ(cs.extra_thickness[1], 2.5f);
    // A surface at isovalue 0 shows where the truncated density is 0.
    EXPECT_EQ(extra_surface_opacity(cs, 1, 0.75f, 0.0f, 0.4f), correct_alpha(0.25f, 0.7f));
    EXPECT_EQ(extra_surface_opacity(cs, 1, 1.0f, 0.0f, 0.4f), 0.0f);
}

}  // namespace
