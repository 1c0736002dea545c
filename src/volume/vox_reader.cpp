#include "volume/vox_reader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "volume/grid.h"

namespace {

constexpr uint64_t HEADER_BYTES = 12;
constexpr uint64_t PALETTE_BYTES = 768;
constexpr int32_t MAX_EXTENT = 256;
constexpr uint8_t EMPTY = 255;

// Checks the extents in `start` against the file's `size` bytes; true with
// `need` set to the first bytes the cells take, once `start` holds the
// extents. Anything between the cells and the palette is never read.
bool check_header(std::span<const uint8_t> start, uint64_t size, uint64_t& need, std::string& error)
{
    if (size < HEADER_BYTES)
        return decode_error(error, "the file has %llu bytes, too few for a VOX header",
                            (unsigned long long)size);
    need = HEADER_BYTES;
    if (start.size() < HEADER_BYTES) return true;
    const int32_t sx = read_i32le(start.data());
    const int32_t sy = read_i32le(start.data() + 4);
    const int32_t sz = read_i32le(start.data() + 8);
    if (sx < 1 || sx > MAX_EXTENT || sy < 1 || sy > MAX_EXTENT || sz < 1 || sz > MAX_EXTENT)
        return decode_error(error, "extents %d x %d x %d lie outside 1..256", sx, sy, sz);
    const uint32_t X = static_cast<uint32_t>(sx);
    const uint32_t Y = static_cast<uint32_t>(sy);
    const uint32_t Z = static_cast<uint32_t>(sz);
    need = HEADER_BYTES + static_cast<uint64_t>(X) * Y * Z;
    if (size < need + PALETTE_BYTES)
        return decode_error(error, "%u x %u x %u cells and the palette need %llu bytes, the file has %llu", X,
                            Y, Z, (unsigned long long)(need + PALETTE_BYTES), (unsigned long long)size);
    return true;
}

bool vox_head_plan(std::span<const uint8_t> start, uint64_t size, uint64_t& head)
{
    std::string error;
    return check_header(start, size, head, error);
}

// Decodes a model from the file's first bytes `start`, its length `size` and
// its last bytes `tail`, the palette.
bool decode(std::span<const uint8_t> start, uint64_t size, std::span<const uint8_t> tail, DecodedVolume& out,
            std::string& error)
{
    uint64_t need = 0;
    if (!check_header(start, size, need, error)) return false;
    if (start.size() < need || tail.size() < PALETTE_BYTES) return decode_error(error, "cannot be read");
    const uint32_t X = read_u32le(start.data());
    const uint32_t Y = read_u32le(start.data() + 4);
    const uint32_t Z = read_u32le(start.data() + 8);

    if (!allocate_decoded_grid(out, X, Y, Z))
        return decode_error(error, "no memory for a %ux%ux%u voxel-grid", X, Y, Z);
    out.file_dim[0] = X;
    out.file_dim[1] = Y;
    out.file_dim[2] = Z;
    fill_palette_tables(tail.data() + tail.size() - PALETTE_BYTES, 0.6f, out);
    out.histogram.fill(0);

    // Every cell is counted once, in the bin of the density it is stored as.
    const uint8_t* cells = start.data() + HEADER_BYTES;
    VoxelWord* grid = out.grid.get();
    for (uint32_t x = 0; x < X; ++x)
        for (uint32_t y = 0; y < Y; ++y) {
            const uint8_t* column = cells + (static_cast<size_t>(x) * Y + y) * Z;
            for (uint32_t z = 0; z < Z; ++z) {
                const uint8_t index = column[z];
                // Opacity 0.7 marks the indices the model uses, as read.
                if (index != 0) out.opacity[index] = 0.7f;
                const uint32_t stored = index == 0 ? EMPTY : index == EMPTY ? 0 : index;
                grid[out.index(x, y, Z - 1 - z)] = stored;
                ++out.histogram[stored];
            }
        }
    return true;
}

}  // namespace

bool vox_build_volume(std::span<const uint8_t> file, DecodedVolume& out, std::string& error)
{
    return decode(file, file.size(), file.last(std::min<size_t>(file.size(), PALETTE_BYTES)), out, error);
}

bool load_vox_volume(const char* path)
{
    VolumeFileParts parts;
    if (!read_volume_file(path, vox_head_plan, PALETTE_BYTES, parts)) return false;
    DecodedVolume decoded;
    std::string error;
    if (!decode(parts.start, parts.size, parts.tail, decoded, error)) {
        report_refused_file(path, error);
        return false;
    }
    parts = {};
    if (!install_volume(decoded, path)) return false;
    std::printf("vox file is %d x %d x %d\n", dim_x, dim_y, dim_z);
    return true;
}
