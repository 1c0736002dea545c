#include "volume//raw_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/tracing.h"
#include "support/fake_shell.h"
#include "support/volume_files.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/volume_steps.h"

namespace {

class RawReader : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::reset_volume_state(); }
    void TearDown() override { fixtures::reset_volume_state(); }

    // Loads `bytes` from a file and returns what the reader printed.
    std::string load(const std::vector<uint8_t>& bytes, bool expect_loaded, const std::string& name = "v.dat")
    {
        path = fixtures::write_file(name, bytes);
        ::testing::internal::CaptureStdout();
        const bool loaded = load_dat_volume(path.c_str());
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(loaded, expect_loaded) << out;
        return out;
    }

    std::string path;
};

// Every sample distinct and stored (all at least 500).
uint16_t distinct(uint32_t x, uint32_t y, uint32_t z)
{
    return static_cast<uint16_t>(500 + x + 10 * y + 100 * z);
}

TEST_F(RawReader, SamplesLandInsideATwoVoxelBorder)
{
    refresh = 0;
    const std::string out = load(fixtures::dat_bytes(2, 3, 5, distinct), true);

    EXPECT_EQ(out.rfind("Nembra-data x=2, y=3, z=5\n", 0), 0u) << out;
    ASSERT_EQ(dim_x, 6u);
    ASSERT_EQ(dim_y, 7u);
    ASSERT_EQ(dim_z, 9u);
    EXPECT_EQ(volume_loaded, 1);
    EXPECT_EQ(fake_shell::volume_dims_text, " 2 x 3 x 5");
    EXPECT_EQ(fake_shell::reset_view_calls, 1);
    EXPECT_EQ(refresh, 1);

    int inside = 0;
    for (uint32_t x = 0; x < dim_x; ++x)
        for (uint32_t y = 0; y < dim_y; ++y)
            for (uint32_t z = 0; z < dim_z; ++z) {
                const VoxelWord w = volume[voxel_index(x, y, z)];
                const bool in = x >= 2 && x < 4 && y >= 2 && y < 5 && z >= 2 && z < 7;
                if (in) {
                    ++inside;
                    EXPECT_EQ(w, distinct(x - 2, y - 2, z - 2)) << x << "," << y << "," << z;
                } else {
                    EXPECT_EQ(w, 0u) << "border voxel " << x << "," << y << "," << z;
                }
            }
    EXPECT_EQ(inside, 30);
    // Voxel (2+1, 2+2, 2+4) is sample 1 + 20 + 400 + 500.
    EXPECT_EQ(volume[voxel_index(3, 4, 6)], 921u);
    EXPECT_EQ(histogram[921], 1u);
    EXPECT_EQ(histogram_max, 1u);
}

