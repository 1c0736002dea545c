#include "app/render_dispatch.h"

#include <cstring>

#include "common/frame.h"
#include "common/settings.h"
#include "render/core/render.h"
#include "render/projection/projection.h"
#include "render/surface/surface.h"
#include "views/cut_view.h"
#include "views/slice_view.h"
#include "volume/grid.h"

bool is_3d_mode(int32_t mode)
{
    return mode == MODE_CUBERILLE || mode == MODE_FIRST_HIT || mode == MODE_MAX_INTENSITY ||
           mode == MODE_AVERAGE || mode == MODE_REGION_BOUNDARY || mode == MODE_CONTOUR;
}

bool refinement_waits_after_double_click(int32_t mode)
{
    return mode == MODE_MAX_INTENSITY || mode == MODE_AVERAGE || mode == MODE_REGION_BOUNDARY ||
           mode == MODE_CONTOUR;
}

bool refinement_stops_for_color_dialog(int32_t mode, int32_t interp)
{
    if (mode == MODE_REGION_BOUNDARY || mode == MODE_CONTOUR) return true;
    return interp == 2 && is_3d_mode(mode) && mode != MODE_CUBERILLE;
}

void clear_render_image()
{
    const size_t n = static_cast<size_t>(render_image.width) * render_image.height;
    if (render_image.color) std::memset(render_image.color, 0, n * sizeof *render_image.color);
    if (render_image.depth) std::memset(render_image.depth, 0, n * sizeof *render_image.depth);
    if (render_image.flags) std::memset(render_image.flags, 0, n * sizeof *render_image.flags);
}

bool render_preview(int32_t mode)
{
    switch (mode) {
        case MODE_CUBERILLE:
            render_cuberille_preview(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case MODE_FIRST_HIT:
            render_firsthit_preview(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case MODE_MAX_INTENSITY:
            render_mip_preview(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case MODE_AVERAGE:
            render_avg_preview(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case MODE_REGION_BOUNDARY:
            render_rbs_preview(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case MODE_CONTOUR:
            render_ics_preview(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case MODE_SLICES:
            render_slice(&render_image, volume);
            return true;
        default:
            return false;
    }
}

bool render_refinement(int32_t mode, int32_t interp)
{
    switch (mode) {
        case MODE_CUBERILLE:
            render_cuberille_refine(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case MODE_FIRST_HIT:
            if (interp == 2) {
                clear_render_image();
                render_firsthit_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
            } else {
                render_firsthit_refine(&render_image, volume, ipos, ifor, iup, istr);
            }
            return true;
        case MODE_MAX_INTENSITY:
            // Both refinements build on the preview's image: no clearing.
            if (interp > 1)
                render_mip_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
            else
                render_mip_refine(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case MODE_AVERAGE:
            if (interp > 1)
                render_avg_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
            else
                render_avg_refine(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case MODE_REGION_BOUNDARY:
            if (interp > 1)
                render_rbs_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
            else
                render_rbs_refine(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case MODE_CONTOUR:
            if (interp > 1)
                render_ics_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
            else
                render_ics_refine(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        default:
            return false;
    }
}

bool render_cutting_view()
{
    render_cut_view(&render_image, volume, ipos, ifor, iup, istr);
    return true;
}
