#include "volume/grid.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "common/frame.h"
#include "common/tracing.h"

int32_t volume_loaded = 0;
float volume_diagonal = 0.0f;
float volume_diagonal_sq = 0.0f;

uint32_t histogram[TF_SIZE];
uint32_t histogram_max = 1;

namespace {

// Allocated non-const, so the writers' const_cast is sound.
const VoxelWord* grid_words = nullptr;
uint32_t extents[3] = {0, 0, 0};
const uint32_t* colors_table = nullptr;
const float* opacity_table = nullptr;

}  // namespace

const VoxelWord* const& volume = grid_words;
const uint32_t& dim_x = extents[0];
const uint32_t& dim_y = extents[1];
const uint32_t& dim_z = extents[2];
const uint32_t* const& tf_colors = colors_table;
const float* const& tf_opacity = opacity_table;

VoxelWord* writable_grid(DataWriteScope& scope)
{
    scope.writes(TracedData::grid);
    return const_cast<VoxelWord*>(grid_words);
}

void set_extents(DataWriteScope& scope, uint32_t dx, uint32_t dy, uint32_t dz)
{
    scope.replaces(TracedData::grid);
    extents[0] = dx;
    extents[1] = dy;
    extents[2] = dz;
}

uint32_t* writable_tf_colors(DataWriteScope& scope)
{
    scope.writes(TracedData::tf_colors);
    return const_cast<uint32_t*>(colors_table);
}

float* writable_tf_opacity(DataWriteScope& scope)
{
    scope.writes(TracedData::tf_opacity);
    return const_cast<float*>(opacity_table);
}

void update_histogram_max()
{
    // Bins below 500 hold samples stored as air; they never set the scale.
    const uint32_t m = *std::max_element(histogram + 500, histogram + TF_SIZE);
    histogram_max = std::max<uint32_t>(m, 1);
}

void replace_grid(VoxelWord* grid, uint32_t dx, uint32_t dy, uint32_t dz)
{
    // set_extents marks the grid replaced, words and all.
    DataWriteScope write{TracedData::grid};
    const VoxelWord* old = grid_words;
    grid_words = grid;
    set_extents(write, dx, dy, dz);
    delete[] old;
}

void release_grid()
{
    replace_grid(nullptr, 0, 0, 0);
}

void advise_huge_pages(void* p, size_t bytes)
{
    constexpr uintptr_t HUGE_PAGE = uintptr_t{1} << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(HUGE_PAGE - 1);
    // Only advice: where the kernel declines, the pages stay ordinary.
    if (p && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

bool ensure_tf_tables()
{
    if (colors_table && opacity_table) return true;
    // Named at opening: a failed allocation moves the stamps with no table
    // changed, which costs only a rebuild of the skip tables.
    DataWriteScope write{TracedData::tf_colors, TracedData::tf_opacity};
    const uint32_t* colors = colors_table ? colors_table : new (std::nothrow) uint32_t[TF_SIZE]();
    const float* opacity = opacity_table ? opacity_table : new (std::nothrow) float[TF_SIZE]();
    if (!colors || !opacity) {
        if (colors != colors_table) delete[] colors;
        if (opacity != opacity_table) delete[] opacity;
        return false;
    }
    colors_table = colors;
    opacity_table = opacity;
    return true;
}

void release_tf_tables()
{
    DataWriteScope write{TracedData::tf_colors, TracedData::tf_opacity};
    const uint32_t* colors = colors_table;
    const float* opacity = opacity_table;
    colors_table = nullptr;
    opacity_table = nullptr;
    delete[] colors;
    delete[] opacity;
}
