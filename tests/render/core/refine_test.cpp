/*
 * Tests the row refinement loop against a fake shell: each case sizes the image, schedules an
 * action inside a chosen pump call (raising refresh, opening the colour dialog, replacing the
 * buffers), runs refine_rows with a policy whose stop and end hooks bump a shared counter, then
 * checks which pixels were cast, how many polls and pumps ran and which hook fired. The fixture
 * records every cast pixel and writes it through render_image as it stands, so writes into stale
 * buffers show under sanitizers. The globals calls, refresh and colorsel_open outlive a run, so
 * SetUp and next_case reset them before each case.
 */
#include "render/core/refine.h"

#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"

namespace {

using core_test::CoreTest;

const float POS[3] = {0, 0, 0};
const float FWD[3] = {0, 0, 1};
const float UP[3] = {0, 1, 0};
const float STR[3] = {1, 0, 0};

// The hooks are free functions taking only the RenderCall, so their counts live in this global.
struct Calls {
    int stops = 0;
    int ends = 0;
};
Calls calls;

void count_stop(const RenderCall&)
{
    ++calls.stops;
}
void count_end(const RenderCall&)
{
    ++calls.ends;
}

struct Pixel {
    uint32_t x, y;
};

class RefineTest : public CoreTest {
  protected:
    std::vector<Pixel> cast_pixels;
    // The camera looks along +z with x to the right and y up; the second member is left null.
    RenderCall call{&render_image, nullptr, {POS, FWD, UP, STR}};

