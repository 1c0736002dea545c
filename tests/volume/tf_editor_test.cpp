#include "volume//tf_editor.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "common/tracing.h"
#include "support/fake_shell.h"
#include "support/tf_editor_fixture.h"
#include "volume/grid.h"
#include "volume/transfer_function.h"

namespace {

constexpr uint32_t BACKGROUND = 0xeeeeee;
constexpr uint32_t BAR = 0x7f7f7f;
constexpr uint32_t ISO = 0xfc9800;
constexpr uint32_t BLACK = 0x000000;

// A colour per density that no other element of the editor uses.
uint32_t table_color(uint32_t d)
{
    return 0x010000 | ((d * 37) & 0xffff);
}

std::string load(uint32_t w, uint32_t h, const std::vector<std::pair<int, uint32_t>>& bins = {})
{
    fake_shell::reset();
    reset_settings();
    fake_shell::make_buffers(w, h);
    ensure_tf_tables();
    {
        DataWriteScope write{TracedData::tf_colors, TracedData::tf_opacity};
        uint32_t* const colors = writable_tf_colors(write);
        for (uint32_t d = 0; d < TF_SIZE; ++d) colors[d] = table_color(d);
        float* const opacity = writable_tf_opacity(write);
        std::fill(opacity, opacity + TF_SIZE, 0.5f);
    }
    std::fill(std::begin(histogram), std::end(histogram), 0u);
    for (const auto& [bin, count] : bins) histogram[bin] = count;
    volume_loaded = 1;
    testing::internal::CaptureStdout();
    tf_init_after_load();
    return testing::internal::GetCapturedStdout();
}

uint32_t px(uint32_t x, uint32_t y)
{
    return tf_surface[static_cast<size_t>(y) * tf_surface_width + x];
}

uint32_t screen_px(int x, int y)
{
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(screen->pixels) +
                                             y * screen->pitch)[x];
}

int histogram_rows()
{
    return static_cast<int>(tf_surface_height) - tf_colorbar_height;
}

// Rows of the histogram area of column c that show the bar, checking that
// they form one run from the bottom row up.
int bar_rows(uint32_t c)
{
    const int area = histogram_rows();
    int n = 0;
    while (n < area && px(c, area - 1 - n) == BAR) ++n;
    for (int r = 0; r < area - n; ++r) EXPECT_EQ(px(c, r), BACKGROUND) << "column " << c << " row " << r;
    return n;
}

std::vector<uint32_t> surface_copy()
{
    return std::vector<uint32_t>(tf_surface,
                                 tf_surface + static_cast<size_t>(tf_surface_width) * tf_surface_height);
}

void place(TfNode* node, uint16_t sx, uint16_t sy)
{
    node->sx = sx;
    node->sy = sy;
}

TfNode* last(TfNode* head)
{
    while (head->next) head = head->next;
    return head;
}

using TfEditor = fixtures::TfEditorTest;

TEST_F(TfEditor, GeometryFollowsTheWindow)
{
    struct Case {
        uint32_t w, h, surface_h;
        int32_t bar;
    };
    const Case cases[] = {
        {512, 512, 103, 20}, {700, 300, 60, 12}, {700, 512, 103, 20}, {1024, 1024, 205, 41}};
    for (const Case& c : cases) {
        const std::string out = load(c.w, c.h);
        EXPECT_EQ(out, "max_histo = 1\ntransferfunc surface is " + std::to_string(c.w) + " x " +
                           std::to_string(c.surface_h) + "\n");
        EXPECT_EQ(tf_surface_width, c.w);
        EXPECT_EQ(tf_surface_height, c.surface_h);
        EXPECT_EQ(tf_colorbar_height, c.bar);
    }
}

