#include "volume/raw_reader.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "volume/grid.h"

namespace {

constexpr uint32_t BORDER = 2;
constexpr uint32_t AIR_BELOW = 500;
constexpr uint32_t MAX_SAMPLE = 4095;
constexpr uint64_t HEADER_BYTES = 6;

// Grey ramp with a linear opacity: opacity i / 4095 in single precision, grey
// level the opacity scaled to 0..255 and truncated.
void fill_grey_tables(DecodedVolume& out)
{
    const float k = 1.0f / 4095.0f;
    out.colors[0] = 0;
    out.opacity[0] = 0.0f;
    for (int i = 1; i < TF_SIZE; ++i) {
        const float o = static_cast<float>(i) * k;
        const uint32_t g = static_cast<uint32_t>(o * 255.0f) & 0xff;
        out.opacity[i] = o;
        out.colors[i] = g << 16 | g << 8 | g;
    }
}

// Air in the border's outer x layers and, inside them, in the border's
// z columns; the y ends of each column are written with its samples.
void fill_border(DecodedVolume& out)
{
    VoxelWord* grid = out.grid.get();
    const uint32_t dx = out.dim[0], dy = out.dim[1], dz = out.dim[2];
    const size_t layer = static_cast<size_t>(dy) * dz;
    std::fill_n(grid, BORDER * layer, VoxelWord{0});
    std::fill_n(grid + out.index(dx - BORDER, 0, 0), BORDER * layer, VoxelWord{0});
    for (uint32_t x = BORDER; x < dx - BORDER; ++x) {
        std::fill_n(grid + out.index(x, 0, 0), static_cast<size_t>(BORDER) * dy, VoxelWord{0});
        std::fill_n(grid + out.index(x, 0, dz - BORDER), static_cast<size_t>(BORDER) * dy, VoxelWord{0});
    }
}

uint64_t sample_bytes(uint32_t x, uint32_t y, uint32_t z)
{
    return 2 * static_cast<uint64_t>(x) * y * z;
}

}  // namespace

bool decode_dat(std::span<const uint8_t> file, DecodedVolume& out, std::string& error)
{
    if (file.size() < HEADER_BYTES)
        return decode_error(error, "the file has %zu bytes, fewer than the 6 of its header", file.size());
    const uint32_t X = read_u16le(file.data());
    const uint32_t Y = read_u16le(file.data() + 2);
    const uint32_t Z = read_u16le(file.data() + 4);
    // Without samples only the all-zero header makes sense; one zero extent
    // beside two large ones would still ask for a grid of gigabytes.
    if ((X == 0 || Y == 0 || Z == 0) && (X | Y | Z) != 0)
        return decode_error(error, "extents %u x %u x %u hold no samples", X, Y, Z);
    const uint64_t need = HEADER_BYTES + sample_bytes(X, Y, Z);
    if (file.size() < need)
        return decode_error(error, "%u x %u x %u samples need %llu bytes, the file has %zu", X, Y, Z,
                            static_cast<unsigned long long>(need), file.size());

    const uint8_t* samples = file.data() + HEADER_BYTES;
    const size_t count = static_cast<size_t>(X) * Y * Z;
    // One sequential pass finds the first bad sample in file order and counts
    // every sample as read, air included.
    out.histogram.fill(0);
    for (size_t n = 0; n < count; ++n) {
        const uint32_t v = read_u16le(samples + 2 * n);
        if (v > MAX_SAMPLE)
            return decode_error(error, "sample %u at x=%zu, y=%zu, z=%zu is above 4095", v, n % X, n / X % Y,
                                n / (static_cast<size_t>(X) * Y));
        ++out.histogram[v];
    }

    // Every word is written below, the samples once and the border once.
    if (!allocate_decoded_grid(out, X + 2 * BORDER, Y + 2 * BORDER, Z + 2 * BORDER, GridStart::unwritten))
        return decode_error(error, "no memory for a %ux%ux%u voxel-grid", X, Y, Z);
    out.file_dim[0] = X;
    out.file_dim[1] = Y;
    out.file_dim[2] = Z;

    // One z plane of samples (at most 128 KiB for 256 x 256) stays in cache
    // while each grid column (y fastest) is written in one contiguous run.
    VoxelWord* grid = out.grid.get();
    fill_border(out);
    const size_t row = X;
    const size_t plane = static_cast<size_t>(X) * Y;
    for (uint32_t z = 0; z < Z; ++z)
        for (uint32_t x = 0; x < X; ++x) {
            VoxelWord* dst = grid + out.index(x + BORDER, BORDER, z + BORDER);
            const uint8_t* src = samples + 2 * (z * plane + x);
            for (uint32_t y = 0; y < Y; ++y) {
                const uint32_t v = read_u16le(src + 2 * (y * row));
                dst[y] = v >= AIR_BELOW ? v : 0;
            }
            std::fill_n(dst - BORDER, BORDER, VoxelWord{0});
            std::fill_n(dst + Y, BORDER, VoxelWord{0});
        }

    fill_grey_tables(out);
    return true;
}

