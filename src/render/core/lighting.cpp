#include "render/core/lighting.h"

#include "common/frame.h"

Vec3 half_vector_for(Vec3 light, Vec3 view)
{
    return normalize_floor({light.x + view.x, light.y + view.y, light.z + view.z});
}

HitView hit_view(Vec3 light, Vec3 ray_dir)
{
    const Vec3 view = normalize_floor(ray_dir);
    return {view, half_vector_for(light, view)};
}

void set_hit_view(const HitView& v)
{
    view_dir[0] = v.view.x;
    view_dir[1] = v.view.y;
    view_dir[2] = v.view.z;
    half_vector[0] = v.half.x;
    half_vector[1] = v.half.y;
    half_vector[2] = v.half.z;
}