// The grid is not cleared before the samples are written, so its border must
// be written as air wherever the memory comes from: here from a block of the
// same size just freed with every bit set.
TEST_F(RawReader, BorderIsAirInRecycledMemory)
{
    struct Shape {
        uint16_t x, y, z;
    };
    for (const Shape s : {Shape{1, 1, 1}, Shape{2, 3, 5}, Shape{3, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << s.x << "x" << s.y << "x" << s.z);
        const std::vector<uint8_t> bytes = fixtures::dat_bytes(s.x, s.y, s.z, distinct);
        const size_t words = size_t{s.x + 4u} * (s.y + 4u) * (s.z + 4u);
        VoxelWord* dirty = new VoxelWord[words];
        std::fill_n(dirty, words, 0xffffffffu);
        volatile VoxelWord sink = dirty[words - 1];
        (void)sink;
        delete[] dirty;
        DecodedVolume out;
        std::string error;
        ASSERT_TRUE(decode_dat(bytes, out, error)) << error;
        for (uint32_t x = 0; x < out.dim[0]; ++x)
            for (uint32_t y = 0; y < out.dim[1]; ++y)
                for (uint32_t z = 0; z < out.dim[2]; ++z) {
                    const bool in =
                        x >= 2 && x < s.x + 2u && y >= 2 && y < s.y + 2u && z >= 2 && z < s.z + 2u;
                    const VoxelWord want = in ? distinct(x - 2, y - 2, z - 2) : 0u;
                    ASSERT_EQ(out.grid[out.index(x, y, z)], want) << x << "," << y << "," << z;
                }
    }
}

TEST_F(RawReader, AirThresholdAndHistogram)
{
    // Samples in x order; the histogram counts each as read, air included.
    const std::vector<uint16_t> samples = {0, 499, 499, 500, 4095, 4095, 4095, 1};
    load(fixtures::dat_bytes(8, 1, 1, [&](uint32_t x, uint32_t, uint32_t) { return samples[x]; }), true);

    struct Case {
        uint32_t x;
        uint32_t stored;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 500}, {4, 4095}, {5, 4095}, {6, 4095}, {7, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(volume[voxel_index(c.x + 2, 2, 2)], c.stored) << "sample " << samples[c.x];

    struct Bin {
        uint32_t density;
        uint32_t count;
    };
    const Bin bins[] = {{0, 1}, {1, 1}, {499, 2}, {500, 1}, {4095, 3}, {2, 0}, {498, 0}, {501, 0}};
    for (const auto& b : bins) EXPECT_EQ(histogram[b.density], b.count) << "bin " << b.density;
    // Bins below 500 never set the scale, although bin 499 holds 2.
    EXPECT_EQ(histogram_max, 3u);
}

TEST_F(RawReader, HeaderOnlyFileGivesAnEmptyFourCube)
{
    load(fixtures::dat_bytes(0, 0, 0, distinct), true);
    ASSERT_EQ(dim_x, 4u);
    ASSERT_EQ(dim_y, 4u);
    ASSERT_EQ(dim_z, 4u);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(volume[i], 0u);
    for (int i = 0; i < TF_SIZE; ++i) EXPECT_EQ(histogram[i], 0u);
    EXPECT_EQ(histogram_max, 1u);
    EXPECT_EQ(fake_shell::volume_dims_text, " 0 x 0 x 0");
}

// One extent at its largest, 65535, and the others 1: the file holds
// exactly its samples, and the last sample lands at the far end of the grid.
TEST_F(RawReader, ExtentsAtTheirLargestLoad)
{
    struct Case {
        uint16_t x, y, z;
    };
    for (const Case c : {Case{65535, 1, 1}, Case{1, 65535, 1}, Case{1, 1, 65535}}) {
        SCOPED_TRACE(testing::Message() << c.x << "x" << c.y << "x" << c.z);
        fixtures::reset_volume_state();
        const auto bytes = fixtures::dat_bytes(c.x, c.y, c.z, [](uint32_t x, uint32_t y, uint32_t z) {
            return static_cast<uint16_t>(x + y + z == 65534 ? 4095 : 700);
        });
        ASSERT_EQ(bytes.size(), 6u + 2 * 65535u);
        load(bytes, true);
        ASSERT_EQ(dim_x, c.x + 4u);
        ASSERT_EQ(dim_y, c.y + 4u);
        ASSERT_EQ(dim_z, c.z + 4u);
        EXPECT_EQ(volume[voxel_index(c.x + 1, c.y + 1, c.z + 1)], 4095u);
        EXPECT_EQ(volume[voxel_index(2, 2, 2)], 700u);
        EXPECT_EQ(histogram[700], 65534u);
        EXPECT_EQ(histogram[4095], 1u);
    }
}

TEST_F(RawReader, GreyRampTables)
{
    load(fixtures::dat_bytes(1, 1, 1, distinct), true);
    ASSERT_NE(tf_colors, nullptr);
    ASSERT_NE(tf_opacity, nullptr);
    // Grey level = trunc(i / 4095 * 255): 16 -> 0.996, 17 -> 1.059, 2048 -> 127.53.
    struct Case {
        int density;
        uint32_t grey;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {16, 0}, {17, 1}, {2048, 127}, {4094, 254}, {4095, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(tf_colors[c.density], c.grey * 0x010101u) << c.density;
        EXPECT_FLOAT_EQ(tf_opacity[c.density], c.density / 4095.0f) << c.density;
    }
    EXPECT_EQ(tf_opacity[0], 0.0f);
    EXPECT_EQ(tf_opacity[4095], 1.0f);
}

TEST_F(RawReader, ReloadRestoresTablesAndTakesNewExtents)
{
    load(fixtures::dat_bytes(2, 3, 5, distinct), true);
    const uint32_t* colors = tf_colors;
    const uint32_t grey_100 = tf_colors[100];
    {
        DataWriteScope write{TracedData::tf_colors, TracedData::tf_opacity};
        writable_tf_colors(write)[100] = 0xff0000;
        writable_tf_opacity(write)[100] = 0.0f;
    }

    load(fixtures::dat_bytes(4, 1, 2, distinct), true, "second.dat");
    EXPECT_EQ(dim_x, 8u);
    EXPECT_EQ(dim_y, 5u);
    EXPECT_EQ(dim_z, 6u);
    EXPECT_EQ(fake_shell::volume_dims_text, " 4 x 1 x 2");
    EXPECT_EQ(tf_colors, colors) << "the tables are allocated once";
    EXPECT_EQ(tf_colors[100], grey_100);
    EXPECT_FLOAT_EQ(tf_opacity[100], 100 / 4095.0f);
    EXPECT_EQ(volume[voxel_index(5, 2, 3)], distinct(3, 0, 1));
}

TEST_F(RawReader, BytesAfterTheSamplesAreIgnored)
{
    auto bytes = fixtures::dat_bytes(2, 1, 1, distinct);
    bytes.insert(bytes.end(), {0xff, 0xff, 0x12});
    load(bytes, true);
    EXPECT_EQ(volume[voxel_index(3, 2, 2)], 501u);
}

TEST_F(RawReader, MissingFileChangesNothing)
{
    load(fixtures::dat_bytes(2, 3, 5, distinct), true);
    refresh = 0;
    const auto before = fixtures::take_snapshot();
    const std::string missing = fixtures::temp_path("absent.dat");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(load_dat_volume(missing.c_str()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "can't open file " + missing + "\n");
    fixtures::expect_unchanged(before);
}

TEST_F(RawReader, BadFilesAreRefusedAndChangeNothing)
{
    const auto good = fixtures::dat_bytes(3, 3, 3, distinct);
    auto truncated = good;
    truncated.resize(truncated.size() - 1);
    auto sample_4096 = good;
    fixtures::put_u16(sample_4096, 6 + 2 * 13, 4096);
    auto sample_ffff = good;
    fixtures::put_u16(sample_ffff, 6 + 2 * 26, 0xffff);
    // 65535^3 samples: the byte count only fits in 64 bits.
    auto huge = good;
    fixtures::put_u16(huge, 0, 0xffff);
    fixtures::put_u16(huge, 2, 0xffff);
    fixtures::put_u16(huge, 4, 0xffff);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"one byte short", truncated, "need 60 bytes, the file has 59"},
        {"header cut off", {3, 0, 3, 0, 3}, "shorter than its 6-byte header"},
        {"sample 4096", sample_4096, "sample 4096 at x=1, y=1, z=1 is above 4095"},
        {"sample 65535", sample_ffff, "sample 65535 at x=2, y=2, z=2 is above 4095"},
        {"huge header", huge, "65535 x 65535 x 65535 samples need 562924184010756 bytes"},
        {"one zero extent", {0xff, 0xff, 0, 0, 0xff, 0xff}, "extents 65535 x 0 x 65535 hold no samples"},
    };
    load(fixtures::dat_bytes(2, 3, 5, distinct), true, "previous.dat");
    refresh = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = fixtures::take_snapshot();
        const std::string out = load(c.bytes, false);
        EXPECT_NE(out.find("error in file " + path + ": "), std::string::npos) << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        EXPECT_EQ(out.back(), '\n');
        fixtures::expect_unchanged(before);
    }
}

// Files whose reported length is not what they hold: /proc files report 0
// although they hold text, and a file cut short after its length was taken
// reports more. Neither may overrun a buffer (AddressSanitizer watches) or
// replace the volume.
TEST_F(RawReader, FilesThatMisreportTheirLengthAreRefused)
{
    load(fixtures::dat_bytes(2, 3, 5, distinct), true, "previous.dat");
    refresh = 0;
    // "Name:\t" and "proces" as extents promise terabytes the files lack.
    for (const std::string proc_file : {"/proc/self/status", "/proc/cpuinfo"}) {
        SCOPED_TRACE(proc_file);
        const auto before = fixtures::take_snapshot();
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(load_dat_volume(proc_file.c_str()));
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("error in file " + proc_file + ": "), std::string::npos) << out;
        EXPECT_NE(out.find(" bytes, the file has "), std::string::npos) << out;
        fixtures::expect_unchanged(before);
    }
}

