// Stop rules of the surface refinements, driven by the scripted pump: what
// stays in the image and what reaches the screen, a buffer replaced inside a
// pump, and the abstract cutting view switched on inside one.
#include <gtest/gtest.h>

#include <vector>

#include "render/core/preview.h"
#include "render/surface/surface.h"
#include "surface_fixture.h"

namespace {

using surface_test::SurfaceTest;

constexpr uint32_t PREVIEW = 0xabcdef;  // stands for the preview's picture
constexpr uint32_t OLD_SCREEN = 0x777777;

using Renderer = void (*)(RenderImage*, const VoxelWord*, const float*, const float*, const float*,
                          const float*);

class SurfaceStop : public SurfaceTest {
  protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        make_shells();
        // Looking at the shells from in front: rays hit them or miss the box;
        // either way a cast pixel is no longer PREVIEW.
        aim_along_z(6.0f, 5.0f, -8.0f);
        preview_grid = 32;
        fill_image(PREVIEW);
        fill_screen(OLD_SCREEN);
    }
    static void run(Renderer r) { r(&render_image, volume, ipos, ifor, iup, istr); }
    static bool row_cast(uint32_t y, uint32_t from = 0)
    {
        for (uint32_t x = from; x < render_image.width; ++x)
            if (pixel(x, y) == PREVIEW) return false;
        return true;
    }
    static bool row_kept(uint32_t y, uint32_t from = 0)
    {
        for (uint32_t x = from; x < render_image.width; ++x)
            if (pixel(x, y) != PREVIEW) return false;
        return true;
    }
    static bool screen_shows_image()
    {
        for (uint32_t y = 0; y < render_image.height; ++y)
            for (uint32_t x = 0; x < render_image.width; ++x)
                if (screen_pixel(x, y) != pixel(x, y)) return false;
        return true;
    }
    static bool screen_untouched()
    {
        for (uint32_t y = 0; y < static_cast<uint32_t>(screen->h); ++y)
            for (uint32_t x = 0; x < static_cast<uint32_t>(screen->w); ++x)
                if (screen_pixel(x, y) != OLD_SCREEN) return false;
        return true;
    }
};

TEST_F(SurfaceStop, WalkRefinementsStopAtARowStartAndPresentTheMix)
{
    for (Renderer r : {render_rbs_refine, render_ics_refine}) {
        for (int by_dialog = 0; by_dialog < 2; ++by_dialog) {
            fake_shell::reset();
            fake_shell::make_buffers(20, 20);
            fill_image(PREVIEW);
            fill_screen(OLD_SCREEN);
            refresh = 0;
            colorsel_open = 0;
            // Pump 3 runs at the start of row 2.
            fake_shell::at_pump(
                3, [&] { (by_dialog ? colorsel_open : reinterpret_cast<int32_t&>(refresh)) = 1; });
            run(r);
            EXPECT_TRUE(row_cast(0) && row_cast(1));
            for (uint32_t y = 2; y < render_image.height; ++y) EXPECT_TRUE(row_kept(y)) << y;
            EXPECT_TRUE(screen_shows_image());
            EXPECT_EQ(fake_shell::pump_calls, 3);
            ASSERT_FALSE(fake_shell::progress_writes.empty());
            EXPECT_DOUBLE_EQ(fake_shell::progress_writes.back().second, 2.0 / 16.0);
            colorsel_open = 0;
        }
    }
}

TEST_F(SurfaceStop, TrilinearStopAtAPixelKeepsTheRestOfTheRowAndTheScreen)
{
    for (Renderer r : {render_rbs_refine_trilinear, render_ics_refine_trilinear}) {
        fake_shell::reset();
        fake_shell::make_buffers(20, 20);
        fill_image(PREVIEW);
        fill_screen(OLD_SCREEN);
        refresh = 0;
        // Row 0 pumps at its start (1) and before columns 0 (2), 8 (3), 16 (4).
        fake_shell::at_pump(4, [] { refresh = 1; });
        run(r);
        EXPECT_TRUE(row_cast(0) == false && row_kept(0, 16));
        for (uint32_t x = 0; x < 16; ++x) EXPECT_NE(pixel(x, 0), PREVIEW) << x;
        for (uint32_t y = 1; y < render_image.height; ++y) EXPECT_TRUE(row_kept(y)) << y;
        EXPECT_EQ(fake_shell::pump_calls, 5);  // the next row start pumps and ends the pass
        EXPECT_TRUE(screen_untouched());       // a redraw is due: nothing presented
    }
}

TEST_F(SurfaceStop, TrilinearStopForRenderToFileStillWritesTheFile)
{
    render_to_file = 1;
    std::fill_n(file_image, size_t{render_image.width} * render_image.height, 0x1u);
    fake_shell::at_pump(4, [] { refresh = 1; });
    run(render_rbs_refine_trilinear);
    EXPECT_EQ(file_image[17], PREVIEW);
    EXPECT_EQ(file_image[3], pixel(3, 0));
    EXPECT_TRUE(screen_untouched());
}

TEST_F(SurfaceStop, TrilinearDialogClosedAgainLetsThePassContinue)
{
    fake_shell::at_pump(4, [] { colorsel_open = 1; });
    fake_shell::at_pump(5, [] { colorsel_open = 0; });
    run(render_ics_refine_trilinear);
    EXPECT_TRUE(row_kept(0, 16));
    for (uint32_t y = 1; y < render_image.height; ++y) EXPECT_TRUE(row_cast(y)) << y;
    EXPECT_TRUE(screen_shows_image());
}

