#include "volume/derived.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "common/frame.h"
#include "common/shell.h"
#include "volume/grid.h"

Gradient* gradients = nullptr;
uint32_t* mipmap = nullptr;
uint32_t mipmap_blocks_x = 0;
uint32_t mipmap_blocks_y = 0;
uint32_t mipmap_blocks_z = 0;

namespace {

void release_gradients()
{
    Gradient* old = gradients;
    gradients = nullptr;
    delete[] old;
    ++buffer_generation;
}

void release_mipmap()
{
    uint32_t* old = mipmap;
    mipmap = nullptr;
    delete[] old;
    ++buffer_generation;
}

uint32_t block_count(uint32_t extent)
{
    return (extent >> 3) + ((extent & 7) != 0 ? 1 : 0);
}

}  // namespace

bool per_voxel_count(size_t element_size, size_t* count)
{
    size_t n = 0;
    size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(dim_x), static_cast<size_t>(dim_y), &n) ||
        __builtin_mul_overflow(n, static_cast<size_t>(dim_z), &n) ||
        __builtin_mul_overflow(n, element_size, &bytes) || bytes > static_cast<size_t>(PTRDIFF_MAX))
        return false;
    *count = n;
    return true;
}

void compute_gradients()
{
    release_gradients();
    size_t n = 0;
    Gradient* g = per_voxel_count(sizeof(Gradient), &n) ? new (std::nothrow) Gradient[n] : nullptr;
    if (!g) cleanup_and_exit(1, "out of mem!");

    const float k = 1.0f / 4095.0f;
    const VoxelWord* grid = volume;
    const size_t step_x = static_cast<size_t>(dim_z) * dim_y;
    const size_t step_z = dim_y;
    auto density = [grid](size_t i) { return static_cast<int32_t>(voxel_density(load_voxel(grid, i))); };
    for (uint32_t x = 0; x < dim_x; ++x)
        for (uint32_t z = 0; z < dim_z; ++z)
            for (uint32_t y = 0; y < dim_y; ++y) {
                const size_t i = voxel_index(x, y, z);
                // Neighbours outside the grid count as air.
                const int32_t xm = x > 0 ? density(i - step_x) : 0;
                const int32_t xp = x + 1 < dim_x ? density(i + step_x) : 0;
                const int32_t ym = y > 0 ? density(i - 1) : 0;
                const int32_t yp = y + 1 < dim_y ? density(i + 1) : 0;
                const int32_t zm = z > 0 ? density(i - step_z) : 0;
                const int32_t zp = z + 1 < dim_z ? density(i + step_z) : 0;
                const float gx = static_cast<float>(xp - xm) * 0.5f;
                const float gy = static_cast<float>(yp - ym) * 0.5f;
                const float gz = static_cast<float>(zp - zm) * 0.5f;
                const float len = std::sqrt((gx * gx + gy * gy) + gz * gz);
                const float s = 1.0f / std::max(len, 0.001f);
                g[i] = Gradient{gx * s, gy * s, gz * s, len * k};
            }
    gradients = g;
    ++buffer_generation;
    std::printf("calculated gradients\n");
}

void build_mipmap()
{
    const uint32_t bx = block_count(dim_x);
    const uint32_t by = block_count(dim_y);
    const uint32_t bz = block_count(dim_z);
    std::printf("%d,%d,%d vs. %d,%d,%d\n", dim_x, dim_y, dim_z, bx, by, bz);

    release_mipmap();
    mipmap_blocks_x = mipmap_blocks_y = mipmap_blocks_z = 0;
    // Block indices are 32-bit (mipmap_index), so larger maps cannot be used.
    uint64_t blocks = 0;
    const bool too_many =
        __builtin_mul_overflow(static_cast<uint64_t>(bx) * by, bz, &blocks) || blocks > UINT32_MAX;
    uint32_t* map = too_many ? nullptr : new (std::nothrow) uint32_t[blocks]();
    if (!map) cleanup_and_exit(1, "MIP: out of mem!");
    mipmap_blocks_x = bx;
    mipmap_blocks_y = by;
    mipmap_blocks_z = bz;

    const VoxelWord* grid = volume;
    for (uint32_t x = 0; x < dim_x; ++x)
        for (uint32_t z = 0; z < dim_z; ++z) {
            const size_t row = voxel_index(x, 0, z);
            for (uint32_t y = 0; y < dim_y; ++y)
                if (voxel_density(load_voxel(grid, row + y)) != 0) map[mipmap_index(x, y, z)] = 1;
        }
    const size_t solid = static_cast<size_t>(std::count(map, map + blocks, 1u));
    const size_t air = blocks - solid;
    mipmap = map;
    ++buffer_generation;

    // A grid without voxels has no blocks: the share is 0/0 and printed as such.
    const float percentage = static_cast<float>(solid) * 100.0f / static_cast<float>(blocks);
    std::printf("the mipmap contains %d air and %d solid voxels\n\t(solid voxel percentage=%f%%)\n",
                static_cast<int>(air), static_cast<int>(solid), static_cast<double>(percentage));
    std::printf("mem usage: full-detail=%d KB, mipmap=%d KB\n", (dim_x * dim_y * 4u * dim_z) >> 10,
                (bx * by * 4u * bz) >> 10);
}

void release_derived_data()
{
    release_gradients();
    release_mipmap();
    mipmap_blocks_x = mipmap_blocks_y = mipmap_blocks_z = 0;
}
