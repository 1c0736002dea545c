#include "render/core/walk_rules.h"

#include "common/frame.h"
#include "render/core/block_rules.h"
#include "volume/grid.h"

void WalkRuleBlocks::build(const GridView& g, uint32_t iso)
{
    if (rule_ == WalkRule::cuberille)
        blocks_ = blocks_where(g, [&](uint32_t d) { return cuberille_hits(opacity_[d]); });
    else
        blocks_ = blocks_where(g, [&](uint32_t d) { return isovalue_hits(d, iso); });
    if (rooms_wanted_) rooms_ = block_rooms(g, blocks_);
    stamp_ = GridStamp::of(g);
    iso_ = iso;
}

GridView WalkRuleBlocks::view(const GridView& g, uint32_t iso, bool tables_may_differ)
{
    if (!g.mipmap || !g.ranges) return g;
    bool stale = !stamp_.matches(g);
    if (rule_ == WalkRule::at_isovalue) {
        stale = stale || iso != iso_;
    } else if (tables_may_differ || stale) {
        std::vector<float> now = opacity_snapshot();
        if (now.empty()) return g;
        if (!same_opacities(opacity_, now)) {
            opacity_ = std::move(now);
            stale = true;
        }
    }
    if (stale) build(g, iso);
    GridView out = with_blocks(g, blocks_);
    if (out.mipmap == blocks_.data() && rooms_.size() == blocks_.size()) out.block_room = rooms_.data();
    return out;
}
