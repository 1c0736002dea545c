// Empty-space skipping by opacity for the projections. Both modes ignore a
// sample whose opacity is 0, and every sample of a cell blends only the
// opacities of the cell's eight corners (of a voxel, or of a face, in the
// walk forms), so a block of the block map whose cells all have corners of
// opacity 0 holds no sample that could change a pixel. Marking such blocks
// empty as well skips them like blocks of air: the rays take the same steps,
// count them the same way and keep every sample that counts, so the image is
// unchanged, while the march or walk crosses soft tissue and noisy air at the
// cost of a block-map look-up. Groups of 4x4x4 cells answer the same question
// at a finer grain, so a sample in a silent group needs no corner reads.
// Both grains also keep the highest corner opacity, for rules that only
// care about samples above some opacity.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/core/block_rules.h"
#include "render/core/voxel_walk.h"
#include "volume/block_geometry.h"

// Cell groups: half a block per axis, so the groups of a block are 2x2x2
// and never straddle two blocks.
constexpr uint32_t CELL_GROUP_SHIFT = BLOCK_SHIFT - 1;
constexpr uint32_t CELL_GROUP_EDGE = 1u << CELL_GROUP_SHIFT;
static_assert(BLOCK_EDGE % CELL_GROUP_EDGE == 0);

// Group coordinate of a cell or voxel coordinate.
constexpr uint32_t cell_group_of(uint32_t v)
{
    return v >> CELL_GROUP_SHIFT;
}

// Groups along an extent, a partial last one included.
constexpr uint32_t cell_groups_along(uint32_t extent)
{
    return (extent + CELL_GROUP_EDGE - 1) >> CELL_GROUP_SHIFT;
}

// Per 4x4x4 group of cells: 0 when no cell of the group has a corner whose
// opacity is not 0, and the highest corner opacity of its cells.
struct CellGroups {
    const uint8_t* flags = nullptr;  // null: every group may count
    const float* top = nullptr;      // highest corner opacity, infinity for NaN
    uint32_t gy = 0;
    uint32_t gz = 0;
    const float* block_top = nullptr;  // per block of the block map, as top

    size_t group(const uint32_t i[3]) const
    {
        return (static_cast<size_t>(cell_group_of(i[0])) * gz + cell_group_of(i[2])) * gy +
               cell_group_of(i[1]);
    }
    bool may_count(const uint32_t i[3]) const { return !flags || flags[group(i)] != 0; }
    // At least the opacity of any sample of cell i that blends its corners
    // with weights in 0..1; infinity when unknown.
    float highest(const uint32_t i[3]) const { return top ? top[group(i)] : __builtin_inff(); }
    // The same for every cell of block b (block-map index).
    float block_highest(size_t b) const { return block_top ? block_top[b] : __builtin_inff(); }
};

// Lowest and highest density of every group of cells of one grid (x outer,
// then z, then y); the opacities play no part, so one taking serves every
// transfer function until the grid changes.
struct DensityRanges {
    std::vector<uint16_t> low;
    std::vector<uint16_t> high;

    static DensityRanges of(const GridView& g);
};

// The block map and cell groups of one grid under one table of opacities.
class OpacityBlocks {
  public:
    // Nothing built: every block may count.
    OpacityBlocks() = default;
    // Built for g under `opacity` (TF_SIZE entries), `ranges` (taken from g
    // when needed) giving the groups' densities. Nothing is built when g has
    // no voxels or there are no opacities; the block map only when g has one.
    template <class Ranges>
    OpacityBlocks(const GridView& g, const std::vector<float>& opacity, Ranges&& ranges)
    {
        if (g.voxels && opacity.size() == static_cast<size_t>(TF_SIZE)) built_ = build(g, opacity, ranges());
    }

    // g with this block map in place of the grid's, when g still has the map
    // this was built from; else g unchanged.
    GridView apply(const GridView& g) const { return built_ ? built_->blocks.apply(g) : g; }

    // The cell groups, for a ray on the grid this was built for.
    CellGroups groups(const GridView& g) const
    {
        if (!built_ || g.voxels != built_->stamp.voxels || built_->groups.empty()) return {};
        return {built_->groups.data(), built_->top.data(), built_->gy, built_->gz,
                built_->block_top.empty() ? nullptr : built_->block_top.data()};
    }

    // What one build holds, and what it was built from.
    struct Built {
        RuledBlocks blocks;
        std::vector<uint8_t> groups;
        std::vector<float> top;
        std::vector<float> block_top;
        uint32_t gy = 0;
        uint32_t gz = 0;
        GridStamp stamp;
        std::vector<float> opacity;
    };

  private:
    static std::shared_ptr<const Built> build(const GridView& g, std::vector<float> opacity,
                                              const DensityRanges& ranges);

    std::shared_ptr<const Built> built_;
};
