// The last step of every renderer: the finished image goes to the screen, or
// to file_image while a file render runs.
#pragma once

#include <cstdint>

#include "common/types.h"

struct SDL_Surface;

// Where a finished image of width x height goes: file_image while
// render_to_file is set (allocated with the render target), else the screen's
// pixels. The screen is clipped to its own rows and pitch, so a surface that
// does not match the image (it always should) is never written past.
struct OutputView {
    uint32_t* pixels;  // null when there is no target
    uint32_t stride;   // words from one row to the next
    uint32_t rows;     // rows that may be written, at most height
    uint32_t cols;     // columns that may be written, at most width
};
OutputView output_view(uint32_t width, uint32_t height);
// The same with `surface` in place of the screen.
OutputView output_view_on(SDL_Surface* surface, uint32_t width, uint32_t height);

// Copies the width x height colour words, read now, to output_view(): one
// block copy when the target rows are exactly width words long.
void present_image(const RenderImage& image);

// End step of the trilinear refinements: to file_image while render_to_file is
// set; otherwise to the screen only when refresh is 0, so a change that arrived
// during the last rows leaves the previous image on screen.
void present_unless_changed(const RenderImage& image);
