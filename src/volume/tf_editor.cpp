#include "volume/tf_editor.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "common/shell.h"
#include "volume/grid.h"
#include "volume/transfer_function.h"

uint32_t* tf_surface = nullptr;
uint32_t tf_surface_width = 0;
uint32_t tf_surface_height = 0;
int32_t tf_colorbar_height = 15;

namespace {

constexpr uint32_t BACKGROUND = 0xeeeeee;
constexpr uint32_t RESIZE_FILL = 0xcccccc;
constexpr uint32_t BAR = 0x7f7f7f;
constexpr uint32_t ISOVALUE_MARK = 0xfc9800;
constexpr uint32_t CURVE = 0x000000;

// What a repaint draws in one column: `above` on the histogram rows above
// bar_top, `below` from bar_top down to the colour strip, `strip` in the strip.
struct ColumnPaint {
    int bar_top;
    uint32_t above;
    uint32_t below;
    uint32_t strip;
};

// Scratch of the repaint, grown with the editor and kept, so repaints during
// a drag allocate nothing.
std::vector<ColumnPaint> column_paint;
std::vector<float> row_threshold;

void take_window_size()
{
    tf_surface_width = window_width;
    tf_surface_height = window_height > render_image.height ? window_height - render_image.height : 0;
}

// The old surface is forgotten before it is freed, so a failed allocation
// leaves no dangling pointer behind for the exit path.
void remake_surface(uint32_t fill)
{
    uint32_t* old = tf_surface;
    tf_surface = nullptr;
    delete[] old;
    const size_t n = static_cast<size_t>(tf_surface_width) * tf_surface_height;
    tf_surface = new (std::nothrow) uint32_t[n];
    if (!tf_surface) cleanup_and_exit(1, "out of mem\n");
    std::fill(tf_surface, tf_surface + n, fill);
}

bool inside(int x, int y)
{
    return x >= 0 && y >= 0 && x < static_cast<int>(tf_surface_width) &&
           y < static_cast<int>(tf_surface_height);
}

void put(int x, int y, uint32_t color)
{
    if (inside(x, y)) tf_surface[static_cast<size_t>(y) * tf_surface_width + x] = color;
}

// Integer Bresenham from (x0, y0) to (x1, y1), both ends drawn; a tie in the
// deltas makes x the major axis. Stops where a step leaves the surface.
void draw_line(int x0, int y0, int x1, int y1)
{
    const int dx = std::abs(x0 - x1);
    const int dy = std::abs(y0 - y1);
    const bool x_major = dx >= dy;
    const int major_delta = x_major ? dx : dy;
    const int minor_delta = x_major ? dy : dx;
    const int step_x = x0 < x1 ? 1 : -1;
    const int step_y = y0 < y1 ? 1 : -1;
    int x = x0;
    int y = y0;
    put(x, y, CURVE);
    int e = 2 * minor_delta - major_delta;
    for (int i = 0; i < major_delta; ++i) {
        if (x_major)
            x += step_x;
        else
            y += step_y;
        if (e >= 0) {
            if (x_major)
                y += step_y;
            else
                x += step_x;
            e += 2 * (minor_delta - major_delta);
        } else {
            e += 2 * minor_delta;
        }
        if (!inside(x, y)) return;
        put(x, y, CURVE);
    }
}

void opacity_marker(int sx, int sy)
{
    const int w = static_cast<int>(tf_surface_width);
    const int h = static_cast<int>(tf_surface_height);
    for (int dy = -1; dy <= 1; ++dy) {
        if (dy < 0 && sy <= 0) continue;
        if (dy > 0 && sy + 1 >= h - 1) continue;
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx < 0 && sx <= 0) continue;
            if (dx > 0 && sx >= w - 1) continue;
            put(sx + dx, sy + dy, CURVE);
        }
    }
}

void color_marker(int sx, int sy, uint32_t color)
{
    put(sx, sy, color);
    if (sy > 0) put(sx, sy - 1, color);
    if (sx > 0) {
        put(sx - 1, sy, color);
        if (sy > 0) put(sx - 1, sy - 1, color);
    }
}

void place_nodes(int area)
{
    const int w = static_cast<int>(tf_surface_width);
    const int h = static_cast<int>(tf_surface_height);
    auto column = [w](const TfNode* node) {
        const uint32_t product = static_cast<uint32_t>(node->pos) * static_cast<uint32_t>(w);
        int sx = static_cast<uint16_t>(static_cast<float>(product) * (1.0f / 4096.0f));
        if (sx >= w - 1) sx = w - 2;
        if (sx <= 0) sx = 1;
        return static_cast<uint16_t>(sx);
    };
    int color_row = static_cast<uint16_t>(h - (tf_colorbar_height >> 1) - 1);
    if (color_row > h - 2) color_row = h - 2;
    if (color_row <= 0) color_row = 1;
    for (TfNode* node = tf_color_nodes; node; node = node->next) {
        node->sx = column(node);
        node->sy = static_cast<uint16_t>(color_row);
    }
    for (TfNode* node = tf_opacity_nodes; node; node = node->next) {
        // Clamped so an opacity outside 0..1 cannot wrap the row.
        double r = (1.0 - static_cast<double>(tf_node_opacity(node))) * static_cast<float>(area);
        if (!(r >= 0.0)) r = 0.0;
        if (r > 65535.0) r = 65535.0;
        int sy = static_cast<uint16_t>(r);
        if (sy > area - 2) sy = area - 2;
        if (sy <= 0) sy = 1;
        node->sy = static_cast<uint16_t>(sy);
        node->sx = column(node);
    }
}

