#include "views/slice_view.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "views/slice_camera.h"
#include "volume/grid.h"

namespace {

// Marks pixels the viewer must leave alone; the render loop clears to 0, but
// a value of its own shows "not written" even where a voxel is black.
constexpr uint32_t UNTOUCHED = 0x00d1e5e7;
constexpr uint32_t OCCLUSION_BITS = 0x5a5a0000;  // must not reach the colour

// Each density gets a colour of its own, so a pixel names the voxel it shows.
uint32_t density_color(uint32_t density)
{
    return 0x00300000u | density;
}

class SliceView : public ::testing::Test {
  protected:
    fixtures::TfTables tf;
    void SetUp() override
    {
        fake_shell::reset();
        reset_settings();
        for (uint32_t d = 0; d < TF_SIZE; ++d) {
            tf.colors[d] = density_color(d);
            tf.opacity[d] = 1.0f;
        }
    }
    void TearDown() override
    {
        fixtures::clear_grid();
        fake_shell::reset();
        reset_settings();
    }

    // A w x h render area over a window large enough to receive it.
    static void use_render_area(uint32_t w, uint32_t h)
    {
        fake_shell::make_buffers(w, h + h / 4 + 2);
        fake_shell::replace_buffers(w, h);
        std::fill_n(render_image.color, size_t(w) * h, UNTOUCHED);
    }

    static uint32_t pixel(uint32_t col, uint32_t row)
    {
        return render_image.color[size_t(row) * render_image.width + col];
    }

    static const uint32_t* screen_pixels() { return static_cast<const uint32_t*>(screen->pixels); }

