/*
 * Keeps the transfer function's two node lists, colour nodes and opacity nodes, and turns edits on
 * them into the colour and opacity tables. Each list is doubly linked, with its head at density 0
 * and its tail at the last table entry. A mouse column becomes a density through the editor
 * surface's width. An insert either links a new node between the neighbours whose markers lie on
 * either side of the column, or finds a node already at that density; a removal unlinks the
 * nearest inner node. After a change, the table entries between the changed node and its
 * neighbours are re-interpolated.
 */
#include "volume/transfer_function.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "common/frame.h"
#include "common/settings.h"
#include "common/shell.h"
#include "common/tracing.h"
#include "volume/grid.h"
#include "volume/tf_editor.h"

// List heads; a head has no predecessor, which unlink_and_free relies on.
TfNode* tf_color_nodes = nullptr;
TfNode* tf_opacity_nodes = nullptr;
// Nodes a left drag holds; cleared whenever the node they point to is freed.
TfNode* tf_drag_color_node = nullptr;
TfNode* tf_drag_opacity_node = nullptr;
// The colour given to new colour nodes and to a node that an insert recolours.
uint32_t colorsel_committed = 0;
// The column at which an insert recolours the node it finds; -1 matches no 16-bit column.
int32_t colornode_edit_x = -1;

