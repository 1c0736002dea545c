// The occlusion field of the voxel words (bits 16-31, light factor 0..255):
// its reset after loads, the shadow worker that marches from every dense voxel
// toward the light, and Blur Shadows.
//
// Shared with the shadow worker (atomic; voxel words and tf_opacity entries go
// through load_voxel/store_voxel/load_opacity): the four globals below.
// Everything that writes densities or occlusion, releases or replaces the
// grid, or changes shadow_type or shadow_stepsize calls stop_occlusion_thread()
// first.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/types.h"

struct SDL_Thread;

extern SDL_Thread* occlusion_thread;                   // main thread only; null when none to join
extern std::atomic<int32_t> occlusion_thread_running;  // 1 from the start until the worker's body ends
extern std::atomic<int32_t> occlusion_abort;           // 1 only while a stop is in progress
extern std::atomic<float> occlusion_progress;          // 0..1, z / dim_z of the slice being marched

// Writes `value` into bits 16-31 of every voxel word (after a load: 128).
void reset_voxel_occlusion(uint16_t value);

// Stops a running worker, then starts one on the current grid with the
// current light_dir and shadow_stepsize. Prints "started shadow-calc thread".
// Returns false, starting nothing, while an edit is part-way through the grid
// (grid_edit_in_progress), before any load, or when the thread cannot be
// created. A caller may hold a DataActionGuard meanwhile.
bool start_occlusion_thread();
// The worker's body; `arg` is the run's parameters as start_occlusion_thread
// took them, or null to take them from the globals now (main thread only).
// Returns 0.
int occlusion_thread_main(void* arg);
// When a worker has been started and not yet joined: asks it to stop, joins
// it and clears the request. Otherwise does nothing.
void stop_occlusion_thread();

// Light factor of voxel (x, y, z) for the march step `step` (voxels per step,
// toward the light), with the current shadow_type, isovalue and tf_opacity.
uint32_t occlusion_light_factor(uint32_t x, uint32_t y, uint32_t z, const float step[3]);

// Blur Shadows: 3x3x3 box mean of the occlusion field; voxels within two
// layers of a face end 0. Shows progress on ProgressBar::blur_shadow and pumps
// once per slice while extracting. Returns false, changing nothing, while
// another edit is part-way through the grid. Out of memory ends the program
// with status 1.
bool blur_occlusion();
