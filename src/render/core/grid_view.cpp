#include "render/core/grid_view.h"

#include <limits>

#include "volume/block_geometry.h"
#include "volume/derived.h"
#include "volume/grid.h"

GridView current_grid(const VoxelWord* voxels)
{
    GridView g{};
    // Voxel coordinates are 32-bit signed and may run up to 8 past a face
    // while skipping; an extent near that limit, or a grid whose index would
    // not fit in 62 bits (no reader produces either), counts as no grid.
    constexpr uint32_t max_extent = static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) - 16;
    if (!voxels || dim_x > max_extent || dim_y > max_extent || dim_z > max_extent) return g;
    if (static_cast<unsigned __int128>(dim_x) * dim_y * dim_z >= (static_cast<unsigned __int128>(1) << 62))
        return g;
    g.voxels = voxels;
    g.dim[0] = dim_x;
    g.dim[1] = dim_y;
    g.dim[2] = dim_z;
    g.gradients = gradients;
    g.stride[0] = static_cast<int64_t>(g.layer());
    g.stride[1] = 1;
    g.stride[2] = dim_y;
    g.bricks = compact_density_for(voxels, dim_x, dim_y, dim_z);
    g.colors = tf_colors;
    g.opacity = tf_opacity;
    // A block map that does not cover the grid (not built yet, or left from
    // another grid) is not used: the walk then visits every voxel.
    const auto covers = [](uint32_t blocks, uint32_t dim) {
        return block_start(static_cast<uint64_t>(blocks)) >= dim;
    };
    if (mipmap && covers(mipmap_blocks_x, dim_x) && covers(mipmap_blocks_y, dim_y) &&
        covers(mipmap_blocks_z, dim_z)) {
        g.mipmap = mipmap;
        g.ranges = block_ranges;
        g.blocks_y = mipmap_blocks_y;
        g.blocks_z = mipmap_blocks_z;
    }
    return g;
}
