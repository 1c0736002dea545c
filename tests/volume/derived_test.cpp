#include "volume//derived.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "common/frame.h"
#include "common/tracing.h"
#include "support/fake_shell.h"
#include "support/read_only.h"
#include "support/volumes.h"
#include "volume/compact_density.h"
#include "volume/grid.h"

namespace {

// The derived tables are read-only to everyone, like the grid: a write to a
// table, or a swap of a table or of the block map's extents, without a scope
// does not compile. The compact copy is handed out only as const values.
static_assert(read_only_table<decltype((gradients)), Gradient>());
static_assert(read_only_table<decltype((mipmap)), uint32_t>());
static_assert(read_only_table<decltype((block_ranges)), DensityRange>());
static_assert(!std::is_assignable_v<decltype((mipmap_blocks_x)), uint32_t>);
static_assert(!std::is_assignable_v<decltype((mipmap_blocks_y)), uint32_t>);
static_assert(!std::is_assignable_v<decltype((mipmap_blocks_z)), uint32_t>);
static_assert(!std::is_assignable_v<decltype((DensityBricks{}.values[0])), uint16_t>);

struct Voxel {
    uint32_t x, y, z, word;
};

void make_sparse_grid(uint32_t dx, uint32_t dy, uint32_t dz, const std::vector<Voxel>& voxels,
                      uint32_t background = 0)
{
    fixtures::make_grid(dx, dy, dz, [&](uint32_t x, uint32_t y, uint32_t z) {
        for (const Voxel& v : voxels)
            if (v.x == x && v.y == y && v.z == z) return v.word;
        return background;
    });
}

class DerivedData : public ::testing::Test {
  protected:
    void SetUp() override { fake_shell::reset(); }
    void TearDown() override { fixtures::clear_grid(); }
};

struct GradientCase {
    const char* name;
    uint32_t x, y, z;
    float gx, gy, gz, magnitude;
};

TEST_F(DerivedData, GradientsAroundALoneVoxelPointTowardIt)
{
    // Density 4095 at (2, 1, 3) of a 5 x 4 x 6 grid; every face neighbour sees
    // a difference of 4095 across two voxels: 2047.5, magnitude 0.5.
    make_sparse_grid(5, 4, 6, {{2, 1, 3, 4095}});
    compute_gradients();
    ASSERT_NE(gradients, nullptr);
    const float half = 2047.5f * (1.0f / 4095.0f);
    const GradientCase cases[] = {
        {"x-1", 1, 1, 3, 1, 0, 0, half},  {"x+1", 3, 1, 3, -1, 0, 0, half}, {"y-1", 2, 0, 3, 0, 1, 0, half},
        {"y+1", 2, 2, 3, 0, -1, 0, half}, {"z-1", 2, 1, 2, 0, 0, 1, half},  {"z+1", 2, 1, 4, 0, 0, -1, half},
    };
    for (const GradientCase& c : cases) {
        const Gradient& g = gradients[voxel_index(c.x, c.y, c.z)];
        EXPECT_EQ(g.gx, c.gx) << c.name;
        EXPECT_EQ(g.gy, c.gy) << c.name;
        EXPECT_EQ(g.gz, c.gz) << c.name;
        EXPECT_FLOAT_EQ(g.magnitude, c.magnitude) << c.name;
        EXPECT_FLOAT_EQ(g.magnitude, 0.5f) << c.name;
    }
    // The voxel itself, diagonal neighbours and everything else: zero vector.
    int zero = 0;
    for (uint32_t x = 0; x < 5; ++x)
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t z = 0; z < 6; ++z) {
                const int off = std::abs(int(x) - 2) + std::abs(int(y) - 1) + std::abs(int(z) - 3);
                if (off == 1) continue;
                const Gradient& g = gradients[voxel_index(x, y, z)];
                EXPECT_EQ(g.gx, 0.0f);
                EXPECT_EQ(g.gy, 0.0f);
                EXPECT_EQ(g.gz, 0.0f);
                EXPECT_EQ(g.magnitude, 0.0f);
                ++zero;
            }
    EXPECT_EQ(zero, 5 * 4 * 6 - 6);
}

