/*
 * Maps render_mode to its renderers through the mode table. Previews and the double-click flag
 * come from find_render_mode; refinements and the colour-dialog stop come from find_refinement,
 * keyed by both mode and interpolation. render_preview checks MODE_SLICES before it looks in the
 * table.
 */
#include "app/render_dispatch.h"

#include <cstring>

#include "common/frame.h"
#include "common/settings.h"
#include "render/core/modes.h"
#include "views/cut_view.h"
#include "views/slice_view.h"
#include "volume/grid.h"

// A mode counts as 3D exactly when the mode table has a row for it.
bool is_3d_mode(int32_t mode)
{
    return find_render_mode(mode) != nullptr;
}

bool refinement_waits_after_double_click(int32_t mode)
{
    const RenderModeInfo* row = find_render_mode(mode);
    return row && row->waits_after_double_click;
}

bool refinement_stops_for_color_dialog(int32_t mode, int32_t interp)
{
    const ModeRefinement* r = find_refinement(mode, static_cast<uint32_t>(interp));
    return r && r->stops_for_color_dialog;
}

void clear_render_image()
{
    // The pixel count is taken in size_t, and each buffer is zeroed only when it is allocated, by
    // the size of its own element type.
    const size_t n = static_cast<size_t>(render_image.width) * render_image.height;
    if (render_image.color) std::memset(render_image.color, 0, n * sizeof *render_image.color);
    if (render_image.depth) std::memset(render_image.depth, 0, n * sizeof *render_image.depth);
    if (render_image.flags) std::memset(render_image.flags, 0, n * sizeof *render_image.flags);
}

bool render_preview(int32_t mode)
{
    if (mode == MODE_SLICES) {
        render_slice(&render_image, volume);
        return true;
    }
    const RenderModeInfo* row = find_render_mode(mode);
    if (!row) return false;
    row->preview(&render_image, volume, ipos, ifor, iup, istr);
    return true;
}

bool render_refinement(int32_t mode, int32_t interp)
{
    const ModeRefinement* r = find_refinement(mode, static_cast<uint32_t>(interp));
    if (!r) return false;
    // A row that asks for it starts from a cleared image instead of drawing over the preview.
    if (r->clears_first) clear_render_image();
    r->run(&render_image, volume, ipos, ifor, iup, istr);
    return true;
}

// The result is always true.
bool render_cutting_view()
{
    render_cut_view(&render_image, volume, ipos, ifor, iup, istr);
    return true;
}
