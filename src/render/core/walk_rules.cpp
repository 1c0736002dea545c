/*
 * Caches a block map built from isovalue_hits, rebuilt only when the grid's stamp or the isovalue
 * changes, and hands out grid views that use it; build() also records the rooms when asked.
 */
#include "render/core/walk_rules.h"

#include "common/frame.h"
#include "render/core/block_rules.h"
#include "volume/grid.h"

void IsovalueBlocks::build(const GridView& g, uint32_t iso)
{
    blocks_ = blocks_where(g, [&](uint32_t d) { return isovalue_hits(d, iso); });
    if (rooms_wanted_) rooms_ = block_rooms(g, blocks_);
    stamp_ = GridStamp::of(g);
    iso_ = iso;
}

GridView IsovalueBlocks::view(const GridView& g, uint32_t iso)
{
    if (!g.mipmap || !g.ranges) return g;
    if (!stamp_.matches(g) || iso != iso_) build(g, iso);
    GridView out = with_blocks(g, blocks_);
    // Rooms are attached only when the view really uses this map and one room exists per block.
    if (out.mipmap == blocks_.data() && rooms_.size() == blocks_.size()) out.block_room = rooms_.data();
    return out;
}
