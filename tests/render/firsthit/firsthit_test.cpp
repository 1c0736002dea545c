#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "render/core/core_fixture.h"
#include "render/core/lighting.h"
#include "render/core/ray.h"
#include "render/core/render.h"
#include "render/core/voxel_walk.h"
#include "render/firsthit/firsthit_kernels.h"
#include "render/firsthit/toon_pencil.h"

// A kernel reads only what its pass context holds: it cannot be made
// without the context's tables and shading.
static_assert(!std::is_constructible_v<NearestKernel, const GridView&, uint32_t>);
static_assert(std::is_constructible_v<NearestKernel, const GridView&, uint32_t, const uint32_t*, bool>);
static_assert(!std::is_constructible_v<FaceCrossingKernel<FirstHitPass::preview>, const GridView&, uint32_t,
                                       int32_t, int32_t>);
static_assert(std::is_constructible_v<FaceCrossingKernel<FirstHitPass::refine>, const GridView&, uint32_t,
                                      int32_t, int32_t, const SurfaceShading&>);

namespace {

using core_test::BlockMap;
using core_test::CoreTest;
using core_test::TfTables;
using FirstHit = CoreTest;

// Gradients owned by the test, installed for its lifetime.
struct GradientField {
    std::vector<Gradient> g;
    explicit GradientField(const std::function<Gradient(uint32_t, uint32_t, uint32_t)>& f)
        : g(static_cast<size_t>(dim_x) * dim_y * dim_z)
    {
        for (uint32_t x = 0; x < dim_x; ++x)
            for (uint32_t y = 0; y < dim_y; ++y)
                for (uint32_t z = 0; z < dim_z; ++z) g[voxel_index(x, y, z)] = f(x, y, z);
        core_test::show_gradients(g.data());
    }
    ~GradientField()
    {
        if (gradients == g.data()) core_test::show_gradients(nullptr);
    }
};

Gradient along_z(uint32_t, uint32_t, uint32_t)
{
    return {0.0f, 0.0f, 1.0f, 0.5f};
}

// Looking along +z; istr x iup = ifor.
void look_along_z(float x, float y, float z)
{
    ipos[0] = x, ipos[1] = y, ipos[2] = z;
    ifor[0] = 0, ifor[1] = 0, ifor[2] = 1;
    istr[0] = 1, istr[1] = 0, istr[2] = 0;
    iup[0] = 0, iup[1] = 1, iup[2] = 0;
}

uint32_t* screen_pixels()
{
    return static_cast<uint32_t*>(screen->pixels);
}

std::vector<uint32_t> colors_now()
{
    return std::vector<uint32_t>(render_image.color,
                                 render_image.color + size_t{render_image.width} * render_image.height);
}

std::vector<uint32_t> depths_now()
{
    return std::vector<uint32_t>(render_image.depth,
                                 render_image.depth + size_t{render_image.width} * render_image.height);
}

void preview()
{
    render_firsthit_preview(&render_image, volume, ipos, ifor, iup, istr);
}
void refine()
{
    render_firsthit_refine(&render_image, volume, ipos, ifor, iup, istr);
}
void refine_trilinear()
{
    render_firsthit_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
}

void clear_image()
{
    const size_t n = size_t{render_image.width} * render_image.height;
    std::fill_n(render_image.color, n, 0u);
    std::fill_n(render_image.depth, n, 0u);
    std::fill_n(render_image.flags, n, uint8_t{0});
}

// Heightfield with a shelf of sub-isovalue material above it; the upper part
// of the grid is empty over whole 8x8x8 blocks, so the walk skips there.
constexpr uint32_t ISO = 1500;
uint32_t surface_height(uint32_t x, uint32_t y)
{
    return x < 11 ? 10 + (3 * x + 5 * y) % 7 : 4 + (x + 2 * y) % 5;
}
uint32_t terrain(uint32_t x, uint32_t y, uint32_t z)
{
    const uint32_t h = surface_height(x, y);
    if (z >= h) return 2000 + (7 * x + 3 * y + z) % 50;
    if (z + 1 == h) return 1000;
    return 0;
}

// First solid voxel along a ray by the slab method: the smallest entry
// parameter over every voxel at or above the isovalue that the ray passes
// through for more than `min_len`. Parameters count in lengths of d from the
// eye; -1 when none.
double slab_first_hit(const double eye[3], const double d[3], double from, double min_len, uint32_t* density)
{
    double best = std::numeric_limits<double>::infinity();
    for (uint32_t x = 0; x < dim_x; ++x)
        for (uint32_t y = 0; y < dim_y; ++y)
            for (uint32_t z = 0; z < dim_z; ++z) {
                const uint32_t dens = volume[voxel_index(x, y, z)] & 0xfff;
                if (dens < ISO) continue;
                const double lo[3] = {double(x), double(y), double(z)};
                double tin = from, tout = std::numeric_limits<double>::infinity();
                for (int a = 0; a < 3; ++a) {
                    if (d[a] == 0.0) {
                        if (eye[a] < lo[a] || eye[a] >= lo[a] + 1) tout = -1;
                        continue;
                    }
                    double t0 = (lo[a] - eye[a]) / d[a], t1 = (lo[a] + 1 - eye[a]) / d[a];
                    if (t0 > t1) std::swap(t0, t1);
                    tin = std::max(tin, t0);
                    tout = std::min(tout, t1);
                }
                if (tout - tin > min_len && tin < best) {
                    best = tin;
                    *density = dens;
                }
            }
    return std::isinf(best) ? -1.0 : best;
}

// The independent check: an axis-aligned camera over a generated volume; the
// depth of every refined pixel is the entry of its ray into the first solid
// voxel, computed here by intersecting boxes instead of walking.
TEST_F(FirstHit, NearestRefineDepthMatchesDirectComputation)
{
    fixtures::make_grid(21, 19, 17, terrain);
    BlockMap blocks;
    TfTables tf;
    for (int d = 0; d < TF_SIZE; ++d)
        tf.colors[d] = 0x00010000u * (d & 0xff) + 0x100u * ((d >> 4) & 0xff) + 1u;
    isovalue = ISO;
    interpolation = 0;
    edge_detection = 1;
    fake_shell::make_buffers(24, 25);  // 24 x 20
    const double eye[3] = {9.37, 8.41, -5.13};
    look_along_z(9.37f, 8.41f, -5.13f);
    refine();

    const uint32_t W = render_image.width, H = render_image.height;
    ASSERT_EQ(H, 20u);
    int hits = 0;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const double d[3] = {-double(half_width) + x * double(pixel_step),
                                 -double(half_height) + y * double(pixel_step), 1.0};
            const double entry = -eye[2] / d[2];  // the box is entered through z = 0
            const double sx = eye[0] + entry * d[0], sy = eye[1] + entry * d[1];
            const size_t i = size_t{y} * W + x;
            const bool enters = sx >= 0 && sy >= 0 && sx < dim_x && sy < dim_y;
            uint32_t dens = 0, dens_any = 0;
            // Rays that only graze a voxel edge may or may not visit it: accept both answers.
            const double strict = enters ? slab_first_hit(eye, d, entry, 1e-3, &dens) : -1;
            const double loose = enters ? slab_first_hit(eye, d, entry, 0.0, &dens_any) : -1;
            const uint32_t depth = render_image.depth[i];
            if (strict < 0 && loose < 0) {
                EXPECT_EQ(depth, NO_HIT_DEPTH) << x << "," << y;
                EXPECT_EQ(render_image.color[i], 0u) << x << "," << y;
                continue;
            }
            ++hits;
            const auto expected_t = [&](double lambda) {
                return lambda <= entry ? double(REFINE_START_T) : (lambda - entry) * 4096.0;
            };
            const bool ok = (strict >= 0 && std::fabs(depth - expected_t(strict)) <= 16.0) ||
                            (loose >= 0 && std::fabs(depth - expected_t(loose)) <= 16.0);
            EXPECT_TRUE(ok) << x << "," << y << " depth " << depth << " expected " << expected_t(strict);
            if (ok && strict >= 0 && std::fabs(depth - expected_t(strict)) <= 16.0) {
                EXPECT_EQ(render_image.color[i], tf.colors[dens]) << x << "," << y;
            }
        }
    EXPECT_GT(hits, 200);
}

