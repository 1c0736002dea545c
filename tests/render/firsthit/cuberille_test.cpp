#include "render/firsthit/cuberille.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/core/core_fixture.h"
#include "render/core/ray.h"
#include "render/core/render.h"

namespace {

using core_test::CoreTest;
using core_test::TfTables;

TEST(CuberilleShade, FaceShadeTable)
{
    struct Case {
        uint32_t color;
        int32_t face;
        uint32_t shaded;
    } cases[] = {
        {0x808080, 1, 0x808080}, {0x808080, 2, 0x939393}, {0x808080, 3, 0x6c6c6c}, {0x808080, -1, 0x6c6c6c},
        {0xffffff, 2, 0xffffff}, {0xffffff, 3, 0xd8d8d8}, {0x00ff00, 2, 0x26ff26}, {0x00ff00, 3, 0x00d800},
        {0x000000, 2, 0x262626}, {0x000000, 3, 0x000000}, {0x123456, 1, 0x123456},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cuberille_face_shade(c.color, c.face), c.shaded)
            << std::hex << c.color << " face " << c.face;
}

class CuberilleTest : public CoreTest {
  protected:
    TfTables tf;
    float pos[3] = {0, 0, 0};
    float fwd[3] = {0, 0, 1};
    float up[3] = {0, 1, 0};
    float str[3] = {1, 0, 0};
    template <class T>
    uint32_t at(const T* buf, uint32_t x, uint32_t y)
    {
        return buf[y * render_image.width + x];
    }
    void preview() { render_cuberille_preview(&render_image, volume, pos, fwd, up, str); }
    void refine() { render_cuberille_refine(&render_image, volume, pos, fwd, up, str); }
    void set_camera(std::initializer_list<float> p) { std::copy(p.begin(), p.end(), pos); }
};

TEST_F(CuberilleTest, LightModels)
{
    tf.colors[300] = 0x808080;
    const VoxelWord word = 300 | (0x1c0u << 16);  // the grey model reads only the low occlusion byte
    struct Case {
        int32_t model;
        int32_t face;
        uint32_t color;
    } cases[] = {{0, 2, 0x808080},  {1, 1, 0x808080}, {1, 2, 0x939393},
                 {1, -1, 0x6c6c6c}, {2, 2, 0xc0c0c0}, {5, 3, 0xc0c0c0}};
    for (const auto& c : cases) {
        cuberille_light_model = c.model;
        EXPECT_EQ(cuberille_color(tf_colors, cuberille_light_model, word, c.face), c.color)
            << c.model << " " << c.face;
    }
}

TEST_F(CuberilleTest, OpacityWindowAndStepLimits)
{
    // A row of 20 voxels, only x = 10 holds density 7.
    fixtures::make_grid(20, 1, 1, [](uint32_t x, uint32_t, uint32_t) { return x == 10 ? 7u : 0u; });
    tf.colors[7] = 0x445566;
    const GridView g = current_grid(volume);
    const float s[3] = {0.5f, 0.5f, 0.5f};
    const float d[3] = {1, 0, 0};
    struct Case {
        float opacity;
        bool hit;
    } cases[] = {{0.2f, true},           {std::nextafter(0.2f, 0.0f), false},
                 {1.0f, true},           {std::nextafter(1.0f, 2.0f), false},
                 {std::nanf(""), false}, {0.5f, true}};
    for (const auto& c : cases) {
        tf.opacity[7] = c.opacity;
        const CuberilleHit h = cuberille_ray<StepLimit::refine>(g, s, d, s, 0, max_ray_steps);
        EXPECT_EQ(h.end == WalkEnd::hit, c.hit) << c.opacity;
        if (c.hit) {
            EXPECT_EQ(cuberille_color(tf.colors.data(), 0, h.word, h.face), 0x445566u);
            EXPECT_EQ(h.t, 2048 + 9 * 4096);
        }
    }
    // The surface lies 10 steps away: drawn by a preview ray with a limit of
    // 10, not by a refinement ray.
    tf.opacity[7] = 1.0f;
    max_ray_steps = 10;
    EXPECT_EQ(cuberille_ray<StepLimit::preview>(g, s, d, s, 0, max_ray_steps).end, WalkEnd::hit);
    EXPECT_EQ(cuberille_ray<StepLimit::refine>(g, s, d, s, 0, max_ray_steps).end, WalkEnd::step_limit);
    max_ray_steps = 11;
    EXPECT_EQ(cuberille_ray<StepLimit::refine>(g, s, d, s, 0, max_ray_steps).end, WalkEnd::hit);
    // Air is tested like any density, and voxels in empty blocks never are.
    tf.opacity[0] = 0.5f;
    EXPECT_EQ(cuberille_ray<StepLimit::refine>(g, s, d, s, 0, max_ray_steps).t, 0);
    core_test::BlockMap map;
    const float in_empty[3] = {17.5f, 0.5f, 0.5f};
    const float back[3] = {-1, 0, 0};
    map.at(0, 0, 0) = 1;
    map.at(1, 0, 0) = 0;
    const CuberilleHit h = cuberille_ray<StepLimit::refine>(g, in_empty, back, in_empty, 0, max_ray_steps);
    EXPECT_EQ(h.end, WalkEnd::hit);
    EXPECT_EQ(h.t, 0);  // the start voxel is always examined
}

// Independent first-hit computation for one ray: every parameter where the
// ray crosses an integer plane, sorted, and the voxel of each segment's middle
// tested in turn (double precision, no traversal state).
struct Direct {
    bool hit = false;
    bool near_tie = false;
    double t = 0;
    uint32_t x = 0, y = 0, z = 0;
};

Direct direct_first_hit(const float s[3], const float d[3], const std::function<bool(int, int, int)>& opaque)
{
    const int dims[3] = {int(dim_x), int(dim_y), int(dim_z)};
    std::vector<double> cuts{0.0};
    for (int a = 0; a < 3; ++a)
        for (int n = -1; n <= dims[a] + 1; ++n) {
            const double l = (n - double(s[a])) / double(d[a]);
            if (l > 0) cuts.push_back(l);
        }
    std::sort(cuts.begin(), cuts.end());
    Direct out;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        // Two planes crossed at (nearly) one point: float rounding may take
        // them in either order.
        if (cuts[i + 1] - cuts[i] < 1e-5) out.near_tie = true;
        const double mid = 0.5 * (cuts[i] + cuts[i + 1]);
        int v[3];
        for (int a = 0; a < 3; ++a) v[a] = int(std::floor(double(s[a]) + mid * double(d[a])));
        if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[0] >= dims[0] || v[1] >= dims[1] || v[2] >= dims[2])
            return out;
        if (opaque(v[0], v[1], v[2])) {
            out.hit = true;
            out.t = cuts[i] * 4096.0;
            out.x = v[0], out.y = v[1], out.z = v[2];
            return out;
        }
    }
    return out;
}

