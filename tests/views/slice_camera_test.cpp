/*
 * Tests the headless slice camera: resetting it after a load, rebuilding its frame from
 * `slice_normal` with `update_slice_camera`, and moving it with `move_slice_camera`. Each test
 * builds a grid through `fixtures::make_grid`, writes the shared slice globals, makes one call and
 * reads the globals back. Every call that places the camera must also copy the eye and frame into
 * `ipos`, `ifor`, `iup` and `istr`, and the tests check that those copies match exactly. The
 * fixture resets the fake shell and settings before each test and frees the grid after it.
 */
#include "views/slice_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/frame.h"
#include "common/settings.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "volume/grid.h"

namespace {

constexpr float HALF_SQRT2 = 0.70710677f;  // sqrt(1/2) in single precision

void set3(float v[3], float x, float y, float z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// A tolerance of 0 makes `EXPECT_NEAR` demand the exact value, which the tests use for
// axis-aligned results.
void expect_vec(const float v[3], float x, float y, float z, float tol, const char* what)
{
    EXPECT_NEAR(v[0], x, tol) << what;
    EXPECT_NEAR(v[1], y, tol) << what;
    EXPECT_NEAR(v[2], z, tol) << what;
}

// Uses `EXPECT_EQ`, so a mirrored copy must hold exactly the camera's value; a NaN in either array
// always fails.
void expect_same(const float a[3], const float b[3], const char* what)
{
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]) << what << " component " << i;
}

// Accumulates in double so that the 1e-6 orthogonality checks measure the camera's float error and
// not the rounding of this sum.
double dot(const float a[3], const float b[3])
{
    return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// `SetUp` restores the fake shell and settings so globals written by one test cannot leak into the
// next, and `TearDown` frees the grid from `make_grid`.
class SliceCamera : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fake_shell::reset();
        reset_settings();
    }
    void TearDown() override { fixtures::clear_grid(); }

    // The headless part of the reset after a load (the panel's sliders aside).
    static void reset_after_load()
    {
        reset_slice_settings();
        reset_slice_camera();
    }
};

TEST_F(SliceCamera, ResetAfterLoadFollowsTheExtents)
{
    struct Case {
        uint32_t dx, dy, dz;
        uint32_t ix, iy, iz;
        double slider_xy, slider_xz, slider_yz;
        float eye_x, eye_y, eye_z;
    } cases[] = {
        {64, 32, 16, 32, 16, 8, 8.5 / 15, 16.5 / 31, 32.5 / 63, -224.0f, 16.0f, 8.0f},
        {5, 3, 7, 2, 1, 3, 3.5 / 6, 1.5 / 2, 2.5 / 4, -254.0f, 1.0f, 3.0f},
        // A one-voxel extent has only index 0; its slider sits at the top
        // instead of at an infinite value.
        {1, 2, 1, 0, 1, 0, 1.0, 1.5 / 1, 1.0, -256.0f, 1.0f, 0.0f},
    };
    // Each case first writes non-default values, so every expectation below shows the reset's own
    // effect.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "x" << c.dy << "x" << c.dz);
        fixtures::make_grid(c.dx, c.dy, c.dz, [](uint32_t, uint32_t, uint32_t) { return 1000u; });
        slice_orientation = 3;
        slice_plane_d = 9.0f;
        slice_recenter = 0;
        slice_filter = 0;
        slice_use_tf = 1;
        set3(slice_normal, 0.0f, 0.0f, 1.0f);
        reset_after_load();

        EXPECT_EQ(slice_orientation, 0);
        EXPECT_EQ(slice_plane_d, 0.0f);
        EXPECT_EQ(slice_recenter, 1);
        EXPECT_EQ(slice_filter, 1);
        EXPECT_EQ(slice_use_tf, 1) << "the transfer-function option survives a load";
        // The reset zoom of 256 is why every eye below sits 256 before the volume centre on x.
        EXPECT_EQ(slice_zoom, 256.0f);
        EXPECT_EQ(slice_x, c.ix);
        EXPECT_EQ(slice_y, c.iy);
        EXPECT_EQ(slice_z, c.iz);
        // Slider value is (index + 0.5) / (extent - 1); for 64x32x16, z index 8 gives 8.5 / 15.
        // Extent 1 would divide by zero, so that case expects 1.0, while y with extent 2 gives 1.5
        // and is clamped only by the handler check below.
        EXPECT_DOUBLE_EQ(slice_slider_value(slice_z, dim_z), c.slider_xy);
        EXPECT_DOUBLE_EQ(slice_slider_value(slice_y, dim_y), c.slider_xz);
        EXPECT_DOUBLE_EQ(slice_slider_value(slice_x, dim_x), c.slider_yz);
        // The slider handler takes the index back as trunc(value * (extent - 1)).
        EXPECT_EQ(static_cast<uint32_t>(std::min(1.0, c.slider_yz) * double(c.dx - 1u)), c.ix);

        // Zero tolerance: the reset frame is exactly the x axis, with up (0, -r, r) and right (0,
        // r, r), r = sqrt(1/2).
        expect_vec(slice_normal, 1.0f, 0.0f, 0.0f, 0.0f, "normal");
        expect_vec(slice_dir, 1.0f, 0.0f, 0.0f, 0.0f, "dir");
        expect_vec(slice_up, 0.0f, -HALF_SQRT2, HALF_SQRT2, 0.0f, "up");
        expect_vec(slice_right, 0.0f, HALF_SQRT2, HALF_SQRT2, 0.0f, "right");
        // Eye is (dx/2 - 256, dy/2, dz/2) with integer halves, for example (32 - 256, 16, 8) =
        // (-224, 16, 8) for 64x32x16.
        expect_vec(slice_origin, c.eye_x, c.eye_y, c.eye_z, 0.0f, "eye");
        expect_same(ipos, slice_origin, "ipos");
        expect_same(ifor, slice_dir, "ifor");
        expect_same(iup, slice_up, "iup");
        expect_same(istr, slice_right, "istr");
    }
}

