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
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/types.h"
#include "volume/block_geometry.h"

// The copy as a march reads it. Walks and marches read it only through
// these helpers, which know the brick layout.
struct DensityBricks {
    const uint16_t* values = nullptr;  // null: no usable copy
    uint32_t bricks_y = 0;
    uint32_t bricks_z = 0;

    // The entry of voxel (x, y, z): the lower corner of its cell, whose other
    // corners share the brick.
    const uint16_t* entry(uint32_t x, uint32_t y, uint32_t z) const
    {
        return values + brick_value_index(x, y, z, bricks_y, bricks_z);
    }

    // The densities of the eight corners of cell (x, y, z), in corner order
    // (upper corners clamped to the grid's last layer).
    void cell_corners(uint32_t x, uint32_t y, uint32_t z, uint32_t d[8]) const
    {
        const uint16_t* c = entry(x, y, z);
#if defined(__SSE2__)
        // y neighbours are adjacent in a brick: corners 0 | 2, 1 | 3, 4 | 6
        // and 5 | 7 come as four 32-bit pairs, low half first.
        static_assert(BRICK_AXIS_STEP[1] == 1, "the pairs need y neighbours side by side");
        const auto pair = [&](int k) {
            uint32_t v;
            std::memcpy(&v, c + BRICK_CORNER[k], sizeof v);
            return static_cast<int>(v);
        };
        const __m128i pairs = _mm_set_epi32(pair(5), pair(4), pair(1), pair(0));
        const __m128i low = _mm_and_si128(pairs, _mm_set1_epi32(0xffff));  // 0, 1, 4, 5
        const __m128i high = _mm_srli_epi32(pairs, 16);                    // 2, 3, 6, 7
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi64(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), _mm_unpackhi_epi64(low, high));
#else
        for (int k = 0; k < 8; ++k) d[k] = c[BRICK_CORNER[k]];
#endif
    }

    // The four corners of the face of cell (x, y, z) across axis a (its low
    // face, or its high face when `high`), in-face axes b and c: q00, q10
    // (one step along b), q01 (along c), q11.
    void face_corners(uint32_t x, uint32_t y, uint32_t z, int a, int b, int c, bool high, uint32_t& q00,
                      uint32_t& q10, uint32_t& q01, uint32_t& q11) const
    {
        const uint16_t* q = entry(x, y, z);
        if (high) q += BRICK_AXIS_STEP[a];
        q00 = q[0];
        q10 = q[BRICK_AXIS_STEP[b]];
        q01 = q[BRICK_AXIS_STEP[c]];
        q11 = q[BRICK_AXIS_STEP[b] + BRICK_AXIS_STEP[c]];
    }

    // Cache hint for the entry of voxel (x, y, z); reads nothing.
    void prefetch_entry(uint32_t x, uint32_t y, uint32_t z) const
    {
        __builtin_prefetch(entry(x, y, z));
    }

    // Cache hint for the corners of cell (x, y, z): the lines of the first
    // and just past the last value of each of its two x layers (corners 0 to
    // 6 and 1 to 7); reads nothing.
    void prefetch_cell(uint32_t x, uint32_t y, uint32_t z) const
    {
        const uint16_t* c = entry(x, y, z);
        __builtin_prefetch(c);
        __builtin_prefetch(c + BRICK_CORNER[6] + 1);
        __builtin_prefetch(c + BRICK_CORNER[1]);
        __builtin_prefetch(c + BRICK_CORNER[7] + 1);
    }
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
