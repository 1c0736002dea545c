/*
 * Checks the three cut-view intersection routines against tables of rays with hand-computed
 * answers: the volume box, the cut plane with its disc, and the cut sphere. The fixture claims 4 x
 * 6 x 8 extents without a grid and sets the squared diagonal to 100. Each table row names its
 * case, and the loops report that name on any failure. Separate tests pin the miss-distance
 * cut-off, where a hit at the limit counts as a miss.
 */
#include "views/cut_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/settings.h"
#include "support/volumes.h"
#include "volume/grid.h"

namespace {

// The box is 4 x 6 x 8: every extent differs, so a face taken for another
// one shows in its distance.
class CutGeometry : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_settings();
        fixtures::claim_extents(4, 6, 8);
        // The plane cases use this as the disc's squared radius. (6, 8) on the plane gives 36 + 64
        // = 100, exactly on the rim, which counts as a miss.
        volume_diagonal_sq = 100.0f;
        eye_inside_volume = 0;
    }
    void TearDown() override
    {
        // Zero extents, so later tests do not see the claimed box with no grid behind it.
        fixtures::claim_extents(0, 0, 0);
        volume_diagonal_sq = 0.0f;
        eye_inside_volume = 0;
        reset_settings();
    }
};

// Face codes as the cases use them: 1 x = 0, 2 x = dim, 3 y = dim, 4 y = 0, 5 z = 0, 6 z = dim,
// and 0 for a miss. dist is a Euclidean distance, not a ray parameter.
struct BoxCase {
    const char* what;
    int32_t inside;
    float origin[3];
    float dir[3];
    int face;
    float dist;
};

TEST_F(CutGeometry, BoxFacesFromOutsideAndInside)
{
    const float miss = CUT_MISS_DISTANCE;
    // Examples: from (7, 3, 4) along -x the face x = 4 is 3 away. Along (1, 1, 0) from (1, 2, 3),
    // x reaches 4 at t = 3 before y reaches 6 at t = 4, giving 3*sqrt(2) = sqrt(18). With the
    // inside flag set, an origin at x = -2 looking along +x meets x = dim 6 away.
    const BoxCase cases[] = {
        // From outside only the faces turned towards the eye.
        {"x = 0 entered", 0, {-2, 3, 4}, {1, 0, 0}, 1, 2.0f},
        {"x = dim entered", 0, {7, 3, 4}, {-1, 0, 0}, 2, 3.0f},
        {"y = dim entered", 0, {2, 9, 4}, {0, -1, 0}, 3, 3.0f},
        {"y = 0 entered", 0, {2, -1, 4}, {0, 1, 0}, 4, 1.0f},
        {"z = 0 entered", 0, {2, 3, -5}, {0, 0, 1}, 5, 5.0f},
        {"z = dim entered", 0, {2, 3, 10}, {0, 0, -1}, 6, 2.0f},
        {"unnormalised direction, Euclidean distance", 0, {-2, 3, 4}, {0.5f, 0, 0}, 1, 2.0f},
        {"passes beside the box", 0, {-2, 7, 4}, {1, 0, 0}, 0, miss},
        {"turned away", 0, {-2, 3, 4}, {-1, 0, 0}, 0, miss},
        {"lies in a face plane, parallel to it", 0, {0, -1, 4}, {0, 1, 0}, 4, 1.0f},
        {"parallel to x = 0 outside it", 0, {-1, -1, 4}, {0, 1, 0}, 0, miss},
        // Through an edge both faces are met at one distance: the one tried first wins.
        {"edge x = 0 / y = 0", 0, {-2, -2, 4}, {1, 1, 0}, 1, std::sqrt(8.0f)},
        {"edge x = dim / y = 0", 0, {5, -1, 4}, {-1, 1, 0}, 2, std::sqrt(2.0f)},
        {"edge y = 0 / z = 0", 0, {2, -1, -1}, {0, 1, 1}, 4, std::sqrt(2.0f)},
        {"edge y = dim / z = 0", 0, {2, 7, -1}, {0, -1, 1}, 3, std::sqrt(2.0f)},
        {"grazes the far edge of x = 0", 0, {-2, 6, 8}, {1, 0, 0}, 1, 2.0f},
        // From inside only the faces ahead of the ray.
        {"x = 0 left", 1, {1, 2, 3}, {-1, 0, 0}, 1, 1.0f},
        {"x = dim left", 1, {1, 2, 3}, {1, 0, 0}, 2, 3.0f},
        {"y = dim left", 1, {1, 2, 3}, {0, 1, 0}, 3, 4.0f},
        {"y = 0 left", 1, {1, 2, 3}, {0, -1, 0}, 4, 2.0f},
        {"z = 0 left", 1, {1, 2, 3}, {0, 0, -1}, 5, 3.0f},
        {"z = dim left", 1, {1, 2, 3}, {0, 0, 1}, 6, 5.0f},
        {"oblique, nearest exit", 1, {1, 2, 3}, {1, 1, 0}, 2, std::sqrt(18.0f)},
        // An eye on a face plane counts as inside.
        {"on x = dim looking out", 1, {4, 2, 3}, {1, 0, 0}, 0, miss},
        {"on x = dim looking in", 1, {4, 2, 3}, {-1, 0, 0}, 1, 4.0f},
        {"on x = 0 looking out", 1, {0, 2, 3}, {-1, 0, 0}, 1, 0.0f},
        // The flag, not the origin, picks the column of the table.
        {"outside origin tried as inside", 1, {-2, 3, 4}, {1, 0, 0}, 2, 6.0f},
        {"inside origin tried as outside", 0, {1, 2, 3}, {1, 0, 0}, 0, miss},
    };
    for (const BoxCase& c : cases) {
        eye_inside_volume = c.inside;
        // No case expects a negative distance, so a call that leaves dist unwritten fails the
        // check.
        float dist = -1.0f;
        EXPECT_EQ(intersect_volume_box(c.dir, c.origin, dist), c.face) << c.what;
        EXPECT_FLOAT_EQ(dist, c.dist) << c.what;
    }
}

