// What the refinements of modes 4 and 6 share: which pixels they cast, where
// their rays start, and how they stop when a pump brings a change.
#include <gtest/gtest.h>

#include <vector>

#include "projection_fixture.h"
#include "render/core/compositing.h"
#include "render/core/refine.h"

namespace {

using namespace projection_test;

struct Mode {
    const char* name;
    Renderer preview;
    Renderer refine;
    Renderer trilinear;
    int smoothing;  // passes after the walk refinement
};

const Mode modes[] = {
    {"mip", render_mip_preview, render_mip_refine, render_mip_refine_trilinear, 1},
    {"average", render_avg_preview, render_avg_refine, render_avg_refine_trilinear, 2},
};

class ProjectionRefineTest : public CoreTest {};

TEST_F(ProjectionRefineTest, NeedsRecastForGridSixteenAndThirtyTwo)
{
    fake_shell::replace_buffers(70, 40);
    render_image.flags[7 * 70 + 5] = 1;
    render_image.flags[33 * 70 + 40] = 2;
    render_image.flags[32 * 70 + 16] = 1;
    struct Case {
        int32_t grid;
        uint32_t x, y;
        bool recast;
    } cases[] = {
        {16, 16, 32, false}, {16, 0, 32, true},  {16, 5, 7, false},   {16, 5, 8, true},   {16, 40, 33, false},
        {16, 15, 16, true},  {16, 17, 16, true}, {16, 16, 15, true},  {16, 32, 0, false}, {16, 16, 32, false},
        {32, 16, 32, false}, {32, 16, 0, true},  {32, 32, 32, false}, {32, 64, 0, false}, {32, 48, 16, true},
        {32, 0, 0, true},    {32, 5, 7, false},  {32, 31, 32, true},
    };
    for (const auto& c : cases) {
        preview_grid = c.grid;
        EXPECT_EQ(needs_recast(render_image, c.x, c.y), c.recast) << c.grid << ": " << c.x << "," << c.y;
    }
}

// The walk refinements start their rays at t = 0: with the eye inside, the
// first face-crossing sample lies at the eye. From t = 4194303 it would lie
// 1024 ray lengths on, outside the grid, and this ray would count nothing.
TEST_F(ProjectionRefineTest, WalkRaysSampleFirstAtTheirStartPoint)
{
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        fake_shell::reset();
        LayerScene scene({0, 0, 500, 0, 0});
        ipos[0] = 1.5f, ipos[1] = 1.5f, ipos[2] = 2.5f;
        ifor[0] = 0.01f;
        scene.tf.opacity[500] = 1.0f;
        for (auto& c : scene.tf.colors) c = 0x00ffffff;
        interpolation = 1;
        preview_grid = 16;
        run(m.refine);
        EXPECT_EQ(render_image.color[0], 0x00ffffffu);
    }
}

// A 40 x 32 image of the column scene with its preview drawn, as the main
// loop leaves it before a refinement.
struct StopScene {
    ColumnScene scene{40, 40};
    BlockMap blocks;
    std::vector<uint32_t> preview;
    StopScene(const Mode& m, uint8_t interp)
    {
        interpolation = interp;
        run(m.preview);
        preview = colors_now();
    }
};

// What an aborted walk refinement leaves: a fresh preview, smoothed.
std::vector<uint32_t> smoothed_preview(const Mode& m)
{
    clear_image();
    run(m.preview);
    for (int i = 0; i < m.smoothing; ++i) smooth_image(render_image);
    return colors_now();
}

TEST_F(ProjectionRefineTest, WalkRefinementStopsAtAnOddRowWithThePreviewSmoothed)
{
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        fake_shell::reset();
        StopScene s(m, 1);
        fake_shell::at_pump(2, [] { refresh = 1; });
        run(m.refine);
        EXPECT_EQ(fake_shell::pump_calls, 2);
        ASSERT_EQ(fake_shell::progress_writes.size(), 2u);
        EXPECT_DOUBLE_EQ(fake_shell::progress_writes[1].second, 3.0 / 32);
        const std::vector<uint32_t> got = colors_now();
        EXPECT_EQ(screen_now(), got);
        refresh = 0;
        EXPECT_EQ(got, smoothed_preview(m));
    }
}