TEST_F(TfEditor, HistogramBarHeights)
{
    // Window 512: column c shows bin 8c; histogram_max 83 over 83 rows gives
    // one row per count, plus the bottom row at threshold 0.
    load(512, 512, {{600, 83}, {160, 5}, {240, 1000}, {321, 50}, {4088, 20}});
    EXPECT_EQ(histogram_max, 83u);
    struct Case {
        uint32_t column;
        int rows;
    };
    const Case cases512[] = {{75, 83}, {10, 1}, {20, 6}, {30, 83}, {40, 1}, {511, 21}};
    for (const Case& c : cases512) EXPECT_EQ(bar_rows(c.column), c.rows) << c.column;

    // Window 700 x 300: 48 rows, a row per 83/48 counts; column 7 shows bin
    // 40, column 10 bin 58, column 699 bin 4090.
    load(700, 300, {{600, 83}, {40, 10}, {58, 83}, {4090, 9}});
    const Case cases700[] = {{7, 6}, {10, 48}, {699, 6}, {0, 1}};
    for (const Case& c : cases700) EXPECT_EQ(bar_rows(c.column), c.rows) << c.column;
}

TEST_F(TfEditor, EmptyUpperBinsScaleByOne)
{
    load(512, 512, {{80, 1}, {499, 7}});
    EXPECT_EQ(histogram_max, 1u);
    EXPECT_EQ(bar_rows(10), 83);
    EXPECT_EQ(bar_rows(11), 1);
}

TEST_F(TfEditor, IsovalueAndSurfaceMarkerColumns)
{
    struct Case {
        uint32_t w, h, iso;
        int enabled[EXTRA_SURFACES];
        uint32_t surface_iso[EXTRA_SURFACES];
        uint32_t marked_column;
        uint32_t color;
        uint32_t bin;  // shown by the marked column
    };
    const Case cases[] = {
        {512, 512, 2048, {0, 0, 0, 0}, {2048, 2048, 2048, 2048}, 256, ISO, 2048},
        {512, 512, 2048, {1, 0, 0, 1}, {2048, 1, 1, 2048}, 256, 0x444444, 2048},
        {512, 512, 2048, {1, 1, 1, 0}, {2048, 2048, 2048, 1}, 256, 0x333333, 2048},
        {512, 512, 103, {0, 0, 0, 0}, {1, 1, 1, 1}, 12, ISO, 96},
        {700, 300, 2048, {0, 0, 0, 0}, {1, 1, 1, 1}, 350, ISO, 2048},
        {700, 300, 100, {0, 0, 0, 0}, {1, 1, 1, 1}, 17, ISO, 99},
        {700, 300, 4094, {0, 0, 0, 0}, {1, 1, 1, 1}, 699, ISO, 4090},
    };
    for (const Case& c : cases) {
        load(c.w, c.h);
        isovalue = c.iso;
        for (int i = 0; i < EXTRA_SURFACES; ++i) {
            extra_surface_enabled[i] = c.enabled[i];
            extra_surface_isovalue[i] = c.surface_iso[i];
            extra_surface_color[i] = 0x111111 * static_cast<uint32_t>(i + 1);
        }
        tf_redraw_surface();
        const int area = histogram_rows();
        for (uint32_t x = 0; x < tf_surface_width; ++x) {
            const bool marked = px(x, 0) != BACKGROUND && px(x, 0) != BAR;
            EXPECT_EQ(marked, x == c.marked_column) << c.w << " iso " << c.iso << " column " << x;
        }
        for (int r = 0; r < area; ++r) EXPECT_EQ(px(c.marked_column, r), c.color) << r;
        EXPECT_EQ(px(c.marked_column, area), tf_colors[c.bin]);
    }
}

TEST_F(TfEditor, ColourStripShowsTheTable)
{
    load(512, 512);
    for (uint32_t c = 0; c < 512; ++c) {
        for (uint32_t r = 83; r < 103; ++r) ASSERT_EQ(px(c, r), tf_colors[8 * c]) << c << " " << r;
        ASSERT_NE(px(c, 82), tf_colors[8 * c]) << c;
    }
    load(700, 300);
    const std::pair<uint32_t, uint32_t> shown[] = {{0, 0}, {7, 40}, {10, 58}, {350, 2048}, {699, 4090}};
    for (const auto& [column, bin] : shown) {
        for (uint32_t r = 48; r < 60; ++r) EXPECT_EQ(px(column, r), tf_colors[bin]) << column << " " << r;
        EXPECT_NE(px(column, 47), tf_colors[bin]);
    }
}

