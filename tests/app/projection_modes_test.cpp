// Modes 4 and 6 through the program's own paths: the main loop's preview and
// refinement, and Render to File.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/export.h"
#include "app/main_loop.h"
#include "viewer_harness.h"

namespace {

class ProjectionModes : public ::testing::Test {
  protected:
    void SetUp() override
    {
        harness::reset_program();
        // Static, so the volume file is written once and every test of the suite loads the same
        // bytes.
        static const std::string path =
            harness::write_bytes("projection.dat", harness::dat_bytes(5, 3, 7, harness::probe_density));
        ASSERT_TRUE(load_volume_file(path.c_str()));
        // Steps the program until refresh is back to 0, so the render that the load triggered is
        // finished before the test changes anything.
        ASSERT_TRUE(harness::step_until([] { return refresh == 0; }));
        // Every density of the probe volume counts, whatever the default
        // transfer function makes of it.
        {
            DataWriteScope write{TracedData::tf_opacity};
            float* const opacity = writable_tf_opacity(write);
            // Index 0 keeps the transfer function's own opacity; every density from 1 up is set to
            // 0.4.
            for (int d = 1; d < TF_SIZE; ++d) opacity[d] = 0.4f;
        }
        // In front of the 9 x 7 x 11 grid, which then fills most of the image.
        const float eye[3] = {4.5f, 3.5f, -6.0f}, fwd[3] = {0, 0, 1}, right[3] = {1, 0, 0},
                    down[3] = {0, 1, 0};
        // Writes the camera into the program's globals. The down vector goes into iup.
        for (int a = 0; a < 3; ++a) ipos[a] = eye[a], ifor[a] = fwd[a], istr[a] = right[a], iup[a] = down[a];
    }
    void TearDown() override { harness::restore_program(); }
};

// Non-black pixels of the render area on screen.
size_t lit_pixels()
{
    size_t lit = 0;
    for (uint32_t y = 0; y < render_image.height; ++y)
        for (uint32_t x = 0; x < render_image.width; ++x) lit += harness::screen_pixel(x, y) != 0;
    return lit;
}

TEST_F(ProjectionModes, EveryInterpolationDrawsAPreviewAndRefinesIt)
{
    for (int32_t mode : {4, 6}) {
        for (uint8_t interp : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", interpolation " << int(interp));
            render_mode = mode;
            interpolation = interp;
            // Clears the whole screen surface, pitch times rows, so lit pixels can only come from
            // this iteration.
            std::memset(screen->pixels, 0, static_cast<size_t>(screen->pitch) * screen->h);
            GtkWidget* time_entry = lookup_widget(gui_window, "GUIrendertime");
            // Empties the render time entry, so the " sec" check below can only pass if this
            // refinement wrote it.
            gtk_entry_set_text(GTK_ENTRY(time_entry), "");
            refresh = 1;
            // With refresh set, one loop iteration draws the preview and leaves the refinement
            // pending rather than running it.
            main_loop_iteration();
            EXPECT_EQ(refine_pending, 1);
            EXPECT_GT(lit_pixels(), 20000u) << "the preview is on screen";
            // Steps until the refinement finishes.
            ASSERT_TRUE(harness::step_until([] { return refine_pending == 0; }));
            EXPECT_NE(std::strstr(gtk_entry_get_text(GTK_ENTRY(time_entry)), " sec"), nullptr);
            EXPECT_GT(lit_pixels(), 20000u) << "the refinement is on screen";
        }
    }
}

TEST_F(ProjectionModes, RenderToFileRendersTheCurrentMode)
{
    for (int32_t mode : {4, 6}) {
        SCOPED_TRACE(mode);
        render_mode = mode;
        interpolation = 2;
        const std::string path = harness::temp_path("projection_" + std::to_string(mode) + ".png");
        // Stdout is captured so that a failed save shows what the export printed.
        testing::internal::CaptureStdout();
        const bool saved = render_to_file_png(path.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(saved) << out;
        const harness::DecodedPng png = harness::decode_png(path);
        ASSERT_TRUE(png.ok) << png.error;
        // One packed value per pixel, 1024 by 1024 = 1,048,576 pixels.
        ASSERT_EQ(png.rgba.size(), 1024u * 1024u);
        size_t lit = 0;
        // Counts pixels whose packed value differs from 0xff, so more than about a fifth of the
        // image must differ.
        for (uint32_t p : png.rgba) lit += p != 0xff;
        EXPECT_GT(lit, 200000u);
    }
}

}  // namespace
