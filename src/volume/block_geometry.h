// The geometry of blocks and bricks, named once. The grid is cut into cubes
// of BLOCK_EDGE voxels per axis (the last ones partial), in grid order, y
// fastest: the block map, the density ranges and every rule's map use this
// layout, and the walks and marches skip whole blocks. The compact density
// copy keeps one brick per block: the block's voxels and the next layer on
// each high side, so every cell of the block finds its eight corners inside
// one brick.
#pragma once

#include <cstddef>
#include <cstdint>

// Blocks: a power of two voxels per axis (8), so a voxel's block and its place in it are a
// shift and a mask.
constexpr uint32_t BLOCK_SHIFT = 3;
constexpr uint32_t BLOCK_EDGE = 1u << BLOCK_SHIFT;
constexpr uint32_t BLOCK_MASK = BLOCK_EDGE - 1;

// Block coordinate of a voxel coordinate.
constexpr uint32_t block_of(uint32_t v)
{
    return v >> BLOCK_SHIFT;
}

// A voxel coordinate's place inside its block, 0 .. BLOCK_EDGE - 1.
constexpr uint32_t within_block(uint32_t v)
{
    return v & BLOCK_MASK;
}

// First voxel coordinate of block b, in b's own type (a walk passes 64-bit
// values, so that no block of its region can overflow).
template <class Int>
constexpr Int block_start(Int b)
{
    return b * static_cast<Int>(BLOCK_EDGE);
}

// Blocks along an extent: partial last blocks count.
constexpr uint32_t blocks_along(uint32_t extent)
{
    return block_of(extent) + (within_block(extent) != 0 ? 1u : 0u);
}

// Blocks along an extent that lie wholly inside it.
constexpr uint32_t whole_blocks_along(uint32_t extent)
{
    return block_of(extent);
}

// Index in a block map of blocks_y x blocks_z blocks per x layer of the block
// holding voxel (x, y, z).
constexpr size_t block_map_index(uint32_t x, uint32_t y, uint32_t z, uint32_t blocks_y, uint32_t blocks_z)
{
    return (static_cast<size_t>(block_of(x)) * blocks_z + block_of(z)) * blocks_y + block_of(y);
}

static_assert(BLOCK_MASK + 1 == BLOCK_EDGE && within_block(BLOCK_EDGE) == 0);
static_assert(blocks_along(0) == 0 && blocks_along(BLOCK_EDGE) == 1 && blocks_along(BLOCK_EDGE + 1) == 2 &&
              whole_blocks_along(BLOCK_EDGE + 1) == 1);

// Bricks: a block and the layer just past its high face on each axis (what
// the block's cells read as upper corners), laid out like the grid: y
// fastest, then z, then x.
constexpr uint32_t BRICK_APRON = 1;
constexpr uint32_t BRICK_EDGE = BLOCK_EDGE + BRICK_APRON;
// Values of a brick's cube; the rest up to BRICK_VALUES is padding.
constexpr size_t BRICK_CUBE_VALUES = size_t{BRICK_EDGE} * BRICK_EDGE * BRICK_EDGE;
// Values from one brick entry to the next along x, y and z.
constexpr uint32_t BRICK_AXIS_STEP[3] = {BRICK_EDGE * BRICK_EDGE, 1, BRICK_EDGE};
// Bricks start on cache lines and fill whole ones: a brick of 16-bit values
// rounded up to them.
constexpr size_t BRICK_ALIGNMENT = 64;
constexpr size_t BRICK_LINE_VALUES = BRICK_ALIGNMENT / sizeof(uint16_t);
constexpr size_t BRICK_VALUES =
    (BRICK_CUBE_VALUES + BRICK_LINE_VALUES - 1) / BRICK_LINE_VALUES * BRICK_LINE_VALUES;

static_assert(BRICK_VALUES >= BRICK_CUBE_VALUES && BRICK_VALUES - BRICK_CUBE_VALUES < BRICK_LINE_VALUES);
static_assert(BRICK_VALUES * sizeof(uint16_t) % BRICK_ALIGNMENT == 0);

// Offset inside a brick of the entry of voxel (x, y, z) of its block.
constexpr size_t brick_offset(uint32_t x, uint32_t y, uint32_t z)
{
    return (within_block(x) * BRICK_EDGE + within_block(z)) * BRICK_EDGE + within_block(y);
}

// Index in the compact copy (bricks in block-map order) of the entry of
// voxel (x, y, z): the lower corner of its cell.
constexpr size_t brick_value_index(uint32_t x, uint32_t y, uint32_t z, uint32_t bricks_y, uint32_t bricks_z)
{
    return block_map_index(x, y, z, bricks_y, bricks_z) * BRICK_VALUES + brick_offset(x, y, z);
}

// Offset of corner k of a cell from its lower corner (corner order: bit 0
// x, bit 1 y, bit 2 z).
constexpr uint32_t brick_corner(int k)
{
    return (k & 1 ? BRICK_AXIS_STEP[0] : 0) + (k & 2 ? BRICK_AXIS_STEP[1] : 0) +
           (k & 4 ? BRICK_AXIS_STEP[2] : 0);
}

constexpr uint32_t BRICK_CORNER[8] = {brick_corner(0), brick_corner(1), brick_corner(2), brick_corner(3),
                                      brick_corner(4), brick_corner(5), brick_corner(6), brick_corner(7)};

// The last cell of a block reads its upper corners from the brick's far
// layer, which the brick must hold.
static_assert(brick_offset(BLOCK_MASK, BLOCK_MASK, BLOCK_MASK) + BRICK_CORNER[7] == BRICK_CUBE_VALUES - 1);