// The preview casts its first-pass pixels from the start voxel at t = 0.
TEST_F(FirstHit, NearestPreviewFirstPassDepthMatchesDirectComputation)
{
    fixtures::make_grid(21, 19, 17, terrain);
    BlockMap blocks;
    TfTables tf;
    std::fill(tf.colors.begin(), tf.colors.end(), 0x00336699u);
    isovalue = ISO;
    fake_shell::make_buffers(48, 40);  // 48 x 32
    const double eye[3] = {9.37, 8.41, -5.13};
    look_along_z(9.37f, 8.41f, -5.13f);
    preview();
    for (uint32_t y = 0; y < render_image.height; y += 16)
        for (uint32_t x = 0; x < render_image.width; x += 16) {
            const double d[3] = {-double(half_width) + x * double(pixel_step),
                                 -double(half_height) + y * double(pixel_step), 1.0};
            const double entry = -eye[2];
            uint32_t dens = 0;
            const double lambda = slab_first_hit(eye, d, entry, 1e-3, &dens);
            const uint32_t depth = render_image.depth[size_t{y} * render_image.width + x];
            if (lambda < 0)
                EXPECT_EQ(depth, NO_HIT_DEPTH) << x << "," << y;
            else
                EXPECT_NEAR(depth, (lambda - entry) * 4096.0, 16.0) << x << "," << y;
        }
}

