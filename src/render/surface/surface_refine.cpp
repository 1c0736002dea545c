// Walk refinements of the two surface modes for nearest and face-crossing
// sampling. Mode 8 recasts every pixel from REFINE_START_T and corrects alpha
// for the length of ray in the voxel just left; mode 10 recasts column 0 and
// what its preview filled, from t = 0. Both pump every row, stop on a redraw
// request or the open colour dialog, and present after a stop too.
#include "common/frame.h"
#include "common/settings.h"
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

// What the rays of one pass context read.
struct WalkRays {
    GridView grid;  // no voxels: nothing to trace (no transfer function)
    SurfaceWalkParams par;
    RayOrigin origin;
    bool nearest;
    uint32_t max_steps;
};

template <SurfaceMode Mode>
WalkRays walk_rays(const PassContext& ctx)
{
    constexpr bool boundary = Mode == SurfaceMode::boundary;
    const SettingsSnapshot& s = ctx.settings;
    const float* h = ctx.frame.half_vector;
    WalkRays r{};
    r.par =
        surface_walk_params(s, {h[0], h[1], h[2]}, boundary && s.get(rbs_alpha_correction) != 0, ctx.opacity);
    r.nearest = s.get(interpolation) == 0;
    r.max_steps = s.get(max_ray_steps);
    // A sample of opacity 0 changes nothing: blocks that hold none other are
    // crossed like air.
    r.grid = ctx.colors && ctx.opacity ? ctx.skip->opacity().apply(ctx.grid) : GridView{};
    r.origin = ray_origin(ctx.camera());
    return r;
}

template <SurfaceMode Mode, bool Nearest>
RayComposite walk_refine_ray(VoxelWalk& walk, const WalkRays& r)
{
    SurfaceWalkKernel<Mode, Nearest> k{r.grid, r.par};
    if (r.par.correction)
        voxel_walk<StepLimit::refine, WalkTrack::previous_crossing>(walk, r.grid, r.max_steps, k);
    else
        voxel_walk<StepLimit::refine>(walk, r.grid, r.max_steps, k);
    return k.acc;
}

template <SurfaceMode Mode>
RayComposite trace_walk(const WalkRays& r, const float* dir)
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
    const auto trace = [](const WalkRays& r, const float* dir) { return trace_walk<Mode>(r, dir); };
    const auto put = [](RenderImage& img, uint32_t x, uint32_t y, const RayComposite& acc) {
        img.color[static_cast<size_t>(y) * img.width + x] = outcome_pixel<faint_product(Mode)>(acc);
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
