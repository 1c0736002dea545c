// The trilinear surface refinements classify every sample from the compact
// density copy and read grid words and gradients only for the samples they
// composite: images must be the ones the grid alone gives, and each ray the
// one an uncached interpolation of every field gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/core/core_fixture.h"
#include "render/core/lighting.h"
#include "render/core/march_cell.h"
#include "render/core/voxel_walk.h"
#include "render/surface/surface.h"
#include "render/surface/surface_trilinear_kernel.h"
#include "support/fake_shell.h"
#include "volume/compact_density.h"
#include "volume/derived.h"

namespace {

using core_test::TfTablesTest;

// 21 x 19 x 23: blocks on both sides of every block face, the last partial.
constexpr uint32_t GX = 21, GY = 19, GZ = 23;

// A clear haze (opacity 0, not air) around two overlapping balls, a plate on
// a block's first layer and a voxel on a block's last layer; occlusion bytes
// vary so the post-shaded light depends on them.
uint32_t scene(uint32_t x, uint32_t y, uint32_t z)
{
    const uint32_t occ = ((x * 37 + y * 11 + z * 5) % 256) << OCCLUSION_SHIFT;
    const float dx = x - 9.0f, dy = y - 8.0f, dz = z - 11.0f;
    const float r2 = dx * dx + dy * dy + dz * dz;
    const float ex = x - 15.0f, ey = y - 13.0f, ez = z - 16.0f;
    const float s2 = ex * ex + ey * ey + ez * ez;
    uint32_t d = 300 + (x + 2 * y + 3 * z) % 150;
    if (r2 < 9.0f)
        d = 2000 + (x * 7 + z) % 300;
    else if (r2 < 30.0f)
        d = 900 + (x * 7 + y * 3 + z) % 400;
    else if (s2 < 12.0f)
        d = 1600 + y * 20;
    else if (x == 16 && y >= 2 && y <= 6 && z >= 3 && z <= 7)
        d = 2500;
    else if (x == 7 && y == 16 && z == 4)
        d = 1200;
    return d | occ;
}

class SurfaceBricksTest : public TfTablesTest {
  protected:
    void SetUp() override
    {
        TfTablesTest::SetUp();
        for (int d = 0; d < TF_SIZE; ++d) {
            tf->colors[d] = d < 1500 ? 0xd09060u + static_cast<uint32_t>(d % 64) : 0x40c0f0u;
            tf->opacity[d] = d < 700 ? 0.0f : (d < 1500 ? 0.05f + (d % 100) * 0.002f : 0.6f);
        }
        half_vector[0] = 0.0f, half_vector[1] = 0.6f, half_vector[2] = 0.8f;
        fixtures::make_grid(GX, GY, GZ, scene);
        compute_gradients();
        build_mipmap();
        isovalue = 1010;
        ics_thickness = 0.7f;
        use_occlusion = 1;
    }
};

// An eye below, before and left of the grid looking at its centre, so rays
// cross cells and blocks at every angle.
void look_obliquely()
{
    const float eye[3] = {-6.0f, -3.0f, -8.0f};
    const float centre[3] = {GX / 2.0f, GY / 2.0f, GZ / 2.0f};
    float len = 0.0f;
    for (int a = 0; a < 3; ++a) {
        ipos[a] = eye[a];
        ifor[a] = centre[a] - eye[a];
        len += ifor[a] * ifor[a];
    }
    for (float& f : ifor) f /= std::sqrt(len);
    const float across = std::sqrt(ifor[0] * ifor[0] + ifor[2] * ifor[2]);
    istr[0] = -ifor[2] / across, istr[1] = 0.0f, istr[2] = ifor[0] / across;
    iup[0] = istr[1] * ifor[2] - istr[2] * ifor[1];
    iup[1] = istr[2] * ifor[0] - istr[0] * ifor[2];
    iup[2] = istr[0] * ifor[1] - istr[1] * ifor[0];
    update_frame_view();
}

using Renderer = void (*)(RenderImage*, const VoxelWord*, const float*, const float*, const float*,
                          const float*);

struct Frame {
    std::vector<uint32_t> color;
    std::vector<uint32_t> depth;
};

Frame render_frame(Renderer refine)
{
    const size_t n = size_t{render_image.width} * render_image.height;
    std::fill_n(render_image.color, n, 0u);
    std::fill_n(render_image.depth, n, 0u);
    std::fill_n(render_image.flags, n, uint8_t{0});
    refine(&render_image, volume, ipos, ifor, iup, istr);
    return {std::vector<uint32_t>(render_image.color, render_image.color + n),
            std::vector<uint32_t>(render_image.depth, render_image.depth + n)};
}

// Whole refinements of both modes, lit before and after interpolation, with
// and without gradient-dependent opacity and the modified classification:
// the same pixels from the compact copy as from the grid alone.
TEST_F(SurfaceBricksTest, ImagesAsFromTheGridAlone)
{
    fake_shell::make_buffers(96, 96);
    look_obliquely();
    interpolation = 2;
    ASSERT_NE(compact_density_for(volume, dim_x, dim_y, dim_z).values, nullptr);
    struct Case {
        const char* name;
        Renderer refine;
        int32_t pre;
        float dependency;
        int32_t modified;
    };
    const Case cases[] = {
        {"boundary", render_rbs_refine_trilinear, 0, 0.0f, 0},
        {"boundary", render_rbs_refine_trilinear, 1, 0.0f, 0},
        {"boundary", render_rbs_refine_trilinear, 0, 0.8f, 0},
        {"boundary", render_rbs_refine_trilinear, 1, 0.8f, 0},
        {"boundary", render_rbs_refine_trilinear, 0, 0.8f, 1},
        {"boundary", render_rbs_refine_trilinear, 1, 0.0f, 1},
        {"boundary", render_rbs_refine_trilinear, 1, 3.0f, 1},
        {"contour", render_ics_refine_trilinear, 0, 0.0f, 0},
        {"contour", render_ics_refine_trilinear, 1, 0.0f, 0},
        {"contour", render_ics_refine_trilinear, 0, 0.0f, 1},
        {"contour", render_ics_refine_trilinear, 1, 0.0f, 1},
    };
    for (const float distance : {1.0f, 0.37f})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " pre " << c.pre << " dependency " << c.dependency
                                            << " modified " << c.modified << " distance " << distance);
            sample_distance = distance;
            pre_shading = c.pre;
            rbs_gradient_dependency = c.dependency;
            rbs_modified_classification = ics_modified_classification = c.modified;
            const Frame bricked = render_frame(c.refine);
            release_compact_density();
            const Frame plain = render_frame(c.refine);
            build_compact_density(volume, dim_x, dim_y, dim_z);
            EXPECT_EQ(bricked.color, plain.color);
            EXPECT_EQ(bricked.depth, plain.depth);
            // Enough of the image is lit for the comparison to mean something;
            // a boundary without gradient dependency is clear throughout.
            const auto lit =
                std::count_if(plain.color.begin(), plain.color.end(), [](uint32_t p) { return p != 0; });
            if (c.refine == render_ics_refine_trilinear || c.dependency > 0.0f)
                EXPECT_GT(lit, 800);
            else
                EXPECT_EQ(lit, 0);
        }
}