TEST_F(CuberilleTest, AxisAlignedViewMatchesDirectFirstHits)
{
    // 5 x 3 x 7 height field: voxel (x, y, z) is solid when z >= h(x, y).
    const int h[5][3] = {{2, 6, 4}, {5, 1, 3}, {7, 2, 6}, {3, 4, 0}, {1, 5, 2}};
    const auto density = [&](uint32_t x, uint32_t y, uint32_t z) -> uint32_t {
        return int(z) >= h[x][y] ? 1 + x + 5 * y + 15 * z : 0;
    };
    fixtures::make_grid(5, 3, 7, density);
    for (uint32_t d = 1; d < 200; ++d) {
        tf.opacity[d] = 1.0f;
        tf.colors[d] = (d * 0x010307u) & 0xffffff;
    }
    fake_shell::make_buffers(10, 10);  // 10 x 8, pixel_step 1/8
    set_camera({2.3f, 1.7f, -3.1f});
    const auto opaque = [&](int x, int y, int z) { return density(x, y, z) != 0; };
    const RayOrigin origin = ray_origin({pos, fwd, up, str});
    ASSERT_FALSE(origin.inside);
    const GridView grid = current_grid(volume);

    std::vector<uint32_t> expect_color(80);
    int checked = 0;
    for (uint32_t py = 0; py < 8; ++py)
        for (uint32_t px = 0; px < 10; ++px) {
            SCOPED_TRACE(testing::Message() << px << "," << py);
            // Exact in single precision: every term is a small dyadic number.
            const float dir[3] = {-0.625f + px / 8.0f, -0.5f + py / 8.0f, 1.0f};
            float start[3];
            ASSERT_TRUE(ray_start(origin, dir, start));
            EXPECT_EQ(start[2], 0.0f);
            // The walk's flat-axis rule: a zero component moves at 1e-4.
            const float walked[3] = {dir[0] == 0 ? 1e-4f : dir[0], dir[1] == 0 ? 1e-4f : dir[1], dir[2]};
            const Direct want = direct_first_hit(start, walked, opaque);
            const CuberilleHit got =
                cuberille_ray<StepLimit::refine>(grid, start, dir, start, 0, max_ray_steps);
            expect_color[py * 10 + px] = want.hit ? tf.colors[density(want.x, want.y, want.z)] : 0;
            if (want.near_tie) continue;
            ASSERT_EQ(got.end == WalkEnd::hit, want.hit);
            if (want.hit) {
                EXPECT_EQ(cuberille_color(tf.colors.data(), 0, got.word, got.face),
                          expect_color[py * 10 + px]);
                EXPECT_NEAR(double(got.t), want.t, 2.0);
            }
            ++checked;
        }
    EXPECT_GE(checked, 70);

    refine();
    int same = 0;
    for (uint32_t i = 0; i < 80; ++i) same += render_image.color[i] == expect_color[i];
    EXPECT_GE(same, checked);
    for (uint32_t i = 0; i < 80; ++i)
        EXPECT_EQ(static_cast<uint32_t*>(screen->pixels)[i], render_image.color[i]);

    // The preview's first-pass rays are the same rays from t = 0.
    std::fill_n(render_image.depth, 80, 0u);
    std::fill_n(render_image.color, 80, 0u);
    preview();
    for (uint32_t px : {0u, 8u}) {
        const float dir[3] = {-0.625f + px / 8.0f, -0.5f, 1.0f};
        float start[3];
        ray_start(origin, dir, start);
        const Direct want = direct_first_hit(start, dir, opaque);
        ASSERT_FALSE(want.near_tie);
        if (want.hit) {
            EXPECT_NEAR(double(at(render_image.depth, px, 0)), want.t, 2.0);
        } else {
            EXPECT_EQ(at(render_image.depth, px, 0), NO_HIT_DEPTH);
        }
        EXPECT_EQ(at(render_image.flags, px, 0), 1u);
    }
}

