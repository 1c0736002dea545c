// Previews of the two surface modes: the adaptive preview on a 32-pixel grid
// with two subdivision levels, every ray composited front to back by the
// surface walk kernel, then 8 x 8 replication (colour only), one smoothing
// pass and presentation. Nearest voxels for interpolation 0, face-crossing
// samples otherwise; no alpha correction.
#include <algorithm>

#include "common/frame.h"
#include "common/settings.h"
#include "render/core/compositing.h"
#include "render/core/pass_context.h"
#include "render/core/present.h"
#include "render/core/preview.h"
#include "render/core/ray.h"
#include "render/surface/surface.h"
#include "render/surface/surface_walk.h"
#include "volume/grid.h"

namespace {

void finish_surface_preview(RenderImage& image)
{
    smooth_image(image);
    present_image(image);
}

// The region-boundary preview composites its nearest-voxel rays with the
// opacity weight first; every other path multiplies by alpha first.
template <SurfaceMode Mode, bool Nearest>
constexpr CompositeOrder preview_order()
{
    return Mode == SurfaceMode::boundary && Nearest ? CompositeOrder::weight_first
                                                    : CompositeOrder::alpha_first;
}

// The contour preview reaches a subdivision ray's start voxel in extended
// precision, the region boundary preview in single precision.
constexpr SubdivisionReach surface_reach(SurfaceMode mode)
{
    return mode == SurfaceMode::contour ? SubdivisionReach::extended : SubdivisionReach::direction_first;
}

template <SurfaceMode Mode, bool Nearest>
RayComposite walk_preview_ray(VoxelWalk& walk, const GridView& grid, const SurfaceWalkParams& par,
                              int64_t& first_t)
{
    SurfaceWalkKernel<Mode, Nearest, preview_order<Mode, Nearest>()> k{grid, par};
    voxel_walk<StepLimit::preview>(walk, grid, max_ray_steps, k);
    first_t = k.first_t;
    return k.acc;
}

template <SurfaceMode Mode>
void surface_preview(RenderImage* image, const VoxelWord* voxels, const Camera& cam)
{
    RenderImage& img = *image;
    const RayOrigin origin = ray_origin(cam);
    // The preview never pumps: settings and tables hold for the whole call.
    const bool nearest = interpolation == 0;
    const SurfaceWalkParams par = current_surface_walk_params(false);
    const GridView whole = tf_colors && tf_opacity ? current_grid(voxels) : GridView{};
    // A sample of opacity 0 changes nothing: blocks that hold none other are
    // crossed like air.
    const GridView grid = whole.voxels ? current_skip_tables(whole).opacity().apply(whole) : whole;
    const bool ready = grid.voxels != nullptr && grid.gradients != nullptr;

    const auto cast = [&](uint32_t x, uint32_t y, const float* dir, uint32_t skip) {
        const size_t i = static_cast<size_t>(y) * img.width + x;
        float start[3];
        if (!ray_start(origin, dir, start)) {
            img.color[i] = 0;
            img.depth[i] = NO_HIT_DEPTH;
            img.flags[i] = 2;
            return;
        }
        float p0[3];
        int64_t t0;
        subdivision_start<surface_reach(Mode)>(start, dir, skip, p0, t0);
        VoxelWalk walk;
        if (!ready || !begin_walk(walk, grid, start, dir, p0, t0)) {
            img.color[i] = 0;
            return;
        }
        img.flags[i] = 1;
        int64_t first_t = 0;
        const RayComposite acc = nearest ? walk_preview_ray<Mode, true>(walk, grid, par, first_t)
                                         : walk_preview_ray<Mode, false>(walk, grid, par, first_t);
        if (acc.met) {
            img.color[i] = apply_faint_whisps<faint_product(Mode)>(acc.color, acc.opacity);
            img.depth[i] = depth_from_t(first_t);
            return;
        }
        // A pixel a neighbouring block filled keeps that block's depth.
        if (img.color[i] == 0) img.depth[i] = NO_HIT_DEPTH;
        img.color[i] = 0;
    };

    const uint8_t t = preview_tolerance;
    PreviewParams params{};
    params.grid = 32;
    // Below 2 the levels would reach single pixels and replicate nothing.
    params.min_block = std::max(preview_min_block_surface, 2);
    params.tolerance[0] = static_cast<uint8_t>(t >> 2);
    params.tolerance[1] = static_cast<uint8_t>(t >> 1);
    params.tolerance[2] = t;
    params.replicate_depth = false;
    params.finish = finish_surface_preview;
    params.right_mid = RightMidCopy::last_block;
    params.level_start = LevelStart::steps_summed;
    adaptive_preview(img, cam, params, cast);
}

}  // namespace

void render_rbs_preview(RenderImage* image, const VoxelWord* voxels, const float* eye, const float* forward,
                        const float* up_dir, const float* right)
{
    surface_preview<SurfaceMode::boundary>(image, voxels, Camera{eye, forward, up_dir, right});
}

void render_ics_preview(RenderImage* image, const VoxelWord* voxels, const float* eye, const float* forward,
                        const float* up_dir, const float* right)
{
    surface_preview<SurfaceMode::contour>(image, voxels, Camera{eye, forward, up_dir, right});
}