// The copy is what the classification reads: a copy that disagrees with the
// grid (one brick's value raised to an opaque density) changes the image.
TEST_F(SurfaceBricksTest, ClassificationReadsTheCopy)
{
    fake_shell::make_buffers(96, 96);
    look_obliquely();
    interpolation = 2;
    const DensityBricks b = compact_density_for(volume, dim_x, dim_y, dim_z);
    ASSERT_NE(b.values, nullptr);
    const Frame before = render_frame(render_rbs_refine_trilinear);
    // Cell (4, 4, 4) in the haze, the eye's side of the balls.
    uint16_t* value = const_cast<uint16_t*>(b.values) + brick_value_index(4, 4, 4, b.bricks_y, b.bricks_z);
    *value = 2500;
    const Frame after = render_frame(render_rbs_refine_trilinear);
    EXPECT_NE(before.color, after.color);
}

// Every field interpolated afresh at every sample, no cell cached: the ray
// the lazily loaded corners must give, lit after interpolation.
template <class Classifier>
RayComposite reference_ray(const GridView& g, const float start[3], const float dir[3])
{
    const Classifier classify = Classifier::from(core_test::settings_now(), tf_opacity);
    const Vec3 half{half_vector[0], half_vector[1], half_vector[2]};
    RayComposite acc{};
    const auto kernel = [&](const float* p, const uint32_t* i) {
        constexpr unsigned fields = SAMPLE_DENSITY | SAMPLE_OPACITY | SAMPLE_MAGNITUDE | SAMPLE_COLOR |
                                    SAMPLE_GRADIENT | SAMPLE_OCCLUSION;
        const SampleFields f = trilinear_sample<fields>(g, p, i);
        if (!(f.opacity > 0.0f)) return true;
        acc.met = true;
        const float alpha = classify(f.opacity, f.density, f.magnitude);
        if (!(alpha > 0.0f)) return true;
        const uint32_t lit = shade_sample<OcclusionForm::byte_scaled>(
            core_test::light_now(), f.color, normalize_floor({f.gx, f.gy, f.gz}), half, f.occlusion);
        return !composite_front_to_back(acc, lit, alpha);
    };
    trilinear_march(g, start, dir, sample_distance, march_sample_limit(max_ray_steps, sample_distance),
                    kernel);
    return acc;
}

