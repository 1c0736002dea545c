// The maximum intensity march passes over samples that cannot beat the ray's
// current maximum, judged by the highest corner opacity of their block (whose
// samples are then not visited at all), their group and their cell. Images
// with those tests must be those of a march that blends every sample.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "projection_fixture.h"
#include "render/projection/projection_frame.h"
#include "volume/derived.h"

namespace {

using namespace projection_test;

// The rule as the program has it, counting the samples its bounds refuse
// (on whichever thread traces the ray).
struct CountedMip : MipRule {
    static inline std::atomic<uint64_t> refused{0};
    bool may_raise(float bound) const
    {
        const bool may = MipRule::may_raise(bound);
        if (!may) refused.fetch_add(1, std::memory_order_relaxed);
        return may;
    }
};

// The rule with no bounds: every sample is blended and offered.
struct UnboundedMip : MipRule {
    bool may_raise(float) const { return true; }
    static constexpr bool bounds_cells = false;
};

template <class Rule>
void mip_trilinear_with(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                        const float* up_dir, const float* right)
{
    projection_refine_trilinear<Rule>(make_render_call(image, grid, eye, forward, up_dir, right),
                                      redraw_preview<render_mip_preview>);
}

// 37 x 21 x 53, partial blocks on every axis, in slabs along z: in front, a
// mix of low opacities; then a slab of density 1004 (0.45) and one of 1005
// (also 0.45, another colour: its blocks' highest corner ties the maximum the
// slab before left); then a slab of opacities at most 0.2, and at the back a
// mix of everything, up to 0.7. Densities of opacity 0, -0, NaN and the
// smallest positive float, and a pocket of air, lie throughout. The low x
// layer (0.45) lies over a layer of opacity 0, so a sample just outside it
// extrapolates above its corners.
constexpr uint32_t SX = 37, SY = 21, SZ = 53;
constexpr uint32_t NAN_DENSITY = 1100;

uint32_t bounds_scene(uint32_t x, uint32_t y, uint32_t z)
{
    if (x == 0) return 1004;
    if (x == 1) return 1000;
    if (x >= 20 && y < 8 && z >= 16 && z < 30) return 0;
    uint32_t h = x * 73856093u ^ y * 19349663u ^ (z + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    if (z < 8) return 1000 + h % 5;
    if (z < 16) return 1004;
    if (z < 24) return 1005;
    if (z < 40) return 1000 + h % 4;
    return h % 9 == 8 ? NAN_DENSITY : 1000 + h % 8;
}

// The opacities rise with the density (the blocks' bounds are taken over
// density ranges), each with its own colour.
void bounds_tables(TfTables& tf)
{
    const float opacity[8] = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 0.2f, 0.45f, 0.45f,
                              0.7f, 0.7f};
    for (uint32_t d = 0; d < 8; ++d) {
        tf.opacity[1000 + d] = opacity[d];
        tf.colors[1000 + d] = 0x00102030u + d * 0x00170b25u;
    }
    tf.opacity[NAN_DENSITY] = std::numeric_limits<float>::quiet_NaN();
    tf.colors[NAN_DENSITY] = 0x00ff00ffu;
}

struct Frame {
    std::vector<uint32_t> color;
    uint64_t samples;  // visits of the refinement's march
};

Frame render_with(Renderer refine)
{
    clear_image();
    run(render_mip_preview);
    render_samples_taken = 0;
    run(refine);
    return {colors_now(), render_samples_taken};
}

class MipBoundsTest : public CoreTest {};

TEST_F(MipBoundsTest, RefusedSamplesCouldNotHaveChangedAPixel)
{
    fake_shell::make_buffers(80, 80);
    fixtures::make_grid(SX, SY, SZ, bounds_scene);
    build_mipmap();
    TfTables tf;
    bounds_tables(tf);
    interpolation = 2;
    // Rays that leave through the low x face at a grazing angle, after
    // crossing the scene; rays that enter through the low corner; and rays
    // straight along z, whose samples share their cells' planes.
    const float grazing_eye[3] = {SX + 6.0f, SY / 2.0f, -60.0f};
    const float grazing_target[3] = {-2.0f, SY / 2.0f, SZ + 0.0f};
    const float corner_eye[3] = {-6.0f, -4.0f, -8.0f};
    const float centre[3] = {SX / 2.0f, SY / 2.0f, SZ / 2.0f};
    const float front_eye[3] = {SX / 2.0f + 0.25f, SY / 2.0f + 0.5f, -30.0f};
    const float front_target[3] = {SX / 2.0f + 0.25f, SY / 2.0f + 0.5f, SZ + 0.0f};
    struct View {
        const char* name;
        const float* eye;
        const float* target;
        float distance;
    } views[] = {{"grazing", grazing_eye, grazing_target, 0.7f},
                 {"grazing, long steps", grazing_eye, grazing_target, 1.9f},
                 {"corner", corner_eye, centre, 0.7f},
                 {"front", front_eye, front_target, 0.5f}};
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        core_test::look_at(v.eye, v.target);
        sample_distance = v.distance;
        const Frame plain = render_with(mip_trilinear_with<UnboundedMip>);
        CountedMip::refused = 0;
        const Frame counted = render_with(mip_trilinear_with<CountedMip>);
        EXPECT_GT(CountedMip::refused, 100u);
        EXPECT_EQ(counted.color, plain.color);
        // Whole blocks passed: fewer visits.
        EXPECT_LT(counted.samples, plain.samples);
        EXPECT_EQ(render_with(render_mip_refine_trilinear).color, plain.color);
        size_t lit = 0;
        for (const uint32_t c : plain.color) lit += c != 0;
        EXPECT_GT(lit, plain.color.size() / 8);
    }
}

}  // namespace