TEST_F(DerivedData, GradientsUseCentralDifferencesWithAirOutsideTheGrid)
{
    const uint32_t occl = 0xabcd0000u;  // occlusion bits must not matter
    struct Case {
        const char* name;
        std::vector<Voxel> voxels;
        uint32_t x, y, z;
        float gx, gy, gz, magnitude;
    } cases[] = {
        // Face x = 0 beside an equal voxel: the missing neighbour counts as 0.
        {"face x=0", {{0, 1, 2, 1000}, {1, 1, 2, 1000}}, 0, 1, 2, 1, 0, 0, 500.0f / 4095.0f},
        {"face x=1", {{0, 1, 2, 1000}, {1, 1, 2, 1000}}, 1, 1, 2, -1, 0, 0, 500.0f / 4095.0f},
        // Upper faces: the voxel at y = 2 (last) sees 0 beyond the grid.
        {"face y=last", {{1, 1, 4, 2000}, {1, 2, 4, 700}}, 1, 2, 4, 0, -1000, 0, 1000.0f / 4095.0f},
        // gx = 150, gy = 200: length 250, direction (0.6, 0.8, 0).
        {"3-4-5", {{2, 1, 1, 300 | occl}, {1, 2, 1, 400 | occl}}, 1, 1, 1, 0.6f, 0.8f, 0, 250.0f / 4095.0f},
        // Opposite neighbours of equal density cancel.
        {"cancel", {{0, 1, 3, 900}, {2, 1, 3, 900}, {1, 1, 2, 600}}, 1, 1, 3, 0, 0, -1, 300.0f / 4095.0f},
    };
    for (const Case& c : cases) {
        make_sparse_grid(3, 3, 5, c.voxels);
        compute_gradients();
        const Gradient& g = gradients[voxel_index(c.x, c.y, c.z)];
        const float len = std::sqrt(c.gx * c.gx + c.gy * c.gy + c.gz * c.gz);
        EXPECT_FLOAT_EQ(g.gx, c.gx / len) << c.name;
        EXPECT_FLOAT_EQ(g.gy, c.gy / len) << c.name;
        EXPECT_FLOAT_EQ(g.gz, c.gz / len) << c.name;
        EXPECT_FLOAT_EQ(g.magnitude, c.magnitude) << c.name;
    }
}

struct ShapeCase {
    uint32_t dx, dy, dz;
};

// The per-voxel rule written out with bounds tests, in the order the
// arithmetic is prescribed; the builder must agree with it bit for bit.
Gradient reference_gradient(uint32_t x, uint32_t y, uint32_t z)
{
    auto d = [](int64_t ax, int64_t ay, int64_t az) -> int32_t {
        if (ax < 0 || ay < 0 || az < 0 || ax >= dim_x || ay >= dim_y || az >= dim_z) return 0;
        return static_cast<int32_t>(volume[voxel_index(ax, ay, az)] & 0xfff);
    };
    const float gx = static_cast<float>(d(x + 1, y, z) - d(int64_t{x} - 1, y, z)) * 0.5f;
    const float gy = static_cast<float>(d(x, y + 1, z) - d(x, int64_t{y} - 1, z)) * 0.5f;
    const float gz = static_cast<float>(d(x, y, z + 1) - d(x, y, int64_t{z} - 1)) * 0.5f;
    const float len = std::sqrt((gx * gx + gy * gy) + gz * gz);
    const float s = 1.0f / (len > 0.001f ? len : 0.001f);
    return Gradient{gx * s, gy * s, gz * s, len * (1.0f / 4095.0f)};
}

