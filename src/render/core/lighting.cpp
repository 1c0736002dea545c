#include "render/core/lighting.h"

#include "common/frame.h"

Vec3 half_vector_for(Vec3 view)
{
    return normalize_floor({light_dir[0] + view.x, light_dir[1] + view.y, light_dir[2] + view.z});
}

Vec3 update_hit_view(Vec3 ray_dir)
{
    const Vec3 view = normalize_floor(ray_dir);
    const Vec3 half = half_vector_for(view);
    view_dir[0] = view.x;
    view_dir[1] = view.y;
    view_dir[2] = view.z;
    half_vector[0] = half.x;
    half_vector[1] = half.y;
    half_vector[2] = half.z;
    return half;
}

void update_frame_view()
{
    update_hit_view({ifor[0], ifor[1], ifor[2]});
}
