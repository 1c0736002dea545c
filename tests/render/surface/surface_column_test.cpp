// One independent check per renderer: the centre pixel of an axis-aligned view
// of nested shells equals a front-to-back sum formed here from the voxels of
// its column (the light is off, so a lit colour is its base colour); one
// column more shows the samples between voxel centres.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/core/preview.h"
#include "render/surface/surface.h"
#include "surface_fixture.h"

namespace {

using surface_test::ExpectedRay;
using surface_test::SurfaceTest;

class SurfaceColumn : public SurfaceTest {
  protected:
    static constexpr uint32_t X = 6, Y = 5;

    float magnitude(uint32_t z) const { return gradients[voxel_index(X, Y, z)].magnitude; }

    static float contour(float d, float g, uint32_t v, float r)
    {
        if (static_cast<uint32_t>(d) == v) return 1.0f;
        if (g <= 0.0f) return 0.0f;
        const float iso = static_cast<float>(v);
        if (d - 4095.0f * r * g > iso || iso > d + 4095.0f * r * g) return 0.0f;
        return std::fabs(iso - d) / (g * -4095.0f) / r + 1.0f;
    }

    // Sum over the voxels z = first .. dim_z - 1 of the column with the
    // classification `alpha(density, z)`; voxels of zero opacity are passed.
    template <class Alpha>
    uint32_t column(uint32_t first, Alpha&& alpha) const
    {
        ExpectedRay ray;
        for (uint32_t z = first; z < surface_test::SHELL_Z; ++z) {
            const uint32_t d = surface_test::shell_density(X, Y, z);
            if (!(tf->opacity[d] > 0.0f)) continue;
            if (ray.add(tf->colors[d], alpha(d, z))) break;
        }
        return ray.pixel();
    }

    uint32_t centre() const { return pixel(surface_test::CENTRE_X, surface_test::CENTRE_Y); }

    // The region-boundary cases: a 5 x 3 x 6 grid of `word`, every gradient
    // of magnitude 1 (owned here, so the grid's release never frees it).
    std::vector<Gradient> unit_gradients;

    template <class Word>
    void make_boundary_grid(Word&& word)
    {
        fixtures::make_grid(5, 3, 6, word);
        unit_gradients.assign(5 * 3 * 6, Gradient{0.0f, 0.0f, -1.0f, 1.0f});
        core_test::show_gradients(unit_gradients.data());
        blocks = std::make_unique<core_test::BlockMap>();
        rbs_alpha_correction = 0;
    }

    // Grey 200 everywhere; opacity 0.5 from 1000 on (step) or at 1000 only (spike).
    void set_boundary_table(bool spike)
    {
        for (int d = 0; d < TF_SIZE; ++d) {
            tf->colors[d] = 0x00c8c8c8;
            tf->opacity[d] = (spike ? d == 1000 : d >= 1000) ? 0.5f : 0.0f;
        }
    }