// A slab of density 2048 behind air, seen from outside: every ray of a
// 16 x 16 image enters through z = 0 and reaches the slab at z = 4. A power of
// two keeps every face blend of the slab exact, and the centre pixel (8, 8)
// looks straight along +z from x = y = 4.5, where every trilinear sample at
// distance 0.5 has the fractions 0.5 and 0 or 0.5: each form sees exactly 2048
// in the slab, and the isovalue is reached at equality.
TEST_F(FirstHit, EveryFirstHitFormStopsAtADensityEqualToTheIsovalue)
{
    constexpr uint32_t SLAB = 2048;
    fixtures::make_grid(9, 9, 12, [](uint32_t, uint32_t, uint32_t z) { return z >= 4 ? SLAB : 0u; });
    GradientField grads(along_z);
    BlockMap blocks;
    TfTables tf;
    std::fill(tf.colors.begin(), tf.colors.end(), 0x00ffffffu);
    sample_distance = 0.5f;
    fake_shell::make_buffers(16, 20);  // 16 x 16
    look_along_z(4.5f, 4.5f, -3.0f);
    struct Form {
        const char* name;
        int32_t interpolation;
        void (*render)();
        bool centre_only;
    } forms[] = {
        {"nearest preview", 0, preview, false},
        {"nearest refinement", 0, refine, false},
        {"face preview", 1, preview, false},
        {"face refinement", 1, refine, false},
        {"trilinear refinement", 2, refine_trilinear, true},
    };
    for (const Form& f : forms)
        for (const uint32_t iso : {SLAB - 1, SLAB, SLAB + 1}) {
            SCOPED_TRACE(::testing::Message() << f.name << ", isovalue " << iso);
            interpolation = f.interpolation;
            isovalue = iso;
            clear_image();
            f.render();
            const bool hits = iso <= SLAB;
            const std::vector<uint32_t> colors = colors_now();
            if (f.centre_only) {
                EXPECT_EQ(colors[8 * 16 + 8] != 0, hits);
            } else {
                const auto drawn =
                    std::count_if(colors.begin(), colors.end(), [](uint32_t c) { return c != 0; });
                EXPECT_EQ(drawn, hits ? 16 * 16 : 0);
            }
        }
}

struct KernelVisit {
    const char* what;
    int32_t voxel[3];
    int64_t t;
    bool preview_depth_set;
    int64_t preview_depth;
    bool hit;
};

// The face-crossing kernel on hand-made visits: an in-face refusal records a
// depth in the preview, a layer refusal does not, and the refinement records none.
TEST_F(FirstHit, FaceKernelRecordsDepthOnInFaceRefusalOnlyInThePreview)
{
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t z) { return z >= 4 ? 2000u : 1000u; });
    GradientField grads(along_z);
    TfTables tf;
    tf.colors[ISO] = 0x00808080;
    const GridView grid = current_grid(volume);
    const KernelVisit visits[] = {
        {"layer refusal: the layer behind z = 0 lies outside", {1, 1, 0}, 100, false, 0, false},
        {"in-face refusal: x + 1 reaches the extent", {4, 1, 3}, 200, true, 200, false},
        {"sample below the isovalue", {1, 1, 3}, 3 * 4096, true, 3 * 4096, false},
        {"layer refusal keeps the last depth", {1, 1, 0}, 13000, true, 3 * 4096, false},
        {"in-face refusal", {1, 2, 3}, 14000, true, 14000, false},
        {"hit: the depth stays that of the visit before", {1, 1, 4}, 4 * 4096, true, 14000, true},
    };
    FaceCrossingKernel<FirstHitPass::preview> pre{grid, ISO, 0, 0, core_test::shading_now()};
    FaceCrossingKernel<FirstHitPass::refine> ref{grid, ISO, 0, 0, core_test::shading_now()};
    for (const KernelVisit& v : visits) {
        VoxelWalk w{};
        w.start[0] = 1.5f, w.start[1] = 1.5f, w.start[2] = 0.0f;
        w.dir[0] = 0.0f, w.dir[1] = 0.0f, w.dir[2] = 1.0f;
        w.step[0] = w.step[1] = w.step[2] = 1;
        for (int a = 0; a < 3; ++a) w.voxel[a] = v.voxel[a];
        w.face = 3;
        w.t = v.t;
        w.index = static_cast<int64_t>(voxel_index(v.voxel[0], v.voxel[1], v.voxel[2]));
        EXPECT_EQ(pre(w), v.hit) << v.what;
        EXPECT_EQ(pre.depth_set, v.preview_depth_set) << v.what;
        if (v.preview_depth_set) {
            EXPECT_EQ(pre.depth_t, v.preview_depth) << v.what;
        }
        EXPECT_EQ(ref(w), v.hit) << v.what;
        EXPECT_FALSE(ref.depth_set) << v.what;
    }
    EXPECT_EQ(ref.t, 4 * 4096);  // the refinement reports the hitting visit's t
    EXPECT_TRUE(pre.have_prev);
}

// The preview bisects with three halvings, the refinement with five. With
// occlusion 0 below the surface and 255 above, a light along the normal and a
// black base, the hit's grey byte shows the weight w of the current sample:
// densities 1000 and 2000 around 1200 give w = 1/8 after two comparisons and
// w = 7/32 after four, so intensity 255 w / 255 blends 0 towards 255.
TEST_F(FirstHit, FaceKernelBisectsWithThreeHalvingsInPreviewAndFiveInRefinement)
{
    fixtures::make_grid(5, 3, 7,
                        [](uint32_t, uint32_t, uint32_t z) { return z >= 4 ? (255u << 16) | 2000u : 1000u; });
    GradientField grads(along_z);
    TfTables tf;
    const uint32_t iso = 1200;
    light_dir[0] = 0.0f, light_dir[1] = 0.0f, light_dir[2] = 1.0f;
    light_color = 0xffffff;
    ambient_factor = 0.0f;
    diffuse_factor = 1.0f;
    specular_factor = 0.0f;
    use_occlusion = 1;
    const GridView grid = current_grid(volume);
    const auto visit = [&](auto& kernel, int32_t z) {
        VoxelWalk w{};
        w.start[0] = 1.5f, w.start[1] = 1.5f, w.start[2] = 0.0f;
        w.dir[0] = 0.0f, w.dir[1] = 0.0f, w.dir[2] = 1.0f;
        w.step[0] = w.step[1] = w.step[2] = 1;
        w.voxel[0] = 1, w.voxel[1] = 1, w.voxel[2] = z;
        w.face = 3;
        w.t = int64_t{z} * 4096;
        w.index = static_cast<int64_t>(voxel_index(1, 1, static_cast<uint32_t>(z)));
        return kernel(w);
    };
    // occlusion 255/8 = 31.875: k = trunc(0.12500001 * 32767) = 4095, 255 * 4095 >> 15 = 31;
    // occlusion 255 * 7/32 = 55.78125: k = 7167, 255 * 7167 >> 15 = 55.
    FaceCrossingKernel<FirstHitPass::preview> pre{grid, iso, 0, 0, core_test::shading_now()};
    EXPECT_FALSE(visit(pre, 3));
    EXPECT_TRUE(visit(pre, 4));
    EXPECT_EQ(pre.color, 0x001f1f1fu);
    FaceCrossingKernel<FirstHitPass::refine> ref{grid, iso, 0, 0, core_test::shading_now()};
    EXPECT_FALSE(visit(ref, 3));
    EXPECT_TRUE(visit(ref, 4));
    EXPECT_EQ(ref.color, 0x00373737u);
}

