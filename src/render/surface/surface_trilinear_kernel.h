// The sample kernel of the trilinear surface refinement, with the two
// classifications it is instantiated with (region boundary, contour with the
// additional surfaces). One cell of corners is cached per ray.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/settings.h"
#include "render/core/compositing.h"
#include "render/core/trilinear.h"
#include "render/surface/contour_classify.h"
#include "render/surface/rbs_classify.h"
#include "render/surface/surface_walk.h"
#include "volume/grid.h"

// Region boundary: (base * k) * magnitude, base the opacity at the
// interpolated density, or the interpolated corner opacity with the modified
// classification; corrected for the sample distance when asked.
struct BoundaryClassifier {
    static constexpr SurfaceMode mode = SurfaceMode::boundary;
    float dependency;
    bool modified;
    bool correction;
    float distance;
    const float* opacity;  // the transfer function's, for the base

    template <class Settings>
    static BoundaryClassifier from(const Settings& s, const float* opacity)
    {
        return {s.get(rbs_gradient_dependency), s.get(rbs_modified_classification) != 0,
                s.get(rbs_alpha_correction) != 0, s.get(sample_distance), opacity};
    }
    float operator()(float p, float d, float m) const
    {
        const float base = modified ? p : tf_opacity_at(opacity, d);
        const float a = rbs_trilinear_alpha(base, m, dependency);
        return correction ? correct_alpha(a, distance) : a;
    }
};

struct ContourClassifier {
    static constexpr SurfaceMode mode = SurfaceMode::contour;
    ContourSurfaces surfaces;

    template <class Settings>
    static ContourClassifier from(const Settings& s, const float* opacity)
    {
        return {contour_surfaces_from(s, opacity)};
    }
    float operator()(float p, float d, float m) const { return contour_trilinear_alpha(surfaces, d, m, p); }
};

// The corners of the cell a ray is in as far as its shading reads them,
// reloaded only when a composited sample lies in another cell: at sample
// distances below one voxel most samples share their cell, and a move to a
// neighbouring cell keeps the corners the two cells share.
struct ShadeCorners {
    uint32_t cell[3] = {0xffffffffu, 0xffffffffu, 0xffffffffu};
    size_t index[8];
    uint32_t color[8];
    float magnitude[8];
    Vec3 normal[8];

    void copy_corner(int to, const ShadeCorners& from, int k)
    {
        index[to] = from.index[k];
        color[to] = from.color[k];
        magnitude[to] = from.magnitude[k];
        normal[to] = from.normal[k];
    }

    void load_corner(int to, const GridView& g, size_t at, uint32_t density)
    {
        index[to] = at;
        color[to] = g.colors[density];
        const Gradient& r = g.gradients[at];
        magnitude[to] = r.magnitude;
        normal[to] = {r.gx, r.gy, r.gz};
    }
};

// Moves `shading` to cell i, whose corner densities are `density`. A corner
// the previous cell also had (same grid index, at most one cell away along
// each axis) is taken over; the grid does not change during a ray.
inline void move_shade_corners(ShadeCorners& shading, const GridView& g, const uint32_t* i,
                               const float density[8])
{
    ShadeCorners next;
    trilinear_detail::corner_indices(g, i, next.index);
    int shift[3];
    bool near = true;
    for (int a = 0; a < 3; ++a) {
        const int64_t delta = static_cast<int64_t>(i[a]) - static_cast<int64_t>(shading.cell[a]);
        near = near && delta >= -1 && delta <= 1;
        shift[a] = static_cast<int>(delta);
    }
    for (int k = 0; k < 8; ++k) {
        if (near) {
            // Corner k of the new cell is corner (bit + shift) of the old one.
            const int bx = (k & 1) + shift[0];
            const int by = ((k >> 1) & 1) + shift[1];
            const int bz = ((k >> 2) & 1) + shift[2];
            if (bx >= 0 && bx <= 1 && by >= 0 && by <= 1 && bz >= 0 && bz <= 1) {
                const int old = bx | (by << 1) | (bz << 2);
                if (shading.index[old] == next.index[k]) {
                    next.copy_corner(k, shading, old);
                    continue;
                }
            }
        }
        next.load_corner(k, g, next.index[k], static_cast<uint32_t>(density[k]));
    }
    next.cell[0] = i[0], next.cell[1] = i[1], next.cell[2] = i[2];
    shading = next;
}

// The corners of the cell a ray is in as every sample reads them: densities
// (from the compact copy when there is one) and their opacities. Most samples
// end at a zero opacity; only the others read grid words and gradients.
struct CornerCache {
    uint32_t cell[3] = {0xffffffffu, 0xffffffffu, 0xffffffffu};
    float density_f[8];
    float opacity[8];
    ShadeCorners shading;

