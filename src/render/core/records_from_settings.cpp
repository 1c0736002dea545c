// The records the core modes' rays read, built from a pass context's copy of
// the settings on the main thread, once per context, before its workers
// start. SettingsSnapshot::get finds a value by the global's address, so
// these builders are the render code that names settings; the rays, which
// may run on a worker, read only what they build.
#include "common/settings.h"
#include "render/core/lighting.h"
#include "render/core/march_cell.h"
#include "render/core/pass_context.h"
#include "render/core/preview.h"
#include "render/firsthit/cuberille.h"
#include "render/firsthit/firsthit_kernels.h"
#include "render/firsthit/firsthit_rays.h"
#include "render/firsthit/firsthit_shading.h"
#include "render/firsthit/toon_pencil.h"

Light light_from(const SettingsSnapshot& s)
{
    return {{s.get(light_dir[0]), s.get(light_dir[1]), s.get(light_dir[2])},
            s.get(ambient_factor),
            s.get(diffuse_factor),
            s.get(specular_factor),
            s.get(phong_exponent),
            s.get(light_color),
            s.get(use_occlusion) != 0};
}

SurfaceStyle style_from(const SettingsSnapshot& s)
{
    return {s.get(toon_shading) != 0, s.get(pencil_sketch) != 0, s.get(use_occlusion) != 0,
            s.get(light_color)};
}

MarchSettings march_settings(const SettingsSnapshot& s)
{
    const float distance = s.get(sample_distance);
    return {distance, march_sample_limit(s.get(max_ray_steps), distance), s.get(faint_whisps) != 0};
}

bool pre_shading_chosen()
{
    return pre_shading != 0;
}

PreviewSettings preview_settings(const SettingsSnapshot& s)
{
    return {s.get(preview_tolerance), s.get(preview_min_block), s.get(preview_min_block_surface),
            s.get(preview_min_block_cuberille)};
}

CuberilleSettings cuberille_settings(const SettingsSnapshot& s)
{
    return {s.get(max_ray_steps), s.get(cuberille_light_model)};
}

FirstHitWalkRays first_hit_walk_rays(const PassContext& ctx)
{
    const SettingsSnapshot& s = ctx.settings;
    FirstHitWalkRays r{};
    r.iso = s.get(isovalue);
    r.nearest = s.get(interpolation) == 0;
    r.steps = s.get(max_ray_steps);
    r.face_shade = s.get(cuberille_light_model) != 0;
    r.shading = shading_from(s, ctx.colors);
    r.grid = ctx.colors ? ctx.grid : GridView{};
    r.ready = r.grid.voxels != nullptr && (r.nearest || r.grid.gradients != nullptr);
    // No voxels, nothing to skip: no isovalue table is made for them.
    r.skipping = r.grid.voxels ? ctx.skip->isovalue(r.iso).apply(r.grid) : r.grid;
    r.origin = ray_origin(ctx.camera());
    return r;
}

FirstHitLook first_hit_look(const SettingsSnapshot& s)
{
    return {s.get(edge_detection) != 0, s.get(pencil_sketch) != 0, s.get(paper_offset_x),
            s.get(paper_offset_y)};
}

FirstHitSurfaces first_hit_surfaces(const SettingsSnapshot& s)
{
    FirstHitSurfaces f{};
    f.iso = s.get(isovalue);
    for (int k = 0; k < EXTRA_SURFACES; ++k) {
        f.extra_on[k] = s.get(extra_surface_enabled[k]) != 0;
        f.extra_iso[k] = s.get(extra_surface_isovalue[k]);
    }
    return f;
}
