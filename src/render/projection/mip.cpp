// Mode 4, maximum intensity projection: each pixel shows the colour of the
// most opaque sample on its ray, the earlier of equal ones, and a ray ends as
// soon as that opacity is nearly 1. Unlike the average it keeps one sample
// and can stop early; one smoothing pass follows the walk refinement.
#include "render/projection/projection.h"
#include "render/projection/projection_frame.h"

namespace {

using Mip = ProjectionMode<MipWalkKernel, 1, MipRule>;

}  // namespace

void render_mip_preview(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                        const float* up_dir, const float* right)
{
    Mip::preview(image, grid, eye, forward, up_dir, right);
}

void render_mip_refine(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                       const float* up_dir, const float* right)
{
    Mip::refine(image, grid, eye, forward, up_dir, right);
}

void render_mip_refine_trilinear(RenderImage* image, const VoxelWord* grid, const float* eye,
                                 const float* forward, const float* up_dir, const float* right)
{
    Mip::refine_trilinear(image, grid, eye, forward, up_dir, right);
}
