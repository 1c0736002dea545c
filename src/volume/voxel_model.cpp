/*
 * Holds the path every voxel-model format shares: the loader reads the head its format's plan asks
 * for and the palette tail, hands both to the format's decoder, prints any warning and decoding
 * line, and installs the model only once it decoded.
 */
#include "volume/voxel_model.h"

#include <algorithm>
#include <cstdio>

#include "volume/grid.h"

namespace {
constexpr int32_t MAX_EXTENT = 256;
}  // namespace

bool read_model_extents(const uint8_t* p, uint32_t extent[3], std::string& error)
{
    const int32_t sx = read_i32le(p);
    const int32_t sy = read_i32le(p + 4);
    const int32_t sz = read_i32le(p + 8);
    // Read as signed so a negative extent is refused rather than passing as a huge unsigned one.
    if (sx < 1 || sx > MAX_EXTENT || sy < 1 || sy > MAX_EXTENT || sz < 1 || sz > MAX_EXTENT)
        return decode_error(error, "extents %d x %d x %d lie outside 1..256", sx, sy, sz);
    extent[0] = static_cast<uint32_t>(sx);
    extent[1] = static_cast<uint32_t>(sy);
    extent[2] = static_cast<uint32_t>(sz);
    return true;
}

bool start_model(DecodedVolume& out, uint32_t X, uint32_t Y, uint32_t Z, std::span<const uint8_t> tail,
                 std::string& error)
{
    if (!allocate_decoded_grid(out, X, Y, Z))
        return decode_error(error, "no memory for a %ux%ux%u voxel-grid", X, Y, Z);
    out.file_dim[0] = X;
    out.file_dim[1] = Y;
    out.file_dim[2] = Z;
    // The palette is always the last 768 bytes of tail, whatever tail's length.
    fill_palette_tables(tail.data() + tail.size() - MODEL_PALETTE_BYTES, 0.6f, out);
    out.histogram.fill(0);
    return true;
}

bool decode_voxel_model(std::span<const uint8_t> file, const VoxelModelFormat& format, DecodedVolume& out,
                        std::string& error)
{
    // In memory the head is the whole file and the tail its last 768 bytes, or the whole file when
    // shorter.
    return format.decode(file, file.size(), file.last(std::min(file.size(), MODEL_PALETTE_BYTES)), out,
                         error);
}

bool load_voxel_model(const char* path, const VoxelModelFormat& format)
{
    VolumeFileParts parts;
    if (!read_volume_file(path, format.plan, MODEL_PALETTE_BYTES, parts)) return false;
    DecodedVolume decoded;
    std::string error;
    const bool decoded_ok = format.decode(parts.start, parts.size, parts.tail, decoded, error);
    // A warning comes first, as it is found before the decoder's verdict.
    if (decoded.warning) std::fputs(decoded.warning, stderr);
    if (format.decoding_line) std::puts(format.decoding_line);
    if (!decoded_ok) {
        report_refused_file(path, error);
        return false;
    }
    // Clears the read parts before installing; only decoded is needed from here.
    parts = {};
    if (!install_volume(decoded, path)) return false;
    std::printf("%s file is %d x %d x %d\n", format.name, dim_x, dim_y, dim_z);
    return true;
}
