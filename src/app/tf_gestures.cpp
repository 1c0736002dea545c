/*
 * Turns left and right button polls over the transfer-function editor into node edits. The editor
 * lies below the render image, and its colour strip fills the last tf_colorbar_height rows.
 * tf_left_gesture uses the two latest held-poll ticks and the last button-up to decide whether a
 * poll is a double click. It then opens the colour dialog, inserts a node, continues a latched
 * node drag, or starts a new one.
 */
#include "app/tf_gestures.h"

#include "app/input.h"
#include "common/frame.h"
#include "common/settings.h"
#include "panel/dialogs.h"
#include "volume/tf_editor.h"
#include "volume/transfer_function.h"

// Once set, it stays 1 for every later poll of the same hold; only a poll that begins a new press
// clears it.
uint8_t tf_double_click = 0;
uint32_t last_tf_double_click_ticks = 0;

namespace {

constexpr uint32_t HELD_POLL_GAP_MS = 149;
constexpr uint32_t BUTTON_UP_WINDOW_MS = 149;
constexpr uint32_t DOUBLE_CLICK_GUARD_MS = 350;
// A node is hit within 2 pixels of its sx, on either side.
constexpr int32_t NODE_REACH = 2;
constexpr long double OPACITY_FLOOR = 0.01L;

bool in_color_strip()
{
    // With tf_surface_height 100, a render height of 512 and a colour bar of 20, the strip starts
    // at row 592.
    const uint32_t first_strip_row =
        tf_surface_height + render_image.height - static_cast<uint32_t>(tf_colorbar_height);
    return static_cast<uint32_t>(mouse_y) > first_strip_row - 1;
}

void drag_color(TfNode* node)
{
    // Only a node strictly inside its neighbours' reach moves; the end nodes never do.
    if (!tf_node_may_move(node, mouse_x)) return;
    node->sx = static_cast<uint16_t>(mouse_x);
    node->pos = density_from_x(mouse_x);
    tf_reinterpolate_colors(node);
    tf_redraw_surface();
}

void drag_opacity(TfNode* node)
{
    if (!tf_node_may_move(node, mouse_x)) return;
    const int32_t hr = static_cast<int32_t>(render_image.height);
    node->pos = density_from_x(mouse_x);
    node->sx = static_cast<uint16_t>(mouse_x);
    node->sy = static_cast<uint16_t>(mouse_y >= hr ? mouse_y - hr : 0);
    const long double band = static_cast<long double>(tf_surface_height) - tf_colorbar_height;
    // With a band of 100 - 20 = 80, sy 20 gives 0.75; sy 80 or more would reach 0 or below and is
    // raised to 0.01.
    long double value = 1.0L - node->sy / band;
    if (value < OPACITY_FLOOR) value = OPACITY_FLOOR;
    tf_set_node_opacity(node, static_cast<float>(value));
    tf_reinterpolate_opacity(node);
    tf_redraw_surface();
    // The table changed; the opacity updates set no redraw request themselves.
    refresh = 1;
}

void click(bool double_click)
{
    // While the colour dialog is open, left clicks do nothing.
    if (colorsel_open) return;
    if (in_color_strip()) {
        if (double_click) {
            open_color_dialog(static_cast<uint16_t>(mouse_x));
            return;
        }
        TfNode* node = tf_color_nodes ? tf_node_under(tf_color_nodes, mouse_x) : nullptr;
        if (!node) return;
        tf_drag_color_node = node;
        drag_color(node);
        refresh = 1;
        return;
    }
    if (double_click) {
        tf_insert_opacity_node(static_cast<uint16_t>(mouse_x), static_cast<uint16_t>(mouse_y));
        tf_draw_overlay();
        return;
    }
    TfNode* node = tf_opacity_nodes ? tf_node_under(tf_opacity_nodes, mouse_x) : nullptr;
    if (!node) return;
    tf_drag_opacity_node = node;
    drag_opacity(node);
}

}  // namespace

TfNode* tf_node_under(TfNode* list, int32_t x)
{
    for (TfNode* n = list; n; n = n->next) {
        // Nodes at density 0 or 4095 are skipped, so they cannot be grabbed. A node at sx 100 is
        // hit for x from 98 to 102.
        if (n->pos == 0 || n->pos == 4095) continue;
        if (n->sx - NODE_REACH <= x && x <= n->sx + NODE_REACH) return n;
    }
    return nullptr;
}

bool tf_node_may_move(const TfNode* node, int32_t x)
{
    if (!node->prev || !node->next) return false;
    // With prev sx 50 and next sx 60, x may be 53 to 57.
    return node->prev->sx + NODE_REACH < x && x < node->next->sx - NODE_REACH;
}

void tf_left_gesture(uint32_t ticks, int refresh_before)
{
    const uint32_t now = left_poll_ticks[left_poll_latest];
    const uint32_t prev = left_poll_ticks[left_poll_latest ^ 1];
    // A gap over 149 ms since the previous held poll marks a new press. A double click needs a
    // button-up within 149 ms and more than 350 ms since the last one.
    if (now - prev > HELD_POLL_GAP_MS) {
        tf_double_click = 0;
        // A press alone does not stop a running refinement, but a redraw that
        // something else requested before this poll stands.
        refresh = refresh_before;
    } else if (now - last_mouse_up_ticks <= BUTTON_UP_WINDOW_MS &&
               ticks - last_tf_double_click_ticks > DOUBLE_CLICK_GUARD_MS) {
        tf_double_click = 1;
        last_tf_double_click_ticks = ticks;
    }
    // A double click wins, then a latched colour drag, then a latched opacity drag; otherwise a
    // fresh click may latch a node.
    if (tf_double_click)
        click(true);
    else if (tf_drag_color_node)
        drag_color(tf_drag_color_node);
    else if (tf_drag_opacity_node)
        drag_opacity(tf_drag_opacity_node);
    else
        click(false);
}

void tf_right_gesture()
{
    if (!in_color_strip()) {
        tf_remove_opacity_node(static_cast<uint16_t>(mouse_x));
        tf_redraw_surface();
    } else if (!colorsel_open) {
        tf_remove_color_node(static_cast<uint16_t>(mouse_x));
    }
}

void reset_tf_gestures()
{
    tf_double_click = 0;
    last_tf_double_click_ticks = 0;
}