// With no grid the extents are 0, so the index stays 0 and extent - 1 wraps to 4294967295 in
// unsigned arithmetic, giving the slider 0.5 / 4294967295; the eye is the zero centre minus zoom
// 256 on x.
TEST_F(SliceCamera, ResetBeforeAnyVolume)
{
    reset_after_load();
    EXPECT_EQ(slice_x, 0u);
    EXPECT_EQ(slice_y, 0u);
    EXPECT_EQ(slice_z, 0u);
    EXPECT_DOUBLE_EQ(slice_slider_value(slice_z, dim_z), 0.5 / 4294967295.0);
    expect_vec(slice_origin, -256.0f, 0.0f, 0.0f, 0.0f, "eye");
}

// The fallback depends on each component's magnitude and not on the vector's length. (0.004,
// -0.004, 0.004) has length about 0.0069 yet becomes the x axis, while (0, -0.005, 0) reaches
// 0.005, is kept and is normalised to (0, -1, 0).
TEST_F(SliceCamera, NearlyZeroNormalBecomesTheXAxis)
{
    struct Case {
        float n[3];
        float want[3];
    } cases[] = {
        {{0.004f, -0.004f, 0.004f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, -0.0049f}, {1.0f, 0.0f, 0.0f}},
        {{0.005f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, -0.005f, 0.0f}, {0.0f, -1.0f, 0.0f}},
        {{0.0f, 3.0f, 4.0f}, {0.0f, 0.6f, 0.8f}},
        {{0.004f, 0.0f, -0.006f}, {0.5547002f, 0.0f, -0.8320503f}},
    };
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    slice_zoom = 256.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n[0] << "," << c.n[1] << "," << c.n[2]);
        set3(slice_normal, c.n[0], c.n[1], c.n[2]);
        update_slice_camera();
        expect_vec(slice_normal, c.want[0], c.want[1], c.want[2], 1e-6f, "normal");
        // The view direction is always the normal after normalisation, so the two must be
        // identical.
        expect_same(slice_dir, slice_normal, "dir");
    }
}

