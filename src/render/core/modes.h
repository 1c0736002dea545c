// The 3D render modes, one row each: their renderers, when their refinement
// waits or stops, and where the panel shows them. The main loop, Render to
// File, the panel's 3D pages and the benchmarks all read this table, so a new
// mode is one row here and its renderer. The slice view (MODE_SLICES) is not
// a row: it is drawn once per change and never refined.
#pragma once

#include <cstdint>
#include <span>

#include "render/core/ray.h"

// A mode's refinement for one sampling.
struct ModeRefinement {
    RenderFn run;
    bool clears_first;            // colour, depth and flags are zeroed before it runs
    bool stops_for_color_dialog;  // it stops at once while the colour dialog is open
};

struct RenderModeInfo {
    int32_t mode;                  // the render_mode value
    const char* bench_name;        // leads the names of its benchmarks ("mode4")
    bool sampled;                  // its renderers follow `interpolation`; if not, every sampling draws alike
    RenderFn preview;              // for every sampling
    ModeRefinement refinement[3];  // by interpolation: nearest, face-crossing, trilinear
    bool waits_after_double_click;  // refinement held 350 ms after a double click in the editor
    int panel_page;  // page of the panel's 3D notebook; modes sharing one are told apart by its radios
    const char* page_note = nullptr;  // line printed when that page is chosen, or null
};

// Every row, in render_mode order.
std::span<const RenderModeInfo> render_modes();

// The row of `mode`; null for the slice view and for values without a renderer.
const RenderModeInfo* find_render_mode(int32_t mode);

// The refinement of `mode` for `interp` (values above 2 count as trilinear);
// null when the mode has no row.
const ModeRefinement* find_refinement(int32_t mode, uint32_t interp);
