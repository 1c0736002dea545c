// Empty-space skipping by opacity for the two surface modes. Every sample of
// both modes (nearest voxel, face crossing or trilinear) is ignored unless the
// opacities of its voxel or corners blend to more than 0, and those corners
// lie at most one voxel on from the visited voxel or cell along each axis. A
// block whose voxels and next layers all have opacity exactly 0 therefore
// holds no sample that could change a pixel, whatever the weights. Marking
// such blocks empty in addition to the blocks of air lets the walk and the
// march cross them as they cross air: the same steps, counted the same way,
// with every sample that counts kept.
#pragma once

#include <cstdint>
#include <vector>

#include "render/core/voxel_walk.h"

// The block map of one surface pass, from the transfer function as the pass
// finds it (a change of it or of the grid ends the pass before another ray).
class SurfaceBlocks {
  public:
    // Nothing is built unless g has voxels, a block map and tf_opacity exists.
    explicit SurfaceBlocks(const GridView& g);

    // g with this map in place of its block map, when g is still the grid and
    // block map this was built from; else g unchanged.
    GridView apply(const GridView& g) const
    {
        GridView out = g;
        if (!blocks_.empty() && g.mipmap == source_ && g.voxels == voxels_ && g.dim[0] == dim_[0] &&
            g.dim[1] == dim_[1] && g.dim[2] == dim_[2])
            out.mipmap = blocks_.data();
        return out;
    }

  private:
    std::vector<uint32_t> blocks_;
    const uint32_t* source_ = nullptr;
    const VoxelWord* voxels_ = nullptr;
    uint32_t dim_[3] = {0, 0, 0};
};

// 1 for each block of g (g's block map layout) with a voxel of opacity other than
// 0 (NaN included) among its own voxels and the next layer along each axis
// (clamped to the grid), else 0. g must have voxels and tf_opacity must exist.
std::vector<uint32_t> blocks_with_opacity(const GridView& g);
