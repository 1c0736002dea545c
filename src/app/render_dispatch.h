// render_mode to its renderers for the main loop and Render to File, read from
// the mode table (render/core/modes.h). Modes without a row draw nothing.
#pragma once

#include <cstdint>

// Whether `mode` is one of the 3D modes whose preview leaves a refinement due.
bool is_3d_mode(int32_t mode);
// Whether the mode's refinement waits 350 ms after a transfer-function double click.
bool refinement_waits_after_double_click(int32_t mode);

// Whether the refinement of `mode` for `interp` stops at once while the
// colour dialog is open: every trilinear refinement but the cuberille's, and
// the two surface modes whatever the interpolation.
bool refinement_stops_for_color_dialog(int32_t mode, int32_t interp);

// Draws the preview of `mode` (the slice view for MODE_SLICES) into render_image.
// Returns whether a renderer ran.
bool render_preview(int32_t mode);
// Runs the refinement of `mode` for `interp` (0 nearest, 1 face-crossing,
// 2 trilinear). Returns whether a renderer ran.
bool render_refinement(int32_t mode, int32_t interp);

// Draws the abstract view of the cutting geometry into render_image and
// presents it. Returns whether it was drawn (always, in this build).
bool render_cutting_view();

// Zeroes colour, depth and flags of render_image (flags byte by byte).
void clear_render_image();
