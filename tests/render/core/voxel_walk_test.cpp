#include "render/core/voxel_walk.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core_fixture.h"
#include "render/core/preview.h"
#include "support/reference_ray.h"

namespace {

using core_test::BlockMap;
using core_test::CoreTest;

struct Seen {
    int32_t x, y, z;
    int32_t face;
    int64_t t;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << "(" << s.x << "," << s.y << "," << s.z << " face " << s.face << " t " << s.t << ")";
}

struct Trace {
    std::vector<Seen> seen;
    WalkEnd end;
    bool started;
    uint64_t steps;
};

template <StepLimit Limit = StepLimit::refine>
Trace trace(const float start[3], const float dir[3], uint32_t max_steps = 1000, const float* p0 = nullptr,
            int64_t t0 = 0)
{
    Trace tr{};
    const GridView grid = current_grid(volume);
    VoxelWalk w;
    tr.started = begin_walk(w, grid, start, dir, p0 ? p0 : start, t0);
    if (!tr.started) return tr;
    tr.end = voxel_walk<Limit>(w, grid, max_steps, [&](const VoxelWalk& v) {
        // Reading the word also lets the sanitizers see every visited index.
        EXPECT_EQ(walk_word(grid, v),
                  static_cast<VoxelWord>(voxel_index(v.voxel[0], v.voxel[1], v.voxel[2]) + 1));
        tr.seen.push_back({v.voxel[0], v.voxel[1], v.voxel[2], v.face, v.t});
        return false;
    });
    tr.steps = w.steps;
    return tr;
}

class WalkTest : public CoreTest {
  protected:
    void grid(uint32_t dx, uint32_t dy, uint32_t dz)
    {
        // Every word is its own index + 1, so a visit can check what it read.
        fixtures::make_grid(dx, dy, dz, [](uint32_t x, uint32_t y, uint32_t z) {
            return static_cast<uint32_t>(voxel_index(x, y, z) + 1);
        });
    }
};

TEST_F(WalkTest, SetUpValues)
{
    grid(5, 3, 7);
    const GridView g = current_grid(volume);
    struct Case {
        const char* what;
        float start[3];
        float dir[3];
        int32_t step[3];
        int64_t t_delta[3];
        int64_t t_max[3];
        float walk_dir[3];
    } cases[] = {
        {"mixed signs",
         {0.5f, 0.25f, 0.75f},
         {1, -0.5f, 2},
         {1, -1, 1},
         {4096, 8192, 2048},
         {2048, 2048, 512},
         {1, -0.5f, 2}},
        // 1/1e-4f rounds to 10000 exactly, so a flat axis crosses only after
        // 10000 lengths of d per voxel.
        {"zero and -0.0 raised",
         {0.5f, 1.5f, 0.25f},
         {1, 0, -0.0f},
         {1, 1, 1},
         {4096, 40960000, 40960000},
         {2048, 20480000, 30720000},
         {1, 1e-4f, 1e-4f}},
        {"small positive raised",
         {0.5f, 1.5f, 0.5f},
         {1, 5e-5f, 1e-4f},
         {1, 1, 1},
         {4096, 40960000, 40960000},
         {2048, 20480000, 20480000},
         {1, 1e-4f, 1e-4f}},
        {"integer start, negative dir",
         {4, 1.5f, 3.5f},
         {-1, 0.5f, 0.25f},
         {-1, 1, 1},
         {4096, 8192, 16384},
         {0, 4096, 8192},
         {-1, 0.5f, 0.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VoxelWalk w;
        ASSERT_TRUE(begin_walk(w, g, c.start, c.dir, c.start, 0));
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(w.step[a], c.step[a]) << a;
            EXPECT_EQ(w.t_delta[a], c.t_delta[a]) << a;
            EXPECT_EQ(w.t_max[a], c.t_max[a]) << a;
            EXPECT_EQ(w.dir[a], c.walk_dir[a]) << a;
        }
        EXPECT_EQ(w.face, -1);
        EXPECT_EQ(w.index, static_cast<int64_t>(voxel_index(w.voxel[0], w.voxel[1], w.voxel[2])));
    }
}

TEST_F(WalkTest, TieRuleAndFaceCodes)
{
    grid(5, 3, 7);
    struct Case {
        const char* what;
        float start[3];
        float dir[3];
        std::vector<Seen> seen;
    } cases[] = {
        {"all equal steps z, then y beats x",
         {0.5f, 0.5f, 0.5f},
         {1, 1, 1},
         {{0, 0, 0, -1, 0},
          {0, 0, 1, 3, 2048},
          {0, 1, 1, 2, 2048},
          {1, 1, 1, 1, 2048},
          {1, 1, 2, 3, 6144},
          {1, 2, 2, 2, 6144},
          {2, 2, 2, 1, 6144},
          {2, 2, 3, 3, 10240}}},
        {"x equal z below y steps z",
         {0.5f, 0.25f, 0.5f},
         {1, 1, 1},
         {{0, 0, 0, -1, 0},
          {0, 0, 1, 3, 2048},
          {1, 0, 1, 1, 2048},
          {1, 1, 1, 2, 3072},
          {1, 1, 2, 3, 6144},
          {2, 1, 2, 1, 6144},
          {2, 2, 2, 2, 7168},
          {2, 2, 3, 3, 10240},
          {3, 2, 3, 1, 10240}}},
        // f = 0 on x: the first crossing is at t = 0.
        {"integer start with negative direction",
         {4, 1.5f, 3.5f},
         {-1, 0.5f, 0.25f},
         {{4, 1, 3, -1, 0},
          {3, 1, 3, 1, 0},
          {3, 2, 3, 2, 4096},
          {2, 2, 3, 1, 4096},
          {2, 2, 4, 3, 8192},
          {1, 2, 4, 1, 8192}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Trace tr = trace(c.start, c.dir);
        EXPECT_EQ(tr.end, WalkEnd::left_grid);
        EXPECT_EQ(tr.seen, c.seen);
    }
}

TEST_F(WalkTest, StartParameterIsTheCallers)
{
    grid(5, 3, 7);
    const float s[3] = {0.5f, 0.5f, 0.5f};
    const float d[3] = {1, 0.25f, 0.125f};
    const Trace from_zero = trace(s, d, 1000, nullptr, 0);
    const Trace refine = trace(s, d, 1000, nullptr, REFINE_START_T);
    ASSERT_EQ(from_zero.seen.size(), refine.seen.size());
    EXPECT_EQ(refine.seen[0].t, REFINE_START_T);
    EXPECT_EQ(from_zero.seen[0].t, 0);
    for (size_t i = 1; i < refine.seen.size(); ++i) EXPECT_EQ(refine.seen[i], from_zero.seen[i]);
    EXPECT_EQ(refine.seen[1].t, 2048);
}

TEST_F(WalkTest, SubdivisionRayKeepsCountingFromTheRayStart)
{
    grid(5, 3, 7);
    const float s[3] = {0.25f, 0.5f, 0.75f};
    const float d[3] = {0.75f, 0.25f, 1.0f};
    const Trace full = trace(s, d);
    float p0[3];
    int64_t t0;
    subdivision_start<SubdivisionReach::direction_first>(s, d, 10000, p0, t0);
    EXPECT_EQ(t0, 9000);
    const Trace sub = trace(s, d, 1000, p0, t0);
    ASSERT_GE(sub.seen.size(), 2u);
    EXPECT_EQ(sub.seen[0].t, 9000);
    // After its start voxel the subdivision ray sees exactly the voxels and
    // parameters of the full ray from that voxel on.
    size_t k = 0;
    while (k < full.seen.size() && !(full.seen[k].x == sub.seen[0].x && full.seen[k].y == sub.seen[0].y &&
                                     full.seen[k].z == sub.seen[0].z))
        ++k;
    ASSERT_LT(k, full.seen.size());
    ASSERT_EQ(full.seen.size() - k, sub.seen.size());
    for (size_t i = 1; i < sub.seen.size(); ++i) EXPECT_EQ(sub.seen[i], full.seen[k + i]);
}

TEST_F(WalkTest, StepLimitOfPreviewAndRefinement)
{
    grid(20, 1, 1);
    const float s[3] = {0.5f, 0.5f, 0.5f};
    const float d[3] = {1, 0, 0};
    struct Case {
        uint32_t max_steps;
        size_t preview_visits;
        size_t refine_visits;
    } cases[] = {{0, 1, 1},    {1, 2, 1},    {2, 3, 2},    {5, 6, 5},
                 {18, 19, 18}, {19, 20, 19}, {20, 20, 20}, {25, 20, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max_steps);
        const Trace p = trace<StepLimit::preview>(s, d, c.max_steps);
        const Trace r = trace<StepLimit::refine>(s, d, c.max_steps);
        EXPECT_EQ(p.seen.size(), c.preview_visits);
        EXPECT_EQ(r.seen.size(), c.refine_visits);
        EXPECT_EQ(p.end, c.preview_visits == 20 ? WalkEnd::left_grid : WalkEnd::step_limit);
        EXPECT_EQ(r.end,
                  c.refine_visits == 20 && c.max_steps > 19 ? WalkEnd::left_grid : WalkEnd::step_limit);
    }
}

TEST_F(WalkTest, EmptyBlocksAreSkippedAndCounted)
{
    grid(20, 1, 1);  // blocks x 0-7, 8-15 and the partial 16-19
    const float fwd_start[3] = {0.5f, 0.5f, 0.5f};
    const float fwd[3] = {1, 0, 0};
    const float back_start[3] = {19.5f, 0.5f, 0.5f};
    const float back[3] = {-1, 0, 0};
    struct Case {
        const char* what;
        std::vector<uint32_t> flags;
        const float* start;
        const float* dir;
        std::vector<int32_t> xs;
        int64_t last_t;
    } cases[] = {
        {"middle block skipped",
         {1, 0, 1},
         fwd_start,
         fwd,
         {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19},
         2048 + 18 * 4096},
        // The skip runs past the far face to x = 24 without reading voxels
        // 20-23 or a fourth block flag; the sanitizers would see either.
        {"partial last block skipped",
         {1, 1, 0},
         fwd_start,
         fwd,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         2048 + 14 * 4096},
        {"start voxel in an empty block is visited",
         {0, 1, 1},
         fwd_start,
         fwd,
         {0, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         2048 + 18 * 4096},
        {"backwards out through x = -1",
         {0, 1, 1},
         back_start,
         back,
         {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8},
         2048 + 10 * 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BlockMap map;
        for (uint32_t b = 0; b < 3; ++b) map.at(b, 0, 0) = c.flags[b];
        const Trace tr = trace(c.start, c.dir);
        std::vector<int32_t> xs;
        for (const auto& s : tr.seen) xs.push_back(s.x);
        EXPECT_EQ(xs, c.xs);
        EXPECT_EQ(tr.end, WalkEnd::left_grid);
        EXPECT_EQ(tr.seen.back().t, c.last_t);
    }
    // The first voxel after a skip carries the face and t of the last step,
    // and every skipped step counts towards the limit.
    BlockMap map;
    map.at(1, 0, 0) = 0;
    const Trace tr = trace(fwd_start, fwd);
    EXPECT_EQ(tr.seen[8], (Seen{16, 0, 0, 1, 2048 + 15 * 4096}));
    EXPECT_EQ(trace<StepLimit::preview>(fwd_start, fwd, 15).seen.size(), 8u);
    EXPECT_EQ(trace<StepLimit::preview>(fwd_start, fwd, 16).seen.size(), 9u);
    EXPECT_EQ(trace<StepLimit::refine>(fwd_start, fwd, 16).seen.size(), 8u);
    EXPECT_EQ(trace<StepLimit::refine>(fwd_start, fwd, 17).seen.size(), 9u);
}

// A block map is used when its blocks cover the grid: exactly (extents that
// are multiples of 8) or with a partial last block. One block short on any
// axis means it belongs to another grid and skipping is off.
TEST_F(WalkTest, BlockMapIsUsedExactlyWhenItCoversTheGrid)
{
    struct Case {
        uint32_t dim[3];
        uint32_t blocks[3];
        bool used;
    };
    const Case cases[] = {
        {{16, 24, 8}, {2, 3, 1}, true},   // exact on every axis
        {{17, 25, 9}, {3, 4, 2}, true},   // a partial last block
        {{16, 24, 8}, {3, 4, 2}, true},   // more than needed
        {{17, 24, 8}, {2, 3, 1}, false},  // x one voxel beyond
        {{16, 25, 8}, {2, 3, 1}, false},  // y one voxel beyond
        {{16, 24, 9}, {2, 3, 1}, false},  // z one voxel beyond
        {{8, 8, 8}, {1, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dim[0] << "x" << c.dim[1] << "x" << c.dim[2] << " blocks "
                                        << c.blocks[0] << "x" << c.blocks[1] << "x" << c.blocks[2]);
        grid(c.dim[0], c.dim[1], c.dim[2]);
        std::vector<uint32_t> flags(static_cast<size_t>(c.blocks[0]) * c.blocks[1] * c.blocks[2], 1);
        {
            DataWriteScope write{TracedData::derived};
            lend_block_map(write, flags.data(), c.blocks[0], c.blocks[1], c.blocks[2]);
        }
        const GridView g = current_grid(volume);
        EXPECT_EQ(g.mipmap != nullptr, c.used);
        if (c.used) {
            EXPECT_EQ(g.blocks_y, c.blocks[1]);
            EXPECT_EQ(g.blocks_z, c.blocks[2]);
        }
        DataWriteScope write{TracedData::derived};
        lend_block_map(write, nullptr, 0, 0, 0);
    }
}

TEST_F(WalkTest, SkippingDropsExactlyTheVoxelsOfEmptyBlocks)
{
    // 21 x 11 x 13 spans 3 x 2 x 2 blocks, the last ones partial. With a
    // block map, a walk must visit the same voxels with the same face and t
    // as the walk without one, minus those after the start that lie in
    // empty blocks.
    grid(21, 11, 13);
    ASSERT_EQ(current_grid(volume).mipmap, nullptr);
    const float start_max[3] = {21, 11, 13};
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> comp(-1.0f, 1.0f);
    int compared = 0;
    for (int pattern = 0; pattern < 12; ++pattern) {
        std::vector<uint32_t> flags(12);
        for (auto& f : flags) f = unit(rng) < 0.45f ? 0u : 1u;
        for (int ray = 0; ray < 40; ++ray) {
            const float s[3] = {unit(rng) * start_max[0], unit(rng) * start_max[1], unit(rng) * start_max[2]};
            const float d[3] = {comp(rng), comp(rng), comp(rng)};
            const Trace plain = trace(s, d);
            BlockMap map;
            map.flags = flags;
            map.install();
            const Trace skipping = trace(s, d);
            SCOPED_TRACE(testing::Message() << "pattern " << pattern << " ray " << ray);
            ASSERT_EQ(plain.started, skipping.started);
            if (!plain.started) continue;
            std::vector<Seen> expect;
            for (size_t k = 0; k < plain.seen.size(); ++k) {
                const Seen& v = plain.seen[k];
                if (k == 0 || map.at(v.x >> 3, v.y >> 3, v.z >> 3) != 0) expect.push_back(v);
            }
            ASSERT_EQ(skipping.seen, expect);
            EXPECT_EQ(skipping.end, plain.end);
            ++compared;
        }
    }
    EXPECT_GE(compared, 400);
}

TEST_F(WalkTest, SkippedBlocksKeepTiesStepCountsAndLimits)
{
    // Rays from voxel centres with small integer directions cross two or
    // three faces at the same t, also inside empty blocks, and a skip must
    // take the same steps in the same order as the walk without a block map:
    // each visit after it shows the same voxel, face, t and step count, and
    // every step limit ends both walks at the same visit.
    grid(21, 11, 13);
    struct Case {
        float start[3];
        float dir[3];
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, {1, 1, 1}},
        {{0.5f, 0.5f, 0.5f}, {2, 1, 1}},
        {{20.5f, 0.5f, 0.5f}, {-1, 1, 1}},
        {{20.5f, 10.5f, 12.5f}, {-1, -1, -1}},
        {{0.5f, 10.5f, 0.5f}, {1, -2, 2}},
        {{3.0f, 2.0f, 1.0f}, {1, 0.5f, 0.25f}},
        {{0.5f, 0.5f, 0.5f}, {1, 0, 0}},
        {{3.5f, 0.5f, 0.5f}, {1, 1, 0}},
        {{0.5f, 3.5f, 0.5f}, {1, 1, 0}},
        {{3.5f, 0.5f, 0.5f}, {1, 0, 1}},
        {{0.5f, 0.5f, 3.5f}, {0, 1, 1}},
        {{0.5f, 3.5f, 0.5f}, {0, 1, 1}},
        {{5.5f, 0.5f, 12.5f}, {0.5f, 1, -1}},
        {{13.5f, 10.5f, 4.5f}, {-1, -1, 0.5f}},
        {{0.5f, 5.5f, 12.5f}, {1, 0, -1}},
        {{20.5f, 5.5f, 6.5f}, {-1, -1e-30f, 0.5f}},
        {{0.25f, 9.75f, 0.5f}, {0.7f, -0.3f, 1.1f}},
    };
    const uint32_t patterns[][12] = {
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
        {1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1},
    };
    struct StepSeen {
        Seen seen;
        uint64_t steps;
        bool operator==(const StepSeen&) const = default;
    };
    const auto walk = [](const float* s, const float* d, uint32_t limit) {
        const GridView g = current_grid(volume);
        VoxelWalk w;
        std::vector<StepSeen> out;
        if (!begin_walk(w, g, s, d, s, 0)) return out;
        voxel_walk<StepLimit::preview>(w, g, limit, [&](const VoxelWalk& v) {
            EXPECT_EQ(walk_word(g, v),
                      static_cast<VoxelWord>(voxel_index(v.voxel[0], v.voxel[1], v.voxel[2]) + 1));
            out.push_back({{v.voxel[0], v.voxel[1], v.voxel[2], v.face, v.t}, v.steps});
            return false;
        });
        return out;
    };
    for (size_t p = 0; p < std::size(patterns); ++p) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << "pattern " << p << " case " << i);
            const Case& c = cases[i];
            const std::vector<StepSeen> plain = walk(c.start, c.dir, 1000);
            ASSERT_GT(plain.size(), 8u);
            BlockMap map;
            map.flags.assign(patterns[p], patterns[p] + 12);
            map.install();
            std::vector<StepSeen> expect;
            for (size_t k = 0; k < plain.size(); ++k) {
                const Seen& v = plain[k].seen;
                if (k == 0 || map.at(v.x >> 3, v.y >> 3, v.z >> 3) != 0) expect.push_back(plain[k]);
            }
            EXPECT_EQ(walk(c.start, c.dir, 1000), expect);
            for (const StepSeen& e : expect) {
                // A limit one below a visit's step count ends the walk just
                // before that visit, however many steps a skip took.
                if (e.steps == 0) continue;
                const std::vector<StepSeen> limited =
                    walk(c.start, c.dir, static_cast<uint32_t>(e.steps - 1));
                ASSERT_FALSE(limited.empty());
                EXPECT_LT(limited.back().steps, e.steps);
                EXPECT_EQ(limited.size(), static_cast<size_t>(&e - expect.data()));
            }
        }
    }
}

TEST_F(WalkTest, StartOutsideTheGridReadsNothing)
{
    grid(5, 3, 7);
    const float d[3] = {-1, -1, -1};
    const float starts[][3] = {{5, 1, 1},     {1, 3, 1},     {1, 1, 7},
                               {-1.5f, 1, 1}, {1e20f, 1, 1}, {std::numeric_limits<float>::quiet_NaN(), 1, 1}};
    for (const auto& s : starts) EXPECT_FALSE(trace(s, d).started) << s[0] << " " << s[1] << " " << s[2];
    // (-1, 0) truncates to 0 and is inside.
    const float inside[3] = {-0.5f, 1, 1};
    EXPECT_TRUE(trace(inside, d).started);
}

TEST_F(WalkTest, FirstStepLeavingTheGridVisitsOnlyTheStart)
{
    grid(5, 3, 7);
    const float s[3] = {4.5f, 1.5f, 3.5f};
    const float d[3] = {1, 0.01f, 0.01f};
    const Trace tr = trace(s, d);
    ASSERT_EQ(tr.seen.size(), 1u);
    EXPECT_EQ(tr.end, WalkEnd::left_grid);
}

TEST_F(WalkTest, TinyNegativeComponentsSaturateInsteadOfOverflowing)
{
    grid(5, 3, 7);
    const GridView g = current_grid(volume);
    const float tiny[] = {-1e-7f, -1e-20f, -1e-30f, -FLT_MIN, -std::numeric_limits<float>::denorm_min()};
    for (float v : tiny) {
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(testing::Message() << v << " on axis " << axis);
            float d[3] = {0.5f, 0.25f, 0.75f};
            d[axis] = v;
            const float s[3] = {2.5f, 1.5f, 3.5f};
            VoxelWalk w;
            ASSERT_TRUE(begin_walk(w, g, s, d, s, 0));
            EXPECT_EQ(w.step[axis], -1);
            EXPECT_GT(w.t_delta[axis], int64_t{INT32_MAX});
            EXPECT_LE(w.t_delta[axis], WALK_T_CAP);
            const Trace tr = trace(s, d);
            EXPECT_EQ(tr.end, WalkEnd::left_grid);
        }
    }
    // All three tiny and negative: every crossing saturates; ties send the
    // ray down z until it leaves.
    const float s[3] = {2.5f, 1.5f, 3.5f};
    const float d[3] = {-1e-30f, -1e-30f, -1e-30f};
    const Trace tr = trace(s, d);
    ASSERT_EQ(tr.seen.size(), 4u);
    EXPECT_EQ(tr.seen.back(), (Seen{2, 1, 0, 3, WALK_T_CAP}));
    // A raised component crosses a voxel every 40960000 units, so t passes
    // 2^31 within 60 voxels; it must still count exactly.
    fixtures::make_grid(60, 1, 1, [](uint32_t x, uint32_t, uint32_t) { return x + 1; });
    const float slow_start[3] = {0.5f, 0.5f, 0.5f};
    const float slow_dir[3] = {1e-4f, -1e-9f, -1e-9f};
    const Trace slow = trace(slow_start, slow_dir);
    ASSERT_EQ(slow.seen.size(), 60u);
    EXPECT_EQ(slow.seen.back().t, 20480000 + int64_t{58} * 40960000);
    EXPECT_EQ(depth_from_t(slow.seen.back().t), 2396160000u);
    EXPECT_EQ(depth_from_t(int64_t{1} << 40), 0xffffffffu);
}

TEST_F(WalkTest, AgreesWithTheReferenceSampler)
{
    grid(5, 3, 7);
    const uint32_t dims[3] = {5, 3, 7};
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(0.0f, 1.0f);
    std::uniform_real_distribution<float> comp(-1.0f, 1.0f);
    int compared = 0;
    for (int i = 0; i < 300 && compared < 120; ++i) {
        const float s[3] = {pos(rng) * 5, pos(rng) * 3, pos(rng) * 7};
        float d[3] = {comp(rng), comp(rng), comp(rng)};
        bool flat = false;
        for (float c : d) flat = flat || std::fabs(c) < 0.05f;
        if (flat) continue;
        const reference::Ray ref = reference::walk(s, d, dims);
        if (ref.ambiguous) continue;
        const Trace tr = trace(s, d);
        SCOPED_TRACE(testing::Message() << "ray " << i);
        ASSERT_EQ(tr.seen.size(), ref.visits.size());
        for (size_t k = 0; k < ref.visits.size(); ++k) {
            EXPECT_EQ(tr.seen[k].x, ref.visits[k].x);
            EXPECT_EQ(tr.seen[k].y, ref.visits[k].y);
            EXPECT_EQ(tr.seen[k].z, ref.visits[k].z);
            EXPECT_EQ(tr.seen[k].face, ref.visits[k].face);
            EXPECT_NEAR(static_cast<double>(tr.seen[k].t), ref.visits[k].t, 4.0);
        }
        ++compared;
    }
    EXPECT_GE(compared, 100);
}

}  // namespace
