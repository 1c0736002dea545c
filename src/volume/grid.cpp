#include "volume/grid.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "common/frame.h"
#include "common/tracing.h"

VoxelWord* volume = nullptr;
uint32_t dim_x = 0;
uint32_t dim_y = 0;
uint32_t dim_z = 0;
int32_t volume_loaded = 0;
float volume_diagonal = 0.0f;
float volume_diagonal_sq = 0.0f;

uint32_t histogram[TF_SIZE];
uint32_t histogram_max = 1;

uint32_t* tf_colors = nullptr;
float* tf_opacity = nullptr;

void update_histogram_max()
{
    // Bins below 500 hold samples stored as air; they never set the scale.
    const uint32_t m = *std::max_element(histogram + 500, histogram + TF_SIZE);
    histogram_max = std::max<uint32_t>(m, 1);
}

void replace_grid(VoxelWord* grid, uint32_t dx, uint32_t dy, uint32_t dz)
{
    stop_tracing();
    VoxelWord* old = volume;
    volume = grid;
    dim_x = dx;
    dim_y = dy;
    dim_z = dz;
    delete[] old;
    ++buffer_generation;
}

void release_grid()
{
    stop_tracing();
    VoxelWord* old = volume;
    volume = nullptr;
    dim_x = dim_y = dim_z = 0;
    delete[] old;
    ++buffer_generation;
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
    stop_tracing();
    if (tf_colors && tf_opacity) return true;
    auto* colors = tf_colors ? tf_colors : new (std::nothrow) uint32_t[TF_SIZE]();
    auto* opacity = tf_opacity ? tf_opacity : new (std::nothrow) float[TF_SIZE]();
    if (!colors || !opacity) {
        if (colors != tf_colors) delete[] colors;
        if (opacity != tf_opacity) delete[] opacity;
        return false;
    }
    tf_colors = colors;
    tf_opacity = opacity;
    return true;
}

void release_tf_tables()
{
    stop_tracing();
    uint32_t* colors = tf_colors;
    float* opacity = tf_opacity;
    tf_colors = nullptr;
    tf_opacity = nullptr;
    delete[] colors;
    delete[] opacity;
}
