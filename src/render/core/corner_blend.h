// The eight-corner blend of a trilinear sample: the corners' grid indices and
// weights, weighted sums of values and gradient records, and the blend of the
// corners' colours, with SSE2 lanes where the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/types.h"
#include "render/core/grid_view.h"
#include "render/core/lighting.h"
#include "volume/grid.h"

namespace trilinear_detail {

// Grid indices of the eight corners of cell i, upper corners clamped to the
// last layer. Corner order: bit 0 x, bit 1 y, bit 2 z.
inline void corner_indices(const GridView& g, const uint32_t i[3], size_t idx[8])
{
    const uint32_t jx = i[0] + 1 < g.dim[0] ? i[0] + 1 : g.dim[0] - 1;
    const uint32_t jy = i[1] + 1 < g.dim[1] ? i[1] + 1 : g.dim[1] - 1;
    const uint32_t jz = i[2] + 1 < g.dim[2] ? i[2] + 1 : g.dim[2] - 1;
    const size_t base = g.index(i[0], i[1], i[2]);
    const size_t sx = (jx - i[0]) * g.layer();
    const size_t sy = jy - i[1];
    const size_t sz = static_cast<size_t>(jz - i[2]) * g.dim[1];
    idx[0] = base;
    idx[1] = base + sx;
    idx[2] = base + sy;
    idx[3] = base + sx + sy;
    idx[4] = base + sz;
    idx[5] = base + sx + sz;
    idx[6] = base + sy + sz;
    idx[7] = base + sx + sy + sz;
}

#if defined(__SSE2__)
// The corner weights of a sample kept in two registers (corners 0-3, 4-7):
// a kernel that blends several fields reads them without a round trip
// through memory, where each weight would wait for the stores before it.
struct CornerWeights {
    __m128 low, high;
};

// The products of corner_weights, four to a lane: c, a, b, e, then times
// 1 - fz and fz.
inline CornerWeights corner_weight_lanes(const float p[3], const uint32_t i[3])
{
    const float fx = p[0] - static_cast<float>(i[0]);
    const float fy = p[1] - static_cast<float>(i[1]);
    const float fz = p[2] - static_cast<float>(i[2]);
    const float gx = 1.0f - fx, gy = 1.0f - fy;
    const __m128 xy = _mm_mul_ps(_mm_set_ps(fx, gx, fx, gx), _mm_set_ps(fy, fy, gy, gy));
    return {_mm_mul_ps(xy, _mm_set1_ps(1.0f - fz)), _mm_mul_ps(xy, _mm_set1_ps(fz))};
}
#endif

// The corner weights of p in cell i, in corner order.
inline void corner_weights(const float p[3], const uint32_t i[3], float w[8])
{
#if defined(__SSE2__)
    const CornerWeights lanes = corner_weight_lanes(p, i);
    _mm_storeu_ps(w, lanes.low);
    _mm_storeu_ps(w + 4, lanes.high);
#else
    const float fx = p[0] - static_cast<float>(i[0]);
    const float fy = p[1] - static_cast<float>(i[1]);
    const float fz = p[2] - static_cast<float>(i[2]);
    const float c = (1.0f - fx) * (1.0f - fy);
    const float a = fx * (1.0f - fy);
    const float b = (1.0f - fx) * fy;
    const float e = fx * fy;
    w[0] = c * (1.0f - fz);
    w[1] = a * (1.0f - fz);
    w[2] = b * (1.0f - fz);
    w[3] = e * (1.0f - fz);
    w[4] = c * fz;
    w[5] = a * fz;
    w[6] = b * fz;
    w[7] = e * fz;
#endif
}

// Sum of weight times value over the corners, in corner order.
inline float weighted_sum(const float w[8], const float v[8])
{
    float sum = 0.0f;
    for (int k = 0; k < 8; ++k) sum += w[k] * v[k];
    return sum;
}

#if defined(__SSE2__)
// weighted_sum with the weights in lanes: the same products, added one by
// one in corner order.
inline float weighted_sum(const CornerWeights& w, const float v[8])
{
    const __m128 a = _mm_mul_ps(w.low, _mm_loadu_ps(v));
    const __m128 b = _mm_mul_ps(w.high, _mm_loadu_ps(v + 4));
    float sum = 0.0f + _mm_cvtss_f32(a);
    sum += _mm_cvtss_f32(_mm_shuffle_ps(a, a, 1));
    sum += _mm_cvtss_f32(_mm_shuffle_ps(a, a, 2));
    sum += _mm_cvtss_f32(_mm_shuffle_ps(a, a, 3));
    sum += _mm_cvtss_f32(b);
    sum += _mm_cvtss_f32(_mm_shuffle_ps(b, b, 1));
    sum += _mm_cvtss_f32(_mm_shuffle_ps(b, b, 2));
    sum += _mm_cvtss_f32(_mm_shuffle_ps(b, b, 3));
    return sum;
}
#else
struct CornerWeights {
    float w[8];
};

inline CornerWeights corner_weight_lanes(const float p[3], const uint32_t i[3])
{
    CornerWeights lanes;
    corner_weights(p, i, lanes.w);
    return lanes;
}

inline float weighted_sum(const CornerWeights& lanes, const float v[8])
{
    return weighted_sum(lanes.w, v);
}
#endif

// weighted_sum of each of the four floats of the gradient records at the
// corners' grid indices. With SSE2 the four sums run side by side, each lane
// the same products and additions in the same order.
inline Gradient weighted_records(const float w[8], const Gradient* records, const size_t idx[8])
{
    static_assert(sizeof(Gradient) == 4 * sizeof(float));
#if defined(__SSE2__)
    __m128 sum = _mm_setzero_ps();
    for (int k = 0; k < 8; ++k)
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(&records[idx[k]].gx)));
    Gradient out;
    _mm_storeu_ps(&out.gx, sum);
    return out;
