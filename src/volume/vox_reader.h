// VOX voxel models: three 32-bit extents, one colour index per cell (z
// fastest, then y, then x; 255 marks an empty cell) and a 6-bit palette.
// Indices 0 and 255 trade places (the file's 0 is drawn with palette entry
// 255, the empty marker becomes air), and the model's z axis is reversed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "volume/load.h"

// Loads a VOX model. False, after one line on stdout, when the file cannot be
// opened or is refused; the previous volume then stays exactly as it was.
bool load_vox_volume(const char* path);

// Decodes a VOX file held in memory into `out`, touching no global. False
// with `error` set when the file is malformed or memory runs out.
bool decode_vox(std::span<const uint8_t> file, DecodedVolume& out, std::string& error);