// The reported length decides only how the buffer is sized and whether a
// short file is refused before its body is read; what is kept is what was read.
TEST(RawReaderFile, ReadsWhatTheFileHoldsWhateverLengthIsReported)
{
    const auto whole = fixtures::dat_bytes(3, 2, 2, distinct);  // 30 bytes
    auto short_one = whole;
    short_one.resize(whole.size() - 1);
    // 100 x 100 x 60 samples: 1.2 MB, more than the first chunk of a read
    // whose length is unknown.
    const auto large = fixtures::dat_bytes(100, 100, 60, distinct);

    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
        uint64_t reported;
        bool read;
        size_t kept;
    };
    const Case cases[] = {
        {"none reported", whole, 0, true, 30},
        {"5: less than the header, not believed", whole, 5, true, 30},
        {"6: covers the header, believed short", whole, 6, false, 6},
        {"29: one byte short", whole, 29, false, 6},
        {"exact", whole, 30, true, 30},
        {"more than the file holds", whole, 4096, true, 30},
        {"cut short, more reported", short_one, 30, true, 29},
        {"cut short, none reported", short_one, 0, true, 29},
        {"large, none reported", large, 0, true, large.size()},
        {"large, exact", large, large.size(), true, large.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* f = fixtures::temp_file_holding(c.bytes);
        ASSERT_NE(f, nullptr);
        FileBytes bytes;
        std::string error;
        EXPECT_EQ(read_dat_file(f, c.reported, bytes, error), c.read) << error;
        ASSERT_EQ(bytes.size, c.kept);
        EXPECT_LE(bytes.size, bytes.capacity);
        EXPECT_TRUE(std::equal(bytes.view().begin(), bytes.view().end(), c.bytes.begin()));
        if (!c.read) {
            EXPECT_NE(error.find("samples need 30 bytes, the file has " + std::to_string(c.reported)),
                      std::string::npos)
                << error;
            EXPECT_EQ(std::ftell(f), 6) << "the body was not read";
        }
        std::fclose(f);
    }
}

