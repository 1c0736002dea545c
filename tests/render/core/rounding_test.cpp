// Each renderer rounds three small computations its own way: the faint
// factor's product, the start voxel of a preview subdivision ray and the
// first direction of a preview level. The cases sit on values where the
// forms part, and on the boundaries around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "core_fixture.h"
#include "render/core/compositing.h"
#include "render/core/preview.h"
#include "render/core/ray.h"
#include "render/core/render.h"
#include "render/projection/projection.h"
#include "render/surface/surface.h"
#include "volume/derived.h"

namespace {

using core_test::CoreTest;
using core_test::Renderer;

float from_bits(uint32_t b)
{
    return std::bit_cast<float>(b);
}

// ---- faint factor

// 0.5 + 2^-16: a * 32767 = 16383.99998.., which single precision rounds up
// to 16384.
constexpr uint32_t A_HALF_UP = 0x3F000100;

TEST(FaintProductTest, ExactAndSinglePartJustBelowAStep)
{
    // Even bytes show the step: (254 * 16384) >> 15 = 127, (254 * 16383) >> 15 = 126.
    // 0x3F0000FF is the last float whose single product stays below 16384
    // (16383.99805); the next one, A_HALF_UP, is the first that rounds up.
    struct Case {
        uint32_t a_bits;
        uint32_t color;
        uint32_t exact, single;
    } cases[] = {
        {A_HALF_UP, 0xFEFEFE, 0x7E7E7E, 0x7F7F7F},
        {0x3F0000FF, 0xFEFEFE, 0x7E7E7E, 0x7E7E7E},
        {0x3F000000, 0xFEFEFE, 0x7E7E7E, 0x7E7E7E},  // 0.5: 16383.5 in both
        {0x3F800000, 0xFFFFFF, 0xFEFEFE, 0xFEFEFE},  // 1.0: exactly 32767 in both
        {0x00000000, 0xFFFFFF, 0, 0},
        {0x7FC00000, 0xFFFFFF, 0, 0},  // NaN is held to 0
    };
    for (const Case& c : cases) {
        const float a = from_bits(c.a_bits);
        EXPECT_EQ(apply_faint_whisps<FaintProduct::exact>(c.color, a, true), c.exact) << std::hex << c.a_bits;
        EXPECT_EQ(apply_faint_whisps<FaintProduct::single>(c.color, a, true), c.single)
            << std::hex << c.a_bits;
    }
    EXPECT_EQ(apply_faint_whisps<FaintProduct::single>(0xFEFEFE, from_bits(A_HALF_UP), false), 0xFEFEFEu);
}

// One ray along +z through a 3 x 3 column whose start voxel has density D and
// whose other layers are air; the image is that one pixel. D's gradient is 0,
// so with the light off a lit sample keeps its base colour.
class FaintRenderTest : public core_test::SceneTest {
  protected:
    static constexpr uint32_t D = 1000;

