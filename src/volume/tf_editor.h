// The transfer-function editor: an off-screen image as large as the window's
// rows below the render area, holding the density histogram with the isovalue
// markers, the opacity curve and the colour strip. Main thread only.
#pragma once

#include <cstdint>

// Frame state, replaced by loads and window resizes.
extern uint32_t* tf_surface;        // W x H pixels 0x00RRGGBB, row 0 right under the render area
extern uint32_t tf_surface_width;   // W: the window width; 0 before the first load
extern uint32_t tf_surface_height;  // H: window rows below the render area; 0 before the first load
extern int32_t tf_colorbar_height;  // B = H * 200 / 1000: the colour strip's rows at the bottom

// At the end of every volume load, after the tables and the histogram are
// filled: recomputes histogram_max, sizes and clears the surface for the
// current window, repaints it and installs the default node lists.
void tf_init_after_load();

// Repaints every pixel of the surface (histogram, marker columns, colour
// strip) and recomputes every node's marker position. Draws nothing before
// the first load.
void tf_redraw_surface();

// Draws the opacity polyline and the node markers into the surface and copies
// the surface into the window rows under the render area.
void tf_draw_overlay();

// For the window's resize path: when a volume is loaded, remakes the surface
// for the new window size and repaints it; otherwise does nothing.
void tf_resize_surface();

// Releases the surface (at exit); safe to call twice.
void tf_release_surface();
