#include "common/png_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path test_dir()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return fs::temp_directory_path() / ("zemph-png-" + std::to_string(getpid())) / info->name();
}

std::string temp_file(const std::string& name)
{
    fs::create_directories(test_dir());
    return (test_dir() / name).string();
}

class PngWriter : public testing::Test {
  protected:
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(test_dir(), ignored);
        fs::remove(test_dir().parent_path(), ignored);  // only once empty
    }
};

Bytes read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool write_image(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels)
{
    if (!png_begin(path.c_str(), w, h)) return false;
    bool ok = true;
    for (uint32_t p : pixels) ok = png_put_pixel(p);
    return ok;
}

// Bit-at-a-time CRC-32 and Adler-32 straight from their definitions, to
// check the writer's table-driven ones against.
uint32_t slow_crc(const Bytes& b, size_t from, size_t to)
{
    uint32_t c = 0xffffffff;
    for (size_t i = from; i < to; ++i) {
        c ^= b[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

void push_be32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

void push_text(Bytes& b, const char* s)
{
    while (*s) b.push_back(static_cast<uint8_t>(*s++));
}

// The names in the test's folder, sorted.
std::vector<std::string> folder_entries()
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(test_dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int open_descriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST_F(PngWriter, ChecksumTestVectors)
{
    const std::string digits = "123456789";
    const std::string wiki = "Wikipedia";
    const auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    EXPECT_EQ(png_crc32(bytes(digits), digits.size()), 0xCBF43926u);
    EXPECT_EQ(slow_crc(Bytes(digits.begin(), digits.end()), 0, 9), 0xCBF43926u);
    EXPECT_EQ(png_adler32(bytes(wiki), wiki.size()), 0x11E60398u);
    EXPECT_EQ(png_crc32(bytes("IEND"), 4), 0xAE426082u);
    EXPECT_EQ(png_crc32(nullptr, 0), 0u);
    EXPECT_EQ(png_adler32(nullptr, 0), 1u);
    // Both Adler sums wrap at 65521: 5552 bytes of 0xff push the second past it.
    const Bytes ff(5552, 0xff);
    uint64_t a = 1, b = 0;
    for (uint8_t v : ff) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(png_adler32(ff.data(), ff.size()), static_cast<uint32_t>(b << 16 | a));
}

TEST_F(PngWriter, OnePixelFileExactly)
{
    const Bytes expected = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a,  // signature
        0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,  // IHDR
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1f, 0x15, 0xc4, 0x89,                    // IHDR CRC
        0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54,  // IDAT, 16 bytes
        0x78, 0x01,                                      // zlib header
        0x01, 0x05, 0x00, 0xfa, 0xff,                    // last stored block, LEN 5
        0x00, 0x11, 0x22, 0x33, 0xff,                    // filter None, RGBA
        0x02, 0x14, 0x01, 0x66,                          // Adler-32
        0xb9, 0xe1, 0xfa, 0xc1,                          // IDAT CRC
        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
    };
    for (uint32_t pixel : {0x00112233u, 0xff112233u}) {
        const std::string path = temp_file("one.png");
        ASSERT_TRUE(write_image(path, 1, 1, {pixel}));
        EXPECT_EQ(read_all(path), expected) << std::hex << pixel;
    }
}

TEST_F(PngWriter, ThreeByTwoFileFromItsLayout)
{
    const std::vector<uint32_t> pixels = {0x00ff0000, 0x0000ff00, 0x000000ff,
                                          0x00102030, 0x80405060, 0x00fedcba};
    Bytes e = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};
    push_be32(e, 13);
    push_text(e, "IHDR");
    push_be32(e, 3);
    push_be32(e, 2);
    e.insert(e.end(), {8, 6, 0, 0, 0});
    push_be32(e, slow_crc(e, 12, 29));
    push_be32(e, 6 + 2 * (4 * 3 + 6));
    const size_t idat = e.size();
    push_text(e, "IDAT");
    e.insert(e.end(), {0x78, 0x01});
    Bytes raw;
    for (int row = 0; row < 2; ++row) {
        e.insert(e.end(), {static_cast<uint8_t>(row == 1 ? 0x01 : 0x00), 0x0d, 0x00, 0xf2, 0xff});
        raw.push_back(0);
        for (int x = 0; x < 3; ++x) {
            const uint32_t p = pixels[row * 3 + x];
            raw.insert(raw.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                   static_cast<uint8_t>(p), 0xff});
        }
        e.insert(e.end(), raw.end() - 13, raw.end());
    }
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    push_be32(e, b << 16 | a);
    push_be32(e, slow_crc(e, idat, e.size()));
    e.insert(e.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82});
    ASSERT_EQ(e.size(), 99u);

    const std::string path = temp_file("three.png");
    // An older, longer file of the same name is replaced.
    std::ofstream(path, std::ios::binary) << std::string(500, 'x');
    ASSERT_TRUE(write_image(path, 3, 2, pixels));
    EXPECT_EQ(read_all(path), e);
}

