/*
 * Tests the volume edits: plane and sphere cuts, density smoothing, occlusion blur, and the guard
 * that lets only one data action run at a time. Each test fills the grid through fixtures with
 * words that carry OCCL in the high 16 bits and a per-voxel density in the low bits. It then runs
 * an edit and checks every word against a predicate or against a 27-voxel mean computed directly.
 * The fixture resets the fake shell and zeroes the shared histogram before each test, and clears
 * the grid afterwards; smoothing tests also check histogram counts, progress writes and pump
 * calls.
 */
#include "volume/edits.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fake_shell.h"
#include "support/volumes.h"
#include "volume/grid.h"
#include "volume/occlusion.h"

namespace {

using Predicate = std::function<bool(uint32_t, uint32_t, uint32_t)>;

// A distinct density per voxel, so a swapped axis shows.
uint32_t pattern_density(uint32_t x, uint32_t y, uint32_t z)
{
    // The strides 13 and 169 keep values distinct while x and y stay below 13, which every grid
    // built with it here does: (1,0,0) gives 601 and (0,1,0) gives 613. Being linear, its 27-voxel
    // box mean at an interior voxel equals the centre's own value.
    return 600 + x + 13 * y + 169 * z;
}
// Kept in the high half of every word, so the checks can show that density edits leave the
// occlusion field alone.
constexpr uint32_t OCCL = 0x00ab0000u;

class VolumeEdits : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fake_shell::reset();
        // The histogram is global, so counts from an earlier test would otherwise leak into this
        // one.
        for (uint32_t& bin : histogram) bin = 0;
    }
    void TearDown() override { fixtures::clear_grid(); }

    void make_pattern(uint32_t dx, uint32_t dy, uint32_t dz)
    {
        fixtures::make_grid(
            dx, dy, dz, [](uint32_t x, uint32_t y, uint32_t z) { return OCCL | pattern_density(x, y, z); });
    }

    // Every word keeps its occlusion bits; the density is cleared exactly
    // where `cleared` holds.
    void expect_cleared_where(const Predicate& cleared, const std::string& name)
    {
        int mismatches = 0;
        for (uint32_t x = 0; x < dim_x; ++x)
            for (uint32_t y = 0; y < dim_y; ++y)
                for (uint32_t z = 0; z < dim_z; ++z) {
                    const uint32_t want = OCCL | (cleared(x, y, z) ? 0 : pattern_density(x, y, z));
                    // Only the first five mismatches are reported, which keeps a badly wrong grid
                    // from flooding the output.
                    if (volume[voxel_index(x, y, z)] != want && ++mismatches <= 5)
                        ADD_FAILURE() << name << ": voxel " << x << "," << y << "," << z << " is " << std::hex
                                      << volume[voxel_index(x, y, z)] << ", expected " << want;
                }
    }
};

TEST_F(VolumeEdits, PlaneCutClearsTheNegativeSideOnly)
{
    struct Case {
        const char* name;
        CutPlane plane;
        Predicate cleared;
    } cases[] = {
        // v = x - 10: x = 10 lies on the plane and keeps its density.
        {"x < 10.5", {{1, 0, 0}, -10.5f}, [](uint32_t x, uint32_t, uint32_t) { return x <= 9; }},
        // v = 1.5 - (y + 0.5): cleared from y = 2 on, y = 1 on the plane.
        {"y > 1.5", {{0, -1, 0}, 1.5f}, [](uint32_t, uint32_t y, uint32_t) { return y >= 2; }},
        // v = z: voxel z = 0 lies exactly on the plane.
        {"z on plane", {{0, 0, 1}, -0.5f}, [](uint32_t, uint32_t, uint32_t) { return false; }},
        {"all", {{0, 0, 1}, -100.0f}, [](uint32_t, uint32_t, uint32_t) { return true; }},
    };
    for (const Case& c : cases) {
        make_pattern(13, 4, 3);
        // A seeded bin shows that a plane cut leaves the histogram as it was.
        histogram[1000] = 7;
        ASSERT_TRUE(cut_volume_with_plane(c.plane)) << c.name;
        expect_cleared_where(c.cleared, c.name);
        EXPECT_EQ(histogram[1000], 7u) << c.name;
    }
}

