// The SDL render window and the image buffers the renderers draw into.
// Main thread only; resize_window may run inside a refinement's input poll and
// replaces every buffer there (buffer_generation tells the renderer).
#pragma once

#include <cstdint>

#include "common/frame.h"  // replace_image_buffers, release_image_buffers

struct SDL_Cursor;

extern SDL_Cursor* default_cursor;  // the cursor SDL had before; restored at exit
extern SDL_Cursor* view_cursor;     // shown over the render window

// Opens the resizable window and allocates the image buffers; fatal on failure.
// fullscreen only changes the wording of the success line.
void init_sdl_window(uint32_t width, uint32_t height, int bpp, int fullscreen);

// New window size: new surface, new buffers, new view geometry, new editor
// surface when a volume is loaded, and a redraw.
void resize_window(int width, int height);

// Builds a 32 x 32 cursor from an XPM picture; hot spot (15, 14).
SDL_Cursor* create_cursor_from_xpm(const char* const* picture);

// Packs one 32-character cursor row, leftmost pixel in the top bit:
// 'X' sets data and mask (black), '.' only mask (white), others neither.
void pack_cursor_row(const char* row, uint8_t data[4], uint8_t mask[4]);
