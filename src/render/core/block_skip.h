// The block-skip loop of the voxel walk and the trilinear march. At a block
// change a ray looks the block up (the block map, the block's density range
// against the ray's threshold, the kernel's own rule) and, while the block is
// crossed without visits, carries the ray past it, whole empty regions at
// once where the ray's own crossing can. Both are templates over the grid
// and the ray's crossing, so everything inlines into the step loops.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "volume/block_geometry.h"

// What a ray does with the block it has just entered: visit it, cross it as
// air (empty in the block map), cross it because no visit there could change
// the ray (a density range below the ray's threshold, or the kernel passes
// it); `ended` when the ray stopped while crossing.
enum class BlockCrossing { visit, air, passed, ended };

// Where a skip left the ray: in a block to visit that it was already in, in
// one reached by crossing at least one block, or stopped.
enum class SkipEnd { visit, visit_after_skip, ended };

// Whether blocks on the grid's low faces (block coordinate 0 on some axis)
// may be passed for their values: a march's positions in (-1, 0)
// extrapolate beyond them, so it visits them unless they are air.
enum class LowFaceBlocks { may_pass, visit };

// A kernel with `bool passes_block(size_t block) const` may declare, at each
// block change, that no visit or sample in that block (block-map index) could
// change what it keeps: the walk or march then crosses the block like an
// empty one, with the same steps and counts. The answer may change as the ray
// goes on (a maximum that only rises), so it is asked afresh at every block
// entered. A march asks only of blocks off the grid's low faces, so every
// sample of a passed block lies inside its cell.
template <class Kernel>
concept KernelPassesBlocks = requires(const std::remove_cvref_t<Kernel>& k, size_t block)
{
    {
        k.passes_block(block)
        } -> std::same_as<bool>;
};

// The block a ray last found to visit: a step that stays in it needs no
// look-up. Block coordinates of grid voxels stay below 2^29, so before the
// first look-up nothing matches.
struct KnownBlock {
    uint32_t b[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};

    bool holds(uint32_t x, uint32_t y, uint32_t z) const
    {
        return block_of(x) == b[0] && block_of(y) == b[1] && block_of(z) == b[2];
    }
    void take(uint32_t x, uint32_t y, uint32_t z)
    {
        b[0] = block_of(x);
        b[1] = block_of(y);
        b[2] = block_of(z);
    }
};

// The block of voxel (x, y, z), inside grid g: air in g's block map; passed
// when every density its samples read lies below `below` (0: no threshold)
// or `passes(block)` says so; else visited. Nothing is crossed without a
// block map.
template <LowFaceBlocks LowFaces, class Grid, class Passes>
[[gnu::always_inline]] inline BlockCrossing block_crossing(const Grid& g, uint32_t x, uint32_t y, uint32_t z,
                                                           uint32_t below, const Passes& passes)
{
    if (!g.mipmap) return BlockCrossing::visit;
    const size_t b = g.block(x, y, z);
    if (g.mipmap[b] == 0) return BlockCrossing::air;
    if constexpr (LowFaces == LowFaceBlocks::visit) {
        if (x < BLOCK_EDGE || y < BLOCK_EDGE || z < BLOCK_EDGE) return BlockCrossing::visit;
    }
    if (below != 0 && g.ranges && g.ranges[b].hi < below) return BlockCrossing::passed;
    if (passes(b)) return BlockCrossing::passed;
    return BlockCrossing::visit;
}

// The skip loop, at a block change: `look_up()` says what the ray does with
// the block it is in; while that is not a visit, `cross(why)` carries the
// ray past the block (or the region around it) and says what the ray does
// with the block it then finds, or that it ended.
template <class LookUp, class Cross>
[[gnu::always_inline]] inline SkipEnd skip_blocks(const LookUp& look_up, const Cross& cross)
{
    BlockCrossing why = look_up();
    if (why == BlockCrossing::visit) return SkipEnd::visit;
    do {
        why = cross(why);
        if (why == BlockCrossing::ended) return SkipEnd::ended;
    } while (why != BlockCrossing::visit);
    return SkipEnd::visit_after_skip;
}
