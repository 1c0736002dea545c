// The record the projections' rays read, built from a pass context's copy of
// the settings on the main thread, once per context, before its workers
// start: the only projection code that names settings.
#include "common/settings.h"
#include "render/core/march_cell.h"
#include "render/core/pass_context.h"
#include "render/projection/projection_frame.h"

ProjectionRays projection_rays(const PassContext& ctx)
{
    const SettingsSnapshot& s = ctx.settings;
    const GridView whole = projection_view(ctx);
    const MarchSettings march = march_settings(s);
    ProjectionRays r{whole.voxels ? ctx.skip->projection() : OpacityBlocks(),
                     {},
                     {},
                     ray_origin(ctx.camera()),
                     s.get(interpolation) == 0,
                     s.get(max_ray_steps),
                     march.distance,
                     march.sample_limit,
                     march.faint};
    r.grid = r.skip.apply(whole);
    r.groups = r.skip.groups(r.grid);
    return r;
}
