/*
 * Tests the shadow pass, which writes a light factor into the upper 16 bits of each voxel word and
 * keeps the density in the lower 16. It covers the per-voxel march, the worker body run on this
 * thread, starting and stopping the worker thread, and the 3x3x3 blur of the factors. Each fixture
 * starts from reset settings, with light along -z, step 0.7 and shadow_type 2. Each test builds
 * its grid with fixtures::make_grid and sets opacities by density. Expected factors are traced
 * from the march rules: each sample sits at trunc(p + 0.5), and soft mode uses 1.5 times the
 * largest opacity met.
 */
#include "volume//occlusion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/settings.h"
#include "common/tracing.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "volume/grid.h"

namespace {

using Word = std::function<uint32_t(uint32_t, uint32_t, uint32_t)>;

// Light factor 128 in the upper half and density 0 below it. OR a density into it to get the word
// that reset_voxel_occlusion(128) would also produce.
constexpr uint32_t HALF_LIT = 128u << 16;

class OcclusionTest : public ::testing::Test {
  protected:
    // The light points along -z, so each march steps along +z. Type 2 is the hard mode, where a
    // sample at or above isovalue blocks the light; type 1, set per test, is the soft mode driven
    // by opacity.
    void SetUp() override
    {
        fake_shell::reset();
        reset_settings();
        light_dir[0] = 0.0f;
        light_dir[1] = 0.0f;
        light_dir[2] = -1.0f;
        shadow_stepsize = 0.7f;
        shadow_type = 2;
    }
    void TearDown() override
    {
        // Stopped before clear_grid, because a worker still running would otherwise read the grid
        // that clear_grid frees.
        stop_occlusion_thread();
        fixtures::clear_grid();
        reset_settings();
    }

    // The upper 16 bits hold the light factor; the lower 16 bits, read by density(), hold the
    // density.
    static uint32_t factor(uint32_t x, uint32_t y, uint32_t z) { return volume[voxel_index(x, y, z)] >> 16; }
    static uint32_t density(uint32_t x, uint32_t y, uint32_t z)
    {
        return volume[voxel_index(x, y, z)] & 0xffff;
    }

    // The worker's body on this thread: the whole run, deterministically.
    static void run_worker_here()
    {
        ::testing::internal::CaptureStdout();
        // Runs the worker body synchronously over the current grid with no thread involved, so
        // each test sees every voxel's final factor.
        EXPECT_EQ(occlusion_thread_main(nullptr), 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("finished shadow-calc thread in ~"), std::string::npos) << out;
    }

