// Rules each surface renderer sets for itself: where its rays start (t), the
// segment lengths of the region-boundary correction, the opaque start voxel,
// and the preview's no-hit pixels.
#include <gtest/gtest.h>

#include "render/core/preview.h"
#include "render/surface/rbs_classify.h"
#include "render/surface/surface.h"
#include "surface_fixture.h"

namespace {

using surface_test::CENTRE_X;
using surface_test::CENTRE_Y;
using surface_test::ExpectedRay;
using surface_test::SHELL_X;
using surface_test::SHELL_Y;
using surface_test::SHELL_Z;
using surface_test::SurfaceTest;

class SurfaceRules : public SurfaceTest {
  protected:
    // A density ramp along z (gradient 100 per voxel inside) or a slab.
    void make_column(const std::function<uint32_t(uint32_t z)>& density)
    {
        fixtures::make_grid(13, 11, 17,
                            [&](uint32_t, uint32_t, uint32_t z) { return density(z) | (255u << 16); });
        compute_gradients();
        blocks = std::make_unique<core_test::BlockMap>();
        for (int d = 0; d < TF_SIZE; ++d) tf->colors[d] = 0x010000u * (d >> 4 & 0xff) | 0x40;
    }
    static void aim_down_z(float x, float y, float z)
    {
        ipos[0] = x, ipos[1] = y, ipos[2] = z;
        ifor[0] = 0.0f, ifor[1] = 0.0f, ifor[2] = -1.0f;
        iup[0] = 0.0f, iup[1] = -1.0f, iup[2] = 0.0f;
        istr[0] = 1.0f, istr[1] = 0.0f, istr[2] = 0.0f;
    }
    static uint32_t centre() { return pixel(CENTRE_X, CENTRE_Y); }
};

TEST_F(SurfaceRules, RegionBoundarySegmentsAreTheVoxelJustLeft)
{
    // From the centre of voxel z = 12 along -z: the start voxel's segment is
    // empty, the first crossing ends half a voxel, every later one a whole.
    make_column([](uint32_t z) { return 500 + 100 * z; });
    for (int d = 1; d < TF_SIZE; ++d) tf->opacity[d] = 0.5f;
    aim_down_z(6.5f, 5.5f, 12.5f);
    render_rbs_refine(&render_image, volume, ipos, ifor, iup, istr);
    ExpectedRay ray;
    for (int z = 12; z >= 0; --z) {
        const uint32_t d = 500 + 100 * static_cast<uint32_t>(z);
        const float s = z == 12 ? 0.0f : (z == 11 ? 0.5f : 1.0f);
        const float m = gradients[voxel_index(6, 5, static_cast<uint32_t>(z))].magnitude;
        if (ray.add(tf->colors[d], correct_alpha(rbs_alpha(0.5f, m, 1.0f), s))) break;
    }
    EXPECT_EQ(centre(), ray.pixel());
    EXPECT_NE(centre(), 0u);
}

TEST_F(SurfaceRules, AnOpaqueStartVoxelEndsTheRayDespiteItsEmptySegment)
{
    // alpha 1 with segment 0: correct_alpha(1, 0) = 1, so the start voxel
    // alone makes the pixel (the light is off: its own colour).
    make_column([](uint32_t z) { return 500 + 500 * z; });
    for (int d = 1; d < TF_SIZE; ++d) tf->opacity[d] = 1.0f;
    rbs_gradient_dependency = 10.0f;  // (0.122 * 10) * 1 is held to 1
    aim_down_z(6.5f, 5.5f, 4.5f);
    render_rbs_refine(&render_image, volume, ipos, ifor, iup, istr);
    EXPECT_EQ(centre(), tf->colors[500 + 500 * 4]);
}

TEST_F(SurfaceRules, ContourWalkRefinementStartsAtTheEye)
{
    // A single layer z = 3 at the isovalue, the eye inside it: only the start
    // voxel's face sample, taken at t = 0 on the eye's own layer, sees it.
    make_column([](uint32_t z) { return z == 3 ? 2000u : 0u; });
    tf->opacity[2000] = 0.5f;
    isovalue = 2000;
    interpolation = 1;
    aim_along_z(6.5f, 5.5f, 3.5f);
    preview_grid = 32;
    render_ics_refine(&render_image, volume, ipos, ifor, iup, istr);
    ExpectedRay ray;
    ray.add(tf->colors[2000], 0.5f);
    // One column right of the centre, direction (1/16, 0, 1): a start far
    // along the ray would put the start sample outside the grid.
    EXPECT_EQ(pixel(CENTRE_X + 1, CENTRE_Y), ray.pixel());
}

TEST_F(SurfaceRules, RegionBoundaryWalkRefinementStartsFarAlongTheRay)
{
    // Two layers z = 3, 4; the eye inside z = 3; direction (1/16, 0, 1). From
    // REFINE_START_T the start voxel's face sample lies 64 voxels off in x,
    // outside the grid, so only the crossing into z = 4 samples the slab (a
    // start at t = 0 would add a second sample).
    make_column([](uint32_t z) { return z == 3 || z == 4 ? 2000u : 0u; });
    tf->opacity[2000] = 0.5f;
    rbs_alpha_correction = 0;
    interpolation = 1;
    aim_along_z(6.5f, 5.5f, 3.5f);
    render_rbs_refine(&render_image, volume, ipos, ifor, iup, istr);
    const float m = gradients[voxel_index(6, 5, 4)].magnitude;
    ExpectedRay ray;
    ray.add(tf->colors[2000], rbs_alpha(tf_opacity_at(2000.0f), m, 1.0f));
    EXPECT_EQ(pixel(CENTRE_X + 1, CENTRE_Y), ray.pixel());
}

TEST_F(SurfaceRules, PreviewWithNothingOpaqueIsBlackWithNoHitDepths)
{
    make_shells();
    std::fill(tf->opacity.begin(), tf->opacity.end(), 0.0f);
    aim_along_z(6.0f, 5.0f, -8.0f);
    fill_image(0);
    for (auto preview : {render_rbs_preview, render_ics_preview}) {
        preview(&render_image, volume, ipos, ifor, iup, istr);
        for (size_t i = 0; i < size_t{20} * 16; ++i) ASSERT_EQ(render_image.color[i], 0u);
        EXPECT_EQ(render_image.depth[0], NO_HIT_DEPTH);
        EXPECT_EQ(render_image.flags[0], 1u);  // (0, 0) enters the box
    }
}

TEST_F(SurfaceRules, PreviewRecordsTheFirstCountingSampleAndBoxMisses)
{
    make_shells();
    // Pixel (0, 0) looks straight down column (6, 5), entering at z = 0; the
    // first voxel of opacity > 0 is z = 2 (radius 6 from the centre at z = 8),
    // entered at t = 2 * 4096.
    aim_along_z(6.5f, 5.5f, -4.0f);
    ifor[0] = 0.625f, ifor[1] = 0.5f;
    fill_image(0);
    render_rbs_preview(&render_image, volume, ipos, ifor, iup, istr);
    EXPECT_EQ(render_image.depth[0], 2u * 4096u);
    EXPECT_EQ(render_image.flags[0], 1u);
    // Looking away from the box: every cast pixel misses it.
    aim_along_z(6.5f, 5.5f, -4.0f);
    ifor[2] = -1.0f;
    iup[1] = -1.0f;
    std::fill_n(render_image.flags, 20 * 16, 0);
    render_ics_preview(&render_image, volume, ipos, ifor, iup, istr);
    EXPECT_EQ(render_image.flags[0], 2u);
    EXPECT_EQ(render_image.depth[0], NO_HIT_DEPTH);
}

TEST_F(SurfaceRules, PreviewOfAWidthOffTheGridLeavesNoBlackBlock)
{
    // Eye inside a volume all at the isovalue: every ray gives the same
    // colour from depth 0 (so no block is filled flat). At width 500 the
    // pixels (496, 8 + 16k) are reached by no ray; the last block of each
    // row hands them its centre, so no 4 x 8 block stays black.
    fake_shell::make_buffers(500, 500);  // 500 x 400
    fixtures::make_grid(9, 9, 9, [](uint32_t, uint32_t, uint32_t) { return 2000u; });
    compute_gradients();
    blocks = std::make_unique<core_test::BlockMap>();
    tf->colors[2000] = 0x80c040;
    tf->opacity[2000] = 1.0f;
    isovalue = 2000;
    for (int32_t min_block : {8, 1, 0}) {
        SCOPED_TRACE(min_block);
        preview_min_block_surface = min_block;  // below 2 held at 2: still ends, never pumps
        aim_along_z(4.5f, 4.5f, 4.5f);
        std::fill_n(render_image.color, 500 * 400, 0u);
        std::fill_n(render_image.depth, 500 * 400, 0u);
        render_ics_preview(&render_image, volume, ipos, ifor, iup, istr);
        size_t other = 0;
        for (size_t i = 0; i < size_t{500} * 400; ++i) other += render_image.color[i] != 0x80c040;
        EXPECT_EQ(other, 0u);
    }
    EXPECT_EQ(fake_shell::pump_calls, 0);
}

TEST_F(SurfaceRules, FullyLitOcclusionChangesNothingInAnyPath)
{
    // Occlusion 255 means fully lit: with the light factor occ / 255 the
    // image equals the one without occlusion; as a raw 0..255 factor every
    // lit sample would saturate to the light colour. Occlusion 0 leaves only
    // the ambient term, so the option does act.
    make_shells();
    diffuse_factor = 0.35f, specular_factor = 0.55f, ambient_factor = 0.1f;
    light_dir[0] = 0.0f, light_dir[1] = 0.6f, light_dir[2] = 0.8f;
    aim_along_z(6.2f, 5.3f, -8.0f);
    update_frame_view();
    using Renderer =
        void (*)(RenderImage*, const VoxelWord*, const float*, const float*, const float*, const float*);
    const struct {
        Renderer render;
        uint8_t interp;
        int32_t pre;
    } cases[] = {{render_rbs_refine, 1, 0},           {render_ics_refine, 1, 0},
                 {render_rbs_refine_trilinear, 2, 0}, {render_ics_refine_trilinear, 2, 0},
                 {render_rbs_preview, 1, 0},          {render_rbs_refine_trilinear, 2, 1}};
    isovalue = 2000;
    ics_thickness = 4.0f;
    const size_t n = size_t{20} * 16;
    for (const auto& c : cases) {
        interpolation = c.interp;
        pre_shading = c.pre;
        const auto image = [&](uint32_t occlusion, int32_t use) {
            {
                DataWriteScope write{TracedData::grid};
                VoxelWord* const words = writable_grid(write);
                for (size_t i = 0; i < size_t{SHELL_X} * SHELL_Y * SHELL_Z; ++i)
                    words[i] = (words[i] & DENSITY_MASK) | (occlusion << 16);
            }
            use_occlusion = use;
            fill_image(0);
            std::fill_n(render_image.depth, n, 0u);
            std::fill_n(render_image.flags, n, 0);
            preview_grid = 32;
            c.render(&render_image, volume, ipos, ifor, iup, istr);
            return std::vector<uint32_t>(render_image.color, render_image.color + n);
        };
        const std::vector<uint32_t> plain = image(255, 0);
        EXPECT_EQ(image(255, 1), plain) << int(c.interp) << " " << c.pre;
        // Pre-shading never applies occlusion.
        EXPECT_EQ(image(0, 1) == plain, c.pre == 1) << int(c.interp) << " " << c.pre;
    }
}

}  // namespace