    static void after_load()
    {
        reset_slice_settings();
        reset_slice_camera();
    }
};

// Right after a load every pixel of a render area 256 pixels on its short
// side covers exactly one voxel (zoom 256), so each pixel centre falls on a
// voxel corner or a cell middle that can be named by hand:
// u = (U >> 1) + (col - width / 2), v = (V >> 1) + (height / 2 - row).
TEST_F(SliceView, AfterLoadEachPixelShowsItsVoxel)
{
    struct Case {
        uint32_t dx, dy, dz;
        uint32_t w, h;
        int32_t orientation;
        int32_t filter;  // whole-voxel positions are unblended even when bilinear
    } cases[] = {
        {5, 3, 7, 262, 256, 0, 1}, {5, 3, 7, 263, 256, 0, 0},  // odd width: u half way through a cell
        {4, 6, 2, 256, 256, 0, 1}, {5, 3, 7, 262, 256, 1, 1},
        {5, 3, 7, 256, 300, 2, 1}, {5, 3, 7, 256, 257, 2, 0},  // odd height: v half way through a cell
        {1, 1, 1, 256, 257, 0, 1},                             // the single cell is a corner cell: flat
        {1, 4, 1, 262, 256, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "x" << c.dy << "x" << c.dz << " in " << c.w << "x" << c.h
                                        << " orientation " << c.orientation << " filter " << c.filter);
        auto density = [&](uint32_t x, uint32_t y, uint32_t z) { return 1 + x + c.dx * (y + c.dy * z); };
        fixtures::make_grid(c.dx, c.dy, c.dz, [&](uint32_t x, uint32_t y, uint32_t z) {
            return density(x, y, z) | OCCLUSION_BITS;
        });
        after_load();
        slice_orientation = c.orientation;
        slice_filter = c.filter;
        use_render_area(c.w, c.h);
        render_slice(&render_image, volume);

        const uint32_t extent_u = c.orientation == 2 ? c.dy : c.dx;
        const uint32_t extent_v = c.orientation == 0 ? c.dy : c.dz;
        const double scale = 256.0 / std::min(c.w, c.h);
        int shown = 0;
        for (uint32_t row = 0; row < c.h; ++row) {
            for (uint32_t col = 0; col < c.w; ++col) {
                const double u = (extent_u >> 1) + (col - c.w / 2.0) * scale;
                const double v = (extent_v >> 1) + (c.h / 2.0 - row) * scale;
                uint32_t want = UNTOUCHED;
                if (u >= 0 && u < extent_u && v >= 0 && v < extent_v) {
                    const uint32_t iu = uint32_t(u), iv = uint32_t(v);
                    const uint32_t d = c.orientation == 0   ? density(iu, iv, c.dz / 2)
                                       : c.orientation == 1 ? density(iu, c.dy / 2, iv)
                                                            : density(c.dx / 2, iu, iv);
                    want = density_color(d);
                    ++shown;
                }
                ASSERT_EQ(pixel(col, row), want) << "pixel " << col << "," << row << " u " << u << " v " << v;
            }
        }
        EXPECT_EQ(shown, int((c.orientation == 2 ? c.dy : c.dx) * (c.orientation == 0 ? c.dy : c.dz)))
            << "every voxel of the slice appears once";
        EXPECT_EQ(std::memcmp(screen_pixels(), render_image.color, size_t(c.w) * c.h * 4), 0);
    }
}

// One pixel (1 x 1 area, zoom 2, the axis frame and no re-centring) samples
// the slice exactly at (u, v) = (origin.x - 1, origin.z + 1). The slice holds,
// at its in-plane cell (iu, iv):
//   (0,0) black op 0   (1,0) 0x0000ff op 1    (2,0) 0x00ff00 op 0.5
//   (0,1) 0xff0000 op 0.25  (1,1) 0xffffff op 1  (2,1) 0x808080 op 0.75
struct Probe {
    float u, v;
    int32_t filter;
    int32_t use_tf;
    uint32_t want;
};

const Probe probes[] = {
    // Bilinear: lerp per byte, a + (((b - a) * k) >> 15), k = trunc(f * 32767).
    {0.5f, 0.0f, 1, 0, 0x00007f},  // 255 * 16383 >> 15 = 127
    {0.0f, 0.5f, 1, 0, 0x7f0000},
    {0.5f, 0.5f, 1, 0, 0x7f3f7f},    // lerp(0x00007f, 0xff7f7f, .5)
    {1.75f, 0.25f, 1, 0, 0x27b756},  // lerp(0x00bf3f, 0x9f9f9f, .25)
    {2.5f, 0.5f, 1, 0, 0x1f5f1f},    // last column: lerp(0x007f00, 0x404040, .5)
    {0.5f, 1.5f, 1, 0, 0x7f3f3f},    // last row: lerp(0xff7f7f, 0, .5)
    {2.5f, 1.5f, 1, 0, 0x808080},    // corner cell: flat
    {2.99f, 1.99f, 1, 0, 0x808080},
    // Nearest for every filter value other than 1.
    {1.75f, 0.25f, 0, 0, 0x0000ff},
    {0.9f, 1.2f, 2, 0, 0xff0000},
    {2.5f, 0.5f, -1, 0, 0x00ff00},
    // Outside the slice: left alone.
    {3.0f, 0.5f, 1, 0, UNTOUCHED},
    {-0.25f, 0.5f, 1, 0, UNTOUCHED},
    {0.5f, 2.0f, 0, 0, UNTOUCHED},
    {1.0f, -0.001f, 0, 0, UNTOUCHED},
    // Opacity scaling: each byte b becomes (b * trunc(a * 32767)) >> 15.
    {1.2f, 0.2f, 0, 1, 0x0000fe},  // opacity 1 still loses one step
    {0.5f, 0.5f, 0, 1, 0x000000},  // opacity 0 draws black
    {2.2f, 1.2f, 0, 1, 0x5f5f5f},  // 128 * 24575 >> 15
    {0.5f, 0.5f, 1, 1, 0x472347},  // a = .5625
    {2.5f, 0.5f, 1, 1, 0x091d09},  // last column, a = .5 * (.5 * .5 + .5 * .75)
    {0.5f, 1.5f, 1, 1, 0x271313},  // last row, a = .5 * (.5 * .25 + .5 * 1)
    {2.5f, 1.5f, 1, 1, 0x5f5f5f},  // corner, a = .75
};

TEST_F(SliceView, FilteringAndOpacityScaling)
{
    const uint32_t colors[6] = {0x000000, 0x0000ff, 0x00ff00, 0xff0000, 0xffffff, 0x808080};
    const float opacities[6] = {0.0f, 1.0f, 0.5f, 0.25f, 1.0f, 0.75f};
    for (int i = 0; i < 6; ++i) {
        tf.colors[100 + i] = colors[i];
        tf.opacity[100 + i] = opacities[i];
    }
    // The same 3 x 2 slice in each orientation, at index 1 of a fixed axis of
    // extent 2 whose other layer holds a different density.
    for (int32_t orientation = 0; orientation < 3; ++orientation) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        auto cell = [&](uint32_t x, uint32_t y, uint32_t z) {
            const uint32_t u = orientation == 2 ? y : x;
            const uint32_t v = orientation == 0 ? y : z;
            const uint32_t fixed = orientation == 0 ? z : orientation == 1 ? y : x;
            return fixed == 1 ? (100 + u + 3 * v) | OCCLUSION_BITS : 7u;
        };
        if (orientation == 0) fixtures::make_grid(3, 2, 2, cell);
        if (orientation == 1) fixtures::make_grid(3, 2, 2, cell);
        if (orientation == 2) fixtures::make_grid(2, 3, 2, cell);
        for (const Probe& p : probes) {
            SCOPED_TRACE(testing::Message()
                         << "u " << p.u << " v " << p.v << " filter " << p.filter << " tf " << p.use_tf);
            use_render_area(1, 1);
            slice_orientation = orientation;
            slice_x = slice_y = slice_z = 1;
            slice_recenter = 0;
            slice_zoom = 2.0f;
            slice_filter = p.filter;
            slice_use_tf = p.use_tf;
            slice_dir[0] = 0.0f, slice_dir[1] = -1.0f, slice_dir[2] = 0.0f;
            slice_right[0] = -1.0f, slice_right[1] = 0.0f, slice_right[2] = 0.0f;
            slice_up[0] = 0.0f, slice_up[1] = 0.0f, slice_up[2] = 1.0f;
            slice_origin[0] = p.u + 1.0f;
            slice_origin[1] = 55.0f;
            slice_origin[2] = p.v - 1.0f;
            render_slice(&render_image, volume);
            EXPECT_EQ(pixel(0, 0), p.want) << std::hex << pixel(0, 0);
        }
    }
}

