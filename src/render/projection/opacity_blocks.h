// Empty-space skipping by opacity for the projections. Both modes ignore a
// sample whose opacity is 0, and every sample of a cell blends only the
// opacities of the cell's eight corners (of a voxel, or of a face, in the
// walk forms), so a block of the block map whose cells all have corners of
// opacity 0 holds no sample that could change a pixel. Marking such blocks
// empty as well skips them like blocks of air: the rays take the same steps,
// count them the same way and keep every sample that counts, so the image is
// unchanged, while the march or walk crosses soft tissue and noisy air at the
// cost of a block-map look-up.
#pragma once

#include <cstdint>
#include <vector>

#include "render/core/voxel_walk.h"

// The block map of one render call: the grid's map with the blocks that
// cannot count marked empty. Built from the transfer function as the call
// finds it; owned by the call.
class OpacityBlocks {
  public:
    // Builds the map for the grid of `g` and the current tf_opacity; nothing
    // when g has no block map.
    explicit OpacityBlocks(const GridView& g);

    // g with this map in place of the grid's block map, when g still has the
    // map this was built from; else g unchanged.
    GridView apply(const GridView& g) const
    {
        GridView out = g;
        if (g.mipmap && g.mipmap == source_ && g.voxels == voxels_ && !flags_.empty())
            out.mipmap = flags_.data();
        return out;
    }

  private:
    std::vector<uint32_t> flags_;
    const uint32_t* source_ = nullptr;
    const VoxelWord* voxels_ = nullptr;
};
