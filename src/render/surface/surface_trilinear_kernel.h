// The sample kernel of the trilinear surface refinement, with the two
// classifications it is instantiated with (region boundary, contour with the
// additional surfaces). One cell of corners is cached per ray.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/settings.h"
#include "render/core/compositing.h"
#include "render/core/trilinear.h"
#include "render/surface/contour_classify.h"
#include "render/surface/rbs_classify.h"
#include "volume/grid.h"

// Region boundary: (base * k) * magnitude, base the opacity at the
// interpolated density, or the interpolated corner opacity with the modified
// classification; corrected for the sample distance when asked.
struct BoundaryClassifier {
    float dependency;
    bool modified;
    bool correction;
    float distance;

    static BoundaryClassifier current()
    {
        return {rbs_gradient_dependency, rbs_modified_classification != 0, rbs_alpha_correction != 0,
                sample_distance};
    }
    float operator()(float p, float d, float m) const
    {
        const float base = modified ? p : tf_opacity_at(d);
        const float a = rbs_trilinear_alpha(base, m, dependency);
        return correction ? correct_alpha(a, distance) : a;
    }
};

struct ContourClassifier {
    ContourSurfaces surfaces;

    static ContourClassifier current() { return {current_contour_surfaces()}; }
    float operator()(float p, float d, float m) const { return contour_trilinear_alpha(surfaces, d, m, p); }
};

// The corners of the cell a ray is in, reloaded only when it moves to another
// cell: at sample distances below one voxel most samples share their cell.
struct CornerCache {
    uint32_t cell[3] = {0xffffffffu, 0xffffffffu, 0xffffffffu};
    size_t index[8];
    uint32_t density[8];
    float density_f[8];
    float opacity[8];
    float magnitude[8];
    Vec3 normal[8];
};

template <class Classifier, bool PreShading>
struct SurfaceTrilinearKernel {
    const GridView& grid;
    const Classifier& classify;
    Vec3 half;
    bool occlusion;
    RayComposite acc{};
    CornerCache cache{};

    void load(const uint32_t* i)
    {
        trilinear_detail::corner_indices(grid, i, cache.index);
        for (int k = 0; k < 8; ++k) {
            const uint32_t d = load_voxel(grid.voxels, cache.index[k]) & DENSITY_MASK;
            cache.density[k] = d;
            cache.density_f[k] = static_cast<float>(d);
            cache.opacity[k] = load_opacity(tf_opacity, d);
            const Gradient& g = grid.gradients[cache.index[k]];
            cache.magnitude[k] = g.magnitude;
            cache.normal[k] = {g.gx, g.gy, g.gz};
        }
        cache.cell[0] = i[0], cache.cell[1] = i[1], cache.cell[2] = i[2];
    }

    uint32_t shade(const float* p, const uint32_t* i, const float w[8]) const
    {
        const float fx = p[0] - static_cast<float>(i[0]);
        const float fy = p[1] - static_cast<float>(i[1]);
        const float fz = p[2] - static_cast<float>(i[2]);
        uint32_t col[8];
        if constexpr (PreShading) {
            // Every corner lit with its own stored normal; no occlusion.
            for (int k = 0; k < 8; ++k)
                col[k] = shade_sample<OcclusionForm::none>(tf_colors[cache.density[k]], cache.normal[k], half,
                                                           0.0f);
            return blend_corner_colors(col, fx, fy, fz);
        } else {
            for (int k = 0; k < 8; ++k) col[k] = tf_colors[cache.density[k]];
            const uint32_t base = blend_corner_colors(col, fx, fy, fz);
            float gx = 0.0f, gy = 0.0f, gz = 0.0f, occ = 0.0f;
            for (int k = 0; k < 8; ++k) {
                gx += w[k] * cache.normal[k].x;
                gy += w[k] * cache.normal[k].y;
                gz += w[k] * cache.normal[k].z;
            }
            if (occlusion) {
                for (int k = 0; k < 8; ++k)
                    occ +=
                        w[k] * static_cast<float>(load_voxel(grid.voxels, cache.index[k]) >> OCCLUSION_SHIFT);
                occ = occ < 0.0f ? 0.0f : (occ > 255.0f ? 255.0f : occ);
            }
            return shade_sample<OcclusionForm::byte_scaled>(base, normalize_floor({gx, gy, gz}), half, occ);
        }
    }

    bool operator()(const float* p, const uint32_t* i)
    {
        using trilinear_detail::weighted_sum;
        if (i[0] != cache.cell[0] || i[1] != cache.cell[1] || i[2] != cache.cell[2]) load(i);
        float w[8];
        trilinear_detail::corner_weights(p, i, w);
        const float opacity = weighted_sum(w, cache.opacity);
        if (!(opacity > 0.0f)) return true;
        acc.met = true;
        const float alpha =
            classify(opacity, weighted_sum(w, cache.density_f), weighted_sum(w, cache.magnitude));
        // A clear sample changes neither colour nor opacity: no light needed.
        if (!(alpha > 0.0f)) return true;
        return !composite_front_to_back(acc, shade(p, i, w), alpha);
    }
};