    void SetUp() override
    {
        SceneTest::SetUp();
        fake_shell::make_buffers(1, 2);  // 1 x 1
        fixtures::make_grid(3, 3, 3, [](uint32_t, uint32_t, uint32_t z) { return z == 0 ? D : 0u; });
        compute_gradients();
        blocks = std::make_unique<core_test::BlockMap>();
        ipos[0] = 1.5f, ipos[1] = 1.5f, ipos[2] = 0.5f;
        ifor[0] = 0.0f, ifor[1] = 0.0f, ifor[2] = 1.0f;
        istr[0] = istr[1] = istr[2] = 0.0f;
        iup[0] = iup[1] = iup[2] = 0.0f;
        update_frame_view();
        ambient_factor = diffuse_factor = specular_factor = 0.0f;
        isovalue = D;
        interpolation = 0;
        faint_whisps = 1;
        preview_grid = 16;
    }
};

TEST_F(FaintRenderTest, EachModeFormsTheFactorItsOwnWay)
{
    // Mode 4 shows tf_colors[D] at the maximum a; mode 6 shows tf_colors[D/2]
    // at the mean a/2 (a count of 2), whose single product rounds up to 8192;
    // mode 10 composites 252 * a = 126 and scales it by A = a.
    const float a = from_bits(A_HALF_UP);
    struct Case {
        const char* name;
        std::vector<Renderer> steps;
        uint32_t color;  // tf_colors of every density
        uint32_t expected;
    } cases[] = {
        {"mip preview", {render_mip_preview}, 0xFEFEFE, 0x7F7F7F},
        {"mip refine", {render_mip_refine}, 0xFEFEFE, 0x7F7F7F},
        {"avg preview", {render_avg_preview}, 0xFCFCFC, 0x3F3F3F},
        {"avg refine", {render_avg_refine}, 0xFCFCFC, 0x3F3F3F},
        {"contour preview", {render_ics_preview}, 0xFCFCFC, 0x3F3F3F},
        {"contour refine", {render_ics_refine}, 0xFCFCFC, 0x3F3F3F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t d = 0; d < TF_SIZE; ++d) tf->colors[d] = c.color;
        tf->opacity[D] = a;
        const core_test::Frame f = core_test::render_frame(c.steps);
        EXPECT_EQ(f.color[0], c.expected) << std::hex << f.color[0];
    }
}

// ---- start voxel of a subdivision ray

struct StartCase {
    float s;
    uint32_t d_bits;
    uint32_t skip;
    int32_t skip_first, direction_first, extended;  // start voxel of each form
};

template <SubdivisionReach Reach>
int32_t start_voxel(const StartCase& c)
{
    const float start[3] = {c.s, 0.5f, 0.5f};
    const float dir[3] = {from_bits(c.d_bits), 0.0f, 0.0f};
    float p0[3];
    int64_t t0;
    subdivision_start<Reach>(start, dir, c.skip, p0, t0);
    EXPECT_EQ(t0, static_cast<int64_t>(static_cast<float>(c.skip) * 0.9f));
    return static_cast<int32_t>(p0[0]);
}

TEST(SubdivisionStartTest, EachReachTruncatesItsOwnSum)
{
    // S + d * k * c1 for c1 = 0.00021972656 (1.0 * 2^16 * c1 = 14.39999..).
    const float s_on = 16.0f - 0.00021972656f * 65536.0f;  // the sum is exactly 16
    const float s_below = std::nextafter(s_on, 0.0f);      // 2^-23 below 16
    const StartCase cases[] = {
        // mode 10: exact start 15.99999963; single precision rounds to 16
        {13.25f, 0x3D4614B0, 258802, 16, 16, 15},
        // mode 4: d * (k * c1) is 53.0 exactly; (d * c1) * k falls short
        {9.25f, 0x3F7AD483, 203215, 53, 52, 52},
        {s_on, 0x3F800000, 65536, 16, 16, 16},
        {s_below, 0x3F800000, 65536, 16, 16, 15},
        {2.75f, 0x3F800000, 0, 2, 2, 2},  // a first-pass ray starts in S's voxel
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " " << std::hex << c.d_bits << std::dec << " " << c.skip);
        EXPECT_EQ(start_voxel<SubdivisionReach::skip_first>(c), c.skip_first);
        EXPECT_EQ(start_voxel<SubdivisionReach::direction_first>(c), c.direction_first);
        EXPECT_EQ(start_voxel<SubdivisionReach::extended>(c), c.extended);
    }
}

TEST(SubdivisionStartTest, ExtendedStartKeepsWhatLiesOutsideTheGrid)
{
    // The walk refuses p0 <= -1 and beyond 2^31; (-1, 0) truncates to 0.
    struct Case {
        float s, d;
        uint32_t skip;
        float lowest, highest;
    } cases[] = {
        {0.5f, -1.0f, 4096, -0.0f, 0.0f},  // 0.5 - 0.9 = -0.4
        {0.5f, -1.0f, 8192, -2.0f, -1.0f},
        {1e10f, 1.0f, 0, 2147483648.0f, 1e11f},
    };
    for (const Case& c : cases) {
        const float start[3] = {c.s, c.s, c.s};
        const float dir[3] = {c.d, c.d, c.d};
        float p0[3];
        int64_t t0;
        subdivision_start<SubdivisionReach::extended>(start, dir, c.skip, p0, t0);
        EXPECT_GE(p0[0], c.lowest) << c.s << " " << c.skip;
        EXPECT_LE(p0[0], c.highest) << c.s << " " << c.skip;
    }
}

// A preview whose level-1 block at (c, c), c = G / 2, has four first-pass
// corners that all meet a wall at x = 24 at one depth k: every ray shares
// d_x, and the rows spread only in y and z. The centre's own ray passes one
// voxel, at x = 21, that no corner ray meets; the subdivision ray starts
// just before or in it depending on how its renderer rounds S + d * k * c1
// (S_x = 4, d_x = 0x3F346A6A, k = 116240: 21.9999983 in extended precision
// and d * (k * c1), 22 as (d * c1) * k). Its depth tells which: t0 = 104616
// when it started in the marker, k when it walked on to the wall.
class SubdivisionRenderTest : public core_test::SceneTest {
  protected:
    static constexpr uint32_t WALL = 300, SHADE = 400, MARK = 600, K = 116240, T0 = 104616;

