// First-hit refinement for nearest and face-crossing sampling: one ray per pixel
// from REFINE_START_T, with the preview's kernels but a five-halving bisection
// and the t of the hitting visit as depth. It pumps on odd rows; a stop redraws
// the preview, so what stays on screen is always a whole image.
#include "common/frame.h"
#include "common/settings.h"
#include "render/core/depth_edges.h"
#include "render/core/firsthit_kernels.h"
#include "render/core/present.h"
#include "render/core/ray.h"
#include "render/core/refine.h"
#include "render/core/render.h"
#include "render/core/toon_pencil.h"
#include "render/core/voxel_walk.h"
#include "render/core/walk_rules.h"
#include "volume/grid.h"

void render_firsthit_refine(RenderImage* image, const VoxelWord* voxels, const float* pos,
                            const float* forward, const float* up, const float* strafe)
{
    const RenderCall call = make_render_call(image, voxels, pos, forward, up, strafe);
    const RayOrigin origin = ray_origin(call.camera);
    WalkRuleBlocks rule(WalkRule::at_isovalue);
    uint64_t pumps_seen = refine_pumps - 1;
    GridView grid{};

    const auto cast = [&](uint32_t x, uint32_t y, const float* dir) {
        // Settings and tables as this ray finds them; a pump between rows may
        // have replaced any of them (and then the pass has stopped).
        const uint32_t iso = isovalue.load(std::memory_order_relaxed);
        const bool nearest = interpolation == 0;
        if (pumps_seen != refine_pumps) {
            pumps_seen = refine_pumps;
            grid = tf_colors ? current_grid(voxels) : GridView{};
        }
        const bool ready = grid.voxels != nullptr && (nearest || grid.gradients != nullptr);
        bool hit = false;
        uint32_t color = 0;
        int64_t t = 0;
        float start[3];
        VoxelWalk walk;
        if (ready && ray_start(origin, dir, start) &&
            begin_walk(walk, grid, start, dir, start, REFINE_START_T)) {
            if (nearest) {
                NearestKernel k{grid, iso};
                voxel_walk<StepLimit::refine>(walk, rule.view(grid, iso, false), max_ray_steps, k);
                hit = k.hit, color = k.color, t = k.t;
            } else {
                FaceCrossingKernel<FirstHitPass::refine> k{grid, iso, static_cast<int32_t>(x),
                                                           static_cast<int32_t>(y)};
                voxel_walk<StepLimit::refine>(walk, rule.view(grid, iso, false), max_ray_steps, k);
                hit = k.hit, color = k.color, t = k.t;
            }
        }
        RenderImage& img = *call.image;
        const size_t i = static_cast<size_t>(y) * img.width + x;
        img.color[i] =
            hit ? color : firsthit_background(static_cast<int32_t>(x), static_cast<int32_t>(y), 0, 0);
        if (edge_detection) img.depth[i] = hit ? depth_from_t(t) : NO_HIT_DEPTH;
    };

    RefinePolicy policy{};
    policy.rows = PumpRows::odd;
    if (refine_rows(call, policy, cast)) {
        if (edge_detection)
            overlay_depth_edges(*call.image, screen);
        else
            present_image(*call.image);
        return;
    }
    // Stopped: redraw the preview with the camera and settings as the pump left
    // them, on the buffers that are current now, then show its colours once
    // more without edge lines. The grid is taken afresh for the same reason.
    clear_color_and_depth(*call.image);
    render_firsthit_preview(call.image, volume, pos, forward, up, strafe);
    present_image(*call.image);
}
