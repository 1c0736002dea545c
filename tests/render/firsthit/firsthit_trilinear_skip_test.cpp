// The trilinear first-hit refinement crosses blocks whose densities lie below
// every isovalue it still looks for, and reads its density tests from the
// compact copy. Neither may change a pixel: each image is compared with the
// one rendered while the grid has no density ranges and no copy.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/core/core_fixture.h"
#include "render/core/render.h"
#include "render/core/voxel_walk.h"
#include "volume/compact_density.h"
#include "volume/derived.h"

namespace {

using core_test::CoreTest;
using core_test::TfTables;

constexpr uint32_t ISO = 1500;

// 48 x 44 x 40: a shell below the isovalue around a body above it, a rod just
// below the isovalue on one half and on it on the other, a wall whose face
// rises to the isovalue inside the first cell of a block (so the sample that
// finds it follows samples crossed in the block before), and a floor whose
// densities fall away from the z = 0 face, so samples in (-1, 0) extrapolate
// above the isovalue though no voxel there reaches it.
uint32_t nested(uint32_t x, uint32_t y, uint32_t z)
{
    const float dx = float(x) - 24.0f, dy = float(y) - 22.0f, dz = float(z) - 20.0f;
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    uint32_t d = 0;
    if (r > 14.0f && r < 18.0f) d = 800 + (x + y + z) % 3;
    if (r < 9.0f) d = 2600 - static_cast<uint32_t>(r * 60.0f) + (x * 7 + y) % 5;
    if (x >= 30 && x <= 34 && y >= 6 && y <= 10) d = z < 20 ? ISO - 1 : ISO;
    if (x >= 32) d = x >= 41 ? 2000 + (y * 3 + z) % 7 : 800;
    if (z == 0) d = 1450;
    if (z == 1) d = 1000;
    return d | (((x * 3 + y * 5 + z) % 256) << 16);
}

struct View {
    float pos[3];
    float at[3];
};

void aim(const View& v)
{
    float f[3];
    for (int a = 0; a < 3; ++a) f[a] = v.at[a] - v.pos[a];
    const float lf = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& c : f) c /= lf;
    // strafe = f x (0, 0, 1) normalised, up = f x strafe: strafe x up = f.
    float s[3] = {f[1], -f[0], 0.0f};
    const float ls = std::sqrt(s[0] * s[0] + s[1] * s[1]);
    for (float& c : s) c /= ls;
    const float u[3] = {f[1] * s[2] - f[2] * s[1], f[2] * s[0] - f[0] * s[2], f[0] * s[1] - f[1] * s[0]};
    for (int a = 0; a < 3; ++a) {
        ipos[a] = v.pos[a];
        ifor[a] = f[a];
        istr[a] = s[a];
        iup[a] = u[a];
    }
}

struct Frame {
    std::vector<uint32_t> color;
    std::vector<uint32_t> depth;
    uint64_t samples;
};

enum class Reads { grid_only, copy, copy_and_ranges };

Frame render(Reads reads)
{
    const DensityRange* const ranges = block_ranges;
    if (reads != Reads::copy_and_ranges) core_test::show_block_ranges(nullptr);
    if (reads == Reads::grid_only) release_compact_density();
    const size_t n = size_t{render_image.width} * render_image.height;
    std::fill_n(render_image.color, n, 0u);
    std::fill_n(render_image.depth, n, 0u);
    render_samples_taken = 0;
    render_firsthit_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
    Frame out{{render_image.color, render_image.color + n},
              {render_image.depth, render_image.depth + n},
              render_samples_taken};
    core_test::show_block_ranges(ranges);
    if (reads == Reads::grid_only) build_compact_density(volume, dim_x, dim_y, dim_z);
    return out;
}

struct Scene {
    const char* name;
    View view;
    int pre;
    uint32_t extras[EXTRA_SURFACES];  // 0: off
    uint32_t steps;
    float distance;
};

class TrilinearSkip : public CoreTest {
  protected:
    TfTables tf;
    void SetUp() override
    {
        CoreTest::SetUp();
        fixtures::make_grid(48, 44, 40, nested);
        compute_gradients();
        build_mipmap();
        for (uint32_t d = 0; d < TF_SIZE; ++d)
            tf.colors[d] = (d >> 4) << 16 | ((d * 7) & 0xff) << 8 | (255 - (d >> 4));
        fake_shell::make_buffers(40, 40);
    }
};

