#include "render/projection/opacity_blocks.h"

#include <algorithm>

#include "common/frame.h"
#include "volume/grid.h"

namespace {

// Lowest and highest density of every 8x8x8 block, in block-map order. Kept
// for the grid it was taken from until a replacement of buffers or derived
// data (which every edit of the grid brings) bumps buffer_generation.
struct DensityRanges {
    const VoxelWord* voxels = nullptr;
    uint32_t generation = 0;
    uint32_t dim[3] = {0, 0, 0};
    std::vector<uint16_t> low;
    std::vector<uint16_t> high;
};

DensityRanges ranges;

void take_ranges(const GridView& g)
{
    if (ranges.voxels == g.voxels && ranges.generation == buffer_generation && ranges.dim[0] == g.dim[0] &&
        ranges.dim[1] == g.dim[1] && ranges.dim[2] == g.dim[2])
        return;
    const uint32_t bx = (g.dim[0] + 7) / 8;
    const size_t blocks = static_cast<size_t>(bx) * g.blocks_z * g.blocks_y;
    ranges.low.assign(blocks, 0xffff);
    ranges.high.assign(blocks, 0);
    for (uint32_t x = 0; x < g.dim[0]; ++x)
        for (uint32_t z = 0; z < g.dim[2]; ++z) {
            const size_t row = (static_cast<size_t>(x) * g.dim[2] + z) * g.dim[1];
            const size_t block_row = (static_cast<size_t>(x >> 3) * g.blocks_z + (z >> 3)) * g.blocks_y;
            for (uint32_t y0 = 0; y0 < g.dim[1]; y0 += 8) {
                uint16_t lo = 0xffff;
                uint16_t hi = 0;
                const uint32_t y1 = std::min(g.dim[1], y0 + 8);
                for (uint32_t y = y0; y < y1; ++y) {
                    const uint16_t d = static_cast<uint16_t>(load_voxel(g.voxels, row + y) & DENSITY_MASK);
                    lo = std::min(lo, d);
                    hi = std::max(hi, d);
                }
                const size_t b = block_row + (y0 >> 3);
                ranges.low[b] = std::min(ranges.low[b], lo);
                ranges.high[b] = std::max(ranges.high[b], hi);
            }
        }
    ranges.voxels = g.voxels;
    ranges.generation = buffer_generation;
    std::copy(g.dim, g.dim + 3, ranges.dim);
}

}  // namespace

OpacityBlocks::OpacityBlocks(const GridView& g)
{
    if (!g.mipmap || !g.voxels || !tf_opacity) return;
    take_ranges(g);
    // counted[d]: densities below d whose opacity is not 0 (NaN counts).
    std::vector<uint32_t> counted(TF_SIZE + 1, 0);
    for (int d = 0; d < TF_SIZE; ++d) counted[d + 1] = counted[d] + (load_opacity(tf_opacity, d) != 0.0f);
    const auto may_count = [&](size_t b) {
        return ranges.low[b] <= ranges.high[b] && counted[ranges.high[b] + 1u] > counted[ranges.low[b]];
    };
    const uint32_t bx = (g.dim[0] + 7) / 8;
    const uint32_t by = g.blocks_y;
    const uint32_t bz = g.blocks_z;
    flags_.assign(static_cast<size_t>(bx) * bz * by, 0);
    // A cell's upper corners, and the far layer of a face sample, lie one
    // voxel on: in the next block along each axis.
    for (uint32_t x = 0; x < bx; ++x)
        for (uint32_t z = 0; z < bz; ++z)
            for (uint32_t y = 0; y < by; ++y) {
                const size_t b = (static_cast<size_t>(x) * bz + z) * by + y;
                if (g.mipmap[b] == 0) continue;
                bool any = false;
                for (uint32_t dx = 0; dx < 2 && !any; ++dx)
                    for (uint32_t dz = 0; dz < 2 && !any; ++dz)
                        for (uint32_t dy = 0; dy < 2 && !any; ++dy) {
                            if (x + dx >= bx || z + dz >= bz || y + dy >= by) continue;
                            any = may_count((static_cast<size_t>(x + dx) * bz + z + dz) * by + y + dy);
                        }
                flags_[b] = any ? 1u : 0u;
            }
    source_ = g.mipmap;
    voxels_ = g.voxels;
}