TEST_F(ProjectionRefineTest, WalkRefinementRunsToTheEndAndKeepsPreviewCastPixels)
{
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        fake_shell::reset();
        StopScene s(m, 0);
        run(m.refine);
        EXPECT_EQ(fake_shell::pump_calls, 16);
        EXPECT_EQ(screen_now(), colors_now());
        // Before its one smoothing pass (the copy smooth_image filtered
        // from), the mode-4 image holds the preview's colour wherever the
        // preview cast a ray off column 0, and a ray of its own elsewhere.
        if (m.smoothing != 1) continue;
        const uint32_t w = render_image.width;
        int kept = 0;
        for (uint32_t y = 0; y < render_image.height; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if (!needs_recast(render_image, x, y)) {
                    ++kept;
                    ASSERT_EQ(scratch_image[y * w + x], s.preview[y * w + x]) << x << "," << y;
                }
        EXPECT_GT(kept, 4);
    }
}

// The trilinear refinements stop at a pixel like at a row start: the pass
// ends at once, even if the next pump would have cleared the request again.
TEST_F(ProjectionRefineTest, TrilinearStopAtAPixelEndsThePass)
{
    for (const Mode& m : modes) {
        for (bool dialog : {false, true}) {
            SCOPED_TRACE(testing::Message() << m.name << (dialog ? " colour dialog" : " refresh"));
            fake_shell::reset();
            StopScene s(m, 2);
            std::fill_n(static_cast<uint32_t*>(screen->pixels), 40 * 40, 0x123456u);
            // Pump 1: row 0; 2: pixel 0; 3: pixel 8.
            fake_shell::at_pump(3, [dialog] {
                if (dialog)
                    colorsel_open = 1;
                else
                    refresh = 1;
            });
            fake_shell::at_pump(4, [] { refresh = 0, colorsel_open = 0; });
            run(m.trilinear);
            EXPECT_EQ(fake_shell::pump_calls, 3);
            EXPECT_EQ(colors_now(), s.preview);
            // The preview presents itself; the end rule copies again only
            // while refresh is clear.
            EXPECT_EQ(screen_now(), s.preview);
            refresh = 0, colorsel_open = 0;
        }
    }
}

TEST_F(ProjectionRefineTest, ReplacedBuffersEndThePassAndGetAFreshPreview)
{
    for (const Mode& m : modes) {
        for (uint8_t interp : {1, 2}) {
            SCOPED_TRACE(testing::Message() << m.name << " interpolation " << int(interp));
            fake_shell::reset();
            StopScene s(m, interp);
            // Inside a pump a nested export swaps the buffers and leaves
            // refresh clear; the old buffers are freed, so a write into them
            // is caught by the address sanitizer.
            fake_shell::at_pump(interp == 2 ? 2 : 1, [] {
                fake_shell::replace_buffers(40, 32);
                refresh = 0;
            });
            run(interp == 2 ? m.trilinear : m.refine);
            EXPECT_EQ(fake_shell::pump_calls, interp == 2 ? 2 : 1);
            const std::vector<uint32_t> got = colors_now();
            EXPECT_EQ(got, interp == 2 ? s.preview : smoothed_preview(m));
        }
    }
}

TEST_F(ProjectionRefineTest, TrilinearRenderToFileAbortsToThePreviewInTheFile)
{
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        fake_shell::reset();
        StopScene s(m, 2);
        render_to_file = 1;
        refresh = 1;
        run(m.trilinear);
        render_to_file = 0;
        EXPECT_EQ(fake_shell::pump_calls, 1);
        const std::vector<uint32_t> file(file_image, file_image + 40 * 32);
        EXPECT_EQ(file, s.preview);
        refresh = 0;
    }
}

}  // namespace