TEST_F(PngWriter, RefusedFilesWriteNothing)
{
    const std::string missing_dir = temp_file("no-such-dir") + "/x.png";
    EXPECT_FALSE(png_begin(missing_dir.c_str(), 4, 4));
    EXPECT_FALSE(fs::exists(missing_dir));
    EXPECT_FALSE(png_put_pixel(0x123456));

    const std::string dir = temp_file("a-directory");
    fs::create_directories(dir);
    EXPECT_FALSE(png_begin(dir.c_str(), 4, 4));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"a-directory"});

    struct Size {
        uint32_t w, h;
    };
    // Zero sizes, a row too long for one stored block, image data beyond 2^31 - 1 bytes.
    for (const Size s :
         {Size{0, 5}, Size{5, 0}, Size{16384, 1}, Size{16383, 32768}, Size{UINT32_MAX, UINT32_MAX}}) {
        const std::string path = temp_file("refused.png");
        EXPECT_FALSE(png_begin(path.c_str(), s.w, s.h)) << s.w << " x " << s.h;
        EXPECT_FALSE(fs::exists(path)) << s.w << " x " << s.h;
        EXPECT_FALSE(png_put_pixel(0));
    }
    EXPECT_FALSE(png_begin(nullptr, 1, 1));
}

TEST_F(PngWriter, WidestAndTallestImagesAreWritten)
{
    const std::string path = temp_file("wide.png");
    ASSERT_TRUE(write_image(path, PNG_MAX_WIDTH, 1, std::vector<uint32_t>(PNG_MAX_WIDTH, 0x00abcdef)));
    const Bytes f = read_all(path);
    ASSERT_EQ(f.size(), 63u + 4 * PNG_MAX_WIDTH + 6);
    // LEN 65533 = 0xfffd, NLEN 0x0002.
    EXPECT_EQ((Bytes(f.begin() + 43, f.begin() + 48)), (Bytes{0x01, 0xfd, 0xff, 0x02, 0x00}));
}

// A device is written in place: a rename would put a file in its stead.
TEST_F(PngWriter, WriteErrorsAreReported)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(png_begin("/dev/full", 3, 2));
    bool last = true;
    for (int i = 0; i < 6; ++i) last = png_put_pixel(0x00808080);
    EXPECT_FALSE(last);
    EXPECT_FALSE(png_put_pixel(0));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(png_failure(), std::string("cannot write /dev/full: ") + strerror(ENOSPC));
}