TEST_F(FirstHit, EyeInsideSolidPreviewDepthZeroRefineDepthStartT)
{
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 2000u; });
    BlockMap blocks;
    TfTables tf;
    tf.colors[2000] = 0x00c8c8c8;
    isovalue = ISO;
    edge_detection = 1;
    cuberille_light_model = 2;  // shades faces like model 1
    fake_shell::make_buffers(20, 20);
    look_along_z(2.5f, 1.5f, 3.5f);
    preview();
    // Start voxel: face -1, shaded like z: 200 + floor(-200 * 5000 / 32768) = 169.
    for (uint32_t d : depths_now()) EXPECT_EQ(d, 0u);
    for (uint32_t c : colors_now()) EXPECT_EQ(c, 0x00a9a9a9u);
    refine();
    for (uint32_t d : depths_now()) EXPECT_EQ(d, uint32_t(REFINE_START_T));
    for (uint32_t c : colors_now()) EXPECT_EQ(c, 0x00a9a9a9u);
}

TEST_F(FirstHit, PaperMovesWithOffsetsInPreviewOnly)
{
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    BlockMap blocks;
    TfTables tf;
    init_pencil_tiles();
    toon_shading = 1;
    pencil_sketch = 1;
    paper_offset_x = 5;
    paper_offset_y = -3;
    fake_shell::make_buffers(48, 40);   // 48 x 32
    look_along_z(2.37f, 1.41f, -4.0f);  // no ray enters exactly on a box edge
    preview();
    const uint32_t W = render_image.width;
    // First-pass pixels show the shifted paper; the last fill copies each
    // 4 x 4 block's top-left texel over the block.
    for (uint32_t y = 0; y < render_image.height; y += 16)
        for (uint32_t x = 0; x < W; x += 16)
            EXPECT_EQ(render_image.color[size_t{y} * W + x], paper_texel(int32_t(x), int32_t(y), 5, -3))
                << x << "," << y;
    for (uint32_t y = 0; y < render_image.height; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            ASSERT_EQ(render_image.color[size_t{y} * W + x],
                      render_image.color[size_t{y & ~3u} * W + (x & ~3u)]);
            ASSERT_EQ(render_image.depth[size_t{y} * W + x], NO_HIT_DEPTH);
        }
    refine();
    for (uint32_t y = 0; y < render_image.height; ++y)
        for (uint32_t x = 0; x < render_image.width; ++x)
            ASSERT_EQ(render_image.color[size_t{y} * render_image.width + x],
                      paper_texel(int32_t(x), int32_t(y), 0, 0));
}

// A slab of solid material lying across the view, lit from the viewer's side.
void lit_slab()
{
    fixtures::make_grid(13, 11, 9, [](uint32_t, uint32_t, uint32_t z) { return z >= 4 ? 2400u : 0u; });
    isovalue = ISO;
    light_dir[0] = 0.0f, light_dir[1] = 0.0f, light_dir[2] = 1.0f;
    light_color = 0xffffff;
    look_along_z(6.3f, 5.4f, -6.0f);
}

Gradient slab_gradient(uint32_t x, uint32_t, uint32_t z)
{
    return z == 3 || z == 4 ? Gradient{0.1f * float(x % 3), 0.0f, -1.0f, 0.5f}
                            : Gradient{0.0f, 0.0f, 0.0f, 0.0f};
}

TEST_F(FirstHit, TrilinearInterpolationPreviewsLikeFaceCrossing)
{
    lit_slab();
    GradientField grads(slab_gradient);
    BlockMap blocks;
    TfTables tf;
    tf.colors[ISO] = 0x00306090;
    fake_shell::make_buffers(40, 40);
    interpolation = 1;
    preview();
    const std::vector<uint32_t> one = colors_now(), one_depth = depths_now();
    EXPECT_NE(std::count(one.begin(), one.end(), 0u), static_cast<long>(one.size()));
    clear_image();
    interpolation = 2;
    preview();
    EXPECT_EQ(colors_now(), one);
    EXPECT_EQ(depths_now(), one_depth);
}

