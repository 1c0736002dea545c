#include "render/core/block_rules.h"

#include <algorithm>
#include <cstring>

#include "common/frame.h"
#include "volume/block_geometry.h"
#include "volume/grid.h"

size_t block_count(const GridView& g)
{
    return static_cast<size_t>(blocks_along(g.dim[0])) * g.blocks_y * g.blocks_z;
}

std::vector<uint32_t> blocks_that_count(const GridView& g, const DensityFlags& counts)
{
    if (!g.mipmap || !g.ranges || counts.size() != static_cast<size_t>(TF_SIZE)) return {};
    // Flags counted up to each density: a range holds a flagged density
    // when the count grows across it.
    uint32_t below[TF_SIZE + 1];
    below[0] = 0;
    for (uint32_t d = 0; d < static_cast<uint32_t>(TF_SIZE); ++d)
        below[d + 1] = below[d] + (counts[d] ? 1u : 0u);
    const size_t blocks = block_count(g);
    std::vector<uint32_t> out(blocks, 0);
    for (size_t b = 0; b < blocks; ++b) {
        if (g.mipmap[b] == 0) continue;
        const DensityRange r = g.ranges[b];
        if (r.lo > r.hi) continue;
        const uint32_t hi = std::min<uint32_t>(r.hi, TF_SIZE - 1);
        out[b] = below[hi + 1] != below[r.lo] ? 1u : 0u;
    }
    return out;
}

GridView with_blocks(const GridView& g, const std::vector<uint32_t>& blocks)
{
    GridView out = g;
    if (g.mipmap && !blocks.empty() && blocks.size() == block_count(g)) {
        out.mipmap = blocks.data();
        out.block_room = nullptr;
    }
    return out;
}

std::vector<uint8_t> block_rooms(const GridView& g, const std::vector<uint32_t>& blocks)
{
    if (blocks.empty() || blocks.size() != block_count(g)) return {};
    return block_rooms(g, blocks.data());
}

std::vector<uint8_t> block_rooms(const GridView& g, const uint32_t* blocks)
{
    const size_t count = block_count(g);
    if (!blocks || count == 0) return {};
    const int32_t bx = static_cast<int32_t>(blocks_along(g.dim[0]));
    const int32_t by = static_cast<int32_t>(g.blocks_y);
    const int32_t bz = static_cast<int32_t>(g.blocks_z);
    std::vector<uint8_t> room(count);
    const auto at = [&](int32_t x, int32_t y, int32_t z) {
        return (static_cast<size_t>(x) * static_cast<size_t>(bz) + static_cast<size_t>(z)) *
                   static_cast<size_t>(by) +
               static_cast<size_t>(y);
    };
    for (size_t b = 0; b < count; ++b) room[b] = blocks[b] ? 0 : 255;
    // Two passes over the 26 neighbours: the half already visited in this
    // pass's order, forwards and then backwards.
    const auto relax = [&](int32_t x, int32_t y, int32_t z, int32_t sign) {
        uint8_t& r = room[at(x, y, z)];
        if (r == 0) return;
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dz = -1; dz <= 1; ++dz)
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    const int32_t order = dx != 0 ? dx : (dz != 0 ? dz : dy);
                    if (order != -sign) continue;
                    const int32_t nx = x + dx, ny = y + dy, nz = z + dz;
                    if (nx < 0 || ny < 0 || nz < 0 || nx >= bx || ny >= by || nz >= bz) continue;
                    const uint8_t n = room[at(nx, ny, nz)];
                    if (n < 255 && n + 1 < r) r = static_cast<uint8_t>(n + 1);
                }
    };
    for (int32_t x = 0; x < bx; ++x)
        for (int32_t z = 0; z < bz; ++z)
            for (int32_t y = 0; y < by; ++y) relax(x, y, z, 1);
    for (int32_t x = bx - 1; x >= 0; --x)
        for (int32_t z = bz - 1; z >= 0; --z)
            for (int32_t y = by - 1; y >= 0; --y) relax(x, y, z, -1);
    return room;
}

DensityFlags densities_with_opacity(const float* table)
{
    DensityFlags flags(TF_SIZE, 1);
    if (!table) return flags;
    for (size_t d = 0; d < static_cast<size_t>(TF_SIZE); ++d)
        flags[d] = load_opacity(table, d) != 0.0f ? 1 : 0;
    return flags;
}

GridStamp GridStamp::of(const GridView& g)
{
    GridStamp s;
    s.voxels = g.voxels;
    s.mipmap = g.mipmap;
    s.ranges = g.ranges;
    std::copy(g.dim, g.dim + 3, s.dim);
    s.generation = buffer_generation;
    s.taken = true;
    return s;
}

bool GridStamp::matches(const GridView& g) const
{
    return taken && voxels == g.voxels && mipmap == g.mipmap && ranges == g.ranges && dim[0] == g.dim[0] &&
           dim[1] == g.dim[1] && dim[2] == g.dim[2] && generation == buffer_generation;
}

void take_opacities(std::vector<float>& out)
{
    out.clear();
    if (!tf_opacity) return;
    out.resize(TF_SIZE);
    for (size_t d = 0; d < out.size(); ++d) out[d] = load_opacity(tf_opacity, d);
}

RuledBlocks::RuledBlocks(const GridView& g, const DensityFlags& counts, bool rooms)
{
    if (!g.voxels) return;
    blocks_ = blocks_that_count(g, counts);
    if (blocks_.empty()) return;
    if (rooms) rooms_ = block_rooms(g, blocks_);
    stamp_ = GridStamp::of(g);
}

GridView RuledBlocks::apply(const GridView& g) const
{
    GridView out = g;
    if (!blocks_.empty() && stamp_.matches(g)) {
        out.mipmap = blocks_.data();
        out.block_room = rooms_.empty() ? nullptr : rooms_.data();
    }
    return out;
}
