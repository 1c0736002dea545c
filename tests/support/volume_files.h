// Byte writers for the three volume file formats, written from the published
// layouts and independent of the readers, plus a snapshot of everything a
// load may change, so a refused file can be shown to have changed nothing.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/types.h"

namespace fixtures {

// Little-endian patches for corrupting a file in place.
void put_u16(std::vector<uint8_t>& bytes, size_t pos, uint16_t v);
void put_i32(std::vector<uint8_t>& bytes, size_t pos, int32_t v);

// An anonymous temporary file holding `bytes`, positioned at its start; null
// when it cannot be made.
std::FILE* temp_file_holding(const std::vector<uint8_t>& bytes);

// Raw: X, Y, Z as 16-bit words, then sample(x, y, z) with x fastest, then y, then z.
std::vector<uint8_t> dat_bytes(uint16_t x, uint16_t y, uint16_t z,
                               const std::function<uint16_t(uint32_t, uint32_t, uint32_t)>& sample);

using Palette = std::array<uint8_t, 768>;
// Entry i = rgb(i) as three bytes.
Palette make_palette(const std::function<std::array<uint8_t, 3>(int)>& rgb);

struct KvxSlab {
    uint8_t top;
    uint8_t faces;  // 0x10: the face toward lower z is exposed
    std::vector<uint8_t> colors;
};

struct KvxModel {
    int32_t x = 1, y = 1, z = 1;
    std::vector<std::vector<KvxSlab>> columns;  // column (x, y) at x * y_size + y; empty or all columns
    Palette palette{};
    std::vector<uint8_t> level_slack;     // bytes at the end of the first level that no slab addresses
    std::vector<uint8_t> further_levels;  // bytes between the first level and the palette
};

// Field positions of a KVX file with extents X, Y (file offsets).
inline size_t kvx_xoffset_pos(int32_t x_index)
{
    return 28 + 4 * static_cast<size_t>(x_index);
}
inline size_t kvx_xyoffset_pos(int32_t X, int32_t Y, int32_t x_index, int32_t y_index)
{
    return 32 + 4 * static_cast<size_t>(X) + 2 * (static_cast<size_t>(x_index) * (Y + 1) + y_index);
}
inline size_t kvx_slab_pos(int32_t X, int32_t Y)
{
    return 32 + 4 * static_cast<size_t>(X) + 2 * static_cast<size_t>(X) * (Y + 1);
}

// The first resolution level (N, extents, pivot, both offset tables, slabs,
// `level_slack`), then `further_levels`, then the palette.
std::vector<uint8_t> kvx_bytes(const KvxModel& model);

// VOX: X, Y, Z as 32-bit words, then cell(x, y, z) with z fastest, then y, then x, then the palette.
std::vector<uint8_t> vox_bytes(int32_t x, int32_t y, int32_t z,
                               const std::function<uint8_t(uint32_t, uint32_t, uint32_t)>& cell,
                               const Palette& palette);

// Everything a load may change: grid pointer and contents, extents, the
// loaded flag, histogram, both tables, the panel's extents text, the view and
// editor resets, the redraw flag and the buffer generation.
struct VolumeSnapshot {
    const VoxelWord* grid;
    std::vector<VoxelWord> voxels;
    uint32_t dims[3];
    int32_t loaded;
    std::vector<uint32_t> histogram;
    uint32_t histogram_max;
    const uint32_t* colors_ptr;
    const float* opacity_ptr;
    std::vector<uint32_t> colors;
    std::vector<float> opacity;
    std::string dims_text;
    int reset_view_calls;
    int refresh;
    uint32_t generation;
    const uint32_t* tf_surface;
    const TfNode* color_nodes;
    const TfNode* opacity_nodes;
};
VolumeSnapshot take_snapshot();
// Adds a failure for every field that differs.
void expect_unchanged(const VolumeSnapshot& before);

// Back to the state before any load: no grid, no tables, no editor surface,
// start settings, a fresh fake shell with a 512 x 512 window.
void reset_volume_state();

// The directory of the real data files the tests read: ZEMPH_TEST_DATA when
// set, else tests/data in the source tree, which carries them.
std::string test_data_dir();
// Its voxels/ directory, with a trailing slash. `missing` is set to a message
// naming the directory when it does not exist; a test that needs the files
// fails with it rather than passing without them.
std::string real_voxels_dir(std::string& missing);

}  // namespace fixtures
