// Walk refinements of the two surface modes for nearest and face-crossing
// sampling. Mode 8 recasts every pixel from REFINE_START_T and corrects alpha
// for the length of ray in the voxel just left; mode 10 recasts column 0 and
// what its preview filled, from t = 0. Both pump every row, stop on a redraw
// request or the open colour dialog, and present after a stop too.
#include "common/frame.h"
#include "render/core/compositing.h"
#include "render/core/pass_context.h"
#include "render/core/ray.h"
#include "render/core/refine.h"
#include "render/core/traced_rows.h"
#include "render/surface/surface.h"
#include "render/surface/surface_present.h"
#include "render/surface/surface_walk.h"
#include "volume/grid.h"

namespace {

template <SurfaceMode Mode>
SurfaceWalkRays walk_rays(const PassContext& ctx)
{
    return surface_refine_rays(ctx, Mode);
}

template <SurfaceMode Mode, bool Nearest>
RayComposite walk_refine_ray(VoxelWalk& walk, const SurfaceWalkRays& r)
{
    SurfaceWalkKernel<Mode, Nearest> k{r.grid, r.par};
    if (r.par.correction)
        voxel_walk<StepLimit::refine, WalkTrack::previous_crossing>(walk, r.grid, r.max_steps, k);
    else
        voxel_walk<StepLimit::refine>(walk, r.grid, r.max_steps, k);
    return k.acc;
}

template <SurfaceMode Mode>
RayComposite trace_walk(const SurfaceWalkRays& r, const float* dir)
{
    RayComposite acc{};
    float start[3];
    VoxelWalk walk;
    if (r.grid.voxels && r.grid.gradients && ray_start(r.origin, dir, start) &&
        begin_walk(walk, r.grid, start, dir, start, Mode == SurfaceMode::boundary ? REFINE_START_T : 0)) {
        acc = r.nearest ? walk_refine_ray<Mode, true>(walk, r) : walk_refine_ray<Mode, false>(walk, r);
    }
    return acc;
}

template <SurfaceMode Mode>
void surface_refine(RenderImage* image, const VoxelWord* voxels, const Camera& cam)
{
    const RenderCall call{image, voxels, cam};
    const uint32_t generation = buffer_generation;
    constexpr bool boundary = Mode == SurfaceMode::boundary;
    const auto trace = [](const SurfaceWalkRays& r, const float* dir) { return trace_walk<Mode>(r, dir); };
    const auto put = [](RenderImage& img, uint32_t x, uint32_t y, const RayComposite& acc,
                        const SurfaceWalkRays& r) {
        img.color[static_cast<size_t>(y) * img.width + x] = outcome_pixel<faint_product(Mode)>(acc, r.faint);
    };
    RefinePolicy policy{};
    policy.rows = PumpRows::every;
    policy.stop_on_colorsel = true;
    // Mode 10 casts only what needs a recast; the others keep the preview's.
    policy.recast_only = !boundary;
    refine_traced<RayComposite>(call, policy, walk_rays<Mode>, trace, put);
    present_surface_pass(*call.image, generation, PresentRule::always);
}

}  // namespace

void render_rbs_refine(RenderImage* image, const VoxelWord* voxels, const float* eye, const float* forward,
                       const float* up_dir, const float* right)
{
    surface_refine<SurfaceMode::boundary>(image, voxels, Camera{eye, forward, up_dir, right});
}

void render_ics_refine(RenderImage* image, const VoxelWord* voxels, const float* eye, const float* forward,
                       const float* up_dir, const float* right)
{
    surface_refine<SurfaceMode::contour>(image, voxels, Camera{eye, forward, up_dir, right});
}
