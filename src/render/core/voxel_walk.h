// Fixed-point voxel traversal with empty-block skipping, shared by every walk
// renderer. A renderer instantiates voxel_walk with its own kernel, so the
// visit is inlined into the step loop.
//
// Ray parameter t: a point of the ray is S + d * t / 4096, S the ray start and
// d the unnormalised pixel direction; t always counts from S, also for preview
// subdivision rays that start their walk farther along.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/types.h"
#include "render/core/block_skip.h"
#include "render/core/grid_view.h"
#include "volume/block_geometry.h"
#include "volume/compact_density.h"
#include "volume/derived.h"
#include "volume/grid.h"

// Kernel visits of every walk and march so far, per thread: the benchmarks
// divide the main thread's by the rays cast to report samples per ray. A word
// traced ahead carries its ray's count to the main thread when it is used.
inline thread_local uint64_t render_samples_taken = 0;

// Initial t of the first-hit refinements; also the depth they report for a
// hit in the start voxel.
constexpr int64_t REFINE_START_T = 4194303;

// Where t values are kept so that no sum can overflow: tiny direction
// components give huge voxel crossings, which saturate here instead.
constexpr int64_t WALK_T_CAP = int64_t{1} << 61;

// State of one ray. Per-ray locals of the renderer; nothing survives the ray.
struct VoxelWalk {
    float start[3];         // S
    float dir[3];           // d, non-negative components below 1e-4 raised to 1e-4
    int32_t voxel[3];       // current voxel
    int32_t step[3];        // -1 where d < 0, else +1
    int64_t t_delta[3];     // t to cross one voxel: trunc(4096 * |1/d|)
    int64_t t_max[3];       // t of the next boundary on each axis
    int64_t t;              // t at which the current voxel was entered
    int64_t t_prev;         // t of the crossing before that one (0, the ray start, for the
                            // first); kept only by walks with WalkTrack::previous_crossing
    int32_t face;           // axis of the last step: 1 x, 2 y, 3 z; -1 before the first
    uint64_t steps;         // steps so far, skipped ones included
    int64_t index;          // grid index of voxel
    int64_t index_step[3];  // step * stride per axis
};

// Previews visit a voxel reached after n steps while n <= max_ray_steps;
// refinements while n < max_ray_steps (the start voxel is n = 0).
enum class StepLimit { preview, refine };

enum class WalkEnd { hit, left_grid, step_limit };

// Whether the walk keeps t_prev up to date (skipped steps included), for
// kernels that weigh a sample by the length of ray in the voxel just left.
enum class WalkTrack { none, previous_crossing };

// Sets up one ray: S = start, d = dir (copied and raised), start voxel the
// truncation of p0 (equal to start except for preview subdivision rays), initial
// t = t0. False when the start voxel is outside the grid: no voxel may be read.
bool begin_walk(VoxelWalk& walk, const GridView& grid, const float start[3], const float dir[3],
                const float p0[3], int64_t t0);

inline VoxelWord walk_word(const GridView& grid, const VoxelWalk& walk)
{
    return load_voxel(grid.voxels, static_cast<size_t>(walk.index));
}

// The compact copy's entry for the walk's voxel (the lower corner of its
// cell, whose other corners share the brick); only for a grid with a copy.
inline const uint16_t* walk_brick_value(const GridView& grid, const VoxelWalk& walk)
{
    return grid.bricks.entry(static_cast<uint32_t>(walk.voxel[0]), static_cast<uint32_t>(walk.voxel[1]),
                             static_cast<uint32_t>(walk.voxel[2]));
}

// The density of the walk's voxel, from the compact copy when the grid has
// one: a ray's visits in one block then stay within a few hundred bytes,
// where the grid keeps x neighbours a layer apart.
inline uint32_t walk_density(const GridView& grid, const VoxelWalk& walk)
{
    if (grid.bricks.values) return *walk_brick_value(grid, walk);
    return walk_word(grid, walk) & DENSITY_MASK;
}

