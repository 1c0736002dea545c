#include "views/cut_view.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "views/cut_geometry.h"
#include "volume/grid.h"

namespace {

constexpr uint32_t UNTOUCHED = 0x00d1e5e7;
constexpr uint32_t BOX = 0x00cc00;
constexpr uint32_t PLANE = 0x0000cc;
constexpr uint32_t SPHERE = 0xcc0000;
// lerp_color's 15-bit fraction stops one short of the light colour.
constexpr uint32_t FULL_LIGHT = 0xfefefe;
// The box green a quarter of the way to white: k = 8191, bytes 0 + (255k >> 15)
// and 204 + (51k >> 15).
constexpr uint32_t BOX_QUARTER_LIT = 0x3fd83f;

struct Vec {
    float v[3];
};

// The box is 4 x 6 x 8. Every light term is off unless a test turns it on,
// so each object shows its exact base colour.
class CutView : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fake_shell::reset();
        reset_settings();
        fixtures::claim_extents(4, 6, 8);
        volume_diagonal_sq = 10000.0f;
        ambient_factor = 0.0f;
        diffuse_factor = 0.0f;
        specular_factor = 0.0f;
        light_color = 0xffffff;
        half_vector[0] = half_vector[1] = half_vector[2] = 0.0f;
    }
    void TearDown() override
    {
        fake_shell::reset();
        fixtures::claim_extents(0, 0, 0);
        volume_diagonal_sq = 0.0f;
        reset_settings();
    }

    // A w x h render area, each pixel pre-set to a value of its own, over a
    // window large enough to receive it.
    static void use_render_area(uint32_t w, uint32_t h)
    {
        fake_shell::make_buffers(w, h + h / 4 + 2);
        fake_shell::replace_buffers(w, h);
        for (uint32_t i = 0; i < w * h; ++i) render_image.color[i] = marker(i);
    }
    static uint32_t marker(uint32_t index) { return UNTOUCHED + index; }

    static void render(const Vec& pos, const Vec& forward, const Vec& up = {}, const Vec& strafe = {})
    {
        render_cut_view(&render_image, nullptr, pos.v, forward.v, up.v, strafe.v);
    }

    // With up and strafe 0 every ray runs along forward, so the whole image
    // shows what that one ray meets.
    static void expect_every_pixel(uint32_t expected, const char* what)
    {
        const uint32_t n = render_image.width * render_image.height;
        const auto* shown = static_cast<const uint32_t*>(screen->pixels);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(render_image.color[i], expected) << what << " pixel " << i;
            ASSERT_EQ(shown[i], expected) << what << " screen pixel " << i;
        }
    }
};

TEST_F(CutView, BoxFacesAreLitWithTheirInwardNormals)
{
    struct Case {
        const char* what;
        Vec pos, forward, normal;
    };
    const Case cases[] = {
        {"x = 0 from outside", {-10, 3, 4}, {1, 0, 0}, {1, 0, 0}},
        {"x = dim from outside", {14, 3, 4}, {-1, 0, 0}, {-1, 0, 0}},
        {"y = dim from outside", {2, 16, 4}, {0, -1, 0}, {0, -1, 0}},
        {"y = 0 from outside", {2, -10, 4}, {0, 1, 0}, {0, 1, 0}},
        {"z = 0 from outside", {2, 3, -10}, {0, 0, 1}, {0, 0, 1}},
        {"z = dim from outside", {2, 3, 18}, {0, 0, -1}, {0, 0, -1}},
        {"x = 0 from inside", {1, 2, 3}, {-1, 0, 0}, {1, 0, 0}},
        {"x = dim from inside", {1, 2, 3}, {1, 0, 0}, {-1, 0, 0}},
        {"y = dim from inside", {1, 2, 3}, {0, 1, 0}, {0, -1, 0}},
        {"y = 0 from inside", {1, 2, 3}, {0, -1, 0}, {0, 1, 0}},
        {"z = 0 from inside", {1, 2, 3}, {0, 0, -1}, {0, 0, 1}},
        {"z = dim from inside", {1, 2, 3}, {0, 0, 1}, {0, 0, -1}},
        {"eye on x = dim counts as inside", {4, 3, 4}, {-1, 0, 0}, {1, 0, 0}},
    };
    volume_diagonal_sq = 0.0f;  // no disc anywhere
    diffuse_factor = 1.0f;
    for (const Case& c : cases) {
        use_render_area(3, 3);
        // Light along the normal: intensity 1, and 1.25 with ambient 0.25 is held to 1.
        for (int a = 0; a < 3; ++a) light_dir[a] = c.normal.v[a];
        ambient_factor = 0.0f;
        render(c.pos, c.forward);
        expect_every_pixel(FULL_LIGHT, c.what);
        ambient_factor = 0.25f;
        render(c.pos, c.forward);
        expect_every_pixel(FULL_LIGHT, c.what);
        // Light against it: the diffuse term is cut at 0, leaving the ambient quarter.
        for (int a = 0; a < 3; ++a) light_dir[a] = -c.normal.v[a];
        render(c.pos, c.forward);
        expect_every_pixel(BOX_QUARTER_LIT, c.what);
        ambient_factor = 0.0f;
        render(c.pos, c.forward);
        expect_every_pixel(BOX, c.what);
    }
}

