// First-hit refinement for trilinear sampling: every pixel marched at the sample
// distance, the first sample reaching the isovalue shaded (post-shading with
// the bisection, or pre-shading at the sample alone), up to four additional
// isovalues found on the same ray, and the pixel the mean of what was found.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "render/core/block_rules.h"
#include "render/core/depth_edges.h"
#include "render/core/firsthit_shading.h"
#include "render/core/present.h"
#include "render/core/ray.h"
#include "render/core/refine.h"
#include "render/core/render.h"
#include "render/core/toon_pencil.h"
#include "render/core/trilinear.h"
#include "render/core/voxel_walk.h"
#include "volume/grid.h"

namespace {

constexpr unsigned FIRSTHIT_TRI_FIELDS = SAMPLE_DENSITY | SAMPLE_OCCLUSION | SAMPLE_GRADIENT;

// One surface looked for along a ray: its isovalue and, once found, its colour.
struct SurfaceSearch {
    uint32_t iso = 0;
    bool found = false;
    uint32_t color = 0;
};

// Per-ray state of the trilinear first-hit kernel. Every sample is taken for
// its density only; occlusion and gradient are interpolated just for the
// samples a surface is shaded from. A sample below every isovalue still looked
// for finds nothing, so blocks whose densities all lie below the lowest of
// them are crossed without samples.
template <bool PreShading>
struct TrilinearFirstHitKernel {
    TrilinearFirstHitKernel(const GridView& g, Vec3 d, Vec3 h, int32_t x, int32_t y)
        : grid(g), dir(d), half(h), px(x), py(y)
    {
    }

    const GridView& grid;
    Vec3 dir;
    Vec3 half;  // pre-shading only: the half vector the pass found
    int32_t px;
    int32_t py;
    SurfaceSearch main;
    SurfaceSearch extra[EXTRA_SURFACES];
    bool extra_on[EXTRA_SURFACES] = {};
    int extra_wanted = 0;
    int extra_found = 0;
    uint32_t lowest_iso = 0;  // of the surfaces not found yet
    float lowest_level = 0.0f;
    CellDensities cell;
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

    uint32_t shade(const SurfaceSearch& s, const SampleFields& c) const
    {
        if constexpr (PreShading) {
            return pre_shade_surface(normalize_floor({c.gx, c.gy, c.gz}), s.iso, half);
        } else {
            if (!have_prev) return shade_surface_hit(c, nullptr, s.iso, dir, px, py, 5);
            const uint32_t prev_i[3] = {march_cell(prev_p[0]), march_cell(prev_p[1]), march_cell(prev_p[2])};
            const SampleFields q = full_sample(prev_p, prev_i);
            return shade_surface_hit(c, &q, s.iso, dir, px, py, 5);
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
            main.color = shade(main, full());
            main.found = true;
        }
        for (int k = 0; k < EXTRA_SURFACES; ++k)
            if (extra_on[k] && !extra[k].found && reaches(extra[k])) {
                extra[k].color = shade(extra[k], full());
                extra[k].found = true;
                ++extra_found;
            }
        update_lowest();
        if (main.found && extra_found == extra_wanted) return false;
        remember(p);
        return true;
    }

    bool operator()(const float* p, const uint32_t* i)
    {
        const float density = trilinear_density(grid, p, i, cell);
        if (density < lowest_level) {
            remember(p);
            return true;
        }
        return found_at(density, p, i);
    }

    bool any_found() const { return main.found || extra_found > 0; }

    // Per-channel integer mean of the colours found.
    uint32_t mean_color() const
    {
        uint32_t r = 0, g = 0, b = 0, n = 0;
        const auto add = [&](uint32_t col) {
            r += (col >> 16) & 0xff;
            g += (col >> 8) & 0xff;
            b += col & 0xff;
            ++n;
        };
        if (main.found) add(main.color);
        for (int k = 0; k < EXTRA_SURFACES; ++k)
            if (extra_on[k] && extra[k].found) add(extra[k].color);
        return ((r / n) << 16) | ((g / n) << 8) | (b / n);
    }
};

// The air room of the grid's block map, built once per pass and used only
// while the block map it was built from is in place.
class AirRoom {
  public:
    explicit AirRoom(const GridView& g) : room_(block_rooms(g, g.mipmap)), stamp_(GridStamp::of(g)) {}

    // g with the room when g is still the grid and block map this was built from.
    GridView apply(const GridView& g) const
    {
        GridView out = g;
        if (!room_.empty() && stamp_.matches(g)) out.block_room = room_.data();
        return out;
    }

  private:
    std::vector<uint8_t> room_;
    GridStamp stamp_;
};

template <bool PreShading>
bool refine_trilinear_rows(const RenderCall& call)
{
    const AirRoom room(current_grid(call.volume));
    const RayOrigin origin = ray_origin(call.camera);
    const Vec3 half{half_vector[0], half_vector[1], half_vector[2]};
    const auto cast = [&](uint32_t x, uint32_t y, const float* dir) {
        const int32_t px = static_cast<int32_t>(x);
        const int32_t py = static_cast<int32_t>(y);
        float start[3];
        const bool entered = ray_start(origin, dir, start);
        const GridView grid = room.apply(current_grid(call.volume));
        TrilinearFirstHitKernel<PreShading> k(grid, {dir[0], dir[1], dir[2]}, half, px, py);
        if (entered) {
            k.main.iso = isovalue.load(std::memory_order_relaxed);
            for (int s = 0; s < EXTRA_SURFACES; ++s) {
                k.extra_on[s] = extra_surface_enabled[s] != 0;
                k.extra[s].iso = extra_surface_isovalue[s];
                k.extra_wanted += k.extra_on[s];
            }
            k.update_lowest();
            if (tf_colors && march_grid_ready(k.grid))
                trilinear_march<MarchPrefetch::densities>(k.grid, start, dir, sample_distance,
                                                          march_sample_limit(), k);
        }
        RenderImage& img = *call.image;
        const size_t i = static_cast<size_t>(y) * img.width + x;
        if (k.any_found()) {
            img.color[i] = k.mean_color();
            if (edge_detection) img.depth[i] = static_cast<uint32_t>(REFINE_START_T);
        } else {
            img.color[i] = firsthit_background(px, py, 0, 0);
            // A ray that missed the box keeps the cleared depth.
            if (edge_detection && entered) img.depth[i] = NO_HIT_DEPTH;
        }
    };
    RefinePolicy policy{};
    policy.rows = PumpRows::every;
    policy.stop_on_colorsel = true;
    return refine_rows(call, policy, cast);
}

}  // namespace

void render_firsthit_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const float* pos,
                                      const float* forward, const float* up, const float* strafe)
{
    const RenderCall call = make_render_call(image, voxels, pos, forward, up, strafe);
    const uint32_t generation = buffer_generation;
    const bool finished =
        pre_shading ? refine_trilinear_rows<true>(call) : refine_trilinear_rows<false>(call);
    if (finished && edge_detection) {
        overlay_depth_edges(*call.image, screen);
        return;
    }
    // Buffers a pump replaced hold nothing of this pass: leave the screen alone.
    if (buffer_generation == generation) present_unless_changed(*call.image);
}