// Right after a load the re-centred plane is the face x = 0, drawn about the
// volume centre's foot point (0, cy, cz) at zoom * pixel_step voxels per pixel
// whatever the width of the volume (the eye's own distance from that face,
// zoom - cx, would collapse or flip it). In a 9 x 8 area (pixel_step 1/8) at
// zoom 8 * sqrt(2), with right = (0, r, r) and up = (0, -r, r), r = sqrt(1/2),
// pixel (col, row) shows y = cy + col - row - 0.5, z = cz + col + row - 8.5.
TEST_F(SliceView, RecentredPlaneAfterLoadUsesTheZoomScale)
{
    const uint32_t widths[] = {1, 5, 23, 24, 600};
    for (uint32_t dx : widths) {
        SCOPED_TRACE(testing::Message() << "dim_x " << dx);
        auto density = [](uint32_t x, uint32_t y, uint32_t z) { return 1 + y + 5 * z + 35 * (x % 2); };
        fixtures::make_grid(dx, 5, 7, [&](uint32_t x, uint32_t y, uint32_t z) { return density(x, y, z); });
        after_load();
        slice_orientation = 3;
        slice_zoom = 8.0f * std::sqrt(2.0f);
        use_render_area(9, 8);
        render_slice(&render_image, volume);

        EXPECT_FLOAT_EQ(slice_origin[0], float(dx / 2) - slice_zoom) << "the camera keeps its own placement";
        int shown = 0;
        for (uint32_t row = 0; row < 8; ++row) {
            for (uint32_t col = 0; col < 9; ++col) {
                const double y = 2.0 + col - double(row) - 0.5;
                const double z = 3.0 + col + double(row) - 8.5;
                uint32_t want = UNTOUCHED;
                if (y >= 0 && y < 5 && z >= 0 && z < 7) {
                    want = density_color(density(0, uint32_t(y), uint32_t(z)));
                    ++shown;
                }
                EXPECT_EQ(pixel(col, row), want) << "pixel " << col << "," << row;
            }
        }
        EXPECT_GT(shown, 10);
    }
}