// The eye at (-10, 3, 4) looks along +x at the face x = 0, 10 voxels away.
TEST_F(CutView, NearestObjectWinsAndAtEqualDistanceTheBoxStays)
{
    struct Case {
        const char* what;
        int32_t shape;
        CutPlane plane;
        CutSphere sphere;
        Vec forward;
        uint32_t expected;  // UNTOUCHED: the pixel keeps what it held
    };
    const CutPlane far_plane = {{1, 0, 0}, -100.0f};  // x = 100, far beyond the box
    const CutSphere far_sphere = {{-100, 3, 4}, 1.0f};
    const Vec ahead = {1, 0, 0};
    const Vec away = {-1, 0, 0};
    const Case cases[] = {
        {"plane before the box", 1, {{1, 0, 0}, 2.0f}, far_sphere, ahead, PLANE},
        {"plane with the opposite normal", 1, {{-1, 0, 0}, -2.0f}, far_sphere, ahead, PLANE},
        {"plane inside the box is hidden", 1, {{1, 0, 0}, -2.0f}, far_sphere, ahead, BOX},
        {"plane half a voxel before the face", 1, {{1, 0, 0}, 0.5f}, far_sphere, ahead, PLANE},
        {"plane in the face: the box stays", 1, {{1, 0, 0}, 0.0f}, far_sphere, ahead, BOX},
        {"plane half a voxel behind the face", 1, {{1, 0, 0}, -0.5f}, far_sphere, ahead, BOX},
        {"plane behind the eye", 1, {{1, 0, 0}, 12.0f}, far_sphere, ahead, BOX},
        {"box missed, plane met", 1, {{1, 0, 0}, 12.0f}, far_sphere, away, PLANE},
        {"nothing met", 1, far_plane, far_sphere, away, UNTOUCHED},
        {"sphere before the box", 2, far_plane, {{-5, 3, 4}, 4.0f}, ahead, SPHERE},
        {"sphere half a voxel before the face", 2, far_plane, {{3, 3, 4}, 12.25f}, ahead, SPHERE},
        {"sphere touching the face: the box stays", 2, far_plane, {{3, 3, 4}, 9.0f}, ahead, BOX},
        {"sphere wholly behind the eye", 2, far_plane, {{-20, 3, 4}, 4.0f}, ahead, BOX},
        {"eye inside a sphere that ends before the box", 2, far_plane, {{-10, 3, 4}, 25.0f}, ahead, SPHERE},
        {"eye inside a sphere around the box", 2, far_plane, {{2, 3, 4}, 400.0f}, ahead, BOX},
        {"box missed, sphere met", 2, far_plane, {{-15, 3, 4}, 1.0f}, away, SPHERE},
        {"the plane is not drawn in sphere mode", 2, {{1, 0, 0}, 2.0f}, far_sphere, ahead, BOX},
        {"the sphere is not drawn in plane mode", 1, far_plane, {{-5, 3, 4}, 4.0f}, ahead, BOX},
    };
    for (const Case& c : cases) {
        use_render_area(3, 3);
        cut_shape = c.shape;
        cut_plane = c.plane;
        cut_sphere = c.sphere;
        render({-10, 3, 4}, c.forward);
        if (c.expected == UNTOUCHED) {
            // Each 2 x 2 block takes its top-left pixel's old value.
            const uint32_t n = 3;
            for (uint32_t y = 0; y < n; ++y)
                for (uint32_t x = 0; x < n; ++x)
                    EXPECT_EQ(render_image.color[y * n + x], marker((y & ~1u) * n + (x & ~1u)))
                        << c.what << " " << x << "," << y;
        } else {
            expect_every_pixel(c.expected, c.what);
        }
    }
}

