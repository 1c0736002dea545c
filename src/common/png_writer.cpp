#include "common/png_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int open_folder(const char* path)
{
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

constexpr PngFileCalls SYSTEM_FILE_CALLS = {fflush, fsync, fclose, rename, unlink, open_folder};

}  // namespace

PngFileCalls png_system_file_calls()
{
    return SYSTEM_FILE_CALLS;
}

constinit PngFileCalls png_file_calls = SYSTEM_FILE_CALLS;

namespace {

FILE* png_file = nullptr;
std::string png_path;    // the chosen name, as the messages show it
std::string png_target;  // the name the finished file is renamed onto
std::string png_temp;    // the file being written; empty when writing in place
std::string png_failure_line;
uint32_t png_width = 0;
uint32_t png_height = 0;
uint32_t png_col = 0;
uint32_t png_row = 0;
uint32_t png_crc = 0;
uint32_t png_adler = 1;
uint32_t png_crc_table[256];
int png_errno = 0;  // first write error of the current file, 0 for none

// Offset of the IDAT length field in the head.
constexpr size_t IDAT_LENGTH_OFFSET = 33;
// PNG chunk lengths are limited to 2^31 - 1.
constexpr uint64_t MAX_CHUNK = 0x7fffffff;
constexpr uint32_t ADLER_MOD = 65521;

void build_crc_table()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        png_crc_table[n] = c;
    }
}

uint32_t crc_step(uint32_t reg, uint8_t byte)
{
    return png_crc_table[(reg ^ byte) & 0xff] ^ (reg >> 8);
}

// Adler-32's two sums stay below 65521 after each byte, so a single
// conditional subtraction is the modulo.
uint32_t adler_step(uint32_t adler, uint8_t byte)
{
    uint32_t a = (adler & 0xffff) + byte;
    if (a >= ADLER_MOD) a -= ADLER_MOD;
    uint32_t b = (adler >> 16) + a;
    if (b >= ADLER_MOD) b -= ADLER_MOD;
    return (b << 16) | a;
}

void put_be32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint64_t idat_length(uint32_t width, uint32_t height)
{
    return 6 + static_cast<uint64_t>(height) * (4 * static_cast<uint64_t>(width) + 6);
}

void note_error()
{
    if (png_errno == 0) png_errno = errno != 0 ? errno : EIO;
}

void write_raw(const uint8_t* data, size_t size)
{
    if (fwrite(data, 1, size, png_file) != size) note_error();
}

// A byte of the IDAT chunk: into the file and the chunk's CRC.
void put_byte(uint8_t byte)
{
    if (fputc(byte, png_file) == EOF) note_error();
    png_crc = crc_step(png_crc, byte);
}

// A byte of the zlib stream's uncompressed data: also into its Adler-32.
void put_data_byte(uint8_t byte)
{
    put_byte(byte);
    png_adler = adler_step(png_adler, byte);
}

void report(const char* reason)
{
    png_failure_line = "cannot write " + png_path + ": " + reason;
    printf("%s\n", png_failure_line.c_str());
}

// Closes the file being written and removes it when it is the temporary one,
// so the chosen name keeps whatever it held before.
void discard_file()
{
    if (png_file) png_file_calls.close(png_file);
    png_file = nullptr;
    if (!png_temp.empty()) png_file_calls.remove(png_temp.c_str());
    png_temp.clear();
}