    void TearDown() override
    {
        if (gradients == unit_gradients.data()) core_test::show_gradients(nullptr);
        SurfaceTest::TearDown();
    }
};

TEST_F(SurfaceColumn, RegionBoundaryNearestRefinement)
{
    make_shells();
    rbs_alpha_correction = 0;
    rbs_gradient_dependency = 2.0f;
    aim_along_z(X + 0.5f, Y + 0.5f, -5.0f);
    render_rbs_refine(&render_image, volume, ipos, ifor, iup, istr);
    const uint32_t expected = column(
        0, [&](uint32_t d, uint32_t z) { return std::min((magnitude(z) * 2.0f) * tf->opacity[d], 1.0f); });
    EXPECT_NE(expected, 0u);
    EXPECT_EQ(centre(), expected);
}

TEST_F(SurfaceColumn, RegionBoundaryTrilinearRefinement)
{
    make_shells();
    rbs_alpha_correction = 0;
    sample_distance = 1.0f;
    interpolation = 2;
    // From (6, 5, 0) every sample sits on a voxel centre: z = 1, 2, ...
    aim_along_z(static_cast<float>(X), static_cast<float>(Y), -5.0f);
    render_rbs_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
    const uint32_t expected = column(
        1, [&](uint32_t d, uint32_t z) { return std::min((tf->opacity[d] * 1.0f) * magnitude(z), 1.0f); });
    EXPECT_NE(expected, 0u);
    EXPECT_EQ(centre(), expected);
}

// Between voxel centres the two classifications part. A 5 x 3 x 6 grid holds
// 2000 in layer z = 3 only; from (2, 1, 0) the samples lie at z = 1, 1.5, 2,
// ..., with a magnitude of 1 everywhere, and the halfway samples z = 2.5 and
// 3.5 have density 1000 and the mean of the corner opacities of 0 and 2000.
// On a table stepping from 0 to 0.5 at 1000, only z = 2.5, 3 and 3.5 count.
// Off: alphas 0.5, 0.5, 0.5 give 100 + 50 + 25 = 175 of a grey 200; on: 0.25,
// 0.5, 0.25 give 50 + 75 + trunc(18.75) = 143. On a table whose only opacity
// is 0.5 at 1000, every corner opacity is 0, so no sample counts, although
// the looked-up opacity at 2.5 and 3.5 is 0.5.
TEST_F(SurfaceColumn, RegionBoundaryTrilinearClassifiesBetweenCentresByDensityOrByCornerOpacity)
{
    // Voxel (0, 0, 0), off the ray's cells, keeps the one block from being
    // clear under either table, so the rays sample it.
    make_boundary_grid([](uint32_t x, uint32_t y, uint32_t z) {
        return z == 3 ? 2000u : (x == 0 && y == 0 && z == 0 ? 1000u : 0u);
    });
    sample_distance = 0.5f;
    interpolation = 2;
    aim_along_z(2.0f, 1.0f, -5.0f);
    const struct {
        const char* table;
        bool spike;
        int32_t modified;
        uint32_t expected;
    } cases[] = {
        {"step", false, 0, 0x00afafafu},
        {"step", false, 1, 0x008f8f8fu},
        {"spike", true, 0, 0u},
        {"spike", true, 1, 0u},
    };
    for (const auto& c : cases) {
        set_boundary_table(c.spike);
        rbs_modified_classification = c.modified;
        fill_image(0x123456);
        render_rbs_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
        EXPECT_EQ(centre(), c.expected) << c.table << " table, modified classification " << c.modified;
    }
}

// The face-crossing walk gates on the blended corner opacity and classifies
// by the blended density. A 5 x 3 x 6 grid holds 2000 at x = 3; from
// (2.5, 1, 0) along +z the crossings into z = 1 .. 5 blend x = 2 and 3 half
// and half: density 1000, corner opacity half that of 2000. On the step table
// the gate is 0.25 and the alpha 0.5, five times: 100, 150, 175, 187, 193 of
// a grey 200. On the spike table the gate is 0 and nothing counts.
TEST_F(SurfaceColumn, RegionBoundaryFaceCrossingGatesOnCornerOpacityAndClassifiesByDensity)
{
    // Voxel (0, 0, 0), off the crossed faces, keeps the block from being clear.
    make_boundary_grid([](uint32_t x, uint32_t y, uint32_t z) {
        return x == 3 ? 2000u : (x == 0 && y == 0 && z == 0 ? 1000u : 0u);
    });
    interpolation = 1;
    aim_along_z(2.5f, 1.0f, -5.0f);
    const struct {
        const char* table;
        bool spike;
        uint32_t expected;
    } cases[] = {{"step", false, 0x00c1c1c1u}, {"spike", true, 0u}};
    for (const auto& c : cases) {
        set_boundary_table(c.spike);
        fill_image(0x123456);
        render_rbs_refine(&render_image, volume, ipos, ifor, iup, istr);
        EXPECT_EQ(centre(), c.expected) << c.table << " table";
    }
}

TEST_F(SurfaceColumn, ContourNearestRefinement)
{
    make_shells();
    isovalue = 2000;
    ics_thickness = 4.0f;
    aim_along_z(X + 0.5f, Y + 0.5f, -5.0f);
    preview_grid = 32;  // the flags are all 0: every pixel off the grid is cast
    render_ics_refine(&render_image, volume, ipos, ifor, iup, istr);
    const uint32_t expected = column(0, [&](uint32_t d, uint32_t z) {
        return contour(static_cast<float>(d), magnitude(z), 2000, 4.0f) * tf->opacity[2000];
    });
    EXPECT_NE(expected, 0u);
    EXPECT_EQ(centre(), expected);
}

TEST_F(SurfaceColumn, ContourTrilinearRefinement)
{
    make_shells();
    isovalue = 1000;
    ics_alpha_correction = 0;
    sample_distance = 1.0f;
    interpolation = 2;
    aim_along_z(static_cast<float>(X), static_cast<float>(Y), -5.0f);
    render_ics_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
    const uint32_t expected = column(1, [&](uint32_t d, uint32_t z) {
        return contour(static_cast<float>(d), magnitude(z), 1000, 1.0f) * tf->opacity[d];
    });
    EXPECT_NE(expected, 0u);
    EXPECT_EQ(centre(), expected);
}

TEST_F(SurfaceColumn, PreviewFirstPassPixelsAreFullRays)
{
    // Pixel (0, 0) is a first-pass ray; aim it straight down the column.
    make_shells();
    isovalue = 2000;
    ics_thickness = 4.0f;
    aim_along_z(X + 0.5f, Y + 0.5f, -5.0f);
    // d(0, 0) = ifor - istr * 0.625 - iup * 0.5: tilted so that it is (0, 0, 1).
    ifor[0] = 0.625f, ifor[1] = 0.5f;
    render_ics_preview(&render_image, volume, ipos, ifor, iup, istr);
    const uint32_t expected = column(0, [&](uint32_t d, uint32_t z) {
        return contour(static_cast<float>(d), magnitude(z), 2000, 4.0f) * tf->opacity[2000];
    });
    EXPECT_NE(expected, 0u);
    EXPECT_EQ(render_image.color[0], expected);  // a border pixel: smoothing leaves it
    EXPECT_EQ(render_image.flags[0], 1u);
}

}  // namespace
