#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "projection_fixture.h"

namespace {

using namespace projection_test;

struct AvgExpect {
    bool counted = false;
    float mean = 0.0f;  // mean density, the count starting at 1
    int first = -1;
};

// The column mean, found directly: the densities of the layers with some
// opacity, summed in order and divided by their number plus one.
AvgExpect column_mean(const std::vector<uint32_t>& col, uint32_t from)
{
    AvgExpect e;
    float sum = 0.0f;
    uint32_t n = 0;
    for (size_t z = from; z < col.size(); ++z) {
        if (!(column_opacity(col[z]) > 0.0f)) continue;
        if (e.first < 0) e.first = static_cast<int>(z);
        sum += static_cast<float>(col[z]);
        ++n;
    }
    e.counted = n > 0;
    e.mean = sum / static_cast<float>(n + 1);
    return e;
}

uint32_t refined_color(const AvgExpect& e)
{
    if (!e.counted) return 0;
    const uint32_t i = static_cast<uint32_t>(e.mean);
    return blend_bytes(column_color(i), column_color(i + 1), e.mean - static_cast<float>(i));
}

bool bytes_within_one(uint32_t a, uint32_t b)
{
    for (int s = 0; s < 32; s += 8)
        if (std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)) > 1) return false;
    return true;
}

class AverageTest : public CoreTest {};

// Face-crossing samples blend four equal densities, which single precision
// may leave a unit of the last place off; the blend towards the next colour
// entry can then differ by one in a byte.
TEST_F(AverageTest, WalkRefinementShowsTheColumnMean)
{
    check_refined_columns(render_avg_refine,
                          [](const std::vector<uint32_t>& col, uint32_t from, uint32_t got) {
                              const AvgExpect e = column_mean(col, from);
                              if (from == 0)
                                  EXPECT_EQ(got, refined_color(e));
                              else
                                  EXPECT_TRUE(bytes_within_one(got, refined_color(e))) << got;
                              return e.counted;
                          });
}

TEST_F(AverageTest, PreviewFirstPassRaysShowTheColourAtTheTruncatedMean)
{
    ColumnScene scene(34, 42);
    interpolation = 0;
    run(render_avg_preview);
    for (uint32_t y = 0; y < scene.h; y += 16)
        for (uint32_t x = 0; x < scene.w; x += 16) {
            const AvgExpect e = column_mean(scene.column(x, y), 0);
            const size_t i = y * scene.w + x;
            EXPECT_EQ(render_image.color[i], e.counted ? column_color(static_cast<uint32_t>(e.mean)) : 0u);
            EXPECT_EQ(render_image.depth[i], e.first < 0 ? NO_HIT_DEPTH : 4096u * e.first);
            EXPECT_EQ(render_image.flags[i], 1);
        }
}

// The count starts at 1: one sample counts half, n samples n / (n + 1).
TEST_F(AverageTest, CountStartsAtOne)
{
    struct Case {
        const char* what;
        bool trilinear;
        std::vector<uint32_t> layers;
        float distance;
        int faint;
        uint32_t expect;
    } cases[] = {
        // Walk: one voxel of 2000 at opacity 0.5: mean 1000, mean opacity 0.25.
        {"one voxel: entry at half its density", false, {0, 2000, 0}, 0.7f, 0, 0x00ffffff},
        {"one voxel, faint: a quarter", false, {0, 2000, 0}, 0.7f, 1, 0x003f3f3f},
        // Mean 100.5 blends entry 100 (black) half way to 101 (white).
        {"mean 100.5 blends halfway", false, {0, 201, 0}, 0.7f, 0, 0x007f7f7f},
        // March at 1.5, 17.5: one sample of R 200, G 100, B 50, opacity 1.
        {"one sample: half its colour",
         true,
         {0, 3000, 3000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         16.0f,
         0,
         0x00643219},
        {"one sample, faint: half again",
         true,
         {0, 3000, 3000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         16.0f,
         1,
         0x0031180c},
        // March at 1.5, 5.5, 9.5, 13.5: three samples of pure red.
        {"three red samples: 765 / 4",
         true,
         {0, 4000, 4000, 0, 0, 4000, 4000, 0, 0, 4000, 4000, 0, 0, 0, 0, 0},
         4.0f,
         0,
         0x00bf0000},
        // March at 1.5 (red), 5.5 (R 200, G 100, B 50), 9.5 and 13.5 (air):
        // each sample in its own cell takes that cell's colour.
        {"two cells, two colours: byte sums / 3",
         true,
         {0, 4000, 4000, 0, 0, 3000, 3000, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         4.0f,
         0,
         0x00972110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_shell::reset();
        LayerScene scene(c.layers);
        scene.tf.opacity[2000] = 0.5f;
        scene.tf.colors[1000] = 0x00ffffff;
        scene.tf.colors[1001] = 0;
        scene.tf.opacity[201] = 1.0f;
        scene.tf.colors[100] = 0;
        scene.tf.colors[101] = 0x00ffffff;
        scene.tf.opacity[3000] = 1.0f;
        scene.tf.colors[3000] = 0x00c86432;
        scene.tf.opacity[4000] = 0.3f;
        scene.tf.colors[4000] = 0x00ff0000;
        faint_whisps = c.faint;
        sample_distance = c.distance;
        interpolation = c.trilinear ? 2 : 0;
        preview_grid = 16;
        run(c.trilinear ? render_avg_refine_trilinear : render_avg_refine);
        EXPECT_EQ(render_image.color[0], c.expect);
    }
}

TEST_F(AverageTest, PreviewColoursAtTheTruncatedMean)
{
    LayerScene scene({0, 201, 0});
    scene.tf.opacity[201] = 1.0f;
    scene.tf.colors[101] = 0x00ffffff;
    run(render_avg_preview);
    EXPECT_EQ(render_image.color[0], 0u);     // entry 100
    EXPECT_EQ(render_image.depth[0], 2048u);  // layer 1, entered half a voxel on
}

// Eye on the z = 0 face looking down -z by half a voxel: the only sample lies
// at z = -0.5 in cell 0, whose fraction -0.5 extrapolates the opacity to
// 1.5 * 0.8 - 0.5 * 0.2 = 1.1. Held at 1, the mean opacity is 0.5 and the
// mean colour byte 50 becomes (50 * 16383) >> 15 = 24, not 27.
TEST_F(AverageTest, TrilinearOpacityJustBelowTheGridStaysAnOpacity)
{
    LayerScene scene({100, 200, 0});
    ipos[2] = 0.0f;
    ifor[2] = -0.5f;
    scene.tf.opacity[100] = 0.8f;
    scene.tf.opacity[200] = 0.2f;
    scene.tf.colors[100] = 0x00646464;
    scene.tf.colors[200] = 0x00646464;
    interpolation = 2;
    faint_whisps = 1;
    run(render_avg_refine_trilinear);
    EXPECT_EQ(render_image.color[0], 0x00181818u);
}

}  // namespace
