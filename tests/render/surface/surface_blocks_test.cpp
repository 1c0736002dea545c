#include "render/surface/surface_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "render/core/core_fixture.h"
#include "render/core/trilinear.h"
#include "render/core/voxel_walk.h"
#include "render/surface/surface_trilinear_kernel.h"
#include "render/surface/surface_walk.h"
#include "volume/derived.h"

namespace {

using core_test::BlockMap;
using core_test::CoreTest;
using core_test::TfTables;

// 21 x 19 x 23: three blocks along each axis, the last ones partial.
constexpr uint32_t GX = 21, GY = 19, GZ = 23;
constexpr uint32_t CLEAR = 300;   // not air, but opacity 0
constexpr uint32_t FAINT = 1000;  // opacity 0.3
constexpr uint32_t DENSE = 2000;  // opacity 0.6

size_t block_of(uint32_t bx, uint32_t by, uint32_t bz)
{
    return (static_cast<size_t>(bx) * ((GZ + 7) / 8) + bz) * ((GY + 7) / 8) + by;
}

class SurfaceBlocksTest : public CoreTest {
  protected:
    std::unique_ptr<TfTables> tf;
    std::unique_ptr<BlockMap> blocks;

    void SetUp() override
    {
        CoreTest::SetUp();
        tf = std::make_unique<TfTables>();
        for (int d = 0; d < TF_SIZE; ++d) {
            tf->colors[d] = d < 1500 ? 0xd09060 : 0x40c0f0;
            tf->opacity[d] = d < 500 ? 0.0f : (d < 1500 ? 0.3f : 0.6f);
        }
        half_vector[0] = 0.0f, half_vector[1] = 0.6f, half_vector[2] = 0.8f;
    }
    void TearDown() override
    {
        blocks.reset();
        tf.reset();
        CoreTest::TearDown();
    }
    template <class F>
    void make(F density)
    {
        blocks.reset();
        fixtures::make_grid(GX, GY, GZ, density);
        compute_gradients();
        blocks = std::make_unique<BlockMap>();
    }
};

// One voxel that counts in an otherwise clear grid marks exactly the blocks
// whose voxels or next layers hold it: a coordinate that starts a block also
// lies in the layer after the block before.
struct OneVoxelCase {
    uint32_t x, y, z;
    std::vector<size_t> marked;
};

TEST_F(SurfaceBlocksTest, OneVoxelMarksItsBlockAndTheBlockBeforeAtABlockStart)
{
    const OneVoxelCase cases[] = {
        {0, 0, 0, {block_of(0, 0, 0)}},
        {7, 7, 7, {block_of(0, 0, 0)}},
        {8, 3, 3, {block_of(0, 0, 0), block_of(1, 0, 0)}},
        {9, 3, 3, {block_of(1, 0, 0)}},
        {3, 8, 3, {block_of(0, 0, 0), block_of(0, 1, 0)}},
        {3, 3, 8, {block_of(0, 0, 0), block_of(0, 0, 1)}},
        {16,
         16,
         16,
         {block_of(1, 1, 1), block_of(2, 1, 1), block_of(1, 2, 1), block_of(2, 2, 1), block_of(1, 1, 2),
          block_of(2, 1, 2), block_of(1, 2, 2), block_of(2, 2, 2)}},
        {15, 17, 22, {block_of(1, 2, 2)}},  // the far corner of partial blocks
        {20, 18, 22, {block_of(2, 2, 2)}},  // the last voxel
    };
    for (const OneVoxelCase& c : cases) {
        make([&](uint32_t x, uint32_t y, uint32_t z) {
            return x == c.x && y == c.y && z == c.z ? FAINT : CLEAR;
        });
        const std::vector<uint32_t> got = blocks_with_opacity(current_grid(volume));
        std::vector<uint32_t> want(got.size(), 0);
        for (size_t b : c.marked) want[b] = 1;
        EXPECT_EQ(got, want) << c.x << "," << c.y << "," << c.z;
    }
}

// Only an opacity of exactly 0 lets a block go; the smallest positive value,
// a negative one and NaN all count.
TEST_F(SurfaceBlocksTest, EveryOpacityButZeroCounts)
{
    const float values[] = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -0.25f,
                            std::numeric_limits<float>::quiet_NaN()};
    make([](uint32_t x, uint32_t y, uint32_t z) { return x == 12 && y == 12 && z == 12 ? 700u : CLEAR; });
    for (const float v : values) {
        tf->opacity[700] = v;
        const std::vector<uint32_t> got = blocks_with_opacity(current_grid(volume));
        EXPECT_EQ(got[block_of(1, 1, 1)], v == 0.0f ? 0u : 1u) << v;
    }
}