// The frame must be right-handed with the normal as view direction
// (right x up = dir), both axes in the plane, and right must follow the span
// vector h, whose two non-dominant components are equal and positive.
TEST_F(SliceCamera, FrameSpansThePlaneAlongTheDominantAxisSpan)
{
    // `dominant` is the index of the largest absolute component; on ties the lower index wins, so
    // (0.5, 0.5, 0.5) picks x.
    struct Case {
        float n[3];
        float d;
        int dominant;
    } cases[] = {
        {{0.6f, 0.6f, 0.529f}, 0.0f, 0},  // x wins its tie with y
        {{0.3f, 0.6f, 0.6f}, 0.0f, 1},    // y wins its tie with z
        {{0.2f, -0.3f, -0.9f}, 12.5f, 2}, {{-1.0f, 0.2f, 0.1f}, -40.0f, 0}, {{0.5f, 0.5f, 0.5f}, 3.0f, 0},
    };
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    slice_zoom = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n[0] << "," << c.n[1] << "," << c.n[2] << " d " << c.d);
        set3(slice_normal, c.n[0], c.n[1], c.n[2]);
        slice_plane_d = c.d;
        update_slice_camera();

        const double len =
            std::sqrt(double(c.n[0]) * c.n[0] + double(c.n[1]) * c.n[1] + double(c.n[2]) * c.n[2]);
        const double n[3] = {c.n[0] / len, c.n[1] / len, c.n[2] / len};
        expect_vec(slice_dir, n[0], n[1], n[2], 1e-6f, "dir");

        // h: from the plane point with both other coordinates -1 to the one with +1.
        const int a = c.dominant == 0 ? 1 : 0;
        const int b = c.dominant == 2 ? 1 : 2;
        double h[3];
        h[a] = 2.0;
        h[b] = 2.0;
        // Chosen so that n . h = 0, that is 2 n[a] + 2 n[b] + n[dom] h[dom] = 0. For (0.6, 0.6,
        // 0.529) this gives h = (-2 * 1.129 / 0.6, 2, 2), about (-3.76, 2, 2).
        h[c.dominant] = -2.0 * (n[a] + n[b]) / n[c.dominant];
        const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        expect_vec(slice_right, h[0] / hl, h[1] / hl, h[2] / hl, 1e-5f, "right along h");

        // Together with the unit check on right above, these make right and up an orthonormal pair
        // inside the plane.
        EXPECT_NEAR(dot(slice_right, slice_dir), 0.0, 1e-6);
        EXPECT_NEAR(dot(slice_up, slice_dir), 0.0, 1e-6);
        EXPECT_NEAR(dot(slice_up, slice_up), 1.0, 1e-6);
        const double rxu[3] = {double(slice_right[1]) * slice_up[2] - double(slice_right[2]) * slice_up[1],
                               double(slice_right[2]) * slice_up[0] - double(slice_right[0]) * slice_up[2],
                               double(slice_right[0]) * slice_up[1] - double(slice_right[1]) * slice_up[0]};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(rxu[i], n[i], 1e-6) << "right x up, component " << i;

        // Eye: volume centre (2, 1, 3) pulled back by d + zoom along the normal.
        const double back = c.d + 100.0;
        expect_vec(slice_origin, 2.0 - back * n[0], 1.0 - back * n[1], 3.0 - back * n[2], 1e-4f, "eye");
        expect_same(ipos, slice_origin, "ipos");
        expect_same(ifor, slice_dir, "ifor");
        expect_same(iup, slice_up, "iup");
        expect_same(istr, slice_right, "istr");
    }
}