TEST_F(VolumeEdits, SphereCutClearsInsideOrOutsideByItsSideCode)
{
    auto inside = [](uint32_t x, uint32_t y, uint32_t z) {
        return (x == 9 || x == 10) && (y == 9 || y == 10) && (z == 9 || z == 10);
    };
    // Side code 3 clears the inside and 4 the outside; the other codes tried, 5 and 0, leave the
    // whole grid as it was.
    struct Case {
        int32_t side;
        Predicate cleared;
    } cases[] = {
        {3, inside},
        {4, [&](uint32_t x, uint32_t y, uint32_t z) { return !inside(x, y, z); }},
        {5, [](uint32_t, uint32_t, uint32_t) { return false; }},
        {0, [](uint32_t, uint32_t, uint32_t) { return false; }},
    };
    for (const Case& c : cases) {
        make_pattern(12, 13, 11);
        // Centre (10, 10, 10), r^2 = 1: the eight voxels 9..10 have q = -0.25.
        ASSERT_TRUE(cut_volume_with_sphere(CutSphere{{10, 10, 10}, 1.0f}, c.side));
        expect_cleared_where(c.cleared, "side " + std::to_string(c.side));
    }
}

TEST_F(VolumeEdits, SphereCutKeepsVoxelsExactlyOnTheSurface)
{
    // Voxel (2,1,0) has its centre exactly at the sphere's centre, and its six face neighbours lie
    // at distance 1, on the surface.
    make_pattern(5, 3, 4);
    // Centre (2.5, 1.5, 0.5), r^2 = 1: the centres at distance 1 are on it.
    ASSERT_TRUE(cut_volume_with_sphere(CutSphere{{2.5f, 1.5f, 0.5f}, 1.0f}, 3));
    expect_cleared_where([](uint32_t x, uint32_t y, uint32_t z) { return x == 2 && y == 1 && z == 0; },
                         "inside");
    make_pattern(5, 3, 4);
    ASSERT_TRUE(cut_volume_with_sphere(CutSphere{{2.5f, 1.5f, 0.5f}, 1.0f}, 4));
    expect_cleared_where(
        [](uint32_t x, uint32_t y, uint32_t z) {
            // Integer offsets from voxel (2,1,0) equal the centre-to-centre distances, because all
            // centres are shifted by the same 0.5; d2 > 1 is strictly outside, so surface voxels
            // are kept.
            const int d2 = (int(x) - 2) * (int(x) - 2) + (int(y) - 1) * (int(y) - 1) + int(z) * int(z);
            return d2 > 1;
        },
        "outside");
}

struct BlurVoxel {
    uint32_t x, y, z, density;
};

std::vector<uint32_t> run_blur(uint32_t dx, uint32_t dy, uint32_t dz,
                               const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& density)
{
    fixtures::make_grid(dx, dy, dz,
                        [&](uint32_t x, uint32_t y, uint32_t z) { return OCCL | density(x, y, z); });
    // Every bin starts at 3, so the counts checked afterwards show that smoothing rewrites the
    // histogram instead of adding to it.
    for (uint32_t& bin : histogram) bin = 3;
    // Smooths the low 12-bit field (mask 0xfff, shift 0).
    EXPECT_TRUE(smooth_volume_field(0xfff, 0));
    std::vector<uint32_t> out(static_cast<size_t>(dx) * dy * dz);
    for (size_t i = 0; i < out.size(); ++i) {
        // Smoothing the density must never change the occlusion half of any word.
        EXPECT_EQ(volume[i] & 0xffff0000u, OCCL) << i;
        out[i] = volume[i] & 0xffff;
    }
    return out;
}

TEST_F(VolumeEdits, BlurDataOfALoneVoxelLeavesOnlyAirAndCountsItsMean)
{
    // 4095 at (4, 5, 3): its 27 neighbours (all inside the interior) average 151.
    const auto out = run_blur(
        9, 10, 8, [](uint32_t x, uint32_t y, uint32_t z) { return x == 4 && y == 5 && z == 3 ? 4095u : 0u; });
    // The mean 151 is below 500, so even the 27 voxels that see the lone value are stored as air.
    for (uint32_t v : out) EXPECT_EQ(v, 0u);
    EXPECT_EQ(histogram[151], 27u);
    // The interior is x 2..6, y 2..7, z 2..5: 5 x 6 x 4 = 120 voxels, of which 93 see only zeros.
    EXPECT_EQ(histogram[0], 5u * 6 * 4 - 27);
    uint32_t total = 0;
    for (uint32_t bin : histogram) total += bin;
    // The total equals the interior count, so the seeded 3s were all replaced.
    EXPECT_EQ(total, 5u * 6 * 4);
}