TEST_F(CuberilleTest, EyeInsideAnOpaqueVoxel)
{
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 9u; });
    tf.opacity[9] = 0.75f;
    tf.colors[9] = 0x808080;
    cuberille_light_model = 1;
    fake_shell::make_buffers(12, 10);  // 12 x 8
    set_camera({2.5f, 1.5f, 3.5f});
    preview();
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 12; ++x) {
            ASSERT_EQ(at(render_image.color, x, y), 0x6c6c6cu) << x << "," << y;
            if (x % 2 == 0 && y % 2 == 0) {
                EXPECT_EQ(at(render_image.depth, x, y), 0u);
            }
        }
    EXPECT_EQ(at(render_image.flags, 0, 0), 1u);
    EXPECT_EQ(at(render_image.flags, 1, 1), 0u);  // replicated, not cast
}

TEST_F(CuberilleTest, PreviewOutcomeRules)
{
    fixtures::make_grid(5, 3, 7, [](uint32_t x, uint32_t, uint32_t) { return x == 4 ? 2u : 1u; });
    tf.opacity[1] = 1.0f;
    tf.colors[1] = 0x000000;  // a black hit
    fake_shell::make_buffers(10, 10);

    // Black hit from inside: recorded like a miss.
    set_camera({0.5f, 1.5f, 3.5f});
    preview();
    EXPECT_EQ(at(render_image.color, 0, 0), 0u);
    EXPECT_EQ(at(render_image.depth, 0, 0), NO_HIT_DEPTH);
    EXPECT_EQ(at(render_image.flags, 0, 0), 1u);

    // Box miss: colour 0, depth NO_HIT_DEPTH, flags 2.
    fake_shell::make_buffers(10, 10);
    set_camera({-5, 1.5f, 3.5f});
    fwd[2] = -1;  // looking away from the box
    preview();
    EXPECT_EQ(at(render_image.depth, 0, 0), NO_HIT_DEPTH);
    EXPECT_EQ(at(render_image.flags, 0, 0), 2u);
    fwd[2] = 1;

    // Eye on the far x face: inside, but its start voxel is not; nothing is
    // written.
    fake_shell::make_buffers(10, 10);
    render_image.color[0] = 0x111111;
    render_image.depth[0] = 77;
    set_camera({5, 1.5f, 3.5f});
    preview();
    EXPECT_EQ(at(render_image.color, 0, 0), 0x111111u);
    EXPECT_EQ(at(render_image.depth, 0, 0), 77u);
    EXPECT_EQ(at(render_image.flags, 0, 0), 0u);
    refine();
    EXPECT_EQ(at(render_image.color, 0, 0), 0u);
}

