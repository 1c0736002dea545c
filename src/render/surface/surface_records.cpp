// The records the surface modes' rays read, built from a pass context's copy
// of the settings on the main thread, once per context, before its workers
// start: the only surface code that names settings.
#include "common/settings.h"
#include "render/core/lighting.h"
#include "render/core/pass_context.h"
#include "render/surface/contour_classify.h"
#include "render/surface/surface_trilinear_kernel.h"
#include "render/surface/surface_walk.h"

SurfaceWalkParams surface_walk_params(const SettingsSnapshot& s, Vec3 half, bool correction,
                                      const float* opacity)
{
    SurfaceWalkParams p{};
    p.half = half;
    p.occlusion = s.get(use_occlusion) != 0;
    p.dependency = s.get(rbs_gradient_dependency);
    p.correction = correction;
    p.iso = s.get(isovalue);
    p.thickness = s.get(ics_thickness);
    p.iso_opacity = opacity ? load_opacity(opacity, p.iso < 4095u ? p.iso : 4095u) : 0.0f;
    p.light = light_from(s);
    return p;
}

SurfaceWalkRays surface_walk_rays(const PassContext& ctx, bool correction)
{
    const SettingsSnapshot& s = ctx.settings;
    const float* h = ctx.frame.half_vector;
    SurfaceWalkRays r{};
    r.par = surface_walk_params(s, {h[0], h[1], h[2]}, correction, ctx.opacity);
    r.nearest = s.get(interpolation) == 0;
    r.max_steps = s.get(max_ray_steps);
    r.faint = s.get(faint_whisps) != 0;
    // A sample of opacity 0 changes nothing: blocks that hold none other are
    // crossed like air.
    r.grid = ctx.colors && ctx.opacity ? ctx.skip->opacity().apply(ctx.grid) : GridView{};
    r.origin = ray_origin(ctx.camera());
    return r;
}

SurfaceWalkRays surface_refine_rays(const PassContext& ctx, SurfaceMode mode)
{
    return surface_walk_rays(ctx,
                             mode == SurfaceMode::boundary && ctx.settings.get(rbs_alpha_correction) != 0);
}

ContourSurfaces contour_surfaces_from(const SettingsSnapshot& s, const float* opacity)
{
    ContourSurfaces cs{};
    cs.iso = s.get(isovalue);
    cs.thickness = s.get(ics_thickness);
    cs.iso_opacity = opacity ? load_opacity(opacity, cs.iso < 4095u ? cs.iso : 4095u) : 0.0f;
    cs.correction = s.get(ics_alpha_correction) != 0;
    cs.modified = s.get(ics_modified_classification) != 0;
    cs.distance = s.get(sample_distance);
    for (int k = 0; k < EXTRA_SURFACES; ++k) {
        if (!s.get(extra_surface_enabled[k])) continue;
        cs.extra_iso[cs.extra_count] = s.get(extra_surface_isovalue[k]);
        cs.extra_thickness[cs.extra_count] = s.get(extra_surface_thickness[k]);
        ++cs.extra_count;
    }
    return cs;
}

BoundaryClassifier BoundaryClassifier::from(const SettingsSnapshot& s, const float* opacity)
{
    return {s.get(rbs_gradient_dependency), s.get(rbs_modified_classification) != 0,
            s.get(rbs_alpha_correction) != 0, s.get(sample_distance), opacity};
}
