// What every 3D renderer does before a ray marches: the renderer call, the
// camera, pixel ray directions kept by additions, the eye-inside test and the
// entry of a ray into the volume box.
#pragma once

#include <cstdint>

#include "common/types.h"

// The camera vectors of one renderer call; the renderer never changes them.
// istr steps one column to the right, iup one row down, istr x iup = ifor.
struct Camera {
    const float* pos;
    const float* forward;
    const float* up;
    const float* strafe;
};

// The six arguments every 3D renderer receives. `image` is always
// &render_image; its fields must be read afresh after every pump.
struct RenderCall {
    RenderImage* image;
    const VoxelWord* volume;
    Camera camera;
};

// Every preview and refinement has this signature.
using RenderFn = void (*)(RenderImage* image, const VoxelWord* voxels, const float* pos, const float* forward,
                          const float* up, const float* strafe);

inline RenderCall make_render_call(RenderImage* image, const VoxelWord* voxels, const float* pos,
                                   const float* forward, const float* up, const float* strafe)
{
    return {image, voxels, {pos, forward, up, strafe}};
}

// Direction of pixel (0, 0): (ifor - istr*half_width) - iup*half_height per
// component, in single precision, from the current view geometry.
void first_pixel_dir(const Camera& camera, float out[3]);

// fl(fl(spacing * pixel_step) * axis[a]): the step between pixels `spacing`
// apart along `axis` (istr or iup). Every power-of-two spacing gives exactly
// the scaled unit step, so level and half steps of the preview agree with it.
void pixel_spacing_step(const float axis[3], float spacing, float out[3]);

inline void add3(float a[3], const float b[3])
{
    a[0] = a[0] + b[0];
    a[1] = a[1] + b[1];
    a[2] = a[2] + b[2];
}

// The eye is inside when 0 <= ipos[a] <= dim_a on all axes (float compares,
// both ends inclusive; NaN is outside). Decided once per render.
bool camera_inside_volume(const float pos[3]);

// Entry of a ray from an origin outside the box through the nearest face that
// faces the origin: plane 0 when dir[a] >= 0 and origin[a] < 0, plane dim_a - 1
// when dir[a] < 0 and origin[a] >= dim_a (distance measured to plane dim_a).
// The other two coordinates must lie in [0, dim] inclusive; ties keep the
// earlier axis. Returns 1 and writes `entry` when a face is accepted, else 0
// and leaves `entry` alone. Reads only dim_x, dim_y, dim_z.
int ray_enter_box(const float dir[3], const float origin[3], float entry[3]);
// The same for a box of extents `dims`.
int ray_enter_box(const float dir[3], const float origin[3], const uint32_t dims[3], float entry[3]);

// Where the rays of one render start, decided once per render (or per pass
// context), with the grid's extents then: its rays read no global.
struct RayOrigin {
    bool inside;
    float eye[3];
    uint32_t dim[3];
};
RayOrigin ray_origin(const Camera& camera);

// The start point S of one ray: the eye when it is inside the box, else the
// box entry along `dir`. False on a box miss (nothing written).
inline bool ray_start(const RayOrigin& origin, const float dir[3], float start[3])
{
    if (origin.inside) {
        start[0] = origin.eye[0];
        start[1] = origin.eye[1];
        start[2] = origin.eye[2];
        return true;
    }
    return ray_enter_box(dir, origin.eye, origin.dim, start) != 0;
}