// The repaint's pixel rule taken literally, column by column as the rule
// reads: the column accumulator, the row thresholds counted up from the
// bottom, bar, isovalue and surface markers in their order of precedence, and
// the strip. Returns the whole surface.
std::vector<uint32_t> reference_surface()
{
    const uint32_t w = tf_surface_width;
    const uint32_t h = tf_surface_height;
    const int32_t bar = static_cast<int32_t>(h * 200 / 1000);
    const int area = static_cast<int>(h) - bar;
    const float step = 4096.0f / static_cast<float>(w);
    const float rowstep = static_cast<float>(histogram_max) / static_cast<float>(area);
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    float d = 0.0f;
    for (uint32_t c = 0; c < w; ++c) {
        const uint32_t d0 = std::min<uint32_t>(static_cast<uint32_t>(d), 4095);
        const uint32_t d1 = static_cast<uint32_t>(d + step);
        float t = 0.0f;
        for (int r = area - 1; r >= 0; --r) {
            uint32_t color = static_cast<float>(histogram[d0]) >= t ? BAR : BACKGROUND;
            if (d0 <= isovalue && isovalue < d1) color = ISO;
            for (int i = 0; i < EXTRA_SURFACES; ++i)
                if (extra_surface_enabled[i] && d0 <= extra_surface_isovalue[i] &&
                    extra_surface_isovalue[i] < d1)
                    color = extra_surface_color[i];
            out[static_cast<size_t>(r) * w + c] = color;
            t += rowstep;
        }
        for (uint32_t r = static_cast<uint32_t>(area); r < h; ++r)
            out[static_cast<size_t>(r) * w + c] = tf_colors[d0];
        d += step;
    }
    return out;
}

