#include "volume/vox_reader.h"

#include <cstdio>
#include <vector>

#include "volume/grid.h"

namespace {

constexpr uint64_t HEADER_BYTES = 12;
constexpr uint64_t PALETTE_BYTES = 768;
constexpr int32_t MAX_EXTENT = 256;
constexpr uint8_t EMPTY = 255;

// The extents and the cells; anything between them and the palette is skipped.
uint64_t vox_head_size(const uint8_t* start, size_t n)
{
    if (n < HEADER_BYTES) return n;
    uint64_t cells = 1;
    for (int a = 0; a < 3; ++a) {
        const int32_t extent = read_i32le(start + 4 * a);
        if (extent < 1 || extent > MAX_EXTENT) return HEADER_BYTES;
        cells *= static_cast<uint64_t>(extent);
    }
    return HEADER_BYTES + cells;
}

}  // namespace

bool vox_build_volume(std::span<const uint8_t> file, DecodedVolume& out, std::string& error)
{
    const uint64_t size = file.size();
    if (size < HEADER_BYTES)
        return decode_error(error, "the file has %llu bytes, too few for a VOX header",
                            (unsigned long long)size);
    const int32_t sx = read_i32le(file.data());
    const int32_t sy = read_i32le(file.data() + 4);
    const int32_t sz = read_i32le(file.data() + 8);
    if (sx < 1 || sx > MAX_EXTENT || sy < 1 || sy > MAX_EXTENT || sz < 1 || sz > MAX_EXTENT)
        return decode_error(error, "extents %d x %d x %d lie outside 1..256", sx, sy, sz);
    const uint32_t X = static_cast<uint32_t>(sx);
    const uint32_t Y = static_cast<uint32_t>(sy);
    const uint32_t Z = static_cast<uint32_t>(sz);
    const uint64_t need = HEADER_BYTES + static_cast<uint64_t>(X) * Y * Z + PALETTE_BYTES;
    if (size < need)
        return decode_error(error, "%u x %u x %u cells and the palette need %llu bytes, the file has %llu", X,
                            Y, Z, (unsigned long long)need, (unsigned long long)size);

    if (!allocate_decoded_grid(out, X, Y, Z))
        return decode_error(error, "no memory for a %ux%ux%u voxel-grid", X, Y, Z);
    out.file_dim[0] = X;
    out.file_dim[1] = Y;
    out.file_dim[2] = Z;
    fill_palette_tables(file.data() + size - PALETTE_BYTES, 0.6f, out);
    out.histogram.fill(0);

    // Every cell is counted once, in the bin of the density it is stored as.
    const uint8_t* cells = file.data() + HEADER_BYTES;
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

bool load_vox_volume(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!read_volume_file(path, HEADER_BYTES, vox_head_size, PALETTE_BYTES, bytes)) return false;
    DecodedVolume decoded;
    std::string error;
    if (!vox_build_volume(bytes, decoded, error)) {
        report_refused_file(path, error);
        return false;
    }
    bytes = {};
    if (!install_volume(decoded, path)) return false;
    std::printf("vox file is %d x %d x %d\n", dim_x, dim_y, dim_z);
    return true;
}
