// Renderers that only test densities read them from the compact copy when
// the grid has one: the trilinear marches a cell's eight corners, the walks
// the visited voxel or the four corners of a crossed face. The copy must give
// every one exactly the density the grid holds, clamped cells on the high
// faces and the partial blocks there included: each image is compared with
// the one rendered from the grid alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../projection/projection_fixture.h"
#include "render/core/render.h"
#include "render/surface/surface.h"
#include "volume/compact_density.h"
#include "volume/derived.h"

namespace {

using namespace projection_test;

// 21 x 19 x 13: the last block on every axis is partial, so its brick's
// high layer repeats the grid's last layer.
constexpr uint32_t DX = 21, DY = 19, DZ = 13;

// Densities that differ between neighbours on every axis (a corner read from
// the wrong place changes the blend), with some air and a few nearly opaque
// voxels so that rays of the maximum projection stop at different depths.
uint32_t mixed(uint32_t x, uint32_t y, uint32_t z)
{
    uint32_t h = x * 2654435761u ^ y * 40503u ^ (z + 7) * 97u;
    h ^= h >> 11;
    h *= 0x45d9f3bu;
    h ^= h >> 16;
    if (h % 11 == 0) return 0;
    if (h % 37 == 0) return 4000 + h % 90;
    return 200 + (h >> 4) % 1800 + ((x * 5 + y * 3 + z) % 256 << 16);
}

// Points the camera from `from` at `to`, with a field of view that covers
// the grid from a few voxels away.
void aim(const float from[3], const float to[3])
{
    float f[3];
    for (int a = 0; a < 3; ++a) f[a] = to[a] - from[a];
    const float lf = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& c : f) c /= lf;
    // Any axis not along f gives a strafe direction.
    const float up0[3] = {std::fabs(f[2]) < 0.9f ? 0.0f : 1.0f, 0.0f, std::fabs(f[2]) < 0.9f ? 1.0f : 0.0f};
    float s[3] = {f[1] * up0[2] - f[2] * up0[1], f[2] * up0[0] - f[0] * up0[2],
                  f[0] * up0[1] - f[1] * up0[0]};
    const float ls = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (float& c : s) c /= ls;
    const float u[3] = {f[1] * s[2] - f[2] * s[1], f[2] * s[0] - f[0] * s[2], f[0] * s[1] - f[1] * s[0]};
    for (int a = 0; a < 3; ++a) {
        ipos[a] = from[a];
        ifor[a] = f[a];
        istr[a] = s[a] * 1.6f;
        iup[a] = u[a] * 1.6f;
    }
}

class CompactCopyImagesTest : public CoreTest {
  protected:
    TfTables tf;
    void SetUp() override
    {
        CoreTest::SetUp();
        fixtures::make_grid(DX, DY, DZ, mixed);
        compute_gradients();
        build_mipmap();
        // Opacities that vary by density with gaps of none; colours that
        // tell neighbouring densities apart.
        for (uint32_t d = 0; d < TF_SIZE; ++d) {
            tf.opacity[d] = d % 13 == 0 ? 0.0f : static_cast<float>((d * 37) % 97) / 100.0f;
            tf.colors[d] = ((d * 53) & 0xff) << 16 | ((d * 11) & 0xff) << 8 | (d & 0xff);
        }
        tf.opacity[0] = 0.0f;
        fake_shell::make_buffers(48, 48);
        interpolation = 1;
        preview_grid = 16;
        // Rays of the first-hit walks stop in the mid densities, some deep.
        isovalue = 1500;
    }
    void TearDown() override
    {
        release_compact_density();
        CoreTest::TearDown();
    }
};

std::vector<uint32_t> render(const std::vector<Renderer>& steps, bool copy)
{
    if (!copy) release_compact_density();
    const Frame f = render_frame(steps);
    if (!copy) build_compact_density(volume, dim_x, dim_y, dim_z);
    return f.color;
}

TEST_F(CompactCopyImagesTest, CopyGivesTheImagesOfTheGrid)
{
    ASSERT_NE(compact_density_for(volume, dim_x, dim_y, dim_z).values, nullptr);
    struct View {
        const char* name;
        float from[3];
        float to[3];
        float distance;
    } views[] = {
        {"from the low corner", {-14.0f, -12.0f, -10.0f}, {10.0f, 9.0f, 6.0f}, 0.5f},
        // Rays enter through the three high faces, whose cells are clamped.
        {"from the high corner", {36.0f, 33.0f, 27.0f}, {10.0f, 9.0f, 6.0f}, 0.37f},
        // Rays run along the last layer of each axis, in the clamped cells.
        {"along the high x face", {19.8f, -20.0f, 6.3f}, {19.7f, 10.0f, 6.1f}, 0.3f},
        {"along the high y face", {-15.0f, 17.6f, 11.5f}, {10.0f, 17.9f, 11.6f}, 0.3f},
        {"along the high z face", {10.2f, 9.1f, 11.6f}, {10.0f, 9.0f, 11.9f}, 0.3f},
        {"eye inside", {17.5f, 15.5f, 10.5f}, {2.0f, 3.0f, 1.0f}, 1.0f},
    };
    const struct {
        const char* name;
        uint8_t interp;
        std::vector<Renderer> steps;
    } modes[] = {
        {"mip trilinear", 2, {render_mip_refine_trilinear}},
        {"average trilinear", 2, {render_avg_refine_trilinear}},
        {"mip nearest", 0, {render_mip_preview, render_mip_refine}},
        {"mip face", 1, {render_mip_preview, render_mip_refine}},
        {"average nearest", 0, {render_avg_preview, render_avg_refine}},
        {"average face", 1, {render_avg_preview, render_avg_refine}},
        {"cuberille", 0, {render_cuberille_preview, render_cuberille_refine}},
        {"first hit nearest", 0, {render_firsthit_preview, render_firsthit_refine}},
        {"first hit face", 1, {render_firsthit_preview, render_firsthit_refine}},
        {"region boundary nearest", 0, {render_rbs_preview, render_rbs_refine}},
        {"region boundary face", 1, {render_rbs_preview, render_rbs_refine}},
        {"contour face", 1, {render_ics_preview, render_ics_refine}},
    };
    for (const auto& m : modes) {
        for (const View& v : views) {
            SCOPED_TRACE(testing::Message() << m.name << ", " << v.name);
            aim(v.from, v.to);
            sample_distance = v.distance;
            interpolation = m.interp;
            const std::vector<uint32_t> want = render(m.steps, false);
            ASSERT_GT(std::count_if(want.begin(), want.end(), [](uint32_t c) { return c != 0; }), 30);
            EXPECT_EQ(render(m.steps, true), want);
        }
    }
}

}  // namespace