TEST_F(TfEditor, RepaintMatchesThePixelRule)
{
    // Odd sizes, a window wider than the density range (several columns per
    // bin, and isovalues no column covers), counts near the float rounding
    // edge and scales that give fractional row thresholds.
    struct Case {
        uint32_t w, h;
        std::vector<std::pair<int, uint32_t>> bins;
        uint32_t iso;
        uint32_t surface_iso[EXTRA_SURFACES];
    };
    const Case cases[] = {
        {512, 512, {{600, 1000}, {8, 999}, {16, 12}, {1024, 16}, {4088, 1001}}, 2048, {2048, 9, 0, 4095}},
        {701, 333, {{501, 16777217}, {40, 16777216}, {46, 16777215}, {2000, 8388609}}, 41, {5, 46, 4090, 2}},
        {37, 61, {{500, 7}, {110, 3}, {221, 4}, {4000, 5}}, 4095, {110, 111, 0, 3999}},
        {5000, 160, {{3000, 77}, {3001, 76}, {4095, 500}, {0, 9}}, 3001, {4095, 3000, 2999, 1}},
        {1024, 1024, {{700, 3}, {701, 2}, {3, 1}}, 1, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        load(c.w, c.h, c.bins);
        isovalue = c.iso;
        for (int i = 0; i < EXTRA_SURFACES; ++i) {
            extra_surface_enabled[i] = i != 2;
            extra_surface_isovalue[i] = c.surface_iso[i];
            extra_surface_color[i] = 0x101010 * static_cast<uint32_t>(i + 2);
        }
        tf_redraw_surface();
        const std::vector<uint32_t> expected = reference_surface();
        const std::vector<uint32_t> got = surface_copy();
        ASSERT_EQ(got.size(), expected.size());
        const auto first = std::mismatch(got.begin(), got.end(), expected.begin());
        EXPECT_TRUE(first.first == got.end())
            << c.w << " x " << c.h << ": first difference at pixel " << (first.first - got.begin());
    }
}

TEST_F(TfEditor, RepaintPlacesNodeMarkers)
{
    struct Case {
        uint32_t w, h;
        float opacity;
        int inner_pos;
        int sx, sy;
        int ends_sx[2], color_row, opacity_rows[2];
    };
    const Case cases[] = {
        {512, 512, 0.5f, 2050, 256, 41, {1, 510}, 92, {81, 1}},
        {512, 512, 2.0f, 8, 1, 1, {1, 510}, 92, {81, 1}},  // out-of-range opacities clamp
        {512, 512, -1.0f, 4094, 510, 81, {1, 510}, 92, {81, 1}},
        {512, 512, NAN, 100, 12, 1, {1, 510}, 92, {81, 1}},
        {1024, 512, 0.25f, 2050, 512, 62, {1, 1022}, 92, {81, 1}},
        {700, 300, 0.5f, 2048, 350, 24, {1, 698}, 53, {46, 1}},
    };
    for (const Case& c : cases) {
        load(c.w, c.h);
        TfNode* n =
            new TfNode{0, static_cast<uint16_t>(c.inner_pos), 0, 0, tf_opacity_nodes->next, tf_opacity_nodes};
        tf_set_node_opacity(n, c.opacity);
        tf_opacity_nodes->next->prev = n;
        tf_opacity_nodes->next = n;
        tf_redraw_surface();
        EXPECT_EQ(n->sx, c.sx) << c.w << " " << c.opacity;
        EXPECT_EQ(n->sy, c.sy) << c.w << " " << c.opacity;
        EXPECT_EQ(tf_color_nodes->sx, c.ends_sx[0]);
        EXPECT_EQ(last(tf_color_nodes)->sx, c.ends_sx[1]);
        EXPECT_EQ(tf_color_nodes->sy, c.color_row);
        EXPECT_EQ(last(tf_color_nodes)->sy, c.color_row);
        EXPECT_EQ(tf_opacity_nodes->sx, c.ends_sx[0]);
        EXPECT_EQ(last(tf_opacity_nodes)->sx, c.ends_sx[1]);
        EXPECT_EQ(tf_opacity_nodes->sy, c.opacity_rows[0]);
        EXPECT_EQ(last(tf_opacity_nodes)->sy, c.opacity_rows[1]);
    }
}

TEST_F(TfEditor, OverlayMarkersAtDefaultPositions)
{
    load(512, 512);
    const std::vector<uint32_t> before = surface_copy();
    tf_draw_overlay();
    // First colour node at (0, 92): a one-column marker in white.
    EXPECT_EQ(px(0, 92), 0xffffffu);
    EXPECT_EQ(px(0, 91), 0xffffffu);
    EXPECT_EQ(px(1, 92), before[92 * 512 + 1]);
    // Last colour node at (511, 92): 2 x 2 in black (the complement of white).
    for (auto [x, y] : {std::pair{511, 92}, {511, 91}, {510, 92}, {510, 91}}) EXPECT_EQ(px(x, y), BLACK);
    EXPECT_EQ(px(509, 92), before[92 * 512 + 509]);
    // First opacity node at (1, 82): its 3 x 3 block reaches the strip's top row.
    for (int y = 81; y <= 83; ++y)
        for (int x = 0; x <= 2; ++x) EXPECT_EQ(px(x, y), BLACK) << x << " " << y;
    EXPECT_EQ(px(1, 84), before[84 * 512 + 1]);
    // Last opacity node at (510, 1): rows 0..2, columns 509..511.
    for (int y = 0; y <= 2; ++y)
        for (int x = 509; x <= 511; ++x) EXPECT_EQ(px(x, y), BLACK) << x << " " << y;
    // The curve between them: every column in between holds at least one black pixel.
    for (int x = 3; x < 509; ++x) {
        int black = 0;
        for (int y = 0; y < 83; ++y) black += px(x, y) == BLACK;
        EXPECT_GE(black, 1) << x;
        EXPECT_LE(black, 1) << x;
    }
}

TEST_F(TfEditor, OverlayIsCopiedUnderTheRenderArea)
{
    load(700, 300);
    const uint32_t above = 0x5a5a5a;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 700; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch)[x] = above;
    tf_draw_overlay();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 700; ++x) ASSERT_EQ(screen_px(x, 240 + y), px(x, y)) << x << " " << y;
    EXPECT_EQ(screen_px(699, 239), above);
    // Drawing twice without a change gives the same image.
    const std::vector<uint32_t> once = surface_copy();
    tf_draw_overlay();
    EXPECT_EQ(surface_copy(), once);
}

