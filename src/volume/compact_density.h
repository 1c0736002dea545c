// A second, compact copy of the densities for the marches that only test
// densities: 16 bits per value, in bricks of 9x9x9 values holding one 8x8x8
// block and the next layer on each high side (clamped to the grid like a
// trilinear cell's upper corners). Every cell of a block then finds its eight
// corners inside one brick, a few hundred bytes apart, where the grid keeps
// its x neighbours a whole layer away. Rebuilt with the block map; the 32-bit
// grid stays the one source of occlusion and the words that are shaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/types.h"

// Values per brick edge, and per brick: 9^3 rounded up to whole cache lines.
constexpr uint32_t BRICK_EDGE = 9;
constexpr size_t BRICK_VALUES = 736;

// Brick index (block-map order) and offset of the lower corner of cell
// (x, y, z): inside a brick, y fastest, then z, then x, like the grid.
inline size_t brick_value_index(uint32_t x, uint32_t y, uint32_t z, uint32_t bricks_y, uint32_t bricks_z)
{
    const size_t brick = (static_cast<size_t>(x >> 3) * bricks_z + (z >> 3)) * bricks_y + (y >> 3);
    return brick * BRICK_VALUES + ((x & 7u) * BRICK_EDGE + (z & 7u)) * BRICK_EDGE + (y & 7u);
}

// Offsets of a cell's corners from its lower corner, in corner order (bit 0
// x, bit 1 y, bit 2 z): x steps BRICK_EDGE^2 values, z BRICK_EDGE, y one.
constexpr uint32_t BRICK_CORNER[8] = {0, 81, 1, 82, 9, 90, 10, 91};
static_assert(BRICK_CORNER[1] == BRICK_EDGE * BRICK_EDGE && BRICK_CORNER[4] == BRICK_EDGE);

// Values from one brick entry to the next along x, y and z.
constexpr uint32_t BRICK_AXIS_STEP[3] = {BRICK_EDGE * BRICK_EDGE, 1, BRICK_EDGE};

// The copy as a march reads it.
struct DensityBricks {
    const uint16_t* values = nullptr;  // null: no usable copy
    uint32_t bricks_y = 0;
    uint32_t bricks_z = 0;
};

// Builds the copy of `grid` (dx x dy x dz words) in place of the old one. A
// copy that cannot be represented or allocated is simply absent: the marches
// then read the grid, so nothing fails.
void build_compact_density(const VoxelWord* grid, uint32_t dx, uint32_t dy, uint32_t dz);
// Releases the copy. Safe to call twice.
void release_compact_density();

// The copy when it was built from exactly this grid and these extents; else
// an empty record, so a copy left from another grid is never read.
DensityBricks compact_density_for(const VoxelWord* grid, uint32_t dx, uint32_t dy, uint32_t dz);