    void SetUp() override
    {
        CoreTest::SetUp();
        calls = {};
        colorsel_open = 0;
    }
    void TearDown() override
    {
        // Cleared after each test as well as before, so no test leaves the dialog flagged for the
        // next.
        colorsel_open = 0;
        CoreTest::TearDown();
    }
    // Only rows and pump_pixels are set; stop_on_colorsel, pixel_stop_ends_pass and recast_only
    // keep their value-initialised defaults unless a case sets them.
    RefinePolicy policy(PumpRows rows, bool pixels = false)
    {
        RefinePolicy p{};
        p.rows = rows;
        p.pump_pixels = pixels;
        p.on_stop = count_stop;
        p.on_end = count_end;
        return p;
    }
    // Writes every cast pixel through the image record as it is now, so a
    // write into a replaced buffer is caught by the sanitizers.
    bool run(const RefinePolicy& p)
    {
        return refine_rows(call, p, [&](uint32_t x, uint32_t y, const float*) {
            cast_pixels.push_back({x, y});
            // The index uses the width at the time of the write, so after a replacement a stale x,
            // y lands in the new, smaller buffer.
            render_image.color[static_cast<size_t>(y) * render_image.width + x] = 0xabcdef;
        });
    }
    // A fresh shell, no record of casts or stops, and a w x h image.
    void next_case(uint32_t w, uint32_t h)
    {
        fake_shell::reset();
        calls = {};
        refresh = 0;
        cast_pixels.clear();
        fake_shell::replace_buffers(w, h);
    }
    size_t casts_in_row(uint32_t y)
    {
        size_t n = 0;
        for (const auto& p : cast_pixels) n += p.y == y;
        return n;
    }
};

TEST_F(RefineTest, OddRowsPumpAndShowProgress)
{
    fake_shell::replace_buffers(3, 5);
    const uint32_t cut_short = refinements_cut_short;
    EXPECT_TRUE(run(policy(PumpRows::odd)));
    EXPECT_EQ(refinements_cut_short, cut_short) << "a whole pass is not cut short";
    EXPECT_EQ(cast_pixels.size(), 15u);
    // Of five rows only 1 and 3 are odd, so two pumps, each followed by a progress write of y / 5.
    EXPECT_EQ(fake_shell::pump_calls, 2);
    EXPECT_EQ(fake_shell::input_calls, 2);
    ASSERT_EQ(fake_shell::progress_writes.size(), 2u);
    EXPECT_EQ(fake_shell::progress_writes[0].first, ProgressBar::render);
    EXPECT_EQ(fake_shell::progress_writes[0].second, 1.0 / 5.0);
    EXPECT_EQ(fake_shell::progress_writes[1].second, 3.0 / 5.0);
    EXPECT_EQ(calls.ends, 1);
    EXPECT_EQ(calls.stops, 0);
}

TEST_F(RefineTest, OneRowImageNeverPumps)
{
    fake_shell::replace_buffers(4, 1);
    // A one-row image has no odd row, so the raised refresh is never tested and the pass still
    // returns true.
    refresh = 1;
    EXPECT_TRUE(run(policy(PumpRows::odd)));
    EXPECT_EQ(fake_shell::pump_calls, 0);
    EXPECT_TRUE(fake_shell::progress_writes.empty());
    EXPECT_EQ(cast_pixels.size(), 4u);
}

TEST_F(RefineTest, StopAtARowPump)
{
    struct Case {
        const char* what;
        PumpRows rows;
        int pump;
        size_t rows_cast;
    } cases[] = {
        {"change during row 0 is seen at row 1", PumpRows::odd, 1, 1},
        {"second odd row", PumpRows::odd, 2, 3},
        {"every row, third pump", PumpRows::every, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        next_case(3, 6);
        // The action runs inside that pump, and the row it opens is not cast: with odd rows pump 2
        // comes at row 3, leaving rows 0 to 2 (9 pixels); with every row pumping, pump 3 opens row
        // 2, leaving two rows.
        fake_shell::at_pump(c.pump, [] { refresh = 1; });
        const uint32_t cut_short = refinements_cut_short;
        EXPECT_FALSE(run(policy(c.rows)));
        EXPECT_EQ(refinements_cut_short, cut_short + 1);
        EXPECT_EQ(cast_pixels.size(), 3 * c.rows_cast);
        EXPECT_EQ(calls.stops, 1);
        EXPECT_EQ(calls.ends, 0);
        EXPECT_EQ(fake_shell::pump_calls, c.pump);
    }
}

TEST_F(RefineTest, ColourDialogStopsOnlyWhenAsked)
{
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        fake_shell::reset();
        calls = {};
        colorsel_open = 0;
        cast_pixels.clear();
        fake_shell::replace_buffers(2, 4);
        // Pump 1 opens row 0, so a stop there casts nothing; otherwise all 2 x 4 pixels are cast.
        fake_shell::at_pump(1, [] { colorsel_open = 1; });
        RefinePolicy p = policy(PumpRows::every);
        p.stop_on_colorsel = asked;
        EXPECT_EQ(run(p), !asked);
        EXPECT_EQ(cast_pixels.size(), asked ? 0u : 8u);
    }
}

TEST_F(RefineTest, PixelStopLeavesTheRowAtOnce)
{
    // Pumps: row 0 start (1), x = 0 (2), x = 8 (3); the stop at 3 leaves the
    // row, so row 1 starts with pump 4.
    struct Case {
        const char* what;
        bool ends_pass;
        bool cleared_at_next_row;
        size_t total_casts;
        int stops;
    } cases[] = {
        {"next row start stops", false, false, 8, 1},
        {"next row start finds the change undone", false, true, 8 + 20 * 2, 0},
        {"stop at the pixel ends the pass", true, false, 8, 1},
    };
    // Each pass leaves pixels of row 0 uncast, so each counts as cut short,
    // the one that reaches its end step included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        next_case(20, 3);
        fake_shell::at_pump(3, [] { refresh = 1; });
        if (c.cleared_at_next_row) fake_shell::at_pump(4, [] { refresh = 0; });
        RefinePolicy p = policy(PumpRows::every, true);
        p.pixel_stop_ends_pass = c.ends_pass;
        const uint32_t cut_short = refinements_cut_short;
        run(p);
        EXPECT_EQ(refinements_cut_short, cut_short + 1);
        EXPECT_EQ(casts_in_row(0), 8u);
        EXPECT_EQ(cast_pixels.size(), c.total_casts);
        EXPECT_EQ(calls.stops, c.stops);
        EXPECT_EQ(calls.ends, 1 - c.stops);
        // With the change undone at pump 4, each later row pumps at its start and at x = 0, 8 and
        // 16: 3 + 4 + 4 = 11.
        EXPECT_EQ(fake_shell::pump_calls, c.ends_pass ? 3 : (c.cleared_at_next_row ? 11 : 4));
    }
}