namespace {

// A node at 0 or LAST_POS is an end node, which removal skips and insertion never adds.
constexpr int LAST_POS = TF_SIZE - 1;
// A new node must lie more than this many columns from both neighbours' markers.
constexpr int NODE_GAP = 2;

// The far end of a span: a real neighbour's density and value, or a virtual end point.
struct Neighbour {
    int pos;
    uint32_t value;
};

// The predecessor, or, for the head, a virtual neighbour at density 0 carrying virtual_value.
Neighbour left_of(const TfNode* node, uint32_t virtual_value)
{
    return node->prev ? Neighbour{node->prev->pos, node->prev->value} : Neighbour{0, virtual_value};
}

// The successor, or, for the tail, a virtual neighbour at LAST_POS carrying virtual_value.
Neighbour right_of(const TfNode* node, uint32_t virtual_value)
{
    return node->next ? Neighbour{node->next->pos, node->next->value} : Neighbour{LAST_POS, virtual_value};
}

// Node insertion uses the column's density unclamped. A column beyond the
// editor gives a density past the tables, which never matches a node and is
// never inserted.
int density_at_column(uint16_t x)
{
    // Without a surface the result is TF_SIZE, past LAST_POS, so both inserts do nothing.
    if (tf_surface_width == 0) return TF_SIZE;
    // Example: W = 800 gives q = 5.12, so column 400 is density 2048.
    const float q = 4096.0f / static_cast<float>(tf_surface_width);
    return static_cast<int>(q * static_cast<float>(x));
}

uint16_t color_node_row()
{
    // The middle row of the colour strip: H = 200 and B = 40 give row 179.
    return static_cast<uint16_t>(tf_surface_height - (tf_colorbar_height >> 1) - 1);
}

TfNode* new_node(uint32_t value, int pos, uint16_t sx, uint16_t sy)
{
    TfNode* node = new (std::nothrow) TfNode{value, static_cast<uint16_t>(pos), sx, sy, nullptr, nullptr};
    // Exits on failure, so callers never see null.
    if (!node) cleanup_and_exit(1, "out of mem!");
    return node;
}

void link_between(TfNode* node, TfNode* prev, TfNode* next)
{
    // Both prev and next must exist, so nodes are only ever linked between two others.
    node->prev = prev;
    node->next = next;
    prev->next = node;
    next->prev = node;
}

// Unlinks an inner node (never the head, so it has a predecessor) and releases it.
void unlink_and_free(TfNode* node)
{
    TfNode* prev = node->prev;
    prev->next = node->next;
    if (node->next) node->next->prev = prev;
    // A right-button removal can meet the node a left drag still holds.
    if (tf_drag_color_node == node) tf_drag_color_node = nullptr;
    if (tf_drag_opacity_node == node) tf_drag_opacity_node = nullptr;
    delete node;
}

enum class Walk { gap, same_pos, none };

// Walks the list for a column x that lies more than NODE_GAP columns from
// both neighbours' markers; meeting a node at `pos` first ends the walk.
Walk find_gap(TfNode* first, uint16_t x, int pos, TfNode*& prev, TfNode*& cur)
{
    prev = nullptr;
    cur = first;
    const int col = x;
    for (;;) {
        // The head is never compared with pos; inserts at density 0 are settled before the walk.
        // Example: markers at 100 and 110 give a gap for x from 103 to 107.
        if (prev && col > prev->sx + NODE_GAP && cur->sx > col + NODE_GAP) return Walk::gap;
        prev = cur;
        cur = cur->next;
        // Walking off the tail means x lies too close to some marker or beyond the tail's marker.
        if (!cur) return Walk::none;
        if (cur->pos == pos) return Walk::same_pos;
    }
}

// The first node other than the list head, and not at an end density,
// whose marker lies within NODE_GAP columns of x.
TfNode* inner_node_near(TfNode* first, uint16_t x, bool report)
{
    const int col = x;
    for (TfNode* node = first; node; node = node->next) {
        if (node == first || node->pos == 0 || node->pos == LAST_POS) continue;
        if (report) printf("test remove colornode scx=%d!\n", col);
        // A marker at 100 matches any x from 98 to 102.
        if (col <= node->sx + NODE_GAP && node->sx <= col + NODE_GAP) return node;
    }
    return nullptr;
}

uint32_t channel(uint32_t color, int shift)
{
    return (color >> shift) & 0xff;
}

// One side of a colour span: entries p - k (dir -1) or p + k (dir +1) for
// k = 1 .. n - 1, accumulated per channel from the node's colour.
void color_span(uint32_t* colors, int p, uint32_t v, const Neighbour& other, int n, int dir)
{
    // Example: p = 100, a black left neighbour at 96 and node 0x808080 give n = 4 and a step of
    // -32, so entries 100..97 become 0x808080, 0x606060, 0x404040, 0x202020; entry 96 is left to
    // the neighbour.
    if (n < 1) return;
    const float inv = 1.0f / static_cast<float>(n);
    float step[3];
    float acc[3];
    for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        const int from = static_cast<int>(channel(v, shift));
        const int to = static_cast<int>(channel(other.value, shift));
        step[c] = static_cast<float>(to - from) * inv;
        acc[c] = static_cast<float>(from);
    }
    colors[p] = v;
    for (int k = 1; k < n; ++k) {
        uint32_t color = 0;
        for (int c = 0; c < 3; ++c) {
            acc[c] = acc[c] + step[c];
            // Each channel is truncated toward zero and masked to 8 bits.
            color |= (static_cast<uint32_t>(static_cast<int32_t>(acc[c])) & 0xff) << (16 - 8 * c);
        }
        colors[p + dir * k] = color;
    }
}

void opacity_span(float* opacity, int p, float v, const Neighbour& other, int n, int dir)
{
    if (n <= 0) return;
    // An opacity node's value holds the bits of a float, so the neighbour's opacity is read back
    // with bit_cast.
    const float step = (std::bit_cast<float>(other.value) - v) / static_cast<float>(n);
    store_opacity(opacity, p, v);
    float a = v;
    for (int k = 1; k < n; ++k) {
        a = a + step;
        // Rounding in the running sum can carry a long ramp just past 0 or 1
        // (1.00003 near density 4094), which renderers testing o <= 1 would skip.
        store_opacity(opacity, p + dir * k, std::clamp(a, 0.0f, 1.0f));
    }
}

int free_list(TfNode*& head)
{
    int count = 0;
    TfNode* node = head;
    // The head is emptied first, so the list never points at freed nodes.
    head = nullptr;
    while (node) {
        TfNode* next = node->next;
        delete node;
        ++count;
        node = next;
    }
    return count;
}

}  // namespace