TEST_F(VolumeEdits, BlurDataAveragesTheInteriorAndClearsTwoLayersAtEveryFace)
{
    // 2000 for x >= 4 in a 9 x 6 x 7 grid: the interior x = 2..6 sees 0, 9,
    // 18, 27, 27 voxels of 2000 among its 27 neighbours.
    const auto out = run_blur(9, 6, 7, [](uint32_t x, uint32_t, uint32_t) { return x >= 4 ? 2000u : 0u; });
    // The means follow from 9, 18 and 27 voxels of 2000: 18000 / 27 = 666 and 36000 / 27 = 1333,
    // both truncated.
    const uint32_t by_x[9] = {0, 0, 0, 666, 1333, 2000, 2000, 0, 0};
    for (uint32_t x = 0; x < 9; ++x)
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t z = 0; z < 7; ++z) {
                // With dy = 6 and dz = 7, dropping two layers at each face leaves y 2..3 and z
                // 2..4.
                const bool interior = y >= 2 && y <= 3 && z >= 2 && z <= 4;
                EXPECT_EQ(out[voxel_index(x, y, z)], interior ? by_x[x] : 0u) << x << "," << y << "," << z;
            }
    // 2 x 3 interior voxels per x.
    EXPECT_EQ(histogram[0], 6u);
    EXPECT_EQ(histogram[666], 6u);
    EXPECT_EQ(histogram[1333], 6u);
    // Both x = 5 and x = 6 average to 2000, so that bin counts 2 x 6.
    EXPECT_EQ(histogram[2000], 12u);
}

TEST_F(VolumeEdits, BlurDataKeepsMeansBelow500AsAirButCountsThem)
{
    // Densities at most 255 (a voxel model) never reach 500.
    const auto out =
        run_blur(6, 7, 5, [](uint32_t x, uint32_t y, uint32_t z) { return (x * 31 + y * 7 + z) % 256; });
    for (uint32_t v : out) EXPECT_EQ(v, 0u);
    uint32_t counted = 0;
    for (int bin = 0; bin < 256; ++bin) counted += histogram[bin];
    // The interior of 6 x 7 x 5 is x 2..3, y 2..4, z 2 (six voxels), and none of their means can
    // pass 255.
    EXPECT_EQ(counted, 2u * 3 * 1);
}

TEST_F(VolumeEdits, BlurDataKeepsAMeanOfExactly500AndClearsOneBelow)
{
    // A 5 x 5 x 5 grid has one interior voxel, (2, 2, 2): its 26 neighbours
    // hold `around` and it holds `centre`, so the sum is 26 around + centre.
    struct Case {
        uint32_t around, centre, mean, kept;
    } cases[] = {
        {500, 499, 499, 0},    // sum 13499
        {500, 500, 500, 500},  // sum 13500: exactly 27 x 500
        {500, 526, 500, 500},  // sum 13526: the largest sum that truncates to 500
        {501, 501, 501, 501},  // sum 13527
    };
    for (const Case& c : cases) {
        const auto out = run_blur(5, 5, 5, [&](uint32_t x, uint32_t y, uint32_t z) {
            return x == 2 && y == 2 && z == 2 ? c.centre : c.around;
        });
        EXPECT_EQ(out[voxel_index(2, 2, 2)], c.kept) << "centre " << c.centre;
        EXPECT_EQ(histogram[c.mean], 1u) << "centre " << c.centre;
    }
}

// Density and occlusion fields of a scrambled grid; the occlusion values
// reach 0xffff so sums wider than 16 bits show.
uint32_t scrambled_word(uint32_t x, uint32_t y, uint32_t z)
{
    // Mixes the three coordinates into one hash. Density is zero when (h >> 5) % 4 == 0; otherwise
    // it is the top 12 bits of a product. Occlusion is 0xffff when (h >> 3) % 5 == 0, and the top
    // 16 bits of another product otherwise.
    const uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (z * 83492791u);
    const uint32_t density = (h >> 5) % 4 == 0 ? 0 : (h * 2654435761u) >> 20;
    const uint32_t occlusion = (h >> 3) % 5 == 0 ? 0xffff : (h * 40503u) >> 16;
    return occlusion << 16 | density;
}

// Truncated mean of the 27 values of `field` around (x, y, z), summed voxel
// by voxel.
uint32_t direct_box_mean(const std::vector<uint32_t>& field, uint32_t x, uint32_t y, uint32_t z)
{
    // Even at 27 x 0xffff the sum fits in 32 bits. Callers pass only interior voxels, so x - 1
    // never wraps below zero.
    uint32_t sum = 0;
    for (uint32_t ax = x - 1; ax <= x + 1; ++ax)
        for (uint32_t ay = y - 1; ay <= y + 1; ++ay)
            for (uint32_t az = z - 1; az <= z + 1; ++az) sum += field[voxel_index(ax, ay, az)];
    return sum / 27;
}

