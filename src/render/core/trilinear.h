// The fixed-distance march of the trilinear refinements and the eight-corner
// sampler it feeds. One march serves every mode: the kernel sees each sample
// position and its cell, and asks trilinear_sample for just the fields it uses.
#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/types.h"
#include "render/core/block_skip.h"
#include "render/core/lighting.h"
#include "render/core/sampled_fields.h"
#include "render/core/voxel_walk.h"
#include "volume/block_geometry.h"
#include "volume/compact_density.h"
#include "volume/grid.h"

// True when a march may read the grid and its gradients.
inline bool march_grid_ready(const GridView& g)
{
    return g.voxels && g.gradients && g.dim[0] && g.dim[1] && g.dim[2];
}

// Truncation towards zero as a cell index. A coordinate in (-1, 0) becomes
// cell 0; one at or below -1, beyond the int range or NaN becomes an index
// that no extent admits, so the unsigned bound test rejects it.
inline uint32_t march_cell(float v)
{
    if (v > -2147483648.0f && v < 2147483648.0f) return static_cast<uint32_t>(static_cast<int32_t>(v));
    return 0xffffffffu;
}

// Interpolated densities index tables only through this: extrapolation just
// outside the grid may leave 0..4095.
inline uint32_t density_index(float d)
{
    if (!(d > 0.0f)) return 0;
    if (d >= 4095.0f) return 4095;
    return static_cast<uint32_t>(d);
}

// Sample count at which a march ends: `max_steps` (max_ray_steps) samples of
// one voxel each, rescaled to the sample distance `distance`.
inline float march_sample_limit(uint32_t max_steps, float distance)
{
    return static_cast<float>(max_steps) * (1.0f / distance);
}

class SettingsSnapshot;

// What every trilinear march of a pass context reads of its settings.
struct MarchSettings {
    float distance;      // sample_distance
    float sample_limit;  // march_sample_limit of max_ray_steps and the distance
    bool faint;          // faint_whisps
};
MarchSettings march_settings(const SettingsSnapshot& s);

// Whether a trilinear refinement lights its samples before interpolating:
// which instantiation of its rows runs, chosen on the main thread before the
// pass takes its first context.
bool pre_shading_chosen();

// Samples a few steps ahead of the current one, whose cells the march asks the
// cache for early: a cell's corners span planes far apart in memory, which the
// hardware prefetchers do not follow.
constexpr float MARCH_PREFETCH_AHEAD = 12.0f;

// What a march asks the cache for ahead of its samples: the corner words;
// or, for a march with a cell cache, the corner densities where the cache
// reads them (the compact copy when there is one). The gradient records a
// shading cache reads are not asked for: their lines arrive no sooner for
// it, and the hints cost more than they saved.
enum class MarchPrefetch { voxels, densities };

// Cache hint for the corners of the cell holding q; reads nothing.
template <MarchPrefetch Prefetch = MarchPrefetch::voxels>
inline void prefetch_cell(const GridView& g, const float q[3])
{
    const uint32_t cx = march_cell(q[0]);
    const uint32_t cy = march_cell(q[1]);
    const uint32_t cz = march_cell(q[2]);
    if (cx >= g.dim[0] || cy >= g.dim[1] || cz >= g.dim[2]) return;
    if (Prefetch == MarchPrefetch::densities && g.bricks.values) {
        g.bricks.prefetch_cell(cx, cy, cz);
        return;
    }
    const size_t base = g.index(cx, cy, cz);
    const size_t sx = cx + 1 < g.dim[0] ? g.layer() : 0;
    const size_t sz = cz + 1 < g.dim[2] ? g.dim[1] : 0;
    __builtin_prefetch(g.voxels + base);
    __builtin_prefetch(g.voxels + base + sz);
    __builtin_prefetch(g.voxels + base + sx);
    __builtin_prefetch(g.voxels + base + sx + sz);
}

