// Sampling a cell: trilinear_sample interpolates the fields a kernel asks
// for, and MarchCell is the one cell cache a march keeps per ray, holding the
// corners its kernel reads so that samples sharing a cell load them once.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/types.h"
#include "render/core/corner_blend.h"
#include "render/core/grid_view.h"
#include "render/core/march.h"
#include "render/core/sampled_fields.h"
#include "volume/compact_density.h"
#include "volume/grid.h"

// Interpolates the fields of `Fields` at p in cell i (already inside the grid).
// Upper corners are clamped to the last layer; fractions outside 0..1 (a
// coordinate in (-1, 0)) extrapolate, so the density may leave 0..4095 there,
// while the occlusion is held to 0..255. Fields not asked for are 0.
template <unsigned Fields>
inline SampleFields trilinear_sample(const GridView& g, const float p[3], const uint32_t i[3])
{
    using namespace trilinear_detail;
    size_t idx[8];
    corner_indices(g, i, idx);
    const float fx = p[0] - static_cast<float>(i[0]);
    const float fy = p[1] - static_cast<float>(i[1]);
    const float fz = p[2] - static_cast<float>(i[2]);
    float w[8];
    corner_weights(p, i, w);

    SampleFields out{};
    constexpr bool need_words =
        (Fields & (SAMPLE_DENSITY | SAMPLE_OCCLUSION | SAMPLE_OPACITY | SAMPLE_COLOR)) != 0;
    VoxelWord word[8] = {};
    if constexpr (need_words) {
        for (int k = 0; k < 8; ++k) word[k] = load_voxel(g.voxels, idx[k]);
    }
    if constexpr ((Fields & SAMPLE_DENSITY) != 0) {
        float d[8];
        for (int k = 0; k < 8; ++k) d[k] = static_cast<float>(word[k] & DENSITY_MASK);
        out.density = weighted_sum(w, d);
    }
    if constexpr ((Fields & SAMPLE_OCCLUSION) != 0) {
        float sum = 0.0f;
        for (int k = 0; k < 8; ++k) sum += w[k] * static_cast<float>(word[k] >> OCCLUSION_SHIFT);
        out.occlusion = sum < 0.0f ? 0.0f : (sum > 255.0f ? 255.0f : sum);
    }
    if constexpr ((Fields & SAMPLE_OPACITY) != 0) {
        float sum = 0.0f;
        for (int k = 0; k < 8; ++k) sum += w[k] * load_opacity(g.opacity, word[k] & DENSITY_MASK);
        out.opacity = sum;
    }
    if constexpr ((Fields & SAMPLE_COLOR) != 0) {
        uint32_t d[8];
        for (int k = 0; k < 8; ++k) d[k] = word[k] & DENSITY_MASK;
        uint32_t col[8];
        gather_corner_colors(g.colors, d, col);
        out.color = blend_corner_colors(col, fx, fy, fz);
    }
    if constexpr ((Fields & (SAMPLE_GRADIENT | SAMPLE_MAGNITUDE)) != 0) {
        float gx = 0.0f, gy = 0.0f, gz = 0.0f, gm = 0.0f;
        for (int k = 0; k < 8; ++k) {
            const Gradient& gr = g.gradients[idx[k]];
            if constexpr ((Fields & SAMPLE_GRADIENT) != 0) {
                gx += w[k] * gr.gx;
                gy += w[k] * gr.gy;
                gz += w[k] * gr.gz;
            }
            if constexpr ((Fields & SAMPLE_MAGNITUDE) != 0) gm += w[k] * gr.magnitude;
        }
        out.gx = gx;
        out.gy = gy;
        out.gz = gz;
        out.magnitude = gm;
    }
    return out;
}

// The densities of the eight corners of cell i, in corner order: from the
// compact copy when the grid has one (its bricks hold the clamped upper
// corners too), else from the grid.
inline void cell_corner_densities(const GridView& g, const uint32_t i[3], uint32_t d[8])
{
    using namespace trilinear_detail;
    if (g.bricks.values) {
        g.bricks.cell_corners(i[0], i[1], i[2], d);
    } else {
        size_t idx[8];
        corner_indices(g, i, idx);
        for (int k = 0; k < 8; ++k) d[k] = load_voxel(g.voxels, idx[k]) & DENSITY_MASK;
    }
}

// What a march's cell cache holds of each corner besides its density.
enum CellField : unsigned {
    CELL_DENSITY = 1u << 0,  // the density as a float, for blending
    CELL_OPACITY = 1u << 1,  // the transfer function's opacity
    CELL_TOP = 1u << 2,      // with the highest of the eight opacities
    CELL_SHADING = 1u << 3,  // grid indices (of gradient records and words), formed on request
};