void copy_to_screen()
{
    if (!screen || !screen->pixels) return;
    const bool lock = SDL_MUSTLOCK(screen);
    if (lock && SDL_LockSurface(screen) < 0) return;
    const int first_row = static_cast<int>(window_height) - static_cast<int>(tf_surface_height);
    const size_t columns = std::min<size_t>(tf_surface_width, static_cast<size_t>(std::max(screen->w, 0)));
    for (uint32_t r = 0; r < tf_surface_height; ++r) {
        const int y = first_row + static_cast<int>(r);
        if (y < 0 || y >= screen->h) continue;
        auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) +
                                                static_cast<size_t>(y) * screen->pitch);
        std::copy_n(tf_surface + static_cast<size_t>(r) * tf_surface_width, columns, dst);
    }
    if (lock) SDL_UnlockSurface(screen);
}

}  // namespace

void tf_init_after_load()
{
    update_histogram_max();
    printf("max_histo = %d\n", static_cast<int>(histogram_max));
    take_window_size();
    printf("transferfunc surface is %d x %d\n", static_cast<int>(tf_surface_width),
           static_cast<int>(tf_surface_height));
    remake_surface(BACKGROUND);
    tf_redraw_surface();
    tf_install_default_nodes();
}

void tf_resize_surface()
{
    if (!volume_loaded) return;
    take_window_size();
    remake_surface(RESIZE_FILL);
    tf_redraw_surface();
}

void tf_release_surface()
{
    uint32_t* old = tf_surface;
    tf_surface = nullptr;
    tf_surface_width = 0;
    tf_surface_height = 0;
    delete[] old;
}

void tf_redraw_surface()
{
    const uint32_t h = tf_surface_height;
    // Kept in step with H even when there is nothing to draw.
    tf_colorbar_height = static_cast<int32_t>(h * 200 / 1000);
    if (!tf_surface || !tf_colors || tf_surface_width == 0) return;
    const uint32_t w = tf_surface_width;
    const int area = static_cast<int>(h) - tf_colorbar_height;
    const float step = 4096.0f / static_cast<float>(w);
    const float rowstep = static_cast<float>(histogram_max) / static_cast<float>(area > 0 ? area : 1);
    const uint32_t iso = isovalue;

    if (row_threshold.size() < static_cast<size_t>(area)) row_threshold.resize(static_cast<size_t>(area));
    if (column_paint.size() < w) column_paint.resize(w);
    // The threshold of the k-th histogram row counted from the bottom; the
    // running sum only grows, so the rows a count reaches form one run from
    // the bottom up, and a binary search finds its top.
    float t = 0.0f;
    for (int k = 0; k < area; ++k, t += rowstep) row_threshold[static_cast<size_t>(k)] = t;
    const float* thresholds = row_threshold.data();
    const float* thresholds_end = thresholds + std::max(area, 0);

    float d = 0.0f;
    for (uint32_t c = 0; c < w; ++c, d += step) {
        const uint32_t d0 = std::min<uint32_t>(static_cast<uint32_t>(d), TF_SIZE - 1);
        const float end = d + step;
        // Past 2^32 the column covers everything above d0 anyway.
        const uint32_t d1 = end >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(end);
        auto covers = [d0, d1](uint32_t v) { return d0 <= v && v < d1; };
        ColumnPaint& col = column_paint[c];
        col.strip = tf_colors[d0];
        bool marked = false;
        if (covers(iso)) {
            col.above = ISOVALUE_MARK;
            marked = true;
        }
        for (int i = 0; i < EXTRA_SURFACES; ++i) {
            if (extra_surface_enabled[i] && covers(extra_surface_isovalue[i])) {
                col.above = extra_surface_color[i];
                marked = true;
            }
        }
        if (marked) {
            // Marker columns run over the whole height of the histogram area.
            col.below = col.above;
            col.bar_top = 0;
            continue;
        }
        const float count = static_cast<float>(histogram[d0]);
        const auto bar_rows = std::upper_bound(thresholds, thresholds_end, count) - thresholds;
        col.above = BACKGROUND;
        col.below = BAR;
        col.bar_top = area - static_cast<int>(bar_rows);
    }

    // Filled row by row: a column walk over a wide surface strides by whole
    // pages and spends its time in cache misses.
    for (int r = 0; r < area; ++r) {
        uint32_t* row = tf_surface + static_cast<size_t>(r) * w;
        for (uint32_t c = 0; c < w; ++c)
            row[c] = r >= column_paint[c].bar_top ? column_paint[c].below : column_paint[c].above;
    }
    for (uint32_t r = static_cast<uint32_t>(std::max(area, 0)); r < h; ++r) {
        uint32_t* row = tf_surface + static_cast<size_t>(r) * w;
        for (uint32_t c = 0; c < w; ++c) row[c] = column_paint[c].strip;
    }
    place_nodes(area);
}

void tf_draw_overlay()
{
    if (!tf_surface) return;
    const TfNode* prev = nullptr;
    for (const TfNode* node = tf_opacity_nodes; node; prev = node, node = node->next) {
        if (prev) {
            if (!inside(prev->sx, prev->sy)) break;
            draw_line(prev->sx, prev->sy, node->sx, node->sy);
        }
        opacity_marker(node->sx, node->sy);
    }
    for (const TfNode* node = tf_color_nodes; node; node = node->next)
        color_marker(node->sx, node->sy, ~node->value & 0xffffff);
    copy_to_screen();
}