// A pixel depth from a walk's t; values past 32 bits saturate.
inline uint32_t depth_from_t(int64_t t)
{
    return t >= (int64_t{1} << 32) ? 0xffffffffu : static_cast<uint32_t>(t);
}

namespace walk_detail {

// The walk's hot state, in registers: the step loop selects its axis by
// branches rather than by an index into arrays.
struct Cursor {
    int32_t vx, vy, vz;
    int64_t tx, ty, tz;
    int64_t index;
    int64_t t;
    int64_t t_prev;
    uint64_t steps;
    int32_t face;
};

inline int64_t advance_t(int64_t t_max, int64_t t_delta)
{
    const int64_t next = t_max + t_delta;
    return next < WALK_T_CAP ? next : WALK_T_CAP;
}

// One step: x only when strictly smallest, y when below z, so ties go to the
// later axis. Returns false when the stepped coordinate left the grid.
template <WalkTrack Track = WalkTrack::none>
inline bool take_step(Cursor& c, const VoxelWalk& w, const GridView& g)
{
    ++c.steps;
    if constexpr (Track == WalkTrack::previous_crossing) c.t_prev = c.t;
    if (c.tx < c.ty && c.tx < c.tz) {
        c.vx += w.step[0];
        c.t = c.tx;
        c.tx = advance_t(c.tx, w.t_delta[0]);
        c.index += w.index_step[0];
        c.face = 1;
        return static_cast<uint32_t>(c.vx) < g.dim[0];
    }
    if (c.ty < c.tz) {
        c.vy += w.step[1];
        c.t = c.ty;
        c.ty = advance_t(c.ty, w.t_delta[1]);
        c.index += w.index_step[1];
        c.face = 2;
        return static_cast<uint32_t>(c.vy) < g.dim[1];
    }
    c.vz += w.step[2];
    c.t = c.tz;
    c.tz = advance_t(c.tz, w.t_delta[2]);
    c.index += w.index_step[2];
    c.face = 3;
    return static_cast<uint32_t>(c.vz) < g.dim[2];
}

// Whether the cursor's voxel (inside the grid or just left it) lies in block k.
inline bool in_block(const KnownBlock& k, const Cursor& c)
{
    return k.holds(static_cast<uint32_t>(c.vx), static_cast<uint32_t>(c.vy), static_cast<uint32_t>(c.vz));
}

inline void take_block(KnownBlock& k, const Cursor& c)
{
    k.take(static_cast<uint32_t>(c.vx), static_cast<uint32_t>(c.vy), static_cast<uint32_t>(c.vz));
}

inline bool outside(const GridView& g, const Cursor& c)
{
    return static_cast<uint32_t>(c.vx) >= g.dim[0] || static_cast<uint32_t>(c.vy) >= g.dim[1] ||
           static_cast<uint32_t>(c.vz) >= g.dim[2];
}

// Steps left along one axis before its coordinate leaves blocks lo..hi.
inline int64_t steps_in_blocks(int32_t v, int32_t step, int32_t lo, int32_t hi)
{
    return step > 0 ? block_start(int64_t{hi}) + BLOCK_MASK - v : v - block_start(int64_t{lo});
}

// How many of the crossings t, t + d, ..., t + (BLOCK_EDGE - 1) d (all an
// axis can take inside one block) come before the crossing at e: those below
// e, and those equal to it when this axis wins ties.
inline int64_t crossings_before(int64_t t, int64_t d, int64_t e, bool wins_ties)
{
    int64_t n = 0;
    for (int64_t k = 0; k < BLOCK_EDGE; ++k) {
        const int64_t tk = t + k * d;
        n += wins_ties ? (tk <= e) : (tk < e);
    }
    return n;
}

// The same over all crossings t, t + d, t + 2d, ... (d > 0), for jumps
// longer than a block.
inline int64_t crossings_before_far(int64_t t, int64_t d, int64_t e, bool wins_ties)
{
    if (wins_ties ? t > e : t >= e) return 0;
    return wins_ties ? (e - t) / d + 1 : (e - t - 1) / d + 1;
}

// Below these no crossing of the next block's worth per axis can reach
// WALK_T_CAP or overflow, so crossings are plain sums.
constexpr int64_t JUMP_T_LIMIT = int64_t{1} << 60;
constexpr int64_t JUMP_DELTA_LIMIT = int64_t{1} << 57;

static_assert(JUMP_T_LIMIT + int64_t{BLOCK_EDGE} * JUMP_DELTA_LIMIT <= WALK_T_CAP);

inline bool can_jump(const Cursor& c)
{
    return c.tx < JUMP_T_LIMIT && c.ty < JUMP_T_LIMIT && c.tz < JUMP_T_LIMIT;
}

// Takes in one go every step that take_step would take until the voxel leaves
// the box of blocks lo..hi (per axis, holding the current voxel). The steps
// are the crossings of all three axes merged in order of t, ties to the later
// axis; the box is left by the first crossing of one of its faces, and every
// crossing that comes before it is a step taken inside. Only when no crossing
// up to the one leaving the box reaches WALK_T_CAP (where take_step would
// saturate), and for a wider box every t_delta is positive. Within one block (Wide false)
// no axis crosses more than BLOCK_EDGE times.
template <WalkTrack Track, bool Wide>
inline void jump_box(Cursor& c, const VoxelWalk& w, const int32_t lo[3], const int32_t hi[3])
{
    const auto crossings = [](int64_t t, int64_t d, int64_t e, bool wins_ties) {
        if constexpr (Wide)
            return crossings_before_far(t, d, e, wins_ties);
        else
            return crossings_before(t, d, e, wins_ties);
    };
    [[maybe_unused]] const int64_t t_before = c.t;
    const int64_t nx = steps_in_blocks(c.vx, w.step[0], lo[0], hi[0]);
    const int64_t ny = steps_in_blocks(c.vy, w.step[1], lo[1], hi[1]);
    const int64_t nz = steps_in_blocks(c.vz, w.step[2], lo[2], hi[2]);
    const int64_t ex = c.tx + nx * w.t_delta[0];
    const int64_t ey = c.ty + ny * w.t_delta[1];
    const int64_t ez = c.tz + nz * w.t_delta[2];
    int64_t kx;
    int64_t ky;
    int64_t kz;
    if (ex < ey && ex < ez) {
        kx = nx + 1;
        ky = crossings(c.ty, w.t_delta[1], ex, true);
        kz = crossings(c.tz, w.t_delta[2], ex, true);
        c.t = ex;
        c.face = 1;
    } else if (ey < ez) {
        kx = crossings(c.tx, w.t_delta[0], ey, false);
        ky = ny + 1;
        kz = crossings(c.tz, w.t_delta[2], ey, true);
        c.t = ey;
        c.face = 2;
    } else {
        kx = crossings(c.tx, w.t_delta[0], ez, false);
        ky = crossings(c.ty, w.t_delta[1], ez, false);
        kz = nz + 1;
        c.t = ez;
        c.face = 3;
    }
    if constexpr (Track == WalkTrack::previous_crossing) {
        // The crossing before the last one: the latest of the crossing that
        // entered the empty block and each axis's last crossing in the jump
        // other than the final one (equal t values may come in either order).
        const int64_t ks[3] = {kx, ky, kz};
        const int64_t ts[3] = {c.tx, c.ty, c.tz};
        int64_t prev = t_before;
        for (int a = 0; a < 3; ++a) {
            const int64_t taken = ks[a] - (a + 1 == c.face ? 1 : 0);
            if (taken > 0) {
                const int64_t t = ts[a] + (taken - 1) * w.t_delta[a];
                if (t > prev) prev = t;
            }
        }
        c.t_prev = prev;
    }
    c.vx += w.step[0] * static_cast<int32_t>(kx);
    c.vy += w.step[1] * static_cast<int32_t>(ky);
    c.vz += w.step[2] * static_cast<int32_t>(kz);
    c.tx += kx * w.t_delta[0];
    c.ty += ky * w.t_delta[1];
    c.tz += kz * w.t_delta[2];
    c.index += kx * w.index_step[0] + ky * w.index_step[1] + kz * w.index_step[2];
    c.steps += static_cast<uint64_t>(kx + ky + kz);
}

// jump_box over the current block alone. Only for walks whose t_delta are
// below JUMP_DELTA_LIMIT and when can_jump holds.
template <WalkTrack Track = WalkTrack::none>
inline void jump_block(Cursor& c, const VoxelWalk& w)
{
    const int32_t b[3] = {static_cast<int32_t>(block_of(static_cast<uint32_t>(c.vx))),
                          static_cast<int32_t>(block_of(static_cast<uint32_t>(c.vy))),
                          static_cast<int32_t>(block_of(static_cast<uint32_t>(c.vz)))};
    jump_box<Track, false>(c, w, b, b);
}

// The box of empty blocks around the current one that a jump may cross in one
// go: within block_room - 1 blocks on each side, and only blocks wholly inside
// the grid, so that the ray leaves the grid exactly where the box ends and a
// position past a partial block's far face is never jumped over. False when
// that box is the current block alone or crossing it could reach WALK_T_CAP.
inline bool room_box(const GridView& g, const Cursor& c, const VoxelWalk& w, int32_t lo[3], int32_t hi[3])
{
    if (!g.block_room) return false;
    const int32_t r = g.block_room[g.block(static_cast<uint32_t>(c.vx), static_cast<uint32_t>(c.vy),
                                           static_cast<uint32_t>(c.vz))];
    if (r <= 1) return false;
    const int32_t v[3] = {c.vx, c.vy, c.vz};
    const int64_t t[3] = {c.tx, c.ty, c.tz};
    bool wider = false;
    for (int a = 0; a < 3; ++a) {
        const int32_t b = static_cast<int32_t>(block_of(static_cast<uint32_t>(v[a])));
        const int32_t full = static_cast<int32_t>(whole_blocks_along(g.dim[a]));
        if (b >= full || w.t_delta[a] <= 0) return false;
        lo[a] = b - (r - 1) > 0 ? b - (r - 1) : 0;
        hi[a] = b + (r - 1) < full - 1 ? b + (r - 1) : full - 1;
        const int64_t n = steps_in_blocks(v[a], w.step[a], lo[a], hi[a]);
        if ((w.step[a] > 0 ? hi[a] : lo[a]) != b) wider = true;
        // Every crossing this axis may take, up to t + (n + 1) * t_delta,
        // stays at or below the cap.
        if (t[a] > WALK_T_CAP || (WALK_T_CAP - t[a]) / w.t_delta[a] < n + 1) return false;
    }
    return wider;
}

template <WalkTrack Track>
inline void publish(VoxelWalk& w, const Cursor& c)
{
    w.voxel[0] = c.vx;
    w.voxel[1] = c.vy;
    w.voxel[2] = c.vz;
    w.t_max[0] = c.tx;
    w.t_max[1] = c.ty;
    w.t_max[2] = c.tz;
    w.index = c.index;
    w.t = c.t;
    if constexpr (Track == WalkTrack::previous_crossing) w.t_prev = c.t_prev;
    w.steps = c.steps;
    w.face = c.face;
}

}  // namespace walk_detail