// A number of further steps of s from p (in cell i, n steps counted so far,
// in a block crossed without samples) after each of which the cell stays in
// such blocks (the block of i, or for an air block those within its
// block_room; a block crossed for its densities has no room) and the count
// stays below `limit`. The position may come 0.05 voxels near the region's faces; the
// additions round by at most half a unit in the last place of the largest
// coordinate each, held to 0.02 voxels in all. 0 when unsure.
inline uint32_t march_steps_inside(const GridView& g, const float p[3], const float s[3], const uint32_t i[3],
                                   uint32_t n, float limit, bool air = true)
{
    float reach = 0.0f;  // voxels the region extends past the block on each side
    if (air && g.block_room) {
        const uint8_t r = g.block_room[g.block(i[0], i[1], i[2])];
        reach = r > 1 ? static_cast<float>(BLOCK_EDGE) * static_cast<float>(r - 1) : 0.0f;
    }
    float k = 4096.0f;
    float largest = 1.0f;
    for (int a = 0; a < 3; ++a) {
        const float step = std::fabs(s[a]);
        if (!(p[a] >= 0.0f && p[a] < 65536.0f) || !(step < 65536.0f)) return 0;
        largest = p[a] > largest ? p[a] : largest;
        if (step == 0.0f) continue;
        const float low = static_cast<float>(block_start(block_of(i[a])));
        const float room =
            s[a] > 0.0f ? (low + static_cast<float>(BLOCK_EDGE) + reach) - p[a] : p[a] - (low - reach);
        k = std::min(k, (room - 0.05f) / step - 1.0f);
    }
    k = std::min(k, 0.02f / ((largest + 16.0f) * 5.9604645e-8f));
    k = std::min(k, limit - static_cast<float>(n) - 2.0f);
    return k >= 1.0f ? static_cast<uint32_t>(k) : 0u;
}

// A kernel that no sample below some density can stop: skip_below() is that
// density (it may rise as the kernel finds what it looks for), and
// resume_after(p) is told, just before the next visit, the position of the
// last sample a march crossed without a visit because of it.
template <class Kernel>
concept SkipsBelow = requires(Kernel& k, const float* p)
{
    {
        k.skip_below()
        } -> std::convertible_to<uint32_t>;
    k.resume_after(p);
};

namespace trilinear_detail {

// Air in the block map, or (for kernels with a threshold) a block whose
// densities all lie below it, or one the kernel passes. A block on a low face
// of the grid is never crossed for its values: positions in (-1, 0)
// extrapolate beyond them.
template <class Kernel>
[[gnu::always_inline]] inline BlockCrossing march_block_crossing(const GridView& g, const uint32_t c[3],
                                                                 uint32_t below, const Kernel& kernel)
{
    const auto passes = [&](size_t b) {
        if constexpr (KernelPassesBlocks<Kernel>)
            return static_cast<bool>(kernel.passes_block(b));
        else
            return false;
    };
    return block_crossing<LowFaceBlocks::visit>(g, c[0], c[1], c[2], below, passes);
}

// What a march without a cell cache prefetches.
struct NoMarchCell {
    static constexpr MarchPrefetch prefetch = MarchPrefetch::voxels;
    static constexpr bool runs_ahead = false;
};

// The cell cache a kernel reads: its `Cell` type, or none.
template <class Kernel>
struct MarchCellOf {
    using type = NoMarchCell;
};
template <class Kernel>
requires requires
{
    typename Kernel::Cell;
}
struct MarchCellOf<Kernel> {
    using type = typename Kernel::Cell;
};

}  // namespace trilinear_detail