TEST_F(TfEditor, RepaintWipesTheOverlay)
{
    load(512, 512, {{600, 40}});
    tf_redraw_surface();
    const std::vector<uint32_t> clean = surface_copy();
    tf_draw_overlay();
    EXPECT_NE(surface_copy(), clean);
    tf_redraw_surface();
    EXPECT_EQ(surface_copy(), clean);
}

// Draws the opacity polyline through the given points on a clean surface and
// returns the black pixels outside the node markers.
std::vector<std::pair<int, int>> line_pixels(const std::vector<std::pair<int, int>>& points)
{
    load(512, 512);
    testing::internal::CaptureStdout();
    tf_free_node_lists();
    testing::internal::GetCapturedStdout();
    TfNode* prev = nullptr;
    for (const auto& [x, y] : points) {
        TfNode* n = new TfNode{0, 0, static_cast<uint16_t>(x), static_cast<uint16_t>(y), nullptr, prev};
        if (prev)
            prev->next = n;
        else
            tf_opacity_nodes = n;
        prev = n;
    }
    tf_draw_overlay();
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < 103; ++y)
        for (int x = 0; x < 512; ++x) {
            bool in_marker = false;
            for (const auto& [mx, my] : points) in_marker |= std::abs(x - mx) <= 1 && std::abs(y - my) <= 1;
            if (!in_marker && px(x, y) == BLACK) out.emplace_back(x, y);
        }
    return out;
}

TEST_F(TfEditor, BresenhamLines)
{
    using Pixels = std::vector<std::pair<int, int>>;
    // (0,0)-(5,2) draws (0,0) (1,0) (2,1) (3,1) (4,2) (5,2); the markers hide all but two.
    EXPECT_EQ(line_pixels({{0, 0}, {5, 2}}), (Pixels{{2, 1}, {3, 1}}));
    EXPECT_EQ(line_pixels({{5, 2}, {0, 0}}), (Pixels{{2, 1}, {3, 1}}));
    // A longer line of slope 2/5 lights the pixel nearest the true line in every column.
    const Pixels forward = line_pixels({{20, 20}, {40, 28}});
    EXPECT_EQ(line_pixels({{40, 28}, {20, 20}}), forward);
    ASSERT_EQ(forward.size(), 17u);
    for (const auto& [x, y] : forward) EXPECT_EQ(y, 20 + (4 * (x - 20) + 5) / 10) << x;
    // Equal rows: a horizontal run; equal columns: a vertical run.
    Pixels row;
    for (int x = 102; x <= 298; ++x) row.emplace_back(x, 40);
    EXPECT_EQ(line_pixels({{100, 40}, {300, 40}}), row);
    Pixels column;
    for (int y = 12; y <= 58; ++y) column.emplace_back(100, y);
    EXPECT_EQ(line_pixels({{100, 10}, {100, 60}}), column);
}

TEST_F(TfEditor, OverlayClipsAtTheSurfaceEdge)
{
    // The middle node lies below the surface: its line stops at the last row,
    // and nothing more of the opacity curve is drawn after it.
    const auto pixels = line_pixels({{10, 90}, {10, 200}, {40, 10}});
    std::vector<std::pair<int, int>> expected;
    for (int y = 92; y <= 102; ++y) expected.emplace_back(10, y);
    EXPECT_EQ(pixels, expected);
    EXPECT_NE(px(40, 10), BLACK);
}

TEST_F(TfEditor, MarkersOffTheSurfaceAreClipped)
{
    load(512, 512);
    place(tf_color_nodes, 600, 92);
    place(last(tf_color_nodes), 300, 500);
    place(last(tf_opacity_nodes), 2000, 1);
    tf_draw_overlay();
    // The first opacity marker and the line up to the edge are drawn and copied.
    EXPECT_EQ(screen_px(0, 409 + 82), BLACK);
    // The line towards (2000, 1) leaves the surface at the last column, on
    // the row nearest 82 - 81 * 510 / 1999 = 61.3.
    EXPECT_EQ(screen_px(511, 409 + 61), BLACK);
    EXPECT_EQ(px(0, 92), tf_colors[0]);
}

