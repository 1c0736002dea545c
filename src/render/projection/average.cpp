// Mode 6, average value projection (the "X-ray image"): each pixel shows the
// mean of what its ray met with some opacity, the count starting at 1. The
// walk forms average densities and look the colour up at the mean; the
// trilinear form averages colours. No ray stops early; the walk refinement
// smooths twice.
#include "render/projection/projection.h"
#include "render/projection/projection_frame.h"

void render_avg_preview(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                        const float* up_dir, const float* right)
{
    projection_preview<AvgWalkKernel>(make_render_call(image, grid, eye, forward, up_dir, right));
}

void render_avg_refine(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                       const float* up_dir, const float* right)
{
    projection_refine<AvgWalkKernel>(make_render_call(image, grid, eye, forward, up_dir, right),
                                     {stop_walk_refinement<render_avg_preview, 2>, smooth_and_present<2>});
}

void render_avg_refine_trilinear(RenderImage* image, const VoxelWord* grid, const float* eye,
                                 const float* forward, const float* up_dir, const float* right)
{
    projection_refine_trilinear<AvgColorRule>(make_render_call(image, grid, eye, forward, up_dir, right),
                                              redraw_preview<render_avg_preview>);
}