TEST_F(DerivedData, GradientsMatchThePerVoxelRuleBitForBit)
{
    // Column lengths (dim_y) below, at and around multiples of four, so both
    // whole groups of voxels and the leftovers of a column are covered; the
    // occlusion bits are set to show they are ignored.
    const ShapeCase shapes[] = {{5, 3, 7}, {7, 9, 5}, {3, 4, 2}, {6, 13, 3}, {1, 1, 1}, {2, 17, 1}};
    for (const ShapeCase& c : shapes) {
        fixtures::make_grid(c.dx, c.dy, c.dz, [](uint32_t x, uint32_t y, uint32_t z) {
            const uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (z * 83492791u);
            const uint32_t density = (h >> 7) % 3 == 0 ? 0 : (h * 2654435761u) >> 20;
            return density | ((h & 0xff) << 16);
        });
        compute_gradients();
        ASSERT_NE(gradients, nullptr);
        for (uint32_t x = 0; x < c.dx; ++x)
            for (uint32_t y = 0; y < c.dy; ++y)
                for (uint32_t z = 0; z < c.dz; ++z) {
                    const Gradient want = reference_gradient(x, y, z);
                    const Gradient& got = gradients[voxel_index(x, y, z)];
                    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0)
                        << c.dx << "x" << c.dy << "x" << c.dz << " voxel " << x << "," << y << "," << z
                        << ": " << got.gx << " " << got.gy << " " << got.gz << " " << got.magnitude
                        << " want " << want.gx << " " << want.gy << " " << want.gz << " " << want.magnitude;
                }
    }
}

// A pseudo-random density field of seed k, occlusion bits set.
uint32_t scrambled(uint32_t x, uint32_t y, uint32_t z, uint32_t k)
{
    const uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (z * 83492791u) ^ (k * 2246822519u);
    return ((h * 2654435761u) >> 20) | ((h & 0xff) << 16);
}

void expect_reference_gradients()
{
    for (uint32_t x = 0; x < dim_x; ++x)
        for (uint32_t y = 0; y < dim_y; ++y)
            for (uint32_t z = 0; z < dim_z; ++z) {
                const Gradient want = reference_gradient(x, y, z);
                ASSERT_EQ(std::memcmp(&gradients[voxel_index(x, y, z)], &want, sizeof want), 0)
                    << dim_x << "x" << dim_y << "x" << dim_z << " voxel " << x << "," << y << "," << z;
            }
}

// An edit in place and a new grid of the same voxel count (whatever its
// extents) rewrite the array in use or the one a load set aside; a grid of
// another count gets an array of its own. Every gradient must describe the
// new densities: nothing of the old ones may stay.
TEST_F(DerivedData, SameSizeGridsReuseTheGradientArrayWithNothingStale)
{
    struct Case {
        const char* name;
        uint32_t dx, dy, dz;
        bool set_aside;  // a load's replacement of the grid, else an edit in place
        bool reused;
    };
    const Case cases[] = {
        {"edit in place", 6, 5, 7, false, true},
        {"load of the same extents", 6, 5, 7, true, true},
        {"load of other extents, same count", 7, 6, 5, true, true},
        {"load of one voxel more along x", 8, 6, 5, true, false},
        {"load of one voxel less along z", 8, 6, 4, true, false},
        {"edit after a load", 8, 6, 4, false, true},
    };
    fixtures::make_grid(6, 5, 7, [](uint32_t x, uint32_t y, uint32_t z) { return scrambled(x, y, z, 0); });
    compute_gradients();
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Gradient* before = gradients;
        const uint32_t generation = buffer_generation;
        if (c.set_aside) {
            set_aside_derived_data();
            EXPECT_EQ(gradients, nullptr);
            auto* grid = new VoxelWord[static_cast<size_t>(c.dx) * c.dy * c.dz];
            replace_grid(grid, c.dx, c.dy, c.dz);
        }
        ASSERT_EQ(dim_x * dim_y * dim_z, c.dx * c.dy * c.dz);
        {
            DataWriteScope write{TracedData::grid};
            VoxelWord* const words = writable_grid(write);
            for (uint32_t x = 0; x < dim_x; ++x)
                for (uint32_t z = 0; z < dim_z; ++z)
                    for (uint32_t y = 0; y < dim_y; ++y)
                        words[voxel_index(x, y, z)] = scrambled(x, y, z, seed);
        }
        ++seed;
        compute_gradients();
        EXPECT_GT(buffer_generation, generation);
        if (c.reused) {
            EXPECT_EQ(gradients, before);
        }
        expect_reference_gradients();
    }
}