namespace {

// Makes room for `capacity` bytes, keeping the `bytes.size` already read.
// Nothing is zeroed: every byte kept is one the file delivered.
bool reserve_bytes(FileBytes& bytes, size_t capacity)
{
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
    if (!grown) return false;
    advise_huge_pages(grown.get(), capacity);
    if (bytes.size) std::copy(bytes.data.get(), bytes.data.get() + bytes.size, grown.get());
    bytes.data = std::move(grown);
    bytes.capacity = capacity;
    return true;
}

}  // namespace

bool read_dat_file(std::FILE* f, uint64_t reported_size, FileBytes& bytes, std::string& error)
{
    bytes = FileBytes{};
    uint8_t header[HEADER_BYTES];
    if (std::fread(header, 1, sizeof header, f) != sizeof header)
        return decode_error(error, "the file is shorter than its 6-byte header");
    const uint32_t X = read_u16le(header);
    const uint32_t Y = read_u16le(header + 2);
    const uint32_t Z = read_u16le(header + 4);

    // Only the header and the samples are read; bytes after them are ignored.
    const uint64_t promised = HEADER_BYTES + sample_bytes(X, Y, Z);
    // The reported length is a claim: /proc files report 0 and a file cut
    // while it loads reports more than it holds. A length that at least covers
    // the header just read is believed enough to refuse a short file before
    // its body is read; every copy below is bounded by what was really read.
    const bool size_known = reported_size >= HEADER_BYTES;
    const bool short_file = size_known && reported_size < promised;
    const bool representable = promised <= std::numeric_limits<size_t>::max();
    // With a believed length the buffer is allocated once and filled by one
    // read; without one it starts small and grows with what arrives.
    constexpr size_t FIRST_CHUNK = size_t{1} << 20;
    const size_t limit = short_file || !representable ? HEADER_BYTES : static_cast<size_t>(promised);
    // A refused file still leaves its header, for the caller's extents line.
    if (!reserve_bytes(bytes, size_known ? limit : std::min(limit, FIRST_CHUNK)) &&
        !reserve_bytes(bytes, HEADER_BYTES))
        return decode_error(error, "no memory to read its samples");
    std::copy(header, header + HEADER_BYTES, bytes.data.get());
    bytes.size = HEADER_BYTES;
    if (short_file)
        return decode_error(error, "%u x %u x %u samples need %llu bytes, the file has %llu", X, Y, Z,
                            static_cast<unsigned long long>(promised),
                            static_cast<unsigned long long>(reported_size));
    if (!representable || bytes.capacity < std::min(limit, FIRST_CHUNK))
        return decode_error(error, "no memory to read its samples");

    while (bytes.size < limit) {
        if (bytes.size == bytes.capacity &&
            !reserve_bytes(bytes, std::min(limit, bytes.capacity > limit / 2 ? limit : 2 * bytes.capacity)))
            return decode_error(error, "no memory to read its samples");
        const size_t room = bytes.capacity - bytes.size;
        const size_t got = std::fread(bytes.data.get() + bytes.size, 1, room, f);
        bytes.size += got;
        if (got < room) break;
    }
    return true;
}

bool load_dat_volume(const char* path)
{
    uint64_t size = 0;
    std::FILE* f = open_volume_file(path, size);
    if (!f) return false;
    FileBytes bytes;
    std::string error;
    const bool read = read_dat_file(f, size, bytes, error);
    std::fclose(f);
    if (bytes.size >= HEADER_BYTES) {
        const uint8_t* h = bytes.data.get();
        std::printf("Nembra-data x=%d, y=%d, z=%d\n", read_u16le(h), read_u16le(h + 2), read_u16le(h + 4));
    }

    DecodedVolume decoded;
    const bool decoded_ok = read && decode_dat(bytes.view(), decoded, error);
    bytes = FileBytes{};
    if (!decoded_ok) {
        report_refused_file(path, error);
        return false;
    }
    return install_volume(decoded, path);
}
