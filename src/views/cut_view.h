// The abstract cutting view: instead of the data, the volume box as an opaque
// green solid with the cutting plane (a blue disc) or the cutting sphere (red),
// lit by the scene light, so the user sees where a cut lies before applying it.
// One pass at half resolution; no preview, no refinement, no pumping.
#pragma once

#include "common/types.h"

// The common renderer signature; `grid` is not read. Casts one ray from `pos`
// per 2 x 2 pixel block and copies its colour to the block; a block whose ray
// meets nothing keeps the colour of its top-left pixel (the render loop has
// cleared the colour plane to 0). Sets eye_inside_volume first and presents
// the image last. Uses half_vector as the render loop set it for this frame.
void render_cut_view(RenderImage* image, const VoxelWord* grid, const float* pos, const float* forward,
                     const float* up, const float* strafe);
