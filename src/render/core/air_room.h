// How far the air around each air block reaches, so a march can cross a run
// of air blocks without stopping at every block face.
#pragma once

#include <cstdint>
#include <vector>

#include "render/core/voxel_walk.h"

// For every air block of g's block map (block-map order) the Chebyshev
// distance, in blocks, to the nearest block that is not air, at most 255;
// blocks outside the grid count as air, blocks that are not air get 0. This
// is GridView::block_room. Empty when g has no block map.
std::vector<uint8_t> air_block_room(const GridView& g);
