/*
 * Checks the window module against the real start window. It covers how the height splits into
 * render image and editor rows, how a resize rebuilds every image buffer and the view scale,
 * cursor row packing, the view cursor picture and the icon, buffer release, and the exit path.
 * Each test starts from reset_program, and the teardown puts the window back to 512 x 512 before
 * restoring the program.
 */
#include "app/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/shell.h"
#include "data/cursor.h"
#include "data/icon.h"
#include "viewer_harness.h"
#include "volume/tf_editor.h"

namespace {

class Window : public ::testing::Test {
  protected:
    void SetUp() override { harness::reset_program(); }
    void TearDown() override
    {
        if (window_width != 512 || window_height != 512) resize_window(512, 512);
        harness::restore_program();
    }
};

TEST_F(Window, StartWindowSplitsIntoRenderAreaAndEditorRows)
{
    EXPECT_EQ(window_width, 512u);
    EXPECT_EQ(window_height, 512u);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 512);
    EXPECT_EQ(screen->h, 512);
    EXPECT_EQ(screen->pitch, 512 * 4);
    EXPECT_EQ(render_image.width, 512u);
    EXPECT_EQ(render_image.height, 409u);
    // The render image takes four fifths of the height, rounded down: 512 * 4 / 5 = 409, leaving
    // 103 editor rows.
    EXPECT_EQ(window_height - render_image.height, 103u);
    // The shorter side of the render image spans 1.0: pixel_step is 1 / min(width, image height),
    // and half_width and half_height are half of each side in those units.
    EXPECT_FLOAT_EQ(pixel_step, 1.0f / 409);
    EXPECT_FLOAT_EQ(half_width, 256.0f / 409);
    EXPECT_FLOAT_EQ(half_height, 0.5f);
    EXPECT_NE(view_cursor, nullptr);
    EXPECT_EQ(SDL_GetCursor(), view_cursor);
}

TEST_F(Window, ResizeReplacesBuffersAndGeometry)
{
    struct Case {
        int w, h;
        uint32_t image_h;
        float step, hw, hh;
    };
    // At 700 x 300 the image keeps 240 rows, so height is the shorter side and half_width = 350 /
    // 240. At 301 x 700 width is shorter, so half_height = 280 / 301.
    const Case cases[] = {
        {700, 300, 240, 1.0f / 240, 700.0f / 480, 0.5f},
        {301, 700, 560, 1.0f / 301, 0.5f, 280.0f / 301},
        {512, 512, 409, 1.0f / 409, 256.0f / 409, 0.5f},
    };
    for (const Case& c : cases) {
        const uint32_t generation = buffer_generation;
        refresh = 0;
        resize_window(c.w, c.h);
        EXPECT_EQ(window_width, static_cast<uint32_t>(c.w));
        EXPECT_EQ(window_height, static_cast<uint32_t>(c.h));
        EXPECT_EQ(render_image.width, static_cast<uint32_t>(c.w));
        EXPECT_EQ(render_image.height, c.image_h);
        EXPECT_FLOAT_EQ(pixel_step, c.step);
        EXPECT_FLOAT_EQ(half_width, c.hw);
        EXPECT_FLOAT_EQ(half_height, c.hh);
        EXPECT_EQ(refresh, 1);
        EXPECT_NE(buffer_generation, generation);
        // Every buffer spans the new image: writing its last entry is in bounds.
        const size_t last = static_cast<size_t>(c.w) * c.image_h - 1;
        render_image.color[last] = render_image.depth[last] = scratch_image[last] = file_image[last] = 1;
        render_image.flags[last] = 1;
        EXPECT_EQ(tf_surface, nullptr) << "no editor surface without a volume";
    }
}

TEST_F(Window, ResizeWithAVolumeRemakesTheEditorSurface)
{
    static const std::string path =
        harness::write_bytes("window.dat", harness::dat_bytes(5, 3, 7, harness::probe_density));
    ASSERT_TRUE(load_volume_file(path.c_str()));
    // The editor surface fills the rows under the 240-row render image: 300 - 240 = 60.
    resize_window(700, 300);
    EXPECT_EQ(tf_surface_width, 700u);
    EXPECT_EQ(tf_surface_height, 60u);
    ASSERT_NE(tf_surface, nullptr);
    tf_surface[700 * 60 - 1] = 0;
    // The loop draws the editor into the rows below the render area.
    harness::step(2);
    bool editor_drawn = false;
    // Row 250 lies in the editor rows 240..299.
    for (uint32_t x = 0; x < 700; ++x) editor_drawn |= harness::screen_pixel(x, 250) != 0;
    EXPECT_TRUE(editor_drawn);
}

