// The slice view (MODE_SLICES): one axis-aligned slice (XY, XZ, YZ) or an arbitrary plane,
// coloured through the transfer function, drawn in one pass with the slice
// camera. No preview, no refinement, no pumping.
#pragma once

#include "common/types.h"

// Writes the colour of every pixel whose point lies inside the volume (others
// keep what the caller cleared them to), then presents the image. Re-centres
// the slice camera first while slice_recenter is on. depth and flags are not
// touched. Both orientations draw at slice_zoom * pixel_step voxels per pixel.
void render_slice(RenderImage* image, const VoxelWord* grid);
