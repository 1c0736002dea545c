#include "volume/load.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "support/fake_shell.h"
#include "support/volume_files.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/kvx_reader.h"
#include "volume/occlusion.h"
#include "volume/raw_reader.h"
#include "volume/vox_reader.h"

namespace {

class Load : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::reset_volume_state(); }
    void TearDown() override
    {
        stop_occlusion_thread();
        fixtures::reset_volume_state();
    }
};

uint16_t dense(uint32_t x, uint32_t y, uint32_t z)
{
    return static_cast<uint16_t>(2000 + (x + 3 * y + 7 * z) % 50);
}

struct Format {
    const char* name;
    std::vector<uint8_t> bytes;
    bool (*load)(const char*);
};

std::vector<Format> formats()
{
    fixtures::KvxModel kvx;
    kvx.x = 2;
    kvx.y = 1;
    kvx.z = 3;
    kvx.columns = {{{0, 0x10, {4, 5, 6}}}, {{1, 0x00, {7}}}};
    const auto palette = fixtures::make_palette([](int i) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(i & 63), 1, 2};
    });
    kvx.palette = palette;
    return {
        {"next.dat", fixtures::dat_bytes(3, 4, 5, dense), load_dat_volume},
        {"next.kvx", fixtures::kvx_bytes(kvx), load_kvx_volume},
        {"next.vox",
         fixtures::vox_bytes(
             3, 2, 4, [](uint32_t x, uint32_t, uint32_t) { return static_cast<uint8_t>(x + 1); }, palette),
         load_vox_volume},
    };
}

// Gradients and the block map describe the grid they were built from; after
// any load they are gone until the load sequence rebuilds them, so nothing
// can read them with the new extents. Each load also bumps the generation,
// which ends a pass that was running on the old grid.
TEST_F(Load, EveryReaderReleasesTheOldGridsDerivedData)
{
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        fixtures::make_grid(13, 9, 11, [](uint32_t x, uint32_t, uint32_t) { return x > 4 ? 900u : 0u; });
        ::testing::internal::CaptureStdout();
        compute_gradients();
        build_mipmap();
        ::testing::internal::GetCapturedStdout();
        ASSERT_NE(gradients, nullptr);
        ASSERT_NE(mipmap, nullptr);
        const uint32_t generation = buffer_generation;

        const std::string path = fixtures::write_file(f.name, f.bytes);
        ::testing::internal::CaptureStdout();
        const bool loaded = f.load(path.c_str());
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded) << out;
        EXPECT_EQ(gradients, nullptr);
        EXPECT_EQ(mipmap, nullptr);
        EXPECT_EQ(mipmap_blocks_x, 0u);
        EXPECT_EQ(mipmap_blocks_y, 0u);
        EXPECT_EQ(mipmap_blocks_z, 0u);
        EXPECT_NE(buffer_generation, generation);
    }
}

// A pass compares the generation it started with; a grid swapped under it
// must change the number even when nothing else does.
TEST_F(Load, ReplacingOrReleasingTheGridBumpsTheGeneration)
{
    const uint32_t start = buffer_generation;
    replace_grid(new VoxelWord[2 * 3 * 4](), 2, 3, 4);
    const uint32_t first = buffer_generation;
    EXPECT_NE(first, start);
    EXPECT_EQ(dim_y, 3u);
    replace_grid(new VoxelWord[5 * 3 * 7](), 5, 3, 7);
    const uint32_t second = buffer_generation;
    EXPECT_NE(second, first);
    EXPECT_EQ(dim_x, 5u);
    release_grid();
    EXPECT_NE(buffer_generation, second);
    EXPECT_EQ(volume, nullptr);
}

// A loader reached while the shadow worker runs stops it before it frees the
// grid the worker reads (the sanitizers see the race when it does not).
TEST_F(Load, LoadingStopsARunningShadowWorker)
{
    const std::string first = fixtures::write_file("first.dat", fixtures::dat_bytes(40, 36, 48, dense));
    const std::string second = fixtures::write_file("second.dat", fixtures::dat_bytes(5, 3, 7, dense));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(load_dat_volume(first.c_str()));
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        // Isovalue above every density: each voxel marches to the far face.
        isovalue = 4095;
        shadow_type = 2;
        reset_voxel_occlusion(128);
        ASSERT_TRUE(start_occlusion_thread());
        const std::string path = fixtures::write_file(f.name, f.bytes);
        ASSERT_TRUE(f.load(path.c_str()));
        EXPECT_EQ(occlusion_thread, nullptr) << "the worker was joined";
        EXPECT_EQ(occlusion_thread_running.load(), 0);
        EXPECT_EQ(occlusion_abort.load(), 0);
        // The new grid is untouched by the old run: no light factor written.
        for (size_t i = 0; i < size_t{dim_x} * dim_y * dim_z; ++i) ASSERT_EQ(volume[i] >> 16, 0u) << i;
        ASSERT_TRUE(load_dat_volume(first.c_str()));
    }
    ASSERT_TRUE(load_dat_volume(second.c_str()));
    ::testing::internal::GetCapturedStdout();
}

