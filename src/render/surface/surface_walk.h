// The walk kernel of the two compositing surface modes (region boundary 8,
// isovalue contour 10) for nearest and face-crossing sampling, in their
// previews and walk refinements. One visit: the sample, its mode's gate and
// opacity, the lighting and one front-to-back step.
#pragma once

#include <cstdint>

#include "render/core/compositing.h"
#include "render/core/face_sample.h"
#include "render/core/pass_context.h"
#include "render/core/ray.h"
#include "render/core/voxel_walk.h"
#include "render/surface/contour_classify.h"
#include "render/surface/rbs_classify.h"

enum class SurfaceMode { boundary, contour };

// The faint factor's product: exact for the region boundary renderers, in
// single precision for the contour renderers.
constexpr FaintProduct faint_product(SurfaceMode mode)
{
    return mode == SurfaceMode::boundary ? FaintProduct::exact : FaintProduct::single;
}

// What the rays of a surface mode read in one pass context.
struct SurfaceWalkParams {
    Vec3 half;          // the frame's half vector
    bool occlusion;     // use_occlusion: face samples are lit with their voxel's occlusion
    float dependency;   // rbs_gradient_dependency
    bool correction;    // region boundary: correct alpha for the segment length
    uint32_t iso;       // contour: isovalue
    float thickness;    // contour: ics_thickness
    float iso_opacity;  // contour: tf_opacity at the isovalue
    Light light;
};

// From a pass context's settings `s`, its frame's half vector and its
// transfer function's opacity table.
SurfaceWalkParams surface_walk_params(const SettingsSnapshot& s, Vec3 half, bool correction,
                                      const float* opacity);

// What the walks of a surface preview or refinement read in one pass context.
struct SurfaceWalkRays {
    GridView grid;  // no voxels: nothing to trace (no transfer function)
    SurfaceWalkParams par;
    RayOrigin origin;
    bool nearest;
    uint32_t max_steps;
    bool faint;  // faint_whisps
};

SurfaceWalkRays surface_walk_rays(const PassContext& ctx, bool correction);
// Of a walk refinement of `mode`: only the region boundary's corrects alpha,
// and only when its setting asks for it.
SurfaceWalkRays surface_refine_rays(const PassContext& ctx, SurfaceMode mode);

// Voxels ahead of the current one whose data a surface walk asks the cache for.
constexpr float WALK_PREFETCH_AHEAD = 6.0f;

constexpr unsigned SURFACE_FACE_FIELDS =
    SAMPLE_COLOR | SAMPLE_OPACITY | SAMPLE_DENSITY | SAMPLE_GRADIENT | SAMPLE_MAGNITUDE;

// Per-ray state. `Nearest` reads the visited voxel, otherwise the face just
// crossed; `Order` is the compositing grouping. With `correction` on (region
// boundary refinement) the walk must track the previous crossing: alpha is
// corrected for the length of ray in the voxel just left.
template <SurfaceMode Mode, bool Nearest, CompositeOrder Order = CompositeOrder::alpha_first>
struct SurfaceWalkKernel {
    const GridView& grid;
    const SurfaceWalkParams& par;
    RayComposite acc{};
    int64_t first_t = 0;  // t of the first sample that passed the gate

    // Cache hint for the density and gradient record a few voxels further
    // along the ray: a compositing ray reads every voxel it crosses, across
    // planes far apart in memory, which the hardware prefetchers miss.
    void prefetch_ahead(const VoxelWalk& w) const
    {
        int64_t step = w.t_delta[0] < w.t_delta[1] ? w.t_delta[0] : w.t_delta[1];
        step = step < w.t_delta[2] ? step : w.t_delta[2];
        const float k =
            (static_cast<float>(w.t) + static_cast<float>(step) * WALK_PREFETCH_AHEAD) * (1.0f / 4096.0f);
        int64_t v[3];
        for (int a = 0; a < 3; ++a) {
            const float q = w.start[a] + w.dir[a] * k;
            if (!(q >= 0.0f && q < static_cast<float>(grid.dim[a]))) return;
            v[a] = static_cast<int64_t>(q);
        }
        const int64_t index = (v[0] * grid.dim[2] + v[2]) * grid.dim[1] + v[1];
        // Densities come from the compact copy when there is one; the grid
        // word then only for a face sample's occlusion.
        if (grid.bricks.values)
            grid.bricks.prefetch_entry(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]),
                                       static_cast<uint32_t>(v[2]));
        if (!grid.bricks.values || (!Nearest && par.occlusion)) __builtin_prefetch(grid.voxels + index);
        __builtin_prefetch(grid.gradients + index);
    }

    bool operator()(const VoxelWalk& w)
    {
        prefetch_ahead(w);
        uint32_t base;
        float density;
        float magnitude;
        float gate;
        Vec3 normal;
        float occ = 0.0f;
        if constexpr (Nearest) {
            const uint32_t d = walk_density(grid, w);
            gate = load_opacity(grid.opacity, d);
            if (!(gate > 0.0f)) return false;
            const Gradient& g = grid.gradients[w.index];
            base = grid.colors[d];
            density = static_cast<float>(d);
            magnitude = g.magnitude;
            normal = {g.gx, g.gy, g.gz};
        } else {
            SampleFields s;
            if (face_sample<SAMPLE_OPACITY>(w, grid, s) != FaceRefusal::none) return false;
            gate = s.opacity;
            if (!(gate > 0.0f)) return false;
            // The rest only for a sample that passes the gate (the same tests
            // pass again): gradients are the widest records read.
            if (face_sample<SURFACE_FACE_FIELDS & ~SAMPLE_OPACITY>(w, grid, s) != FaceRefusal::none)
                return false;
            base = s.color;
            density = s.density;
            magnitude = s.magnitude;
            normal = normalize_floor({s.gx, s.gy, s.gz});
            if (par.occlusion) occ = static_cast<float>(walk_word(grid, w) >> OCCLUSION_SHIFT);
        }
        if (!acc.met) {
            acc.met = true;
            first_t = w.t;
        }
        float alpha;
        if constexpr (Mode == SurfaceMode::boundary) {
            alpha =
                rbs_alpha(Nearest ? gate : tf_opacity_at(grid.opacity, density), magnitude, par.dependency);
            if (par.correction) {
                // The start voxel is reached by no crossing: its segment is empty.
                const float s = w.face < 0 ? 0.0f : static_cast<float>(w.t - w.t_prev) * (1.0f / 4096.0f);
                alpha = correct_alpha(alpha, s);
            }
        } else {
            alpha = contour_opacity(density, magnitude, par.iso, par.thickness) * par.iso_opacity;
        }
        // A clear sample changes neither colour nor opacity: no light needed.
        if (!(alpha > 0.0f)) return false;
        uint32_t lit;
        if constexpr (Nearest)
            lit = shade_sample<OcclusionForm::none>(par.light, base, normal, par.half, 0.0f);
        else
            lit = shade_sample<OcclusionForm::byte_scaled>(par.light, base, normal, par.half, occ);
        return composite_front_to_back<Order>(acc, lit, alpha);
    }
};
