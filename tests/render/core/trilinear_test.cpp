#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <vector>

#include "common/settings.h"
#include "render/core/march_cell.h"
#include "support/volumes.h"
#include "volume/grid.h"

namespace {

// A grid held by the test, with every block marked occupied unless told.
struct TestGrid {
    uint32_t dx, dy, dz;
    std::vector<VoxelWord> words;
    std::vector<Gradient> grads;
    std::vector<uint32_t> blocks;

    TestGrid(uint32_t x, uint32_t y, uint32_t z,
             const std::function<VoxelWord(uint32_t, uint32_t, uint32_t)>& f)
        : dx(x),
          dy(y),
          dz(z),
          words(size_t{x} * y * z),
          grads(words.size()),
          blocks(size_t{(x + 7) / 8} * ((y + 7) / 8) * ((z + 7) / 8), 1)
    {
        for (uint32_t i = 0; i < x; ++i)
            for (uint32_t k = 0; k < z; ++k)
                for (uint32_t j = 0; j < y; ++j) words[index(i, j, k)] = f(i, j, k);
    }
    size_t index(uint32_t x, uint32_t y, uint32_t z) const { return (size_t{x} * dz + z) * dy + y; }
    void set_block(uint32_t bx, uint32_t by, uint32_t bz, uint32_t flag)
    {
        blocks[(size_t{bx} * ((dz + 7) / 8) + bz) * ((dy + 7) / 8) + by] = flag;
    }
    // With the transfer function's tables as they are now, as current_grid
    // takes them.
    GridView view() const
    {
        GridView g{words.data(),
                   {dx, dy, dz},
                   grads.data(),
                   blocks.data(),
                   (dy + 7) / 8,
                   (dz + 7) / 8,
                   {int64_t{dz} * dy, 1, int64_t{dy}}};
        g.colors = tf_colors;
        g.opacity = tf_opacity;
        return g;
    }
};

std::vector<std::array<float, 3>> march_positions(const GridView& g, std::array<float, 3> start,
                                                  std::array<float, 3> d, float distance, float limit)
{
    std::vector<std::array<float, 3>> out;
    trilinear_march(g, start.data(), d.data(), distance, limit, [&](const float* p, const uint32_t* i) {
        EXPECT_EQ(i[0], march_cell(p[0]));
        out.push_back({p[0], p[1], p[2]});
        return true;
    });
    return out;
}

class Trilinear : public ::testing::Test {
  protected:
    void SetUp() override { reset_settings(); }
    void TearDown() override { reset_settings(); }
    fixtures::TfTables tables;
};

// Density linear in x, y, z interpolates exactly, and keeps extrapolating
// just below the lower faces (a coordinate in (-1, 0) is cell 0).
TEST_F(Trilinear, SampleInterpolatesLinearFieldAndClampsUpperCorners)
{
    auto density = [](float x, float y, float z) { return 400.0f + 100.0f * x + 20.0f * y + 3.0f * z; };
    TestGrid grid(5, 3, 7, [&](uint32_t x, uint32_t y, uint32_t z) {
        return static_cast<VoxelWord>(
            density(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
    });
    const GridView g = grid.view();
    const struct {
        float p[3];
        float expected;
    } cases[] = {
        {{1.25f, 0.5f, 2.75f}, density(1.25f, 0.5f, 2.75f)},
        {{0.0f, 0.0f, 0.0f}, density(0, 0, 0)},
        {{3.5f, 1.0f, 6.0f}, density(3.5f, 1.0f, 6.0f)},
        // last layer on x: both corners are x = 4, whatever the fraction
        {{4.5f, 1.0f, 1.0f}, density(4.0f, 1.0f, 1.0f)},
        {{2.0f, 2.75f, 6.5f}, density(2.0f, 2.0f, 6.0f)},
        // (-1, 0): extrapolated from layers 0 and 1
        {{-0.5f, 1.0f, 1.0f}, density(-0.5f, 1.0f, 1.0f)},
        {{1.0f, -0.25f, -0.75f}, density(1.0f, -0.25f, -0.75f)},
    };
    for (const auto& c : cases) {
        const uint32_t i[3] = {march_cell(c.p[0]), march_cell(c.p[1]), march_cell(c.p[2])};
        const SampleFields s = trilinear_sample<SAMPLE_DENSITY>(g, c.p, i);
        EXPECT_NEAR(s.density, c.expected, 1e-3f) << c.p[0] << " " << c.p[1] << " " << c.p[2];
    }
}

TEST_F(Trilinear, OcclusionAndGradientFields)
{
    // Occlusion falls along x from 250 to 50; extrapolating past 255 is held there.
    TestGrid grid(3, 3, 3,
                  [](uint32_t x, uint32_t, uint32_t) { return (250u - 200u * (x > 0)) << 16 | 100u; });
    for (uint32_t x = 0; x < 3; ++x)
        for (uint32_t z = 0; z < 3; ++z)
            for (uint32_t y = 0; y < 3; ++y)
                grid.grads[grid.index(x, y, z)] = {float(x), 0.5f, -1.0f, 0.25f * z};
    const GridView g = grid.view();
    const float p[3] = {0.25f, 1.5f, 1.5f};
    const uint32_t i[3] = {0, 1, 1};
    const SampleFields s = trilinear_sample<SAMPLE_OCCLUSION | SAMPLE_GRADIENT | SAMPLE_MAGNITUDE>(g, p, i);
    EXPECT_FLOAT_EQ(s.occlusion, 200.0f);
    EXPECT_FLOAT_EQ(s.gx, 0.25f);
    EXPECT_FLOAT_EQ(s.gy, 0.5f);
    EXPECT_FLOAT_EQ(s.gz, -1.0f);
    EXPECT_FLOAT_EQ(s.magnitude, 0.375f);

    const float below[3] = {-0.5f, 1.0f, 1.0f};
    const uint32_t ib[3] = {0, 1, 1};
    EXPECT_EQ(trilinear_sample<SAMPLE_OCCLUSION>(g, below, ib).occlusion, 255.0f);  // 350 extrapolated
    TestGrid rising(3, 3, 3, [](uint32_t x, uint32_t, uint32_t) { return (200u * (x > 0)) << 16 | 100u; });
    EXPECT_EQ(trilinear_sample<SAMPLE_OCCLUSION>(rising.view(), below, ib).occlusion,
              0.0f);  // -100 extrapolated
}

TEST_F(Trilinear, OpacityClassifiesCornersBeforeBlending)
{
    std::vector<float> opacity(TF_SIZE);
    for (int d = 0; d < TF_SIZE; ++d) opacity[d] = d >= 1000 ? 1.0f : 0.0f;
    std::copy(opacity.begin(), opacity.end(), tables.opacity.begin());
    TestGrid grid(2, 2, 2, [](uint32_t x, uint32_t, uint32_t) { return x ? 2000u : 0u; });
    const float p[3] = {0.5f, 0.0f, 0.0f};
    const uint32_t i[3] = {0, 0, 0};
    const SampleFields s = trilinear_sample<SAMPLE_OPACITY | SAMPLE_DENSITY>(grid.view(), p, i);
    EXPECT_FLOAT_EQ(s.density, 1000.0f);  // blending densities first would give opacity 1
    EXPECT_FLOAT_EQ(s.opacity, 0.5f);
}

TEST_F(Trilinear, ColorBlendsAlongZThenXThenY)
{
    std::vector<uint32_t> colors(TF_SIZE, 0);
    // Blue byte only; density d has colour d.
    for (int d = 0; d < 256; ++d) colors[d] = static_cast<uint32_t>(d);
    std::copy(colors.begin(), colors.end(), tables.colors.begin());
    // corner (x, y, z) -> blue value
    const uint32_t blue[2][2][2] = {{{0, 255}, {100, 20}}, {{255, 0}, {40, 201}}};
    TestGrid grid(2, 2, 2, [&](uint32_t x, uint32_t y, uint32_t z) { return blue[x][y][z]; });
    const float p[3] = {0.5f, 0.25f, 0.75f};
    const uint32_t i[3] = {0, 0, 0};
    // k: fx 16383, fy 8191, fz 24575.
    // z: (0,0) 0->255: 255*24575>>15 = 191; (1,0) 255->0: 255 + floor(-255*24575/32768) = 63;
    //    (1,1) 40->201: 40 + (161*24575>>15) = 160; (0,1) 100->20: 100 + floor(-80*24575/32768) = 40.
    // x: 191->63: 191 + floor(-128*16383/32768) = 127; 40->160: 40 + (120*16383>>15) = 99.
    // y: 127->99: 127 + floor(-28*8191/32768) = 120.
    EXPECT_EQ(trilinear_sample<SAMPLE_COLOR>(grid.view(), p, i).color, 120u);

    // Equal corners stay exact; a fraction below 0 does not wrap a byte.
    const float below[3] = {-0.5f, 0.0f, 0.0f};
    TestGrid ramp(2, 2, 2, [](uint32_t x, uint32_t, uint32_t) { return x ? 255u : 0u; });
    EXPECT_EQ(trilinear_sample<SAMPLE_COLOR>(ramp.view(), below, i).color, 0u);
}

// Seven byte-wise lerps in the documented order, as the reference for the
// blend of eight corner colours.
uint32_t corner_blend_by_steps(const uint32_t c[8], float fx, float fy, float fz)
{
    const int32_t kx = blend_factor(fx), ky = blend_factor(fy), kz = blend_factor(fz);
    const uint32_t u1 = lerp_color_fixed(c[0], c[4], kz), u2 = lerp_color_fixed(c[1], c[5], kz);
    const uint32_t u3 = lerp_color_fixed(c[3], c[7], kz), u4 = lerp_color_fixed(c[2], c[6], kz);
    return lerp_color_fixed(lerp_color_fixed(u1, u2, kx), lerp_color_fixed(u4, u3, kx), ky);
}

TEST_F(Trilinear, CornerColorBlendMatchesStepwiseLerpsForEveryFraction)
{
    // Fractions inside the cell, on its faces, just outside the low face
    // (negative factors that would wrap a byte), on both sides of the
    // largest factor that keeps bytes between their ends (1 gives 32767),
    // and beyond the 16-bit factor range (a blend that never arises in a
    // march, but must not change).
    const float fractions[] = {0.0f,     1e-5f,  0.25f, 0.5f,      0.99997f, 1.0f,
                               1.00004f, -1e-5f, -0.5f, -0.99997f, 1.5f,     -1.5f};
    uint32_t state = 12345;
    const auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (int round = 0; round < 400; ++round) {
        uint32_t c[8];
        for (uint32_t& v : c) {
            const uint32_t r = next();
            // Extreme bytes and repeated corners as often as arbitrary ones.
            v = (r & 3u) == 0 ? 0xffffffffu : (r & 3u) == 1 ? 0u : (r & 3u) == 2 ? c[0] : next();
        }
        for (const float fx : fractions)
            for (const float fy : fractions)
                for (const float fz : fractions)
                    ASSERT_EQ(blend_corner_colors(c, fx, fy, fz), corner_blend_by_steps(c, fx, fy, fz))
                        << "round " << round << " f " << fx << " " << fy << " " << fz;
    }
}

#if defined(__SSE2__)
TEST_F(Trilinear, WeightsInLanesBlendAsTheWeightArray)
{
    // Positions inside the cell, on its faces and just outside its low
    // faces (extrapolation), against values of both signs: the sums must
    // match bit for bit, a zero's sign included.
    const float fractions[] = {0.0f, 1e-7f, 0.25f, 0.5f, 0.7f, 0.99999994f, 1.0f, -0.3f, -0.99999994f};
    const float values[][8] = {{0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f},
                               {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f},
                               {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f},
                               {4095.0f, 0.0f, 1e-3f, 4095.0f, 1.0f, 3.0f, 0.1f, 2047.5f},
                               {0.3f, -0.7f, 1e7f, -1e7f, 0.1f, 0.2f, 0.3f, 0.4f}};
    const Gradient records[8] = {{1.0f, -2.0f, 0.5f, 3.0f},  {0.1f, 0.2f, 0.3f, 0.4f},
                                 {-0.0f, 0.0f, -1.0f, 2.0f}, {7.0f, 8.0f, 9.0f, 10.0f},
                                 {1e6f, -1e6f, 1.0f, 0.0f},  {0.3f, 0.3f, 0.3f, 0.3f},
                                 {-5.0f, 5.0f, -5.0f, 5.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    const size_t idx[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const uint32_t cell[3] = {3, 4, 5};
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    for (const float fx : fractions)
        for (const float fy : fractions)
            for (const float fz : fractions) {
                const float p[3] = {3.0f + fx, 4.0f + fy, 5.0f + fz};
                float w[8];
                trilinear_detail::corner_weights(p, cell, w);
                const trilinear_detail::CornerWeights lanes = trilinear_detail::corner_weight_lanes(p, cell);
                for (const auto& v : values)
                    ASSERT_EQ(bits(trilinear_detail::weighted_sum(lanes, v)),
                              bits(trilinear_detail::weighted_sum(w, v)))
                        << fx << " " << fy << " " << fz;
                const Gradient a = trilinear_detail::weighted_records(lanes, records, idx);
                Gradient b{0.0f, 0.0f, 0.0f, 0.0f};
                for (int k = 0; k < 8; ++k) {
                    b.gx += w[k] * records[k].gx;
                    b.gy += w[k] * records[k].gy;
                    b.gz += w[k] * records[k].gz;
                    b.magnitude += w[k] * records[k].magnitude;
                }
                ASSERT_EQ(bits(a.gx), bits(b.gx));
                ASSERT_EQ(bits(a.gy), bits(b.gy));
                ASSERT_EQ(bits(a.gz), bits(b.gz));
                ASSERT_EQ(bits(a.magnitude), bits(b.magnitude));
            }
}
#endif

TEST_F(Trilinear, MarchStepsFromStartPlusDirectionUntilItLeaves)
{
    TestGrid grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 1u; });
    const auto pos = march_positions(grid.view(), {0.5f, 1.5f, 1.5f}, {1.0f, 0.0f, 0.0f}, 0.5f, 1e9f);
    ASSERT_EQ(pos.size(), 7u);  // 1.5, 2.0, ..., 4.5; 5.0 lies outside
    for (size_t k = 0; k < pos.size(); ++k) {
        EXPECT_FLOAT_EQ(pos[k][0], 1.5f + 0.5f * k);
        EXPECT_EQ(pos[k][1], 1.5f);
    }
}

TEST_F(Trilinear, MarchFirstPositionDecidesWhetherTheRayHasSamples)
{
    TestGrid grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 1u; });
    const GridView g = grid.view();
    // start + d outside on y, though later positions would lie inside
    EXPECT_TRUE(march_positions(g, {1.0f, 4.5f, 1.0f}, {0.0f, -1.0f, 0.0f}, 1.0f, 1e9f).empty());
    // exactly on the upper face counts as outside
    EXPECT_TRUE(march_positions(g, {0.0f, 1.0f, 1.0f}, {5.0f, 0.0f, 0.0f}, 1.0f, 1e9f).empty());
    // in (-1, 0): cell 0, sampled
    const auto pos = march_positions(g, {-1.5f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, 1.0f, 1e9f);
    ASSERT_FALSE(pos.empty());
    EXPECT_EQ(pos[0][0], -0.5f);
    // at -1 the ray has nothing
    EXPECT_TRUE(march_positions(g, {-2.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, 1.0f, 1e9f).empty());
    // NaN direction: nothing, and no undefined conversion
    const float nan = std::nanf("");
    EXPECT_TRUE(march_positions(g, {1.0f, 1.0f, 1.0f}, {nan, 0.0f, 0.0f}, 1.0f, 1e9f).empty());
    // zero direction: the first position only, the march cannot spin
    EXPECT_EQ(march_positions(g, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 1.0f, 1e9f).size(), 1u);
}

TEST_F(Trilinear, MarchLimitCountsSamplesAfterTheFirst)
{
    TestGrid grid(64, 3, 3, [](uint32_t, uint32_t, uint32_t) { return 1u; });
    max_ray_steps = 3;
    sample_distance = 1.0f;
    EXPECT_EQ(march_positions(grid.view(), {0.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.0f}, 1.0f,
                              march_sample_limit(max_ray_steps, sample_distance))
                  .size(),
              3u);
    // The default limit: 1000 * (1 / 0.7) = 1428.57..., so counts 0..1428 are sampled.
    max_ray_steps = 1000;
    sample_distance = 0.7f;
    EXPECT_GT(march_sample_limit(max_ray_steps, sample_distance), 1428.0f);
    EXPECT_LT(march_sample_limit(max_ray_steps, sample_distance), 1429.0f);
}

TEST_F(Trilinear, MarchSkipsEmptyBlocksButCountsTheirSteps)
{
    // x blocks: 0 full, 1 and 2 empty, 3 full.
    TestGrid grid(32, 3, 3, [](uint32_t x, uint32_t, uint32_t) { return x < 8 || x >= 24 ? 600u : 0u; });
    grid.set_block(1, 0, 0, 0);
    grid.set_block(2, 0, 0, 0);
    const GridView g = grid.view();
    auto pos = march_positions(g, {0.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.0f}, 1.0f, 1e9f);
    // 0.5 .. 7.5 sampled, 8.5 .. 23.5 skipped, 24.5 .. 31.5 sampled
    ASSERT_EQ(pos.size(), 16u);
    EXPECT_EQ(pos[7][0], 7.5f);
    EXPECT_EQ(pos[8][0], 24.5f);
    // The position at 24.5 has count 24: a limit of 24 ends the ray there unsampled,
    // a limit of 25 samples it and stops at the next.
    pos = march_positions(g, {0.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.0f}, 1.0f, 24.0f);
    EXPECT_EQ(pos.size(), 8u);
    pos = march_positions(g, {0.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.0f}, 1.0f, 25.0f);
    ASSERT_EQ(pos.size(), 9u);
    EXPECT_EQ(pos[8][0], 24.5f);
    // Without a block map nothing is skipped.
    GridView no_map = g;
    no_map.mipmap = nullptr;
    EXPECT_EQ(march_positions(no_map, {0.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.0f}, 1.0f, 1e9f).size(), 32u);
}

// The block map is indexed x, then z, then y, like the grid. With 5 blocks
// along y and 3 along z a lookup that mixed up y and z would land on another
// (full) block, or past the map's end, instead of the empty ones.
TEST_F(Trilinear, MarchFindsEmptyBlocksAlongYAndZ)
{
    TestGrid grid(8, 40, 24, [](uint32_t, uint32_t, uint32_t) { return 600u; });
    for (uint32_t by = 1; by <= 3; ++by) grid.set_block(0, by, 2, 0);  // z 16..23, y 8..31
    grid.set_block(0, 4, 1, 0);                                        // y 32..39, z 8..15
    const GridView g = grid.view();

    // Along y at z = 20.5: y 0.5 .. 7.5 sampled, 8.5 .. 31.5 skipped, 32.5 .. 39.5 sampled.
    auto pos = march_positions(g, {4.0f, 0.0f, 20.5f}, {0.0f, 0.5f, 0.0f}, 1.0f, 1e9f);
    ASSERT_EQ(pos.size(), 16u);
    EXPECT_EQ(pos[7][1], 7.5f);
    EXPECT_EQ(pos[8][1], 32.5f);
    // Along z at y = 35.5: z 0.5 .. 7.5 sampled, 8.5 .. 15.5 skipped, 16.5 .. 23.5 sampled.
    pos = march_positions(g, {4.0f, 35.5f, 0.0f}, {0.0f, 0.0f, 0.5f}, 1.0f, 1e9f);
    ASSERT_EQ(pos.size(), 16u);
    EXPECT_EQ(pos[7][2], 7.5f);
    EXPECT_EQ(pos[8][2], 16.5f);
    // The same rays through full blocks sample every step.
    EXPECT_EQ(march_positions(g, {4.0f, 0.0f, 4.5f}, {0.0f, 0.5f, 0.0f}, 1.0f, 1e9f).size(), 40u);
    EXPECT_EQ(march_positions(g, {4.0f, 4.5f, 0.0f}, {0.0f, 0.0f, 0.5f}, 1.0f, 1e9f).size(), 24u);
}

TEST_F(Trilinear, MarchSkipRunLeavingTheGridEndsTheRay)
{
    // 12 voxels: the last block (8..11) is empty and partial; the run crosses
    // the far face without reading anything there.
    TestGrid grid(12, 3, 3, [](uint32_t x, uint32_t, uint32_t) { return x < 8 ? 600u : 0u; });
    grid.set_block(1, 0, 0, 0);
    const auto pos = march_positions(grid.view(), {0.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.0f}, 1.0f, 1e9f);
    EXPECT_EQ(pos.size(), 8u);
}

TEST_F(Trilinear, MarchWhoseStepCannotMoveEndsAtTheLimitInsideAnEmptyBlock)
{
    // A direction this short gives a step below the spacing of floats near 8.5:
    // the position never changes, so only the step limit can end the run.
    TestGrid grid(16, 3, 3, [](uint32_t x, uint32_t, uint32_t) { return x < 8 ? 600u : 0u; });
    grid.set_block(1, 0, 0, 0);
    const auto pos = march_positions(grid.view(), {8.5f, 1.0f, 1.0f}, {1e-12f, 0.0f, 0.0f}, 1.0f, 1000.0f);
    ASSERT_EQ(pos.size(), 1u);
    EXPECT_EQ(pos[0][0], 8.5f);
}

// The cached corners must follow the ray from cell to cell on every axis,
// including the clamped last layers and the extrapolated (-1, 0) band.
TEST_F(Trilinear, CachedCellDensitiesMatchTheSamplerAlongRays)
{
    TestGrid grid(5, 3, 7,
                  [](uint32_t x, uint32_t y, uint32_t z) { return (x * 811 + y * 97 + z * z * 53) % 4000; });
    const GridView g = grid.view();
    const struct {
        std::array<float, 3> start, d;
        float distance;
    } rays[] = {
        {{-1.5f, 0.2f, 0.1f}, {0.9f, 0.35f, 1.3f}, 0.7f},    // diagonal, first sample at x = -0.6
        {{2.5f, -0.9f, 3.25f}, {0.0f, 0.4f, 0.0f}, 0.3f},    // along y only: cells change on y alone
        {{4.6f, 2.8f, 6.9f}, {-0.3f, -0.1f, -0.45f}, 0.5f},  // from the clamped far corner back
    };
    for (const auto& r : rays) {
        // The march's own cache, as the kernels get it.
        struct Check {
            using Cell = MarchCell<CELL_DENSITY>;
            const GridView& g;
            int samples = 0;
            bool operator()(const float* p, const uint32_t* i, Cell& cell)
            {
                EXPECT_EQ(trilinear_density(g, p, i, cell), trilinear_sample<SAMPLE_DENSITY>(g, p, i).density)
                    << p[0] << " " << p[1] << " " << p[2];
                ++samples;
                return true;
            }
        } check{g};
        trilinear_march(g, r.start.data(), r.d.data(), r.distance, 1e9f, check);
        EXPECT_GT(check.samples, 4);
    }
    // Hand value: cell (0, 0, 0) at its centre is the mean of the eight corners.
    MarchCell<CELL_DENSITY> cache;
    const float p[3] = {0.5f, 0.5f, 0.5f};
    const uint32_t i[3] = {0, 0, 0};
    // corners x 0/811, y 0/97, z 0/53: mean = (4 * 811 + 4 * 97 + 4 * 53) / 8
    EXPECT_FLOAT_EQ(trilinear_density(g, p, i, cache), (811.0f + 97.0f + 53.0f) / 2.0f);
}

TEST_F(Trilinear, DensityIndexStaysInTable)
{
    EXPECT_EQ(density_index(-3.5f), 0u);
    EXPECT_EQ(density_index(std::nanf("")), 0u);
    EXPECT_EQ(density_index(2047.9f), 2047u);
    EXPECT_EQ(density_index(6000.0f), 4095u);
}

}  // namespace
