// Five 64 x 64 pencil textures, 0x00RRGGBB words row by row (texel (u, v) at
// u + 64 * v, tile k from word 4096 * k): tile 0 paper, tiles 1 to 4 hatching
// from light to dark. Made once by tools/make_pencil_tiles.
#pragma once

#include <cstdint>

constexpr int PENCIL_TILE_SIZE = 64;
constexpr int PENCIL_TILE_TEXELS = PENCIL_TILE_SIZE * PENCIL_TILE_SIZE;
constexpr int PENCIL_TILE_COUNT = 5;

extern const uint32_t pencil_tile_data[PENCIL_TILE_COUNT * PENCIL_TILE_TEXELS];