// A sparse file of 1 GiB whose header promises 65535^3 samples is refused
// from its length alone, without reading its gigabyte.
TEST_F(RawReader, ShortFileIsRefusedBeforeItsBodyIsRead)
{
    auto header = fixtures::dat_bytes(0, 0, 0, distinct);
    fixtures::put_u16(header, 0, 0xffff);
    fixtures::put_u16(header, 2, 0xffff);
    fixtures::put_u16(header, 4, 0xffff);
    const std::string sparse = fixtures::write_file("sparse.dat", header);
    ASSERT_EQ(truncate(sparse.c_str(), off_t{1} << 30), 0);
    std::FILE* f = std::fopen(sparse.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    FileBytes bytes;
    std::string error;
    EXPECT_FALSE(read_dat_file(f, uint64_t{1} << 30, bytes, error));
    EXPECT_EQ(std::ftell(f), 6);
    EXPECT_EQ(bytes.size, 6u);
    EXPECT_NE(error.find("need 562924184010756 bytes, the file has 1073741824"), std::string::npos) << error;
    std::fclose(f);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(load_dat_volume(sparse.c_str()));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Nembra-data x=65535, y=65535, z=65535\nerror in file " + sparse + ": " + error + "\n");
    std::remove(sparse.c_str());
}

TEST_F(RawReader, RefusalBeforeAnyLoadLeavesNothingAllocated)
{
    auto bad = fixtures::dat_bytes(2, 2, 2, distinct);
    fixtures::put_u16(bad, 6, 5000);
    load(bad, false);
    EXPECT_EQ(volume, nullptr);
    EXPECT_EQ(volume_loaded, 0);
    EXPECT_EQ(tf_colors, nullptr);
    EXPECT_EQ(tf_opacity, nullptr);
    EXPECT_EQ(fake_shell::volume_dims_text, "");
}

// A grid too large for memory must come back as a refusal, not an abort.
// The sanitizers' allocators abort on such a request unless told otherwise at start-up,
// so under it the check runs in a child started with that option.
TEST(RawReaderMemory, GridTooLargeForMemoryIsRefused)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (!std::getenv("ZEMPH_OOM_CHILD")) {
        char self[PATH_MAX] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const std::string command =
            "ZEMPH_OOM_CHILD=1 ASAN_OPTIONS=allocator_may_return_null=1 "
            "TSAN_OPTIONS=allocator_may_return_null=1 '" +
            std::string(self) +
            "' --gtest_filter=RawReaderMemory.GridTooLargeForMemoryIsRefused >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return;
    }
#endif
    DecodedVolume out;
    // The largest raw grid, 65539^3 words: about 1.1 PB.
    EXPECT_FALSE(allocate_decoded_grid(out, 65539, 65539, 65539));
    EXPECT_EQ(out.grid, nullptr);
    EXPECT_EQ(out.dim[0], 0u);
}

