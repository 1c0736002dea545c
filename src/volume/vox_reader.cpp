#include "volume/vox_reader.h"

#include "volume/voxel_model.h"

namespace {

constexpr uint64_t HEADER_BYTES = 12;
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
    uint32_t extent[3];
    if (!read_model_extents(start.data(), extent, error)) return false;
    const uint32_t X = extent[0], Y = extent[1], Z = extent[2];
    need = HEADER_BYTES + static_cast<uint64_t>(X) * Y * Z;
    if (size < need + MODEL_PALETTE_BYTES)
        return decode_error(error, "%u x %u x %u cells and the palette need %llu bytes, the file has %llu", X,
                            Y, Z, (unsigned long long)(need + MODEL_PALETTE_BYTES), (unsigned long long)size);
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
    if (start.size() < need || tail.size() < MODEL_PALETTE_BYTES)
        return decode_error(error, "cannot be read");
    const uint32_t X = read_u32le(start.data());
    const uint32_t Y = read_u32le(start.data() + 4);
    const uint32_t Z = read_u32le(start.data() + 8);

    if (!start_model(out, X, Y, Z, tail, error)) return false;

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

const VoxelModelFormat VOX{"vox", vox_head_plan, decode, nullptr};

}  // namespace

bool decode_vox(std::span<const uint8_t> file, DecodedVolume& out, std::string& error)
{
    return decode_voxel_model(file, VOX, out, error);
}

bool load_vox_volume(const char* path)
{
    return load_voxel_model(path, VOX);
}
