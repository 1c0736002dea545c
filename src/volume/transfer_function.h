// The transfer function's node lists and the operations that edit them.
// Every operation rewrites only the spans of tf_colors / tf_opacity between
// the node concerned and its neighbours; the tables are never rebuilt whole.
// Main thread only; tf_opacity entries are written with store_opacity because
// the shadow worker reads them concurrently.
#pragma once

#include <bit>
#include <cstdint>

#include "common/types.h"

// Node lists, sorted by pos, with fixed end nodes at densities 0 and 4095;
// null before the first load.
extern TfNode* tf_color_nodes;
extern TfNode* tf_opacity_nodes;

// Frame state of the editor gestures: the node being dragged, or null.
extern TfNode* tf_drag_color_node;
extern TfNode* tf_drag_opacity_node;

// Colour-dialog state: the colour last confirmed (new and recoloured colour
// nodes take it) and the editor column whose double click opened the dialog
// (-1 matches no column).
extern uint32_t colorsel_committed;
extern int32_t colornode_edit_x;

// An opacity node keeps its opacity as the bits of a float in `value`.
inline float tf_node_opacity(const TfNode* node)
{
    return std::bit_cast<float>(node->value);
}
inline void tf_set_node_opacity(TfNode* node, float opacity)
{
    node->value = std::bit_cast<uint32_t>(opacity);
}

// Density of editor column x for node drags: (4096 / W) * x in single
// precision, truncated and clamped to 1..4094, so a dragged node never
// reaches an end node's density.
uint16_t density_from_x(int32_t x);

// Rewrites tf_opacity between the node's neighbours (virtual neighbours 0.0 at
// density 0 and 1.0 at 4095). A null node does nothing.
void tf_reinterpolate_opacity(TfNode* node);
// Rewrites tf_colors between the node's neighbours (virtual neighbours black
// at 0 and white at 4095), repaints the editor surface and sets refresh.
void tf_reinterpolate_colors(TfNode* node);

// x and y are window coordinates (low 16 bits).
// Adds a colour node at column x coloured colorsel_committed, or, when a node
// already stands at that density and x == colornode_edit_x, recolours it.
void tf_insert_color_node(uint16_t x);
// Removes the first inner colour node within 2 columns of x.
void tf_remove_color_node(uint16_t x);
// Adds an opacity node at column x whose opacity follows from window row y.
void tf_insert_opacity_node(uint16_t x, uint16_t y);
// Removes the first inner opacity node within 2 columns of x.
void tf_remove_opacity_node(uint16_t x);

// Replaces both lists by the default ones for the current editor geometry and
// clears both drag pointers.
void tf_install_default_nodes();
// Releases every node of both lists and reports the counts; safe to call twice.
void tf_free_node_lists();
