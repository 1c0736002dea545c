// The hit rules of the walk renderers. A block none of whose densities
// could stop a ray is crossed like air; the block maps of both rules live
// with the pass context's skip tables.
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