// A block the grid's map skips stays skipped; one it keeps is skipped only
// when it has nothing that counts.
TEST_F(SurfaceBlocksTest, AppliedMapSkipsAirAndClearBlocks)
{
    make([](uint32_t x, uint32_t y, uint32_t z) {
        if (x < 8 && y < 8 && z < 8) return 0u;  // air
        return x == 16 && y == 3 && z == 3 ? DENSE : CLEAR;
    });
    const GridView g = current_grid(volume);
    const SurfaceBlocks map(g);
    const GridView s = map.apply(g);
    ASSERT_NE(s.mipmap, g.mipmap);
    for (uint32_t bx = 0; bx < 3; ++bx)
        for (uint32_t by = 0; by < 3; ++by)
            for (uint32_t bz = 0; bz < 3; ++bz) {
                const size_t b = block_of(bx, by, bz);
                const bool keep = (bx == 1 || bx == 2) && by == 0 && bz == 0;  // x = 16 starts block 2
                EXPECT_EQ(s.mipmap[b], keep ? 1u : 0u) << bx << by << bz;
                EXPECT_EQ(g.mipmap[b], bx + by + bz == 0 ? 0u : 1u);
            }
    // Another grid's view is left alone.
    GridView other = g;
    other.dim[0] = GX - 1;
    EXPECT_EQ(map.apply(other).mipmap, g.mipmap);
}

// Dense features on and beside block faces, in a clear grid with a pocket of
// air: rays of every sampling and both modes composite the same with the
// opacity map as with the grid's own map.
uint32_t features(uint32_t x, uint32_t y, uint32_t z)
{
    if (x >= 16 && y < 8 && z < 8) return 0;  // air
    const float dx = x - 14.0f, dy = y - 12.0f, dz = z - 17.0f;
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (r < 2.0f) return DENSE;
    if (r < 3.5f) return FAINT + (x * 7 + y * 3 + z) % 50;
    if (x == 8 && y >= 2 && y <= 5 && z >= 9 && z <= 12) return DENSE;  // on a block's first layer
    if (x == 7 && y == 16 && z == 4) return FAINT;                      // on a block's last layer
    if (x == 3 && y == 3 && z == 15) return DENSE;
    return CLEAR;
}

struct Ray {
    float start[3];
    float dir[3];
};

std::vector<Ray> ray_fan()
{
    std::vector<Ray> rays;
    const float dirs[][3] = {{1, 0, 0},          {0, 1, 0},       {0, 0, 1},           {-1, 0, 0},
                             {0.3f, 0.4f, 1},    {1, 0.7f, 0.2f}, {-0.6f, 0.9f, 0.5f}, {0.2f, -1, 0.3f},
                             {-0.4f, -0.3f, -1}, {1, 1, 1},       {0.05f, 0.02f, 1},   {-1, 0.25f, -0.5f}};
    for (const auto& d : dirs)
        for (float a = 0.25f; a < 21.0f; a += 1.37f)
            for (float b = 0.5f; b < 23.0f; b += 1.61f) {
                Ray r{};
                // Starts on the face the direction leaves most slowly, or inside.
                r.start[0] = d[0] < 0 ? GX - 0.01f : (d[0] > 0.9f ? 0.0f : std::fmod(a, GX - 0.01f));
                r.start[1] = std::fmod(a * 0.9f, GY - 0.01f);
                r.start[2] = d[2] < 0 ? GZ - 0.01f : (d[2] > 0.9f ? 0.0f : std::fmod(b, GZ - 0.01f));
                for (int k = 0; k < 3; ++k) r.dir[k] = d[k];
                rays.push_back(r);
            }
    return rays;
}