TEST_F(FirstHit, FaceCrossingPreviewDepthLiesBeforeRefinedDepth)
{
    lit_slab();
    GradientField grads(slab_gradient);
    BlockMap blocks;
    TfTables tf;
    tf.colors[ISO] = 0x00306090;
    interpolation = 1;
    edge_detection = 1;
    fake_shell::make_buffers(32, 40);  // 32 x 32
    preview();
    // Pixel (16, 16) is a first-pass ray. Along z it meets samples at the
    // z faces: the one at z = 4 reaches the isovalue; the preview keeps the
    // depth of the sample at z = 3, the refinement the t of the z = 4 face.
    const size_t centre = size_t{16} * 32 + 16;
    const uint32_t pre_depth = render_image.depth[centre];
    refine();
    const uint32_t ref_depth = render_image.depth[centre];
    const double dz = 1.0;  // ray (0.0, 0.0, 1.0) at the centre; start on z = 0 plane
    EXPECT_NEAR(pre_depth, 3 * 4096 / dz, 4.0);
    EXPECT_NEAR(ref_depth, 4 * 4096 / dz, 4.0);
    EXPECT_NE(render_image.color[centre], 0u);
}

TEST_F(FirstHit, BlackHitCountsAsMissAndPreviewNeverPumps)
{
    fixtures::make_grid(5, 3, 7, [](uint32_t, uint32_t, uint32_t z) { return z >= 3 ? 2000u : 0u; });
    BlockMap blocks;
    TfTables tf;  // every colour 0x000000
    isovalue = ISO;
    fake_shell::make_buffers(32, 40);
    look_along_z(2.37f, 1.41f, -3.0f);
    preview();
    EXPECT_EQ(fake_shell::pump_calls, 0);
    EXPECT_EQ(fake_shell::input_calls, 0);
    for (uint32_t d : depths_now()) ASSERT_EQ(d, NO_HIT_DEPTH);
    init_pencil_tiles();
    toon_shading = 1;
    pencil_sketch = 1;
    clear_image();
    preview();
    EXPECT_EQ(render_image.color[0], paper_texel(0, 0, paper_offset_x, paper_offset_y));
    EXPECT_EQ(render_image.color[size_t{16} * 32 + 16], paper_texel(16, 16, 0, 0));
}

TEST_F(FirstHit, RefineEndsWithEdgeOverlayOnScreen)
{
    lit_slab();
    GradientField grads(slab_gradient);
    BlockMap blocks;
    TfTables tf;
    tf.colors[ISO] = 0x00306090;
    interpolation = 1;
    edge_detection = 1;
    edge_color = 0x00ff00ff;
    fake_shell::make_buffers(80, 50);  // 80 x 40: the slab ends inside the view
    refine();
    const std::vector<uint32_t> colors = colors_now();
    EXPECT_EQ(std::count(colors.begin(), colors.end(), 0x00ff00ffu), 0);
    EXPECT_GT(std::count(screen_pixels(), screen_pixels() + colors.size(), 0x00ff00ffu), 10);
}

// Along the centre ray the slab starts four voxels past the entry voxel. A
// refinement visits at most max_ray_steps voxels, a preview one more.
TEST_F(FirstHit, StepLimitEndsRayAsMissOneVoxelSoonerInRefinement)
{
    lit_slab();
    BlockMap blocks;
    TfTables tf;
    tf.colors[2400] = 0x00445566;
    edge_detection = 1;
    fake_shell::make_buffers(32, 40);
    const size_t centre = size_t{16} * 32 + 16;
    const struct {
        uint32_t steps;
        bool preview_hits, refine_hits;
    } cases[] = {{3, false, false}, {4, true, false}, {5, true, true}};
    for (const auto& c : cases) {
        max_ray_steps = c.steps;
        clear_image();
        preview();
        EXPECT_EQ(render_image.color[centre] != 0, c.preview_hits) << c.steps;
        refine();
        EXPECT_EQ(render_image.color[centre] != 0, c.refine_hits) << c.steps;
        EXPECT_EQ(render_image.depth[centre], c.refine_hits ? 4u * 4096 : NO_HIT_DEPTH) << c.steps;
    }
}

// ---- stop rules

// A refined image of the lit slab, with a preview already drawn as the render
// loop leaves it.
struct RefineScene {
    GradientField grads{slab_gradient};
    BlockMap blocks;
    TfTables tf;
    std::vector<uint32_t> preview_colors;
    RefineScene()
    {
        tf.colors[ISO] = 0x00306090;
        preview();
        preview_colors = colors_now();
    }
};

TEST_F(FirstHit, RefineStopsAtOddRowAndRedrawsPreview)
{
    lit_slab();
    interpolation = 1;
    edge_detection = 1;
    fake_shell::make_buffers(30, 30);  // 30 x 24
    RefineScene scene;
    fake_shell::at_pump(2, [] { refresh = 1; });
    refine();
    EXPECT_EQ(fake_shell::pump_calls, 2);
    ASSERT_EQ(fake_shell::progress_writes.size(), 2u);
    EXPECT_DOUBLE_EQ(fake_shell::progress_writes[0].second, 1.0 / 24);
    EXPECT_DOUBLE_EQ(fake_shell::progress_writes[1].second, 3.0 / 24);
    // The redrawn preview, and on screen its colours without edge lines.
    EXPECT_EQ(colors_now(), scene.preview_colors);
    for (size_t i = 0; i < scene.preview_colors.size(); ++i)
        ASSERT_EQ(screen_pixels()[i], scene.preview_colors[i]);
}