bool fail_and_close()
{
    report(strerror(png_errno));
    discard_file();
    return false;
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A symbolic link keeps pointing at the image: the new file replaces the
// link's target, not the link.
std::string rename_target(const char* path)
{
    struct stat link;
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char* resolved = realpath(path, nullptr);
    if (!resolved) return path;
    std::string target = resolved;
    free(resolved);
    return target;
}

// Gives up a descriptor that did not become the output, removing the file
// created for it if any; errno stays the one of the failure, for the message.
void abandon_output(int fd, const char* created)
{
    const int err = errno;
    close(fd);
    if (created) unlink(created);
    errno = err;
}

// Creates a new, empty file beside `target` with a name no other file has
// (O_EXCL), so nothing else is ever overwritten or followed. Its mode is the
// one a new file would get (0666 less the umask), or the permission bits of
// the file it will replace. Returns the descriptor, or -1 with errno set.
int create_temporary(const std::string& target, const struct stat* replaced, std::string& name)
{
    const std::string folder = folder_of(target);
    const size_t slash = target.rfind('/');
    std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    // Room for the dot and the suffix within the longest file name.
    if (base.size() > NAME_MAX - 8) base.resize(NAME_MAX - 8);
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static uint64_t counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       (static_cast<uint64_t>(getpid()) << 32) ^ (++counter * 0x9e3779b97f4a7c15ull);
        char suffix[7];
        for (int i = 0; i < 6; ++i, mix /= 62) suffix[i] = digits[mix % 62];
        suffix[6] = '\0';
        name = (folder == "/" ? "" : folder) + "/." + base + "." + suffix;
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (replaced && fchmod(fd, replaced->st_mode & 0777) != 0) {
                abandon_output(fd, name.c_str());
                return -1;
            }
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Opens the output: a temporary file to be renamed onto the chosen name, or
// the chosen name itself when that is an existing device or pipe, which a
// rename would replace instead of writing to.
bool open_output(const char* path)
{
    png_target = rename_target(path);
    png_temp.clear();
    struct stat st;
    const bool exists = stat(png_target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // Opened without blocking: a pipe nobody reads is refused at once
        // (ENXIO) instead of holding the program until a reader comes.
        const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !(png_file = fdopen(fd, "wb"))) {
            abandon_output(fd, nullptr);
            return false;
        }
        return true;
    }
    // A file the user may not write stays refused, although its folder would
    // let a rename replace it.
    if (exists && access(png_target.c_str(), W_OK) != 0) return false;
    std::string name;
    const int fd = create_temporary(png_target, exists ? &st : nullptr, name);
    if (fd < 0) return false;
    png_file = fdopen(fd, "wb");
    if (!png_file) {
        abandon_output(fd, name.c_str());
        return false;
    }
    png_temp = name;
    return true;
}

// Makes the finished file durable, then gives it the chosen name in one step:
// a crash before the rename leaves the old file, after it the new one. A file
// that already failed is only closed and removed: syncing it would be wasted.
bool commit_file()
{
    const PngFileCalls& calls = png_file_calls;
    FILE* f = png_file;
    png_file = nullptr;
    errno = 0;
    if (calls.flush(f) != 0) note_error();
    errno = 0;
    if (png_errno == 0 && !png_temp.empty() && calls.sync(fileno(f)) != 0) note_error();
    errno = 0;
    if (calls.close(f) != 0) note_error();
    if (png_errno == 0 && !png_temp.empty()) {
        errno = 0;
        if (calls.rename(png_temp.c_str(), png_target.c_str()) != 0) {
            note_error();
        } else {
            png_temp.clear();
            // The rename itself reaches the disk with the folder's entries.
            const int dir = calls.open_folder(folder_of(png_target).c_str());
            if (dir >= 0) {
                calls.sync(dir);
                close(dir);
            }
        }
    }
    if (png_errno == 0) return true;
    return fail_and_close();
}

bool finish_file()
{
    const uint32_t adler = png_adler;
    for (int shift = 24; shift >= 0; shift -= 8) put_byte(static_cast<uint8_t>(adler >> shift));
    uint8_t tail[16];
    put_be32(tail, ~png_crc);
    static const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    memcpy(tail + 4, iend, sizeof iend);
    write_raw(tail, sizeof tail);

    // The length was written with the head: the size is known from the
    // start, so a pipe or a device, which cannot seek back, is written too.
    return commit_file();
}

}  // namespace

uint32_t png_crc32(const uint8_t* data, size_t size)
{
    build_crc_table();
    uint32_t reg = 0xffffffff;
    for (size_t i = 0; i < size; ++i) reg = crc_step(reg, data[i]);
    return ~reg;
}

const char* png_failure()
{
    return png_failure_line.c_str();
}

uint32_t png_adler32(const uint8_t* data, size_t size)
{
    uint32_t adler = 1;
    for (size_t i = 0; i < size; ++i) adler = adler_step(adler, data[i]);
    return adler;
}

bool png_begin(const char* path, uint32_t width, uint32_t height)
{
    discard_file();
    png_failure_line.clear();
    png_path = path ? path : "";
    png_row = 0;
    png_col = 0;
    png_width = width;
    png_height = height;
    png_errno = 0;
    if (!path || width == 0 || height == 0 || width > PNG_MAX_WIDTH ||
        idat_length(width, height) > MAX_CHUNK) {
        char reason[64];
        snprintf(reason, sizeof reason, "unsupported image size %u x %u", width, height);
        report(reason);
        return false;
    }
    build_crc_table();
    errno = 0;
    if (!open_output(path)) {
        report(strerror(errno));
        return false;
    }

    uint8_t head[37] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    put_be32(head + 16, width);
    put_be32(head + 20, height);
    head[24] = 8;  // bits per channel
    head[25] = 6;  // truecolour with alpha
    uint32_t reg = 0xffffffff;
    for (int i = 12; i < 29; ++i) reg = crc_step(reg, head[i]);
    put_be32(head + 29, ~reg);
    put_be32(head + IDAT_LENGTH_OFFSET, static_cast<uint32_t>(idat_length(width, height)));
    write_raw(head, sizeof head);

    png_crc = 0xffffffff;
    png_adler = 1;
    for (uint8_t byte :
         {uint8_t{'I'}, uint8_t{'D'}, uint8_t{'A'}, uint8_t{'T'}, uint8_t{0x78}, uint8_t{0x01}})
        put_byte(byte);
    if (png_errno != 0) return fail_and_close();
    return true;
}

bool png_put_pixel(uint32_t pixel)
{
    if (!png_file) return false;
    if (png_col == 0) {
        const uint32_t len = 4 * png_width + 1;
        const uint32_t nlen = ~len & 0xffff;
        put_byte(png_row == png_height - 1 ? 0x01 : 0x00);
        put_byte(static_cast<uint8_t>(len));
        put_byte(static_cast<uint8_t>(len >> 8));
        put_byte(static_cast<uint8_t>(nlen));
        put_byte(static_cast<uint8_t>(nlen >> 8));
        put_data_byte(0);  // filter type None
    }
    put_data_byte(static_cast<uint8_t>(pixel >> 16));
    put_data_byte(static_cast<uint8_t>(pixel >> 8));
    put_data_byte(static_cast<uint8_t>(pixel));
    put_data_byte(255);
    if (png_errno != 0) return fail_and_close();
    if (++png_col < png_width) return true;
    png_col = 0;
    if (++png_row < png_height) return true;
    return finish_file();
}
