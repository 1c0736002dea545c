// Entry points of the two projection modes, as the main loop and Render to
// File call them: (&render_image, volume, ipos, ifor, iup, istr). Each ends by
// presenting its image.
#pragma once

#include "common/types.h"

// Mode 4, maximum intensity projection. The preview serves every
// interpolation (trilinear previews like face-crossing); refine for nearest
// and face-crossing sampling, refine_trilinear for trilinear. Neither
// refinement clears the preview's image first.
void render_mip_preview(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                        const float* up_dir, const float* right);
void render_mip_refine(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                       const float* up_dir, const float* right);
void render_mip_refine_trilinear(RenderImage* image, const VoxelWord* grid, const float* eye,
                                 const float* forward, const float* up_dir, const float* right);

// Mode 6, average value projection, with the same three roles.
void render_avg_preview(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                        const float* up_dir, const float* right);
void render_avg_refine(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                       const float* up_dir, const float* right);
void render_avg_refine_trilinear(RenderImage* image, const VoxelWord* grid, const float* eye,
                                 const float* forward, const float* up_dir, const float* right);
