#include "volume//volume_steps.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "common/tracing.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/grid.h"

namespace {

// An 11 x 5 x 9 grid is 2 x 1 x 2 blocks of 8. Density 1000 at (2, 2, 2)
// (block 0, 0, 0) and (9, 2, 3) (block 1, 0, 0); every word carries occlusion
// 0xab, which a load must replace.
constexpr uint32_t OCCL = 0x00ab0000u;

void make_two_voxel_grid()
{
    fixtures::make_grid(11, 5, 9, [](uint32_t x, uint32_t y, uint32_t z) {
        const bool dense = (x == 2 && y == 2 && z == 2) || (x == 9 && y == 2 && z == 3);
        return OCCL | (dense ? 1000u : 0u);
    });
}

// Flags of the four blocks, in (bx, bz) order 00, 01, 10, 11 (one block along y).
std::vector<uint32_t> block_flags()
{
    std::vector<uint32_t> flags;
    for (uint32_t bx = 0; bx < 2; ++bx)
        for (uint32_t bz = 0; bz < 2; ++bz) flags.push_back(mipmap[mipmap_index(bx * 8, 0, bz * 8)] != 0);
    return flags;
}

class VolumeSteps : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fake_shell::reset();
        reset_settings();
        for (uint32_t& bin : histogram) bin = 0;
    }
    void TearDown() override
    {
        fixtures::clear_grid();
        reset_settings();
    }
};

TEST_F(VolumeSteps, LoadRestartsShadowsAndBuildsDerivedData)
{
    make_two_voxel_grid();
    const uint32_t generation = buffer_generation;
    finish_volume_load();
    for (uint32_t x = 0; x < dim_x; ++x)
        for (uint32_t y = 0; y < dim_y; ++y)
            for (uint32_t z = 0; z < dim_z; ++z) {
                const VoxelWord w = volume[voxel_index(x, y, z)];
                ASSERT_EQ(voxel_occlusion(w), 128u) << x << "," << y << "," << z;
                const bool dense = (x == 2 && y == 2 && z == 2) || (x == 9 && y == 2 && z == 3);
                ASSERT_EQ(voxel_density(w), dense ? 1000u : 0u) << x << "," << y << "," << z;
            }
    ASSERT_NE(gradients, nullptr);
    // Beside a lone voxel the central difference is 1000 / 2 toward it.
    EXPECT_GT(gradients[voxel_index(8, 2, 3)].magnitude, 0.0f);
    EXPECT_EQ(mipmap_blocks_x, 2u);
    EXPECT_EQ(mipmap_blocks_y, 1u);
    EXPECT_EQ(mipmap_blocks_z, 2u);
    EXPECT_EQ(block_flags(), (std::vector<uint32_t>{1, 0, 1, 0}));
    EXPECT_GT(buffer_generation, generation);
}

struct StageRecord {
    RebuildStage stage;
    uint32_t histogram_max;
    int refresh;
    std::vector<uint32_t> blocks;
};
std::vector<StageRecord> records;

void record_stage(RebuildStage done)
{
    records.push_back(
        {done, histogram_max, refresh.load(), mipmap ? block_flags() : std::vector<uint32_t>{}});
}

TEST_F(VolumeSteps, GridEditRebuildsInOrderThenAsksForARedraw)
{
    make_two_voxel_grid();
    finish_volume_load();
    // The edit: (9, 2, 3) loses its density; the histogram the edit leaves
    // has its largest count above bin 500 at 700.
    {
        DataWriteScope write{TracedData::grid};
        store_voxel(writable_grid(write), voxel_index(9, 2, 3), OCCL);
    }
    histogram[1000] = 1;
    histogram[700] = 3;
    histogram[100] = 50;  // below 500: not counted
    histogram_max = 99;
    refresh = 0;
    records.clear();
    const uint32_t generation = buffer_generation;

    rebuild_after_grid_edit(record_stage);

    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].stage, RebuildStage::editor_redrawn);
    EXPECT_EQ(records[1].stage, RebuildStage::gradients_built);
    EXPECT_EQ(records[2].stage, RebuildStage::block_map_built);
    // The maximum is known before the editor is drawn; the redraw request
    // comes only when everything is rebuilt.
    EXPECT_EQ(records[0].histogram_max, 3u);
    for (const StageRecord& r : records) EXPECT_EQ(r.refresh, 0);
    // The block map is rebuilt last.
    EXPECT_EQ(records[1].blocks, (std::vector<uint32_t>{1, 0, 1, 0}));
    EXPECT_EQ(records[2].blocks, (std::vector<uint32_t>{1, 0, 0, 0}));
    EXPECT_EQ(refresh.load(), 1);
    EXPECT_EQ(gradients[voxel_index(8, 2, 3)].magnitude, 0.0f);
    EXPECT_GE(buffer_generation, generation + 2);
}

TEST_F(VolumeSteps, GridEditWithoutProgressStillRebuildsEverything)
{
    make_two_voxel_grid();
    finish_volume_load();
    {
        DataWriteScope write{TracedData::grid};
        store_voxel(writable_grid(write), voxel_index(2, 2, 2), OCCL);
    }
    histogram[1000] = 1;
    histogram_max = 99;
    refresh = 0;
    rebuild_after_grid_edit();
    EXPECT_EQ(histogram_max, 1u);
    EXPECT_EQ(block_flags(), (std::vector<uint32_t>{0, 0, 1, 0}));
    EXPECT_EQ(gradients[voxel_index(3, 2, 2)].magnitude, 0.0f);
    EXPECT_EQ(refresh.load(), 1);
}

}  // namespace