#else
    Gradient out{0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 8; ++k) {
        const Gradient& r = records[idx[k]];
        out.gx += w[k] * r.gx;
        out.gy += w[k] * r.gy;
        out.gz += w[k] * r.gz;
        out.magnitude += w[k] * r.magnitude;
    }
    return out;
#endif
}

#if defined(__SSE2__)
// weighted_records with the weights in lanes.
inline Gradient weighted_records(const CornerWeights& w, const Gradient* records, const size_t idx[8])
{
    const auto term = [&](__m128 lanes, int k) {
        return _mm_mul_ps(lanes, _mm_loadu_ps(&records[idx[k]].gx));
    };
    __m128 sum = _mm_setzero_ps();
    sum = _mm_add_ps(sum, term(_mm_shuffle_ps(w.low, w.low, 0x00), 0));
    sum = _mm_add_ps(sum, term(_mm_shuffle_ps(w.low, w.low, 0x55), 1));
    sum = _mm_add_ps(sum, term(_mm_shuffle_ps(w.low, w.low, 0xaa), 2));
    sum = _mm_add_ps(sum, term(_mm_shuffle_ps(w.low, w.low, 0xff), 3));
    sum = _mm_add_ps(sum, term(_mm_shuffle_ps(w.high, w.high, 0x00), 4));
    sum = _mm_add_ps(sum, term(_mm_shuffle_ps(w.high, w.high, 0x55), 5));
    sum = _mm_add_ps(sum, term(_mm_shuffle_ps(w.high, w.high, 0xaa), 6));
    sum = _mm_add_ps(sum, term(_mm_shuffle_ps(w.high, w.high, 0xff), 7));
    Gradient out;
    _mm_storeu_ps(&out.gx, sum);
    return out;
}
#else
inline Gradient weighted_records(const CornerWeights& lanes, const Gradient* records, const size_t idx[8])
{
    return weighted_records(lanes.w, records, idx);
}
#endif

}  // namespace trilinear_detail

#if defined(__SSE2__)
// Eight corner colours as the blend's z step reads them: corners 0 | 1 and
// 2 | 3 widened to 16-bit lanes, and how far 4 | 5 and 6 | 7 lie from them.
// They depend on the cell alone, so a cell cache forms them once.
struct CornerColorLanes {
    __m128i low01, to45, low23, to67;
};

inline CornerColorLanes corner_color_lanes(const uint32_t col[8])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col));
    const __m128i high4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + 4));
    const __m128i low01 = _mm_unpacklo_epi8(low4, zero);
    const __m128i low23 = _mm_unpackhi_epi8(low4, zero);
    return {low01, _mm_sub_epi16(_mm_unpacklo_epi8(high4, zero), low01), low23,
            _mm_sub_epi16(_mm_unpackhi_epi8(high4, zero), low23)};
}