// Panning the non-re-centred plane by two pixels' worth along slice_right
// moves the picture two columns left; the arbitrary plane ignores the filter.
TEST_F(SliceView, PlaneWithoutRecentringPansAndStaysNearest)
{
    // 16 x 13 keeps every pixel's point off the voxel boundaries.
    fixtures::make_grid(3, 9, 11, [](uint32_t x, uint32_t y, uint32_t z) { return 1 + x + 3 * y + 27 * z; });
    after_load();
    slice_orientation = 3;
    slice_zoom = 21.0f;
    use_render_area(16, 13);
    render_slice(&render_image, volume);
    const std::vector<uint32_t> before(render_image.color, render_image.color + 16 * 13);

    slice_recenter = 0;
    slice_filter = 1;
    const float shift = 2.0f * slice_zoom * pixel_step;
    for (int i = 0; i < 3; ++i) slice_origin[i] += shift * slice_right[i];
    use_render_area(16, 13);
    render_slice(&render_image, volume);
    int compared = 0;
    for (uint32_t row = 0; row < 13; ++row) {
        for (uint32_t col = 0; col + 2 < 16; ++col) {
            const uint32_t b = before[row * 16 + col + 2];
            if (b == UNTOUCHED) continue;
            EXPECT_EQ(pixel(col, row), b) << "pixel " << col << "," << row;
            ++compared;
        }
    }
    EXPECT_GT(compared, 20);
}

TEST_F(SliceView, PlaneOpacityScaling)
{
    struct Case {
        int32_t use_tf;
        float opacity;
        uint32_t want;
    } cases[] = {
        {0, 0.0f, 0xffffff},
        {1, 0.0f, 0x000000},
        {1, 1.0f, 0xfefefe},
        {1, 0.5f, 0x7f7f7f},
    };
    fixtures::make_grid(1, 9, 9, [](uint32_t, uint32_t, uint32_t) { return 7u; });
    tf.colors[7] = 0xffffff;
    for (const Case& c : cases) {
        after_load();
        slice_orientation = 3;
        slice_zoom = 3.0f;
        slice_use_tf = c.use_tf;
        tf.opacity[7] = c.opacity;
        use_render_area(1, 1);
        render_slice(&render_image, volume);
        EXPECT_EQ(pixel(0, 0), c.want) << "use_tf " << c.use_tf << " opacity " << c.opacity;
    }
}

