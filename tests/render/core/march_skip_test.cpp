// The march crosses empty blocks with unchecked steps where it can; the
// positions it samples must still be exactly the sums of its steps.
#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"
#include "render/core/trilinear.h"

namespace {

using core_test::BlockMap;
using core_test::CoreTest;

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

TEST_F(CoreTest, MarchSamplesExactlyTheSummedPositionsInNonEmptyBlocks)
{
    // 61 x 45 x 53 with dense voxels in scattered blocks and none in a
    // corner region, where runs of empty blocks are long.
    fixtures::make_grid(61, 45, 53, [](uint32_t x, uint32_t y, uint32_t z) {
        if (x < 32 && y < 24) return 0u;
        return ((x >> 3) * 7 + (y >> 3) * 3 + (z >> 3) * 5) % 4 == 0 ? 700u : 0u;
    });
    BlockMap blocks;
    // Radii of empty space around each empty block, found by search.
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
                while (r < 255 && clear(r)) ++r;
                room[(static_cast<size_t>(x) * blocks.bz + z) * blocks.by + y] = static_cast<uint8_t>(r);
            }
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

}  // namespace
