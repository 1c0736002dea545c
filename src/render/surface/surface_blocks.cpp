#include "render/surface/surface_blocks.h"

#include <algorithm>
#include <cstring>

#include "common/frame.h"
#include "volume/grid.h"

namespace {

// The last map built, kept while the grid, its block map and the transfer
// function's opacities stay bitwise the same: a view change renders the same
// data again. Grid edits rebuild the derived data and bump buffer_generation.
struct Cached {
    const VoxelWord* voxels = nullptr;
    const uint32_t* source = nullptr;
    uint32_t generation = 0;
    uint32_t dim[3] = {0, 0, 0};
    std::vector<float> opacity;
    std::vector<uint32_t> blocks;
};

Cached cached;

// Blocks along one axis whose range (own voxels and the next layer) holds
// coordinate v: its own, and the one before when v starts a block.
inline uint32_t first_block(uint32_t v)
{
    return (v & 7u) == 0 && v > 0 ? (v >> 3) - 1 : v >> 3;
}

}  // namespace

std::vector<uint32_t> blocks_with_opacity(const GridView& g)
{
    const uint32_t bx = (g.dim[0] + 7) / 8;
    const uint32_t by = g.blocks_y;
    const uint32_t bz = g.blocks_z;
    std::vector<uint32_t> out(static_cast<size_t>(bx) * bz * by, 0);
    uint8_t counts[TF_SIZE];
    for (int d = 0; d < TF_SIZE; ++d) counts[d] = load_opacity(tf_opacity, static_cast<size_t>(d)) != 0.0f;
    std::vector<uint8_t> row(by);
    for (uint32_t x = 0; x < g.dim[0]; ++x)
        for (uint32_t z = 0; z < g.dim[2]; ++z) {
            // Which y blocks of this row of voxels have a voxel that counts.
            const size_t base = (static_cast<size_t>(x) * g.dim[2] + z) * g.dim[1];
            std::fill(row.begin(), row.end(), 0);
            bool any = false;
            for (uint32_t y = 0; y < g.dim[1]; ++y) {
                if (!counts[load_voxel(g.voxels, base + y) & DENSITY_MASK]) continue;
                any = true;
                row[y >> 3] = 1;
                if ((y & 7u) == 0 && y > 0) row[(y >> 3) - 1] = 1;
            }
            if (!any) continue;
            for (uint32_t kx = first_block(x); kx <= (x >> 3); ++kx)
                for (uint32_t kz = first_block(z); kz <= (z >> 3); ++kz) {
                    uint32_t* line = out.data() + (static_cast<size_t>(kx) * bz + kz) * by;
                    for (uint32_t k = 0; k < by; ++k) line[k] |= row[k];
                }
        }
    return out;
}

SurfaceBlocks::SurfaceBlocks(const GridView& g)
{
    if (!g.voxels || !g.mipmap || !tf_opacity) return;
    std::vector<float> opacity(TF_SIZE);
    for (int d = 0; d < TF_SIZE; ++d) opacity[d] = load_opacity(tf_opacity, static_cast<size_t>(d));
    const bool same = cached.voxels == g.voxels && cached.source == g.mipmap &&
                      cached.generation == buffer_generation && cached.dim[0] == g.dim[0] &&
                      cached.dim[1] == g.dim[1] && cached.dim[2] == g.dim[2] &&
                      cached.opacity.size() == opacity.size() &&
                      std::memcmp(cached.opacity.data(), opacity.data(), opacity.size() * sizeof(float)) == 0;
    if (!same) {
        std::vector<uint32_t> blocks = blocks_with_opacity(g);
        // Blocks of air stay skipped as the grid's map skips them.
        for (size_t b = 0; b < blocks.size(); ++b)
            if (g.mipmap[b] == 0) blocks[b] = 0;
        cached.voxels = g.voxels;
        cached.source = g.mipmap;
        cached.generation = buffer_generation;
        for (int a = 0; a < 3; ++a) cached.dim[a] = g.dim[a];
        cached.opacity = std::move(opacity);
        cached.blocks = std::move(blocks);
    }
    blocks_ = cached.blocks;
    source_ = g.mipmap;
    voxels_ = g.voxels;
    for (int a = 0; a < 3; ++a) dim_[a] = g.dim[a];
}