TEST_F(VolumeEdits, BlurDataAndBlurShadowsMatchTheDirect27VoxelMeans)
{
    struct Shape {
        uint32_t dx, dy, dz;
    } shapes[] = {{5, 5, 5}, {7, 9, 6}, {6, 11, 8}, {9, 5, 7}};
    for (const Shape& c : shapes) {
        const std::string name =
            std::to_string(c.dx) + "x" + std::to_string(c.dy) + "x" + std::to_string(c.dz);
        fixtures::make_grid(c.dx, c.dy, c.dz, scrambled_word);
        const size_t n = static_cast<size_t>(c.dx) * c.dy * c.dz;
        std::vector<uint32_t> density(n), occlusion(n);
        for (size_t i = 0; i < n; ++i) {
            density[i] = volume[i] & 0xfff;
            occlusion[i] = volume[i] >> 16;
        }
        // The expected values come from the copies taken before either blur, so each blur must
        // read only its own field, untouched by the other.
        ASSERT_TRUE(smooth_volume_field(0xfff, 0)) << name;
        ASSERT_TRUE(blur_occlusion()) << name;
        uint32_t want_histogram[TF_SIZE] = {};
        int mismatches = 0;
        for (uint32_t x = 0; x < c.dx; ++x)
            for (uint32_t y = 0; y < c.dy; ++y)
                for (uint32_t z = 0; z < c.dz; ++z) {
                    const bool interior =
                        x >= 2 && x + 2 < c.dx && y >= 2 && y + 2 < c.dy && z >= 2 && z + 2 < c.dz;
                    uint32_t want_density = 0, want_occlusion = 0;
                    if (interior) {
                        const uint32_t mean = direct_box_mean(density, x, y, z);
                        ++want_histogram[mean];
                        // Every interior mean is counted, but a mean below 500 is stored as air.
                        want_density = mean >= 500 ? mean : 0;
                        want_occlusion = direct_box_mean(occlusion, x, y, z);
                    }
                    const uint32_t got = volume[voxel_index(x, y, z)];
                    if (got != (want_occlusion << 16 | want_density) && ++mismatches <= 5)
                        ADD_FAILURE() << name << " voxel " << x << "," << y << "," << z << ": " << std::hex
                                      << got << " want " << (want_occlusion << 16 | want_density);
                }
        for (int bin = 0; bin < TF_SIZE; ++bin)
            EXPECT_EQ(histogram[bin], want_histogram[bin]) << name << " bin " << bin;
    }
}

TEST_F(VolumeEdits, BlurDataOnExtentsBelowFiveClearsEverythingInsideTheGrid)
{
    struct Case {
        uint32_t dx, dy, dz;
    } cases[] = {{1, 1, 1}, {2, 2, 2}, {4, 4, 4}, {1, 9, 9}, {9, 2, 9}, {9, 9, 4}, {4, 5, 6}};
    for (const Case& c : cases) {
        // Reset per case so that pump_calls counts only this run.
        fake_shell::reset();
        ::testing::internal::CaptureStdout();
        const auto out = run_blur(c.dx, c.dy, c.dz, [](uint32_t, uint32_t, uint32_t) { return 3000u; });
        EXPECT_NE(::testing::internal::GetCapturedStdout().find("smooth data finished\n"), std::string::npos);
        for (uint32_t v : out) EXPECT_EQ(v, 0u) << c.dx << "x" << c.dy << "x" << c.dz;
        for (uint32_t bin : histogram) EXPECT_EQ(bin, 0u);
        // One pump per extracted slice and none for the empty interior.
        const int averaged = c.dz >= 5 ? int(c.dz) - 4 : 0;
        EXPECT_EQ(fake_shell::pump_calls, int(c.dz) + averaged);
    }
}