// The corners of the cell a ray is in, as far as its kernel reads them: at
// sample distances below one voxel most samples share their predecessor's
// cell, so the corners are loaded once per cell, and the colours and grid
// indices only by the first sample of the cell that needs them. The march
// owns one per ray and asks the cache for the cells ahead of its samples
// (prefetch_cell); the grid and the tables do not change while a
// ray is marched. Every blend is that of trilinear_sample, term for term.
template <unsigned Fields>
struct MarchCell {
    static constexpr MarchPrefetch prefetch = MarchPrefetch::densities;
    // A shading cache reads nearly every cell its samples pass (the surface
    // kernels composite them); the others mostly stop at a cell's densities.
    static constexpr bool runs_ahead = (Fields & CELL_SHADING) != 0;
    uint32_t cell[3] = {0xffffffffu, 0xffffffffu, 0xffffffffu};
    uint32_t density[8] = {};
    float density_f[8] = {};
    float opacity[8] = {};
    // The highest corner opacity, NaN corners aside: a NaN corner makes every
    // blend of the cell NaN, which the rules count as 0.
    float top = 0.0f;
    uint32_t colors[8] = {};
    CornerColorLanes color_lanes{};  // of colors[]
    // Shading: the corners' grid indices, of their words and gradient records.
    size_t index[8] = {};

    bool holds(const uint32_t i[3]) const { return i[0] == cell[0] && i[1] == cell[1] && i[2] == cell[2]; }

    // Makes i the cell held; false when no sample in it can have an opacity
    // other than 0 (all eight corner opacities are 0), always true without
    // opacities.
    bool enter(const GridView& g, const uint32_t i[3])
    {
        cell_corner_densities(g, i, density);
        if constexpr ((Fields & CELL_DENSITY) != 0) {
#if defined(__SSE2__)
            // Densities are below 2^24: the lanes convert exactly, as one by one.
            for (int k = 0; k < 8; k += 4)
                _mm_storeu_ps(
                    density_f + k,
                    _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(density + k))));
#else
            for (int k = 0; k < 8; ++k) density_f[k] = static_cast<float>(density[k]);
#endif
        }
        some_ = true;
        if constexpr ((Fields & CELL_OPACITY) != 0) {
            // Both zeros leave nothing but the sign bit; NaN does not. The
            // loop is unrolled on request: the atomic table reads keep the
            // compiler from doing so itself.
            uint32_t bits = 0;
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
                opacity[k] = load_opacity(g.opacity, density[k]);
                bits |= std::bit_cast<uint32_t>(opacity[k]) << 1;
            }
            some_ = bits != 0;
        }
        if constexpr ((Fields & CELL_TOP) != 0) {
            float t = 0.0f;
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) t = opacity[k] > t ? opacity[k] : t;
            top = t;
        }
        colored_ = false;
        shaded_ = false;
        cell[0] = i[0];
        cell[1] = i[1];
        cell[2] = i[2];
        return some_;
    }

    // Some corner opacity of the cell held is not 0.
    bool some() const
    {
        return some_;
    }
    // The corner colours of the cell held are all one colour (once asked for).
    bool uniform() const
    {
        return uniform_;
    }

    // The opacity field of trilinear_sample at p in the cell held, i.
    float opacity_at(const float p[3], const uint32_t i[3]) const requires((Fields & CELL_OPACITY) != 0)
    {
        return trilinear_detail::weighted_sum(trilinear_detail::corner_weight_lanes(p, i), opacity);
    }

    // The density field of trilinear_sample at p in the cell held, i.
    float density_at(const float p[3], const uint32_t i[3]) const requires((Fields & CELL_DENSITY) != 0)
    {
        return trilinear_detail::weighted_sum(trilinear_detail::corner_weight_lanes(p, i), density_f);
    }

    // The colour field of trilinear_sample at p in the cell held, i.
    uint32_t color(const GridView& g, const float p[3], const uint32_t i[3])
    {
        corner_colors(g);
        // Every blend of one colour with itself is that colour.
        if (uniform_) return colors[0];
        return blend_corner_colors(colors, color_lanes, p[0] - static_cast<float>(i[0]),
                                   p[1] - static_cast<float>(i[1]), p[2] - static_cast<float>(i[2]));
    }

    // The corner colours of the cell held.
    const uint32_t* corner_colors(const GridView& g)
    {
        if (!colored_) {
            gather_corner_colors(g.colors, density, colors);
#if defined(__SSE2__)
            const __m128i first = _mm_set1_epi32(static_cast<int>(colors[0]));
            const __m128i same = _mm_and_si128(
                _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colors)), first),
                _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + 4)), first));
            uniform_ = _mm_movemask_epi8(same) == 0xffff;
#else
            uniform_ = true;
            for (int k = 1; k < 8; ++k) uniform_ = uniform_ && colors[k] == colors[0];
#endif
            if (!uniform_) color_lanes = corner_color_lanes(colors);
            colored_ = true;
        }
        return colors;
    }

    // The grid indices of the corners of the cell held.
    const size_t* corner_indices(const GridView& g) requires((Fields & CELL_SHADING) != 0)
    {
        if (!shaded_) {
            trilinear_detail::corner_indices(g, cell, index);
            shaded_ = true;
        }
        return index;
    }

  private:
    bool some_ = true;
    bool colored_ = false;  // colors[] holds this cell's corner colours
    bool uniform_ = false;  // and they are all one colour
    bool shaded_ = false;   // index[] holds this cell's
};

// The density field of trilinear_sample at p in cell i, from the cell's
// corners (loaded when i is not the cell held).
template <unsigned Fields>
inline float trilinear_density(const GridView& g, const float p[3], const uint32_t i[3],
                               MarchCell<Fields>& cell) requires((Fields & CELL_DENSITY) != 0)
{
    if (!cell.holds(i)) cell.enter(g, i);
    return cell.density_at(p, i);
}
