// Start-up and the main loop: one iteration pumps the panel, polls the render
// window, loads a chosen volume, then draws a preview or refines the last one.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "volume/grid.h"  // volume_diagonal, volume_diagonal_sq

constexpr size_t VOLUME_FILENAME_SIZE = 4096;

extern int32_t refine_pending;                      // 1 after a 3D preview until its refinement returns
extern char volume_filename[VOLUME_FILENAME_SIZE];  // the volume last loaded, put back into the chooser

// Defaults, banner, render window, panel, cutting defaults, view geometry,
// slice camera and start camera.
void start_viewer(int argc, char** argv);
// One pass of the main loop.
void main_loop_iteration();
// Start-up, then the main loop; ends only through cleanup_and_exit.
[[noreturn]] void run_viewer(int argc, char** argv);

// The load sequence of a volume file chosen in the panel (the main loop runs
// it when volume_file_chosen is set).
void load_chosen_volume();
// Loads `name` with the reader its suffix selects and rebuilds everything
// derived from the grid. False, with the previous volume, derived data,
// camera, slices and panel untouched, when the file is refused.
bool load_volume_file(const char* name);

// sqrt(dx^2 + dy^2 + dz^2), the sum taken in 64 bits.
float volume_diagonal_of(uint32_t dx, uint32_t dy, uint32_t dz);

// Cutting plane and sphere from volume_diagonal and the panel's sliders.
void derive_cutting_geometry();

// What the render step of one iteration does, from the panel's focus, whether
// a volume is loaded, the redraw request, an editor drag, a due refinement,
// the colour dialog and the abstract cutting view. A refinement step may
// still run nothing (the slice view, the hold after a double click); `rest`
// is the idle panel's 2 ms pause without a refinement step, taken while the
// cutting view, which is never refined, is shown.
enum class LoopStep { none, preview, refinement, rest };
LoopStep choose_loop_step(int32_t panel_active, int32_t loaded, int32_t redraw, int32_t drag_in_tf,
                          int32_t pending, int32_t dialog_open, int32_t cutting_view);
// Whether a due refinement of `mode` may run at tick `now`: never for the
// cutting view, and for the projection and surface modes only once more than 350 ms have passed
// since the last double click in the transfer-function editor.
bool refinement_may_run(int32_t mode, uint32_t now);

// "%9.2f sec" of a refinement's duration in milliseconds.
void format_render_time(uint32_t ms, char (&text)[15]);
