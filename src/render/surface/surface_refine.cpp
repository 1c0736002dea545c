// Walk refinements of the two surface modes for nearest and face-crossing
// sampling. Mode 8 recasts every pixel from REFINE_START_T and corrects alpha
// for the length of ray in the voxel just left; mode 10 recasts column 0 and
// what its preview filled, from t = 0. Both pump every row, stop on a redraw
// request or the open colour dialog, and present after a stop too.
#include "common/frame.h"
#include "common/settings.h"
#include "render/core/block_rules.h"
#include "render/core/compositing.h"
#include "render/core/ray.h"
#include "render/core/refine.h"
#include "render/surface/ray_band.h"
#include "render/surface/surface.h"
#include "render/surface/surface_present.h"
#include "render/surface/surface_walk.h"
#include "volume/grid.h"

namespace {

template <SurfaceMode Mode, bool Nearest>
RayComposite walk_refine_ray(VoxelWalk& walk, const GridView& grid, const SurfaceWalkParams& par)
{
    SurfaceWalkKernel<Mode, Nearest> k{grid, par};
    if (par.correction)
        voxel_walk<StepLimit::refine, WalkTrack::previous_crossing>(walk, grid, max_ray_steps, k);
    else
        voxel_walk<StepLimit::refine>(walk, grid, max_ray_steps, k);
    return k.acc;
}

template <SurfaceMode Mode>
void surface_refine(RenderImage* image, const VoxelWord* voxels, const Camera& cam)
{
    const RenderCall call{image, voxels, cam};
    const RayOrigin origin = ray_origin(cam);
    const uint32_t generation = buffer_generation;
    constexpr bool boundary = Mode == SurfaceMode::boundary;
    // A sample of opacity 0 changes nothing: blocks that hold none other are
    // crossed like air.
    const RuledBlocks blocks(tf_colors && tf_opacity ? current_grid(voxels) : GridView{},
                             densities_with_opacity(), true);

    const auto trace = [&](const float* dir) {
        // Settings and tables as this ray finds them: a pump between rows may
        // have replaced any of them (and then the pass has stopped).
        const SurfaceWalkParams par = current_surface_walk_params(boundary && rbs_alpha_correction != 0);
        const bool nearest = interpolation == 0;
        const GridView grid = tf_colors && tf_opacity ? blocks.apply(current_grid(call.volume)) : GridView{};
        RayComposite acc{};
        float start[3];
        VoxelWalk walk;
        if (grid.voxels && grid.gradients && ray_start(origin, dir, start) &&
            begin_walk(walk, grid, start, dir, start, boundary ? REFINE_START_T : 0)) {
            acc = nearest ? walk_refine_ray<Mode, true>(walk, grid, par)
                          : walk_refine_ray<Mode, false>(walk, grid, par);
        }
        return acc.met ? apply_faint_whisps<faint_product(Mode)>(acc.color, acc.opacity) : 0u;
    };
    // Mode 10 casts only what needs a recast; the others keep the preview's.
    const auto wanted = [&](uint32_t x, uint32_t y) { return boundary || needs_recast(*call.image, x, y); };
    RayBand band;
    const auto cast = [&](uint32_t x, uint32_t y, const float* dir) {
        RenderImage& img = *call.image;
        img.color[static_cast<size_t>(y) * img.width + x] = band.cast(call, x, y, dir, trace, wanted);
    };

    RefinePolicy policy{};
    policy.rows = PumpRows::every;
    policy.stop_on_colorsel = true;
    policy.recast_only = !boundary;
    refine_rows(call, policy, cast);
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