TEST_F(SurfaceStop, BuffersReplacedInsideAPumpEndThePassUnpresented)
{
    // The pump swaps the buffers and clears refresh again, as a nested export
    // does; the pass must neither write into the new buffers nor show them.
    for (Renderer r :
         {render_rbs_refine, render_ics_refine, render_rbs_refine_trilinear, render_ics_refine_trilinear}) {
        fake_shell::reset();
        fake_shell::make_buffers(20, 20);
        fill_screen(OLD_SCREEN);
        refresh = 0;
        fake_shell::at_pump(2, [] {
            fake_shell::replace_buffers(24, 24);
            refresh = 0;
        });
        run(r);
        for (size_t i = 0; i < size_t{24} * 24; ++i) ASSERT_EQ(render_image.color[i], 0u) << i;
        EXPECT_TRUE(screen_untouched());
    }
}

TEST_F(SurfaceStop, AbstractCuttingViewSwitchedOnIsNotDrawnOver)
{
    for (Renderer r : {render_rbs_refine, render_ics_refine, render_rbs_refine_trilinear}) {
        fake_shell::reset();
        fake_shell::make_buffers(20, 20);
        fill_screen(OLD_SCREEN);
        refresh = 0;
        cutting_view_mode = CUTTING_VIEW_NONE;
        fake_shell::at_pump(2, [] {
            cutting_view_mode = CUTTING_VIEW_ABSTRACT;
            colorsel_open = 1;  // a stop that would otherwise present
        });
        run(r);
        EXPECT_TRUE(screen_untouched());
        colorsel_open = 0;
    }
    cutting_view_mode = CUTTING_VIEW_NONE;
}

TEST_F(SurfaceStop, ContourRefinementKeepsWhatThePreviewCast)
{
    fake_shell::reset();
    fake_shell::make_buffers(80, 80);  // 80 x 64: grid pixels at x, y in {0, 32, 64}
    fill_image(PREVIEW);
    preview_grid = 32;
    render_image.flags[1 * 80 + 5] = 1;
    render_image.flags[2 * 80 + 5] = 2;
    render_image.flags[3 * 80 + 0] = 1;
    run(render_ics_refine);
    EXPECT_EQ(pixel(32, 0), PREVIEW);  // on the grid, flag 0: never cast
    EXPECT_EQ(pixel(64, 32), PREVIEW);
    EXPECT_EQ(pixel(5, 1), PREVIEW);  // cast by the preview
    EXPECT_EQ(pixel(5, 2), PREVIEW);
    EXPECT_NE(pixel(0, 3), PREVIEW);  // column 0 always
    EXPECT_NE(pixel(0, 32), PREVIEW);
    EXPECT_NE(pixel(6, 1), PREVIEW);
    EXPECT_NE(pixel(32, 1), PREVIEW);
}

TEST_F(SurfaceStop, RegionBoundaryRefinementRecastsEveryPixel)
{
    fake_shell::reset();
    fake_shell::make_buffers(80, 80);
    fill_image(PREVIEW);
    std::fill_n(render_image.flags, 80 * 64, 1);
    run(render_rbs_refine);
    for (uint32_t y = 0; y < 64; ++y) EXPECT_TRUE(row_cast(y)) << y;
}

TEST_F(SurfaceStop, PreviewsNeverPump)
{
    for (uint8_t interp : {0, 1, 2}) {
        interpolation = interp;
        run(render_rbs_preview);
        run(render_ics_preview);
    }
    EXPECT_EQ(fake_shell::pump_calls, 0);
    EXPECT_EQ(fake_shell::input_calls, 0);
    EXPECT_EQ(preview_grid, 32);
}

}  // namespace

// Rows are traced ahead of the row loop; a setting changed inside a pump
// without a redraw request still reaches every pixel cast after it, and no
// pixel before it: inside row 1 before column 8 for the trilinear passes,
// at the start of row 2 for the walk passes (which pump at row starts only).
struct ChangeCase {
    Renderer render;
    int pump;
    size_t first_changed;  // pixel index, in the 20-wide image
};

TEST_F(SurfaceStop, SettingChangedInsideAPumpReachesThePixelsAfterIt)
{
    const ChangeCase cases[] = {
        {render_rbs_refine_trilinear, 7, 20 + 8},
        {render_ics_refine_trilinear, 7, 20 + 8},
        {render_rbs_refine, 3, 40},
        {render_ics_refine, 3, 40},
    };
    const size_t n = size_t{render_image.width} * render_image.height;
    for (const ChangeCase& c : cases) {
        const auto render = [&](float ambient) {
            ambient_factor = ambient;
            fill_image(PREVIEW);
            run(c.render);
            return std::vector<uint32_t>(render_image.color, render_image.color + n);
        };
        const std::vector<uint32_t> before = render(0.0f);
        const std::vector<uint32_t> after = render(0.5f);
        ASSERT_NE(before, after);
        fake_shell::pump_calls = 0;
        // Row 1 pumps at its start (5) and before columns 0 (6) and 8 (7).
        fake_shell::at_pump(c.pump, [] { ambient_factor = 0.5f; });
        const std::vector<uint32_t> mixed = render(0.0f);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(mixed[i], i < c.first_changed ? before[i] : after[i]) << i;
    }
}
