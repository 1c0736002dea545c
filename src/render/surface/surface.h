// Entry points of the two compositing surface modes, as the main loop and
// Render to File call them: region boundary surfaces (mode 8) and isovalue
// contour surfaces (mode 10). Each takes (&render_image, volume, ipos, ifor,
// iup, istr) and ends by presenting its image.
#pragma once

#include "common/types.h"

// Mode 8. The preview serves every interpolation; refine for nearest and
// face-crossing sampling, refine_trilinear for trilinear.
void render_rbs_preview(RenderImage* image, const VoxelWord* voxels, const float* eye, const float* forward,
                        const float* up_dir, const float* right);
void render_rbs_refine(RenderImage* image, const VoxelWord* voxels, const float* eye, const float* forward,
                       const float* up_dir, const float* right);
void render_rbs_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const float* eye,
                                 const float* forward, const float* up_dir, const float* right);

// Mode 10, likewise. The walk refinement recasts only what the preview filled.
void render_ics_preview(RenderImage* image, const VoxelWord* voxels, const float* eye, const float* forward,
                        const float* up_dir, const float* right);
void render_ics_refine(RenderImage* image, const VoxelWord* voxels, const float* eye, const float* forward,
                       const float* up_dir, const float* right);
void render_ics_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const float* eye,
                                 const float* forward, const float* up_dir, const float* right);
