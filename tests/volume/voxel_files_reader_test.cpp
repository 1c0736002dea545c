/*
 * Loads real voxel files from a fixture directory with the VOX and KVX readers and checks the
 * models they produce. SetUp fails a test when files are missing, and load passes a file to
 * whichever reader it is given while capturing both stdout and stderr. One test requires a VOX
 * file and its KVX twin to fill the same cells and leave the same 256 palette colours. The other
 * checks each KVX model's extents, shell text and word range.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_shell.h"
#include "support/volume_files.h"
#include "support/volumes.h"
#include "volume/grid.h"
#include "volume/kvx_reader.h"
#include "volume/vox_reader.h"

namespace {

class VoxelFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fixtures::reset_volume_state();
        std::string missing;
        // real_voxels_dir writes into missing what it could not find, so the assertion names the
        // absent files.
        dir = fixtures::real_voxels_dir(missing);
        ASSERT_TRUE(missing.empty()) << missing;
    }
    void TearDown() override { fixtures::reset_volume_state(); }

    struct Loaded {
        bool ok;
        std::string out;
        std::string err;
    };
    Loaded load(bool (*reader)(const char*), const std::string& name)
    {
        const std::string path = dir + name;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const bool ok = reader(path.c_str());
        return {ok, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    }

    std::string dir;
};

std::vector<VoxelWord> grid_copy()
{
    // Copies only the dim_x * dim_y * dim_z words of the current model, so a later load cannot
    // change the copy.
    return {volume, volume + static_cast<size_t>(dim_x) * dim_y * dim_z};
}

TEST_F(VoxelFiles, VoxAndItsKvxTwinDecodeToTheSameModel)
{
    const auto vox = load(load_vox_volume, "twin.vox");
    ASSERT_TRUE(vox.ok) << vox.out;
    ASSERT_EQ(dim_x, 39u);
    ASSERT_EQ(dim_y, 13u);
    ASSERT_EQ(dim_z, 43u);
    const auto vox_grid = grid_copy();
    const std::vector<uint32_t> vox_colors(tf_colors, tf_colors + 256);

    const auto kvx = load(load_kvx_volume, "twin.kvx");
    ASSERT_TRUE(kvx.ok) << kvx.out;
    // Stderr must stay empty, not just the load succeed.
    EXPECT_EQ(kvx.err, "") << "the first offset matches the tables";
    ASSERT_EQ(dim_x, 39u);
    ASSERT_EQ(dim_y, 13u);
    ASSERT_EQ(dim_z, 43u);
    const auto kvx_grid = grid_copy();

    size_t vox_solid = 0, kvx_solid = 0, both = 0;
    for (size_t i = 0; i < vox_grid.size(); ++i) {
        vox_solid += vox_grid[i] != 0;
        kvx_solid += kvx_grid[i] != 0;
        both += vox_grid[i] != 0 && kvx_grid[i] != 0;
    }

    EXPECT_EQ(vox_solid, 2612u);
    EXPECT_EQ(kvx_solid, 2612u);
    // Both counts are 2612, so if both also counts 2612, every solid cell of one model is solid in
    // the other, with z running the same way.
    EXPECT_EQ(both, 2612u) << "the same cells, in the same z direction";
    for (int i = 0; i < 256; ++i) EXPECT_EQ(tf_colors[i], vox_colors[i]) << "palette entry " << i;
}

TEST_F(VoxelFiles, KvxModelsLoadWithTheirStatedExtents)
{
    struct Case {
        const char* name;
        uint32_t x, y, z;
    };
    const Case cases[] = {{"MEDIA.kvx", 28, 17, 16}, {"vilea.kvx", 32, 80, 76}, {"skela.kvx", 37, 66, 77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = load(load_kvx_volume, c.name);
        ASSERT_TRUE(r.ok) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dim_x, c.x);
        EXPECT_EQ(dim_y, c.y);
        EXPECT_EQ(dim_z, c.z);
        EXPECT_EQ(fake_shell::volume_dims_text,
                  " " + std::to_string(c.x) + " x " + std::to_string(c.y) + " x " + std::to_string(c.z));
        size_t solid = 0;
        for (const VoxelWord w : grid_copy()) {
            solid += w != 0;
            // Each grid word must stay within 0..255.
            ASSERT_LE(w, 255u);
        }
        EXPECT_GT(solid, 0u);
        EXPECT_EQ(histogram_max, 1u);
    }
}

}  // namespace
