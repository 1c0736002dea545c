// Jumping a whole empty region at once (GridView::block_room) against jumping
// it block by block: every visit, every run reported to a kernel that hears
// skips, and the state the walk ends in must be the same, down to the step
// count, t, t_prev and face.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core_fixture.h"
#include "render/core/block_rules.h"
#include "render/core/voxel_walk.h"

namespace {

using core_test::BlockMap;
using core_test::CoreTest;

struct State {
    int32_t x, y, z;
    int64_t t, t_prev;
    int32_t face;
    uint64_t steps;
    int64_t index;
    int64_t tx, ty, tz;
    bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& os, const State& s)
{
    return os << "(" << s.x << "," << s.y << "," << s.z << " t " << s.t << " prev " << s.t_prev << " face "
              << s.face << " steps " << s.steps << " index " << s.index << " next " << s.tx << "," << s.ty
              << "," << s.tz << ")";
}

State state_of(const VoxelWalk& w)
{
    return {w.voxel[0], w.voxel[1], w.voxel[2], w.t,        w.t_prev,  w.face,
            w.steps,    w.index,    w.t_max[0], w.t_max[1], w.t_max[2]};
}

State state_of(const walk_detail::Cursor& c)
{
    return {c.vx, c.vy, c.vz, c.t, c.t_prev, c.face, c.steps, c.index, c.tx, c.ty, c.tz};
}

struct Record {
    std::vector<State> visits;
    std::vector<State> runs;  // first position of each run, its end in `steps`' place of a second entry
    WalkEnd end;
    State last;
    bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Record& r)
{
    os << "end " << static_cast<int>(r.end) << " at " << r.last << ", visits";
    for (const State& v : r.visits) os << " " << v;
    os << ", runs";
    for (const State& v : r.runs) os << " " << v;
    return os;
}

// Visits every voxel it is given and hears every skipped run.
struct Recorder {
    Record* r;
    bool operator()(const VoxelWalk& w) const
    {
        r->visits.push_back(state_of(w));
        return false;
    }
    void skipped(const VoxelWalk&, const SkippedRun& run) const
    {
        r->runs.push_back(state_of(run.first));
        r->runs.push_back({0, 0, 0, 0, 0, 0, run.end, 0, 0, 0, 0});
    }
};

template <StepLimit Limit, WalkTrack Track>
Record walk(const GridView& g, const float start[3], const float dir[3], uint32_t limit, int64_t t0)
{
    Record r{};
    VoxelWalk w;
    if (!begin_walk(w, g, start, dir, start, t0)) return r;
    r.end = voxel_walk<Limit, Track>(w, g, limit, Recorder{&r});
    r.last = state_of(w);
    return r;
}

class WalkRoom : public CoreTest {
  protected:
    // Solid voxels only in a few small clusters, so most blocks lie in wide
    // empty regions; x and z are partial at the high end when not multiples
    // of 8.
    void make(uint32_t dx, uint32_t dy, uint32_t dz)
    {
        fixtures::make_grid(dx, dy, dz, [&](uint32_t x, uint32_t y, uint32_t z) {
            const bool cluster = (x / 4 == dx / 8 && y / 4 == dy / 8 && z / 4 == dz / 6) ||
                                 (x == dx - 1 && y < 3 && z == dz / 2) ||
                                 (x == 2 && y == dy - 2 && z == dz - 1) ||
                                 ((x * 7 + y * 3 + z * 5) % 1013 == 0 && z > dz / 2 && x > dx / 2);
            return cluster ? 1000u : 0u;
        });
    }

