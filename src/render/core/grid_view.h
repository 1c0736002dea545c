// The grid as a ray sees it: the grid words, gradients, block map, density
// ranges, compact copy and transfer function tables, taken together so that
// every render family reads one consistent set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/types.h"
#include "volume/block_geometry.h"
#include "volume/compact_density.h"
#include "volume/derived.h"
#include "volume/grid.h"

// The grid as one ray sees it. Built afresh for every ray (or after every
// pump), never held across one: loads, cuts and blurs replace these tables.
struct GridView {
    const VoxelWord* voxels;
    uint32_t dim[3];
    const Gradient* gradients;
    const uint32_t* mipmap;  // null: no skipping (derived data missing or stale)
    uint32_t blocks_y;
    uint32_t blocks_z;
    int64_t stride[3];  // words per voxel along x, y, z
    // Optional, in block-map order: for an empty block, r such that every
    // block within r - 1 blocks of it on each axis is empty too (or outside
    // the grid). Null: only the block itself is known empty.
    const uint8_t* block_room = nullptr;
    // Per block, in block-map order: the densities its samples can read
    // (block_ranges); null exactly when mipmap is the grid's own map missing.
    const DensityRange* ranges = nullptr;
    // The compact density copy of exactly this grid; values null when there
    // is none, and the march then reads the densities from the grid words.
    DensityBricks bricks{};
    // The transfer function's tables as they were when the view was taken;
    // every sampler and kernel reads them through these, never the globals,
    // so a view taken for a pass context holds for the rays traced under it.
    // Null before the first transfer function.
    const uint32_t* colors = nullptr;
    const float* opacity = nullptr;

    // Grid index of voxel (x, y, z).
    size_t index(uint32_t x, uint32_t y, uint32_t z) const
    {
        return grid_order_index(x, y, z, dim[1], dim[2]);
    }

    // Words from one x layer to the next.
    size_t layer() const { return static_cast<size_t>(dim[2]) * dim[1]; }

    // Block-map index (of mipmap and block_room) of the block holding voxel
    // (x, y, z); only meaningful with a block map.
    size_t block(uint32_t x, uint32_t y, uint32_t z) const
    {
        return block_map_index(x, y, z, blocks_y, blocks_z);
    }

    // True when the block holding voxel v (signed or unsigned coordinates,
    // inside the grid) is known empty. Without a block map (derived data
    // missing or stale) nothing is.
    template <class Coord>
    bool block_empty(const Coord v[3]) const
    {
        if (!mipmap) return false;
        return mipmap[block(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]),
                            static_cast<uint32_t>(v[2]))] == 0;
    }
};

// The current grid, gradients and block map, with `voxels` as the grid words.
GridView current_grid(const VoxelWord* voxels);