TEST_F(Window, CursorRowsPackMostSignificantBitFirst)
{
    struct Case {
        const char* row;
        uint8_t data[4];
        uint8_t mask[4];
    };
    // Each 32-character row fills 4 bytes, leftmost character in the top bit. 'X' sets data and
    // mask, '.' sets mask only, and any other character sets neither. So 'X.X' at columns 10..12
    // gives data 0x28 and mask 0x38, and the 'o' at column 7 leaves mask 0xfe.
    const Case cases[] = {
        {"          X.X      X.X          ", {0x00, 0x28, 0x14, 0x00}, {0x00, 0x38, 0x1c, 0x00}},
        {"           X        X           ", {0x00, 0x10, 0x08, 0x00}, {0x00, 0x10, 0x08, 0x00}},
        {"X......o                       .", {0x80, 0x00, 0x00, 0x00}, {0xfe, 0x00, 0x00, 0x01}},
        {"                                ", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t data[4];
        uint8_t mask[4];
        pack_cursor_row(c.row, data, mask);
        EXPECT_EQ(std::memcmp(data, c.data, 4), 0) << c.row;
        EXPECT_EQ(std::memcmp(mask, c.mask, 4), 0) << c.row;
    }
}

TEST_F(Window, ViewCursorPictureHasFourStrokesAroundAFreeCentre)
{
    // XPM header: 32 x 32 pixels, 3 colours, 1 character per pixel.
    EXPECT_STREQ(view_cursor_xpm[0], "    32    32        3            1");
    EXPECT_STREQ(view_cursor_xpm[VIEW_CURSOR_FIRST_ROW + 9], "          X.X      X.X          ");
    int black = 0;
    int white = 0;
    for (int r = 0; r < 32; ++r) {
        const char* row = view_cursor_xpm[VIEW_CURSOR_FIRST_ROW + r];
        ASSERT_EQ(std::strlen(row), 32u) << r;
        for (int c = 0; c < 32; ++c) {
            black += row[c] == 'X';
            white += row[c] == '.';
            // Mirror symmetric about the column between 15 and 16 and the row between 13 and 14.
            EXPECT_EQ(row[c], row[31 - c]) << r << "," << c;
            // Rows 0..27 mirror about the blank rows 13 and 14; rows 28..31 are checked only for
            // width and left-right symmetry.
            if (r <= 27) {
                EXPECT_EQ(row[c], view_cursor_xpm[VIEW_CURSOR_FIRST_ROW + 27 - r][c]) << r << "," << c;
            }
        }
    }
    EXPECT_EQ(black, 32);
    EXPECT_EQ(white, 12);
    for (int r = 13; r <= 14; ++r)
        EXPECT_STREQ(view_cursor_xpm[VIEW_CURSOR_FIRST_ROW + r], std::string(32, ' ').c_str());
}

TEST_F(Window, IconIsAnOrangeEmblemOnBlack)
{
    int orange = 0;
    for (int i = 0; i < WINDOW_ICON_SIZE * WINDOW_ICON_SIZE; ++i) {
        // Pixels are 3 bytes in blue, green, red order; any pixel that is not black must be
        // orange.
        const uint8_t b = window_icon_pixels[3 * i];
        const uint8_t g = window_icon_pixels[3 * i + 1];
        const uint8_t r = window_icon_pixels[3 * i + 2];
        if (r == 0 && g == 0 && b == 0) continue;
        ++orange;
        EXPECT_EQ(r, 0xff);
        EXPECT_EQ(b, 0x00);
        EXPECT_TRUE(g >= 0x60 && g <= 0xc0) << g;
    }
    EXPECT_GT(orange, 100);
    EXPECT_LT(orange, 32 * 32 / 2);
    const auto at = [](int x, int y) { return &window_icon_pixels[3 * (y * WINDOW_ICON_SIZE + x)]; };
    EXPECT_EQ(at(0, 0)[2], 0) << "corners are black";
    EXPECT_EQ(at(16, 16)[2], 0xff) << "the centre is orange";
}

TEST_F(Window, ReleasingBuffersTwiceIsSafe)
{
    // Release sets every pointer to null, and the second call must cope with those nulls;
    // resize_window then gives the teardown a working window again.
    release_image_buffers();
    EXPECT_EQ(render_image.color, nullptr);
    EXPECT_EQ(render_image.depth, nullptr);
    EXPECT_EQ(render_image.flags, nullptr);
    EXPECT_EQ(scratch_image, nullptr);
    EXPECT_EQ(file_image, nullptr);
    release_image_buffers();
    resize_window(512, 512);
    EXPECT_NE(render_image.color, nullptr);
}

using WindowDeath = Window;

TEST_F(WindowDeath, CleanupAndExitEndsWithTheStatusAndMessage)
{
    // The threadsafe style runs each death statement in a newly started copy of the test binary,
    // and EXPECT_EXIT matches the message against that child's stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(cleanup_and_exit(0, "GUI - clean up!\n"), ::testing::ExitedWithCode(0), "GUI - clean up!");
    EXPECT_EXIT(cleanup_and_exit(1, "out of memory\n"), ::testing::ExitedWithCode(1), "out of memory");
    // With a volume, its node lists and the shadow worker's state released too.
    static const std::string path =
        harness::write_bytes("exit.dat", harness::dat_bytes(5, 3, 7, harness::probe_density));
    EXPECT_EXIT(
        {
            load_volume_file(path.c_str());
            cleanup_and_exit(0, "bye %d\n", 7);
        },
        ::testing::ExitedWithCode(0), "bye 7");
    // Closing the panel ends the program in the pump that delivers it.
    EXPECT_EXIT(
        {
            gtk_widget_destroy(gui_window);
            gui_pump();
        },
        ::testing::ExitedWithCode(0), "GUI - clean up!");
}

}  // namespace