void set_extras(const uint32_t (&iso)[EXTRA_SURFACES])
{
    for (int k = 0; k < EXTRA_SURFACES; ++k) {
        extra_surface_enabled[k] = iso[k] != 0;
        extra_surface_isovalue[k] = iso[k];
    }
}

TEST_F(TrilinearSkip, ExtraSurfacesChangeThePixelsOnlyWhereTheRaysReachThem)
{
    // The shell (800 to 802) lies in front of the body, whose core passes
    // 2100; nothing reaches 4000. Every ray that finds the main surface
    // crosses the shell or the wall's low side first.
    isovalue = ISO;
    aim({{-30.0f, -25.0f, -35.0f}, {24.0f, 22.0f, 20.0f}});
    const uint32_t none[EXTRA_SURFACES] = {0, 0, 0, 0};
    set_extras(none);
    const Frame base = render(Reads::copy_and_ranges);
    const auto differing = [&](const Frame& f) {
        long n = 0;
        for (size_t k = 0; k < f.color.size(); ++k) n += f.color[k] != base.color[k];
        return n;
    };
    struct Case {
        uint32_t iso[EXTRA_SURFACES];
        bool changes;
    } cases[] = {
        {{801, 0, 0, 0}, true},   // below the isovalue, found before it
        {{0, 0, 2100, 0}, true},  // above it, found after it
        {{0, 4000, 0, 0}, false},
        {{ISO, 0, 0, 0}, false},  // the same surface twice: the same colour twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iso[0] << " " << c.iso[1] << " " << c.iso[2]);
        set_extras(c.iso);
        const Frame f = render(Reads::copy_and_ranges);
        if (c.changes) {
            EXPECT_GT(differing(f), 20);
        } else {
            EXPECT_EQ(differing(f), 0);
        }
    }
}

TEST_F(TrilinearSkip, PixelsStayWhenBlocksBelowTheIsovaluesAreCrossed)
{
    edge_detection = 1;
    isovalue = ISO;
    const View oblique{{-30.0f, -25.0f, -35.0f}, {24.0f, 22.0f, 20.0f}};
    const View wall{{-20.0f, 22.0f, 20.0f}, {40.0f, 22.0f, 20.0f}};
    const View from_inside{{40.0f, 38.0f, 30.0f}, {24.0f, 22.0f, 20.0f}};
    // Just above the floor, looking down across it: rays enter through the
    // x = 0 face and sink below z = 0.
    const View grazing{{-12.0f, 22.0f, 1.2f}, {30.0f, 22.0f, -1.5f}};
    const Scene scenes[] = {
        {"post", oblique, 0, {0, 0, 0, 0}, 1000, 0.5f},
        {"pre", oblique, 1, {0, 0, 0, 0}, 1000, 0.5f},
        {"post extras", oblique, 0, {801, 2300, ISO, 3000}, 1000, 0.7f},
        {"pre extras", oblique, 1, {700, 2550, 0, 0}, 1000, 0.3f},
        {"extra below main", oblique, 0, {0, 801, 0, 0}, 1000, 1.0f},
        {"step limit", oblique, 0, {801, 0, 0, 0}, 60, 0.5f},
        {"short step limit", oblique, 1, {0, 0, 0, 0}, 25, 0.25f},
        {"wall", wall, 0, {0, 0, 0, 0}, 1000, 0.5f},
        {"wall, extras", wall, 0, {801, 1900, 0, 0}, 1000, 0.35f},
        {"eye inside", from_inside, 0, {801, 0, 0, 0}, 1000, 0.5f},
        {"grazing the floor", grazing, 0, {0, 0, 0, 0}, 1000, 0.5f},
    };
    uint64_t crossed = 0;
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.name);
        aim(sc.view);
        pre_shading = sc.pre;
        max_ray_steps = sc.steps;
        sample_distance = sc.distance;
        set_extras(sc.extras);
        const Frame want = render(Reads::grid_only);
        ASSERT_GT(std::count(want.depth.begin(), want.depth.end(), static_cast<uint32_t>(REFINE_START_T)),
                  20);
        for (const Reads reads : {Reads::copy, Reads::copy_and_ranges}) {
            const Frame got = render(reads);
            ASSERT_EQ(got.color, want.color);
            ASSERT_EQ(got.depth, want.depth);
            if (reads == Reads::copy) {
                EXPECT_EQ(got.samples, want.samples);
            } else {
                EXPECT_LE(got.samples, want.samples);
                crossed += want.samples - got.samples;
            }
        }
    }
    EXPECT_GT(crossed, 1000u);
}

}  // namespace