// With re-centring on, the axis views put their fixed frame back and centre
// the eye on the slice; the 3D camera and the eye's y are left alone.
TEST_F(SliceView, AxisRecentringSetsTheFixedFrame)
{
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 1u; });
    const float centre[3][2] = {{2.0f, 1.0f}, {2.0f, 3.0f}, {1.0f, 3.0f}};
    for (int32_t orientation = 0; orientation < 3; ++orientation) {
        for (int32_t recenter = 0; recenter < 2; ++recenter) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << " recenter " << recenter);
            slice_orientation = orientation;
            slice_recenter = recenter;
            slice_x = slice_y = slice_z = 0;
            slice_zoom = 256.0f;
            slice_dir[0] = 0.5f, slice_dir[1] = -0.5f, slice_dir[2] = 0.5f;
            slice_right[0] = 0.25f, slice_right[1] = 0.0f, slice_right[2] = 0.75f;
            slice_up[0] = 0.0f, slice_up[1] = 0.125f, slice_up[2] = 0.5f;
            slice_origin[0] = 40.0f, slice_origin[1] = 41.0f, slice_origin[2] = 42.0f;
            ipos[0] = 9.0f;
            use_render_area(4, 4);
            render_slice(&render_image, volume);
            if (recenter) {
                EXPECT_EQ(slice_dir[1], -1.0f);
                EXPECT_EQ(slice_right[0], -1.0f);
                EXPECT_EQ(slice_up[2], 1.0f);
                EXPECT_EQ(slice_origin[0], centre[orientation][0]);
                EXPECT_EQ(slice_origin[2], centre[orientation][1]);
            } else {
                EXPECT_EQ(slice_dir[1], -0.5f);
                EXPECT_EQ(slice_right[0], 0.25f);
                EXPECT_EQ(slice_origin[0], 40.0f);
            }
            EXPECT_EQ(slice_origin[1], 41.0f);
            EXPECT_EQ(ipos[0], 9.0f);
        }
    }
}

// Geometry or settings that give no point leave every pixel alone.
TEST_F(SliceView, NoPointLeavesThePixels)
{
    struct Case {
        const char* what;
        std::function<void()> setup;
    } cases[] = {
        {"slice index past its extent", [] { slice_z = 7; }},
        {"XZ index past its extent", [] { slice_orientation = 1, slice_y = 3; }},
        {"YZ index far past its extent", [] { slice_orientation = 2, slice_x = 0xffffffffu; }},
        {"view direction without y", [] { slice_recenter = 0, slice_dir[1] = 0.0f, slice_up[1] = 0.0f; }},
        {"no orientation", [] { slice_orientation = 5; }},
        {"plane beyond the volume", [] { slice_orientation = 3, slice_plane_d = 9.0f; }},
        {"plane view parallel to its plane",
         [] {
             slice_orientation = 3;
             slice_recenter = 0;
             slice_dir[0] = 0.0f, slice_dir[1] = 1.0f, slice_dir[2] = 0.0f;
         }},
    };
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 1u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        after_load();
        slice_zoom = 5.0f;                    // one voxel per pixel: most pixels would show one
        render_slice(&render_image, volume);  // leaves the re-centred camera behind
        use_render_area(6, 5);
        c.setup();
        render_slice(&render_image, volume);
        for (uint32_t i = 0; i < 30; ++i) ASSERT_EQ(render_image.color[i], UNTOUCHED) << "pixel " << i;
        EXPECT_EQ(std::memcmp(screen_pixels(), render_image.color, 30 * 4), 0) << "still presented";
    }
}

TEST_F(SliceView, RenderToFileGoesToTheFileImage)
{
    fixtures::make_grid(5, 3, 7, [](uint32_t x, uint32_t y, uint32_t z) { return 1 + x + 5 * y + 15 * z; });
    after_load();
    slice_zoom = 4.0f;  // one voxel per pixel in an 8 x 4 area
    use_render_area(8, 4);
    std::fill_n(static_cast<uint32_t*>(screen->pixels), 32, 0x123456u);
    render_to_file = 1;
    render_slice(&render_image, volume);
    EXPECT_EQ(std::memcmp(file_image, render_image.color, 32 * 4), 0);
    EXPECT_EQ(screen_pixels()[10], 0x123456u) << "the screen keeps its image";
    // u = 2 + (3 - 4), v = 1 + (2 - 2): voxel (1, 1, 3).
    EXPECT_EQ(pixel(3, 2), density_color(1 + 1 + 5 * 1 + 15 * 3));
}

}  // namespace