    static bool wait_for_worker()
    {
        // Polls occlusion_thread_running, which the worker clears when it ends. It gives false
        // after 120 s, so a hung worker fails the test instead of blocking it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (occlusion_thread_running.load() != 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Opacity indexed by density. Tests set only the entries their grid's densities use.
    fixtures::TfTables tables;
    std::span<float> table = tables.opacity;
};

using OcclusionMarch = OcclusionTest;
using OcclusionWorker = OcclusionTest;
using OcclusionThread = OcclusionTest;
using OcclusionBlur = OcclusionTest;

TEST_F(OcclusionMarch, LightAlongMinusZSamplesOneUpOneRightAndOnDownTheColumn)
{
    // Step 0.7 along +z from (2.5, 1.5, 1.5): each sample is trunc(p + 0.5),
    // so the march visits (3, 2, z) for z = 2, 3, 4, 4, 5, 6, 6, 7, 8.
    struct Case {
        uint32_t x, y, z;
        uint32_t factor;
    } cases[] = {
        {3, 2, 2, 0},   {3, 2, 3, 0},   {3, 2, 4, 0},   {3, 2, 5, 0},   {3, 2, 6, 0},
        {3, 2, 8, 0},   {3, 2, 1, 255}, {3, 2, 0, 255}, {2, 1, 2, 255}, {2, 1, 3, 255},
        {2, 2, 3, 255}, {3, 1, 3, 255}, {4, 2, 3, 255}, {3, 3, 3, 255}, {1, 0, 3, 255},
    };
    // Opacity 1 at 2000 makes (2, 1, 1) dense enough to be marched at all. With isovalue 2500,
    // only the 3000 blocker stops the light.
    table[2000] = 1.0f;
    table[3000] = 1.0f;
    isovalue = 2500;
    for (const Case& c : cases) {
        fixtures::make_grid(6, 5, 10, [&](uint32_t x, uint32_t y, uint32_t z) {
            if (x == 2 && y == 1 && z == 1) return HALF_LIT | 2000;
            return HALF_LIT | (x == c.x && y == c.y && z == c.z ? 3000u : 0u);
        });
        run_worker_here();
        // A blocker on the sampled column (z >= 2) gives 0. Blockers at z = 1, behind the first
        // sample, or off the column leave 255.
        EXPECT_EQ(factor(2, 1, 1), c.factor) << "blocker " << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(density(2, 1, 1), 2000u);
    }
}

TEST_F(OcclusionMarch, SoftShadowsKeepTheLargestOpacityAlongTheMarch)
{
    // The march from (1, 1, 1) samples the column (2, 2, 2..6); each column
    // voxel gets its own density so its opacity can be chosen.
    struct Case {
        std::vector<float> column;  // opacities of z = 2, 3, ...
        uint32_t factor;
    } cases[] = {
        {{0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, 140},  // occ 0.45: 0.55 * 255 = 140.25
        {{0.7f}, 0},                            // 1.05 > 1 ends at once
        {{0.66f, 0.7f}, 2},                     // 0.99 > 0.975 stops before the 0.7
        // 1.5 x 0.65000004 is exactly 0.975: not above the cutoff, so the
        // march reaches the 0.7 (stopping would give 0.025 * 255 = 6).
        {{std::nextafter(0.65f, 1.0f), 0.7f}, 0},
        {{0.2f, 0.5f}, 63},  // the maximum 0.75, not the sum
        {{0.5f, 0.2f}, 63},
        {{0.6f}, 25},  // 0.9 left the grid: 25.5
        {{}, 255},
    };
    // Soft mode: the factor is trunc((1 - 1.5 * max opacity) * 255). The march ends once 1.5 * max
    // passes 0.975, or when it leaves the grid.
    shadow_type = 1;
    for (const Case& c : cases) {
        std::fill(table.begin(), table.end(), 0.0f);
        table[2000] = 1.0f;
        // Column voxel z has density 1000 + z, so entry 1002 + i is the opacity of the sample at z
        // = 2 + i. Every other density has opacity 0 after the fill.
        for (size_t i = 0; i < c.column.size(); ++i) table[1002 + i] = c.column[i];
        fixtures::make_grid(4, 4, 7, [](uint32_t x, uint32_t y, uint32_t z) {
            if (x == 1 && y == 1 && z == 1) return HALF_LIT | 2000;
            return HALF_LIT | (x == 2 && y == 2 && z >= 2 ? 1000 + z : 0u);
        });
        run_worker_here();
        EXPECT_EQ(factor(1, 1, 1), c.factor) << c.column.size() << " samples";
    }
}

TEST_F(OcclusionMarch, StepsThatCannotMoveThePointEndTheMarchLit)
{
    table[3000] = 1.0f;
    fixtures::make_grid(3, 3, 4, [](uint32_t, uint32_t, uint32_t) { return 3000u; });
    isovalue = 1000;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each step is too small, NaN or zero to move the sampling point. All three end at 255 even
    // though every voxel blocks.
    const float steps[][3] = {{0.0f, 0.0f, 1e-30f}, {nan, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& step : steps) EXPECT_EQ(occlusion_light_factor(1, 1, 1, step), 255u);
    // A usable step toward the same blockers shadows the voxel.
    const float down[3] = {0.0f, 0.0f, 0.7f};
    // From (0, 0, 0) the first sample is trunc(0.5 + 0.5, 0.5 + 0.5, 0.5 + 0.7 + 0.5) = (1, 1, 1).
    // It holds 3000, which is at least the isovalue, so the light is blocked.
    EXPECT_EQ(occlusion_light_factor(0, 0, 0, down), 0u);
    // Negative coordinates down to -1 (exclusive) still sample voxel 0.
    const float back[3] = {-0.9f, 0.0f, 0.0f};
    fixtures::make_grid(3, 3, 4, [](uint32_t x, uint32_t, uint32_t) { return x == 0 ? 3000u : 0u; });
    EXPECT_EQ(occlusion_light_factor(0, 1, 1, back),
              0u);  // x: 0.5-0.9+0.5 = 0.1 -> 0 is itself, then -0.8 -> 0
}

TEST_F(OcclusionWorker, DenseGridIsShadowedExceptWhereTheFirstSampleLeavesIt)
{
    struct Case {
        const char* name;
        int32_t type;
        uint32_t iso;
        float opacity;
        uint32_t inner;  // factor of voxels whose first sample lies inside
    } cases[] = {
        {"hard", 2, 1000, 1.0f, 0},
        {"hard, isovalue equal to the density", 2, 2000, 1.0f, 0},
        {"hard, isovalue above every density", 2, 2001, 1.0f, 255},
        {"soft 0.3", 1, 0, 0.3f, 140},
        {"soft 0.7", 1, 0, 0.7f, 0},
    };
    for (const Case& c : cases) {
        shadow_type = c.type;
        isovalue = c.iso;
        table[2000] = c.opacity;
        fixtures::make_grid(5, 4, 6, [](uint32_t, uint32_t, uint32_t) { return HALF_LIT | 2000; });
        run_worker_here();
        for (uint32_t x = 0; x < 5; ++x)
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t z = 0; z < 6; ++z) {
                    // With the +0.5 offset, a voxel on the last x, y or z slice takes its first
                    // sample outside the grid; for example x = 4 gives trunc(5.0) = 5 in a grid 5
                    // wide. Such voxels stay lit in every mode.
                    const bool edge = x == 4 || y == 3 || z == 5;
                    EXPECT_EQ(factor(x, y, z), edge ? 255u : c.inner)
                        << c.name << " " << x << "," << y << "," << z;
                    EXPECT_EQ(density(x, y, z), 2000u);
                }
        // After the worker ends, occlusion_progress reads 0.
        EXPECT_EQ(occlusion_progress.load(), 0.0f);
    }
}

TEST_F(OcclusionWorker, AirAndFaintVoxelsAreLitWithoutAMarch)
{
    struct Case {
        uint32_t density;
        float opacity;
        uint32_t factor;
    } cases[] = {
        {0, 0.0f, 255},    {499, 1.0f, 255}, {500, 1.0f, 255},
        {501, 0.15f, 255}, {501, 0.16f, 0},  {4095, 1.0f, 0},
    };
    // Densities up to 500, and density 501 with opacity 0.15, are written 255 without a march even
    // though every neighbour is a 3000 blocker. At opacity 0.16, or at density 4095, the march
    // runs and is blocked.
    isovalue = 1000;
    for (const Case& c : cases) {
        std::fill(table.begin(), table.end(), 0.0f);
        table[3000] = 1.0f;
        table[c.density] = c.opacity;
        fixtures::make_grid(4, 3, 5, [&](uint32_t x, uint32_t y, uint32_t z) {
            return HALF_LIT | (x == 1 && y == 1 && z == 1 ? c.density : 3000u);
        });
        run_worker_here();
        EXPECT_EQ(factor(1, 1, 1), c.factor) << c.density << " " << c.opacity;
        EXPECT_EQ(density(1, 1, 1), c.density);
    }
}

TEST_F(OcclusionWorker, ResetWritesTheFieldAndKeepsTheDensities)
{
    fixtures::make_grid(
        3, 5, 2, [](uint32_t x, uint32_t y, uint32_t z) { return 0xfedc0000u | (x * 100 + y * 10 + z); });
    // The upper half (0xfedc here) is overwritten with 128, and each lower 16 bits is kept.
    reset_voxel_occlusion(128);
    for (uint32_t x = 0; x < 3; ++x)
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t z = 0; z < 2; ++z)
                EXPECT_EQ(volume[voxel_index(x, y, z)], HALF_LIT | (x * 100 + y * 10 + z));
}

TEST_F(OcclusionWorker, AbortStopsAtTheNextMarchAndKeepsTheRest)
{
    // Air in slices z = 0, 1 needs no march; the first dense voxel sees the
    // request, so the air is written lit and everything from there keeps 128.
    table[2000] = 1.0f;
    isovalue = 1000;
    fixtures::make_grid(4, 3, 5,
                        [](uint32_t, uint32_t, uint32_t z) { return HALF_LIT | (z >= 2 ? 2000u : 0u); });
    // Abort is requested before the body starts, and running is set as if a thread had been
    // started. The body still clears running and sets refresh.
    occlusion_abort = 1;
    occlusion_thread_running = 1;
    refresh = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(occlusion_thread_main(nullptr), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    occlusion_abort = 0;
    // The discard line is the first output, so the abort was seen at the first march and before
    // anything else was printed.
    EXPECT_EQ(out.find("discard shadow calc and return from func!\nfinished shadow-calc thread in ~"), 0u)
        << out;
    EXPECT_EQ(occlusion_thread_running.load(), 0);
    EXPECT_EQ(occlusion_progress.load(), 0.0f);
    EXPECT_EQ(refresh.load(), 1);
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t z = 0; z < 5; ++z)
                EXPECT_EQ(factor(x, y, z), z >= 2 ? 128u : 255u) << x << "," << y << "," << z;
}

TEST_F(OcclusionThread, ZeroLightVectorEndsTheWorkerAtOnce)
{
    // The light vector becomes (0, 0, 0). The worker ends at once and leaves every word as built,
    // yet it still prints both lines and sets refresh.
    light_dir[2] = 0.0f;
    table[2000] = 1.0f;
    fixtures::make_grid(5, 4, 6, [](uint32_t, uint32_t, uint32_t) { return HALF_LIT | 2000; });
    refresh = 0;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(start_occlusion_thread());
    ASSERT_TRUE(wait_for_worker());
    stop_occlusion_thread();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("started shadow-calc thread\n"), std::string::npos);
    EXPECT_NE(out.find("finished shadow-calc thread"), std::string::npos);
    EXPECT_EQ(refresh.load(), 1);
    for (size_t i = 0; i < 5 * 4 * 6; ++i) EXPECT_EQ(volume[i], HALF_LIT | 2000) << i;
}

TEST_F(OcclusionThread, StopWithoutAWorkerDoesNothing)
{
    EXPECT_EQ(occlusion_thread, nullptr);
    // Stopping when no worker exists leaves no abort request behind. With no grid, start refuses
    // and creates no thread.
    stop_occlusion_thread();
    EXPECT_EQ(occlusion_abort.load(), 0);
    fixtures::clear_grid();
    EXPECT_FALSE(start_occlusion_thread());
    EXPECT_EQ(occlusion_thread, nullptr);
    EXPECT_EQ(occlusion_thread_running.load(), 0);
}

TEST_F(OcclusionThread, StoppedRunLeavesTheRestUntouchedAndARestartFinishesIt)
{
    // Isovalue above every density: every voxel marches to the far face.
    const uint32_t dx = 40, dy = 36, dz = 48;
    isovalue = 4095;
    table[2000] = 1.0f;
    fixtures::make_grid(dx, dy, dz, [](uint32_t, uint32_t, uint32_t) { return HALF_LIT | 2000; });
    refresh = 0;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(start_occlusion_thread());
    EXPECT_NE(occlusion_thread, nullptr);
    // Stopped right after it starts. Stop joins the worker and returns with the abort request and
    // running flag cleared, progress at 0 and refresh set.
    stop_occlusion_thread();
    EXPECT_EQ(occlusion_thread, nullptr);
    EXPECT_EQ(occlusion_abort.load(), 0);
    EXPECT_EQ(occlusion_thread_running.load(), 0);
    EXPECT_EQ(occlusion_progress.load(), 0.0f);
    EXPECT_EQ(refresh.load(), 1);
    // The worker goes z, then y, then x: finished voxels come first.
    bool stopped = false;
    int mixed = 0;
    for (uint32_t z = 0; z < dz; ++z)
        for (uint32_t y = 0; y < dy; ++y)
            for (uint32_t x = 0; x < dx; ++x) {
                const uint32_t f = factor(x, y, z);
                if (f == 128) stopped = true;
                if ((stopped ? f != 128 : f != 255) || density(x, y, z) != 2000) ++mixed;
            }
    EXPECT_EQ(mixed, 0);

    ASSERT_TRUE(start_occlusion_thread());
    ASSERT_TRUE(wait_for_worker());
    // A worker that ended by itself is still joined, once.
    EXPECT_NE(occlusion_thread, nullptr);
    stop_occlusion_thread();
    EXPECT_EQ(occlusion_thread, nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Nothing was printed before the first start's line.
    EXPECT_EQ(out.find("started shadow-calc thread\n"), 0u) << out;
    for (size_t i = 0; i < size_t(dx) * dy * dz; ++i) ASSERT_EQ(volume[i], (255u << 16) | 2000) << i;
}

TEST_F(OcclusionThread, WorkerBesideAReaderOfTheGridAndAnEditorOfTheTable)
{
    const uint32_t dx = 24, dy = 20, dz = 30;
    isovalue = 1000;
    table[2000] = 1.0f;
    fixtures::make_grid(dx, dy, dz, [](uint32_t, uint32_t, uint32_t) { return HALF_LIT | 2000; });
    const size_t n = size_t(dx) * dy * dz;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(start_occlusion_thread());
    int passes = 0, torn = 0;
    float progress_seen = 0.0f;
    do {
        // Density 7 is not in the grid, so editing its opacity changes no result.
        {
            // The table is edited under a write scope while the worker marches, to check that the
            // edits and the worker's reads can interleave.
            DataWriteScope write{TracedData::tf_opacity};
            store_opacity(writable_tf_opacity(write), 7, static_cast<float>(passes % 2));
        }
        progress_seen = std::max(progress_seen, occlusion_progress.load());
        // Each word is read whole through load_voxel. A torn word would show a density other than
        // 2000, or a factor other than 128, 0 or 255.
        for (size_t i = 0; i < n; ++i) {
            const VoxelWord w = load_voxel(volume, i);
            if ((w & 0xffff) != 2000 || ((w >> 16) != 128 && (w >> 16) != 0 && (w >> 16) != 255)) ++torn;
        }
        ++passes;
    } while (occlusion_thread_running.load() != 0);
    stop_occlusion_thread();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(torn, 0);
    EXPECT_GE(passes, 1);
    // Progress read mid-run never reached 1.
    EXPECT_LT(progress_seen, 1.0f);
    for (uint32_t x = 0; x < dx; ++x)
        for (uint32_t y = 0; y < dy; ++y)
            for (uint32_t z = 0; z < dz; ++z) {
                const bool edge = x == dx - 1 || y == dy - 1 || z == dz - 1;
                ASSERT_EQ(factor(x, y, z), edge ? 255u : 0u) << x << "," << y << "," << z;
            }
}

TEST_F(OcclusionBlur, InteriorTakesTheBoxMeanAndTheFacesGoDark)
{
    // A linear field keeps its value under a centred 3x3x3 mean; the spike of
    // 100 at (2, 2, 2) adds trunc(100 / 27) = 3 to its interior neighbours.
    auto field = [](uint32_t x, uint32_t y, uint32_t z) {
        return 10 * x + 20 * y + 30 * z + 5 + (x == 2 && y == 2 && z == 2 ? 100 : 0);
    };
    fixtures::make_grid(5, 6, 7, [&](uint32_t x, uint32_t y, uint32_t z) {
        return (field(x, y, z) << 16) | (x + y + z + 600);
    });
    ASSERT_TRUE(blur_occlusion());
    for (uint32_t x = 0; x < 5; ++x)
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t z = 0; z < 7; ++z) {
                // Only indices 2 to dim - 3 on each axis are blurred: here x = 2, y = 2..3 and z =
                // 2..4. Every other factor becomes 0, and every density keeps its value.
                const bool interior = x == 2 && y >= 2 && y <= 3 && z >= 2 && z <= 4;
                // Trace for (2, 3, 3): the base is 20 + 60 + 90 + 5 = 175, and its box holds the
                // spike, so (27 * 175 + 100) / 27 truncates to 178. At z = 4 the box spans z =
                // 3..5 and misses the spike.
                const uint32_t want = interior ? 10 * x + 20 * y + 30 * z + 5 + (z <= 3 ? 3 : 0) : 0;
                EXPECT_EQ(factor(x, y, z), want) << x << "," << y << "," << z;
                EXPECT_EQ(density(x, y, z), x + y + z + 600);
            }
    std::vector<double> want;
    // One progress write per z slice on the blur bar, with fraction z / 7, and one pump per slice.
    for (int z = 0; z < 7; ++z) want.push_back(double(z) / 7);
    std::vector<double> got;
    for (const auto& [bar, fraction] : fake_shell::progress_writes) {
        EXPECT_EQ(bar, ProgressBar::blur_shadow);
        got.push_back(fraction);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(fake_shell::pump_calls, 7);
}

TEST_F(OcclusionBlur, ExtentsBelowFiveLeaveEveryFieldDark)
{
    struct Case {
        uint32_t dx, dy, dz;
    } cases[] = {{1, 1, 1}, {2, 2, 2}, {4, 4, 4}, {4, 9, 9}, {9, 1, 9}, {9, 9, 2}};
    for (const Case& c : cases) {
        fixtures::make_grid(c.dx, c.dy, c.dz,
                            [](uint32_t x, uint32_t, uint32_t) { return (200u << 16) | (700 + x); });
        // With any extent under 5, the range 2 to dim - 3 is empty, so every factor becomes 0 and
        // the densities stay.
        ASSERT_TRUE(blur_occlusion());
        for (uint32_t x = 0; x < c.dx; ++x)
            for (uint32_t y = 0; y < c.dy; ++y)
                for (uint32_t z = 0; z < c.dz; ++z) EXPECT_EQ(volume[voxel_index(x, y, z)], 700 + x);
    }
}

TEST_F(OcclusionBlur, StopsARunningWorkerAndRefusesToNest)
{
    isovalue = 4095;
    table[2000] = 1.0f;
    fixtures::make_grid(30, 30, 30, [](uint32_t, uint32_t, uint32_t) { return HALF_LIT | 2000; });
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(start_occlusion_thread());
    bool nested = true;
    // At the blur's second pump the worker is already gone. A nested blur returns false and a
    // start is refused; the outer blur still succeeds.
    fake_shell::at_pump(2, [&] {
        EXPECT_EQ(occlusion_thread, nullptr);
        nested = blur_occlusion();
        EXPECT_FALSE(start_occlusion_thread());
    });
    ASSERT_TRUE(blur_occlusion());
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(nested);
    EXPECT_EQ(occlusion_thread, nullptr);
    EXPECT_EQ(occlusion_thread_running.load(), 0);
}

TEST_F(OcclusionBlur, OutOfMemoryEndsWithNonZeroStatus)
{
    fixtures::make_grid(5, 5, 5, [](uint32_t, uint32_t, uint32_t) { return HALF_LIT | 900; });
    // With all three extents claimed as 0xffffffff, the blur exits with status 1 and "out of mem"
    // before writing any word. The real 5x5x5 extents are restored afterwards to check the grid.
    fixtures::claim_extents(0xffffffffu, 0xffffffffu, 0xffffffffu);
    try {
        blur_occlusion();
        ADD_FAILURE() << "no exit";
    } catch (const fake_shell::ExitCalled& e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.message, "out of mem");
    }
    fixtures::claim_extents(5, 5, 5);
    for (size_t i = 0; i < 125; ++i) EXPECT_EQ(volume[i], HALF_LIT | 900);
}

}  // namespace
