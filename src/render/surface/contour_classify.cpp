#include "render/surface/contour_classify.h"

#include "volume/grid.h"

ContourSurfaces current_contour_surfaces()
{
    ContourSurfaces cs{};
    cs.iso = isovalue.load(std::memory_order_relaxed);
    cs.thickness = ics_thickness;
    cs.iso_opacity = tf_opacity ? load_opacity(tf_opacity, cs.iso < 4095u ? cs.iso : 4095u) : 0.0f;
    cs.correction = ics_alpha_correction != 0;
    cs.modified = ics_modified_classification != 0;
    cs.distance = sample_distance;
    for (int k = 0; k < EXTRA_SURFACES; ++k) {
        if (!extra_surface_enabled[k]) continue;
        cs.extra_iso[cs.extra_count] = extra_surface_isovalue[k];
        cs.extra_thickness[cs.extra_count] = extra_surface_thickness[k];
        ++cs.extra_count;
    }
    return cs;
}
