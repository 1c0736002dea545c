#include "render/core/face_sample.h"

#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"

namespace {

using core_test::CoreTest;
using core_test::TfTables;

// Density and occlusion linear in x, y, z, so the bilinear blend on a face is
// the linear function at the crossing point: an independent expectation.
uint32_t density_at(uint32_t x, uint32_t y, uint32_t z)
{
    return 1 + 7 * x + 50 * y + 300 * z;
}
uint32_t occlusion_at(uint32_t x, uint32_t y, uint32_t z)
{
    return 10 + 20 * x + 3 * y + z;
}

// The n-th visit (0 = start voxel) of a ray.
struct Visit {
    bool found = false;
    VoxelWalk walk;
};

Visit nth_visit(const float s[3], const float d[3], int n, int64_t t0 = 0)
{
    Visit out;
    const GridView g = current_grid(volume);
    VoxelWalk w;
    if (!begin_walk(w, g, s, d, s, t0)) return out;
    int k = 0;
    voxel_walk<StepLimit::refine>(w, g, 1000, [&](const VoxelWalk& v) {
        if (k++ < n) return false;
        out.found = true;
        out.walk = v;
        return true;
    });
    return out;
}

class FaceSampleTest : public CoreTest {
  protected:
    std::vector<Gradient> grads;
    void SetUp() override
    {
        CoreTest::SetUp();
        fixtures::make_grid(5, 3, 7, [](uint32_t x, uint32_t y, uint32_t z) {
            return density_at(x, y, z) | (occlusion_at(x, y, z) << 16);
        });
        grads.resize(5 * 3 * 7);
        for (uint32_t x = 0; x < 5; ++x)
            for (uint32_t y = 0; y < 3; ++y)
                for (uint32_t z = 0; z < 7; ++z)
                    grads[voxel_index(x, y, z)] = {float(x), float(y), float(z), 0.125f * float(x + y + z)};
        // Lent, so the release a new grid makes never frees them.
        core_test::show_gradients(grads.data());
    }
};

TEST_F(FaceSampleTest, RefusalKindsAndLinearValues)
{
    struct Case {
        const char* what;
        float start[3];
        float dir[3];
        int visit;
        int64_t t0;
        FaceRefusal refusal;
        float at[3];  // the crossing point on the sampled layer, for accepted samples
    } cases[] = {
        // x crossing at t = 2048: p = (1, 0.625, 0.5625) on layer x = 1.
        {"x rule", {0.5f, 0.5f, 0.5f}, {1, 0.25f, 0.125f}, 1, 0, FaceRefusal::none, {1, 0.625f, 0.5625f}},
        // The start voxel counts as a z crossing; at z = 0 going up the voxel
        // behind the face is outside.
        {"start voxel on the bottom layer",
         {0.5f, 0.5f, 0.5f},
         {1, 0.25f, 0.125f},
         0,
         0,
         FaceRefusal::layer,
         {}},
        {"start voxel samples its own z layer",
         {0.5f, 0.5f, 2.5f},
         {1, 0.25f, 0.125f},
         0,
         0,
         FaceRefusal::none,
         {0.5f, 0.5f, 2}},
        // Going down, the layer is the one just left: z = 6 after the step
        // into z = 5 at t = 2048, p = (0.55, 0.55).
        {"negative direction samples the layer left",
         {0.5f, 0.5f, 6.5f},
         {0.1f, 0.1f, -1},
         1,
         0,
         FaceRefusal::none,
         {0.55f, 0.55f, 6}},
        {"negative direction at the top layer",
         {0.5f, 0.5f, 6.5f},
         {0.1f, 0.1f, -1},
         0,
         0,
         FaceRefusal::layer,
         {}},
        {"in-face index at the last y row",
         {0.5f, 2.5f, 0.5f},
         {1, 0.01f, 0.01f},
         1,
         0,
         FaceRefusal::in_face,
         {}},
        {"in-face index at the last z column",
         {0.5f, 0.5f, 6.5f},
         {1, 0.01f, 0.01f},
         1,
         0,
         FaceRefusal::in_face,
         {}},
        // A refinement's first visit samples about 1024 lengths out.
        {"far crossing point",
         {0.5f, 0.5f, 2.5f},
         {1, 0.25f, 0.125f},
         0,
         REFINE_START_T,
         FaceRefusal::in_face,
         {}},
        // Index test before layer test: both fail, the in-face refusal is reported.
        {"index test comes first", {0.5f, 2.5f, 0.5f}, {1, 0.25f, 0.125f}, 0, 0, FaceRefusal::in_face, {}},
    };
    const GridView g = current_grid(volume);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Visit v = nth_visit(c.start, c.dir, c.visit, c.t0);
        ASSERT_TRUE(v.found);
        SampleFields s{};
        constexpr unsigned all = SAMPLE_DENSITY | SAMPLE_OCCLUSION | SAMPLE_GRADIENT | SAMPLE_MAGNITUDE;
        ASSERT_EQ(face_sample<all>(v.walk, g, s), c.refusal);
        if (c.refusal != FaceRefusal::none) continue;
        const float x = c.at[0], y = c.at[1], z = c.at[2];
        EXPECT_NEAR(s.density, 1 + 7 * x + 50 * y + 300 * z, 2e-3f);
        EXPECT_NEAR(s.occlusion, 10 + 20 * x + 3 * y + z, 2e-4f);
        EXPECT_NEAR(s.gx, x, 1e-5f);
        EXPECT_NEAR(s.gy, y, 1e-5f);
        EXPECT_NEAR(s.gz, z, 1e-5f);
        EXPECT_NEAR(s.magnitude, 0.125f * (x + y + z), 1e-5f);
    }
}

