#include "render/core/walk_rules.h"

#include <cstring>

#include "common/frame.h"
#include "render/core/block_rules.h"
#include "volume/grid.h"

bool WalkRuleBlocks::same_grid(const GridView& g) const
{
    return built_ && source_ == g.mipmap && ranges_ == g.ranges && dim_[0] == g.dim[0] && dim_[1] == g.dim[1] &&
           dim_[2] == g.dim[2] && generation_ == buffer_generation;
}

void WalkRuleBlocks::build(const GridView& g, uint32_t iso)
{
    if (rule_ == WalkRule::cuberille)
        blocks_ = blocks_where(g, [&](uint32_t d) { return cuberille_hits(opacity_[d]); });
    else
        blocks_ = blocks_where(g, [&](uint32_t d) { return isovalue_hits(d, iso); });
    if (rooms_wanted_) rooms_ = block_rooms(g, blocks_);
    built_ = true;
    source_ = g.mipmap;
    ranges_ = g.ranges;
    for (int a = 0; a < 3; ++a) dim_[a] = g.dim[a];
    generation_ = buffer_generation;
    iso_ = iso;
}

GridView WalkRuleBlocks::view(const GridView& g, uint32_t iso, bool tables_may_differ)
{
    if (!g.mipmap || !g.ranges) return g;
    bool stale = !same_grid(g);
    if (rule_ == WalkRule::at_isovalue) {
        stale = stale || iso != iso_;
    } else if (tables_may_differ || stale) {
        if (!tf_opacity) return g;
        // Copied as loaded, so NaN and -0.0 compare by their bits.
        std::vector<float> now(TF_SIZE);
        for (int d = 0; d < TF_SIZE; ++d) now[d] = load_opacity(tf_opacity, static_cast<size_t>(d));
        if (opacity_.size() != now.size() || std::memcmp(opacity_.data(), now.data(), now.size() * sizeof(float)) != 0) {
            opacity_ = std::move(now);
            stale = true;
        }
    }
    if (stale) build(g, iso);
    GridView out = with_blocks(g, blocks_);
    if (out.mipmap == blocks_.data() && rooms_.size() == blocks_.size()) out.block_room = rooms_.data();
    return out;
}
