/*
 * Builds byte images of the three volume file formats in little-endian order, independently of the
 * readers, and passes them to code that reads from a FILE* through an anonymous temporary file.
 * take_snapshot records every global a load may touch: the grid pointer and its contents, the
 * extents, the histogram, both tables, the fake shell's counters and the editor pointers.
 * expect_unchanged takes a second snapshot and compares it field by field, so a test snapshots
 * before a load it expects to be refused and checks afterwards. reset_volume_state returns to the
 * state before any load, and test_data_dir and real_voxels_dir locate the real data files.
 */
#include "support/volume_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/frame.h"
#include "common/settings.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "volume/grid.h"
#include "volume/tf_editor.h"
#include "volume/transfer_function.h"

namespace fixtures {

// Low byte first. at() throws std::out_of_range when pos + 1 lies past the end, so a patch can
// only overwrite bytes and never grow the file.
void put_u16(std::vector<uint8_t>& bytes, size_t pos, uint16_t v)
{
    bytes.at(pos) = static_cast<uint8_t>(v);
    bytes.at(pos + 1) = static_cast<uint8_t>(v >> 8);
}

// Casting to uint32_t first keeps the right shifts well defined for negative values; bytes go
// least significant first, so 0x01020304 becomes 04 03 02 01.
void put_i32(std::vector<uint8_t>& bytes, size_t pos, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.at(pos + i) = static_cast<uint8_t>(u >> (8 * i));
}

namespace {
void append_u16(std::vector<uint8_t>& bytes, uint16_t v)
{
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
}
// Grows the buffer by four zero bytes and then patches them, so appends and in-place patches share
// one byte order.
void append_i32(std::vector<uint8_t>& bytes, int32_t v)
{
    bytes.resize(bytes.size() + 4);
    put_i32(bytes, bytes.size() - 4, v);
}
}  // namespace

// A short write closes the file and returns null, so a caller never receives a partly written
// file; the rewind lets a reader start at byte 0.
std::FILE* temp_file_holding(const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::tmpfile();
    if (!f) return nullptr;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fclose(f);
        return nullptr;
    }
    std::rewind(f);
    return f;
}

// A six-byte header followed by x*y*z words. k is the outer loop and i the inner one, so x runs
// fastest; for 2 x 3 x 4 that is 6 + 2*24 = 54 bytes.
std::vector<uint8_t> dat_bytes(uint16_t x, uint16_t y, uint16_t z,
                               const std::function<uint16_t(uint32_t, uint32_t, uint32_t)>& sample)
{
    std::vector<uint8_t> bytes;
    append_u16(bytes, x);
    append_u16(bytes, y);
    append_u16(bytes, z);
    for (uint32_t k = 0; k < z; ++k)
        for (uint32_t j = 0; j < y; ++j)
            for (uint32_t i = 0; i < x; ++i) append_u16(bytes, sample(i, j, k));
    return bytes;
}

// rgb is called once for each index 0..255, and entry i fills bytes 3i to 3i+2.
Palette make_palette(const std::function<std::array<uint8_t, 3>(int)>& rgb)
{
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        const auto c = rgb(i);
        std::copy(c.begin(), c.end(), p.begin() + 3 * i);
    }
    return p;
}

std::vector<uint8_t> kvx_bytes(const KvxModel& m)
{
    // With no columns at all, every column counts as having no slabs. Otherwise column (x, y) sits
    // at x*m.y + y, and at() throws if fewer columns are given.
    auto column = [&](int32_t x, int32_t y) -> const std::vector<KvxSlab>* {
        if (m.columns.empty()) return nullptr;
        return &m.columns.at(static_cast<size_t>(x) * m.y + y);
    };
    // Slab bytes per x slice, and each column's offset inside its slice.
    std::vector<std::vector<uint8_t>> slices(m.x);
    // Each x slice gets m.y + 1 offsets: a start for every column, plus an end offset pushed after
    // the loop. Column y's bytes therefore span xy[x][y] to xy[x][y+1].
    std::vector<std::vector<uint16_t>> xy(m.x);
    for (int32_t x = 0; x < m.x; ++x) {
        for (int32_t y = 0; y < m.y; ++y) {
            // Recorded before the column's slabs are appended, so this is where the column starts
            // within its slice.
            xy[x].push_back(static_cast<uint16_t>(slices[x].size()));
            if (const auto* slabs = column(x, y))
                for (const auto& s : *slabs) {
                    // Each slab is its top, its colour count as one byte, its face byte, and then
                    // the colours.
                    slices[x].push_back(s.top);
                    slices[x].push_back(static_cast<uint8_t>(s.colors.size()));
                    slices[x].push_back(s.faces);
                    slices[x].insert(slices[x].end(), s.colors.begin(), s.colors.end());
                }
        }
        xy[x].push_back(static_cast<uint16_t>(slices[x].size()));
    }

    std::vector<uint8_t> level;
    append_i32(level, m.x);
    append_i32(level, m.y);
    append_i32(level, m.z);
    // The three pivot words are zero.
    for (int i = 0; i < 3; ++i) append_i32(level, 0);
    // x-slice offsets count from their own first entry: both tables come first.
    int32_t offset = 4 * (m.x + 1) + 2 * m.x * (m.y + 1);
    // X + 1 entries; the last marks the end of the final slice.
    for (int32_t x = 0; x <= m.x; ++x) {
        append_i32(level, offset);
        if (x < m.x) offset += static_cast<int32_t>(slices[x].size());
    }
    for (int32_t x = 0; x < m.x; ++x)
        for (uint16_t v : xy[x]) append_u16(level, v);
    for (const auto& s : slices) level.insert(level.end(), s.begin(), s.end());
    // The slack is counted in the level's size, but no offset points into it.
    level.insert(level.end(), m.level_slack.begin(), m.level_slack.end());

    std::vector<uint8_t> bytes;
    // N counts only the first level; further_levels and the palette follow outside it.
    append_i32(bytes, static_cast<int32_t>(level.size()));
    bytes.insert(bytes.end(), level.begin(), level.end());
    bytes.insert(bytes.end(), m.further_levels.begin(), m.further_levels.end());
    bytes.insert(bytes.end(), m.palette.begin(), m.palette.end());
    return bytes;
}

