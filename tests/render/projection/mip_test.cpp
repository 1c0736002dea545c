#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "projection_fixture.h"
#include "render/core/voxel_walk.h"
#include "volume/derived.h"

namespace {

using namespace projection_test;

struct MipExpect {
    uint32_t color = 0;
    int first = -1;  // layer of the first counted sample
};

// The column maximum, found directly: the ray ends at the first layer at or
// above the cutoff; of the layers up to there, the earliest of the most
// opaque ones shows. Face-crossing rays entering at z = 0 have no sample in
// layer 0 (the layer before it lies outside the grid).
MipExpect column_maximum(const std::vector<uint32_t>& col, uint32_t from)
{
    MipExpect e;
    size_t end = col.size();
    for (size_t z = from; z < col.size(); ++z)
        if (column_opacity(col[z]) >= ALPHA_CUTOFF) {
            end = z + 1;
            break;
        }
    float best = 0.0f;
    for (size_t z = from; z < end; ++z) {
        const float a = column_opacity(col[z]);
        if (a > 0.0f && e.first < 0) e.first = static_cast<int>(z);
        if (a > best) best = a, e.color = column_color(col[z]);
    }
    return e;
}

class MipTest : public CoreTest {};

TEST_F(MipTest, WalkRefinementShowsTheColumnMaximum)
{
    check_refined_columns(render_mip_refine,
                          [](const std::vector<uint32_t>& col, uint32_t from, uint32_t got) {
                              const MipExpect e = column_maximum(col, from);
                              EXPECT_EQ(got, e.color);
                              return e.first >= 0;
                          });
}

TEST_F(MipTest, PreviewFirstPassRaysShowTheColumnMaximumAndFirstSampleDepth)
{
    for (uint8_t interp : {0, 1, 2}) {
        SCOPED_TRACE(int(interp));
        fake_shell::reset();
        ColumnScene scene(34, 42);  // 34 x 33: first-pass rays at 0, 16, 32
        interpolation = interp;
        run(render_mip_preview);
        EXPECT_EQ(preview_grid, 16);
        for (uint32_t y = 0; y < scene.h; y += 16)
            for (uint32_t x = 0; x < scene.w; x += 16) {
                const MipExpect e = column_maximum(scene.column(x, y), interp ? 1 : 0);
                const size_t i = y * scene.w + x;
                EXPECT_EQ(render_image.color[i], e.color) << x << "," << y;
                EXPECT_EQ(render_image.depth[i], e.first < 0 ? NO_HIT_DEPTH : 4096u * e.first)
                    << x << "," << y;
                EXPECT_EQ(render_image.flags[i], 1);
            }
    }
}

TEST_F(MipTest, TrilinearPreviewsLikeFaceCrossing)
{
    ColumnScene scene(34, 42);
    interpolation = 1;
    run(render_mip_preview);
    const std::vector<uint32_t> face = colors_now();
    clear_image();
    interpolation = 2;
    run(render_mip_preview);
    EXPECT_EQ(colors_now(), face);
}

TEST_F(MipTest, EqualMaximaKeepTheEarlierAndTheCutoffStopsTheRay)
{
    const float below = std::nextafter(ALPHA_CUTOFF, 0.0f);
    struct Case {
        const char* what;
        float first, second;  // opacities of densities 100 and 200
        int faint;
        uint32_t expect;
    } cases[] = {
        {"equal maxima keep the earlier", 0.6f, 0.6f, 0, 0x00aa0000},
        {"a higher later maximum wins", 0.6f, 0.7f, 0, 0x0000bb00},
        {"exactly the cutoff stops", ALPHA_CUTOFF, 1.0f, 0, 0x00aa0000},
        {"just below the cutoff goes on", below, 1.0f, 0, 0x0000bb00},
        {"nothing counts", 0.0f, 0.0f, 0, 0},
        {"faint whisps at 0.5", 0.5f, 0.0f, 1, 0x007f0000 | (0x63 << 8) | 0x18},
        {"faint whisps at 1.0", 1.0f, 0.0f, 1, 0x00fec731},
    };
    // Densities 100 and 200 in layers 1 and 3; a voxel walk from z = 0.5
    // along +z samples every layer.
    for (const auto& c : cases) {
        for (uint8_t interp : {0, 2}) {
            SCOPED_TRACE(testing::Message() << c.what << ", interpolation " << int(interp));
            fake_shell::reset();
            // The march samples z = 1.5, 5.5, 9.5 with the step 4: two layers
            // of each density around the first two, so every blend is exact.
            const std::vector<uint32_t> layers =
                interp == 0 ? std::vector<uint32_t>{0, 100, 0, 200, 0}
                            : std::vector<uint32_t>{0, 100, 100, 0, 0, 200, 200, 0, 0, 0, 0, 0};
            LayerScene scene(layers);
            scene.tf.opacity[100] = c.first;
            scene.tf.opacity[200] = c.second;
            const bool faint_case = c.faint != 0;
            scene.tf.colors[100] = faint_case ? 0x00ffc832 : 0x00aa0000;
            scene.tf.colors[200] = 0x0000bb00;
            faint_whisps = c.faint;
            interpolation = interp;
            sample_distance = 4.0f;
            preview_grid = 16;
            run(interp == 0 ? render_mip_refine : render_mip_refine_trilinear);
            EXPECT_EQ(render_image.color[0], c.expect);
        }
    }
}

// A walk passes the blocks whose highest opacity stays below the maximum it
// keeps. One ray along +z from z = 0.5 through five blocks: 0.5 in block 0,
// an equal 0.5 in block 1 (an equal maximum keeps the earlier colour), the
// case's opacity in block 2, the case's in block 3, air in block 4. Blocks
// 0 to 2 are walked voxel by voxel (the start voxel and 23 steps: 24
// visits); block 3 only when it could raise the maximum (8 more).
TEST_F(MipTest, WalksPassOnlyBlocksThatCannotRaiseTheMaximum)
{
    struct Case {
        const char* what;
        float third, fourth;
        uint32_t expect;
        uint64_t visits;
    } cases[] = {
        {"just above the maximum raises it", std::nextafter(0.5f, 1.0f), 0.4f, 0x0000cc00, 24},
        {"equal to the maximum", 0.5f, 0.4f, 0x00aa0000, 24},
        {"just below the maximum", std::nextafter(0.5f, 0.0f), 0.4f, 0x00aa0000, 24},
        {"a later block that can raise it is walked", 0.5f, 0.6f, 0x000000dd, 32},
    };
    std::vector<uint32_t> layers(40, 0);
    for (uint32_t z = 0; z < 32; ++z) layers[z] = 50;  // opacity 0: passed as silent
    layers[2] = 1000;
    layers[10] = 1100;
    layers[18] = 1200;
    layers[26] = 400;  // below the others: block 3's range holds none of them
    for (const Case& c : cases)
        for (uint8_t interp : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", interpolation " << int(interp));
            fake_shell::reset();
            LayerScene scene(layers);
            build_mipmap();
            scene.tf.opacity[1000] = 0.5f;
            scene.tf.opacity[1100] = 0.5f;
            scene.tf.opacity[1200] = c.third;
            scene.tf.opacity[400] = c.fourth;
            scene.tf.colors[1000] = 0x00aa0000;
            scene.tf.colors[1100] = 0x0000bb00;
            scene.tf.colors[1200] = 0x0000cc00;
            scene.tf.colors[400] = 0x000000dd;
            interpolation = interp;
            preview_grid = 16;
            render_samples_taken = 0;
            run(render_mip_refine);
            EXPECT_EQ(render_image.color[0], c.expect);
            EXPECT_EQ(render_samples_taken, c.visits);
        }
}

