// First-hit preview: the adaptive preview with first-hit rays, nearest voxels for
// interpolation 0 and face-crossing samples otherwise (trilinear previews like
// face-crossing). Missed pixels show the paper when the pencil sketch is on,
// shifted by the paper offsets that only the preview applies.
#include "common/frame.h"
#include "common/settings.h"
#include "render/core/depth_edges.h"
#include "render/core/firsthit_kernels.h"
#include "render/core/firsthit_shading.h"
#include "render/core/pass_context.h"
#include "render/core/present.h"
#include "render/core/preview.h"
#include "render/core/ray.h"
#include "render/core/render.h"
#include "render/core/toon_pencil.h"
#include "render/core/voxel_walk.h"
#include "render/core/walk_rules.h"
#include "volume/grid.h"

namespace {

uint32_t paper_at(uint32_t x, uint32_t y)
{
    return paper_texel(static_cast<int32_t>(x), static_cast<int32_t>(y), paper_offset_x, paper_offset_y);
}

void finish_firsthit_preview(RenderImage& image)
{
    if (edge_detection)
        overlay_depth_edges(image, screen);
    else
        present_image(image);
}

}  // namespace

void render_firsthit_preview(RenderImage* image, const VoxelWord* voxels, const float* pos,
                             const float* forward, const float* up, const float* strafe)
{
    const RenderCall call = make_render_call(image, voxels, pos, forward, up, strafe);
    const RayOrigin origin = ray_origin(call.camera);
    RenderImage& img = *image;
    // The preview never pumps, so settings and tables hold for the whole call.
    const uint32_t iso = isovalue.load(std::memory_order_relaxed);
    const bool nearest = interpolation == 0;
    const bool pencil = pencil_sketch != 0;
    const GridView grid = tf_colors ? current_grid(voxels) : GridView{};
    const bool ready = grid.voxels != nullptr && (nearest || grid.gradients != nullptr);
    const uint32_t steps = max_ray_steps;
    // Blocks below the isovalue cannot stop a ray; the kernels still read
    // the grid as it is. The refinements' table, kept between renders.
    const GridView skipping = grid.voxels ? current_skip_tables(grid).isovalue(iso).apply(grid) : grid;
    const SurfaceShading shading = current_surface_shading();

    const auto cast = [&](uint32_t x, uint32_t y, const float* dir, uint32_t skip) {
        const size_t i = static_cast<size_t>(y) * img.width + x;
        float start[3];
        if (!ray_start(origin, dir, start)) {
            img.color[i] = pencil ? paper_at(x, y) : 0u;
            img.depth[i] = NO_HIT_DEPTH;
            return;
        }
        float p0[3];
        int64_t t0;
        subdivision_start<SubdivisionReach::skip_first>(start, dir, skip, p0, t0);
        VoxelWalk walk;
        if (!ready || !begin_walk(walk, grid, start, dir, p0, t0)) {
            // Nothing sampled: the depth stays as it is.
            if (pencil && img.color[i] == 0) img.color[i] = paper_at(x, y);
            return;
        }
        if (nearest) {
            NearestKernel k{grid, iso};
            voxel_walk<StepLimit::preview>(walk, skipping, steps, k);
            if (k.hit) {
                img.color[i] = k.color;
                img.depth[i] = depth_from_t(k.t);
            }
        } else {
            FaceCrossingKernel<FirstHitPass::preview> k{grid, iso, static_cast<int32_t>(x),
                                                        static_cast<int32_t>(y), shading};
            voxel_walk<StepLimit::preview>(walk, skipping, steps, k);
            // Every hit sets the shared view; the last one stands.
            if (k.hit) update_hit_view(k.hit_dir);
            // The depth of a face-crossing hit is that of the sample before it
            // (a hit brings the records up to date itself). A miss keeps its
            // depth only where an earlier fill left a colour; elsewhere the
            // depth below is overwritten, so no skipped run is replayed for it.
            if (!k.hit && img.color[i] != 0) k.settle();
            if (k.depth_set) img.depth[i] = depth_from_t(k.depth_t);
            if (k.hit) img.color[i] = k.color;
        }
        // A black hit counts as a miss.
        if (img.color[i] == 0) {
            img.depth[i] = NO_HIT_DEPTH;
            if (pencil) img.color[i] = paper_at(x, y);
        }
    };

    const uint8_t t = preview_tolerance;
    PreviewParams params{};
    params.grid = 16;
    params.min_block = preview_min_block;
    params.tolerance[0] = static_cast<uint8_t>(t >> 2);
    params.tolerance[1] = static_cast<uint8_t>(t >> 1);
    params.tolerance[2] = t;
    params.replicate_depth = true;
    params.empty_color = pencil ? paper_at : nullptr;
    params.finish = finish_firsthit_preview;
    params.level_start = LevelStart::axes_summed;
    adaptive_preview(img, call.camera, params, cast);
}
