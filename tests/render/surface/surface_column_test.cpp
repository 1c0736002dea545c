// One independent check per renderer: the centre pixel of an axis-aligned view
// of nested shells equals a front-to-back sum formed here from the voxels of
// its column (the light is off, so a lit colour is its base colour).
#include <gtest/gtest.h>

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