void show_lent(const Gradient* g, const uint32_t* map)
{
    DataWriteScope write{TracedData::derived};
    lend_gradients(write, g);
    lend_block_map(write, map, 5, 6, 7);
}

TEST_F(DerivedData, RebuildsReplaceTheArraysAndBumpTheGeneration)
{
    make_sparse_grid(3, 2, 2, {{1, 1, 1, 800}});
    const uint32_t before = buffer_generation;
    compute_gradients();
    const uint32_t after_gradients = buffer_generation;
    EXPECT_GT(after_gradients, before);
    build_mipmap();
    EXPECT_GT(buffer_generation, after_gradients);
    const uint32_t after_map = buffer_generation;
    release_derived_data();
    EXPECT_GT(buffer_generation, after_map);
    EXPECT_EQ(gradients, nullptr);
    EXPECT_EQ(mipmap, nullptr);
    EXPECT_EQ(mipmap_blocks_x, 0u);
    release_derived_data();
    EXPECT_EQ(gradients, nullptr);
}

// A table lent through a scope is what everyone reads until the next lend,
// rebuild or release; the built one stays allocated meanwhile, and only the
// built tables are ever freed here.
TEST_F(DerivedData, LentTablesAreShownThroughAScopeAndNeverFreed)
{
    make_sparse_grid(9, 2, 2, {{1, 1, 1, 800}});
    compute_gradients();
    build_mipmap();
    const Gradient* const built = gradients;
    const DensityRange* const built_ranges = block_ranges;
    std::vector<Gradient> lent(9 * 2 * 2, Gradient{0.0f, 0.0f, 1.0f, 0.5f});
    std::vector<uint32_t> map(5 * 6 * 7, 1);
    std::vector<DensityRange> ranges(5 * 6 * 7, DensityRange{1, 2});
    const uint64_t stamp = written_stamp(TracedData::derived);
    const uint32_t generation = buffer_generation;
    {
        DataWriteScope write{TracedData::derived};
        lend_gradients(write, lent.data());
        lend_block_map(write, map.data(), 5, 6, 7);
        lend_block_ranges(write, ranges.data());
    }
    EXPECT_GT(written_stamp(TracedData::derived), stamp);
    EXPECT_GT(buffer_generation, generation);
    EXPECT_EQ(gradients, lent.data());
    EXPECT_EQ(mipmap, map.data());
    EXPECT_EQ(block_ranges, ranges.data());
    EXPECT_EQ(mipmap_blocks_x * 100 + mipmap_blocks_y * 10 + mipmap_blocks_z, 567u);
    {
        DataWriteScope write{TracedData::derived};
        lend_gradients(write, built);
        lend_block_ranges(write, built_ranges);
    }
    EXPECT_EQ(gradients, built);
    expect_reference_gradients();
    EXPECT_EQ(block_ranges[0].hi, 800);

    show_lent(lent.data(), map.data());
    compute_gradients();
    EXPECT_EQ(gradients, built);
    EXPECT_EQ(mipmap, map.data());
    build_mipmap();
    EXPECT_NE(mipmap, map.data());
    EXPECT_EQ(mipmap_blocks_x * 100 + mipmap_blocks_y * 10 + mipmap_blocks_z, 211u);

    show_lent(lent.data(), map.data());
    release_derived_data();
    EXPECT_EQ(gradients, nullptr);
    EXPECT_EQ(mipmap, nullptr);
    EXPECT_EQ(mipmap_blocks_x + mipmap_blocks_y + mipmap_blocks_z, 0u);
    // Still the test's (a free of them shows under AddressSanitizer).
    EXPECT_EQ(lent.back().magnitude, 0.5f);
    EXPECT_EQ(map.back(), 1u);
}

struct MapCase {
    uint32_t dx, dy, dz;
    uint32_t bx, by, bz;
    std::vector<Voxel> voxels;
};

