// Empty-space skipping under a renderer's own rule. Each block of the grid
// knows the range of densities its samples can read (block_ranges); a
// renderer names the densities that could change its pixel, and every block
// whose range holds none of them is marked empty like a block of air. The
// walk and the march then cross it with the same steps, counted the same way,
// so no image changes while far fewer samples are taken.
#pragma once

#include <cstdint>
#include <vector>

#include "common/types.h"
#include "render/core/voxel_walk.h"
#include "volume/grid.h"

// Blocks in g's block map.
size_t block_count(const GridView& g);

// Densities that count, one flag per density.
using DensityFlags = std::vector<uint8_t>;

// Block map in g's layout: 1 for a block that is not air in g's map and whose
// density range holds a density flagged in `counts` (TF_SIZE flags). Empty
// when g has no block map or no ranges.
std::vector<uint32_t> blocks_that_count(const GridView& g, const DensityFlags& counts);

// A flag per density (TF_SIZE of them): 1 where `counts(d)` holds.
template <class Pred>
DensityFlags density_flags(Pred&& counts)
{
    DensityFlags flags(TF_SIZE);
    for (uint32_t d = 0; d < static_cast<uint32_t>(TF_SIZE); ++d) flags[d] = counts(d) ? 1 : 0;
    return flags;
}

// blocks_that_count with the flags of density_flags(counts).
template <class Pred>
std::vector<uint32_t> blocks_where(const GridView& g, Pred&& counts)
{
    return blocks_that_count(g, density_flags(counts));
}

// g with `blocks` as its block map when the map was built for g's block
// layout (same size); else g unchanged. The map must outlive the view.
GridView with_blocks(const GridView& g, const std::vector<uint32_t>& blocks);

// For every empty block of `blocks` (g's block layout) the Chebyshev distance,
// in blocks, to the nearest non-empty one, at most 255 (blocks outside the
// grid count as empty); 0 for a block that is not empty. Empty when the map
// does not fit g's layout.
std::vector<uint8_t> block_rooms(const GridView& g, const std::vector<uint32_t>& blocks);
// The same for a map of g's block layout held elsewhere (g.mipmap itself:
// the room of the air); empty for no map.
std::vector<uint8_t> block_rooms(const GridView& g, const uint32_t* blocks);

// The densities whose opacity in `table` (TF_SIZE entries, the transfer
// function's when not given) is not exactly 0: any positive or negative value
// and NaN count. Every density counts when there is no table.
DensityFlags densities_with_opacity(const float* table = tf_opacity);

// The grid and derived data a table of block facts was built from. Loads,
// edits and buffer replacements all bump buffer_generation, so a table whose
// stamp still matches describes the grid it is used on.
struct GridStamp {
    const VoxelWord* voxels = nullptr;
    const uint32_t* mipmap = nullptr;
    const DensityRange* ranges = nullptr;
    uint32_t dim[3] = {0, 0, 0};
    uint32_t generation = 0;
    bool taken = false;

    static GridStamp of(const GridView& g);
    bool matches(const GridView& g) const;
};

// The transfer function's opacities as loaded into `out` (TF_SIZE entries;
// empty without a table), reusing its storage.
void take_opacities(std::vector<float>& out);

// One render's block map under a rule, kept with the grid it was built for:
// a pump may replace the grid, and a map of another grid must never be used.
class RuledBlocks {
  public:
    RuledBlocks() = default;
    // Nothing is built unless g has voxels, a block map and block ranges.
    // With `rooms` the map also tells the march how far its empty regions
    // reach (block_room).
    RuledBlocks(const GridView& g, const DensityFlags& counts, bool rooms);

    // g with this map in place of its block map, when g is still the grid
    // and block map this was built from; else g unchanged.
    GridView apply(const GridView& g) const;

    const std::vector<uint32_t>& blocks() const { return blocks_; }

  private:
    std::vector<uint32_t> blocks_;
    std::vector<uint8_t> rooms_;
    GridStamp stamp_;
};
