// Mode 6, average value projection (the "X-ray image"): each pixel shows the
// mean of what its ray met with some opacity, the count starting at 1. The
// walk forms average densities and look the colour up at the mean; the
// trilinear form averages colours. No ray stops early; the walk refinement
// smooths twice.
#include "render/projection/projection.h"
#include "render/projection/projection_frame.h"

namespace {

using Average = ProjectionMode<AvgWalkKernel, 2, AvgColorRule>;

}  // namespace

void render_avg_preview(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                        const float* up_dir, const float* right)
{
    Average::preview(image, grid, eye, forward, up_dir, right);
}

void render_avg_refine(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                       const float* up_dir, const float* right)
{
    Average::refine(image, grid, eye, forward, up_dir, right);
}

void render_avg_refine_trilinear(RenderImage* image, const VoxelWord* grid, const float* eye,
                                 const float* forward, const float* up_dir, const float* right)
{
    Average::refine_trilinear(image, grid, eye, forward, up_dir, right);
}