void expect_same(const RayComposite& a, const RayComposite& b, size_t ray, const char* what)
{
    EXPECT_EQ(a.color, b.color) << what << " ray " << ray;
    EXPECT_EQ(a.opacity, b.opacity) << what << " ray " << ray;
    EXPECT_EQ(a.met, b.met) << what << " ray " << ray;
}

template <SurfaceMode Mode, bool Nearest>
RayComposite walk_ray(const GridView& g, const Ray& r, bool correction)
{
    SurfaceWalkParams par = current_surface_walk_params(correction);
    SurfaceWalkKernel<Mode, Nearest> k{g, par};
    VoxelWalk walk;
    if (!begin_walk(walk, g, r.start, r.dir, r.start, REFINE_START_T)) return k.acc;
    if (correction)
        voxel_walk<StepLimit::refine, WalkTrack::previous_crossing>(walk, g, max_ray_steps, k);
    else
        voxel_walk<StepLimit::refine>(walk, g, max_ray_steps, k);
    return k.acc;
}

template <class Classifier>
RayComposite march_ray(const GridView& g, const Ray& r)
{
    const Classifier classify = Classifier::current();
    SurfaceTrilinearKernel<Classifier, false> k{
        g, classify, {half_vector[0], half_vector[1], half_vector[2]}, true};
    trilinear_march(g, r.start, r.dir, sample_distance, march_sample_limit(), k);
    return k.acc;
}

TEST_F(SurfaceBlocksTest, RaysCompositeAsWithTheGridsOwnMap)
{
    make(features);
    isovalue = 1010;
    ics_thickness = 0.5f;
    const GridView g = current_grid(volume);
    const SurfaceBlocks map(g);
    const GridView s = map.apply(g);
    size_t skipped = 0;
    for (size_t b = 0; b < 27; ++b) skipped += g.mipmap[b] != 0 && s.mipmap[b] == 0;
    ASSERT_GE(skipped, 10u);  // the map must have something to prove
    const std::vector<Ray> rays = ray_fan();
    size_t met = 0;
    for (const float distance : {1.0f, 0.7f, 0.31f}) {
        sample_distance = distance;
        for (size_t n = 0; n < rays.size(); ++n) {
            const Ray& r = rays[n];
            const RayComposite tri = march_ray<BoundaryClassifier>(g, r);
            met += tri.met;
            expect_same(tri, march_ray<BoundaryClassifier>(s, r), n, "boundary trilinear");
            expect_same(march_ray<ContourClassifier>(g, r), march_ray<ContourClassifier>(s, r), n,
                        "contour trilinear");
        }
    }
    for (size_t n = 0; n < rays.size(); ++n) {
        const Ray& r = rays[n];
        for (const bool corr : {false, true}) {
            expect_same(walk_ray<SurfaceMode::boundary, true>(g, r, corr),
                        walk_ray<SurfaceMode::boundary, true>(s, r, corr), n, "boundary nearest");
            expect_same(walk_ray<SurfaceMode::boundary, false>(g, r, corr),
                        walk_ray<SurfaceMode::boundary, false>(s, r, corr), n, "boundary face");
        }
        expect_same(walk_ray<SurfaceMode::contour, true>(g, r, false),
                    walk_ray<SurfaceMode::contour, true>(s, r, false), n, "contour nearest");
        expect_same(walk_ray<SurfaceMode::contour, false>(g, r, false),
                    walk_ray<SurfaceMode::contour, false>(s, r, false), n, "contour face");
    }
    EXPECT_GT(met, rays.size() / 2);  // many rays do reach the features
}

}  // namespace
