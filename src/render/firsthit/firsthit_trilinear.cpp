// First-hit refinement for trilinear sampling: every pixel marched at the sample
// distance, the first sample reaching the isovalue shaded (post-shading with
// the bisection, or pre-shading at the sample alone), up to four additional
// isovalues found on the same ray, and the pixel the mean of what was found.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/frame.h"
#include "render/core/block_rules.h"
#include "render/core/march_cell.h"
#include "render/core/pass_context.h"
#include "render/core/present.h"
#include "render/core/ray.h"
#include "render/core/refine.h"
#include "render/core/render.h"
#include "render/core/traced_rows.h"
#include "render/core/voxel_walk.h"
#include "render/firsthit/depth_edges.h"
#include "render/firsthit/firsthit_rays.h"
#include "render/firsthit/firsthit_shading.h"
#include "render/firsthit/toon_pencil.h"
#include "volume/grid.h"

namespace {

constexpr unsigned FIRSTHIT_TRI_FIELDS = SAMPLE_DENSITY | SAMPLE_OCCLUSION | SAMPLE_GRADIENT;

// One surface looked for along a ray: its isovalue and, once found, its colour.
struct SurfaceSearch {
    uint32_t iso = 0;
    bool found = false;
    StyledPoint point{};
};

// Per-ray state of the trilinear first-hit kernel. Every sample is taken for
// its density only; occlusion and gradient are interpolated just for the
// samples a surface is shaded from. A sample below every isovalue still looked
// for finds nothing, so blocks whose densities all lie below the lowest of
// them are crossed without samples.
template <bool PreShading>
struct TrilinearFirstHitKernel {
    TrilinearFirstHitKernel(const GridView& g, const SurfaceShading& s, Vec3 d, Vec3 h)
        : grid(g), shading(s), dir(d), half(h)
    {
    }

    const GridView& grid;
    const SurfaceShading& shading;
    Vec3 dir;
    Vec3 half;  // pre-shading only: the half vector the pass found
    SurfaceSearch main;
    SurfaceSearch extra[EXTRA_SURFACES];
    bool extra_on[EXTRA_SURFACES] = {};
    int extra_wanted = 0;
    int extra_found = 0;
    uint32_t lowest_iso = 0;  // of the surfaces not found yet
    float lowest_level = 0.0f;
    // The sample before the current one, for the bisection of post-shading:
    // every surface still looked for lay above it there, so it is the same
    // for all of them. Its cell follows from the position.
    bool have_prev = false;
    float prev_p[3] = {0.0f, 0.0f, 0.0f};

    // Sets the lowest isovalue of the surfaces still looked for.
    void update_lowest()
    {
        uint32_t lowest = UINT32_MAX;
        if (!main.found) lowest = main.iso;
        for (int k = 0; k < EXTRA_SURFACES; ++k)
            if (extra_on[k] && !extra[k].found) lowest = std::min(lowest, extra[k].iso);
        lowest_iso = lowest;
        lowest_level = static_cast<float>(lowest);
    }

    uint32_t skip_below() const { return lowest_iso; }

    void resume_after(const float* p) { remember(p); }

    void remember(const float* p)
    {
        if constexpr (!PreShading) {
            prev_p[0] = p[0];
            prev_p[1] = p[1];
            prev_p[2] = p[2];
            have_prev = true;
        }
    }

    SampleFields full_sample(const float* p, const uint32_t* i) const
    {
        return trilinear_sample<FIRSTHIT_TRI_FIELDS>(grid, p, i);
    }

    StyledPoint shade(const SurfaceSearch& s, const SampleFields& c) const
    {
        if constexpr (PreShading) {
            return {pre_shade_surface(shading, normalize_floor({c.gx, c.gy, c.gz}), s.iso, half), 0};
        } else {
            if (!have_prev) return shade_surface_point(shading, c, nullptr, s.iso, dir, 5);
            const uint32_t prev_i[3] = {march_cell(prev_p[0]), march_cell(prev_p[1]), march_cell(prev_p[2])};
            const SampleFields q = full_sample(prev_p, prev_i);
            return shade_surface_point(shading, c, &q, s.iso, dir, 5);
        }
    }

    // The sample reached some isovalue: shades every surface it found; false
    // when no surface is left to look for.
    bool found_at(float density, const float* p, const uint32_t* i)
    {
        bool have_c = false;
        SampleFields c{};
        const auto full = [&]() -> const SampleFields& {
            if (!have_c) c = full_sample(p, i), have_c = true;
            return c;
        };
        // Written as "not below" so that only a sample below the isovalue
        // passes the surface by.
        const auto reaches = [&](const SurfaceSearch& s) { return !(density < static_cast<float>(s.iso)); };
        if (!main.found && reaches(main)) {
            main.point = shade(main, full());
            main.found = true;
        }
        for (int k = 0; k < EXTRA_SURFACES; ++k)
            if (extra_on[k] && !extra[k].found && reaches(extra[k])) {
                extra[k].point = shade(extra[k], full());
                extra[k].found = true;
                ++extra_found;
            }
        update_lowest();
        if (main.found && extra_found == extra_wanted) return false;
        remember(p);
        return true;
    }

    using Cell = MarchCell<CELL_DENSITY>;