// Level 1 of the preview (blocks of 16) fills a block flat when its corners
// differ by at most half the tolerance: with the default 10, a blue step of 4
// between first-pass rays is filled, a step of 6 is cast. The surface lies 11
// ray lengths deep, beyond the depth under which blocks are never filled.
TEST_F(MipTest, PreviewFillsFirstLevelBlocksWithinHalfTheTolerance)
{
    for (uint32_t step : {4u, 6u}) {
        SCOPED_TRACE(step);
        fake_shell::reset();
        fake_shell::make_buffers(34, 42);  // 34 x 33
        TfTables tf;
        // Pixel x meets voxel column 2x: density 1000 + 2x * step / 32 * 8,
        // so blue rises by `step` every 16 pixels.
        fixtures::make_grid(70, 68, 12, [step](uint32_t x, uint32_t, uint32_t z) {
            return z == 11 ? 1000 + x * step / 4 : 0u;
        });
        for (uint32_t d = 1000; d < 1200; ++d) {
            tf.opacity[d] = 0.5f;
            tf.colors[d] = 0x00400000 | ((d - 1000) / 8);
        }
        look_at_columns(render_image.width, render_image.height);
        run(render_mip_preview);
        const uint32_t corner = render_image.color[0];
        const uint32_t centre = render_image.color[8 * 34 + 8];
        if (step == 4)
            EXPECT_EQ(centre, corner);
        else
            EXPECT_EQ(centre, corner + 3);
        EXPECT_EQ(render_image.color[16], corner + step);
    }
}

}  // namespace
