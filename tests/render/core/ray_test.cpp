#include "render/core/ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core_fixture.h"

namespace {

using core_test::CoreTest;

class RayTest : public CoreTest {
  protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    }
};

struct EntryCase {
    const char* what;
    float origin[3];
    float dir[3];
    int result;
    float entry[3];
};

TEST_F(RayTest, EnterBoxTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const EntryCase cases[] = {
        {"near x face", {-2, 1, 3}, {1, 0.25f, 0.5f}, 1, {0, 1.5f, 4}},
        {"far x face enters on layer dim-1", {9, 1, 3}, {-2, 0.5f, 0}, 1, {4, 2.25f, 3}},
        // The far face's distance counts to plane 5: 1.60 beats the y face's
        // 1.89, which would win if it were measured to plane 4 (2.36).
        {"far face distance to the box face", {6, -1, 3}, {-1, 0.625f, 0}, 1, {4, 0.25f, 3}},
        {"near y face", {2, -1, 3}, {0, 0.5f, 0.25f}, 1, {2, 0, 3.5f}},
        {"near z face", {1, 1, -3}, {0.5f, 0.25f, 1.5f}, 1, {2, 1.5f, 0}},
        // Equal distances through an edge: x is kept; the y face would write
        // (1.19e-7, 0, 3).
        {"edge tie keeps x", {-1.75f, -1.75f, 3}, {1.625f, 1.625f, 0}, 1, {0, 1.1920929e-07f, 3}},
        {"in-face coordinate equal to the extent", {-1, 3, 7}, {1, 0, 0}, 1, {0, 3, 7}},
        {"just past the extent misses", {-1, 3.001f, 2}, {1, 0, 0}, 0, {0, 0, 0}},
        {"zero component below the box offers no face", {-1, -1, 2}, {0, 1, 0}, 0, {0, 0, 0}},
        {"-0.0 component below the box offers no face", {-1, -1, 2}, {-0.0f, 1, 0}, 0, {0, 0, 0}},
        {"pointing away", {-1, 1, 1}, {-1, 0, 0}, 0, {0, 0, 0}},
        {"origin inside on every axis", {2, 1, 3}, {1, 1, 1}, 0, {0, 0, 0}},
        {"origin in the last layer offers no far face", {4.5f, 1, 3}, {-1, 0, 0}, 0, {0, 0, 0}},
        {"NaN origin", {nan, 1, 3}, {1, 0, 0}, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float entry[3] = {-7, -7, -7};
        EXPECT_EQ(ray_enter_box(c.dir, c.origin, entry), c.result);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(entry[a], c.result ? c.entry[a] : -7.0f) << "axis " << a;
    }
}

TEST_F(RayTest, EyeInsideIncludesBothFaces)
{
    struct Case {
        float pos[3];
        bool inside;
    } cases[] = {
        {{0, 0, 0}, true},
        {{5, 3, 7}, true},
        {{2.5f, 1.5f, 3.5f}, true},
        {{-0.0001f, 1, 1}, false},
        {{1, 3.0001f, 1}, false},
        {{1, 1, 7.001f}, false},
        {{std::numeric_limits<float>::quiet_NaN(), 1, 1}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(camera_inside_volume(c.pos), c.inside) << c.pos[0] << " " << c.pos[1] << " " << c.pos[2];
        const float zero[3] = {0, 0, 1};
        const Camera cam{c.pos, zero, zero, zero};
        EXPECT_EQ(ray_origin(cam).inside, c.inside);
    }
}

TEST_F(RayTest, RayStartUsesEyeInsideAndEntryOutside)
{
    const RayOrigin inside{true, {1.5f, 2.5f, 3.5f}, {5, 3, 7}};
    const float dir[3] = {1, 0, 0};
    float start[3];
    ASSERT_TRUE(ray_start(inside, dir, start));
    EXPECT_EQ(start[0], 1.5f);
    EXPECT_EQ(start[2], 3.5f);
    const RayOrigin outside{false, {-2, 1, 3}, {5, 3, 7}};
    const float into[3] = {1, 0.25f, 0.5f};
    ASSERT_TRUE(ray_start(outside, into, start));
    EXPECT_EQ(start[0], 0.0f);
    EXPECT_EQ(start[1], 1.5f);
    EXPECT_EQ(start[2], 4.0f);
    const float away[3] = {-1, 0, 0};
    EXPECT_FALSE(ray_start(outside, away, start));
}

// A ray starts in the box its origin was taken with, whatever the grid's
// extents are by the time it is traced (a worker may trace it while a pump
// loads other data).
TEST_F(RayTest, RayStartUsesTheExtentsOfItsOrigin)
{
    const float eye[3] = {-2, 1, 3}, fwd[3] = {1, 0, 0}, up[3] = {0, 1, 0}, str[3] = {0, 0, 1};
    const RayOrigin origin = ray_origin(Camera{eye, fwd, up, str});
    // Enters the far x face of a box 3 voxels high, not of one 1 voxel high.
    const float dir[3] = {1, 0.25f, 0};
    float start[3];
    fixtures::make_grid(5, 1, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    ASSERT_TRUE(ray_start(origin, dir, start));
    EXPECT_EQ(start[0], 0.0f);
    EXPECT_EQ(start[1], 1.5f);
    float entry[3];
    EXPECT_EQ(ray_enter_box(dir, eye, entry), 0) << "the new box is missed";
}

TEST_F(RayTest, PixelDirectionsOfTheDefaultImage)
{
    fake_shell::make_buffers(512, 512);
    ASSERT_EQ(render_image.height, 409u);
    const float pos[3] = {0, 0, 0}, fwd[3] = {0, 0, 1}, up[3] = {0, 1, 0}, str[3] = {1, 0, 0};
    const Camera cam{pos, fwd, up, str};
    float d[3];
    first_pixel_dir(cam, d);
    EXPECT_FLOAT_EQ(d[0], -256.0f / 409.0f);
    EXPECT_EQ(d[1], -0.5f);
    EXPECT_EQ(d[2], 1.0f);
    float step[3];
    pixel_spacing_step(str, 8.0f, step);
    EXPECT_EQ(step[0], 8.0f * (1.0f / 409.0f));
    EXPECT_EQ(step[1], 0.0f);
    // A power-of-two spacing scales the unit step exactly, so preview levels
    // and refinements walk the same lattice.
    float unit[3];
    pixel_spacing_step(str, 1.0f, unit);
    EXPECT_EQ(step[0], unit[0] * 8.0f);
}

}  // namespace