// Marches one ray from start along d (not normalised) in steps of `distance`
// voxels: the first sample lies at start + d, the start itself is never
// sampled. kernel(p, i) sees each sample position and its cell and returns
// false to end the ray; a kernel with a `Cell` type (a MarchCell) is called
// as kernel(p, i, cell) with the one cell cache of the ray, which the march
// keeps and asks the memory for ahead of the samples. Empty 8x8x8 blocks, for a SkipsBelow kernel the
// blocks below its threshold, and blocks a KernelPassesBlocks kernel passes, are
// crossed without samples; every step,
// skipped or not, counts towards `limit`, which is tested only on arriving in
// a block that is visited.
template <class Kernel>
inline void trilinear_march(const GridView& g, const float start[3], const float d[3], float distance,
                            float limit, Kernel&& kernel)
{
    constexpr bool by_rule = SkipsBelow<Kernel>;
    using Cell = typename trilinear_detail::MarchCellOf<std::remove_cvref_t<Kernel>>::type;
    constexpr bool cached = !std::is_same_v<Cell, trilinear_detail::NoMarchCell>;
    constexpr MarchPrefetch Prefetch = Cell::prefetch;
    Cell cell{};
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len <= 0.001f) len = 0.001f;
    const float inv = 1.0f / len;
    const float s[3] = {d[0] * inv * distance, d[1] * inv * distance, d[2] * inv * distance};
    float p[3] = {start[0] + d[0], start[1] + d[1], start[2] + d[2]};
    uint32_t i[3];
    for (int a = 0; a < 3; ++a) {
        i[a] = march_cell(p[a]);
        if (i[a] >= g.dim[a]) return;
    }
    // A zero step would never leave its block; such a ray has its first sample only.
    const bool moves = s[0] != 0.0f || s[1] != 0.0f || s[2] != 0.0f;

    // Axis by axis; once an axis has left the grid the later ones stay put.
    auto step_checked = [&]() {
        for (int a = 0; a < 3; ++a) {
            p[a] += s[a];
            i[a] = march_cell(p[a]);
            if (i[a] >= g.dim[a]) return false;
        }
        return true;
    };

    const float ahead[3] = {s[0] * MARCH_PREFETCH_AHEAD, s[1] * MARCH_PREFETCH_AHEAD,
                            s[2] * MARCH_PREFETCH_AHEAD};
    uint32_t n = 0;
    // The block last found to be visited: a step that stays in it needs no look-up.
    KnownBlock known;
    uint64_t visits = 0;
    struct Tally {
        uint64_t& v;
        ~Tally() { render_samples_taken += v; }
    } tally{visits};
    uint32_t below = 0;
    // The last sample crossed in a block below the threshold: the one the
    // kernel would have seen last.
    bool crossed_below = false;
    float last[3] = {0.0f, 0.0f, 0.0f};
    // Both inline into the loop (a call per block change costs more than the
    // crossing itself).
    const auto look_up = [&]() __attribute__((always_inline))
    {
        return trilinear_detail::march_block_crossing(g, i, below, kernel);
    };
    const auto cross = [&](BlockCrossing why) __attribute__((always_inline))
    {
        const bool air = why == BlockCrossing::air;
        KnownBlock from;
        from.take(i[0], i[1], i[2]);
        // Steps that surely stay in this block and below the limit need no
        // cell test; the position takes the very same additions.
        for (uint32_t k = march_steps_inside(g, p, s, i, n, limit, air); k > 0; --k) {
            p[0] += s[0];
            p[1] += s[1];
            p[2] += s[2];
            ++n;
        }
        do {
            if constexpr (by_rule) {
                if (!air) {
                    last[0] = p[0];
                    last[1] = p[1];
                    last[2] = p[2];
                    crossed_below = true;
                }
            }
            p[0] += s[0];
            p[1] += s[1];
            p[2] += s[2];
            ++n;
            i[0] = march_cell(p[0]);
            i[1] = march_cell(p[1]);
            i[2] = march_cell(p[2]);
        } while (from.holds(i[0], i[1], i[2]) && static_cast<float>(n) < limit);
        // A step too small to move the position would otherwise never leave
        // the block; past the limit no further sample could be taken anyway.
        if (!(static_cast<float>(n) < limit)) return BlockCrossing::ended;
        if (i[0] >= g.dim[0] || i[1] >= g.dim[1] || i[2] >= g.dim[2]) return BlockCrossing::ended;
        const BlockCrossing next = look_up();
        if (next == BlockCrossing::visit) return next;
        if constexpr (by_rule) {
            if (next == BlockCrossing::passed) {
                last[0] = p[0];
                last[1] = p[1];
                last[2] = p[2];
                crossed_below = true;
            }
        }
        if (!step_checked()) return BlockCrossing::ended;
        ++n;
        return look_up();
    };
    // A march whose cache reads every cell its samples pass: at its first
    // sample and after a crossing of blocks, the samples up to the one asked
    // for at each visit would go without, so a run of them is asked for at
    // once.
    bool fresh = Cell::runs_ahead;
    for (;;) {
        if constexpr (Cell::runs_ahead) {
            if (fresh) {
                for (int k = 1; k < static_cast<int>(MARCH_PREFETCH_AHEAD); ++k) {
                    const float f = static_cast<float>(k);
                    const float r[3] = {p[0] + s[0] * f, p[1] + s[1] * f, p[2] + s[2] * f};
                    prefetch_cell<Prefetch>(g, r);
                }
                fresh = false;
            }
        }
        const float q[3] = {p[0] + ahead[0], p[1] + ahead[1], p[2] + ahead[2]};
        prefetch_cell<Prefetch>(g, q);
        ++visits;
        bool go_on;
        if constexpr (cached)
            go_on = kernel(static_cast<const float*>(p), static_cast<const uint32_t*>(i), cell);
        else
            go_on = kernel(static_cast<const float*>(p), static_cast<const uint32_t*>(i));
        if (!go_on) return;
        if (!moves || !step_checked()) return;
        if (known.holds(i[0], i[1], i[2])) {
            ++n;
            if (!(static_cast<float>(n) < limit)) return;
            continue;
        }
        if constexpr (by_rule) below = static_cast<uint32_t>(kernel.skip_below());
        crossed_below = false;
        const SkipEnd end = skip_blocks(look_up, cross);
        if (end == SkipEnd::ended) return;
        fresh = Cell::runs_ahead && end == SkipEnd::visit_after_skip;
        known.take(i[0], i[1], i[2]);
        ++n;
        // Written as "not below" so a NaN limit ends the ray instead of never.
        if (!(static_cast<float>(n) < limit)) return;
        if constexpr (by_rule) {
            if (crossed_below) kernel.resume_after(static_cast<const float*>(last));
        }
    }
}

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
