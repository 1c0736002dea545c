// The per-cell cache of the marches against the eight-corner sampler: same
// opacity, colour, density and gradient record at every position, including positions
// that extrapolate just outside the low faces, cells whose corners differ in
// density but share one colour, and corners of opacity 0, -0, NaN and the
// smallest positive float.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "projection_fixture.h"
#include "render/core/march_cell.h"
#include "render/projection/projection_kernels.h"
#include "volume/derived.h"

namespace {

using namespace projection_test;

// A grid of 990 voxels is small enough to visit every cell with every fraction.
constexpr uint32_t DX = 11, DY = 9, DZ = 10;

// Densities 0..11: a patch of one colour over four densities, the rest
// varied.
uint32_t cell_scene(uint32_t x, uint32_t y, uint32_t z)
{
    // Densities 4 to 7 share one colour (set below), so cells here have corners that differ in
    // density but agree in colour.
    if (x < 4 && y < 4 && z < 4) return 4 + (x + 2 * y + 3 * z) % 4;
    // Elsewhere the densities cycle through 0 to 11, so every table entry occurs.
    return (x * 5 + y * 3 + z * 7) % 12;
}

class CellOpacitiesTest : public CoreTest {};

TEST_F(CellOpacitiesTest, OpacityAndColourAreThoseOfTheSampler)
{
    fixtures::make_grid(DX, DY, DZ, cell_scene);
    compute_gradients();
    build_mipmap();
    TfTables tf;
    // Densities 0 to 3 carry the edge opacities 0, -0, NaN and the smallest denormal; density 8 is
    // 0 as well.
    const float opacity[12] = {0.0f,
                               -0.0f,
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::denorm_min(),
                               0.3f,
                               0.5f,
                               0.7f,
                               0.9f,
                               0.0f,
                               0.25f,
                               0.6f,
                               1.0f};
    for (uint32_t d = 0; d < 12; ++d) {
        tf.opacity[d] = opacity[d];
        tf.colors[d] = d >= 4 && d < 8 ? 0x00a0b0c0u : 0x00123456u * (d + 1);
    }
    const GridView g = current_grid(volume);
    ASSERT_NE(g.bricks.values, nullptr);
    ASSERT_NE(g.gradients, nullptr);
    const CellGroups all;  // every group may count
    MarchCell<CELL_DENSITY | CELL_OPACITY | CELL_TOP | CELL_SHADING> cell;
    // Fractions inside a cell, and on a low face (cell 0) also just below it.
    const std::vector<float> inside = {0.0f, 0.1f, 0.5f, 0.999f};
    const std::vector<float> low_face = {-0.999f, -0.5f, -0.01f, 0.0f, 0.1f, 0.5f, 0.999f};
    int uniform = 0, silent = 0, counted = 0;
    for (uint32_t x = 0; x < DX; ++x)
        for (uint32_t y = 0; y < DY; ++y)
            for (uint32_t z = 0; z < DZ; ++z) {
                const uint32_t i[3] = {x, y, z};
                SCOPED_TRACE(testing::Message() << "cell " << x << "," << y << "," << z);
                // Each loop step moves to a new cell, so the cache must not claim it before enter
                // and must claim it afterwards.
                ASSERT_FALSE(cell.holds(i));
                ASSERT_TRUE(all.may_count(i));
                const bool some = cell.enter(g, i);
                ASSERT_TRUE(cell.holds(i));
                EXPECT_EQ(cell.some(), some);
                bool any = false;
                float top = 0.0f;
                for (int k = 0; k < 8; ++k) {
                    // Bit 0 of k steps x, bit 1 steps y and bit 2 steps z; at the high faces the
                    // corner is clamped to the last voxel.
                    const uint32_t c[3] = {std::min(x + (k & 1), DX - 1),
                                           std::min(y + ((k >> 1) & 1), DY - 1),
                                           std::min(z + ((k >> 2) & 1), DZ - 1)};
                    const float a = tf.opacity[volume[voxel_index(c[0], c[1], c[2])]];
                    // !(a == 0) counts NaN and the denormal as some opacity but not 0 or -0, while
                    // a > top ignores NaN.
                    any = any || !(a == 0.0f);
                    if (a > top) top = a;
                }
                EXPECT_EQ(some, any);
                EXPECT_EQ(cell.top, top);
                silent += !some;
                // Only the x and z low faces get fractions below 0, which extrapolate outside the
                // grid.
                for (const float fx : x == 0 ? low_face : inside)
                    for (const float fy : inside)
                        for (const float fz : z == 0 ? low_face : inside) {
                            const float p[3] = {static_cast<float>(x) + fx, static_cast<float>(y) + fy,
                                                static_cast<float>(z) + fz};
                            const SampleFields want =
                                trilinear_sample<SAMPLE_OPACITY | SAMPLE_COLOR | SAMPLE_DENSITY |
                                                 SAMPLE_GRADIENT | SAMPLE_MAGNITUDE>(g, p, i);
                            float w[8];
                            trilinear_detail::corner_weights(p, i, w);
                            // Comparing bit patterns demands exact agreement with the sampler,
                            // down to the sign of zero.
                            EXPECT_EQ(
                                std::bit_cast<uint32_t>(trilinear_detail::weighted_sum(w, cell.density_f)),
                                std::bit_cast<uint32_t>(want.density));
                            const Gradient r =
                                trilinear_detail::weighted_records(w, g.gradients, cell.corner_indices(g));
                            EXPECT_EQ(std::bit_cast<uint32_t>(r.gx), std::bit_cast<uint32_t>(want.gx));
                            EXPECT_EQ(std::bit_cast<uint32_t>(r.gy), std::bit_cast<uint32_t>(want.gy));
                            EXPECT_EQ(std::bit_cast<uint32_t>(r.gz), std::bit_cast<uint32_t>(want.gz));
                            EXPECT_EQ(std::bit_cast<uint32_t>(r.magnitude),
                                      std::bit_cast<uint32_t>(want.magnitude));
                            if (some) {
                                EXPECT_EQ(std::bit_cast<uint32_t>(cell.opacity_at(p, i)),
                                          std::bit_cast<uint32_t>(want.opacity))
                                    << p[0] << " " << p[1] << " " << p[2];
                                ++counted;
                            } else {
                                // What the rules see: no opacity.
                                EXPECT_FALSE(want.opacity > 0.0f || want.opacity < 0.0f);
                            }
                            // Colour is checked at every position, silent cells included.
                            EXPECT_EQ(cell.color(g, p, i), want.color) << p[0] << " " << p[1] << " " << p[2];
                        }
                uniform += cell.uniform();
            }
    // These counts check that the scene reached each path: uniform cells, silent cells and over
    // 1000 opacity comparisons.
    EXPECT_GT(uniform, 8);
    EXPECT_GT(silent, 0);
    EXPECT_GT(counted, 1000);
}

}  // namespace