// A normal that cannot be normalised (a NaN, or a length beyond float's range
// that would normalise to zero) leaves the normal and the whole camera as
// they were.
TEST_F(SliceCamera, UnusableNormalChangesNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 3e38 squared overflows float to infinity, so this length is infinite and normalising would
    // give zero.
    const float bad[][3] = {{nan, 0.0f, 0.0f}, {0.0f, inf, 1.0f}, {3e38f, 3e38f, 0.0f}, {nan, nan, nan}};
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    slice_zoom = 256.0f;
    for (const auto& n : bad) {
        // Distinct known values are written before every call, so any write by
        // `update_slice_camera` shows up as a change.
        set3(slice_origin, 1.0f, 2.0f, 3.0f);
        set3(slice_dir, 0.0f, 1.0f, 0.0f);
        set3(slice_right, 1.0f, 0.0f, 0.0f);
        set3(slice_up, 0.0f, 0.0f, 1.0f);
        set3(ipos, 7.0f, 8.0f, 9.0f);
        set3(slice_normal, n[0], n[1], n[2]);
        update_slice_camera();
        for (int i = 0; i < 3; ++i) {
            // NaN never compares equal, so a NaN component is checked with `isnan` instead of
            // `EXPECT_EQ`.
            if (std::isnan(n[i]))
                EXPECT_TRUE(std::isnan(slice_normal[i]));
            else
                EXPECT_EQ(slice_normal[i], n[i]);
        }
        expect_vec(slice_origin, 1.0f, 2.0f, 3.0f, 0.0f, "eye");
        expect_vec(slice_dir, 0.0f, 1.0f, 0.0f, 0.0f, "dir");
        expect_vec(slice_right, 1.0f, 0.0f, 0.0f, 0.0f, "right");
        expect_vec(slice_up, 0.0f, 0.0f, 1.0f, 0.0f, "up");
        expect_vec(ipos, 7.0f, 8.0f, 9.0f, 0.0f, "ipos");
    }
}

TEST_F(SliceCamera, MoveRecentresOrStepsAlongTheViewDirection)
{
    struct Case {
        int32_t recenter;
        float delta;
        float eye[3];
    } cases[] = {
        // Re-centred: c - (zoom + d) * dir = (2, 1, 3) - 50 * (0, 0.6, 0.8), whatever delta.
        {1, 5.0f, {2.0f, -29.0f, -37.0f}},
        {1, -3.0f, {2.0f, -29.0f, -37.0f}},
        // Not re-centred: eye - delta * dir from (10, 20, 30).
        {0, -3.0f, {10.0f, 21.8f, 32.4f}},
        {0, 5.0f, {10.0f, 17.0f, 26.0f}},
        {0, 0.0f, {10.0f, 20.0f, 30.0f}},
    };
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "recenter " << c.recenter << " delta " << c.delta);
        slice_recenter = c.recenter;
        slice_zoom = 40.0f;
        slice_plane_d = 10.0f;
        set3(slice_dir, 0.0f, 0.6f, 0.8f);
        set3(slice_origin, 10.0f, 20.0f, 30.0f);
        set3(slice_right, 1.0f, 0.0f, 0.0f);
        set3(slice_up, 0.0f, -0.8f, 0.6f);
        // Odd values in `ifor`, `iup` and `istr` show that a move copies only the eye into `ipos`
        // and leaves the other mirrors unchanged.
        set3(ifor, 0.25f, 0.5f, 0.75f);
        set3(iup, 1.5f, 2.5f, 3.5f);
        set3(istr, -1.0f, -2.0f, -3.0f);
        // With re-centring on, delta is ignored; otherwise the eye moves by -delta * dir. For
        // delta -3 that gives 20 + 1.8 = 21.8 on y and 30 + 2.4 = 32.4 on z.
        move_slice_camera(c.delta);
        expect_vec(slice_origin, c.eye[0], c.eye[1], c.eye[2], 1e-5f, "eye");
        expect_same(ipos, slice_origin, "ipos");
        expect_vec(slice_dir, 0.0f, 0.6f, 0.8f, 0.0f, "dir untouched");
        expect_vec(slice_right, 1.0f, 0.0f, 0.0f, 0.0f, "right untouched");
        expect_vec(slice_up, 0.0f, -0.8f, 0.6f, 0.0f, "up untouched");
        expect_vec(ifor, 0.25f, 0.5f, 0.75f, 0.0f, "ifor untouched");
        expect_vec(iup, 1.5f, 2.5f, 3.5f, 0.0f, "iup untouched");
        expect_vec(istr, -1.0f, -2.0f, -3.0f, 0.0f, "istr untouched");
    }
}

}  // namespace
