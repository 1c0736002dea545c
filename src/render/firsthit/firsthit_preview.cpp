// First-hit preview: the adaptive preview with first-hit rays, nearest voxels for
// interpolation 0 and face-crossing samples otherwise (trilinear previews like
// face-crossing). Missed pixels show the paper when the pencil sketch is on,
// shifted by the paper offsets that only the preview applies.
#include "common/frame.h"
#include "render/core/pass_context.h"
#include "render/core/present.h"
#include "render/core/preview.h"
#include "render/core/ray.h"
#include "render/core/render.h"
#include "render/core/traced_preview.h"
#include "render/core/voxel_walk.h"
#include "render/core/walk_rules.h"
#include "render/firsthit/depth_edges.h"
#include "render/firsthit/firsthit_kernels.h"
#include "render/firsthit/firsthit_rays.h"
#include "render/firsthit/firsthit_shading.h"
#include "render/firsthit/toon_pencil.h"
#include "volume/grid.h"

namespace {

// The look of the running preview's context, for the fill and finish steps
// the skeleton calls by plain function pointer (main thread, like them).
FirstHitLook preview_look{};

uint32_t paper_at(uint32_t x, uint32_t y)
{
    return paper_texel(static_cast<int32_t>(x), static_cast<int32_t>(y), preview_look.paper_x,
                       preview_look.paper_y);
}

void finish_firsthit_preview(RenderImage& image)
{
    if (preview_look.edges)
        overlay_depth_edges(image, screen);
    else
        present_image(image);
}

// What one preview ray found, before the pixel it lands on is read. A
// face-crossing ray that hit nothing records a depth as walked, or (taken
// where an earlier fill left a colour) with its last skipped run replayed.
struct PreviewHit {
    PreviewReach reach = PreviewReach::walked;
    bool hit = false;
    uint32_t color = 0;
    uint32_t depth = 0;  // of a nearest hit
    bool depth_set[2] = {false, false};
    uint32_t depth_at[2] = {0, 0};
    Vec3 hit_dir{};  // of a face-crossing hit
};

PreviewHit trace_preview(const FirstHitWalkRays& r, uint32_t x, uint32_t y, const float* dir, uint32_t skip)
{
    PreviewHit out;
    VoxelWalk walk;
    out.reach = start_preview_walk<SubdivisionReach::skip_first>(walk, r.grid, r.ready, r.origin, dir, skip);
    if (out.reach != PreviewReach::walked) return out;
    if (r.nearest) {
        NearestKernel k{r.grid, r.iso, r.shading.colors, r.face_shade};
        voxel_walk<StepLimit::preview>(walk, r.skipping, r.steps, k);
        out.hit = k.hit;
        out.color = k.color;
        out.depth = depth_from_t(k.t);
        return out;
    }
    FaceCrossingKernel<FirstHitPass::preview> k{r.grid, r.iso, static_cast<int32_t>(x),
                                                static_cast<int32_t>(y), r.shading};
    voxel_walk<StepLimit::preview>(walk, r.skipping, r.steps, k);
    out.hit = k.hit;
    out.color = k.color;
    out.hit_dir = k.hit_dir;
    out.depth_set[0] = out.depth_set[1] = k.depth_set;
    out.depth_at[0] = out.depth_at[1] = depth_from_t(k.depth_t);
    if (!k.hit) {
        k.settle();
        out.depth_set[1] = k.depth_set;
        out.depth_at[1] = depth_from_t(k.depth_t);
    }
    return out;
}

}  // namespace

void render_firsthit_preview(RenderImage* image, const VoxelWord* voxels, const float* pos,
                             const float* forward, const float* up, const float* strafe)
{
    const RenderCall call = make_render_call(image, voxels, pos, forward, up, strafe);
    const PassContext ctx = take_pass_context(call, nullptr);
    const FirstHitWalkRays rays = first_hit_walk_rays(ctx);
    preview_look = first_hit_look(ctx.settings);
    const bool pencil = preview_look.pencil;

    const auto put = [&](RenderImage& img, uint32_t x, uint32_t y, const PreviewHit& hit) {
        const size_t i = static_cast<size_t>(y) * img.width + x;
        if (hit.reach == PreviewReach::missed_box) {
            img.color[i] = pencil ? paper_at(x, y) : 0u;
            img.depth[i] = NO_HIT_DEPTH;
            return;
        }
        if (hit.reach == PreviewReach::not_walked) {
            // Nothing sampled: the depth stays as it is.
            if (pencil && img.color[i] == 0) img.color[i] = paper_at(x, y);
            return;
        }
        if (rays.nearest) {
            if (hit.hit) {
                img.color[i] = hit.color;
                img.depth[i] = hit.depth;
            }
        } else {
            // Every hit sets the shared view, in pixel order; the last one stands.
            if (hit.hit) update_hit_view(hit.hit_dir);
            // The depth of a face-crossing hit is that of the sample before it
            // (a hit brings the records up to date itself). A miss keeps its
            // depth only where an earlier fill left a colour; elsewhere the
            // depth below is overwritten, so no skipped run is replayed for it.
            const int settled = !hit.hit && img.color[i] != 0 ? 1 : 0;
            if (hit.depth_set[settled]) img.depth[i] = hit.depth_at[settled];
            if (hit.hit) img.color[i] = hit.color;
        }
        // A black hit counts as a miss.
        if (img.color[i] == 0) {
            img.depth[i] = NO_HIT_DEPTH;
            if (pencil) img.color[i] = paper_at(x, y);
        }
    };

    const PreviewSettings s = preview_settings(ctx.settings);
    const uint8_t t = s.tolerance;
    PreviewParams params{};
    params.grid = 16;
    params.min_block = s.min_block;
    params.tolerance[0] = static_cast<uint8_t>(t >> 2);
    params.tolerance[1] = static_cast<uint8_t>(t >> 1);
    params.tolerance[2] = t;
    params.replicate_depth = true;
    params.empty_color = pencil ? paper_at : nullptr;
    params.finish = finish_firsthit_preview;
    params.level_start = LevelStart::axes_summed;
    preview_traced<PreviewHit>(*image, call.camera, params, rays, trace_preview, put);
}
