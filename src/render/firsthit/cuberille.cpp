#include "render/firsthit/cuberille.h"

#include "common/frame.h"
#include "render/core/lighting.h"
#include "render/core/pass_context.h"
#include "render/core/present.h"
#include "render/core/preview.h"
#include "render/core/ray.h"
#include "render/core/refine.h"
#include "render/core/render.h"
#include "render/core/traced_preview.h"
#include "render/core/traced_rows.h"
#include "render/core/voxel_walk.h"
#include "volume/grid.h"

namespace {

// The fixed blend weight of the face shading: 5000/32768, about 15%.
constexpr int32_t FACE_SHADE_WEIGHT = 5000;

void finish_preview(RenderImage& image)
{
    present_image(image);
}

void stop_refine(const RenderCall& call)
{
    clear_color_and_depth(*call.image);
    const Camera& c = call.camera;
    render_cuberille_preview(call.image, call.volume, c.pos, c.forward, c.up, c.strafe);
}

// What the rays of a preview or a refinement read in one pass context.
struct CuberilleRays {
    GridView grid;
    RayOrigin origin;
    uint32_t steps;  // max_ray_steps
    // What the colours read, so that a worker traces a ray into its final pixel.
    const uint32_t* colors;
    int32_t light_model;  // cuberille_light_model
};

void end_refine(const RenderCall& call)
{
    present_image(*call.image);
}

// Grid and tables as the rays of one pass context find them: only a pump
// may have replaced the data or edited the transfer function.
CuberilleRays cuberille_rays(const PassContext& ctx)
{
    const bool ready = ctx.colors && ctx.opacity;
    const CuberilleSettings s = cuberille_settings(ctx.settings);
    return {ready ? ctx.skip->cuberille().apply(ctx.grid) : GridView{}, ray_origin(ctx.camera()), s.steps,
            ctx.colors, s.light_model};
}

// What one preview ray found, before the pixel it lands on is read.
struct PreviewHit {
    PreviewReach reach;
    bool hit;
    uint32_t color;
    uint32_t depth;
};

PreviewHit trace_preview(const CuberilleRays& r, uint32_t, uint32_t, const float* dir, uint32_t skip)
{
    float start[3];
    float p0[3];
    int64_t t0;
    if (!ray_start(r.origin, dir, start)) return {PreviewReach::missed_box, false, 0u, 0u};
    subdivision_start<SubdivisionReach::skip_first>(start, dir, skip, p0, t0);
    const CuberilleHit ray = cuberille_ray<StepLimit::preview>(r.grid, start, dir, p0, t0, r.steps);
    if (!ray.started) return {PreviewReach::not_walked, false, 0u, 0u};
    if (ray.end != WalkEnd::hit) return {PreviewReach::walked, false, 0u, 0u};
    return {PreviewReach::walked, true, cuberille_color(r.colors, r.light_model, ray.word, ray.face),
            depth_from_t(ray.t)};
}

}  // namespace

uint32_t cuberille_face_shade(uint32_t color, int32_t face)
{
    if (face == 1) return color;
    if (face == 2) return lerp_color_fixed(color, 0x00ffffffu, FACE_SHADE_WEIGHT);
    return lerp_color_fixed(color, 0u, FACE_SHADE_WEIGHT);
}

uint32_t cuberille_color(const uint32_t* colors, int32_t light_model, VoxelWord word, int32_t face)
{
    if (light_model == 0) return colors[word & DENSITY_MASK];
    if (light_model == 1) return cuberille_face_shade(colors[word & DENSITY_MASK], face);
    return ((word >> OCCLUSION_SHIFT) & 0xffu) * 0x010101u;
}

void render_cuberille_preview(RenderImage* image, const VoxelWord* voxels, const float* pos,
                              const float* forward, const float* up, const float* strafe)
{
    const RenderCall call = make_render_call(image, voxels, pos, forward, up, strafe);
    const PassContext ctx = take_pass_context(call, nullptr);
    const CuberilleRays rays = cuberille_rays(ctx);
    const auto put = [](RenderImage& img, uint32_t x, uint32_t y, const PreviewHit& hit) {
        const size_t i = static_cast<size_t>(y) * img.width + x;
        if (hit.reach == PreviewReach::missed_box) {
            mark_box_miss(img, i);
            return;
        }
        if (hit.reach == PreviewReach::not_walked) return;
        if (hit.hit) {
            img.color[i] = hit.color;
            img.depth[i] = hit.depth;
            img.flags[i] = 1;
        }
        // A miss keeps a colour an earlier fill gave the pixel; a black hit
        // is recorded like a miss, so blocks of black hits count as empty.
        if (img.color[i] == 0) {
            img.depth[i] = NO_HIT_DEPTH;
            img.flags[i] = 1;
        }
    };
    const PreviewSettings s = preview_settings(ctx.settings);
    const uint8_t t = s.tolerance;
    PreviewParams params{};
    params.grid = 8;
    params.min_block = s.min_block_cuberille;
    params.tolerance[0] = static_cast<uint8_t>(t / 8);
    params.tolerance[1] = static_cast<uint8_t>(t / 4);
    params.tolerance[2] = t;
    params.replicate_depth = false;
    params.finish = finish_preview;
    params.level_start = LevelStart::axes_summed;
    preview_traced<PreviewHit>(*image, call.camera, params, rays, trace_preview, put);
}

void render_cuberille_refine(RenderImage* image, const VoxelWord* voxels, const float* pos,
                             const float* forward, const float* up, const float* strafe)
{
    const RenderCall call = make_render_call(image, voxels, pos, forward, up, strafe);
    const auto trace = [](const CuberilleRays& r, const float* dir) -> uint32_t {
        float start[3];
        if (!ray_start(r.origin, dir, start)) return 0u;
        const CuberilleHit ray = cuberille_ray<StepLimit::refine>(r.grid, start, dir, start, 0, r.steps);
        return ray.end == WalkEnd::hit ? cuberille_color(r.colors, r.light_model, ray.word, ray.face) : 0u;
    };
    const auto put = [](RenderImage& img, uint32_t x, uint32_t y, uint32_t color) {
        img.color[static_cast<size_t>(y) * img.width + x] = color;
    };
    RefinePolicy policy{};
    policy.rows = PumpRows::odd;
    policy.on_stop = stop_refine;
    policy.on_end = end_refine;
    refine_traced<uint32_t>(call, policy, cuberille_rays, trace, put);
}