// A pipe someone reads, and a device that cannot seek, get the whole image:
// the same bytes a file gets.
TEST_F(PngWriter, PipeWithAReaderAndDevNullTakeTheWholeImage)
{
    const std::vector<uint32_t> pixels = {0x00112233, 0x00445566, 0x00778899,
                                          0x00aabbcc, 0x00ddeeff, 0x00102030};
    const std::string file = temp_file("file.png");
    ASSERT_TRUE(write_image(file, 3, 2, pixels));
    const Bytes expected = read_all(file);

    const std::string pipe = temp_file("pipe.png");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opened before the writer comes, so the writer finds a reader.
    const int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK), 0);
    // A read finds the end of the data whenever no writer holds the pipe, so
    // the test holds it until the image is written: the reader cannot end
    // before the writer has even opened the pipe.
    const int held = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    Bytes got;
    std::thread reader([&] {
        uint8_t buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
    });
    const bool written = write_image(pipe, 3, 2, pixels);
    if (!written) png_begin(nullptr, 1, 1);  // closes the pipe, so the reader ends
    close(held);
    reader.join();
    close(fd);
    EXPECT_TRUE(written) << png_failure();
    EXPECT_EQ(got, expected);

    EXPECT_TRUE(write_image("/dev/null", 3, 2, pixels)) << png_failure();
}

// A pipe with no reader under the chosen name must not hold the program in
// its open until some reader comes. Should the writer wait all the same, a
// reader opens the pipe after 5 s, and the test fails instead of hanging.
TEST_F(PngWriter, PipeWithoutAReaderIsRefusedAtOnce)
{
    const std::string pipe = temp_file("pipe.png");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> returned{false};
    std::thread rescue([&] {
        for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (returned) return;
        const int fd = open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char buf[4096];
            while (read(fd, buf, sizeof buf) > 0) {
            }
            close(fd);
        }
    });
    const bool begun = png_begin(pipe.c_str(), 1, 1);
    returned = true;
    if (begun) png_put_pixel(0);
    rescue.join();
    EXPECT_FALSE(begun);
    EXPECT_EQ(png_failure(), "cannot write " + pipe + ": " + strerror(ENXIO));
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(PngWriter, NewFileClosesTheUnfinishedOne)
{
    const int before = open_descriptors();
    const std::string first = temp_file("first.png");
    const std::string second = temp_file("second.png");
    ASSERT_TRUE(png_begin(first.c_str(), 2, 2));
    EXPECT_TRUE(png_put_pixel(1));
    EXPECT_TRUE(png_put_pixel(2));
    ASSERT_TRUE(png_begin(second.c_str(), 1, 1));
    EXPECT_EQ(open_descriptors(), before + 1);
    EXPECT_TRUE(png_put_pixel(0x00112233));
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(read_all(second).size(), 73u);
    // The abandoned image never reaches its name, and leaves nothing behind.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"second.png"});
    EXPECT_FALSE(png_put_pixel(0));
}

std::vector<uint32_t> gradient_pixels(uint32_t w, uint32_t h)
{
    std::vector<uint32_t> pixels(w * h);
    for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = i * 0x010203u;
    return pixels;
}

// 64 x 64 pixels: 63 bytes around 64 rows of 4 * 64 + 6.
constexpr uint32_t SIDE = 64;
constexpr uint64_t SIDE_FILE_SIZE = 63 + SIDE * (4 * SIDE + 6);

TEST_F(PngWriter, FailedWriteKeepsThePreviousFileAndLeavesNoTemporary)
{
    const std::string path = temp_file("kept.png");
    const std::string previous = "an earlier image the user keeps";
    const auto pixels = gradient_pixels(SIDE, SIDE);
    struct Case {
        rlim_t limit;
        bool written;
    };
    // Limits within the header, within the first buffer, within the rows, one
    // byte short of the file and exactly the file.
    const Case cases[] = {
        {1, false}, {40, false}, {5000, false}, {SIDE_FILE_SIZE - 1, false}, {SIDE_FILE_SIZE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << previous;
        bool written;
        {
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.ok());
            written = write_image(path, SIDE, SIDE, pixels);
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"kept.png"});
        if (c.written) {
            EXPECT_EQ(fs::file_size(path), SIDE_FILE_SIZE);
            EXPECT_STREQ(png_failure(), "");
        } else {
            const Bytes kept = read_all(path);
            EXPECT_EQ(std::string(kept.begin(), kept.end()), previous);
            EXPECT_EQ(png_failure(), "cannot write " + path + ": " + strerror(EFBIG));
        }
    }
}

