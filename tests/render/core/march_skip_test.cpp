// The march crosses empty blocks with unchecked steps where it can; the
// positions it samples must still be exactly the sums of its steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core_fixture.h"
#include "render/core/block_rules.h"
#include "render/core/march_cell.h"
#include "volume/derived.h"

namespace {

using core_test::BlockMap;
using core_test::CoreTest;
using MarchSkip = CoreTest;

struct Position {
    float p[3];
};

// Every position the ray reaches, each the previous one plus the step in
// single precision, up to the first outside the grid; kept when it is the
// first or its cell lies in a non-empty block.
std::vector<Position> expected_samples(const GridView& g, const float start[3], const float d[3],
                                       float distance)
{
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float inv = 1.0f / len;
    const float s[3] = {d[0] * inv * distance, d[1] * inv * distance, d[2] * inv * distance};
    float p[3] = {start[0] + d[0], start[1] + d[1], start[2] + d[2]};
    std::vector<Position> out;
    for (int k = 0;; ++k) {
        uint32_t i[3];
        for (int a = 0; a < 3; ++a) {
            if (!(p[a] >= 0.0f) || p[a] >= static_cast<float>(g.dim[a])) return out;
            i[a] = static_cast<uint32_t>(p[a]);
        }
        if (k == 0 || !g.block_empty(i)) out.push_back({{p[0], p[1], p[2]}});
        for (int a = 0; a < 3; ++a) p[a] += s[a];
    }
}

// Radii of empty space around each empty block, found by search: the least
// r for which a block within r of it on each axis is not empty (blocks
// outside the grid are empty), at most 255; 0 for a block that is not empty.
std::vector<uint8_t> searched_room(BlockMap& blocks)
{
    std::vector<uint8_t> room(blocks.flags.size(), 0);
    for (uint32_t x = 0; x < blocks.bx; ++x)
        for (uint32_t y = 0; y < blocks.by; ++y)
            for (uint32_t z = 0; z < blocks.bz; ++z) {
                if (blocks.at(x, y, z)) continue;
                int r = 1;
                const auto clear = [&](int d) {
                    for (int dx = -d; dx <= d; ++dx)
                        for (int dy = -d; dy <= d; ++dy)
                            for (int dz = -d; dz <= d; ++dz) {
                                const int nx = int(x) + dx, ny = int(y) + dy, nz = int(z) + dz;
                                if (nx < 0 || ny < 0 || nz < 0 || nx >= int(blocks.bx) ||
                                    ny >= int(blocks.by) || nz >= int(blocks.bz))
                                    continue;
                                if (blocks.at(nx, ny, nz)) return false;
                            }
                    return true;
                };
                // Past the farthest block every cube is clear.
                const int span = static_cast<int>(std::max({blocks.bx, blocks.by, blocks.bz}));
                while (r < 255 && r <= span && clear(r)) ++r;
                if (r > span) r = 255;
                room[(static_cast<size_t>(x) * blocks.bz + z) * blocks.by + y] = static_cast<uint8_t>(r);
            }
    return room;
}

TEST_F(MarchSkip, AirRoomIsTheDistanceToTheNearestBlockThatIsNotAir)
{
    struct Case {
        const char* name;
        uint32_t dim[3];
        uint32_t (*word)(uint32_t, uint32_t, uint32_t);
    } cases[] = {
        {"scattered",
         {61, 45, 53},
         [](uint32_t x, uint32_t y, uint32_t z) {
             if (x < 32 && y < 24) return 0u;
             return ((x >> 3) * 7 + (y >> 3) * 3 + (z >> 3) * 5) % 4 == 0 ? 700u : 0u;
         }},
        // One voxel in a far corner: distances up to the whole grid, unequal per axis.
        {"one corner",
         {97, 40, 65},
         [](uint32_t x, uint32_t y, uint32_t z) { return x == 96 && y == 0 && z == 64 ? 9u : 0u; }},
        {"one middle",
         {80, 72, 88},
         [](uint32_t x, uint32_t y, uint32_t z) { return x == 35 && y == 40 && z == 50 ? 9u : 0u; }},
        {"all air", {20, 17, 9}, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
        {"no air", {20, 17, 9}, [](uint32_t, uint32_t, uint32_t) { return 1u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::make_grid(c.dim[0], c.dim[1], c.dim[2], c.word);
        BlockMap blocks;
        const std::vector<uint8_t> got = block_rooms(current_grid(volume), current_grid(volume).mipmap);
        const std::vector<uint8_t> want = searched_room(blocks);
        ASSERT_EQ(got.size(), want.size());
        for (size_t b = 0; b < want.size(); ++b) ASSERT_EQ(got[b], want[b]) << "block " << b;
    }
}

TEST_F(MarchSkip, MarchSamplesExactlyTheSummedPositionsInNonEmptyBlocks)
{
    // 61 x 45 x 53 with dense voxels in scattered blocks and none in a
    // corner region, where runs of empty blocks are long.
    fixtures::make_grid(61, 45, 53, [](uint32_t x, uint32_t y, uint32_t z) {
        if (x < 32 && y < 24) return 0u;
        return ((x >> 3) * 7 + (y >> 3) * 3 + (z >> 3) * 5) % 4 == 0 ? 700u : 0u;
    });
    BlockMap blocks;
    const std::vector<uint8_t> room = searched_room(blocks);
    GridView g = current_grid(volume);
    struct Case {
        float start[3];
        float d[3];
        float distance;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, {1.0f, 0.7f, 0.8f}, 0.7f},
        {{60.2f, 1.1f, 2.3f}, {-1.0f, 0.6f, 0.85f}, 0.7f},
        {{3.3f, 44.6f, 0.1f}, {0.2f, -0.5f, 0.9f}, 0.01f},
        {{0.0f, 20.0f, 20.0f}, {1.0f, 0.0f, 0.0f}, 0.3f},
        {{1.0f, 2.0f, 3.0f}, {0.57f, 0.57f, 0.59f}, 3.3f},
        {{59.9f, 44.9f, 52.9f}, {-0.4f, -0.3f, -0.5f}, 0.125f},
    };
    for (int with_room = 0; with_room < 2; ++with_room)
        for (const auto& c : cases) {
            g.block_room = with_room ? room.data() : nullptr;
            SCOPED_TRACE(testing::Message() << c.start[0] << "," << c.start[1] << "," << c.start[2]
                                            << " step " << c.distance << (with_room ? " with room" : ""));
            std::vector<Position> got;
            trilinear_march(g, c.start, c.d, c.distance, 1.0e7f, [&](const float* p, const uint32_t*) {
                got.push_back({{p[0], p[1], p[2]}});
                return true;
            });
            const std::vector<Position> want = expected_samples(g, c.start, c.d, c.distance);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_GT(want.size(), 2u);
            for (size_t k = 0; k < want.size(); ++k)
                for (int a = 0; a < 3; ++a) ASSERT_EQ(got[k].p[a], want[k].p[a]) << k;
        }
}

// Densities by slab of blocks along x from a table of levels around 1000 and
// 1100, varied by up to 3 inside a block, with a slab of air; 43 x 37 x 29
// leaves a partial block on every axis.
uint32_t banded_density(uint32_t x, uint32_t y, uint32_t z)
{
    static const uint32_t level[] = {1000, 1003, 900, 1100, 0, 600};
    const uint32_t base = level[(x >> 3) % 6];
    if (base == 0) return 0;
    return (base - (x + 2 * y + 3 * z) % 4) | (200u << 16);
}

// What the test knows of each block, computed here from the grid: air (no
// density in its own voxels) and the highest density of its own voxels and
// the next layer on each high side.
struct BlockFacts {
    uint32_t nb[3];
    std::vector<uint8_t> air;
    std::vector<uint32_t> hi;
    BlockFacts()
    {
        const uint32_t dim[3] = {dim_x, dim_y, dim_z};
        for (int a = 0; a < 3; ++a) nb[a] = (dim[a] + 7) / 8;
        air.assign(static_cast<size_t>(nb[0]) * nb[1] * nb[2], 1);
        hi.assign(air.size(), 0);
        for (uint32_t bx = 0; bx < nb[0]; ++bx)
            for (uint32_t by = 0; by < nb[1]; ++by)
                for (uint32_t bz = 0; bz < nb[2]; ++bz)
                    for (uint32_t x = 8 * bx; x <= std::min(8 * bx + 8, dim_x - 1); ++x)
                        for (uint32_t y = 8 * by; y <= std::min(8 * by + 8, dim_y - 1); ++y)
                            for (uint32_t z = 8 * bz; z <= std::min(8 * bz + 8, dim_z - 1); ++z) {
                                const uint32_t d = volume[voxel_index(x, y, z)] & 0xfff;
                                const size_t b = at(8 * bx, 8 * by, 8 * bz);
                                hi[b] = std::max(hi[b], d);
                                if (d != 0 && x < 8 * bx + 8 && y < 8 * by + 8 && z < 8 * bz + 8) air[b] = 0;
                            }
    }
    size_t at(uint32_t x, uint32_t y, uint32_t z) const
    {
        return (static_cast<size_t>(x >> 3) * nb[2] + (z >> 3)) * nb[1] + (y >> 3);
    }
};

// One thing a kernel is told: a visit, or the last sample crossed before it.
struct MarchEvent {
    bool resume;
    float p[3];
    bool operator==(const MarchEvent& o) const
    {
        return resume == o.resume && p[0] == o.p[0] && p[1] == o.p[1] && p[2] == o.p[2];
    }
};

// A kernel that never stops the ray and crosses blocks below `threshold`.
struct ThresholdRecorder {
    uint32_t threshold;
    std::vector<MarchEvent>* events;
    uint32_t skip_below() const { return threshold; }
    void resume_after(const float* p) { events->push_back({true, {p[0], p[1], p[2]}}); }
    bool operator()(const float* p, const uint32_t* i)
    {
        for (int a = 0; a < 3; ++a) EXPECT_EQ(i[a], march_cell(p[a]));
        events->push_back({false, {p[0], p[1], p[2]}});
        return true;
    }
};

// The events the march must produce: the summed positions up to the first
// outside the grid (a coordinate in (-1, 0) is in cell 0) or the step limit;
// the first visited, later ones visited unless their block is air or, off the
// low faces, holds only densities below the threshold. Before a visit that
// follows such a crossed sample, the last of them. *ended_in_run tells
// whether crossed samples were pending when the ray ended.
std::vector<MarchEvent> expected_events(const BlockFacts& f, const float start[3], const float d[3],
                                        float distance, float limit, uint32_t threshold, bool* ended_in_run)
{
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float inv = 1.0f / len;
    const float s[3] = {d[0] * inv * distance, d[1] * inv * distance, d[2] * inv * distance};
    float p[3] = {start[0] + d[0], start[1] + d[1], start[2] + d[2]};
    const uint32_t dim[3] = {dim_x, dim_y, dim_z};
    std::vector<MarchEvent> out;
    bool pending = false;
    float last[3] = {};
    *ended_in_run = false;
    for (int k = 0;; ++k) {
        if (k > 0 && !(static_cast<float>(k) < limit)) break;
        uint32_t i[3];
        bool inside = true;
        for (int a = 0; a < 3; ++a) {
            if (!(p[a] > -1.0f) || !(p[a] < static_cast<float>(dim[a])))
                inside = false;
            else
                i[a] = static_cast<uint32_t>(static_cast<int32_t>(p[a]));
        }
        if (!inside) break;
        const size_t b = f.at(i[0], i[1], i[2]);
        const bool low_face = i[0] < 8 || i[1] < 8 || i[2] < 8;
        const bool below = !f.air[b] && !low_face && f.hi[b] < threshold;
        if (k == 0 || (!f.air[b] && !below)) {
            if (pending) out.push_back({true, {last[0], last[1], last[2]}});
            pending = false;
            out.push_back({false, {p[0], p[1], p[2]}});
        } else if (below) {
            pending = true;
            std::copy(p, p + 3, last);
        }
        for (int a = 0; a < 3; ++a) p[a] += s[a];
    }
    *ended_in_run = pending;
    return out;
}

TEST_F(MarchSkip, MarchCrossesBlocksBelowTheThresholdAndHandsOverTheLastCrossedSample)
{
    fixtures::make_grid(43, 37, 29, banded_density);
    build_mipmap();
    const BlockFacts facts;
    const GridView g = current_grid(volume);
    ASSERT_NE(g.ranges, nullptr);
    // Thresholds exactly on the highest density of some block and one above
    // it, so that block is visited under the first and crossed under the
    // second; 0 crosses nothing, 4096 every block off the low faces.
    std::set<uint32_t> thresholds = {0, 4096};
    for (size_t b = 0; b < facts.hi.size(); ++b)
        if (!facts.air[b]) thresholds.insert({facts.hi[b], facts.hi[b] + 1});
    ASSERT_GE(thresholds.size(), 8u);
    struct Ray {
        float start[3];
        float d[3];
        float distance;
        float limit;
    } rays[] = {
        {{0.5f, 0.5f, 0.5f}, {1.0f, 0.7f, 0.8f}, 0.7f, 1.0e7f},
        {{42.2f, 1.1f, 2.3f}, {-1.0f, 0.6f, 0.85f}, 0.45f, 1.0e7f},
        // Starts in (-1, 0) on every axis: cells of the low-face blocks extrapolate.
        {{-0.9f, -0.5f, -0.25f}, {0.9f, 1.0f, 0.6f}, 0.5f, 1.0e7f},
        // Through block corners exactly, and along block faces.
        {{7.0f, 7.0f, 7.0f}, {1.0f, 1.0f, 1.0f}, 0.8660254f, 1.0e7f},
        {{0.0f, 16.0f, 24.0f}, {1.0f, 0.0f, 0.0f}, 0.25f, 1.0e7f},
        {{40.0f, 36.9f, 28.9f}, {-0.4f, -0.5f, -0.3f}, 0.125f, 1.0e7f},
        // Start inside a crossed block; tiny steps make long runs.
        {{20.5f, 20.5f, 12.5f}, {0.2f, 0.5f, 0.9f}, 0.01f, 1.0e7f},
        // Step limits that end the ray among crossed samples, and on a visit.
        {{0.5f, 9.5f, 9.5f}, {1.0f, 0.2f, 0.1f}, 0.3f, 57.0f},
        {{9.5f, 10.5f, 8.5f}, {0.3f, 0.9f, 0.4f}, 0.25f, 23.0f},
        {{12.0f, 3.0f, 2.0f}, {0.5f, 0.8f, 0.7f}, 0.6f, 41.5f},
        {{1.0f, 2.0f, 3.0f}, {0.57f, 0.57f, 0.59f}, 3.3f, 9.0f},
        // Back towards the low faces, so runs of crossed blocks end in visits.
        {{42.5f, 30.5f, 20.5f}, {-1.0f, -0.3f, -0.2f}, 0.4f, 1.0e7f},
        {{42.9f, 12.0f, 28.0f}, {-1.0f, 0.05f, -0.7f}, 0.7f, 1.0e7f},
        {{42.0f, 36.0f, 10.0f}, {-0.8f, -1.0f, 0.1f}, 0.5f, 1.0e7f},
        {{41.0f, 20.0f, 20.0f}, {-1.0f, 0.0f, 0.0f}, 0.3f, 70.0f},
    };
    int ended_in_runs = 0;
    int resumes = 0;
    for (const uint32_t t : thresholds)
        for (const Ray& r : rays) {
            SCOPED_TRACE(testing::Message() << "threshold " << t << " from " << r.start[0] << ","
                                            << r.start[1] << "," << r.start[2] << " limit " << r.limit);
            std::vector<MarchEvent> got;
            trilinear_march(g, r.start, r.d, r.distance, r.limit, ThresholdRecorder{t, &got});
            bool ended_in_run = false;
            const std::vector<MarchEvent> want =
                expected_events(facts, r.start, r.d, r.distance, r.limit, t, &ended_in_run);
            ASSERT_EQ(got.size(), want.size());
            for (size_t k = 0; k < want.size(); ++k) ASSERT_TRUE(got[k] == want[k]) << "event " << k;
            ended_in_runs += ended_in_run && r.limit < 1000.0f;
            resumes += static_cast<int>(
                std::count_if(want.begin(), want.end(), [](const MarchEvent& e) { return e.resume; }));
        }
    // The table reaches what it is for.
    EXPECT_GT(ended_in_runs, 0);
    EXPECT_GT(resumes, 20);
}

TEST_F(MarchSkip, MarchWithoutThresholdSamplesBlocksBelowAnyDensity)
{
    // A kernel without a threshold is never handed a crossed sample: every
    // non-air block is visited, whatever its densities.
    fixtures::make_grid(43, 37, 29, banded_density);
    build_mipmap();
    const BlockFacts facts;
    const GridView g = current_grid(volume);
    const float start[3] = {0.5f, 0.5f, 0.5f};
    const float d[3] = {1.0f, 0.8f, 0.6f};
    std::vector<MarchEvent> got;
    trilinear_march(g, start, d, 0.4f, 1.0e7f, [&](const float* p, const uint32_t*) {
        got.push_back({false, {p[0], p[1], p[2]}});
        return true;
    });
    bool ended_in_run = false;
    EXPECT_EQ(got, expected_events(facts, start, d, 0.4f, 1.0e7f, 0, &ended_in_run));
}

}  // namespace
