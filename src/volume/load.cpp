#include "volume/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>

#include "common/settings.h"
#include "common/shell.h"
#include "common/tracing.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/occlusion.h"
#include "volume/tf_editor.h"

bool allocate_decoded_grid(DecodedVolume& out, uint32_t dx, uint32_t dy, uint32_t dz, GridStart start)
{
    const uint64_t count = static_cast<uint64_t>(dx) * dy * dz;
    if (count > std::numeric_limits<size_t>::max() / sizeof(VoxelWord)) return false;
    out.grid.reset(new (std::nothrow) VoxelWord[static_cast<size_t>(count)]);
    if (!out.grid) return false;
    advise_huge_pages(out.grid.get(), static_cast<size_t>(count) * sizeof(VoxelWord));
    if (start == GridStart::air) std::fill_n(out.grid.get(), static_cast<size_t>(count), VoxelWord{0});
    out.dim[0] = dx;
    out.dim[1] = dy;
    out.dim[2] = dz;
    return true;
}

void fill_palette_tables(const uint8_t* palette, float opacity, DecodedVolume& out)
{
    out.colors.fill(0);
    out.opacity.fill(0.0f);
    for (int i = 1; i < 256; ++i) {
        // The formats store 6-bit channels; masking keeps a stray high bit of
        // one channel out of its neighbour.
        const uint32_t r = palette[3 * i] & 0x3f;
        const uint32_t g = palette[3 * i + 1] & 0x3f;
        const uint32_t b = palette[3 * i + 2] & 0x3f;
        out.colors[i] = r << 18 | g << 10 | b << 2;
        out.opacity[i] = opacity;
    }
}

bool decode_error(std::string& error, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    error = text;
    return false;
}

void report_refused_file(const char* path, const std::string& reason)
{
    std::printf("error in file %s: %s\n", path, reason.c_str());
    std::fflush(stdout);
}

void report_unopenable_file(const char* path)
{
    std::printf("can't open file %s\n", path);
    std::fflush(stdout);
}

std::FILE* open_volume_file(const char* path, uint64_t& size)
{
    // Opening a FIFO without a writer, or some devices, blocks until another
    // process acts; the main thread must never wait on that, so the open does
    // not block and anything but a regular file is refused before a read.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        report_unopenable_file(path);
        return nullptr;
    }
    // Only a regular file has a length to check against; a directory or a
    // device would read as nothing or forever.
    struct stat st {};
    const char* reason = nullptr;
    if (fstat(fd, &st) != 0)
        reason = "cannot be read";
    else if (S_ISDIR(st.st_mode))
        reason = "is a directory";
    else if (!S_ISREG(st.st_mode))
        reason = "is not a regular file";
    if (reason) {
        close(fd);
        report_refused_file(path, reason);
        return nullptr;
    }
    // Reads of a regular file never block; the flag goes so the stream sees
    // the file as any other.
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* f = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : fdopen(fd, "rb");
    if (!f) {
        close(fd);
        report_unopenable_file(path);
        return nullptr;
    }
    size = static_cast<uint64_t>(st.st_size);
    return f;
}

namespace {

// Appends bytes offset..offset + n of the file; false unless all of them came.
bool read_span(std::FILE* f, uint64_t offset, uint64_t n, std::vector<uint8_t>& bytes)
{
    if (n == 0) return true;
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    const size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(n));
    const size_t got = std::fread(bytes.data() + at, 1, static_cast<size_t>(n), f);
    bytes.resize(at + got);
    return got == n;
}

}  // namespace

const char* read_volume_parts(std::FILE* f, uint64_t size, HeadPlan plan, size_t tail, VolumeFileParts& parts)
{
    parts = VolumeFileParts{};
    parts.size = size;
    try {
        // The plan sees the first bytes grow stage by stage, so a refusal
        // they decide costs only their reading.
        uint64_t head = 0;
        for (;;) {
            const auto& start = parts.start;
            if (!plan(start, size, head)) return nullptr;
            if (head <= start.size() || start.size() >= size) break;
            const uint64_t more = std::min(head, size) - start.size();
            if (more > std::numeric_limits<size_t>::max() / 2) return "too large for the available memory";
            if (!read_span(f, start.size(), more, parts.start)) return "cannot be read";
        }
        if (head >= size || size - head <= tail) {
            if (size > std::numeric_limits<size_t>::max() / 2) return "too large for the available memory";
            if (!read_span(f, parts.start.size(), size - parts.start.size(), parts.start))
                return "cannot be read";
            const size_t last = static_cast<size_t>(std::min<uint64_t>(size, tail));
            parts.tail.assign(parts.start.end() - static_cast<long>(last), parts.start.end());
        } else {
            parts.start.resize(static_cast<size_t>(head));
            if (!read_span(f, size - tail, tail, parts.tail)) return "cannot be read";
        }
        return nullptr;
    } catch (const std::bad_alloc&) {
        return "too large for the available memory";
    }
}

bool read_volume_file(const char* path, HeadPlan plan, size_t tail, VolumeFileParts& parts)
{
    uint64_t size = 0;
    std::FILE* f = open_volume_file(path, size);
    if (!f) return false;
    const char* reason = read_volume_parts(f, size, plan, tail, parts);
    std::fclose(f);
    if (reason) {
        parts = VolumeFileParts{};
        report_refused_file(path, reason);
        return false;
    }
    return true;
}

bool install_volume(DecodedVolume& decoded, const char* path)
{
    // The worker reads the grid and tf_opacity; a loader reached with it
    // running would free the grid under it and race with its reads.
    DataWriteScope write{TracedData::tf_colors, TracedData::tf_opacity};
    stop_occlusion_thread();
    if (!ensure_tf_tables()) {
        report_refused_file(path, "no memory for the transfer-function tables");
        return false;
    }
    char text[64];
    std::snprintf(text, sizeof text, " %u x %u x %u", decoded.file_dim[0], decoded.file_dim[1],
                  decoded.file_dim[2]);
    panel_show_volume_dims(text);

    std::copy(decoded.colors.begin(), decoded.colors.end(), writable_tf_colors(write));
    std::copy(decoded.opacity.begin(), decoded.opacity.end(), writable_tf_opacity(write));
    std::copy(decoded.histogram.begin(), decoded.histogram.end(), histogram);

    // Gradients and the block map describe the old grid; none may stay in use
    // until the load sequence rebuilds them.
    set_aside_derived_data();
    replace_grid(decoded.grid.release(), decoded.dim[0], decoded.dim[1], decoded.dim[2]);
    volume_loaded = 1;

    reset_view_after_load();
    tf_init_after_load();
    refresh = 1;
    return true;
}
