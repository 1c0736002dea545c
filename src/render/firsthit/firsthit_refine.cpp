// First-hit refinement for nearest and face-crossing sampling: one ray per pixel
// from REFINE_START_T, with the preview's kernels but a five-halving bisection
// and the t of the hitting visit as depth. It pumps on odd rows; a stop redraws
// the preview, so what stays on screen is always a whole image.
#include "common/frame.h"
#include "render/core/pass_context.h"
#include "render/core/present.h"
#include "render/core/ray.h"
#include "render/core/refine.h"
#include "render/core/render.h"
#include "render/core/traced_rows.h"
#include "render/core/voxel_walk.h"
#include "render/core/walk_rules.h"
#include "render/firsthit/depth_edges.h"
#include "render/firsthit/firsthit_kernels.h"
#include "render/firsthit/firsthit_rays.h"
#include "render/firsthit/toon_pencil.h"
#include "volume/grid.h"

namespace {

FirstHitRay trace_walk(const FirstHitWalkRays& r, const float* dir)
{
    FirstHitRay ray;
    float start[3];
    VoxelWalk walk;
    if (!r.ready || !ray_start(r.origin, dir, start) ||
        !begin_walk(walk, r.grid, start, dir, start, REFINE_START_T))
        return ray;
    if (r.nearest) {
        NearestKernel k{r.grid, r.iso, r.shading.colors, r.face_shade};
        voxel_walk<StepLimit::refine>(walk, r.skipping, r.steps, k);
        ray.hit = k.hit, ray.color = k.color, ray.depth = depth_from_t(k.t);
        return ray;
    }
    // The hatching is placed at the pixel later, so (0, 0) here.
    FaceCrossingKernel<FirstHitPass::refine> k{r.grid, r.iso, 0, 0, r.shading};
    voxel_walk<StepLimit::refine>(walk, r.skipping, r.steps, k);
    ray.hit = k.hit, ray.depth = depth_from_t(k.t);
    if (k.hit) {
        ray.color = k.point.color;
        ray.marks[0] = k.point.mark;
        ray.hit_dir = k.hit_dir;
        ray.view_set = true;
    }
    return ray;
}

}  // namespace

void render_firsthit_refine(RenderImage* image, const VoxelWord* voxels, const float* pos,
                            const float* forward, const float* up, const float* strafe)
{
    const RenderCall call = make_render_call(image, voxels, pos, forward, up, strafe);
    // The look of the current context: every word put was traced under it.
    FirstHitLook look{};
    const auto rays = [&look](const PassContext& ctx) {
        look = first_hit_look(ctx.settings);
        return first_hit_walk_rays(ctx);
    };
    const auto put = [&look](RenderImage& img, uint32_t x, uint32_t y, const FirstHitRay& ray,
                             PassFrame& frame) {
        const int32_t px = static_cast<int32_t>(x);
        const int32_t py = static_cast<int32_t>(y);
        const size_t i = static_cast<size_t>(y) * img.width + x;
        img.color[i] = ray.hit ? hit_color(ray, px, py) : firsthit_background(look.pencil, px, py, 0, 0);
        if (look.edges) img.depth[i] = ray.hit ? ray.depth : NO_HIT_DEPTH;
        set_ray_hit_view(ray, frame);
    };

    RefinePolicy policy{};
    policy.rows = PumpRows::odd;
    const bool finished = refine_traced<FirstHitRay>(call, policy, rays, trace_walk, put);
    if (finished) {
        if (look.edges)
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
