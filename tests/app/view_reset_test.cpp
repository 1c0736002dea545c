/*
 * Checks reset_view_after_load on grids of chosen extents: the three slice sliders, the zoom
 * slider, the slice indices, the slice view mode and settings, and the rebuilt slice camera, with
 * nothing logged. The fixture installs zeroed grids directly and releases them before the panel
 * fixture tears down.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>

#include "common/frame.h"
#include "common/settings.h"
#include "common/shell.h"
#include "panel/panel_fixture.h"
#include "views/slice_camera.h"
#include "volume/grid.h"

namespace {

class ResetViewAfterLoad : public panel_test::PanelTest {
  protected:
    void TearDown() override
    {
        release_grid();
        panel_test::PanelTest::TearDown();
    }

    static void install_grid(uint32_t dx, uint32_t dy, uint32_t dz)
    {
        release_grid();
        // The size_t cast keeps dx * dy * dz from being computed in 32 bits, and the trailing
        // parentheses zero every voxel.
        auto* grid = new VoxelWord[static_cast<size_t>(dx) * dy * dz]();
        replace_grid(grid, dx, dy, dz);
    }
};

// The sliders take (index + 0.5) / (extent - 1) and their handlers give the
// same index back; the camera is rebuilt last.
TEST_F(ResetViewAfterLoad, SetsSlidersIndicesAndCamera)
{
    // Each index is its extent / 2, rounded down. XY follows z, XZ follows y and YZ follows x, so
    // 64 x 32 x 16 puts 8.5 / 15 on XY. eye_x is dx / 2 - 256, for example 32 - 256 = -224.
    struct Case {
        uint32_t dx, dy, dz;
        uint32_t ix, iy, iz;
        double xy, xz, yz;
        float eye_x;
    } cases[] = {
        {64, 32, 16, 32, 16, 8, 8.5 / 15, 16.5 / 31, 32.5 / 63, -224.0f},
        {5, 3, 7, 2, 1, 3, 3.5 / 6, 1.5 / 2, 2.5 / 4, -254.0f},
        // One-voxel extents: the slider goes to its top, not to infinity.
        {1, 2, 1, 0, 1, 0, 1.0, 1.0, 1.0, -256.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "x" << c.dy << "x" << c.dz);
        panel_test::LogRecorder log;
        install_grid(c.dx, c.dy, c.dz);
        render_mode = 4;
        slice_zoom = 77.0f;
        reset_view_after_load();

        EXPECT_NEAR(value("GUIsliderXY"), c.xy, 1e-12);
        EXPECT_NEAR(value("GUIsliderXZ"), c.xz, 1e-12);
        EXPECT_NEAR(value("GUIsliderYZ"), c.yz, 1e-12);
        EXPECT_NEAR(value("GUIsliderZoom"), 0.25, 1e-12);
        EXPECT_EQ(slice_x, c.ix);
        EXPECT_EQ(slice_y, c.iy);
        EXPECT_EQ(slice_z, c.iz);
        EXPECT_EQ(slice_zoom, 256.0f);
        EXPECT_EQ(render_mode, 12) << "a moved slider selects the slice view";
        EXPECT_EQ(slice_orientation, 0);
        EXPECT_EQ(slice_recenter, 1);
        EXPECT_EQ(slice_filter, 1);
        EXPECT_EQ(slice_origin[0], c.eye_x);
        EXPECT_EQ(slice_origin[1], float(c.dy / 2));
        EXPECT_EQ(slice_origin[2], float(c.dz / 2));
        EXPECT_EQ(ipos[0], c.eye_x);
        EXPECT_EQ(ifor[0], 1.0f);
        EXPECT_TRUE(log.messages.empty()) << log.messages.front();
    }
}

TEST_F(ResetViewAfterLoad, BeforeAnyVolume)
{
    panel_test::LogRecorder log;
    reset_view_after_load();
    // With every extent 0, extent - 1 is 4294967295 in unsigned 32-bit arithmetic, so XY gets 0.5
    // / 4294967295.
    EXPECT_NEAR(value("GUIsliderXY"), 0.5 / 4294967295.0, 1e-18);
    EXPECT_NEAR(value("GUIsliderZoom"), 0.25, 1e-12);
    EXPECT_EQ(slice_x, 0u);
    EXPECT_EQ(slice_y, 0u);
    EXPECT_EQ(slice_z, 0u);
    EXPECT_EQ(slice_zoom, 256.0f);
    EXPECT_EQ(slice_origin[0], -256.0f);
    EXPECT_EQ(slice_origin[1], 0.0f);
    EXPECT_EQ(slice_origin[2], 0.0f);
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
}

}  // namespace