TEST_F(DerivedData, MipmapFlagsExactlyTheBlocksHoldingDensity)
{
    const MapCase cases[] = {
        {8, 8, 8, 1, 1, 1, {{7, 7, 7, 1}}},
        {1, 1, 1, 1, 1, 1, {{0, 0, 0, 4095}}},
        // Last layer of block 0 along each axis, and partial upper blocks.
        {9, 16, 17, 2, 2, 3, {{7, 0, 0, 500}, {0, 15, 0, 500}, {8, 8, 16, 600}}},
        // The last block along x covers x = 256..259.
        {260, 3, 132, 33, 1, 17, {{259, 2, 131, 1}}},
        // Occlusion bits alone do not make a block solid.
        {10, 3, 9, 2, 1, 2, {{9, 0, 8, 0xff0000u}, {0, 0, 0, 0x10000u | 1}}},
        {5, 7, 3, 1, 1, 1, {}},
    };
    for (const MapCase& c : cases) {
        make_sparse_grid(c.dx, c.dy, c.dz, c.voxels);
        build_mipmap();
        ASSERT_EQ(mipmap_blocks_x, c.bx);
        ASSERT_EQ(mipmap_blocks_y, c.by);
        ASSERT_EQ(mipmap_blocks_z, c.bz);
        std::vector<uint32_t> expected(c.bx * c.by * c.bz, 0);
        for (const Voxel& v : c.voxels)
            if ((v.word & 0xfff) != 0) expected[((v.x / 8) * c.bz + v.z / 8) * c.by + v.y / 8] = 1;
        EXPECT_EQ(std::vector<uint32_t>(mipmap, mipmap + expected.size()), expected) << c.dx << "x" << c.dy;
    }
}

TEST_F(DerivedData, MipmapReportsBlockCountsAndMemory)
{
    struct Case {
        uint32_t dx, dy, dz;
        std::vector<Voxel> voxels;
        std::string lines;
    } cases[] = {
        // 3 x 2 blocks, one solid: 100/6 in single precision.
        {17,
         9,
         5,
         {{16, 8, 4, 777}},
         "17,9,5 vs. 3,2,1\nthe mipmap contains 5 air and 1 solid voxels\n\t(solid voxel "
         "percentage=16.666666%)\n"
         "mem usage: full-detail=2 KB, mipmap=0 KB\n"},
        {260,
         3,
         132,
         {},
         "260,3,132 vs. 33,1,17\nthe mipmap contains 561 air and 0 solid voxels\n\t(solid voxel "
         "percentage=0.000000%)\n"
         "mem usage: full-detail=402 KB, mipmap=2 KB\n"},
    };
    for (const Case& c : cases) {
        make_sparse_grid(c.dx, c.dy, c.dz, c.voxels);
        ::testing::internal::CaptureStdout();
        build_mipmap();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.lines);
    }
}

TEST_F(DerivedData, EmptyGridHasNoBlocksAndANanShare)
{
    fixtures::clear_grid();
    ::testing::internal::CaptureStdout();
    compute_gradients();
    build_mipmap();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("calculated gradients\n"), std::string::npos);
    EXPECT_NE(out.find("0,0,0 vs. 0,0,0\n"), std::string::npos);
    EXPECT_NE(out.find("contains 0 air and 0 solid"), std::string::npos);
    EXPECT_NE(out.find("nan%"), std::string::npos);
    EXPECT_EQ(mipmap_blocks_x * mipmap_blocks_y * mipmap_blocks_z, 0u);
}