// The gradients of the grid in use, and what a fresh computation into a new
// array gives for it.
std::vector<Gradient> gradients_now()
{
    return std::vector<Gradient>(gradients, gradients + size_t{dim_x} * dim_y * dim_z);
}

std::vector<Gradient> fresh_gradients()
{
    const std::vector<Gradient> kept = gradients_now();
    release_derived_data();
    compute_gradients();
    std::vector<Gradient> fresh = gradients_now();
    release_derived_data();
    compute_gradients();
    EXPECT_EQ(std::memcmp(gradients, kept.data(), kept.size() * sizeof(Gradient)), 0) << "not deterministic";
    return fresh;
}

bool same_gradients(const std::vector<Gradient>& a, const std::vector<Gradient>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Gradient)) == 0;
}

// A reload of a volume of the same size rewrites the gradient array it
// finds, with the new volume's gradients; a refused file leaves the array and
// its values alone; a volume of another size gets gradients of its own size.
TEST_F(RawReader, ReloadsRewriteTheGradientsOfTheNewVolume)
{
    const auto ramp = [](uint32_t x, uint32_t y, uint32_t z) {
        return static_cast<uint16_t>(600 + 37 * x + 11 * y * y + 5 * z);
    };
    const auto other = [](uint32_t x, uint32_t y, uint32_t z) {
        return static_cast<uint16_t>(4000 - 29 * x * y - 13 * z);
    };
    load(fixtures::dat_bytes(5, 6, 7, ramp), true);
    finish_volume_load();
    const std::vector<Gradient> first_values = gradients_now();
    ASSERT_TRUE(same_gradients(first_values, fresh_gradients()));
    compute_gradients();

    const Gradient* in_use = gradients;
    load(std::vector<uint8_t>{5, 0, 6, 0, 7, 0, 1, 2}, false);
    EXPECT_EQ(gradients, in_use);
    EXPECT_TRUE(same_gradients(gradients_now(), first_values));

    load(fixtures::dat_bytes(5, 6, 7, other), true, "other.dat");
    finish_volume_load();
    EXPECT_EQ(gradients, in_use);
    const std::vector<Gradient> reloaded = gradients_now();
    EXPECT_FALSE(same_gradients(reloaded, first_values));
    EXPECT_TRUE(same_gradients(reloaded, fresh_gradients()));

    load(fixtures::dat_bytes(9, 6, 7, other), true, "wider.dat");
    finish_volume_load();
    ASSERT_EQ(dim_x, 13u);
    const std::vector<Gradient> wider = gradients_now();
    EXPECT_TRUE(same_gradients(wider, fresh_gradients()));
}

}  // namespace
