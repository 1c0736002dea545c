// The fixed-distance march of the trilinear refinements: its cell index and
// step limits, the cache hints ahead of the samples and the block skipping.
// One march serves every mode: the kernel sees each sample position and its
// cell (corner_blend.h and march_cell.h blend the cell's corners).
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
