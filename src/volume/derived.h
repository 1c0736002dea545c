// Data derived from the grid: gradients and the block occupancy map.
// Rebuilt (never patched) after loads and data edits; each rebuild bumps
// buffer_generation, so renderers must not hold these pointers across a pump.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/types.h"
#include "volume/block_geometry.h"

// Written only by the rebuilds below, each under a DataWriteScope
// (common/tracing.h).
extern Gradient* gradients;  // one per voxel, grid index
extern uint32_t* mipmap;     // 1 per block holding any non-zero density
extern uint32_t mipmap_blocks_x;
extern uint32_t mipmap_blocks_y;
extern uint32_t mipmap_blocks_z;

// The lowest and highest density a block's samples can read: its own voxels
// and the layer just past its high face on each axis (clamped to the grid),
// which is what the nearest voxel, a face crossing or a trilinear cell in the
// block reads. Built with mipmap, in the same order.
struct DensityRange {
    uint16_t lo;
    uint16_t hi;
};
extern DensityRange* block_ranges;

// Index in mipmap of the block holding voxel (x, y, z).
inline uint32_t mipmap_index(uint32_t x, uint32_t y, uint32_t z)
{
    return static_cast<uint32_t>(block_map_index(x, y, z, mipmap_blocks_y, mipmap_blocks_z));
}

// Rebuilds gradients from the densities and prints "calculated gradients".
// An array of the same voxel count (the one in use, or the one a load set
// aside) is rewritten in place. Out of memory ends the program with status 1.
void compute_gradients();
// Rebuilds mipmap, block_ranges and the block counts (blocks_along each extent), with
// three diagnostic lines. Out of memory ends the program with status 1.
void build_mipmap();
// Takes gradients, mipmap and block_ranges out of use (set to null) when the
// grid they describe is replaced; the gradient array is kept aside for the
// next compute_gradients to reuse when the new grid has the same voxel count.
void set_aside_derived_data();
// Releases gradients, mipmap and block_ranges (set to null first). Safe to call twice.
void release_derived_data();

// Number of elements of `element_size` bytes, one per voxel of the current
// extents, in *count; false when that many bytes cannot be represented.
bool per_voxel_count(size_t element_size, size_t* count);
