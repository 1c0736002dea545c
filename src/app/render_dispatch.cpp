#include "app/render_dispatch.h"

#include <cstring>

#include "common/frame.h"
#include "render/core/render.h"
#include "render/projection/projection.h"
#include "views/slice_view.h"
#include "volume/grid.h"

bool is_3d_mode(int32_t mode)
{
    return mode == 0 || mode == 2 || mode == 4 || mode == 6 || mode == 8 || mode == 10;
}

bool refinement_waits_after_double_click(int32_t mode)
{
    return mode == 4 || mode == 6 || mode == 8 || mode == 10;
}

bool refinement_stops_for_color_dialog(int32_t mode, int32_t interp)
{
    if (mode == 8 || mode == 10) return true;
    return interp == 2 && is_3d_mode(mode) && mode != 0;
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
        case 0:
            render_cuberille_preview(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case 2:
            render_firsthit_preview(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case 4:
            render_mip_preview(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case 6:
            render_avg_preview(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case 12:
            render_slice(&render_image, volume);
            return true;
        default:
            return false;
    }
}

bool render_refinement(int32_t mode, int32_t interp)
{
    switch (mode) {
        case 0:
            render_cuberille_refine(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case 2:
            if (interp == 2) {
                clear_render_image();
                render_firsthit_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
            } else {
                render_firsthit_refine(&render_image, volume, ipos, ifor, iup, istr);
            }
            return true;
        case 4:
            // Both refinements build on the preview's image: no clearing.
            if (interp > 1)
                render_mip_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
            else
                render_mip_refine(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        case 6:
            if (interp > 1)
                render_avg_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
            else
                render_avg_refine(&render_image, volume, ipos, ifor, iup, istr);
            return true;
        default:
            return false;
    }
}

// The abstract view of the cutting geometry is not part of this build yet.
bool render_cutting_view()
{
    return false;
}