uint16_t density_from_x(int32_t x)
{
    if (tf_surface_width == 0) return 1;
    const float q = 4096.0f / static_cast<float>(tf_surface_width);
    const float d = q * static_cast<float>(x);
    // Clamped before narrowing, so a column far off the editor cannot wrap.
    if (!(d >= 1.0f)) return 1;
    if (d > 4094.0f) return 4094;
    return static_cast<uint16_t>(d);
}

void tf_reinterpolate_opacity(TfNode* node)
{
    if (!node || !tf_opacity) return;
    const int p = node->pos;
    const float v = tf_node_opacity(node);
    // The head's left span ramps from opacity 0 at density 0; the tail's right span runs to 1 at
    // LAST_POS.
    const Neighbour left = left_of(node, std::bit_cast<uint32_t>(0.0f));
    const Neighbour right = right_of(node, std::bit_cast<uint32_t>(1.0f));
    DataWriteScope write{TracedData::tf_opacity};
    float* opacity = writable_tf_opacity(write);
    // Both spans write the node's own entry, with the same value.
    opacity_span(opacity, p, v, left, p - left.pos, -1);
    opacity_span(opacity, p, v, right, right.pos - p, +1);
}

void tf_reinterpolate_colors(TfNode* node)
{
    puts("reinterpol colors!");
    if (!node || !tf_colors) {
        puts("colornode - reinterpolation error!");
        return;
    }
    const int p = node->pos;
    const Neighbour left = left_of(node, 0x000000);
    const Neighbour right = right_of(node, 0xffffff);
    {
        DataWriteScope write{TracedData::tf_colors};
        uint32_t* colors = writable_tf_colors(write);
        color_span(colors, p, node->value, left, p - left.pos, -1);
        color_span(colors, p, node->value, right, right.pos - p, +1);
    }
    // The colour strip is painted from tf_colors, so the surface is repainted.
    tf_redraw_surface();
    refresh = 1;
}

void tf_insert_color_node(uint16_t x)
{
    if (!tf_color_nodes) {
        refresh = 1;
        return;
    }
    const int pos = density_at_column(x);
    TfNode* target = nullptr;
    // End densities never get a new node; a click there only addresses the head or the tail.
    if (pos == 0) {
        target = tf_color_nodes;
    } else if (pos == LAST_POS) {
        target = tf_color_nodes;
        while (target->next) target = target->next;
    } else {
        TfNode* prev;
        TfNode* cur;
        // A column past the editor gives a density beyond LAST_POS and skips the walk.
        switch (pos < LAST_POS ? find_gap(tf_color_nodes, x, pos, prev, cur) : Walk::none) {
            case Walk::gap:
                link_between(new_node(colorsel_committed, pos, x, color_node_row()), prev, cur);
                puts("inserted new colornode");
                refresh = 1;
                return;
            case Walk::none:
                refresh = 1;
                return;
            case Walk::same_pos:
                target = cur;
                break;
        }
    }
    // Only a click at colornode_edit_x recolours; any other click on an existing node changes
    // nothing.
    if (static_cast<int32_t>(x) == colornode_edit_x) {
        puts("color changed");
        target->value = colorsel_committed;
        tf_reinterpolate_colors(target);
    } else {
        puts("already inserted!");
    }
    refresh = 1;
}

void tf_remove_color_node(uint16_t x)
{
    if (!tf_color_nodes) {
        refresh = 1;
        return;
    }
    TfNode* node = inner_node_near(tf_color_nodes, x, true);
    if (node) {
        puts("vor remove-code!");
        TfNode* prev = node->prev;
        unlink_and_free(node);
        // prev now neighbours the removed node's successor, so re-interpolating from it spans the
        // whole gap.
        tf_reinterpolate_colors(prev);
        puts("removed colornode!");
    }
    refresh = 1;
}

