// What follows a change of the grid, in the order the rest of the program
// relies on: after a load, the shadows start again and the derived data are
// built; after an edit of the densities (cut, Blur Data), the histogram's
// maximum, the editor surface and the derived data are rebuilt and a redraw is
// requested. Main thread; the shadow worker must be stopped first.
#pragma once

#include <cstdint>

// The rebuild step just completed, for a caller that reports progress or lets
// the toolkit breathe between the long steps.
enum class RebuildStage : uint8_t { editor_redrawn, gradients_built, block_map_built };
using RebuildProgress = void (*)(RebuildStage done);

// After a reader installed a new grid: every voxel's occlusion back to
// half-lit (128), then gradients and the block map.
void finish_volume_load();

// After an edit of the grid's densities: histogram_max, the editor surface,
// gradients, the block map, then refresh. `progress`, when given, runs after
// each of the three stages; a toolkit pump inside it may run any handler, so
// the data it sees between stages are only partly rebuilt.
void rebuild_after_grid_edit(RebuildProgress progress = nullptr);
