// What the two voxel-model formats (KVX, VOX) share around their decoders: a
// palette in the file's last bytes, a head whose length the format's plan
// decides as it reads, and the loader that reads those parts, decodes them
// and installs the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "volume/load.h"

// The palette both formats end with: 256 RGB triples.
constexpr size_t MODEL_PALETTE_BYTES = 768;

// Decodes a model from the file's first bytes `start`, its length `size` and
// its last bytes `tail`, the palette; touches no global.
using ModelPartsDecoder = bool (*)(std::span<const uint8_t> start, uint64_t size,
                                   std::span<const uint8_t> tail, DecodedVolume& out, std::string& error);

struct VoxelModelFormat {
    const char* name;  // as the loaded line names it: "kvx file is X x Y x Z"
    HeadPlan plan;
    ModelPartsDecoder decode;
    const char* decoding_line;  // printed between decoding and its verdict, or null
};

// Reads the three little-endian 32-bit extents at `p` into `extent`; false,
// with the refusal, unless each lies in 1..256.
bool read_model_extents(const uint8_t* p, uint32_t extent[3], std::string& error);

// Starts a model of X x Y x Z cells in `out`: an all-air grid, the extents the
// panel shows, the palette in the last bytes of `tail` as the transfer
// function and an empty histogram. False, with the refusal, when memory runs
// out.
bool start_model(DecodedVolume& out, uint32_t X, uint32_t Y, uint32_t Z, std::span<const uint8_t> tail,
                 std::string& error);

// Decodes a whole file held in memory, touching no global.
bool decode_voxel_model(std::span<const uint8_t> file, const VoxelModelFormat& format, DecodedVolume& out,
                        std::string& error);

// Loads a model file. False, after one line on stdout, when it cannot be
// opened or is refused; the previous volume then stays exactly as it was.
bool load_voxel_model(const char* path, const VoxelModelFormat& format);
