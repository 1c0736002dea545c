#include "render/projection/opacity_blocks.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/frame.h"
#include "render/core/pass_context.h"
#include "volume/grid.h"

DensityRanges DensityRanges::of(const GridView& g)
{
    DensityRanges ranges;
    const uint32_t gy = cell_groups_along(g.dim[1]);
    const uint32_t gz = cell_groups_along(g.dim[2]);
    const size_t n = static_cast<size_t>(cell_groups_along(g.dim[0])) * gz * gy;
    ranges.low.assign(n, 0xffff);
    ranges.high.assign(n, 0);
    for (uint32_t x = 0; x < g.dim[0]; ++x)
        for (uint32_t z = 0; z < g.dim[2]; ++z) {
            const size_t row = g.index(x, 0, z);
            const size_t group_row = (static_cast<size_t>(cell_group_of(x)) * gz + cell_group_of(z)) * gy;
            for (uint32_t y0 = 0; y0 < g.dim[1]; y0 += CELL_GROUP_EDGE) {
                uint16_t lo = 0xffff;
                uint16_t hi = 0;
                const uint32_t y1 = std::min(g.dim[1], y0 + CELL_GROUP_EDGE);
                for (uint32_t y = y0; y < y1; ++y) {
                    const uint16_t d = static_cast<uint16_t>(load_voxel(g.voxels, row + y) & DENSITY_MASK);
                    lo = std::min(lo, d);
                    hi = std::max(hi, d);
                }
                const size_t k = group_row + cell_group_of(y0);
                ranges.low[k] = std::min(ranges.low[k], lo);
                ranges.high[k] = std::max(ranges.high[k], hi);
            }
        }
    return ranges;
}

// The map and groups of g under `opacity` (TF_SIZE entries).
std::shared_ptr<const OpacityBlocks::Built> OpacityBlocks::build(const GridView& g,
                                                                 std::vector<float> opacity,
                                                                 const DensityRanges& ranges)
{
    auto out = std::make_shared<Built>();
    const DensityFlags counts = densities_with_opacity(opacity.data());
    // counted[d]: densities below d that count.
    std::vector<uint32_t> counted(TF_SIZE + 1, 0);
    for (int d = 0; d < TF_SIZE; ++d) counted[d + 1] = counted[d] + counts[d];
    const uint32_t gx = cell_groups_along(g.dim[0]);
    const uint32_t gy = cell_groups_along(g.dim[1]);
    const uint32_t gz = cell_groups_along(g.dim[2]);
    const auto at = [&](uint32_t x, uint32_t y, uint32_t z) {
        return (static_cast<size_t>(x) * gz + z) * gy + y;
    };
    // Highest opacity over density ranges: table[l][d] covers d .. d + 2^l - 1.
    std::vector<std::vector<float>> table(1, std::vector<float>(TF_SIZE));
    for (int d = 0; d < TF_SIZE; ++d) {
        const float a = opacity[d];
        table[0][d] = a == a ? a : __builtin_inff();
    }
    for (int l = 1; (1 << l) <= TF_SIZE; ++l) {
        table.emplace_back(TF_SIZE - (1 << l) + 1);
        for (size_t d = 0; d < table[l].size(); ++d)
            table[l][d] = std::max(table[l - 1][d], table[l - 1][d + (size_t{1} << (l - 1))]);
    }
    const auto highest = [&](uint32_t lo, uint32_t hi) {
        const int l = 31 - __builtin_clz(hi - lo + 1);
        return std::max(table[l][lo], table[l][hi + 1 - (1u << l)]);
    };
    std::vector<uint8_t> own(ranges.low.size());
    std::vector<float> own_top(ranges.low.size(), 0.0f);
    for (size_t k = 0; k < own.size(); ++k) {
        if (ranges.low[k] > ranges.high[k]) continue;
        own[k] = counted[ranges.high[k] + 1u] > counted[ranges.low[k]];
        own_top[k] = highest(ranges.low[k], ranges.high[k]);
    }
    // A cell's upper corners, and the far layer of a face sample, lie one
    // voxel on, possibly in the next group along each axis.
    out->groups.assign(own.size(), 0);
    out->top.assign(own.size(), 0.0f);
    for (uint32_t x = 0; x < gx; ++x)
        for (uint32_t z = 0; z < gz; ++z)
            for (uint32_t y = 0; y < gy; ++y) {
                uint8_t any = 0;
                float top = 0.0f;
                for (uint32_t dx = 0; dx < 2; ++dx)
                    for (uint32_t dz = 0; dz < 2; ++dz)
                        for (uint32_t dy = 0; dy < 2; ++dy)
                            if (x + dx < gx && z + dz < gz && y + dy < gy) {
                                any |= own[at(x + dx, y + dy, z + dz)];
                                top = std::max(top, own_top[at(x + dx, y + dy, z + dz)]);
                            }
                out->groups[at(x, y, z)] = any;
                out->top[at(x, y, z)] = top;
            }
    // Per block, the highest opacity any sample in it can blend: at most
    // that of the 2 x 2 x 2 cell groups it holds, and at most the highest
    // over its density range, which holds every density its visits and cells
    // read. Without a block map no walk or march asks.
    if (g.mipmap) out->block_top.assign(block_count(g), 0.0f);
    for (uint32_t x = 0; x < gx && g.mipmap; ++x)
        for (uint32_t z = 0; z < gz; ++z)
            for (uint32_t y = 0; y < gy; ++y) {
                float& t =
                    out->block_top[g.block(x * CELL_GROUP_EDGE, y * CELL_GROUP_EDGE, z * CELL_GROUP_EDGE)];
                t = std::max(t, out->top[at(x, y, z)]);
            }
    if (g.mipmap && g.ranges)
        for (size_t b = 0; b < out->block_top.size(); ++b) {
            const DensityRange r = g.ranges[b];
            if (r.lo <= r.hi && r.hi < TF_SIZE)
                out->block_top[b] = std::min(out->block_top[b], highest(r.lo, r.hi));
        }
    out->gy = gy;
    out->gz = gz;
    out->blocks = RuledBlocks(g, counts, true);
    out->stamp = GridStamp::of(g);
    out->opacity = std::move(opacity);
    return out;
}
