// What the three volume readers share: the decoded volume they build off to
// the side, the refusal message, and the epilogue that installs a volume.
// A reader decodes and checks a whole file before it touches any global, so a
// refused file leaves the previous volume, tables, histogram and editor as
// they were.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/types.h"
#include "volume/grid.h"

// A volume decoded from a file, complete but not yet visible to the program.
struct DecodedVolume {
    std::unique_ptr<VoxelWord[]> grid;  // dim[0] * dim[1] * dim[2] words, grid index order
    uint32_t dim[3] = {0, 0, 0};        // grid extents
    uint32_t file_dim[3] = {0, 0, 0};   // extents as the file states them, for the panel
    std::array<uint32_t, TF_SIZE> histogram{};
    std::array<uint32_t, TF_SIZE> colors{};
    std::array<float, TF_SIZE> opacity{};
    const char* warning = nullptr;  // a tolerated irregularity, reported on stderr

    // Index of voxel (x, y, z) in `grid`, with the same order as voxel_index().
    size_t index(uint32_t x, uint32_t y, uint32_t z) const
    {
        return grid_order_index(x, y, z, dim[1], dim[2]);
    }
};

// Whether a new grid starts as air, or the reader writes every word itself.
enum class GridStart { air, unwritten };

// Allocates a grid of dx * dy * dz words for `out`, all air unless the reader
// asks for it unwritten; false when the count cannot be represented or memory
// runs out (nothing thrown).
bool allocate_decoded_grid(DecodedVolume& out, uint32_t dx, uint32_t dy, uint32_t dz,
                           GridStart start = GridStart::air);

// Little-endian fields of a file held in memory; the caller checks the bounds.
inline uint16_t read_u16le(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t read_u32le(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t read_i32le(const uint8_t* p)
{
    return static_cast<int32_t>(read_u32le(p));
}

// The palette of both voxel-model formats: 256 RGB triples of 6-bit values.
// Entries 1..255 get their colour (each channel times 4) and `opacity`; entry
// 0 and densities above 255 stay clear.
void fill_palette_tables(const uint8_t* palette, float opacity, DecodedVolume& out);

// Formats the reason a file is refused into `error`; always false, so a
// decoder can `return decode_error(error, ...)`.
bool decode_error(std::string& error, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints the one line that tells why `path` was refused.
void report_refused_file(const char* path, const std::string& reason);
// Prints the line for a file that cannot be opened.
void report_unopenable_file(const char* path);

// Opens a volume file for reading and tells its length. Null, after one line
// on stdout, when it cannot be opened or is not a regular file.
std::FILE* open_volume_file(const char* path, uint64_t& size);

// What a voxel-model decoder makes of the first bytes of a file whose
// reported length is `size`: false when they already refuse it (the decoder
// then tells why from the same bytes), else true with `head` set to how many
// of the file's first bytes it uses, more than `start` holds while it must
// see more before it can tell.
using HeadPlan = bool (*)(std::span<const uint8_t> start, uint64_t size, uint64_t& head);

// The parts of a file a voxel-model decoder reads: its first bytes, as many
// as the plan asked for, and its last `tail` bytes (the palette), which stay
// empty when the first bytes already refuse the file. A file no longer than
// its head and tail is read whole, so the decoder sees its true length; a
// longer one never has its middle held in memory.
struct VolumeFileParts {
    std::vector<uint8_t> start;
    std::vector<uint8_t> tail;
    uint64_t size = 0;  // the length the OS reported
};

// Reads `parts` from `f`, whose length the OS reported as `size`, a claim
// only: every part holds what was read at the claimed place. Null when they
// were read, else the reason they were not.
const char* read_volume_parts(std::FILE* f, uint64_t size, HeadPlan plan, size_t tail,
                              VolumeFileParts& parts);

// Opens `path` and reads its parts. False when it cannot be opened or read
// (the reason printed).
bool read_volume_file(const char* path, HeadPlan plan, size_t tail, VolumeFileParts& parts);

// Installs `decoded` as the program's volume: stops the shadow worker, then
// the panel's extents text, the tables, the histogram, the grid (the old one
// released only now), then the view and editor reset for the new extents and
// a redraw request. False, with nothing else changed, when the tables cannot
// be allocated.
bool install_volume(DecodedVolume& decoded, const char* path);