namespace trilinear_detail {

using color_lanes::lerp_diff_lanes;
using color_lanes::lerp_lanes;

template <bool Hold>
inline uint32_t blend_lanes(const CornerColorLanes& c, int32_t kx, int32_t ky, int32_t kz)
{
    const __m128i vz = _mm_set1_epi16(static_cast<int16_t>(kz));
    // Lanes: corners 0 | 1 and 2 | 3 blended towards 4 | 5 and 6 | 7.
    const __m128i u12 = lerp_diff_lanes<Hold>(c.low01, c.to45, vz);
    const __m128i u43 = lerp_diff_lanes<Hold>(c.low23, c.to67, vz);
    // u1 | u4 towards u2 | u3, then e1 towards e2.
    const __m128i e12 = lerp_lanes<Hold>(_mm_unpacklo_epi64(u12, u43), _mm_unpackhi_epi64(u12, u43),
                                         _mm_set1_epi16(static_cast<int16_t>(kx)));
    const __m128i e =
        lerp_lanes<Hold>(e12, _mm_unpackhi_epi64(e12, e12), _mm_set1_epi16(static_cast<int16_t>(ky)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(e, e)));
}

}  // namespace trilinear_detail
#else
struct CornerColorLanes {};
inline CornerColorLanes corner_color_lanes(const uint32_t*)
{
    return {};
}
#endif

// Eight corner colours (corner order) blended by seven lerp_color steps: along
// z for the four (x, y) columns, then along x, then along y. With SSE2 the
// four z steps, then the two x steps, run side by side, byte for byte the
// same arithmetic; `lanes` are those of `col`.
inline uint32_t blend_corner_colors(const uint32_t col[8], const CornerColorLanes& lanes, float fx, float fy,
                                    float fz)
{
    const int32_t kx = blend_factor(fx), ky = blend_factor(fy), kz = blend_factor(fz);
#if defined(__SSE2__)
    using namespace trilinear_detail;
    using color_lanes::fits_lanes;
    // Fractions in 0..1 (every sample inside the grid) give factors in
    // 0..32767, which keep every byte between its two ends.
    if (static_cast<uint32_t>(kx | ky | kz) <= 32767u) return blend_lanes<false>(lanes, kx, ky, kz);
    if (fits_lanes(kx) && fits_lanes(ky) && fits_lanes(kz)) return blend_lanes<true>(lanes, kx, ky, kz);
#else
    (void)lanes;
#endif
    auto blend = [](uint32_t c0, uint32_t c1, int32_t kf) {
        return c0 == c1 ? c0 : lerp_color_fixed(c0, c1, kf);
    };
    const uint32_t u1 = blend(col[0], col[4], kz);  // (i, i) along z
    const uint32_t u2 = blend(col[1], col[5], kz);  // (j, i)
    const uint32_t u3 = blend(col[3], col[7], kz);  // (j, j)
    const uint32_t u4 = blend(col[2], col[6], kz);  // (i, j)
    const uint32_t e1 = blend(u1, u2, kx);
    const uint32_t e2 = blend(u4, u3, kx);
    return blend(e1, e2, ky);
}

inline uint32_t blend_corner_colors(const uint32_t col[8], float fx, float fy, float fz)
{
    return blend_corner_colors(col, corner_color_lanes(col), fx, fy, fz);
}

// The colours in `table` of eight corner densities, in corner order. With SSE2 they are
// written as two 16-byte stores, which a blend's 16-byte loads right after can
// take whole from the store buffer (eight 4-byte stores could not).
inline void gather_corner_colors(const uint32_t* table, const uint32_t density[8], uint32_t col[8])
{
#if defined(__SSE2__)
    const auto color = [&](int k) { return static_cast<int>(table[density[k]]); };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(col), _mm_set_epi32(color(3), color(2), color(1), color(0)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(col + 4),
                     _mm_set_epi32(color(7), color(6), color(5), color(4)));
#else
    for (int k = 0; k < 8; ++k) col[k] = table[density[k]];
#endif
}