    // Compares every ray of `rays` with and without rooms, under step limits
    // that cut the walk anywhere along its way (inside long runs too).
    template <StepLimit Limit, WalkTrack Track>
    void compare(const std::vector<std::vector<float>>& rays, int& jumped_runs)
    {
        BlockMap blocks;
        const GridView plain = current_grid(volume);
        ASSERT_NE(plain.mipmap, nullptr);
        const std::vector<uint8_t> rooms = block_rooms(plain, plain.mipmap);
        GridView roomy = plain;
        roomy.block_room = rooms.data();
        for (size_t i = 0; i < rays.size(); ++i) {
            const float* s = rays[i].data();
            const float* d = rays[i].data() + 3;
            const int64_t t0 = i % 2 ? REFINE_START_T : 0;
            const Record full = walk<Limit, Track>(plain, s, d, 100000, t0);
            SCOPED_TRACE(testing::Message() << "ray " << i << " steps " << full.last.steps);
            EXPECT_EQ((walk<Limit, Track>(roomy, s, d, 100000, t0)), full);
            if (!full.runs.empty()) ++jumped_runs;
            const uint32_t total = static_cast<uint32_t>(full.last.steps);
            for (uint32_t limit : {0u, 1u, total / 7, total / 3, total / 2, total - 1, total, total + 1}) {
                SCOPED_TRACE(testing::Message() << "limit " << limit);
                EXPECT_EQ((walk<Limit, Track>(roomy, s, d, limit, t0)),
                          (walk<Limit, Track>(plain, s, d, limit, t0)));
            }
        }
    }
};

std::vector<std::vector<float>> rays_for(uint32_t dx, uint32_t dy, uint32_t dz, unsigned seed)
{
    const float fx = static_cast<float>(dx);
    const float fy = static_cast<float>(dy);
    const float fz = static_cast<float>(dz);
    // Rays along block edges and through block corners, where crossings of
    // two or three axes fall on one t, and rays along a single axis.
    std::vector<std::vector<float>> rays = {
        {0.5f, 0.5f, 0.5f, 1, 1, 1},
        {8.0f, 8.0f, 8.0f, 1, 1, 1},
        {16.0f, 0.0f, 8.0f, 1, 1, 0},
        {0.0f, 8.0f, 16.0f, 0, 1, 1},
        {fx - 0.5f, fy - 0.5f, fz - 0.5f, -1, -1, -1},
        {fx - 8.0f, 8.0f, fz - 16.0f, -1, 1, -1},
        {0.5f, 0.5f, 0.5f, 1, 0, 0},
        {0.5f, 4.5f, 8.0f, 0, 0, 1},
        {fx - 0.5f, 1.5f, 2.5f, -1, 0, 0},
        {3.0f, 2.0f, 1.0f, 1, 0.5f, 0.25f},
        {0.5f, 8.0f, 0.5f, 2, -1e-30f, 1},
        {fx - 0.25f, 0.25f, 0.75f, -1, 1e-7f, 3},
    };
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::uniform_real_distribution<float> v(-1.0f, 1.0f);
    for (int k = 0; k < 150; ++k) {
        std::vector<float> r = {u(rng) * fx, u(rng) * fy, u(rng) * fz, v(rng), v(rng), v(rng)};
        // Some rays start on block faces, some nearly parallel to an axis.
        if (k % 5 == 0) r[k % 3] = 8.0f * static_cast<float>(static_cast<int>(r[k % 3] / 8.0f));
        if (k % 7 == 0) r[3 + k % 3] *= 1e-5f;
        rays.push_back(r);
    }
    return rays;
}

struct Dims {
    uint32_t x, y, z;
};

TEST_F(WalkRoom, JumpsAcrossRegionsMatchBlockByBlockJumps)
{
    // Grids whose extents are multiples of 8 and grids with partial last
    // blocks, where a ray may pass the far face inside a block.
    for (const Dims d : {Dims{64, 48, 80}, Dims{67, 45, 90}, Dims{33, 71, 41}}) {
        SCOPED_TRACE(testing::Message() << d.x << "x" << d.y << "x" << d.z);
        make(d.x, d.y, d.z);
        const std::vector<std::vector<float>> rays = rays_for(d.x, d.y, d.z, d.x);
        int jumped = 0;
        compare<StepLimit::refine, WalkTrack::none>(rays, jumped);
        compare<StepLimit::preview, WalkTrack::previous_crossing>(rays, jumped);
        EXPECT_GT(jumped, 200);
    }
}

TEST_F(WalkRoom, RoomIsWhatTheWalkJumps)
{
    // A room one too large lets the jump pass over the solid cluster: the
    // walk then misses voxels it visits block by block. This shows the
    // comparison above runs through the region jumps at all.
    make(64, 48, 80);
    BlockMap blocks;
    const GridView plain = current_grid(volume);
    std::vector<uint8_t> rooms = block_rooms(plain, plain.mipmap);
    for (uint8_t& r : rooms)
        if (r > 0 && r < 255) ++r;
    GridView roomy = plain;
    roomy.block_room = rooms.data();
    const float start[3] = {20.5f, 25.5f, 53.5f};
    const float dir[3] = {1, 0, 0};
    const Record full = walk<StepLimit::refine, WalkTrack::none>(plain, start, dir, 1000, 0);
    const Record widened = walk<StepLimit::refine, WalkTrack::none>(roomy, start, dir, 1000, 0);
    ASSERT_GT(full.visits.size(), 1u);
    EXPECT_LT(widened.visits.size(), full.visits.size());
}

TEST_F(WalkRoom, HugeCrossingsFallBackToSingleBlocks)
{
    // A nearly flat axis has crossings near the t cap: the region jump must
    // not overflow, and ends as block by block does.
    make(64, 48, 80);
    BlockMap blocks;
    const GridView plain = current_grid(volume);
    const std::vector<uint8_t> rooms = block_rooms(plain, plain.mipmap);
    GridView roomy = plain;
    roomy.block_room = rooms.data();
    const float start[3] = {0.5f, 40.5f, 70.5f};
    for (const float small : {-1e-30f, -1e-9f, -3e-7f}) {
        const float dir[3] = {1, small, small};
        EXPECT_EQ((walk<StepLimit::refine, WalkTrack::previous_crossing>(roomy, start, dir, 1000, 0)),
                  (walk<StepLimit::refine, WalkTrack::previous_crossing>(plain, start, dir, 1000, 0)));
    }
}

}  // namespace
