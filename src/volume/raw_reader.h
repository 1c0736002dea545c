// The raw ".dat" volume: three little-endian 16-bit extents X, Y, Z, then
// X * Y * Z little-endian 16-bit samples (0..4095), x fastest, then y, then z.
// The grid gets a two-voxel air border on every face; samples below 500 are air.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "volume/load.h"

// Loads a raw volume. False, after one line on stdout, when the file cannot
// be opened or is refused; the previous volume then stays exactly as it was.
bool load_dat_volume(const char* path);

// The bytes of a file as read: `size` of them valid, room for `capacity`.
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    size_t capacity = 0;
    std::span<const uint8_t> view() const { return {data.get(), size}; }
};

// Reads at most the bytes the header promises from `f` into `bytes`, header
// included. `reported_size` is the length the OS gave, a claim only: when it
// covers the header but not the promised samples the file is refused before
// its body is read. False with `error` set when the header is short, the file
// is refused (`bytes` then still holds the header) or memory runs out.
bool read_dat_file(std::FILE* f, uint64_t reported_size, FileBytes& bytes, std::string& error);

// Decodes a raw file held in memory into `out`, touching no global. False
// with `error` set when the file is malformed or memory runs out.
bool decode_dat(std::span<const uint8_t> file, DecodedVolume& out, std::string& error);
