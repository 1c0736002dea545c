#include "support/volumes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "volume/derived.h"
#include "volume/grid.h"

namespace fixtures {

void make_grid(uint32_t dx, uint32_t dy, uint32_t dz,
               const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& word)
{
    release_derived_data();
    auto* grid = new VoxelWord[static_cast<size_t>(dx) * dy * dz]();
    replace_grid(grid, dx, dy, dz);
    for (uint32_t x = 0; x < dx; ++x)
        for (uint32_t z = 0; z < dz; ++z)
            for (uint32_t y = 0; y < dy; ++y) volume[voxel_index(x, y, z)] = word(x, y, z);
    volume_loaded = 1;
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
    std::string dir = std::filesystem::temp_directory_path() / ("zemph-test-" + std::to_string(getpid()));
    if (info) dir += std::string("/") + info->test_suite_name() + "." + info->name();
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