// The last step, the rename, fails when a folder took the name meanwhile.
TEST_F(PngWriter, FailedRenameRemovesTheTemporary)
{
    const std::string path = temp_file("taken.png");
    ASSERT_TRUE(png_begin(path.c_str(), 2, 1));
    EXPECT_TRUE(png_put_pixel(1));
    fs::create_directory(path);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(png_put_pixel(2));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "cannot write " + path + ": " + strerror(EISDIR) + "\n");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"taken.png"});
}

// A writer killed at any point leaves the previous file under the name until
// the image is complete, and the complete image after it.
TEST_F(PngWriter, KilledWriterLeavesThePreviousFileOrTheWholeImage)
{
    const std::string path = temp_file("killed.png");
    const std::string reference = temp_file("reference.png");
    const auto pixels = gradient_pixels(SIDE, SIDE);
    ASSERT_TRUE(write_image(reference, SIDE, SIDE, pixels));
    const Bytes whole = read_all(reference);
    const std::string previous = "the previous file";
    for (const size_t put : {size_t{0}, size_t{1}, pixels.size() / 2, pixels.size() - 1, pixels.size()}) {
        SCOPED_TRACE(testing::Message() << put << " pixels written");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << previous;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!png_begin(path.c_str(), SIDE, SIDE)) _exit(2);
            for (size_t i = 0; i < put; ++i)
                if (!png_put_pixel(pixels[i])) _exit(3);
            raise(SIGKILL);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        const Bytes now = read_all(path);
        if (put == pixels.size())
            EXPECT_EQ(now, whole);
        else
            EXPECT_EQ(std::string(now.begin(), now.end()), previous);
    }
}

// A new file gets the mode any new file gets (0666 less the umask); a
// replaced file keeps its permission bits.
TEST_F(PngWriter, ModeOfNewAndReplacedFiles)
{
    struct Case {
        mode_t umask;
        int existing;  // mode of a file already under the name, -1 for none
        mode_t mode;
    };
    const Case cases[] = {
        {022, -1, 0644}, {077, -1, 0600}, {0, -1, 0666}, {022, 0640, 0640}, {077, 0604, 0604}};
    const std::string path = temp_file("mode.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask << " existing " << c.existing);
        fs::remove(path);
        if (c.existing >= 0) {
            std::ofstream(path) << "old";
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        const mode_t saved = umask(c.umask);
        const bool written = write_image(path, 1, 1, {0});
        umask(saved);
        ASSERT_TRUE(written);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

// A file its user may not write is refused as before, though its folder
// would allow a rename. Root may write anything, so the writer runs as nobody
// in a child when the test runs as root.
TEST_F(PngWriter, WriteProtectedFileIsRefused)
{
    const std::string path = temp_file("protected.png");
    std::ofstream(path) << "keep";
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(test_dir().c_str(), 0777), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
        _exit(write_image(path, 1, 1, {0}) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written, 2: could not become nobody";
    const Bytes kept = read_all(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"protected.png"});
}

// A name that is a symbolic link keeps the link; the image goes where it points.
TEST_F(PngWriter, LinkedNameKeepsTheLink)
{
    const std::string target = temp_file("target.png");
    const std::string link = temp_file("link.png");
    std::ofstream(target) << "old";
    fs::create_symlink(target, link);
    ASSERT_TRUE(write_image(link, 1, 1, {0x00112233}));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_all(target).size(), 73u);
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"link.png", "target.png"}));
}

// Watches the calls that finish a file, each logged as "<call> <file>" with
// the file a descriptor or name stands for, and makes the call named in
// `failing` fail with `failing_errno` instead. Puts the system's calls back
// when it goes.
class WatchedFinish {
  public:
    WatchedFinish(const char* failing_call, int err)
    {
        log.clear();
        failing = failing_call;
        failing_errno = err;
        png_file_calls = {flush, sync, close, rename, remove, open_folder};
    }
    ~WatchedFinish() { png_file_calls = png_system_file_calls(); }
    WatchedFinish(const WatchedFinish&) = delete;
    WatchedFinish& operator=(const WatchedFinish&) = delete;