    void SetUp() override
    {
        SceneTest::SetUp();
        fake_shell::make_buffers(33, 42);  // 33 x 33
        fixtures::make_grid(25, 21, 21, [](uint32_t x, uint32_t y, uint32_t z) {
            // Two shades, so the block's upper and lower corners differ.
            if (x == 24) return y < 10 ? WALL : SHADE;
            return x == 21 && y == 10 && z == 10 ? MARK : 0u;
        });
        compute_gradients();
        blocks = std::make_unique<core_test::BlockMap>();
        for (uint32_t d : {WALL, SHADE, MARK}) tf->opacity[d] = 0.5f;
        // Colours far apart for the densities and the means the modes show.
        for (uint32_t d = 0; d < TF_SIZE; ++d)
            tf->colors[d] = ((d * 37) & 0xff) << 16 | ((d * 91) & 0xff) << 8 | 0x40;
        ambient_factor = diffuse_factor = specular_factor = 0.0f;
        isovalue = WALL;
        interpolation = 0;
    }

    // Rows spread by e per unit of pixel_step along z (columns) and y (rows);
    // pixel (c, c) looks along x.
    static void aim(uint32_t c)
    {
        constexpr float e = 0.6f;
        ipos[0] = 4.0f, ipos[1] = 10.5f, ipos[2] = 10.5f;
        istr[0] = 0.0f, istr[1] = 0.0f, istr[2] = e;
        iup[0] = 0.0f, iup[1] = e, iup[2] = 0.0f;
        update_frame_view();
        const float off = static_cast<float>(c) * pixel_step;
        ifor[0] = from_bits(0x3F346A6A);
        ifor[1] = e * (half_height - off);
        ifor[2] = e * (half_width - off);
    }
};

TEST_F(SubdivisionRenderTest, EachPreviewStartsWhereItsOwnSumFalls)
{
    struct Case {
        const char* name;
        Renderer preview;
        uint32_t grid;
        uint32_t depth;  // of the centre pixel
    } cases[] = {
        {"cuberille", render_cuberille_preview, 8, T0},
        {"first-hit", render_firsthit_preview, 16, T0},
        {"mip", render_mip_preview, 16, T0},
        {"average", render_avg_preview, 16, T0},
        {"region boundary", render_rbs_preview, 32, K},
        {"contour", render_ics_preview, 32, T0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aim(c.grid / 2);
        const core_test::Frame f = core_test::render_frame({c.preview});
        const uint32_t g = c.grid;
        for (uint32_t corner : {0u, g, g * 33, g * 33 + g}) EXPECT_EQ(f.depth[corner], K) << corner;
        EXPECT_EQ(f.depth[(g / 2) * 33 + g / 2], c.depth);
    }
}

// ---- first direction of a preview level

// On a 33 x 33 image (pixel_step 1/33, half extents 0.5) these camera
// vectors give d(8, 8) two different floats on x and y depending on whether
// istr and iup are summed before or after the scaling by 16 * pixel_step / 2.
class LevelStartTest : public CoreTest {};

TEST_F(LevelStartTest, FirstCentreOfALevelSumsTheAxesWhereItsModeDoes)
{
    fake_shell::make_buffers(33, 42);
    update_frame_view();
    const float pos[3] = {0.0f, 0.0f, 0.0f};
    const float forward[3] = {-0.1f, -0.05f, 0.0f};
    const float strafe[3] = {0.1f, 0.35f, 0.0f};
    const float up[3] = {-0.6f, -0.85f, 0.0f};
    const Camera cam{pos, forward, up, strafe};
    struct Case {
        LevelStart form;
        uint32_t x_bits, y_bits;
    } cases[] = {
        {LevelStart::axes_summed, 0x3CEBD490, 0x3DA15B8C},
        {LevelStart::steps_summed, 0x3CEBD48C, 0x3DA15B8B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.form));
        PreviewParams params{};
        params.grid = 16;
        params.min_block = 8;  // level 1 only
        params.level_start = c.form;
        RenderImage& img = render_image;
        std::fill_n(img.color, 33 * 33, 0u);
        std::fill_n(img.depth, 33 * 33, 0u);  // depth 0: every block is cast
        int centres = 0;
        adaptive_preview(img, cam, params, [&](uint32_t x, uint32_t y, const float* dir, uint32_t) {
            if (x == 8 && y == 8) {
                ++centres;
                EXPECT_EQ(std::bit_cast<uint32_t>(dir[0]), c.x_bits)
                    << std::hex << std::bit_cast<uint32_t>(dir[0]);
                EXPECT_EQ(std::bit_cast<uint32_t>(dir[1]), c.y_bits)
                    << std::hex << std::bit_cast<uint32_t>(dir[1]);
                EXPECT_EQ(dir[2], 0.0f);
            }
            img.color[y * 33 + x] = 0;
            img.depth[y * 33 + x] = 0;
        });
        EXPECT_EQ(centres, 1);
    }
}

}  // namespace