// The preview casts only some rays and leaves the pixels of rays that miss
// the grid as it finds them, so the stop path must clear first: nothing the
// refinement (or anything before it) left may show through the redraw.
TEST_F(FirstHit, RefineStopClearsBeforeItRedrawsThePreview)
{
    lit_slab();
    // Half the slab removed: rays there cross the grid and hit nothing.
    fixtures::make_grid(13, 11, 9,
                        [](uint32_t x, uint32_t, uint32_t z) { return z >= 4 && x < 6 ? 2400u : 0u; });
    interpolation = 1;
    fake_shell::make_buffers(30, 30);  // 30 x 24
    RefineScene scene;
    const std::vector<uint32_t> preview_depths = depths_now();
    const size_t n = size_t{render_image.width} * render_image.height;
    std::fill_n(render_image.color, n, 0xdeadbeefu);
    std::fill_n(render_image.depth, n, 0xdeadbeefu);
    fake_shell::at_pump(2, [] { refresh = 1; });
    refine();
    ASSERT_EQ(fake_shell::pump_calls, 2);
    EXPECT_EQ(colors_now(), scene.preview_colors);
    EXPECT_EQ(depths_now(), preview_depths);
}

TEST_F(FirstHit, RefineRunsAllRowsAndPumpsOddRowsOnly)
{
    lit_slab();
    interpolation = 1;
    fake_shell::make_buffers(30, 30);
    RefineScene scene;
    refine();
    EXPECT_EQ(fake_shell::pump_calls, 12);
    EXPECT_EQ(fake_shell::input_calls, 12);
    for (const auto& w : fake_shell::progress_writes) EXPECT_LT(w.second, 1.0);
    const std::vector<uint32_t> refined = colors_now();
    for (size_t i = 0; i < refined.size(); ++i) ASSERT_EQ(screen_pixels()[i], refined[i]);
}

TEST_F(FirstHit, RefineEndsWhenBuffersAreReplacedEvenIfRefreshIsClearedAgain)
{
    lit_slab();
    interpolation = 0;
    fake_shell::make_buffers(30, 30);
    RefineScene scene;
    // A nested export replaces the buffers and leaves refresh clear; writing
    // into the freed ones would be caught by the address sanitizer.
    fake_shell::at_pump(1, [] {
        fake_shell::replace_buffers(30, 24);
        refresh = 0;
    });
    refine();
    EXPECT_EQ(fake_shell::pump_calls, 1);
    // The new buffers got a whole preview.
    interpolation = 0;
    const std::vector<uint32_t> got = colors_now();
    clear_image();
    preview();
    EXPECT_EQ(got, colors_now());
}

// ---- trilinear refinement

// Density rising along z: 300 per layer. With no light terms, every surface
// shows its isovalue's colour, so the pixel is the plain mean of those.
struct RampGrid {
    RampGrid()
    {
        fixtures::make_grid(9, 7, 11, [](uint32_t, uint32_t, uint32_t z) { return 300u * z; });
    }
};
struct RampScene {
    RampGrid grid;  // first: the tables below are built for it
    GradientField grads{along_z};
    BlockMap blocks;
    TfTables tf;
    RampScene()
    {
        ambient_factor = diffuse_factor = specular_factor = 0.0f;
        look_along_z(4.5f, 3.5f, 0.5f);
        fake_shell::make_buffers(20, 25);  // 20 x 20
        tf.colors[1500] = 0x00804020;
        tf.colors[600] = 0x00204080;
        tf.colors[0] = 0x00ffffff;
        isovalue = 1500;
    }
};

TEST_F(FirstHit, TrilinearMeansTheSurfacesFoundOnARay)
{
    const struct {
        const char* what;
        uint32_t iso;
        int enabled[4];
        uint32_t extra[4];
        uint32_t expected;
    } cases[] = {
        {"main only", 1500, {0, 0, 0, 0}, {0, 0, 0, 0}, 0x00804020},
        {"main and one extra", 1500, {1, 0, 0, 0}, {600, 0, 0, 0}, 0x00504050},
        {"two extras at one isovalue both count", 1500, {0, 1, 0, 1}, {0, 600, 0, 600}, 0x00404060},
        {"only extras found", 4000, {0, 0, 1, 0}, {0, 0, 600, 0}, 0x00204080},
        {"extra of isovalue 0 is found at the first sample", 1500, {1, 0, 0, 0}, {0, 0, 0, 0}, 0x00bf9f8f},
        {"main found, extra never: the main colour", 1500, {1, 0, 0, 0}, {4090, 0, 0, 0}, 0x00804020},
    };
    for (const auto& c : cases) {
        RampScene scene;
        isovalue = c.iso;
        for (int k = 0; k < 4; ++k) {
            extra_surface_enabled[k] = c.enabled[k];
            extra_surface_isovalue[k] = c.extra[k];
        }
        edge_detection = 1;
        refine_trilinear();
        for (uint32_t p : colors_now()) ASSERT_EQ(p, c.expected) << c.what;
        for (uint32_t d : depths_now()) ASSERT_EQ(d, uint32_t(REFINE_START_T)) << c.what;
    }
}

