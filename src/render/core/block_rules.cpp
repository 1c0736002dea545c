#include "render/core/block_rules.h"

#include <algorithm>

std::vector<uint32_t> blocks_that_count(const GridView& g, const DensityFlags& counts)
{
    if (!g.mipmap || !g.ranges || counts.size() != static_cast<size_t>(TF_SIZE)) return {};
    // Flags counted up to each density: a range holds a flagged density
    // when the count grows across it.
    uint32_t below[TF_SIZE + 1];
    below[0] = 0;
    for (uint32_t d = 0; d < static_cast<uint32_t>(TF_SIZE); ++d) below[d + 1] = below[d] + (counts[d] ? 1u : 0u);
    const size_t blocks = static_cast<size_t>((g.dim[0] + 7) / 8) * g.blocks_y * g.blocks_z;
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
    const size_t expected = static_cast<size_t>((g.dim[0] + 7) / 8) * g.blocks_y * g.blocks_z;
    if (g.mipmap && !blocks.empty() && blocks.size() == expected) {
        out.mipmap = blocks.data();
        out.block_room = nullptr;
    }
    return out;
}