    bool operator()(const float* p, const uint32_t* i, Cell& cell)
    {
        const float density = trilinear_density(grid, p, i, cell);
        if (density < lowest_level) {
            remember(p);
            return true;
        }
        return found_at(density, p, i);
    }

    bool any_found() const { return main.found || extra_found > 0; }

    // The surfaces found, main first: their mean colour, or their pencil
    // marks for the pixel to take the mean of.
    void found_into(FirstHitRay& ray) const
    {
        ray.hit = true;
        ray.view_set = !PreShading;
        ray.hit_dir = dir;
        ColorMean mean;
        int n = 0;
        const auto add = [&](const StyledPoint& p) {
            mean.add(p.color);
            ray.marks[n++] = p.mark;
        };
        if (main.found) add(main.point);
        for (int k = 0; k < EXTRA_SURFACES; ++k)
            if (extra_on[k] && extra[k].found) add(extra[k].point);
        ray.color = mean.value();
    }
};

// What the marches of one pass context read.
struct MarchRays {
    GridView grid;
    SurfaceShading shading;
    Vec3 half;  // the half vector the pass found, for pre-shading
    RayOrigin origin;
    uint32_t iso;
    uint32_t extra_iso[EXTRA_SURFACES];
    bool extra_on[EXTRA_SURFACES];
    float distance;      // sample_distance
    float sample_limit;  // march_sample_limit of the context's settings
    bool ready;          // a colour table and a grid to march
};

template <bool PreShading>
FirstHitRay trace_march(const MarchRays& r, const float* dir)
{
    FirstHitRay ray;
    float start[3];
    ray.entered = ray_start(r.origin, dir, start);
    if (!ray.entered) return ray;
    TrilinearFirstHitKernel<PreShading> k(r.grid, r.shading, {dir[0], dir[1], dir[2]}, r.half);
    k.main.iso = r.iso;
    for (int s = 0; s < EXTRA_SURFACES; ++s) {
        k.extra_on[s] = r.extra_on[s];
        k.extra[s].iso = r.extra_iso[s];
        k.extra_wanted += k.extra_on[s];
    }
    k.update_lowest();
    if (r.ready) trilinear_march(k.grid, start, dir, r.distance, r.sample_limit, k);
    if (k.any_found()) k.found_into(ray);
    return ray;
}

template <bool PreShading>
bool refine_trilinear_rows(const RenderCall& call, FirstHitLook& look)
{
    // The half vector of the pass's first context: a render nested in a pump
    // may set another one while the pass runs on.
    bool first = true;
    Vec3 half{};
    const auto rays = [&first, &half, &look](const PassContext& ctx) {
        const SettingsSnapshot& s = ctx.settings;
        if (first) {
            const float* h = ctx.frame.half_vector;
            half = {h[0], h[1], h[2]};
            first = false;
        }
        MarchRays r{};
        r.grid = ctx.grid;
        // The march jumps whole regions of air as far as they reach.
        if (const std::vector<uint8_t>& room = ctx.skip->air_room(); !room.empty())
            r.grid.block_room = room.data();
        r.shading = shading_from(s, ctx.colors);
        r.half = half;
        r.origin = ray_origin(ctx.camera());
        const FirstHitSurfaces surfaces = first_hit_surfaces(s);
        r.iso = surfaces.iso;
        std::copy_n(surfaces.extra_on, EXTRA_SURFACES, r.extra_on);
        std::copy_n(surfaces.extra_iso, EXTRA_SURFACES, r.extra_iso);
        const MarchSettings march = march_settings(s);
        r.distance = march.distance;
        r.sample_limit = march.sample_limit;
        look = first_hit_look(s);
        r.ready = ctx.colors && march_grid_ready(r.grid);
        return r;
    };
    // Every word put was traced under the look of the current context.
    const auto put = [&look](RenderImage& img, uint32_t x, uint32_t y, const FirstHitRay& ray,
                             PassFrame& frame) {
        const int32_t px = static_cast<int32_t>(x);
        const int32_t py = static_cast<int32_t>(y);
        const size_t i = static_cast<size_t>(y) * img.width + x;
        if (ray.hit) {
            img.color[i] = hit_color(ray, px, py);
            if (look.edges) img.depth[i] = static_cast<uint32_t>(REFINE_START_T);
        } else {
            img.color[i] = firsthit_background(look.pencil, px, py, 0, 0);
            // A ray that missed the box keeps the cleared depth.
            if (look.edges && ray.entered) img.depth[i] = NO_HIT_DEPTH;
        }
        set_ray_hit_view(ray, frame);
    };
    RefinePolicy policy{};
    policy.rows = PumpRows::every;
    policy.stop_on_colorsel = true;
    return refine_traced<FirstHitRay>(call, policy, rays, trace_march<PreShading>, put);
}

}  // namespace

void render_firsthit_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const float* pos,
                                      const float* forward, const float* up, const float* strafe)
{
    const RenderCall call = make_render_call(image, voxels, pos, forward, up, strafe);
    const uint32_t generation = buffer_generation;
    FirstHitLook look{};
    const bool finished = pre_shading_chosen() ? refine_trilinear_rows<true>(call, look)
                                               : refine_trilinear_rows<false>(call, look);
    if (finished && look.edges) {
        overlay_depth_edges(*call.image, screen);
        return;
    }
    // Buffers a pump replaced hold nothing of this pass: leave the screen alone.
    if (buffer_generation == generation) present_unless_changed(*call.image);
}