// Opens the write end of a FIFO when a load has not ended after `patience`,
// so a load that waits for a writer ends and is seen to have waited, instead
// of hanging the test.
class FifoRescue {
  public:
    FifoRescue(const std::string& path, std::chrono::seconds patience)
        : thread_([this, path, patience] { watch(path, patience); })
    {
    }
    ~FifoRescue() { finish(); }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    // Ends the watch; true when the load had to be given a writer.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return rescued_;
    }

  private:
    void watch(const std::string& path, std::chrono::seconds patience)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, patience, [this] { return done_; })) return;
        // A non-blocking open for writing succeeds only while a reader waits.
        while (!done_) {
            const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                rescued_ = true;
                close(fd);
                return;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> rescued_{false};
    std::thread thread_;
};

// A named pipe chosen as a volume is refused at once, whatever the format,
// and not after another process happens to open it for writing.
TEST_F(Load, FifoWithoutAWriterIsRefusedAtOnce)
{
    const std::string previous = fixtures::write_file("previous.dat", fixtures::dat_bytes(3, 4, 5, dense));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(load_dat_volume(previous.c_str()));
    ::testing::internal::GetCapturedStdout();
    refresh = 0;
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        const std::string fifo = fixtures::temp_path(std::string("pipe-") + f.name);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
        const auto before = fixtures::take_snapshot();
        FifoRescue rescue(fifo, std::chrono::seconds(5));
        ::testing::internal::CaptureStdout();
        const bool loaded = f.load(fifo.c_str());
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(rescue.finish()) << "the load waited for a writer";
        EXPECT_FALSE(loaded);
        EXPECT_EQ(out, "error in file " + fifo + ": is not a regular file\n");
        fixtures::expect_unchanged(before);
    }
}

// A plan that needs 4 bytes, then as many as they say after them; a count
// of 0xffffffff refuses the file.
bool counted_head(std::span<const uint8_t> start, uint64_t, uint64_t& head)
{
    if (start.size() < 4) {
        head = 4;
        return true;
    }
    const uint32_t count = read_u32le(start.data());
    head = 4 + uint64_t{count};
    return count != 0xffffffffu;
}

// The reported length only places the tail and bounds the reads: every part
// holds what the file holds at the claimed place, a read that falls short is
// refused, and a refusal of the first bytes reads nothing more.
TEST(VolumeParts, ReadWhatTheFileHoldsWhateverLengthIsReported)
{
    std::vector<uint8_t> file(122);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 3);
    fixtures::put_i32(file, 0, 10);  // a head of 14 bytes, then 100 skipped, then a tail of 8
    auto refusing = file;
    fixtures::put_i32(refusing, 0, -1);
    auto longer = file;
    fixtures::put_i32(longer, 0, 0x7fffffff);

    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
        uint64_t reported;
        bool read;
        size_t start, tail;
        long position;  // where the reading stopped
    };
    const Case cases[] = {
        {"exact", file, 122, true, 14, 8, 122},
        {"none reported", file, 0, true, 0, 0, 0},
        {"3 reported: the whole of it", file, 3, true, 3, 3, 3},
        {"22 reported: head and tail meet", file, 22, true, 22, 8, 22},
        {"23 reported: tail apart from the head", file, 23, true, 14, 8, 23},
        {"more reported than the file holds", file, 1000, false, 14, 0, 992},
        {"refused by its first bytes", refusing, 122, true, 4, 0, 4},
        {"head past the reported length", longer, 122, true, 122, 8, 122},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* f = fixtures::temp_file_holding(c.bytes);
        ASSERT_NE(f, nullptr);
        VolumeFileParts parts;
        const char* reason = read_volume_parts(f, c.reported, counted_head, 8, parts);
        EXPECT_EQ(reason == nullptr, c.read) << (reason ? reason : "");
        if (reason) {
            EXPECT_STREQ(reason, "cannot be read");
        }
        EXPECT_EQ(parts.size, c.reported);
        ASSERT_EQ(parts.start.size(), c.start);
        EXPECT_TRUE(std::equal(parts.start.begin(), parts.start.end(), c.bytes.begin()));
        ASSERT_EQ(parts.tail.size(), c.tail);
        if (c.read) {
            EXPECT_TRUE(std::equal(parts.tail.begin(), parts.tail.end(),
                                   c.bytes.begin() + static_cast<long>(c.reported - c.tail)));
        }
        EXPECT_EQ(std::ftell(f), c.position);
        std::fclose(f);
    }
}

}  // namespace
