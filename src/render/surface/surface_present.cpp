#include "render/surface/surface_present.h"

#include "common/frame.h"
#include "common/settings.h"
#include "render/core/present.h"

void present_surface_pass(const RenderImage& image, uint32_t generation, PresentRule rule)
{
    if (buffer_generation != generation) return;
    if (!render_to_file && cutting_view_mode == CUTTING_VIEW_ABSTRACT) return;
    if (rule == PresentRule::always)
        present_image(image);
    else
        present_unless_changed(image);
}