    void move(const GridView& g, const uint32_t* i)
    {
        uint32_t d[8];
        cell_corner_densities(g, i, d);
        for (int k = 0; k < 8; ++k) {
            density_f[k] = static_cast<float>(d[k]);
            opacity[k] = load_opacity(g.opacity, d[k]);
        }
        cell[0] = i[0], cell[1] = i[1], cell[2] = i[2];
    }
    // The shading corners of the current cell.
    const ShadeCorners& shade(const GridView& g)
    {
        if (shading.cell[0] != cell[0] || shading.cell[1] != cell[1] || shading.cell[2] != cell[2])
            move_shade_corners(shading, g, cell, density_f);
        return shading;
    }
};

// Samples ahead whose cells a surface march asks the cache for.
constexpr int SURFACE_PREFETCH_AHEAD = 12;

// The step between samples of a march along d at `distance`, as the march
// forms it, so that consecutive positions differ by exactly this.
inline Vec3 march_step(const float d[3], float distance)
{
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len <= 0.001f) len = 0.001f;
    const float inv = 1.0f / len;
    return {d[0] * inv * distance, d[1] * inv * distance, d[2] * inv * distance};
}

// Cache hints for the cells of the samples ahead of a compositing ray, which
// reads every cell it passes. The march's own hint covers one sample far
// ahead; after a crossing of empty blocks (and at the ray start) the samples
// up to there would go without, so a run of them is asked for at once.
struct SamplePrefetch {
    Vec3 step{};
    float last[3] = {__builtin_nanf(""), 0.0f, 0.0f};

    void operator()(const GridView& g, const float* p)
    {
        const bool follows = p[0] == last[0] + step.x && p[1] == last[1] + step.y && p[2] == last[2] + step.z;
        last[0] = p[0], last[1] = p[1], last[2] = p[2];
        if (follows) return;
        for (int k = 1; k < SURFACE_PREFETCH_AHEAD; ++k) {
            const float q[3] = {p[0] + step.x * static_cast<float>(k), p[1] + step.y * static_cast<float>(k),
                                p[2] + step.z * static_cast<float>(k)};
            prefetch_cell<MarchPrefetch::voxels_and_gradients>(g, q);
        }
    }
};

template <class Classifier, bool PreShading>
struct SurfaceTrilinearKernel {
    const GridView& grid;
    const Classifier& classify;
    Vec3 half;
    bool occlusion;
    Light light;  // the pass context's
    RayComposite acc{};
    CornerCache cache{};
    SamplePrefetch prefetch{};

    uint32_t shade(const ShadeCorners& c, const float* p, const uint32_t* i, const float w[8]) const
    {
        const float fx = p[0] - static_cast<float>(i[0]);
        const float fy = p[1] - static_cast<float>(i[1]);
        const float fz = p[2] - static_cast<float>(i[2]);
        if constexpr (PreShading) {
            uint32_t col[8];
            // Every corner lit with its own stored normal; no occlusion.
            for (int k = 0; k < 8; ++k)
                col[k] = shade_sample<OcclusionForm::none>(light, c.color[k], c.normal[k], half, 0.0f);
            return blend_corner_colors(col, fx, fy, fz);
        } else {
            const uint32_t base = blend_corner_colors(c.color, fx, fy, fz);
            float gx = 0.0f, gy = 0.0f, gz = 0.0f, occ = 0.0f;
            for (int k = 0; k < 8; ++k) {
                gx += w[k] * c.normal[k].x;
                gy += w[k] * c.normal[k].y;
                gz += w[k] * c.normal[k].z;
            }
            if (occlusion) {
                for (int k = 0; k < 8; ++k)
                    occ += w[k] * static_cast<float>(load_voxel(grid.voxels, c.index[k]) >> OCCLUSION_SHIFT);
                occ = occ < 0.0f ? 0.0f : (occ > 255.0f ? 255.0f : occ);
            }
            return shade_sample<OcclusionForm::byte_scaled>(light, base, normalize_floor({gx, gy, gz}), half,
                                                            occ);
        }
    }

    bool operator()(const float* p, const uint32_t* i)
    {
        using trilinear_detail::weighted_sum;
        prefetch(grid, p);
        if (i[0] != cache.cell[0] || i[1] != cache.cell[1] || i[2] != cache.cell[2]) cache.move(grid, i);
        float w[8];
        trilinear_detail::corner_weights(p, i, w);
        const float opacity = weighted_sum(w, cache.opacity);
        if (!(opacity > 0.0f)) return true;
        acc.met = true;
        const ShadeCorners& c = cache.shade(grid);
        const float alpha = classify(opacity, weighted_sum(w, cache.density_f), weighted_sum(w, c.magnitude));
        // A clear sample changes neither colour nor opacity: no light needed.
        if (!(alpha > 0.0f)) return true;
        return !composite_front_to_back(acc, shade(c, p, i, w), alpha);
    }
};