TEST_F(FirstHit, TrilinearMissesKeepOrSetDepth)
{
    fixtures::make_grid(3, 3, 3, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    GradientField grads(along_z);
    BlockMap blocks;
    TfTables tf;
    isovalue = ISO;
    edge_detection = 1;
    fake_shell::make_buffers(20, 25);
    look_along_z(1.5f, 1.5f, -6.0f);
    refine_trilinear();
    // Centre rays enter the box and find nothing; corner rays miss the box.
    const uint32_t W = render_image.width;
    EXPECT_EQ(render_image.depth[size_t{10} * W + 10], NO_HIT_DEPTH);
    EXPECT_EQ(render_image.depth[0], 0u);
    EXPECT_EQ(render_image.color[0], 0u);
}

TEST_F(FirstHit, TrilinearPreShadingIgnoresStylesAndKeepsHalfVector)
{
    RampScene scene;
    diffuse_factor = 0.5f;
    light_dir[0] = 0.0f, light_dir[1] = 0.0f, light_dir[2] = 1.0f;
    pre_shading = 1;
    toon_shading = 1;
    pencil_sketch = 1;
    use_occlusion = 1;
    half_vector[0] = 0.25f, half_vector[1] = 0.5f, half_vector[2] = 0.75f;
    refine_trilinear();
    // N = (0, 0, 1): intensity 0.5 (no specular, no occlusion), the plain lit colour.
    for (uint32_t p : colors_now()) ASSERT_EQ(p, lit_color(core_test::light_now(), 0x00804020, 0.5f));
    EXPECT_EQ(half_vector[0], 0.25f);
    EXPECT_EQ(half_vector[2], 0.75f);
}

// A render nested inside a pump (an export that leaves the buffers and
// refresh as it found them) overwrites view_dir and half_vector; the running
// pass keeps its own per-ray state and the half vector it started with.
TEST_F(FirstHit, NestedRenderInsidePumpLeavesRunningPassIntact)
{
    RampScene scene;
    specular_factor = 1.0f;
    phong_exponent = 2.0f;
    pre_shading = 1;
    extra_surface_enabled[0] = 1;
    extra_surface_isovalue[0] = 600;
    half_vector[0] = 0.0f, half_vector[1] = 0.6f, half_vector[2] = 0.8f;
    refine_trilinear();
    const std::vector<uint32_t> clean = colors_now();
    EXPECT_NE(clean[0], 0x00504050u);  // the highlight shows

    clear_image();
    fake_shell::at_pump(fake_shell::pump_calls + 3, [] {
        interpolation = 1;
        pre_shading = 0;
        preview();  // shades hits: rewrites view_dir and half_vector
        pre_shading = 1;
        interpolation = 2;
        refresh = 0;
    });
    refine_trilinear();
    EXPECT_NE(half_vector[1], 0.6f);
    const std::vector<uint32_t> got = colors_now();
    for (size_t i = 2 * render_image.width; i < got.size(); ++i) ASSERT_EQ(got[i], clean[i]) << i;
}

TEST_F(FirstHit, TrilinearStopsOnColourDialogShowingRowsDone)
{
    RampScene scene;
    edge_detection = 1;
    std::fill_n(screen_pixels(), 20 * 25, 0x123456u);
    fake_shell::at_pump(3, [] { colorsel_open = 1; });
    refine_trilinear();
    colorsel_open = 0;
    EXPECT_EQ(fake_shell::pump_calls, 3);
    const uint32_t W = render_image.width;
    for (uint32_t y = 0; y < render_image.height; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t expect = y < 2 ? 0x00804020u : 0u;
            ASSERT_EQ(render_image.color[size_t{y} * W + x], expect);
            ASSERT_EQ(screen_pixels()[size_t{y} * W + x], expect);  // no edge lines
        }
}

TEST_F(FirstHit, TrilinearStopOnRefreshLeavesScreenAlone)
{
    RampScene scene;
    std::fill_n(screen_pixels(), 20 * 25, 0x123456u);
    fake_shell::at_pump(4, [] { refresh = 1; });
    refine_trilinear();
    EXPECT_EQ(fake_shell::pump_calls, 4);
    for (int i = 0; i < 20 * 20; ++i) ASSERT_EQ(screen_pixels()[i], 0x123456u);
}

TEST_F(FirstHit, TrilinearEndsWhenBuffersAreReplaced)
{
    RampScene scene;
    std::fill_n(screen_pixels(), 20 * 25, 0x123456u);
    fake_shell::at_pump(2, [] {
        fake_shell::replace_buffers(20, 20);
        refresh = 0;
    });
    refine_trilinear();
    EXPECT_EQ(fake_shell::pump_calls, 2);
    for (uint32_t p : colors_now()) ASSERT_EQ(p, 0u);  // nothing cast into the new buffers
    for (int i = 0; i < 20 * 20; ++i) ASSERT_EQ(screen_pixels()[i], 0x123456u);
}

TEST_F(FirstHit, TrilinearPencilBackgroundIgnoresPaperOffsets)
{
    RampScene scene;
    init_pencil_tiles();
    isovalue = 4095;  // never reached: every pixel is background
    toon_shading = 1;
    pencil_sketch = 1;
    paper_offset_x = 7;
    refine_trilinear();
    const uint32_t W = render_image.width;
    for (uint32_t y = 0; y < render_image.height; ++y)
        for (uint32_t x = 0; x < W; ++x)
            ASSERT_EQ(render_image.color[size_t{y} * W + x], paper_texel(int32_t(x), int32_t(y), 0, 0));
}

// ---- the shared hit view and the pencil hatching after a refinement

// Direction of pixel (x, y) formed as the row loop forms it.
Vec3 pixel_dir(uint32_t x, uint32_t y)
{
    const Camera cam{ipos, ifor, iup, istr};
    float row[3], col[3], down[3];
    first_pixel_dir(cam, row);
    pixel_spacing_step(istr, 1.0f, col);
    pixel_spacing_step(iup, 1.0f, down);
    for (uint32_t k = 0; k < y; ++k) add3(row, down);
    for (uint32_t k = 0; k < x; ++k) add3(row, col);
    return {row[0], row[1], row[2]};
}

std::vector<float> view_now()
{
    return {view_dir[0], view_dir[1], view_dir[2], half_vector[0], half_vector[1], half_vector[2]};
}

std::vector<float> view_of(Vec3 ray_dir)
{
    const HitView v = hit_view({light_dir[0], light_dir[1], light_dir[2]}, ray_dir);
    return {v.view.x, v.view.y, v.view.z, v.half.x, v.half.y, v.half.z};
}

// The view set by a render nested in a pump, as it left it.
std::vector<float> nested_view;

// Every pixel of the ramp hits. A refinement leaves the view of its last hit
// in pixel order (the nearest kernel shades no hit and sets none), unless a
// render after that hit set another: a redraw of the preview after a stop,
// or one nested in a pump.
TEST_F(FirstHit, RefinementsLeaveTheViewOfTheirLastHitInPixelOrder)
{
    enum class Expect { unchanged, last_pixel, row_1_end, nested };
    const struct {
        const char* what;
        uint8_t interp;
        int stop_pump;  // 0: none
        bool nested;    // the stopping pump renders a preview first
        Expect expect;
    } cases[] = {
        {"nearest sets no view", 0, 0, false, Expect::unchanged},
        {"face-crossing", 1, 0, false, Expect::last_pixel},
        {"trilinear", 2, 0, false, Expect::last_pixel},
        {"trilinear stopped before row 2", 2, 3, false, Expect::row_1_end},
        {"trilinear, a preview nested in the stopping pump", 2, 3, true, Expect::nested},
        {"face-crossing stopped: the redrawn preview's", 1, 2, false, Expect::nested},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RampScene scene;
        specular_factor = 0.5f;
        interpolation = c.interp;
        const std::vector<float> before{0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.25f};
        std::copy_n(before.begin(), 3, view_dir);
        std::copy_n(before.begin() + 3, 3, half_vector);
        nested_view.clear();
        if (c.stop_pump) {
            fake_shell::at_pump(fake_shell::pump_calls + c.stop_pump, c.nested ? +[] {
                interpolation = 1;
                preview();
                nested_view = view_now();
                interpolation = 2;
                refresh = 1;
            } : +[] { refresh = 1; });
        }
        if (c.interp == 2)
            refine_trilinear();
        else
            refine();
        refresh = 0;
        const uint32_t W = render_image.width;
        const uint32_t H = render_image.height;
        switch (c.expect) {
            case Expect::unchanged:
                EXPECT_EQ(view_now(), before);
                break;
            case Expect::last_pixel:
                EXPECT_EQ(view_now(), view_of(pixel_dir(W - 1, H - 1)));
                break;
            case Expect::row_1_end:
                EXPECT_EQ(view_now(), view_of(pixel_dir(W - 1, 1)));
                break;
            case Expect::nested:
                if (nested_view.empty()) {
                    // The stop redrew the preview: its last hit, as a preview alone leaves it.
                    const std::vector<float> got = view_now();
                    preview();
                    nested_view = view_now();
                    EXPECT_EQ(got, nested_view);
                } else {
                    EXPECT_EQ(view_now(), nested_view);
                }
                EXPECT_NE(nested_view, view_of(pixel_dir(W - 1, 1)));
                break;
        }
    }
}

// Under the pencil sketch the hatching is placed at each pixel of the
// refinement: the ramp is lit by nothing, so every surface takes the darkest
// tile, scaled by the band of occlusion 0 when occlusion is on.
TEST_F(FirstHit, RefinementsHatchEveryPixelAtItsOwnTexel)
{
    const auto texel = [](uint32_t x, uint32_t y) { return pencil_tiles[4][(y % 64) * 64 + x % 64]; };
    for (const uint8_t interp : {uint8_t{1}, uint8_t{2}})
        for (const int occlusion : {0, 1}) {
            SCOPED_TRACE(std::to_string(interp) + " occlusion " + std::to_string(occlusion));
            RampScene scene;
            init_pencil_tiles();
            toon_shading = 1;
            pencil_sketch = 1;
            use_occlusion = occlusion;
            // A second surface on the ray, of the same hatching: the mean is the texel.
            extra_surface_enabled[2] = 1;
            extra_surface_isovalue[2] = 600;
            interpolation = interp;
            if (interp == 2)
                refine_trilinear();
            else
                refine();
            const uint32_t W = render_image.width;
            for (uint32_t y = 0; y < render_image.height; ++y)
                for (uint32_t x = 0; x < W; ++x) {
                    const uint32_t t = texel(x, y);
                    ASSERT_EQ(render_image.color[size_t{y} * W + x], occlusion ? scale_color(t, 0.5f) : t)
                        << x << "," << y;
                }
        }
}

}  // namespace