TEST_F(CutGeometry, BoxHitAtTheMissDistanceIsAMiss)
{
    // The origin is 2^22 from the face x = 0. One voxel nearer, the hit counts, so the cut-off
    // lies between 4194303 and 4194304.
    fixtures::claim_extents(16777216, dim_y, dim_z);
    const float at[3] = {-4194304.0f, 3, 4};
    const float before[3] = {-4194303.0f, 3, 4};
    const float dir[3] = {1, 0, 0};
    float dist = 0.0f;
    EXPECT_EQ(intersect_volume_box(dir, at, dist), 0);
    EXPECT_EQ(dist, CUT_MISS_DISTANCE);
    EXPECT_EQ(intersect_volume_box(dir, before, dist), 1);
    EXPECT_LT(dist, CUT_MISS_DISTANCE);
}

// result is 0 for a miss, 1 for a hit from outside, and -1 for a hit from inside the sphere.
struct ShapeCase {
    const char* what;
    float origin[3];
    float dir[3];
    int result;
    float t;
    float normal[3];  // expected on a hit
};

void expect_shape(int (*intersect)(const float*, const float*, float*, float&), const ShapeCase& c)
{
    // Both outputs are preset to values no case expects, so an output that is never written shows.
    // On a miss only t is checked.
    float n[3] = {7.0f, 7.0f, 7.0f};
    float t = -1.0f;
    EXPECT_EQ(intersect(c.dir, c.origin, n, t), c.result) << c.what;
    if (c.result == 0) {
        EXPECT_EQ(t, CUT_MISS_DISTANCE) << c.what;
        return;
    }
    EXPECT_FLOAT_EQ(t, c.t) << c.what;
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(n[a], c.normal[a]) << c.what << " axis " << a;
}

// The plane z = 3; its disc has radius 10 about (0, 0, 3).
TEST_F(CutGeometry, PlaneHitsAndMisses)
{
    // n·p + d = 0 with n = (0, 0, 1) and d = -3 is the plane z = 3. In the oblique case (3, 0, 4)
    // reaches it at parameter 0.75, which is 0.75*5 = 3.75 along the ray.
    cut_plane = {{0.0f, 0.0f, 1.0f}, -3.0f};
    const ShapeCase cases[] = {
        {"from below, unnormalised direction", {1, 1, 0}, {0, 0, 2}, 1, 3.0f, {0, 0, 1}},
        {"from above: the normal is not turned", {1, 1, 5}, {0, 0, -1}, 1, 2.0f, {0, 0, 1}},
        {"oblique", {0, 0, 0}, {3, 0, 4}, 1, 3.75f, {0, 0, 1}},
        {"parallel", {1, 1, 0}, {1, 0, 0}, 0, 0, {}},
        {"origin on the plane", {1, 1, 3}, {0, 0, 1}, 0, 0, {}},
        {"plane behind", {1, 1, 5}, {0, 0, 1}, 0, 0, {}},
        {"exactly on the rim", {6, 8, 0}, {0, 0, 1}, 0, 0, {}},
        {"just inside the rim", {6, 7.9f, 0}, {0, 0, 1}, 1, 3.0f, {0, 0, 1}},
        {"at the miss distance", {0, 0, -4194301.0f}, {0, 0, 1}, 0, 0, {}},
        {"just before the miss distance", {0, 0, -4194300.0f}, {0, 0, 1}, 1, 4194303.0f, {0, 0, 1}},
    };
    for (const ShapeCase& c : cases) expect_shape(intersect_cut_plane, c);
}

