#include "volume/load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "support/fake_shell.h"
#include "support/volume_files.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/kvx_reader.h"
#include "volume/occlusion.h"
#include "volume/raw_reader.h"
#include "volume/vox_reader.h"

namespace {

class Load : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::reset_volume_state(); }
    void TearDown() override
    {
        stop_occlusion_thread();
        fixtures::reset_volume_state();
    }
};

uint16_t dense(uint32_t x, uint32_t y, uint32_t z)
{
    return static_cast<uint16_t>(2000 + (x + 3 * y + 7 * z) % 50);
}

struct Format {
    const char* name;
    std::vector<uint8_t> bytes;
    bool (*load)(const char*);
};

std::vector<Format> formats()
{
    fixtures::KvxModel kvx;
    kvx.x = 2;
    kvx.y = 1;
    kvx.z = 3;
    kvx.columns = {{{0, 0x10, {4, 5, 6}}}, {{1, 0x00, {7}}}};
    const auto palette = fixtures::make_palette([](int i) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(i & 63), 1, 2};
    });
    kvx.palette = palette;
    return {
        {"next.dat", fixtures::dat_bytes(3, 4, 5, dense), load_dat_volume},
        {"next.kvx", fixtures::kvx_bytes(kvx), load_kvx_volume},
        {"next.vox",
         fixtures::vox_bytes(
             3, 2, 4, [](uint32_t x, uint32_t, uint32_t) { return static_cast<uint8_t>(x + 1); }, palette),
         load_vox_volume},
    };
}

// Gradients and the block map describe the grid they were built from; after
// any load they are gone until the load sequence rebuilds them, so nothing
// can read them with the new extents. Each load also bumps the generation,
// which ends a pass that was running on the old grid.
TEST_F(Load, EveryReaderReleasesTheOldGridsDerivedData)
{
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        fixtures::make_grid(13, 9, 11, [](uint32_t x, uint32_t, uint32_t) { return x > 4 ? 900u : 0u; });
        ::testing::internal::CaptureStdout();
        compute_gradients();
        build_mipmap();
        ::testing::internal::GetCapturedStdout();
        ASSERT_NE(gradients, nullptr);
        ASSERT_NE(mipmap, nullptr);
        const uint32_t generation = buffer_generation;

        const std::string path = fixtures::write_file(f.name, f.bytes);
        ::testing::internal::CaptureStdout();
        const bool loaded = f.load(path.c_str());
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded) << out;
        EXPECT_EQ(gradients, nullptr);
        EXPECT_EQ(mipmap, nullptr);
        EXPECT_EQ(mipmap_blocks_x, 0u);
        EXPECT_EQ(mipmap_blocks_y, 0u);
        EXPECT_EQ(mipmap_blocks_z, 0u);
        EXPECT_NE(buffer_generation, generation);
    }
}

// A pass compares the generation it started with; a grid swapped under it
// must change the number even when nothing else does.
TEST_F(Load, ReplacingOrReleasingTheGridBumpsTheGeneration)
{
    const uint32_t start = buffer_generation;
    replace_grid(new VoxelWord[2 * 3 * 4](), 2, 3, 4);
    EXPECT_EQ(buffer_generation, start + 1);
    EXPECT_EQ(dim_y, 3u);
    replace_grid(new VoxelWord[5 * 3 * 7](), 5, 3, 7);
    EXPECT_EQ(buffer_generation, start + 2);
    EXPECT_EQ(dim_x, 5u);
    release_grid();
    EXPECT_EQ(buffer_generation, start + 3);
    EXPECT_EQ(volume, nullptr);
}

// A loader reached while the shadow worker runs stops it before it frees the
// grid the worker reads (the sanitizers see the race when it does not).
TEST_F(Load, LoadingStopsARunningShadowWorker)
{
    const std::string first = fixtures::write_file("first.dat", fixtures::dat_bytes(40, 36, 48, dense));
    const std::string second = fixtures::write_file("second.dat", fixtures::dat_bytes(5, 3, 7, dense));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(load_dat_volume(first.c_str()));
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        // Isovalue above every density: each voxel marches to the far face.
        isovalue = 4095;
        shadow_type = 2;
        reset_voxel_occlusion(128);
        ASSERT_TRUE(start_occlusion_thread());
        const std::string path = fixtures::write_file(f.name, f.bytes);
        ASSERT_TRUE(f.load(path.c_str()));
        EXPECT_EQ(occlusion_thread, nullptr) << "the worker was joined";
        EXPECT_EQ(occlusion_thread_running.load(), 0);
        EXPECT_EQ(occlusion_abort.load(), 0);
        // The new grid is untouched by the old run: no light factor written.
        for (size_t i = 0; i < size_t{dim_x} * dim_y * dim_z; ++i) ASSERT_EQ(volume[i] >> 16, 0u) << i;
        ASSERT_TRUE(load_dat_volume(first.c_str()));
    }
    ASSERT_TRUE(load_dat_volume(second.c_str()));
    ::testing::internal::GetCapturedStdout();
}

}  // namespace
