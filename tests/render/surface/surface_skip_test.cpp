// The surface modes cross blocks that hold no density of opacity other than
// 0 like air; every image must be the one the grid's own map gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/core/block_rules.h"
#include "render/core/core_fixture.h"
#include "render/core/lighting.h"
#include "render/core/march_cell.h"
#include "render/core/voxel_walk.h"
#include "render/surface/surface.h"
#include "render/surface/surface_trilinear_kernel.h"
#include "render/surface/surface_walk.h"
#include "support/fake_shell.h"
#include "volume/derived.h"

namespace {

using core_test::Frame;
using core_test::render_frame;
using core_test::Renderer;
using core_test::TfTablesTest;

// 21 x 19 x 23: three blocks along each axis, the last ones partial.
constexpr uint32_t GX = 21, GY = 19, GZ = 23;
constexpr uint32_t CLEAR = 300;   // not air, but opacity 0
constexpr uint32_t FAINT = 1000;  // opacity 0.3
constexpr uint32_t DENSE = 2000;  // opacity 0.6

size_t block_of(uint32_t bx, uint32_t by, uint32_t bz)
{
    return (static_cast<size_t>(bx) * ((GZ + 7) / 8) + bz) * ((GY + 7) / 8) + by;
}

// The map the surface modes skip by.
std::vector<uint32_t> opacity_blocks()
{
    return RuledBlocks(current_grid(volume), densities_with_opacity(), false).blocks();
}

class SurfaceBlocksTest : public TfTablesTest {
  protected:
    void SetUp() override
    {
        TfTablesTest::SetUp();
        for (int d = 0; d < TF_SIZE; ++d) {
            tf->colors[d] = d < 1500 ? 0xd09060 : 0x40c0f0;
            tf->opacity[d] = d < 500 ? 0.0f : (d < 1500 ? 0.3f : 0.6f);
        }
        half_vector[0] = 0.0f, half_vector[1] = 0.6f, half_vector[2] = 0.8f;
    }
    template <class F>
    void make(F density)
    {
        fixtures::make_grid(GX, GY, GZ, density);
        compute_gradients();
        build_mipmap();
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
        const std::vector<uint32_t> got = opacity_blocks();
        std::vector<uint32_t> want(got.size(), 0);
        for (size_t b : c.marked) want[b] = 1;
        EXPECT_EQ(got, want) << c.x << "," << c.y << "," << c.z;
    }
}

// A block whose samples read densities 300..700 (one voxel of 700 among
// clear ones) goes only when every density of that range has an opacity of
// exactly 0: the smallest positive value, a negative one and NaN all count,
// at the range's ends as inside it, also where no voxel holds the density.
TEST_F(SurfaceBlocksTest, EveryOpacityButZeroInTheRangeCounts)
{
    struct Case {
        uint32_t density;  // the one density whose opacity is not 0
        float opacity;
        uint32_t kept;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float least = std::numeric_limits<float>::denorm_min();
    const Case cases[] = {
        {700, 0.0f, 0},   {700, -0.0f, 0}, {700, least, 1},
        {700, -0.25f, 1}, {700, nan, 1},   {300, least, 1},  // the range's low end
        {299, 1.0f, 0},                                      // just below it
        {701, 1.0f, 0},                                      // just above its high end
        {512, 0.5f, 1},                                      // inside, though no voxel holds it
    };
    make([](uint32_t x, uint32_t y, uint32_t z) { return x == 12 && y == 12 && z == 12 ? 700u : CLEAR; });
    for (const Case& c : cases) {
        std::fill(tf->opacity.begin(), tf->opacity.end(), 0.0f);
        tf->opacity[c.density] = c.opacity;
        const std::vector<uint32_t> got = opacity_blocks();
        ASSERT_EQ(got.size(), 27u);
        EXPECT_EQ(got[block_of(1, 1, 1)], c.kept) << c.density << ": " << c.opacity;
        // Blocks of clear voxels only.
        EXPECT_EQ(got[block_of(0, 0, 0)], c.density == 300 ? 1u : 0u) << c.density << ": " << c.opacity;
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
    const RuledBlocks map(g, densities_with_opacity(), false);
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
    SurfaceWalkParams par = surface_walk_params(
        core_test::settings_now(), {half_vector[0], half_vector[1], half_vector[2]}, correction, tf_opacity);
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
    const Classifier classify = Classifier::from(core_test::settings_now(), tf_opacity);
    SurfaceTrilinearKernel<Classifier, false> k{
        g, classify, {half_vector[0], half_vector[1], half_vector[2]}, true, core_test::light_now()};
    trilinear_march(g, r.start, r.dir, sample_distance, march_sample_limit(max_ray_steps, sample_distance),
                    k);
    return k.acc;
}

TEST_F(SurfaceBlocksTest, RaysCompositeAsWithTheGridsOwnMap)
{
    make(features);
    isovalue = 1010;
    ics_thickness = 0.5f;
    const GridView g = current_grid(volume);
    const RuledBlocks map(g, densities_with_opacity(), false);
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

// An eye below, before and left of the grid looking at its centre, so rays
// cross block faces, edges and corners at every angle.
void look_obliquely()
{
    const float eye[3] = {-6.0f, -3.0f, -8.0f};
    const float centre[3] = {GX / 2.0f, GY / 2.0f, GZ / 2.0f};
    core_test::look_at(eye, centre);
}

// Whole renders, preview then refinement, of both modes in every sampling:
// with the block ranges the modes skip blocks of opacity 0; without them
// (the ranges withheld) only air is skipped. Pixels and depths must agree,
// and the skipping must have saved samples.
TEST_F(SurfaceBlocksTest, ImagesAsWithOnlyAirSkipped)
{
    // The features, and a ball the coarse first rays of a preview meet.
    make([](uint32_t x, uint32_t y, uint32_t z) {
        const float dx = x - 9.0f, dy = y - 8.0f, dz = z - 11.0f;
        const float r2 = dx * dx + dy * dy + dz * dz;
        if (r2 < 9.0f) return DENSE;
        if (r2 < 36.0f) return FAINT + (x * 7 + y * 3 + z) % 50;
        return features(x, y, z);
    });
    tf->opacity[FAINT + 7] = std::numeric_limits<float>::denorm_min();
    isovalue = 1010;
    ics_thickness = 0.5f;
    fake_shell::make_buffers(96, 96);
    look_obliquely();
    struct Case {
        const char* name;
        uint8_t interp;
        Renderer preview;
        Renderer refine;
    };
    const Case cases[] = {
        {"boundary nearest", 0, render_rbs_preview, render_rbs_refine},
        {"boundary face", 1, render_rbs_preview, render_rbs_refine},
        {"boundary trilinear", 2, render_rbs_preview, render_rbs_refine_trilinear},
        {"contour nearest", 0, render_ics_preview, render_ics_refine},
        {"contour face", 1, render_ics_preview, render_ics_refine},
        {"contour trilinear", 2, render_ics_preview, render_ics_refine_trilinear},
    };
    for (const bool correction : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " correction " << correction);
            interpolation = c.interp;
            rbs_alpha_correction = correction ? 1 : 0;
            for (const std::vector<Renderer>& steps :
                 {std::vector<Renderer>{c.preview}, std::vector<Renderer>{c.preview, c.refine}}) {
                const Frame skipped = render_frame(steps);
                const DensityRange* const ranges = block_ranges;
                core_test::show_block_ranges(nullptr);
                const Frame plain = render_frame(steps);
                core_test::show_block_ranges(ranges);
                EXPECT_EQ(skipped.color, plain.color) << steps.size() << " steps";
                EXPECT_EQ(skipped.depth, plain.depth) << steps.size() << " steps";
                EXPECT_LT(skipped.samples, plain.samples) << steps.size() << " steps";
                EXPECT_GT(
                    std::count_if(plain.color.begin(), plain.color.end(), [](uint32_t p) { return p != 0; }),
                    100);
            }
        }
}

}  // namespace