TEST_F(CutGeometry, PlaneMissLeavesTheNormalAloneAndNoDiscWithoutAVolume)
{
    cut_plane = {{0.0f, 0.0f, 1.0f}, -3.0f};
    const float origin[3] = {1, 1, 0};
    const float parallel[3] = {1, 0, 0};
    float n[3] = {7.0f, 8.0f, 9.0f};
    float t = 0.0f;
    EXPECT_EQ(intersect_cut_plane(parallel, origin, n, t), 0);
    EXPECT_EQ(n[0], 7.0f);
    EXPECT_EQ(n[1], 8.0f);
    EXPECT_EQ(n[2], 9.0f);

    // A zero diagonal leaves no disc, so even a straight hit 3 away is a miss, and t is set to the
    // miss distance.
    volume_diagonal_sq = 0.0f;
    const float up[3] = {0, 0, 1};
    EXPECT_EQ(intersect_cut_plane(up, origin, n, t), 0);
    EXPECT_EQ(t, CUT_MISS_DISTANCE);
}

// The sphere of radius 5 about (10, 0, 0).
TEST_F(CutGeometry, SphereHitsAndMisses)
{
    // In "just inside the tangent" the ray y = 4 enters at x = 7. The point minus the centre is
    // (-3, 4, 0), so the inward normal is (0.6, -0.8, 0).
    cut_sphere = {{10.0f, 0.0f, 0.0f}, 25.0f};
    const ShapeCase cases[] = {
        {"from outside: normal towards the centre", {0, 0, 0}, {2, 0, 0}, 1, 5.0f, {1, 0, 0}},
        {"from the other side", {20, 0, 0}, {-1, 0, 0}, 1, 5.0f, {-1, 0, 0}},
        {"tangent", {0, 5, 0}, {1, 0, 0}, 0, 0, {}},
        {"just inside the tangent", {0, 4, 0}, {1, 0, 0}, 1, 7.0f, {0.6f, -0.8f, 0}},
        {"wholly behind", {20, 0, 0}, {1, 0, 0}, 0, 0, {}},
        {"inside at the centre: far side, normal outwards", {10, 0, 0}, {0, 1, 0}, -1, 5.0f, {0, 1, 0}},
        {"inside off the centre", {12, 0, 0}, {-1, 0, 0}, -1, 7.0f, {-1, 0, 0}},
        {"on the surface, inwards", {5, 0, 0}, {1, 0, 0}, 1, 0.0f, {1, 0, 0}},
        {"on the surface, outwards", {5, 0, 0}, {-1, 0, 0}, 0, 0, {}},
    };
    for (const ShapeCase& c : cases) expect_shape(intersect_cut_sphere, c);
}

TEST_F(CutGeometry, SphereHitAtTheMissDistanceIsAMiss)
{
    const float origin[3] = {0, 0, 0};
    const float dir[3] = {1, 0, 0};
    // result follows ShapeCase: 0 for a miss, 1 for entering, and -1 for leaving from inside.
    struct Case {
        float center_x;
        float radius_sq;
        int result;
    };
    // Entering at 4194305, 4194304 and 4194303; leaving at 2^22 and 2^22 - 1.
    const Case cases[] = {{4194310.0f, 25.0f, 0},
                          {4194309.0f, 25.0f, 0},
                          {4194308.0f, 25.0f, 1},
                          {0.0f, 17592186044416.0f, 0},
                          {-1.0f, 17592186044416.0f, -1}};
    for (const Case& c : cases) {
        cut_sphere = {{c.center_x, 0.0f, 0.0f}, c.radius_sq};
        float n[3];
        float t = 0.0f;
        EXPECT_EQ(intersect_cut_sphere(dir, origin, n, t), c.result) << c.center_x;
        // On a miss t must be exactly the miss distance; on a hit it only has to lie below it.
        if (c.result == 0)
            EXPECT_EQ(t, CUT_MISS_DISTANCE) << c.center_x;
        else
            EXPECT_LT(t, CUT_MISS_DISTANCE) << c.center_x;
    }
}

}  // namespace
