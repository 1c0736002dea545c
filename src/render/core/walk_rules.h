// The hit rules of the walk renderers, and the block map of the first-hit
// rule: a block none of whose densities could stop a ray is crossed like
// air. The map is built for the isovalue as the ray finds it, and kept only
// while the grid and the isovalue stay the same. (The cuberille rule's map
// depends on the transfer function and lives with the pass context's skip
// tables.)
#pragma once

#include <cstdint>
#include <vector>

#include "common/types.h"
#include "render/core/block_rules.h"
#include "render/core/voxel_walk.h"

// A cuberille ray stops in a voxel whose opacity lies in [0.2, 1.0]; NaN
// never stops it.
inline bool cuberille_hits(float opacity)
{
    return opacity >= 0.2f && opacity <= 1.0f;
}

// A nearest first-hit ray stops in a voxel at or above the isovalue.
inline bool isovalue_hits(uint32_t density, uint32_t iso)
{
    return density >= iso;
}

// The block map of the first-hit rule for one render call.
class IsovalueBlocks {
  public:
    // With `rooms` the map also tells the walk how far its empty regions
    // reach, which pays for its search only over the many rays of a
    // refinement.
    explicit IsovalueBlocks(bool rooms = true) : rooms_wanted_(rooms) {}

    // g with the map of isovalue `iso` and its rooms (g unchanged when it has
    // no block map or no ranges). The grid's identity and the isovalue are
    // compared at every call.
    GridView view(const GridView& g, uint32_t iso);

  private:
    void build(const GridView& g, uint32_t iso);

    bool rooms_wanted_;
    GridStamp stamp_;
    uint32_t iso_ = 0;
    std::vector<uint32_t> blocks_;
    std::vector<uint8_t> rooms_;  // block_rooms of blocks_: the walk jumps whole empty regions
};
