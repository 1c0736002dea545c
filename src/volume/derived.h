// Data derived from the grid: gradients and the block occupancy map.
// Rebuilt (never patched) after loads and data edits; each rebuild, release or
// lend moves buffer_generation when its DataWriteScope closes, so renderers
// must not hold these pointers across a pump.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/tracing.h"
#include "common/types.h"
#include "volume/block_geometry.h"

// Read-only views (common/tracing.h): only the rebuilds below and the lends,
// each under a DataWriteScope, change what they show.
extern const Gradient* const& gradients;  // one per voxel, grid index
extern const uint32_t* const& mipmap;     // 1 per block holding any non-zero density
extern const uint32_t& mipmap_blocks_x;
extern const uint32_t& mipmap_blocks_y;
extern const uint32_t& mipmap_blocks_z;

// The lowest and highest density a block's samples can read: its own voxels
// and the layer just past its high face on each axis (clamped to the grid),
// which is what the nearest voxel, a face crossing or a trilinear cell in the
// block reads. Built with mipmap, in the same order.
struct DensityRange {
    uint16_t lo;
    uint16_t hi;
};
extern const DensityRange* const& block_ranges;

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

// Show a table the caller owns in place of the built one (null: none), until
// the next lend, rebuild or release of that table. A lent table is never
// freed here, and the built one stays allocated meanwhile, so lending back
// the pointer the view showed before (no rebuild or release between) restores
// it. The block map's extents come with it.
void lend_gradients(DataWriteScope& scope, const Gradient* g);
void lend_block_map(DataWriteScope& scope, const uint32_t* map, uint32_t bx, uint32_t by, uint32_t bz);
void lend_block_ranges(DataWriteScope& scope, const DensityRange* ranges);

// Number of elements of `element_size` bytes, one per voxel of the current
// extents, in *count; false when that many bytes cannot be represented.
bool per_voxel_count(size_t element_size, size_t* count);