    static inline std::vector<std::string> log;

  private:
    static inline std::string failing;
    static inline int failing_errno = 0;

    static std::string file_of(int fd)
    {
        std::error_code ec;
        const fs::path p = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        return ec ? "fd " + std::to_string(fd) : p.string();
    }
    // Logs the call; true when it is to fail, with errno set.
    static bool note(const char* call, const std::string& what)
    {
        log.push_back(std::string(call) + " " + what);
        if (failing != call) return false;
        errno = failing_errno;
        return true;
    }
    static int flush(FILE* f) { return note("flush", file_of(fileno(f))) ? EOF : fflush(f); }
    static int sync(int fd) { return note("sync", file_of(fd)) ? -1 : fsync(fd); }
    static int close(FILE* f)
    {
        const bool fails = note("close", file_of(fileno(f)));
        // A failing close still gives up the stream, as fclose does.
        const int result = fclose(f);
        if (!fails) return result;
        errno = failing_errno;
        return EOF;
    }
    static int rename(const char* from, const char* to)
    {
        return note("rename", std::string(from) + " " + to) ? -1 : ::rename(from, to);
    }
    static int remove(const char* path) { return note("remove", path) ? -1 : unlink(path); }
    static int open_folder(const char* path)
    {
        return note("open_folder", path) ? -1 : open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
};

// The log with the test's folder, the chosen name and the temporary file
// (the first file flushed, when it lies in that folder) named by their role.
std::vector<std::string> roles_in(std::vector<std::string> log, const std::string& target)
{
    const std::string folder = test_dir().string();
    const std::string real_folder = fs::canonical(test_dir()).string();
    std::string temp;
    if (!log.empty() && log[0].rfind("flush " + real_folder + "/", 0) == 0) temp = log[0].substr(6);
    const std::string temp_name = fs::path(temp).filename().string();
    const std::pair<std::string, std::string> roles[] = {
        {folder + "/" + temp_name, "<temp>"},
        {real_folder + "/" + temp_name, "<temp>"},
        {target, "<target>"},
        {folder, "<folder>"},
        {real_folder, "<folder>"},
    };
    for (std::string& line : log) {
        std::string named;
        std::string word;
        for (std::istringstream words(line); words >> word;) {
            for (const auto& [path, role] : roles) {
                if (word == path) {
                    word = role;
                    break;
                }
            }
            named += (named.empty() ? "" : " ") + word;
        }
        line = named;
    }
    if (!temp.empty()) {
        EXPECT_EQ(temp_name.rfind("." + fs::path(target).filename().string() + ".", 0), 0u)
            << "temporary file " << temp;
    }
    return log;
}

// The image is synced under its temporary name before the rename, and the
// folder after it; a step that fails ends the export before the rename, or
// right at it, removes the temporary file and keeps the previous one.
TEST_F(PngWriter, FinishingStepsRunInTheOrderThatKeepsTheName)
{
    using Log = std::vector<std::string>;
    struct Case {
        const char* failing;  // the call made to fail, "" for none
        int err;
        Log calls;
    };
    const Case cases[] = {
        {"",
         0,
         {"flush <temp>", "sync <temp>", "close <temp>", "rename <temp> <target>", "open_folder <folder>",
          "sync <folder>"}},
        {"flush", ENOSPC, {"flush <temp>", "close <temp>", "remove <temp>"}},
        {"sync", EIO, {"flush <temp>", "sync <temp>", "close <temp>", "remove <temp>"}},
        {"close", EDQUOT, {"flush <temp>", "sync <temp>", "close <temp>", "remove <temp>"}},
        {"rename",
         EXDEV,
         {"flush <temp>", "sync <temp>", "close <temp>", "rename <temp> <target>", "remove <temp>"}},
    };
    const std::string path = temp_file("kept.png");
    const std::string reference = temp_file("reference.png");
    ASSERT_TRUE(write_image(reference, 2, 2, {1, 2, 3, 4}));
    const Bytes whole = read_all(reference);
    fs::remove(reference);
    const std::string previous = "the previous image";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("failing: ") + c.failing);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << previous;
        bool written;
        Log log;
        testing::internal::CaptureStdout();
        {
            WatchedFinish watch(c.failing, c.err);
            written = write_image(path, 2, 2, {1, 2, 3, 4});
            log = WatchedFinish::log;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(roles_in(log, path), c.calls);
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"kept.png"});
        const Bytes now = read_all(path);
        if (c.err == 0) {
            EXPECT_TRUE(written);
            EXPECT_EQ(now, whole);
            EXPECT_EQ(out, "");
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(std::string(now.begin(), now.end()), previous);
            const std::string line = "cannot write " + path + ": " + strerror(c.err);
            EXPECT_EQ(png_failure(), line);
            EXPECT_EQ(out, line + "\n");
        }
    }
}

