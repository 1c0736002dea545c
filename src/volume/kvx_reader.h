// KVX voxel models: run-length slabs per (x, y) column and a 6-bit palette.
// Only the first resolution level and the palette are read. Colour indices
// become densities (index 0 is stored as 128), the palette becomes the
// transfer function, and the model's z axis is reversed in the grid.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "volume/load.h"

// Loads a KVX model. False, after one line on stdout, when the file cannot be
// opened or is refused; the previous volume then stays exactly as it was.
bool load_kvx_volume(const char* path);

// Decodes a KVX file held in memory into `out`, touching no global. Every
// size, offset and slab is checked against the body before it is used. False
// with `error` set when the file is malformed or memory runs out.
bool decode_kvx(std::span<const uint8_t> file, DecodedVolume& out, std::string& error);