TEST_F(RefineTest, PollPointsRunTheToolkitsOnlyWhenDueAndTestForAStopAtEach)
{
    // 20 x 3, every row and every 8th pixel: poll points at each row start
    // and at x = 0, 8 and 16, four per row. A refresh raised outside any pump
    // (the shadow worker's) is seen at the next point whether or not the
    // toolkits run there.
    struct Case {
        const char* what;
        bool due_every_other;  // otherwise never due
        int refresh_at_cast;   // cast index that raises refresh; -1: none
        size_t casts;
        int polls;
        int pumps;
    } cases[] = {
        {"nothing due, no stop", false, -1, 60, 12, 0},
        {"every other point due, no stop", true, -1, 60, 12, 6},
        {"nothing due, a refresh after cast 5 stops at x = 8", false, 5, 8, 3, 0},
        {"a refresh after cast 7 stops at x = 8", true, 7, 8, 3, 2},
        {"a refresh after cast 8 stops at x = 16", false, 8, 16, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        next_case(20, 3);
        int asked = 0;
        // The && only counts queries when alternation is on, so the first, third and fifth points
        // are due.
        fake_shell::poll_due = [&] { return c.due_every_other && asked++ % 2 == 0; };
        const uint64_t pumps_before = refine_pumps;
        RefinePolicy p = policy(PumpRows::every, true);
        p.pixel_stop_ends_pass = true;
        refine_rows(call, p, [&](uint32_t x, uint32_t y, const float*) {
            cast_pixels.push_back({x, y});
            // The size is index + 1 right after the push, so refresh rises just after cast
            // refresh_at_cast; with -1 it never does, since the size is never 0 after a push.
            if (static_cast<int>(cast_pixels.size()) == c.refresh_at_cast + 1) refresh = 1;
        });
        EXPECT_EQ(cast_pixels.size(), c.casts);
        EXPECT_EQ(fake_shell::poll_calls, c.polls);
        EXPECT_EQ(fake_shell::pump_calls, c.pumps);
        EXPECT_EQ(fake_shell::input_calls, c.pumps);
        EXPECT_EQ(refine_pumps - pumps_before, static_cast<uint64_t>(c.pumps));
        EXPECT_EQ(calls.stops, c.refresh_at_cast >= 0 ? 1 : 0);
        // Progress at every row start reached, pumped or not.
        EXPECT_EQ(fake_shell::progress_writes.size(), c.refresh_at_cast >= 0 ? 1u : 3u);
    }
    // The last case leaves refresh raised.
    refresh = 0;
}

TEST_F(RefineTest, ReplacedBuffersEndThePassEvenWithRefreshCleared)
{
    // Under AddressSanitizer any write into the freed buffers fails the test.
    struct Case {
        const char* what;
        bool pixels;
        int pump;
        size_t casts;
    } cases[] = {
        {"at a row pump", false, 2, 3 * 7},
        {"at a pixel pump", true, 2, 0},
        {"at a later pixel pump", true, 3, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        next_case(9, 6);
        fake_shell::at_pump(c.pump, [] {
            fake_shell::replace_buffers(5, 4);
            refresh = 0;
        });
        // Refresh is cleared in the same pump, so only the replaced buffers can end the pass.
        EXPECT_FALSE(run(policy(c.pixels ? PumpRows::every : PumpRows::odd, c.pixels)));
        EXPECT_EQ(calls.stops, 1);
        EXPECT_EQ(render_image.width, 5u);
        size_t casts = 0;
        for (const auto& p : cast_pixels) casts += p.x < 9;
        EXPECT_EQ(casts, c.pixels ? c.casts : 9 * 3);
        // The new 5 x 4 buffer holds 20 pixels; all still zero shows no cast wrote into it after
        // the swap.
        for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(render_image.color[i], 0u);
    }
}

TEST_F(RefineTest, RecastOnlyPicksUncastPixelsOffThePreviewGrid)
{
    fake_shell::replace_buffers(10, 6);
    preview_grid = 4;
    // Either nonzero flag keeps the pixel from a recast, as the cases at (5,1) and (6,2) check.
    render_image.flags[1 * 10 + 5] = 1;  // cast by the preview
    render_image.flags[2 * 10 + 6] = 2;  // preview ray missed the box
    struct Case {
        uint32_t x, y;
        bool recast;
    } cases[] = {
        {0, 0, true},  {0, 4, true},  {4, 0, false}, {4, 4, false}, {8, 4, false}, {5, 0, true},
        {5, 1, false}, {6, 2, false}, {4, 1, true},  {1, 4, true},  {9, 5, true},  {0, 1, true},
    };
    // Grid points are multiples of 4 on both axes: (4,0), (4,4) and (8,4) are skipped, while (4,1)
    // and (5,0) are off the grid and cast.
    for (const auto& c : cases)
        EXPECT_EQ(needs_recast(render_image, c.x, c.y), c.recast) << c.x << "," << c.y;

    RefinePolicy p = policy(PumpRows::odd);
    p.recast_only = true;
    run(p);
    size_t expect = 0;
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 10; ++x) expect += needs_recast(render_image, x, y);
    EXPECT_EQ(cast_pixels.size(), expect);
    // Skipped: the grid points (4,0), (8,0), (4,4), (8,4) and the two flagged
    // pixels; column 0 is always cast.
    EXPECT_EQ(expect, 60u - 4 - 2);
}

TEST_F(RefineTest, DirectionsOfTheDefaultImage)
{
    fake_shell::make_buffers(512, 512);
    // Buffers of 512 x 512 give a 512 x 409 image, so 409 rows of directions.
    std::vector<std::array<float, 3>> dirs(512 * 409);
    refresh = 0;
    refine_rows(call, policy(PumpRows::odd), [&](uint32_t x, uint32_t y, const float* d) {
        dirs[y * 512 + x] = {d[0], d[1], d[2]};
    });
    const uint32_t px[][2] = {{0, 0}, {511, 0}, {0, 408}, {511, 408}, {256, 204}};
    for (const auto& p : px) {
        const auto& d = dirs[p[1] * 512 + p[0]];
        // Both axes step by 1 / 409, the height, so at x = 511 the direction is 255 / 409 on x,
        // and at the centre (256, 204) it is 0 on x and -0.5 / 409 on y.
        EXPECT_NEAR(d[0], -256.0 / 409 + p[0] / 409.0, 1e-4) << p[0] << "," << p[1];
        EXPECT_NEAR(d[1], -0.5 + p[1] / 409.0, 1e-4);
        EXPECT_EQ(d[2], 1.0f);
    }
}

TEST_F(RefineTest, ClearColourAndDepthLeavesFlags)
{
    fake_shell::replace_buffers(3, 2);
    for (int i = 0; i < 6; ++i) {
        render_image.color[i] = 7;
        render_image.depth[i] = 8;
        render_image.flags[i] = 1;
    }
    // Only colour and depth are zeroed; the flags set to 1 above must survive.
    clear_color_and_depth(render_image);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(render_image.color[i], 0u);
        EXPECT_EQ(render_image.depth[i], 0u);
        EXPECT_EQ(render_image.flags[i], 1);
    }
}

}  // namespace
