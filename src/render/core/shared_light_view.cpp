// The hit view of the shared light: frame state the main thread sets before a
// preview and, in pixel order, from the hits a pass puts. Only the main thread
// calls these, so they may read the light setting itself.
#include "common/frame.h"
#include "common/settings.h"
#include "render/core/lighting.h"

Vec3 half_vector_for(Vec3 view)
{
    return half_vector_for({light_dir[0], light_dir[1], light_dir[2]}, view);
}

Vec3 update_hit_view(Vec3 ray_dir)
{
    const HitView v = hit_view({light_dir[0], light_dir[1], light_dir[2]}, ray_dir);
    set_hit_view(v);
    return v.half;
}

void update_frame_view()
{
    update_hit_view({ifor[0], ifor[1], ifor[2]});
}
