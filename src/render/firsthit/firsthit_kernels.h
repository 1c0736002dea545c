// The two walk kernels of the first-hit mode, shared by its preview and its refinement.
// The nearest kernel stops in the first voxel at or above the isovalue; the
// face-crossing kernel samples the faces the ray crosses and bisects between
// the last sample below the isovalue and the first at or above it.
#pragma once

#include <cstdint>

#include "render/core/face_sample.h"
#include "render/core/pass_context.h"
#include "render/core/ray.h"
#include "render/core/voxel_walk.h"
#include "render/core/walk_rules.h"
#include "render/firsthit/cuberille.h"
#include "render/firsthit/firsthit_shading.h"
#include "volume/grid.h"

// Where a kernel runs: the preview records a depth at every face sample below
// the isovalue (and at in-face refusals) and bisects with 3 halvings; the
// refinement records the t of the hitting visit and bisects with 5.
enum class FirstHitPass { preview, refine };

constexpr int firsthit_halvings(FirstHitPass pass)
{
    return pass == FirstHitPass::preview ? 3 : 5;
}

constexpr unsigned FIRSTHIT_FACE_FIELDS = SAMPLE_DENSITY | SAMPLE_OCCLUSION | SAMPLE_GRADIENT;

// Per-ray state of the nearest kernel: colour table and face shading
// (cuberille_light_model != 0) as the ray's pass context holds them.
struct NearestKernel {
    NearestKernel(const GridView& g, uint32_t isovalue_, const uint32_t* colors_, bool face_shade_)
        : grid(g), iso(isovalue_), colors(colors_), face_shade(face_shade_)
    {
    }

    const GridView& grid;
    uint32_t iso;
    const uint32_t* colors;
    bool face_shade;
    bool hit = false;
    uint32_t color = 0;
    int64_t t = 0;

    bool operator()(const VoxelWalk& w)
    {
        const uint32_t density = walk_density(grid, w);
        if (!isovalue_hits(density, iso)) return false;
        const uint32_t c = colors[density];
        color = face_shade ? cuberille_face_shade(c, w.face) : c;
        t = w.t;
        hit = true;
        return true;
    }
};

// Per-ray state of the face-crossing kernel. `depth_t` follows the preview's
// rule: the t of the last sample below the isovalue or in-face refusal, unset
// (depth_set false) until one is seen. Samples are taken for their density
// only; occlusion and gradient are read for the two samples the hit is shaded
// from, so the kernel remembers where the last sample below the isovalue lay.
//
// `grid` is the grid as its own block map skips it (air only). The walk may
// skip more: blocks whose densities all lie below the isovalue, where every
// sample would be below it too. Their visits would have changed only the
// records above, so the kernel keeps the last such run and, when a record is
// needed before a visit replaces it, walks the run again without reading a
// voxel to find the visits it stood for. The preview calls settle() after
// the walk.
//
// The hit is shaded from `shading` (the pass context's) and leaves
// the shared hit view alone: `hit_dir` is the direction it was shaded with,
// for the caller to set the view from on the main thread.
template <FirstHitPass Pass>
struct FaceCrossingKernel {
    FaceCrossingKernel(const GridView& g, uint32_t isovalue_, int32_t x, int32_t y, const SurfaceShading& s)
        : grid(g), shading(s), iso(isovalue_), px(x), py(y)
    {
    }

    const GridView& grid;
    SurfaceShading shading;
    uint32_t iso;
    int32_t px;
    int32_t py;
    bool hit = false;
    uint32_t color = 0;
    int64_t t = 0;
    StyledPoint point{};  // the hit's colour before the hatching is placed at (px, py)
    Vec3 hit_dir{};
    bool depth_set = false;
    int64_t depth_t = 0;
    bool have_prev = false;

    bool operator()(const VoxelWalk& w)
    {
        SampleFields s;
        const FaceRefusal refused = face_sample<SAMPLE_DENSITY>(w, grid, s);
        if (refused != FaceRefusal::none) {
            if constexpr (Pass == FirstHitPass::preview) {
                if (refused == FaceRefusal::in_face) record_depth(w.t);
            }
            return false;
        }
        if (s.density < static_cast<float>(iso)) {
            remember(w);
            if constexpr (Pass == FirstHitPass::preview) record_depth(w.t);
            return false;
        }
        settle();
        const SampleFields c = full_sample(w);
        SampleFields q{};
        if (have_prev) {
            VoxelWalk at = w;
            for (int a = 0; a < 3; ++a) at.voxel[a] = prev_voxel[a];
            at.face = prev_face;
            at.t = prev_t;
            at.index = prev_index;
            q = full_sample(at);
        }
        hit_dir = {w.dir[0], w.dir[1], w.dir[2]};
        point =
            shade_surface_point(shading, c, have_prev ? &q : nullptr, iso, hit_dir, firsthit_halvings(Pass));
        color = point_color(point, px, py);
        t = w.t;
        hit = true;
        return true;
    }

