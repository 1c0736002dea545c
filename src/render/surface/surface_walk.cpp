#include "render/surface/surface_walk.h"

#include "common/frame.h"
#include "common/settings.h"

SurfaceWalkParams current_surface_walk_params(bool correction)
{
    SurfaceWalkParams p{};
    p.half = {half_vector[0], half_vector[1], half_vector[2]};
    p.occlusion = use_occlusion != 0;
    p.dependency = rbs_gradient_dependency;
    p.correction = correction;
    p.iso = isovalue.load(std::memory_order_relaxed);
    p.thickness = ics_thickness;
    p.iso_opacity = tf_opacity ? load_opacity(tf_opacity, p.iso < 4095u ? p.iso : 4095u) : 0.0f;
    return p;
}
