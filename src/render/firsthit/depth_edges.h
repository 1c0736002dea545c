// Outline overlay of the first-hit renderers: the depth is quantised into
// edge_threshold bands over the maximum ray length, and every pixel where the
// band changes in its 3 x 3 neighbourhood is drawn in edge_color.
#pragma once

#include "common/types.h"

struct SDL_Surface;

// Writes the colour image with edge pixels to file_image while render_to_file
// is set, else to `surface`'s pixels; leaves the grey depth image in
// scratch_image. Does not change `image`.
void overlay_depth_edges(const RenderImage& image, SDL_Surface* surface);