    void skipped(const VoxelWalk& w, const SkippedRun& run)
    {
        settle();
        walk_ = &w;
        run_ = run;
        prev_pending_ = true;
        depth_pending_ = Pass == FirstHitPass::preview;
    }

    // Brings the records up to date with the last skipped run.
    void settle()
    {
        if (prev_pending_ || depth_pending_) replay();
    }

  private:
    // Where the last sample below the isovalue was taken; start, direction
    // and steps are those of the current walk.
    int32_t prev_voxel[3] = {0, 0, 0};
    int32_t prev_face = 0;
    int64_t prev_t = 0;
    int64_t prev_index = 0;
    // The last skipped run whose visits may still stand in the records.
    const VoxelWalk* walk_ = nullptr;
    SkippedRun run_{};
    bool prev_pending_ = false;
    bool depth_pending_ = false;

    void remember(const VoxelWalk& w)
    {
        for (int a = 0; a < 3; ++a) prev_voxel[a] = w.voxel[a];
        prev_face = w.face;
        prev_t = w.t;
        prev_index = w.index;
        have_prev = true;
        prev_pending_ = false;
    }

    // Out of line: taken only once or twice per ray, at the hit.
    [[gnu::noinline]] SampleFields full_sample(const VoxelWalk& w) const
    {
        SampleFields s{};
        face_sample<FIRSTHIT_FACE_FIELDS>(w, grid, s);
        return s;
    }

    void record_depth(int64_t at)
    {
        depth_set = true;
        depth_t = at;
        depth_pending_ = false;
    }

    // The run's positions in order; those in blocks that are not air are the
    // visits the air-only walk makes there. Every sample they take is below
    // the isovalue, so only the refusal tests decide what they record.
    [[gnu::noinline]] void replay()
    {
        using namespace walk_detail;
        const bool want_prev = prev_pending_;
        const bool want_depth = depth_pending_;
        prev_pending_ = false;
        depth_pending_ = false;
        VoxelWalk at = *walk_;
        Cursor c = run_.first;
        bool found_prev = false;
        bool found_depth = false;
        Cursor last_prev{};
        int64_t last_depth = 0;
        while (c.steps < run_.end && !outside(grid, c)) {
            const int32_t v[3] = {c.vx, c.vy, c.vz};
            if (!grid.block_empty(v)) {
                at.voxel[0] = c.vx, at.voxel[1] = c.vy, at.voxel[2] = c.vz;
                at.t = c.t;
                at.face = c.face;
                FaceAxes ax;
                const FaceRefusal refused = face_refusal(at, grid, ax);
                if (refused == FaceRefusal::none) {
                    found_prev = true;
                    last_prev = c;
                }
                if (refused != FaceRefusal::layer) {
                    found_depth = true;
                    last_depth = c.t;
                }
            }
            take_step(c, *walk_, grid);
        }
        if (want_prev && found_prev) {
            prev_voxel[0] = last_prev.vx, prev_voxel[1] = last_prev.vy, prev_voxel[2] = last_prev.vz;
            prev_face = last_prev.face;
            prev_t = last_prev.t;
            prev_index = last_prev.index;
            have_prev = true;
        }
        if (want_depth && found_depth) {
            depth_set = true;
            depth_t = last_depth;
        }
    }
};

// What the walks of a first-hit preview or refinement read in one pass
// context: a pump between rows may have replaced any of it (and then the pass
// has usually stopped).
struct FirstHitWalkRays {
    GridView grid;      // none without a colour table
    GridView skipping;  // grid with the blocks below the isovalue skipped
    SurfaceShading shading;
    RayOrigin origin;
    uint32_t iso;
    uint32_t steps;  // max_ray_steps
    bool nearest;
    bool face_shade;  // cuberille_light_model
    bool ready;
};

FirstHitWalkRays first_hit_walk_rays(const PassContext& ctx);
