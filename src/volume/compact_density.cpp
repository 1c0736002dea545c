#include "volume/compact_density.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/tracing.h"
#include "volume/grid.h"

namespace {

uint16_t* bricks = nullptr;
size_t bricks_bytes = 0;
const VoxelWord* bricks_source = nullptr;
uint32_t bricks_dim[3] = {0, 0, 0};

// Fills every brick, apron and padding included, so no value is left unset.
// Each grid row along y is read once into `row`, padded with its last value
// up to the apron of the last brick, and cut into the bricks of its column.
void fill_bricks(uint16_t* out, const VoxelWord* grid, const uint32_t dim[3], const uint32_t count[3],
                 uint16_t* row)
{
    const auto clamp = [](uint32_t v, uint32_t extent) { return v < extent ? v : extent - 1; };
    const uint32_t padded = block_start(count[1]) + BRICK_APRON;
    for (uint32_t bx = 0; bx < count[0]; ++bx)
        for (uint32_t bz = 0; bz < count[2]; ++bz) {
            uint16_t* line = out + (static_cast<size_t>(bx) * count[2] + bz) * count[1] * BRICK_VALUES;
            for (uint32_t lx = 0; lx < BRICK_EDGE; ++lx)
                for (uint32_t lz = 0; lz < BRICK_EDGE; ++lz) {
                    const uint32_t x = clamp(block_start(bx) + lx, dim[0]);
                    const uint32_t z = clamp(block_start(bz) + lz, dim[2]);
                    const size_t base = grid_order_index(x, 0, z, dim[1], dim[2]);
                    for (uint32_t y = 0; y < dim[1]; ++y)
                        row[y] = static_cast<uint16_t>(voxel_density(load_voxel(grid, base + y)));
                    std::fill(row + dim[1], row + padded, row[dim[1] - 1]);
                    const size_t at = lx * BRICK_AXIS_STEP[0] + lz * BRICK_AXIS_STEP[2];
                    for (uint32_t by = 0; by < count[1]; ++by) {
                        const uint16_t* from = row + block_start(by);
                        std::copy(from, from + BRICK_EDGE, line + by * BRICK_VALUES + at);
                    }
                }
            for (uint32_t by = 0; by < count[1]; ++by) {
                uint16_t* brick = line + by * BRICK_VALUES;
                std::fill(brick + BRICK_CUBE_VALUES, brick + BRICK_VALUES, uint16_t{0});
            }
        }
}

}  // namespace

void release_compact_density()
{
    DataWriteScope write{TracedData::derived};
    uint16_t* old = bricks;
    bricks = nullptr;
    bricks_bytes = 0;
    bricks_source = nullptr;
    bricks_dim[0] = bricks_dim[1] = bricks_dim[2] = 0;
    std::free(old);
}

void build_compact_density(const VoxelWord* grid, uint32_t dx, uint32_t dy, uint32_t dz)
{
    DataWriteScope write{TracedData::derived};
    // Whatever happens below, the old copy no longer describes any grid.
    bricks_source = nullptr;
    bricks_dim[0] = bricks_dim[1] = bricks_dim[2] = 0;
    if (!grid || dx == 0 || dy == 0 || dz == 0) {
        release_compact_density();
        return;
    }
    const uint32_t count[3] = {blocks_along(dx), blocks_along(dy), blocks_along(dz)};
    size_t n = 0;
    size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(count[0]), static_cast<size_t>(count[1]), &n) ||
        __builtin_mul_overflow(n, static_cast<size_t>(count[2]), &n) ||
        __builtin_mul_overflow(n, BRICK_VALUES * sizeof(uint16_t), &bytes) ||
        bytes > static_cast<size_t>(PTRDIFF_MAX)) {
        release_compact_density();
        return;
    }
    std::vector<uint16_t> row;
    try {
        row.resize(block_start(static_cast<size_t>(count[1])) + BRICK_APRON);
    } catch (const std::bad_alloc&) {
        release_compact_density();
        return;
    }
    // A copy of the same size (a cut or blur of the same grid) is rewritten
    // where it lies: its pages are already there.
    if (bytes != bricks_bytes) {
        release_compact_density();
        // Bricks are whole cache lines: aligned, a cell's corners touch the
        // fewest lines.
        auto* fresh = static_cast<uint16_t*>(std::aligned_alloc(BRICK_ALIGNMENT, bytes));
        if (!fresh) return;
        advise_huge_pages(fresh, bytes);
        bricks = fresh;
        bricks_bytes = bytes;
    }
    const uint32_t dim[3] = {dx, dy, dz};
    fill_bricks(bricks, grid, dim, count, row.data());
    bricks_source = grid;
    bricks_dim[0] = dx;
    bricks_dim[1] = dy;
    bricks_dim[2] = dz;
}

DensityBricks compact_density_for(const VoxelWord* grid, uint32_t dx, uint32_t dy, uint32_t dz)
{
    DensityBricks out;
    if (!bricks || !grid || grid != bricks_source || dx != bricks_dim[0] || dy != bricks_dim[1] ||
        dz != bricks_dim[2])
        return out;
    out.values = bricks;
    out.bricks_y = blocks_along(dy);
    out.bricks_z = blocks_along(dz);
    return out;
}