TEST_F(DerivedData, AllocationFailureEndsWithNonZeroStatusAndNothingLeftToFreeTwice)
{
    make_sparse_grid(3, 3, 3, {{1, 1, 1, 900}});
    compute_gradients();
    build_mipmap();
    const uint32_t dx = dim_x, dy = dim_y, dz = dim_z;
    // Extents whose array sizes cannot be represented stand in for memory
    // running out; neither builder touches the grid before it fails.
    struct Case {
        void (*build)();
        const char* message;
    } cases[] = {{compute_gradients, "out of mem!"}, {build_mipmap, "MIP: out of mem!"}};
    for (const Case& c : cases) {
        fixtures::claim_extents(0xffffffffu, 0xffffffffu, 0xffffffffu);
        try {
            c.build();
            ADD_FAILURE() << "no exit for " << c.message;
        } catch (const fake_shell::ExitCalled& e) {
            EXPECT_EQ(e.status, 1);
            EXPECT_EQ(e.message, c.message);
        }
        fixtures::claim_extents(dx, dy, dz);
    }
    // What the exit path would free is already null.
    EXPECT_EQ(gradients, nullptr);
    EXPECT_EQ(mipmap, nullptr);
    release_derived_data();
}

}  // namespace

namespace {

// Lowest and highest density over voxels 8b .. 8b + 8 of each axis, clamped.
DensityRange brute_range(uint32_t bx, uint32_t by, uint32_t bz)
{
    uint32_t lo = 0xffff, hi = 0;
    for (uint32_t x = bx * 8; x <= bx * 8 + 8 && x < dim_x; ++x)
        for (uint32_t y = by * 8; y <= by * 8 + 8 && y < dim_y; ++y)
            for (uint32_t z = bz * 8; z <= bz * 8 + 8 && z < dim_z; ++z) {
                const uint32_t d = volume[voxel_index(x, y, z)] & 0xfff;
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
    return {static_cast<uint16_t>(lo), static_cast<uint16_t>(hi)};
}

}  // namespace

TEST_F(DerivedData, BlockRangesHoldEachBlockAndItsNextLayer)
{
    // Partial last blocks on every axis, 5 blocks along y and 6 along z.
    fixtures::make_grid(17, 33, 41, [](uint32_t x, uint32_t y, uint32_t z) {
        const uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (z * 83492791u);
        return ((h >> 7) % 4096) | 0x550000u;
    });
    build_mipmap();
    ASSERT_NE(block_ranges, nullptr);
    for (uint32_t bx = 0; bx < mipmap_blocks_x; ++bx)
        for (uint32_t bz = 0; bz < mipmap_blocks_z; ++bz)
            for (uint32_t by = 0; by < mipmap_blocks_y; ++by) {
                const DensityRange want = brute_range(bx, by, bz);
                const DensityRange got = block_ranges[mipmap_index(bx * 8, by * 8, bz * 8)];
                EXPECT_EQ(got.lo, want.lo) << bx << "," << by << "," << bz;
                EXPECT_EQ(got.hi, want.hi) << bx << "," << by << "," << bz;
            }
}

TEST_F(DerivedData, BlockRangeReachesExactlyOneLayerPastTheBlock)
{
    struct Case {
        uint32_t x;                   // the one dense voxel along a 25-voxel row
        uint16_t hi0, hi1, hi2, lo1;  // ranges of blocks 0, 1, 2
    };
    const Case cases[] = {
        {7, 900, 0, 0, 0},     // last voxel of block 0 only
        {8, 900, 900, 0, 0},   // first of block 1 is block 0's next layer
        {9, 0, 900, 0, 0},     // one past that layer
        {16, 0, 900, 900, 0},  // first of block 2: block 1's next layer
        {24, 0, 0, 900, 0},    // a lone last voxel: block 3 and block 2's layer
    };
    for (const Case& c : cases) {
        make_sparse_grid(25, 1, 1, {{c.x, 0, 0, 900}}, 0);
        build_mipmap();
        ASSERT_EQ(mipmap_blocks_x, 4u);
        EXPECT_EQ(block_ranges[0].hi, c.hi0) << c.x;
        EXPECT_EQ(block_ranges[1].hi, c.hi1) << c.x;
        EXPECT_EQ(block_ranges[2].hi, c.hi2) << c.x;
        EXPECT_EQ(block_ranges[1].lo, c.lo1) << c.x;
    }
    // The occlusion bits never enter a range.
    make_sparse_grid(9, 9, 9, {}, 0xff0000u | 7u);
    build_mipmap();
    EXPECT_EQ(block_ranges[0].lo, 7);
    EXPECT_EQ(block_ranges[0].hi, 7);
}
