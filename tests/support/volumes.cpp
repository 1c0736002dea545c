/*
 * Builds program state for tests: installs grids from a function, lends out the transfer-function
 * tables, sets the extents on their own, and makes files in per-test temporary directories. Every
 * write to program data goes through a DataWriteScope and the writable_* accessors, as the
 * program's own edits do. TfTables saves the tables it finds and restores them in its destructor.
 */
#include "support/volumes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/tracing.h"
#include "volume/derived.h"
#include "volume/grid.h"

namespace fixtures {

void make_grid(uint32_t dx, uint32_t dy, uint32_t dz,
               const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& word)
{
    // Derived data is released before the grid it was computed from is replaced. The trailing ()
    // zero-fills the new words.
    release_derived_data();
    replace_grid(new VoxelWord[static_cast<size_t>(dx) * dy * dz](), dx, dy, dz);
    // Filled once installed: a word function may ask for voxel_index.
    DataWriteScope write{TracedData::grid};
    VoxelWord* const grid = writable_grid(write);
    // The index comes from voxel_index, so the memory layout stays the program's own and the loop
    // order does not matter.
    for (uint32_t x = 0; x < dx; ++x)
        for (uint32_t z = 0; z < dz; ++z)
            for (uint32_t y = 0; y < dy; ++y) grid[voxel_index(x, y, z)] = word(x, y, z);
    volume_loaded = 1;
}

// Counts as having tables only when both exist. The old contents are saved before ensure_tf_tables
// and before the zeroing below.
TfTables::TfTables() : had_tables_(tf_colors && tf_opacity)
{
    if (had_tables_) {
        old_colors_.assign(tf_colors, tf_colors + TF_SIZE);
        old_opacity_.assign(tf_opacity, tf_opacity + TF_SIZE);
    }
    if (!ensure_tf_tables()) ADD_FAILURE() << "no memory for the transfer-function tables";
    DataWriteScope write{TracedData::tf_colors, TracedData::tf_opacity};
    colors = std::span<uint32_t>(writable_tf_colors(write), TF_SIZE);
    opacity = std::span<float>(writable_tf_opacity(write), TF_SIZE);
    std::fill(colors.begin(), colors.end(), 0u);
    std::fill(opacity.begin(), opacity.end(), 0.0f);
}

TfTables::~TfTables()
{
    // Tables that did not exist when the test began are released, not left behind. Otherwise the
    // saved contents are copied into whatever tables exist now.
    if (!had_tables_) {
        release_tf_tables();
        return;
    }
    DataWriteScope write{TracedData::tf_colors, TracedData::tf_opacity};
    std::copy(old_colors_.begin(), old_colors_.end(), writable_tf_colors(write));
    std::copy(old_opacity_.begin(), old_opacity_.end(), writable_tf_opacity(write));
}

void claim_extents(uint32_t dx, uint32_t dy, uint32_t dz)
{
    DataWriteScope write{TracedData::grid};
    set_extents(write, dx, dy, dz);
}

void clear_grid()
{
    release_derived_data();
    release_grid();
    volume_loaded = 0;
}

std::string temp_path(const std::string& name)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One directory per process and, inside a test, one per suite and test name.
    std::string dir = std::filesystem::temp_directory_path() / ("zemph-test-" + std::to_string(getpid()));
    if (info) dir += std::string("/") + info->test_suite_name() + "." + info->name();
    // Any '*' in the path becomes '_'.
    for (char& c : dir)
        if (c == '*') c = '_';
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = temp_path(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace fixtures