TEST_F(FaceSampleTest, XRuleValueIsExact)
{
    const float s[3] = {0.5f, 0.5f, 0.5f};
    const float d[3] = {1, 0.25f, 0.125f};
    const Visit v = nth_visit(s, d, 1);
    ASSERT_TRUE(v.found);
    EXPECT_EQ(v.walk.face, 1);
    EXPECT_EQ(v.walk.t, 2048);
    SampleFields out{};
    ASSERT_EQ(face_sample<SAMPLE_DENSITY>(v.walk, current_grid(volume), out), FaceRefusal::none);
    // (8*.375 + 58*.625)*.4375 + (308*.375 + 358*.625)*.5625, all exact.
    EXPECT_EQ(out.density, 208.0f);
}

TEST_F(FaceSampleTest, OnlyRequestedFieldsAreWritten)
{
    const float s[3] = {0.5f, 0.5f, 0.5f};
    const float d[3] = {1, 0.25f, 0.125f};
    const Visit v = nth_visit(s, d, 1);
    ASSERT_TRUE(v.found);
    SampleFields out{-7, -7, -7, 0xdeadbeef, -7, -7, -7, -7};
    ASSERT_EQ(face_sample<SAMPLE_OCCLUSION | SAMPLE_MAGNITUDE>(v.walk, current_grid(volume), out),
              FaceRefusal::none);
    EXPECT_EQ(out.density, -7);
    EXPECT_EQ(out.opacity, -7);
    EXPECT_EQ(out.color, 0xdeadbeefu);
    EXPECT_EQ(out.gx, -7);
    EXPECT_NE(out.occlusion, -7);
    EXPECT_NE(out.magnitude, -7);
}

TEST_F(FaceSampleTest, ColourAndOpacityClassifyCornersFirst)
{
    TfTables tf;
    // Density depends on y only: 1 at y = 0, 2 at y = 1, 3 at y = 2.
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t y, uint32_t) { return 1 + y; });
    tf.colors[1] = 0x000000;
    tf.colors[2] = 0x0000ff;
    tf.colors[3] = 0x0000ff;
    tf.opacity[1] = 0.25f;
    tf.opacity[2] = 1.0f;
    tf.opacity[3] = 1.0f;
    const GridView g = current_grid(volume);
    // x crossing at t = 2048 with p_y = 0.25 + 0.5 * 0.5 = 0.5.
    const float s[3] = {0.5f, 0.25f, 0.5f};
    const float d[3] = {1, 0.5f, 0.125f};
    const Visit v = nth_visit(s, d, 1);
    ASSERT_TRUE(v.found);
    ASSERT_EQ(v.walk.face, 1);
    SampleFields out{};
    ASSERT_EQ((face_sample<SAMPLE_COLOR | SAMPLE_OPACITY>(v.walk, g, out)), FaceRefusal::none);
    EXPECT_EQ(out.color, 0x00007fu);  // 255 * 16383 >> 15
    EXPECT_EQ(out.opacity, 0.625f);
    // Equal corner colours come out exactly, whatever the fractions.
    tf.colors[1] = tf.colors[2] = 0x123456;
    ASSERT_EQ((face_sample<SAMPLE_COLOR>(v.walk, g, out)), FaceRefusal::none);
    EXPECT_EQ(out.color, 0x123456u);
}

}  // namespace
