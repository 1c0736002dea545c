// Entry points of the 3D renderers, as the main loop and Render to File call
// them. Each takes (&render_image, volume, ipos, ifor, iup, istr) and ends by
// presenting its image.
#pragma once

#include "common/types.h"
#include "render/core/ray.h"

// MODE_CUBERILLE. The refinement serves every interpolation.
void render_cuberille_preview(RenderImage* image, const VoxelWord* voxels, const float* pos,
                              const float* forward, const float* up, const float* strafe);
void render_cuberille_refine(RenderImage* image, const VoxelWord* voxels, const float* pos,
                             const float* forward, const float* up, const float* strafe);

// MODE_FIRST_HIT, the first hit at the isovalue. The preview serves every interpolation;
// refine for nearest and face-crossing sampling, refine_trilinear for
// trilinear (its caller clears colour, depth and flags first).
void render_firsthit_preview(RenderImage* image, const VoxelWord* voxels, const float* pos,
                             const float* forward, const float* up, const float* strafe);
void render_firsthit_refine(RenderImage* image, const VoxelWord* voxels, const float* pos,
                            const float* forward, const float* up, const float* strafe);
void render_firsthit_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const float* pos,
                                      const float* forward, const float* up, const float* strafe);
