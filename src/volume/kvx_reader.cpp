#include "volume/kvx_reader.h"

#include <algorithm>
#include <vector>

#include "volume/voxel_model.h"

namespace {

// X, Y, Z and the pivot precede the x-slice offsets in the body.
constexpr uint64_t BODY_HEADER = 24;
constexpr uint8_t LOWER_FACE_EXPOSED = 0x10;
constexpr uint32_t STORED_FOR_INDEX_0 = 128;

// N and the body's header: extents and pivot.
constexpr uint64_t HEAD_BYTES = 4 + BODY_HEADER;

// What the first bytes of a model say about the rest of it.
struct Layout {
    uint32_t X = 0, Y = 0, Z = 0;
    std::vector<uint32_t> xoffset;  // x-slice offsets, counted from the first of them
    bool tables_mismatch = false;   // the first offset is not the tables' size
    uint64_t need = HEAD_BYTES;     // how many of the file's first bytes the model uses
};

// Checks the first bytes of a file of `size` bytes in file order, each as
// soon as `start` holds it: the body length against the size, the extents
// and the tables' size, then the offsets in the tables. True with
// `layout.need` set to the first bytes the next check, or the slabs, need;
// while `start` holds fewer, the checks stop there. Only the first resolution
// level is looked at; further levels are never read.
bool check_start(std::span<const uint8_t> start, uint64_t size, Layout& layout, std::string& error)
{
    if (size < 4)
        return decode_error(error, "the file has %llu bytes, too few for a KVX header",
                            (unsigned long long)size);
    if (start.size() < 4) return true;
    const int32_t n = read_i32le(start.data());
    if (n < static_cast<int32_t>(BODY_HEADER))
        return decode_error(error, "body length %d is too small for the model's header", n);
    const uint64_t body_len = static_cast<uint64_t>(n);
    if (4 + body_len + MODEL_PALETTE_BYTES > size)
        return decode_error(error, "a body of %d bytes and the palette do not fit in the file's %llu bytes",
                            n, (unsigned long long)size);
    if (start.size() < HEAD_BYTES) return true;
    const uint8_t* body = start.data() + 4;
    uint32_t extent[3];
    if (!read_model_extents(body, extent, error)) return false;
    const uint32_t X = layout.X = extent[0];
    const uint32_t Y = layout.Y = extent[1];
    layout.Z = extent[2];

    // Offsets count from the first x-slice offset; `avail` bytes follow it.
    const uint64_t tables = 4 * (static_cast<uint64_t>(X) + 1) + 2 * static_cast<uint64_t>(X) * (Y + 1);
    if (BODY_HEADER + tables > body_len)
        return decode_error(error, "the offset tables of a %u x %u model run past the body of %d bytes", X, Y,
                            n);
    layout.need = HEAD_BYTES + 4 * (static_cast<uint64_t>(X) + 1);
    if (start.size() < layout.need) return true;
    const uint8_t* base = body + BODY_HEADER;
    const uint64_t avail = body_len - BODY_HEADER;
    const uint8_t* xyoff = base + 4 * (X + 1);

    std::vector<uint32_t>& xoffset = layout.xoffset;
    xoffset.assign(X + 1, 0);
    for (uint32_t x = 0; x <= X; ++x) {
        const int32_t v = read_i32le(base + 4 * x);
        if (v < 0 || static_cast<uint64_t>(v) > avail)
            return decode_error(error, "x-slice offset %d of slice %u lies outside the body", v, x);
        if (x > 0 && static_cast<uint32_t>(v) < xoffset[x - 1])
            return decode_error(error, "x-slice offset %d of slice %u comes before that of slice %u", v, x,
                                x - 1);
        xoffset[x] = static_cast<uint32_t>(v);
    }
    // A first offset that disagrees with the tables' size is tolerated, as
    // long as every slab still lies inside the body.
    layout.tables_mismatch = xoffset[0] != tables;
    layout.need = HEAD_BYTES + tables;
    if (start.size() < layout.need) return true;
    // Slabs may lie anywhere in the body, the tables included; nothing past
    // the last column's end is ever looked at.
    uint64_t used = tables;
    for (uint32_t x = 0; x < X; ++x) {
        const uint8_t* row = xyoff + 2 * static_cast<size_t>(x) * (Y + 1);
        for (uint32_t y = 0; y < Y; ++y)
            if (read_u16le(row + 2 * (y + 1)) < read_u16le(row + 2 * y))
                return decode_error(error, "column offsets of column (%u, %u) are out of order", x, y);
        const uint64_t end = xoffset[x] + static_cast<uint64_t>(read_u16le(row + 2 * Y));
        if (end > avail) return decode_error(error, "the columns of slice %u run past the body", x);
        used = std::max(used, end);
    }
    layout.need = HEAD_BYTES + used;
    return true;
}

bool kvx_head_plan(std::span<const uint8_t> start, uint64_t size, uint64_t& head)
{
    Layout layout;
    std::string error;
    if (!check_start(start, size, layout, error)) return false;
    head = layout.need;
    return true;
}

// Decodes a model from the file's first bytes `start`, its length `size` and
// its last bytes `tail`, the palette.
bool decode(std::span<const uint8_t> start, uint64_t size, std::span<const uint8_t> tail, DecodedVolume& out,
            std::string& error)
{
    Layout layout;
    const bool checked = check_start(start, size, layout, error);
    // The table-size warning stands also when a column is refused after it.
    if (layout.tables_mismatch) out.warning = "corrupt kvx file!\n";
    if (!checked) return false;
    if (start.size() < layout.need || tail.size() < MODEL_PALETTE_BYTES)
        return decode_error(error, "cannot be read");
    const uint32_t X = layout.X, Y = layout.Y, Z = layout.Z;
    const std::vector<uint32_t>& xoffset = layout.xoffset;
    const uint8_t* base = start.data() + HEAD_BYTES;
    const uint8_t* xyoff = base + 4 * (X + 1);

    if (!start_model(out, X, Y, Z, tail, error)) return false;
    VoxelWord* grid = out.grid.get();

    for (uint32_t x = 0; x < X; ++x) {
        const uint8_t* row = xyoff + 2 * static_cast<size_t>(x) * (Y + 1);
        for (uint32_t y = 0; y < Y; ++y) {
            const uint64_t begin = xoffset[x] + static_cast<uint64_t>(read_u16le(row + 2 * y));
            const uint64_t end = xoffset[x] + static_cast<uint64_t>(read_u16le(row + 2 * (y + 1)));

            // The model's z = 0 lands in the grid's last layer.
            VoxelWord* column = grid + out.index(x, 0, 0);
            auto put = [&](uint32_t z, uint32_t index) {
                const uint32_t stored = index == 0 ? STORED_FOR_INDEX_0 : index;
                column[static_cast<size_t>(Z - 1 - z) * Y + y] = stored;
                ++out.histogram[stored];
            };

            uint32_t prev_end = 0;
            uint64_t pos = begin;
            while (pos < end) {
                if (end - pos < 3)
                    return decode_error(error, "a slab header in column (%u, %u) is cut off", x, y);
                const uint8_t* slab = base + pos;
                const uint32_t top = slab[0];
                const uint32_t len = slab[1];
                const uint8_t faces = slab[2];
                if (end - pos - 3 < len)
                    return decode_error(error, "a slab in column (%u, %u) runs past the column", x, y);
                if (top + len > Z)
                    return decode_error(error, "slab z %u..%u in column (%u, %u) lies outside 0..%u", top,
                                        top + len - 1, x, y, Z - 1);
                // Cells between the previous slab and one whose lower face is
                // hidden are inside the model, hence solid.
                if (!(faces & LOWER_FACE_EXPOSED) && prev_end < top) {
                    if (len == 0)
                        return decode_error(
                            error, "an empty slab in column (%u, %u) has no colour for the interior", x, y);
                    for (uint32_t z = prev_end; z < top; ++z) put(z, slab[3]);
                }
                for (uint32_t i = 0; i < len; ++i) put(top + i, slab[3 + i]);
                prev_end = top + len;
                pos += 3 + len;
            }
        }
    }

    return true;
}

const VoxelModelFormat KVX{"kvx", kvx_head_plan, decode, "starting extraction-loop"};

}  // namespace

bool decode_kvx(std::span<const uint8_t> file, DecodedVolume& out, std::string& error)
{
    return decode_voxel_model(file, KVX, out, error);
}

bool load_kvx_volume(const char* path)
{
    return load_voxel_model(path, KVX);
}
