// Trilinear refinement of the two surface modes: every pixel marched at the
// sample distance, each sample interpolated from its eight corners, gated by
// the interpolated corner opacity, classified by its mode (region boundary or
// contour with the additional surfaces), lit after or before interpolation,
// and composited front to back. One march and one kernel; the classification
// is the template parameter.
#include "common/frame.h"
#include "render/core/compositing.h"
#include "render/core/march_cell.h"
#include "render/core/pass_context.h"
#include "render/core/ray.h"
#include "render/core/refine.h"
#include "render/core/traced_rows.h"
#include "render/surface/surface.h"
#include "render/surface/surface_present.h"
#include "render/surface/surface_trilinear_kernel.h"
#include "volume/grid.h"

namespace {

// What the rays of one pass context read.
template <class Classifier>
struct MarchRays {
    GridView grid;
    Classifier classify;
    Vec3 half;
    Light light;
    RayOrigin origin;
    float distance;      // sample_distance
    float sample_limit;  // march_sample_limit of the context's settings
    bool faint;          // faint_whisps
    bool ready;          // a transfer function and a grid to march
};

template <class Classifier>
MarchRays<Classifier> march_rays(const PassContext& ctx)
{
    const SettingsSnapshot& s = ctx.settings;
    const float* h = ctx.frame.half_vector;
    MarchRays<Classifier> r{};
    r.classify = Classifier::from(s, ctx.opacity);
    r.half = {h[0], h[1], h[2]};
    r.light = light_from(s);
    const MarchSettings march = march_settings(s);
    r.distance = march.distance;
    r.sample_limit = march.sample_limit;
    r.faint = march.faint;
    // The march crosses runs of blocks of opacity 0 as it crosses air, and
    // with their reach it needs fewer tests of the block it is in.
    r.grid = ctx.skip->opacity().apply(ctx.grid);
    r.ready = ctx.colors && ctx.opacity && march_grid_ready(r.grid);
    r.origin = ray_origin(ctx.camera());
    return r;
}

template <class Classifier, bool PreShading>
RayComposite trace_march(const MarchRays<Classifier>& r, const float* dir)
{
    SurfaceTrilinearKernel<Classifier, PreShading> k{r.grid, r.classify, r.half, r.light.occlusion, r.light};
    float start[3];
    if (r.ready && ray_start(r.origin, dir, start))
        trilinear_march(r.grid, start, dir, r.distance, r.sample_limit, k);
    return k.acc;
}

template <class Classifier, bool PreShading>
void composite_trilinear_rows(const RenderCall& call)
{
    const auto trace = [](const MarchRays<Classifier>& r, const float* dir) {
        return trace_march<Classifier, PreShading>(r, dir);
    };
    const auto put = [](RenderImage& img, uint32_t x, uint32_t y, const RayComposite& acc,
                        const MarchRays<Classifier>& r) {
        img.color[static_cast<size_t>(y) * img.width + x] =
            outcome_pixel<faint_product(Classifier::mode)>(acc, r.faint);
    };
    RefinePolicy policy{};
    policy.rows = PumpRows::every;
    policy.pump_pixels = true;
    policy.stop_on_colorsel = true;
    refine_traced<RayComposite>(call, policy, march_rays<Classifier>, trace, put);
}

template <class Classifier>
void surface_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const Camera& cam)
{
    const RenderCall call{image, voxels, cam};
    const uint32_t generation = buffer_generation;
    if (pre_shading_chosen())
        composite_trilinear_rows<Classifier, true>(call);
    else
        composite_trilinear_rows<Classifier, false>(call);
    present_surface_pass(*call.image, generation, PresentRule::unless_stale);
}

}  // namespace

void render_rbs_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const float* eye,
                                 const float* forward, const float* up_dir, const float* right)
{
    surface_refine_trilinear<BoundaryClassifier>(image, voxels, Camera{eye, forward, up_dir, right});
}

void render_ics_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const float* eye,
                                 const float* forward, const float* up_dir, const float* right)
{
    surface_refine_trilinear<ContourClassifier>(image, voxels, Camera{eye, forward, up_dir, right});
}