TEST_F(TfEditor, ResizeRemakesTheSurfaceOnlyWithAVolume)
{
    load(512, 512);
    volume_loaded = 0;
    fake_shell::make_buffers(700, 300);
    tf_resize_surface();
    EXPECT_EQ(tf_surface_width, 512u);
    EXPECT_EQ(tf_surface_height, 103u);

    volume_loaded = 1;
    tf_resize_surface();
    EXPECT_EQ(tf_surface_width, 700u);
    EXPECT_EQ(tf_surface_height, 60u);
    EXPECT_EQ(tf_colorbar_height, 12);
    // The repaint covers the whole new surface.
    const std::vector<uint32_t> s = surface_copy();
    EXPECT_EQ(std::count(s.begin(), s.end(), 0xccccccu), 0);
    EXPECT_EQ(px(350, 0), ISO);
    EXPECT_EQ(last(tf_color_nodes)->sx, 698);
    EXPECT_EQ(last(tf_color_nodes)->sy, 53);
    tf_draw_overlay();
    EXPECT_EQ(screen_px(698, 240 + 53), BLACK);
}

TEST_F(TfEditor, OpacityMarkerRowsNearTheEdges)
{
    // The row below a marker is drawn only while it lies above the surface's
    // last row but one, the row above only below row 0.
    struct Case {
        uint16_t sx, sy;
        int top, bottom, left, right;
    };
    const Case cases[] = {
        {50, 100, 99, 101, 49, 51}, {50, 101, 100, 101, 49, 51}, {60, 0, 0, 1, 59, 61},
        {0, 40, 39, 41, 0, 1},      {511, 40, 39, 41, 510, 511},
    };
    for (const Case& c : cases) {
        load(512, 512);
        testing::internal::CaptureStdout();
        tf_free_node_lists();
        testing::internal::GetCapturedStdout();
        tf_opacity_nodes = new TfNode{0, 0, c.sx, c.sy, nullptr, nullptr};
        const std::vector<uint32_t> before = surface_copy();
        tf_draw_overlay();
        for (int y = 0; y < 103; ++y)
            for (int x = 0; x < 512; ++x) {
                const bool in = y >= c.top && y <= c.bottom && x >= c.left && x <= c.right;
                ASSERT_EQ(px(x, y), in ? BLACK : before[y * 512 + x])
                    << c.sx << "," << c.sy << ": " << x << " " << y;
            }
    }
}

TEST_F(TfEditor, CopyIsClippedToASmallerScreen)
{
    load(700, 300);
    tf_draw_overlay();
    const std::vector<uint32_t> surface = surface_copy();
    // A screen replaced without the editor being remade: the copy keeps to it.
    fake_shell::make_buffers(512, 512);
    tf_draw_overlay();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 512; ++x) ASSERT_EQ(screen_px(x, 452 + y), surface[y * 700 + x]) << x << " " << y;
}

TEST_F(TfEditor, ReleaseIsRepeatableAndLeavesNothingToDraw)
{
    load(512, 512);
    const uint32_t under = screen_px(0, 409);
    tf_release_surface();
    tf_release_surface();
    EXPECT_EQ(tf_surface, nullptr);
    tf_colorbar_height = 15;
    tf_redraw_surface();
    tf_draw_overlay();
    EXPECT_EQ(screen_px(0, 409), under);
    // A repaint without a surface still derives the strip from H = 0.
    EXPECT_EQ(tf_colorbar_height, 0);
    // Without a screen the overlay draws into the surface only.
    load(512, 512);
    SDL_FreeSurface(screen);
    screen = nullptr;
    tf_draw_overlay();
    EXPECT_EQ(px(0, 92), 0xffffffu);
}

}  // namespace
