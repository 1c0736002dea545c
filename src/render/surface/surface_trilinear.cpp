// Trilinear refinement of the two surface modes: every pixel marched at the
// sample distance, each sample interpolated from its eight corners, gated by
// the interpolated corner opacity, classified by its mode (region boundary or
// contour with the additional surfaces), lit after or before interpolation,
// and composited front to back. One march and one kernel; the classification
// is the template parameter.
#include "common/frame.h"
#include "common/settings.h"
#include "render/core/block_rules.h"
#include "render/core/compositing.h"
#include "render/core/ray.h"
#include "render/core/refine.h"
#include "render/core/trilinear.h"
#include "render/surface/ray_band.h"
#include "render/surface/surface.h"
#include "render/surface/surface_present.h"
#include "render/surface/surface_trilinear_kernel.h"
#include "volume/grid.h"

namespace {

template <class Classifier, bool PreShading>
void composite_trilinear_rows(const RenderCall& call)
{
    const RayOrigin origin = ray_origin(call.camera);
    // The march crosses runs of blocks of opacity 0 as it crosses air, and
    // with their reach it needs fewer tests of the block it is in.
    const RuledBlocks blocks(current_grid(call.volume), densities_with_opacity(), true);
    const auto trace = [&](const float* dir) {
        // Settings as this ray finds them; they change only between pumps.
        const Classifier classify = Classifier::current();
        const GridView grid = blocks.apply(current_grid(call.volume));
        SurfaceTrilinearKernel<Classifier, PreShading> k{
            grid, classify, {half_vector[0], half_vector[1], half_vector[2]}, use_occlusion != 0};
        float start[3];
        k.prefetch.step = march_step(dir, sample_distance);
        if (tf_colors && tf_opacity && march_grid_ready(grid) && ray_start(origin, dir, start))
            trilinear_march<MarchPrefetch::voxels_and_gradients>(grid, start, dir, sample_distance,
                                                                 march_sample_limit(), k);
        return k.acc.met ? apply_faint_whisps<faint_product(Classifier::mode)>(k.acc.color, k.acc.opacity) : 0u;
    };
    RayBand band;
    const auto cast = [&](uint32_t x, uint32_t y, const float* dir) {
        RenderImage& img = *call.image;
        img.color[static_cast<size_t>(y) * img.width + x] =
            band.cast(call, x, y, dir, trace, [](uint32_t, uint32_t) { return true; });
    };
    RefinePolicy policy{};
    policy.rows = PumpRows::every;
    policy.pump_pixels = true;
    policy.stop_on_colorsel = true;
    refine_rows(call, policy, cast);
}

template <class Classifier>
void surface_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const Camera& cam)
{
    const RenderCall call{image, voxels, cam};
    const uint32_t generation = buffer_generation;
    if (pre_shading)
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
