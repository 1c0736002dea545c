// The sample kernel of the trilinear surface refinement, with the two
// classifications it is instantiated with (region boundary, contour with the
// additional surfaces). The march keeps the corners of the cell a ray is in.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "render/core/compositing.h"
#include "render/core/march_cell.h"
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

    static BoundaryClassifier from(const SettingsSnapshot& s, const float* opacity);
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

    static ContourClassifier from(const SettingsSnapshot& s, const float* opacity)
    {
        return {contour_surfaces_from(s, opacity)};
    }
    float operator()(float p, float d, float m) const { return contour_trilinear_alpha(surfaces, d, m, p); }
};

template <class Classifier, bool PreShading>
struct SurfaceTrilinearKernel {
    const GridView& grid;
    const Classifier& classify;
    Vec3 half;
    bool occlusion;
    Light light;  // the pass context's
    RayComposite acc{};

    // The corners every sample reads (densities and opacities), and those
    // only the samples of some opacity read (colours, and the grid indices
    // of the gradient records and of the words for the occlusion).
    using Cell = MarchCell<CELL_DENSITY | CELL_OPACITY | CELL_SHADING>;

    // w: the sample's corner weights; idx: the corners' grid indices; g: the
    // blended gradient record of the sample.
    uint32_t shade(Cell& c, const float* p, const uint32_t* i, const trilinear_detail::CornerWeights& w,
                   const size_t idx[8], const Gradient& g) const
    {
        if constexpr (PreShading) {
            const float fx = p[0] - static_cast<float>(i[0]);
            const float fy = p[1] - static_cast<float>(i[1]);
            const float fz = p[2] - static_cast<float>(i[2]);
            const uint32_t* colors = c.corner_colors(grid);
            uint32_t col[8];
            // Every corner lit with its own stored normal; no occlusion.
            for (int k = 0; k < 8; ++k) {
                const Gradient& r = grid.gradients[idx[k]];
                col[k] = shade_sample<OcclusionForm::none>(light, colors[k], {r.gx, r.gy, r.gz}, half, 0.0f);
            }
            return blend_corner_colors(col, fx, fy, fz);
        } else {
            const uint32_t base = c.color(grid, p, i);
            float occ = 0.0f;
            if (occlusion) {
                float bytes[8];
                for (int k = 0; k < 8; ++k)
                    bytes[k] = static_cast<float>(load_voxel(grid.voxels, idx[k]) >> OCCLUSION_SHIFT);
                occ = trilinear_detail::weighted_sum(w, bytes);
                occ = occ < 0.0f ? 0.0f : (occ > 255.0f ? 255.0f : occ);
            }
            return shade_sample<OcclusionForm::byte_scaled>(light, base, normalize_floor({g.gx, g.gy, g.gz}),
                                                            half, occ);
        }
    }

    bool operator()(const float* p, const uint32_t* i, Cell& cell)
    {
        using trilinear_detail::weighted_sum;
        // A cell whose corner opacities are all 0 blends to 0 at every sample.
        if (!cell.holds(i) ? !cell.enter(grid, i) : !cell.some()) return true;
        const trilinear_detail::CornerWeights lanes = trilinear_detail::corner_weight_lanes(p, i);
        const float opacity = weighted_sum(lanes, cell.opacity);
        if (!(opacity > 0.0f)) return true;
        acc.met = true;
        const size_t* idx = cell.corner_indices(grid);
        const Gradient g = trilinear_detail::weighted_records(lanes, grid.gradients, idx);
        const float alpha = classify(opacity, weighted_sum(lanes, cell.density_f), g.magnitude);
        // A clear sample changes neither colour nor opacity: no light needed.
        if (!(alpha > 0.0f)) return true;
        return !composite_front_to_back(acc, shade(cell, p, i, lanes, idx, g), alpha);
    }
};
