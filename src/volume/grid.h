// The voxel grid, its histogram and the transfer-function tables.
// Replaced by loads and edits on the main thread (the shadow worker is stopped
// first); every replacement moves buffer_generation (through set_extents).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/tracing.h"
#include "common/types.h"

// dim_x * dim_y * dim_z words; null before the first load. A read-only view
// (common/tracing.h): writable_grid hands the words to a writer holding a
// DataWriteScope.
extern const VoxelWord* const& volume;
// The grid's extents, read-only like its words: replace_grid and release_grid
// set them with the words, set_extents alone.
extern const uint32_t& dim_x;
extern const uint32_t& dim_y;
extern const uint32_t& dim_z;
extern int32_t volume_loaded;  // 1 from the first successful load on
// sqrt(dim_x^2 + dim_y^2 + dim_z^2) of the last load, and its square; 0 before
// the first. The cutting geometry is scaled by it.
extern float volume_diagonal;
extern float volume_diagonal_sq;

extern uint32_t histogram[TF_SIZE];  // sample counts by density
extern uint32_t histogram_max;       // largest count in bins 500..4095, at least 1

// Read-only views (common/tracing.h); writable_tf_colors / writable_tf_opacity
// hand out the tables to a writer holding a DataWriteScope.
extern const uint32_t* const& tf_colors;  // TF_SIZE colours 0x00RRGGBB by density
extern const float* const& tf_opacity;    // TF_SIZE opacities 0..1; shared with the shadow worker

// The tables to write, null before ensure_tf_tables. tf_opacity entries are
// still stored with store_opacity: the shadow worker reads them meanwhile.
uint32_t* writable_tf_colors(DataWriteScope& scope);
float* writable_tf_opacity(DataWriteScope& scope);

// Voxel (x, y, z) of a grid with extents ny along y and nz along z lies at
// (x * nz + z) * ny + y: y fastest, then z, then x. Every grid of the program
// is laid out so.
inline size_t grid_order_index(uint32_t x, uint32_t y, uint32_t z, uint32_t ny, uint32_t nz)
{
    return (static_cast<size_t>(x) * nz + z) * ny + y;
}

// Index of voxel (x, y, z) in the current grid.
inline size_t voxel_index(uint32_t x, uint32_t y, uint32_t z)
{
    return grid_order_index(x, y, z, dim_y, dim_z);
}

// The grid to write. Words are still stored with store_voxel: the shadow
// worker may run beside the writer.
VoxelWord* writable_grid(DataWriteScope& scope);
// Sets the extents alone, the words left as they are: extents that disagree
// with the words are a claim the writer answers for. New extents end a pass
// part-way through (the scope marks the grid replaced).
void set_extents(DataWriteScope& scope, uint32_t dx, uint32_t dy, uint32_t dz);

// Recomputes histogram_max from histogram.
void update_histogram_max();

// Installs a new grid (allocated with new[]) with its extents, releasing the
// old one, and moves buffer_generation. The caller stops the shadow worker first.
void replace_grid(VoxelWord* grid, uint32_t dx, uint32_t dy, uint32_t dz);
// Releases the grid; extents become 0. Safe to call twice.
void release_grid();

// Asks the kernel to back the whole 2 MiB pages inside [p, p + bytes) with
// huge pages. Call it on a fresh allocation before its first write: a grid or
// a gradient array of a 256^3 volume otherwise takes tens of thousands of page
// faults, which cost far more than the arithmetic that fills it.
void advise_huge_pages(void* p, size_t bytes);

// Allocates tf_colors and tf_opacity (TF_SIZE entries each, zeroed) unless they
// exist; they then live until the exit. False, with nothing changed, when
// memory runs out.
bool ensure_tf_tables();
// Releases both tables (set to null first). Safe to call twice.
void release_tf_tables();
