// The two walk kernels of the first-hit mode, shared by its preview and its refinement.
// The nearest kernel stops in the first voxel at or above the isovalue; the
// face-crossing kernel samples the faces the ray crosses and bisects between
// the last sample below the isovalue and the first at or above it.
#pragma once

#include <cstdint>

#include "render/core/cuberille.h"
#include "render/core/face_sample.h"
#include "render/core/firsthit_shading.h"
#include "render/core/voxel_walk.h"
#include "render/core/walk_rules.h"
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

// Per-ray state of the nearest kernel.
struct NearestKernel {
    const GridView& grid;
    uint32_t iso;
    bool hit = false;
    uint32_t color = 0;
    int64_t t = 0;

    bool operator()(const VoxelWalk& w)
    {
        const uint32_t density = walk_word(grid, w) & DENSITY_MASK;
        if (!isovalue_hits(density, iso)) return false;
        const uint32_t c = tf_colors[density];
        color = cuberille_light_model != 0 ? cuberille_face_shade(c, w.face) : c;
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
template <FirstHitPass Pass>
struct FaceCrossingKernel {
    FaceCrossingKernel(const GridView& g, uint32_t isovalue_, int32_t x, int32_t y)
        : grid(g), iso(isovalue_), px(x), py(y)
    {
    }

    const GridView& grid;
    uint32_t iso;
    int32_t px;
    int32_t py;
    bool hit = false;
    uint32_t color = 0;
    int64_t t = 0;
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
        color = shade_surface_hit(c, have_prev ? &q : nullptr, iso, {w.dir[0], w.dir[1], w.dir[2]}, px, py,
                                  firsthit_halvings(Pass));
        t = w.t;
        hit = true;
        return true;
    }

  private:
    // Where the last sample below the isovalue was taken; start, direction
    // and steps are those of the current walk.
    int32_t prev_voxel[3] = {0, 0, 0};
    int32_t prev_face = 0;
    int64_t prev_t = 0;
    int64_t prev_index = 0;

    void remember(const VoxelWalk& w)
    {
        for (int a = 0; a < 3; ++a) prev_voxel[a] = w.voxel[a];
        prev_face = w.face;
        prev_t = w.t;
        prev_index = w.index;
        have_prev = true;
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
    }
};