// A device is written in place: flushed and closed, never synced or renamed.
TEST_F(PngWriter, DeviceIsFinishedWithoutRename)
{
    std::vector<std::string> log;
    bool written;
    {
        WatchedFinish watch("", 0);
        written = write_image("/dev/null", 1, 1, {0});
        log = WatchedFinish::log;
    }
    EXPECT_TRUE(written) << png_failure();
    EXPECT_EQ(log, (std::vector<std::string>{"flush /dev/null", "close /dev/null"}));
}

// Decodes a PNG with Python's zlib: checks every chunk's CRC and the IHDR
// fields, inflates the image data (which checks the Adler-32), undoes the
// row filters and writes the RGBA bytes to `out`.
const char* DECODER = R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos, idat, ihdr, kinds = 8, b'', None, []
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    crc, = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
    assert zlib.crc32(kind + body) == crc, 'crc of %r' % kind
    kinds.append(kind)
    if kind == b'IHDR': ihdr = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + length
assert pos == len(data) and kinds[0] == b'IHDR' and kinds[-1] == b'IEND', kinds
w, h, depth, colour, comp, filt, inter = ihdr
assert (depth, colour, comp, filt, inter) == (8, 6, 0, 0, 0), ihdr
raw = zlib.decompress(idat)
stride = 4 * w + 1
assert len(raw) == h * stride, len(raw)
out = bytearray()
for y in range(h):
    row = raw[y * stride:(y + 1) * stride]
    assert row[0] == 0, 'filter'
    out += row[1:]
open(sys.argv[2], 'wb').write(struct.pack('<II', w, h) + bytes(out))
)PY";

TEST_F(PngWriter, LargeImageDecodesToTheSamePixels)
{
    constexpr uint32_t W = 1024, H = 600;
    std::vector<uint32_t> pixels(W * H);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            pixels[y * W + x] = ((x * 7 + y) & 0xff) << 16 | ((x ^ (y * 3)) & 0xff) << 8 |
                                ((x + 2 * y) * 13 & 0xff) | (y & 1) << 24;
    const std::string png = temp_file("large.png");
    ASSERT_TRUE(write_image(png, W, H, pixels));
    EXPECT_EQ(fs::file_size(png), 63u + H * (4 * W + 6));

    const std::string script = temp_file("decode.py");
    std::ofstream(script) << DECODER;
    const std::string raw = temp_file("large.rgba");
    const std::string command = "python3 '" + script + "' '" + png + "' '" + raw + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes decoded = read_all(raw);
    ASSERT_EQ(decoded.size(), 8 + 4 * W * H);
    EXPECT_EQ(decoded[0] | decoded[1] << 8, static_cast<int>(W));
    EXPECT_EQ(decoded[4] | decoded[5] << 8, static_cast<int>(H));
    size_t mismatches = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = &decoded[8 + 4 * i];
        const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        mismatches += rgb != (pixels[i] & 0xffffff) || p[3] != 0xff;
    }
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
