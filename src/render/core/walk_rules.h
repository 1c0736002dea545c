// The hit rules of the walk renderers and the block maps that follow from
// them: a block none of whose densities could stop a ray is crossed like
// air. The map is built from the transfer function and isovalue as the ray
// finds them, and kept only while the grid and those tables stay the same.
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

enum class WalkRule { cuberille, at_isovalue };

// The block map of one rule for one render call.
class WalkRuleBlocks {
  public:
    // With `rooms` the map also tells the walk how far its empty regions
    // reach, which pays for its search only over the many rays of a
    // refinement.
    explicit WalkRuleBlocks(WalkRule rule, bool rooms = true) : rule_(rule), rooms_wanted_(rooms) {}

    // g with this rule's block map and its rooms (g unchanged when it has no block map or
    // no ranges). The grid's identity and the isovalue are compared at every
    // call; the opacities (TF_SIZE floats) only when `tables_may_differ`,
    // which a caller passes on its first ray and after any pump.
    GridView view(const GridView& g, uint32_t iso, bool tables_may_differ);

  private:
    void build(const GridView& g, uint32_t iso);

    WalkRule rule_;
    bool rooms_wanted_;
    GridStamp stamp_;
    uint32_t iso_ = 0;
    std::vector<float> opacity_;
    std::vector<uint32_t> blocks_;
    std::vector<uint8_t> rooms_;  // block_rooms of blocks_: the walk jumps whole empty regions
};
