#include "common/settings.h"

#include <gtest/gtest.h>

#include "common/frame.h"

TEST(Settings, ResetRestoresStartValuesAfterChanges)
{
    render_mode = 2;
    ambient_factor = 0.9f;
    shadow_type = 2;
    extra_surface_isovalue[3] = 77;
    isovalue = 5;
    refresh = 0;
    reset_settings();
    EXPECT_EQ(render_mode, 12);
    EXPECT_EQ(refresh.load(), 1);
    EXPECT_EQ(isovalue.load(), 2048u);
    EXPECT_EQ(max_ray_steps, 1000u);
    EXPECT_FLOAT_EQ(sample_distance, 0.7f);
    EXPECT_EQ(preview_tolerance, 10);
    // The panel's start values win where they differ from the loop's table.
    EXPECT_FLOAT_EQ(ambient_factor, 0.1f);
    EXPECT_EQ(shadow_type.load(), 1);
    EXPECT_EQ(extra_surface_isovalue[3], 1u);
    EXPECT_EQ(extra_surface_color[0], 0x11aa11u);
    EXPECT_EQ(edge_color, 0xccccccu);
    EXPECT_FLOAT_EQ(light_dir[0], 0.70710677f);
    EXPECT_FLOAT_EQ(light_dir[2], -0.70710677f);
    EXPECT_EQ(rbs_alpha_correction, 1);
    EXPECT_FLOAT_EQ(cut_sphere.radius_sq, 1600.0f);
}

TEST(ViewGeometry, MinimumSideGetsExactlyHalf)
{
    struct Case {
        uint32_t w, h;
        float step, hw, hh;
    } cases[] = {
        {512, 409, 1.0f / 409, 256.0f / 409, 0.5f},
        {300, 700, 1.0f / 300, 0.5f, 350.0f / 300},
        {1024, 1024, 1.0f / 1024, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        render_image.width = c.w;
        render_image.height = c.h;
        derive_view_geometry();
        EXPECT_FLOAT_EQ(pixel_step, c.step) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(half_width, c.hw) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(half_height, c.hh) << c.w << "x" << c.h;
    }
    render_image = RenderImage{};
}