void tf_insert_opacity_node(uint16_t x, uint16_t y)
{
    if (!tf_opacity_nodes) {
        tf_redraw_surface();
        refresh = 1;
        return;
    }
    const int pos = density_at_column(x);
    TfNode* prev = nullptr;
    TfNode* cur = nullptr;
    // End densities count as taken; columns past the editor insert nothing.
    const Walk walk = (pos == 0 || pos == LAST_POS) ? Walk::same_pos
                      : pos > LAST_POS              ? Walk::none
                                                    : find_gap(tf_opacity_nodes, x, pos, prev, cur);
    if (walk != Walk::gap) {
        if (walk == Walk::same_pos) puts("already inserted!");
        tf_redraw_surface();
        refresh = 1;
        return;
    }
    // y is a window row, so subtracting the render area's height gives the surface row. Example:
    // area = 160, row 40 gives opacity 0.75.
    const uint16_t row = static_cast<uint16_t>(y - render_image.height);
    const int area = static_cast<int>(tf_surface_height) - tf_colorbar_height;
    double o = 1.0 - static_cast<double>(row) / static_cast<double>(area > 0 ? area : 1);
    // Rows inside the colour strip give negative values, clamped to 0.
    if (o > 1.0) o = 1.0;
    if (o < 0.0) o = 0.0;
    TfNode* node = new_node(0, pos, x, row);
    tf_set_node_opacity(node, static_cast<float>(o));
    link_between(node, prev, cur);
    printf("opacity=%f\n", static_cast<double>(tf_node_opacity(node)));
    tf_reinterpolate_opacity(node);
    puts("inserted new opacitynode");
    tf_redraw_surface();
    refresh = 1;
}

void tf_remove_opacity_node(uint16_t x)
{
    if (tf_opacity_nodes) {
        TfNode* node = inner_node_near(tf_opacity_nodes, x, false);
        if (node) {
            TfNode* prev = node->prev;
            unlink_and_free(node);
            tf_reinterpolate_opacity(prev);
        }
    }
    refresh = 1;
}

void tf_install_default_nodes()
{
    // Narrowed to 16 bits, the width of marker coordinates.
    const uint16_t w = static_cast<uint16_t>(tf_surface_width);
    const uint16_t h = static_cast<uint16_t>(tf_surface_height);
    const uint16_t b = static_cast<uint16_t>(tf_colorbar_height);
    const uint16_t color_row = color_node_row();
    // new_node exits by itself on failure; the rest use nothrow, so a failure can free what was
    // already built.
    TfNode* c0 = new_node(0x000000, 0, 0, color_row);
    TfNode* c1 =
        new (std::nothrow) TfNode{0xffffff, LAST_POS, static_cast<uint16_t>(w - 1), color_row, nullptr, c0};
    TfNode* o0 = new (std::nothrow)
        TfNode{std::bit_cast<uint32_t>(0.0f), 0, 1, static_cast<uint16_t>(h - b - 1), nullptr, nullptr};
    TfNode* o1 = new (std::nothrow)
        TfNode{std::bit_cast<uint32_t>(1.0f), LAST_POS, static_cast<uint16_t>(w - 2), 1, nullptr, o0};
    if (!c1 || !o0 || !o1) {
        delete c0;
        delete c1;
        delete o0;
        delete o1;
        cleanup_and_exit(1, "out of mem!");
    }
    c0->next = c1;
    o0->next = o1;
    // Drags are cleared before the old lists are freed, and the old lists go only once the new
    // ones exist.
    tf_drag_color_node = nullptr;
    tf_drag_opacity_node = nullptr;
    free_list(tf_color_nodes);
    free_list(tf_opacity_nodes);
    tf_color_nodes = c0;
    tf_opacity_nodes = o0;
}

void tf_free_node_lists()
{
    // Cleared first, so no drag can point into a freed node.
    tf_drag_color_node = nullptr;
    tf_drag_opacity_node = nullptr;
    const int colors = free_list(tf_color_nodes);
    const int opacities = free_list(tf_opacity_nodes);
    printf("\nfreed %d color nodes and %d opacity nodes\n", colors, opacities);
}