TEST_F(CuberilleTest, OcclusionGreyAfterLoad)
{
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 40u | (128u << 16); });
    tf.opacity[40] = 0.3f;
    cuberille_light_model = 2;
    fake_shell::make_buffers(6, 5);
    set_camera({2.5f, 1.5f, 3.5f});
    refine();
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(render_image.color[i], 0x808080u);
}

TEST_F(CuberilleTest, RefineStopClearsAndPreviewsIntoCurrentBuffers)
{
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 9u; });
    tf.opacity[9] = 1.0f;
    tf.colors[9] = 0x204060;
    set_camera({2.5f, 1.5f, 3.5f});

    // Same buffers: colour and depth cleared, the earlier flags kept, a new
    // preview on screen.
    fake_shell::make_buffers(10, 10);
    preview();
    render_image.flags[1 * 10 + 1] = 7;
    render_image.depth[1 * 10 + 1] = 99;
    fake_shell::at_pump(1, [] { refresh = 1; });
    refine();
    EXPECT_EQ(fake_shell::pump_calls, 1);
    EXPECT_EQ(at(render_image.flags, 1, 1), 7u);
    EXPECT_EQ(at(render_image.depth, 1, 1), 0u);
    EXPECT_EQ(at(render_image.color, 1, 1), 0x204060u);
    EXPECT_EQ(static_cast<uint32_t*>(screen->pixels)[11], 0x204060u);

    // A resize inside the pump, refresh cleared again: the pass still ends,
    // and the preview goes into the new buffers (the sanitizers would see a
    // write into the old ones).
    fake_shell::reset();
    fake_shell::make_buffers(10, 10);
    refresh = 0;
    fake_shell::at_pump(2, [] {
        fake_shell::replace_buffers(13, 11);
        refresh = 0;
    });
    refine();
    EXPECT_EQ(fake_shell::pump_calls, 2);
    ASSERT_EQ(render_image.width, 13u);
    for (uint32_t i = 0; i < 13 * 11; ++i) EXPECT_EQ(render_image.color[i], 0x204060u) << i;
}

}  // namespace

namespace {

TEST_F(CuberilleTest, NestedRenderInsideAPumpLeavesTheRunningPassIntact)
{
    // Per-ray and per-pass values are locals: a whole render of another
    // target and camera run from inside a pump changes nothing of the pass
    // that pumped.
    fixtures::make_grid(5, 3, 7,
                        [](uint32_t x, uint32_t y, uint32_t z) { return (x + y + z) % 3 == 0 ? 5u : 0u; });
    tf.opacity[5] = 1.0f;
    tf.colors[5] = 0x3377bb;
    cuberille_light_model = 1;
    fake_shell::make_buffers(12, 10);
    set_camera({2.2f, 1.4f, -4.0f});
    refine();
    const std::vector<uint32_t> undisturbed(render_image.color, render_image.color + 12 * 8);

    std::fill_n(render_image.color, 12 * 8, 0u);
    fake_shell::at_pump(2, [] {
        std::vector<uint32_t> color(9 * 7), depth(9 * 7);
        std::vector<uint8_t> flags(9 * 7);
        RenderImage other{9, 7, color.data(), depth.data(), flags.data()};
        const float p[3] = {7, -3, 9}, f[3] = {-1, 0.5f, -1}, u[3] = {0.1f, 0.2f, 0}, s[3] = {0, 0.1f, 0.3f};
        render_cuberille_preview(&other, volume, p, f, u, s);
        render_cuberille_refine(&other, volume, p, f, u, s);
        refresh = 0;
    });
    refine();
    EXPECT_GT(fake_shell::pump_calls, 4);
    EXPECT_EQ(std::vector<uint32_t>(render_image.color, render_image.color + 12 * 8), undisturbed);
    int lit = 0;
    for (uint32_t c : undisturbed) lit += c != 0;
    EXPECT_GT(lit, 10);
}

}  // namespace

namespace {

TEST_F(CuberilleTest, ColourDialogDoesNotStopTheRefinement)
{
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 9u; });
    tf.opacity[9] = 1.0f;
    tf.colors[9] = 0x204060;
    fake_shell::make_buffers(6, 5);  // 6 x 4: rows 1 and 3 pump
    set_camera({2.5f, 1.5f, 3.5f});
    fake_shell::at_pump(1, [] { colorsel_open = 1; });
    refine();
    EXPECT_EQ(fake_shell::pump_calls, 2);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(static_cast<uint32_t*>(screen->pixels)[i], 0x204060u);
}

}  // namespace