// From inside the sphere its far surface is drawn with the normal pointing
// away from the centre, here along the light: half the diffuse light.
TEST_F(CutView, EyeInsideTheSphereSeesItsFarSideLitOutwards)
{
    use_render_area(3, 3);
    cut_shape = 2;
    cut_sphere = {{1, 2, 3}, 4.0f};
    diffuse_factor = 0.5f;
    light_dir[0] = 1.0f, light_dir[1] = 0.0f, light_dir[2] = 0.0f;
    render({1, 2, 3}, {1, 0, 0});
    // k = 16383: 204 + (51k >> 15) = 229, 255k >> 15 = 127.
    expect_every_pixel(0xe57f7f, "far side");
    EXPECT_EQ(eye_inside_volume, 1);
}

// The specular term uses the half vector the render loop set for the frame.
TEST_F(CutView, SpecularTermTakesTheFrameHalfVector)
{
    specular_factor = 0.25f;
    phong_exponent = 16.0f;
    struct Case {
        Vec half;
        uint32_t expected;
    };
    // Along the face normal x = 1 gives the Schlick term 1 / (16 - 16 + 1) = 1;
    // across it x = 0 gives 0.
    const Case cases[] = {{{1, 0, 0}, BOX_QUARTER_LIT}, {{0, 1, 0}, BOX}};
    for (const Case& c : cases) {
        use_render_area(3, 3);
        for (int a = 0; a < 3; ++a) half_vector[a] = c.half.v[a];
        render({-10, 3, 4}, {1, 0, 0});
        expect_every_pixel(c.expected, "half vector");
    }
}

// One ray per 2 x 2 block from its top-left pixel. The rays are tilted so that
// (by hand) only the samples listed meet the face x = 0 (z = 4 + 10 dz within
// 0..8, y = 3 + 10 dy within 0..6); every other block takes its top-left
// pixel's old value. In the last column of an odd width the sample is copied
// only downwards, in the last row of an odd height only to the right.
TEST_F(CutView, OddWidthAndHeightReplicateWithinTheImage)
{
    struct Hit {
        uint32_t x, y;
    };
    struct Case {
        uint32_t w, h;
        Vec pos, up, strafe;
        std::vector<Hit> hits;
    };
    volume_diagonal_sq = 0.0f;
    const Case cases[] = {
        // dz = 0.6 (x/3 - 5/6): -0.5, -0.1, 0.3; dy = 0.8 (y/3 - 1/2): -0.4, 0.133.
        {5, 3, {-10, 3, 4}, {0, 0.8f, 0}, {0, 0, 0.6f}, {{2, 2}, {4, 2}}},
        // The same rays from near the corner (y, z = 0.5): a sample pitch of one
        // pixel instead of two would miss the face everywhere.
        {5, 3, {-10, 0.5f, 0.5f}, {0, 0.8f, 0}, {0, 0, 0.6f}, {{4, 2}}},
        // dz = x/3 - 1/2: -0.5, 0.167; dy = 0.5 (y/3 - 5/6): -0.417, -0.083, 0.25.
        {3, 5, {-10, 3, 4}, {0, 0.5f, 0}, {0, 0, 1.0f}, {{2, 2}, {2, 4}}},
        {1, 1, {-10, 3, 4}, {}, {}, {{0, 0}}},
        {1, 2, {-10, 3, 4}, {}, {}, {{0, 0}}},
        {2, 1, {-10, 3, 4}, {}, {}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        use_render_area(c.w, c.h);
        render(c.pos, {1, 0, 0}, c.up, c.strafe);
        const auto* shown = static_cast<const uint32_t*>(screen->pixels);
        for (uint32_t y = 0; y < c.h; ++y) {
            for (uint32_t x = 0; x < c.w; ++x) {
                const uint32_t sx = x & ~1u;
                const uint32_t sy = y & ~1u;
                const bool hit = std::any_of(c.hits.begin(), c.hits.end(),
                                             [&](const Hit& h) { return h.x == sx && h.y == sy; });
                const uint32_t expected = hit ? BOX : marker(sy * c.w + sx);
                EXPECT_EQ(render_image.color[y * c.w + x], expected)
                    << c.w << "x" << c.h << " at " << x << "," << y;
                EXPECT_EQ(shown[y * c.w + x], expected) << c.w << "x" << c.h << " screen " << x << "," << y;
            }
        }
    }
}

TEST_F(CutView, EmptyTargetDrawsAndPresentsNothing)
{
    fake_shell::make_buffers(4, 4);
    std::fill_n(static_cast<uint32_t*>(screen->pixels), 16, UNTOUCHED);
    fake_shell::replace_buffers(0, 3);
    render({-10, 3, 4}, {1, 0, 0});
    const auto* shown = static_cast<const uint32_t*>(screen->pixels);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(shown[i], UNTOUCHED) << i;
}

}  // namespace
