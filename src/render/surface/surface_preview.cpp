// Previews of the two surface modes: the adaptive preview on a 32-pixel grid
// with two subdivision levels, every ray composited front to back by the
// surface walk kernel, then 8 x 8 replication (colour only), one smoothing
// pass and presentation. Nearest voxels for interpolation 0, face-crossing
// samples otherwise; no alpha correction.
#include <algorithm>

#include "common/frame.h"
#include "render/core/compositing.h"
#include "render/core/pass_context.h"
#include "render/core/present.h"
#include "render/core/preview.h"
#include "render/core/ray.h"
#include "render/core/traced_preview.h"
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
RayComposite walk_preview_ray(VoxelWalk& walk, const SurfaceWalkRays& r, int64_t& first_t)
{
    SurfaceWalkKernel<Mode, Nearest, preview_order<Mode, Nearest>()> k{r.grid, r.par};
    voxel_walk<StepLimit::preview>(walk, r.grid, r.max_steps, k);
    first_t = k.first_t;
    return k.acc;
}

template <SurfaceMode Mode>
CompositePreviewHit trace_preview(const SurfaceWalkRays& r, uint32_t, uint32_t, const float* dir,
                                  uint32_t skip)
{
    CompositePreviewHit out;
    VoxelWalk walk;
    out.reach = start_preview_walk<surface_reach(Mode)>(walk, r.grid, r.grid.voxels && r.grid.gradients,
                                                        r.origin, dir, skip);
    if (out.reach != PreviewReach::walked) return out;
    int64_t first_t = 0;
    const RayComposite acc = r.nearest ? walk_preview_ray<Mode, true>(walk, r, first_t)
                                       : walk_preview_ray<Mode, false>(walk, r, first_t);
    out.counted = acc.met;
    if (acc.met) {
        out.color = apply_faint_whisps<faint_product(Mode)>(acc.color, acc.opacity, r.faint);
        out.depth = depth_from_t(first_t);
    }
    return out;
}

template <SurfaceMode Mode>
void surface_preview(const RenderCall& call)
{
    // No alpha correction in the preview.
    const PassContext ctx = take_pass_context(call, nullptr);
    const SurfaceWalkRays rays = surface_walk_rays(ctx, false);
    const PreviewSettings s = preview_settings(ctx.settings);
    const uint8_t t = s.tolerance;
    PreviewParams params{};
    params.grid = 32;
    // Below 2 the levels would reach single pixels and replicate nothing.
    params.min_block = std::max(s.min_block_surface, 2);
    params.tolerance[0] = static_cast<uint8_t>(t >> 2);
    params.tolerance[1] = static_cast<uint8_t>(t >> 1);
    params.tolerance[2] = t;
    params.replicate_depth = false;
    params.finish = finish_surface_preview;
    params.right_mid = RightMidCopy::last_block;
    params.level_start = LevelStart::steps_summed;
    preview_traced<CompositePreviewHit>(*call.image, call.camera, params, rays, trace_preview<Mode>,
                                        put_composite_preview);
}

}  // namespace

void render_rbs_preview(RenderImage* image, const VoxelWord* voxels, const float* eye, const float* forward,
                        const float* up_dir, const float* right)
{
    surface_preview<SurfaceMode::boundary>(make_render_call(image, voxels, eye, forward, up_dir, right));
}

void render_ics_preview(RenderImage* image, const VoxelWord* voxels, const float* eye, const float* forward,
                        const float* up_dir, const float* right)
{
    surface_preview<SurfaceMode::contour>(make_render_call(image, voxels, eye, forward, up_dir, right));
}
