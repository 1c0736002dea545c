// The walk's report of the crossing before the one into the visited voxel,
// checked against a walk that visits every voxel (no block map): there the
// previous crossing is simply the t of the previous visit.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "core_fixture.h"
#include "render/core/voxel_walk.h"

namespace {

using core_test::BlockMap;
using core_test::CoreTest;

struct Visit {
    int32_t x, y, z;
    int64_t t, t_prev;
};

template <WalkTrack Track>
std::vector<Visit> walk_all(const GridView& grid, const float start[3], const float dir[3], int64_t t0)
{
    std::vector<Visit> out;
    VoxelWalk w;
    if (!begin_walk(w, grid, start, dir, start, t0)) return out;
    voxel_walk<StepLimit::refine, Track>(w, grid, 100000, [&](const VoxelWalk& v) {
        out.push_back({v.voxel[0], v.voxel[1], v.voxel[2], v.t, v.t_prev});
        return false;
    });
    return out;
}

class WalkPrevious : public CoreTest {};

TEST_F(WalkPrevious, SkippedRunsReportTheLastCrossingInsideThem)
{
    // 40 x 24 x 56 with sparse solid voxels: most blocks empty, so rays jump.
    std::mt19937 rng(7);
    fixtures::make_grid(40, 24, 56, [&](uint32_t x, uint32_t y, uint32_t z) {
        return ((x * 7 + y * 3 + z * 5) % 97 == 0 && z > 20) || (x > 30 && z > 44) ? 1000u : 0u;
    });
    BlockMap blocks;
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int compared = 0;
    int after_skip = 0;
    for (int ray = 0; ray < 300; ++ray) {
        const float start[3] = {20.0f + 15.0f * u(rng), 12.0f + 8.0f * u(rng), 2.0f + u(rng)};
        float dir[3] = {u(rng) * 0.6f, u(rng) * 0.4f, 0.5f + 0.5f * (u(rng) + 1.0f)};
        if (ray % 10 == 0) dir[0] = 0.0f;  // an axis with no crossings at all
        const int64_t t0 = ray % 2 ? REFINE_START_T : 0;

        const GridView with_blocks = current_grid(volume);
        GridView without = with_blocks;
        without.mipmap = nullptr;
        const std::vector<Visit> full = walk_all<WalkTrack::none>(without, start, dir, t0);
        const std::vector<Visit> skipped =
            walk_all<WalkTrack::previous_crossing>(with_blocks, start, dir, t0);
        std::map<std::tuple<int32_t, int32_t, int32_t>, size_t> order;
        for (size_t k = 0; k < full.size(); ++k) order[{full[k].x, full[k].y, full[k].z}] = k;
        ASSERT_FALSE(skipped.empty());
        // The start voxel: no crossing yet, the ray start stands before it.
        EXPECT_EQ(skipped[0].t_prev, 0);
        for (size_t k = 1; k < skipped.size(); ++k) {
            const auto it = order.find({skipped[k].x, skipped[k].y, skipped[k].z});
            ASSERT_NE(it, order.end());
            const size_t at = it->second;
            ASSERT_GE(at, 1u);
            EXPECT_EQ(skipped[k].t, full[at].t);
            // Before the first crossing the previous one is the ray start (0),
            // whatever the initial t.
            const int64_t expected = at == 1 ? 0 : full[at - 1].t;
            EXPECT_EQ(skipped[k].t_prev, expected) << "ray " << ray << " visit " << k;
            ++compared;
            if (at > order[{skipped[k - 1].x, skipped[k - 1].y, skipped[k - 1].z}] + 1) ++after_skip;
        }
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(after_skip, 50);
}

TEST_F(WalkPrevious, UntrackedWalksLeaveItAtTheRayStart)
{
    fixtures::make_grid(9, 9, 9, [](uint32_t, uint32_t, uint32_t) { return 1u; });
    const GridView grid = current_grid(volume);
    const float start[3] = {4.5f, 4.5f, 4.5f};
    const float dir[3] = {0.0f, 0.0f, -1.0f};
    const std::vector<Visit> v = walk_all<WalkTrack::previous_crossing>(grid, start, dir, REFINE_START_T);
    // From a voxel centre along -z: crossings at 0.5, 1.5, ... lengths.
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v[1].t, 2048);
    EXPECT_EQ(v[1].t_prev, 0);
    EXPECT_EQ(v[2].t, 2048 + 4096);
    EXPECT_EQ(v[2].t_prev, 2048);
}

}  // namespace