// Positions the walk crossed without visits: from `first` (a block change)
// on, every position whose step count is below `end`, until the ray left the
// grid.
struct SkippedRun {
    walk_detail::Cursor first;
    uint64_t end;
};

// A kernel with `void skipped(const VoxelWalk&, const SkippedRun&)` hears of
// every run of skipped blocks, after the run and before any later visit; the
// VoxelWalk holds the ray's constants (start, direction, steps and deltas).
template <class Kernel>
concept KernelHearsSkips = requires(std::remove_cvref_t<Kernel>& k, const VoxelWalk& w, const SkippedRun& r)
{
    k.skipped(w, r);
};

// Visits the start voxel (face -1, t0), then every voxel the ray enters, until
// the kernel returns true (hit), the ray leaves the grid or the step limit ends
// it. Steps into empty 8x8x8 blocks run on without visits and without reads
// until the block changes; they count like visited steps. The kernel is
// `bool kernel(const VoxelWalk&)`, true to stop; `walk` holds the visit's
// state, and after the walk the state where it ended. With Track the visits
// also see t_prev, counted from 0 at the ray start whatever the initial t.
template <StepLimit Limit, WalkTrack Track = WalkTrack::none, class Kernel>
WalkEnd voxel_walk(VoxelWalk& w, const GridView& g, uint32_t max_steps, Kernel&& kernel)
{
    using namespace walk_detail;
    ++render_samples_taken;
    if (kernel(static_cast<const VoxelWalk&>(w))) return WalkEnd::hit;
    uint64_t visits = 0;
    // The first step reads c.t as the crossing before its own: the ray start.
    const int64_t t_first = Track == WalkTrack::previous_crossing ? w.t_prev : w.t;
    Cursor c{w.voxel[0], w.voxel[1], w.voxel[2], w.t_max[0], w.t_max[1], w.t_max[2],
             w.index,    t_first,    w.t_prev,   w.steps,    w.face};
    WalkEnd end;
    // The block last found non-empty: a step that stays in it needs no flag
    // read (the start voxel's block is never looked up).
    KnownBlock known;
    const bool small_deltas =
        w.t_delta[0] < JUMP_DELTA_LIMIT && w.t_delta[1] < JUMP_DELTA_LIMIT && w.t_delta[2] < JUMP_DELTA_LIMIT;
    const auto look_up = [&]() __attribute__((always_inline))
    {
        const auto passes = [&](size_t b) {
            if constexpr (KernelPassesBlocks<Kernel>)
                return kernel.passes_block(b);
            else
                return false;
        };
        return block_crossing<LowFaceBlocks::may_pass>(g, static_cast<uint32_t>(c.vx),
                                                       static_cast<uint32_t>(c.vy),
                                                       static_cast<uint32_t>(c.vz), 0, passes);
    };
    // Positions past the far face inside a partial last block only move the
    // coordinates; the test after the block change ends the ray, so nothing
    // outside the grid is read.
    const auto cross = [&](BlockCrossing) __attribute__((always_inline))
    {
        int32_t lo[3];
        int32_t hi[3];
        if (room_box(g, c, w, lo, hi)) {
            jump_box<Track, true>(c, w, lo, hi);
        } else if (small_deltas && can_jump(c)) {
            jump_block<Track>(c, w);
        } else {
            KnownBlock from;
            take_block(from, c);
            do {
                take_step<Track>(c, w, g);
            } while (in_block(from, c));
        }
        return outside(g, c) ? BlockCrossing::ended : look_up();
    };
    for (;;) {
        if (!take_step<Track>(c, w, g)) {
            end = WalkEnd::left_grid;
            break;
        }
        if (g.mipmap && !in_block(known, c)) {
            // A kernel that keeps state from visits it gives up to the skip is
            // told the run's first position and the steps it spans.
            [[maybe_unused]] const Cursor run_start = c;
            const SkipEnd skip = skip_blocks(look_up, cross);
            if constexpr (KernelHearsSkips<Kernel>) {
                if (skip != SkipEnd::visit) {
                    // Visits take steps up to the limit only.
                    const uint64_t bound = Limit == StepLimit::preview ? uint64_t{max_steps} + 1 : max_steps;
                    kernel.skipped(static_cast<const VoxelWalk&>(w),
                                   SkippedRun{run_start, c.steps < bound ? c.steps : bound});
                }
            }
            if (skip == SkipEnd::ended) {
                end = WalkEnd::left_grid;
                break;
            }
            take_block(known, c);
        }
        if constexpr (Limit == StepLimit::preview) {
            if (c.steps > max_steps) {
                end = WalkEnd::step_limit;
                break;
            }
        } else {
            if (c.steps >= max_steps) {
                end = WalkEnd::step_limit;
                break;
            }
        }
        publish<Track>(w, c);
        ++visits;
        if (kernel(static_cast<const VoxelWalk&>(w))) {
            render_samples_taken += visits;
            return WalkEnd::hit;
        }
    }
    render_samples_taken += visits;
    publish<Track>(w, c);
    return end;
}