// A 12-byte header, then one byte per cell with i outer and k inner, so z runs fastest, then the
// 768-byte palette. A non-positive extent writes no cells.
std::vector<uint8_t> vox_bytes(int32_t x, int32_t y, int32_t z,
                               const std::function<uint8_t(uint32_t, uint32_t, uint32_t)>& cell,
                               const Palette& palette)
{
    std::vector<uint8_t> bytes;
    append_i32(bytes, x);
    append_i32(bytes, y);
    append_i32(bytes, z);
    for (int32_t i = 0; i < x; ++i)
        for (int32_t j = 0; j < y; ++j)
            for (int32_t k = 0; k < z; ++k) bytes.push_back(cell(i, j, k));
    bytes.insert(bytes.end(), palette.begin(), palette.end());
    return bytes;
}

VolumeSnapshot take_snapshot()
{
    // Contents are copied as well as pointers, so both a replaced buffer and an in-place edit
    // show. voxels stays empty without a grid, and each table is copied only when it exists.
    VolumeSnapshot s{};
    s.grid = volume;
    if (volume) s.voxels.assign(volume, volume + static_cast<size_t>(dim_x) * dim_y * dim_z);
    s.dims[0] = dim_x;
    s.dims[1] = dim_y;
    s.dims[2] = dim_z;
    s.loaded = volume_loaded;
    s.histogram.assign(histogram, histogram + TF_SIZE);
    s.histogram_max = histogram_max;
    s.colors_ptr = tf_colors;
    s.opacity_ptr = tf_opacity;
    if (tf_colors) s.colors.assign(tf_colors, tf_colors + TF_SIZE);
    if (tf_opacity) s.opacity.assign(tf_opacity, tf_opacity + TF_SIZE);
    s.dims_text = fake_shell::volume_dims_text;
    s.reset_view_calls = fake_shell::reset_view_calls;
    s.refresh = refresh;
    s.generation = buffer_generation;
    s.tf_surface = tf_surface;
    s.color_nodes = tf_color_nodes;
    s.opacity_nodes = tf_opacity_nodes;
    return s;
}

void expect_unchanged(const VolumeSnapshot& b)
{
    // EXPECT rather than ASSERT, so every differing field is reported, not just the first.
    const VolumeSnapshot a = take_snapshot();
    EXPECT_EQ(a.grid, b.grid) << "grid replaced";
    EXPECT_TRUE(a.voxels == b.voxels) << "grid contents changed";
    EXPECT_EQ(a.dims[0], b.dims[0]);
    EXPECT_EQ(a.dims[1], b.dims[1]);
    EXPECT_EQ(a.dims[2], b.dims[2]);
    EXPECT_EQ(a.loaded, b.loaded);
    EXPECT_TRUE(a.histogram == b.histogram) << "histogram changed";
    EXPECT_EQ(a.histogram_max, b.histogram_max);
    EXPECT_EQ(a.colors_ptr, b.colors_ptr);
    EXPECT_EQ(a.opacity_ptr, b.opacity_ptr);
    EXPECT_TRUE(a.colors == b.colors) << "colour table changed";
    EXPECT_TRUE(a.opacity == b.opacity) << "opacity table changed";
    EXPECT_EQ(a.dims_text, b.dims_text);
    EXPECT_EQ(a.reset_view_calls, b.reset_view_calls);
    EXPECT_EQ(a.refresh, b.refresh);
    EXPECT_EQ(a.generation, b.generation) << "grid or derived data replaced";
    EXPECT_EQ(a.tf_surface, b.tf_surface);
    EXPECT_EQ(a.color_nodes, b.color_nodes);
    EXPECT_EQ(a.opacity_nodes, b.opacity_nodes);
}

void reset_volume_state()
{
    // clear_grid releases the derived data and the grid and clears the loaded flag; the tables,
    // node lists and surface follow.
    clear_grid();
    release_tf_tables();
    tf_free_node_lists();
    tf_release_surface();
    std::fill(histogram, histogram + TF_SIZE, 0u);
    histogram_max = 1;
    reset_settings();
    fake_shell::reset();
    fake_shell::make_buffers(512, 512);
}

std::string test_data_dir()
{
    // An explicit setting wins, so the tests can be pointed at another copy of the data.
    if (const char* dir = std::getenv("ZEMPH_TEST_DATA"); dir && *dir) return dir;
    return std::string(ZEMPH_SOURCE_DIR) + "/tests/data";
}

// The path is returned even when the directory is missing, so the caller can report `missing`.
// Clearing it first keeps a message from an earlier call from sticking.
std::string real_voxels_dir(std::string& missing)
{
    const std::string dir = test_data_dir() + "/voxels/";
    missing.clear();
    if (!std::filesystem::is_directory(dir))
        missing = "the real voxel files are missing: " + dir +
                  " does not exist (they belong in tests/data/voxels of the source tree; ZEMPH_TEST_DATA"
                  " names another data directory)";
    return dir;
}

}  // namespace fixtures