template <class Classifier>
RayComposite kernel_ray(const GridView& g, const float start[3], const float dir[3])
{
    const Classifier classify = Classifier::from(core_test::settings_now(), tf_opacity);
    SurfaceTrilinearKernel<Classifier, false> k{
        g, classify, {half_vector[0], half_vector[1], half_vector[2]}, true, core_test::light_now()};
    trilinear_march(g, start, dir, sample_distance, march_sample_limit(max_ray_steps, sample_distance), k);
    return k.acc;
}

// Rays along and across the axes at distances below, at and above a voxel,
// so that consecutive samples share cells, move to neighbours and jump cells:
// each composites exactly as the uncached reference, whose samples read every
// field of their own cell.
TEST_F(SurfaceBricksTest, RaysAsAnUncachedInterpolation)
{
    rbs_gradient_dependency = 0.6f;
    const GridView g = current_grid(volume);
    ASSERT_NE(g.bricks.values, nullptr);
    const float dirs[][3] = {{1, 0, 0},       {0, 1, 0},           {0, 0, 1},          {0.3f, 0.4f, 1},
                             {1, 0.7f, 0.2f}, {-0.6f, 0.9f, 0.5f}, {-0.4f, -0.3f, -1}, {1, 1, 1}};
    size_t met = 0, total = 0;
    for (const float distance : {0.31f, 1.0f, 1.7f}) {
        sample_distance = distance;
        for (const auto& d : dirs)
            for (float a = 0.5f; a < 19.0f; a += 1.9f)
                for (float b = 0.25f; b < 21.0f; b += 2.3f) {
                    float start[3];
                    start[0] = d[0] < 0 ? GX - 0.01f : (d[0] > 0.9f ? 0.0f : a);
                    start[1] = d[1] < 0 ? GY - 0.01f
                                        : (d[1] > 0.9f && d[0] < 0.9f ? 0.0f : std::fmod(b, GY - 0.01f));
                    start[2] = d[2] < 0 ? GZ - 0.01f : (d[2] > 0.9f ? 0.0f : std::fmod(a + b, GZ - 0.01f));
                    const RayComposite want = reference_ray<BoundaryClassifier>(g, start, d);
                    const RayComposite got = kernel_ray<BoundaryClassifier>(g, start, d);
                    EXPECT_EQ(got.color, want.color) << distance << " " << a << " " << b;
                    EXPECT_EQ(got.opacity, want.opacity) << distance << " " << a << " " << b;
                    EXPECT_EQ(got.met, want.met);
                    const RayComposite cwant = reference_ray<ContourClassifier>(g, start, d);
                    const RayComposite cgot = kernel_ray<ContourClassifier>(g, start, d);
                    EXPECT_EQ(cgot.color, cwant.color) << distance << " " << a << " " << b;
                    EXPECT_EQ(cgot.opacity, cwant.opacity) << distance << " " << a << " " << b;
                    met += want.met;
                    ++total;
                }
    }
    EXPECT_GT(met, total / 3);
}

}  // namespace
