#include "render/projection/opacity_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "projection_fixture.h"
#include "render/core/lighting.h"
#include "volume/derived.h"

namespace {

using namespace projection_test;

// 21 x 13 x 18: partial blocks and groups on every axis. Density 500 (silent)
// everywhere in x < 10, a few voxels of 900 (counting) near x = 16, air in
// the rest.
uint32_t patchy(uint32_t x, uint32_t y, uint32_t z)
{
    if (x < 10) return 500;
    if (x == 16 && y == 3 && (z == 8 || z == 17)) return 900;
    return 0;
}

// True when some cell whose lower corner lies in [lo, lo + n) per axis has a
// corner (upper corners clamped to the grid) with non-zero opacity.
bool cells_may_count(const uint32_t lo[3], uint32_t n)
{
    const uint32_t dim[3] = {dim_x, dim_y, dim_z};
    for (uint32_t x = lo[0]; x < std::min(lo[0] + n, dim[0]); ++x)
        for (uint32_t y = lo[1]; y < std::min(lo[1] + n, dim[1]); ++y)
            for (uint32_t z = lo[2]; z < std::min(lo[2] + n, dim[2]); ++z)
                for (uint32_t c = 0; c < 8; ++c) {
                    const uint32_t cx = std::min(x + (c & 1), dim[0] - 1);
                    const uint32_t cy = std::min(y + ((c >> 1) & 1), dim[1] - 1);
                    const uint32_t cz = std::min(z + ((c >> 2) & 1), dim[2] - 1);
                    if (tf_opacity[volume[voxel_index(cx, cy, cz)] & 0xfff] != 0.0f) return true;
                }
    return false;
}

// Which blocks of the current grid hold a density other than 0, found here
// independently of the program's map.
struct AirBlocks {
    uint32_t bx = (dim_x + 7) / 8;
    uint32_t by = (dim_y + 7) / 8;
    uint32_t bz = (dim_z + 7) / 8;
    uint32_t at(uint32_t x, uint32_t y, uint32_t z) const
    {
        for (uint32_t vx = 8 * x; vx < std::min(8 * x + 8, dim_x); ++vx)
            for (uint32_t vy = 8 * y; vy < std::min(8 * y + 8, dim_y); ++vy)
                for (uint32_t vz = 8 * z; vz < std::min(8 * z + 8, dim_z); ++vz)
                    if (volume[voxel_index(vx, vy, vz)] & 0xfff) return 1;
        return 0;
    }
};

class OpacityBlocksTest : public CoreTest {};

TEST_F(OpacityBlocksTest, SkipsOnlyBlocksAndGroupsWhereNoSampleCanCount)
{
    fixtures::make_grid(21, 13, 18, patchy);
    build_mipmap();
    const AirBlocks blocks;
    TfTables tf;
    tf.opacity[900] = 0.3f;
    const GridView whole = current_grid(volume);
    ASSERT_NE(whole.mipmap, nullptr);
    const OpacityBlocks skip = core_test::skip_tables_now().projection();
    const GridView g = skip.apply(whole);
    ASSERT_NE(g.mipmap, whole.mipmap);
    int silent_dense = 0;
    for (uint32_t bx = 0; bx < blocks.bx; ++bx)
        for (uint32_t by = 0; by < blocks.by; ++by)
            for (uint32_t bz = 0; bz < blocks.bz; ++bz) {
                const size_t b = (static_cast<size_t>(bx) * blocks.bz + bz) * blocks.by + by;
                const uint32_t lo[3] = {bx * 8, by * 8, bz * 8};
                // Never skipped where a sample could count; never sampled
                // where the grid's own map skips.
                const bool dense = blocks.at(bx, by, bz) != 0;
                if (!dense) {
                    EXPECT_EQ(g.mipmap[b], 0u) << bx << "," << by << "," << bz;
                }
                if (dense && cells_may_count(lo, 8)) {
                    EXPECT_NE(g.mipmap[b], 0u) << bx << "," << by << "," << bz;
                }
                silent_dense += blocks.at(bx, by, bz) != 0 && g.mipmap[b] == 0;
            }
    EXPECT_GT(silent_dense, 0);
    // Every block within room - 1 of an empty one is empty too.
    ASSERT_NE(g.block_room, nullptr);
    for (int x = 0; x < int(blocks.bx); ++x)
        for (int y = 0; y < int(blocks.by); ++y)
            for (int z = 0; z < int(blocks.bz); ++z) {
                const size_t b = (static_cast<size_t>(x) * blocks.bz + z) * blocks.by + y;
                if (g.mipmap[b]) continue;
                const int r = g.block_room[b];
                ASSERT_GE(r, 1);
                for (int nx = std::max(0, x - r + 1); nx < std::min(int(blocks.bx), x + r); ++nx)
                    for (int ny = std::max(0, y - r + 1); ny < std::min(int(blocks.by), y + r); ++ny)
                        for (int nz = std::max(0, z - r + 1); nz < std::min(int(blocks.bz), z + r); ++nz)
                            ASSERT_EQ(g.mipmap[(static_cast<size_t>(nx) * blocks.bz + nz) * blocks.by + ny],
                                      0u)
                                << x << "," << y << "," << z << " room " << r;
            }
    const CellGroups groups = skip.groups(g);
    ASSERT_NE(groups.flags, nullptr);
    int silent_groups = 0;
    for (uint32_t x = 0; x < dim_x; x += 4)
        for (uint32_t y = 0; y < dim_y; y += 4)
            for (uint32_t z = 0; z < dim_z; z += 4) {
                const uint32_t i[3] = {x, y, z};
                if (cells_may_count(i, 4)) {
                    EXPECT_TRUE(groups.may_count(i)) << x << "," << y << "," << z;
                }
                silent_groups += !groups.may_count(i);
            }
    EXPECT_GT(silent_groups, 20);
}

// The density ranges behind the map are kept per grid; a new grid of the
// same size (which bumps buffer_generation) gets its own.
TEST_F(OpacityBlocksTest, FollowsTheGridAndTheTransferFunction)
{
    TfTables tf;
    tf.opacity[500] = 0.5f;
    for (uint32_t with_dense : {0u, 1u}) {
        SCOPED_TRACE(with_dense);
        fixtures::make_grid(21, 13, 18, [with_dense](uint32_t x, uint32_t y, uint32_t z) {
            return with_dense ? patchy(x, y, z) : (x == 2 && y == 2 && z == 2 ? 300u : 0u);
        });
        BlockMap blocks;
        const OpacityBlocks skip = core_test::skip_tables_now().projection();
        const uint32_t first[3] = {0, 0, 0};
        EXPECT_EQ(skip.groups(current_grid(volume)).may_count(first), with_dense != 0);
    }
    const uint32_t first[3] = {0, 0, 0};
    // An edit in place; the derived data every edit rebuilds move the
    // generation.
    fixtures::make_grid(21, 13, 18, [](uint32_t, uint32_t, uint32_t) { return 300u; });
    BlockMap blocks;
    EXPECT_FALSE(core_test::skip_tables_now().projection().groups(current_grid(volume)).may_count(first));
    {
        DataWriteScope write{TracedData::grid, TracedData::derived};
        store_voxel(writable_grid(write), voxel_index(1, 1, 1), 500);
    }
    EXPECT_TRUE(core_test::skip_tables_now().projection().groups(current_grid(volume)).may_count(first));
    // And the transfer function as each write leaves it.
    {
        DataWriteScope write{TracedData::tf_opacity};
        writable_tf_opacity(write)[500] = 0.0f;
    }
    EXPECT_FALSE(core_test::skip_tables_now().projection().groups(current_grid(volume)).may_count(first));
}

// 37 x 29 x 33 (partial blocks on every axis): densities 500..998, of
// opacity 0, with a pocket of air, lone voxels exactly at the lowest density
// that counts (1000) on the first and last layers of blocks, 999 just below
// it, a ball above it, and densities whose opacity is the smallest positive
// float and NaN.
constexpr uint32_t SX = 37, SY = 29, SZ = 33;

uint32_t threshold_scene(uint32_t x, uint32_t y, uint32_t z)
{
    if (x >= 24 && y < 8 && z < 16) return 0;
    if (x == 8 && y >= 2 && y <= 5 && z == 9) return 1000;
    if (x == 15 && y == 20 && z == 4) return 1000;
    if (x == 16 && y == 12 && z == 23) return 999;
    if (x == 36 && y == 17 && z == 30) return 1200;
    if (x == 3 && y == 26 && z == 30) return 1500;
    if (x == 30 && y == 3 && z == 30) return 1600;
    const float dx = x - 25.0f, dy = y - 18.0f, dz = z - 20.0f;
    if (dx * dx + dy * dy + dz * dz < 36.0f) return 1100 + (x * 3 + y + z * 5) % 200;
    return 500 + (x * 5 + y * 3 + z * 7) % 499;
}

// An eye outside the grid's low corner looking at its centre.
void look_obliquely()
{
    const float eye[3] = {-6.0f, -4.0f, -8.0f};
    const float centre[3] = {SX / 2.0f, SY / 2.0f, SZ / 2.0f};
    core_test::look_at(eye, centre);
}

// Whole renders of both projections in every sampling, preview alone and
// preview then refinement: with the block ranges the opacity map skips blocks
// of opacity 0; without them (the ranges withheld) only air is skipped.
// Pixels and depths must agree, and skipping must have saved samples.
TEST_F(OpacityBlocksTest, ImagesAsWithOnlyAirSkipped)
{
    fake_shell::make_buffers(96, 96);
    fixtures::make_grid(SX, SY, SZ, threshold_scene);
    build_mipmap();
    TfTables tf;
    for (uint32_t d = 0; d < TF_SIZE; ++d) {
        tf.opacity[d] = d < 1000 ? 0.0f : 0.2f + static_cast<float>(d % 7) * 0.1f;
        tf.colors[d] = column_color(d);
    }
    tf.opacity[1500] = std::numeric_limits<float>::denorm_min();
    tf.opacity[1600] = std::numeric_limits<float>::quiet_NaN();
    look_obliquely();
    struct Case {
        const char* name;
        uint8_t interp;
        std::vector<Renderer> steps;
    };
    const Case cases[] = {
        {"mip nearest", 0, {render_mip_preview}},
        {"mip nearest", 0, {render_mip_preview, render_mip_refine}},
        {"mip face", 1, {render_mip_preview}},
        {"mip face", 1, {render_mip_preview, render_mip_refine}},
        {"mip trilinear", 2, {render_mip_preview, render_mip_refine_trilinear}},
        {"average nearest", 0, {render_avg_preview}},
        {"average nearest", 0, {render_avg_preview, render_avg_refine}},
        {"average face", 1, {render_avg_preview}},
        {"average face", 1, {render_avg_preview, render_avg_refine}},
        {"average trilinear", 2, {render_avg_preview, render_avg_refine_trilinear}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << c.steps.size() << " steps");
        interpolation = c.interp;
        const Frame skipped = render_frame(c.steps);
        const DensityRange* const ranges = block_ranges;
        core_test::show_block_ranges(nullptr);
        const Frame plain = render_frame(c.steps);
        core_test::show_block_ranges(ranges);
        EXPECT_EQ(skipped.color, plain.color);
        EXPECT_EQ(skipped.depth, plain.depth);
        EXPECT_LT(skipped.samples, plain.samples);
        EXPECT_GT(std::count_if(plain.color.begin(), plain.color.end(), [](uint32_t p) { return p != 0; }),
                  100);
    }
}

}  // namespace