TEST_F(VolumeEdits, BlurDataMovesItsBarOncePerSliceAndPass)
{
    // A 5 x 6 x 7 grid: extraction writes 0.2 z / 7 for each of the seven slices, then averaging
    // writes 0.2 + 0.6 z / 7 for the interior slices z = 2..4, making ten writes and ten pumps.
    run_blur(5, 6, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    std::vector<double> want;
    for (int z = 0; z < 7; ++z) want.push_back(0.2 * z / 7);
    for (int z = 2; z <= 4; ++z) want.push_back(0.2 + 0.6 * z / 7);
    std::vector<double> got;
    for (const auto& [bar, fraction] : fake_shell::progress_writes) {
        EXPECT_EQ(bar, ProgressBar::blur_data);
        got.push_back(fraction);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(fake_shell::pump_calls, 10);
}

TEST_F(VolumeEdits, BlurDataOutOfMemoryEndsBeforeTheGridIsTouched)
{
    make_pattern(5, 5, 5);
    const uint32_t d = dim_x;
    // Extents this large cannot be allocated; the fake shell turns the exit call into an
    // ExitCalled exception, so control returns to the test.
    fixtures::claim_extents(0xffffffffu, 0xffffffffu, 0xffffffffu);
    try {
        smooth_volume_field(0xfff, 0);
        ADD_FAILURE() << "no exit";
    } catch (const fake_shell::ExitCalled& e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.message, "out of mem");
    }
    // The real extents must be restored before the grid is compared.
    fixtures::claim_extents(d, d, d);
    expect_cleared_where([](uint32_t, uint32_t, uint32_t) { return false; }, "untouched");
    // The guard is released even though the action ended through the exit path.
    EXPECT_FALSE(data_action_running());
}

TEST_F(VolumeEdits, FieldsWiderThanSixteenBitsAreRefused)
{
    make_pattern(5, 5, 5);
    // A mask wider than 16 bits, or a shift that moves the field outside the word, is refused
    // before any voxel changes.
    EXPECT_FALSE(smooth_volume_field(0xffffffffu, 0));
    EXPECT_FALSE(smooth_volume_field(0xfff, 40));
    expect_cleared_where([](uint32_t, uint32_t, uint32_t) { return false; }, "untouched");
}

TEST_F(VolumeEdits, NoSecondEditStartsInsideTheBlurDataPump)
{
    make_pattern(6, 5, 7);
    fixtures::TfTables tf;
    std::fill(tf.opacity.begin(), tf.opacity.end(), 1.0f);
    bool checked = false;
    // Pump 3: the grid is part-way through extraction.
    fake_shell::at_pump(3, [&] {
        EXPECT_TRUE(data_action_running());
        EXPECT_TRUE(grid_edit_in_progress());
        EXPECT_FALSE(cut_volume_with_plane(CutPlane{{1, 0, 0}, -100.0f}));
        EXPECT_FALSE(cut_volume_with_sphere(CutSphere{{0, 0, 0}, 1e6f}, 3));
        EXPECT_FALSE(smooth_volume_field(0xfff, 0));
        EXPECT_FALSE(blur_occlusion());
        EXPECT_FALSE(start_occlusion_thread());
        EXPECT_EQ(occlusion_thread, nullptr);
        checked = true;
    });
    EXPECT_TRUE(smooth_volume_field(0xfff, 0));
    EXPECT_TRUE(checked);
    EXPECT_FALSE(data_action_running());
    // The refused edits left no trace: the interior holds the plain means.
    const uint32_t centre = voxel_index(2, 2, 3);
    uint32_t sum = 0;
    for (uint32_t x = 1; x <= 3; ++x)
        for (uint32_t y = 1; y <= 3; ++y)
            for (uint32_t z = 2; z <= 4; ++z) sum += pattern_density(x, y, z);
    EXPECT_EQ(volume[centre], OCCL | (sum / 27));
    // Because pattern_density is linear, the centre's plain box mean equals its own value, which
    // makes any stray change from a refused edit visible.
    EXPECT_EQ(sum / 27, pattern_density(2, 2, 3));
}

TEST_F(VolumeEdits, DataActionGuardAdmitsOneActionAtATime)
{
    EXPECT_FALSE(data_action_running());
    {
        DataActionGuard first;
        EXPECT_TRUE(first.acquired());
        EXPECT_TRUE(data_action_running());
        EXPECT_FALSE(grid_edit_in_progress());
        // A second guard taken while the first is held does not acquire.
        DataActionGuard second;
        EXPECT_FALSE(second.acquired());
        // The holder itself still runs its edits.
        make_pattern(5, 3, 4);
        // The plane gives v = x + 0.5 - 1.5 = x - 1, so only x = 0 is negative and cleared.
        EXPECT_TRUE(cut_volume_with_plane(CutPlane{{1, 0, 0}, -1.5f}));
        expect_cleared_where([](uint32_t x, uint32_t, uint32_t) { return x == 0; }, "held");
    }
    EXPECT_FALSE(data_action_running());
    // Leaving the scope released the first guard, so a new one acquires.
    DataActionGuard again;
    EXPECT_TRUE(again.acquired());
}

}  // namespace
