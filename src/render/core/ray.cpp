/*
 * Sets up the rays of a 3D render: the direction of pixel (0, 0), the steps between pixels,
 * whether the eye lies in the volume box, and where a ray from outside enters that box. ray_origin
 * takes a snapshot of the camera position, the inside test and the box extents once per render.
 * Each ray then finds its start from that snapshot and no longer reads the global extents.
 */
#include "render/core/ray.h"

#include <cmath>

#include "common/frame.h"
#include "volume/grid.h"

void first_pixel_dir(const Camera& camera, float out[3])
{
    for (int a = 0; a < 3; ++a)
        out[a] = (camera.forward[a] - camera.strafe[a] * half_width) - camera.up[a] * half_height;
}

void pixel_spacing_step(const float axis[3], float spacing, float out[3])
{
    const float k = spacing * pixel_step;
    for (int a = 0; a < 3; ++a) out[a] = k * axis[a];
}

bool camera_inside_volume(const float pos[3])
{
    const float dims[3] = {static_cast<float>(dim_x), static_cast<float>(dim_y), static_cast<float>(dim_z)};
    for (int a = 0; a < 3; ++a)
        if (!(pos[a] >= 0.0f && pos[a] <= dims[a])) return false;
    return true;
}

int ray_enter_box(const float dir[3], const float origin[3], float entry[3])
{
    const uint32_t dims[3] = {dim_x, dim_y, dim_z};
    return ray_enter_box(dir, origin, dims, entry);
}

// best begins at the sentinel `none` and only an accepted face can lower it, so the result is 1
// exactly when some face replaced it.
int ray_enter_box(const float dir[3], const float origin[3], const uint32_t dims[3], float entry[3])
{
    constexpr float none = 4194304.0f;
    float best = none;
    for (int a = 0; a < 3; ++a) {
        // b and c are the other two axes: a=0 gives (1, 2), a=1 gives (0, 2), a=2 gives (0, 1).
        const int b = a == 0 ? 1 : 0;
        const int c = a == 2 ? 1 : 2;
        const float da = static_cast<float>(dims[a]);
        float lambda;
        float face;
        float plane;
        // A flat axis would put its plane at an infinite parameter, where no
        // crossing lies within the other two ranges: it offers no face.
        if (dir[a] == 0.0f) continue;
        if (dir[a] >= 0.0f && origin[a] < 0.0f) {
            lambda = -origin[a] / dir[a];
            face = 0.0f;
            plane = 0.0f;
        } else if (dir[a] < 0.0f && origin[a] >= da) {
            // Enters on the far voxel layer, so the start voxel is dim - 1;
            // the distance still counts to the box face itself.
            lambda = ((da - origin[a]) - 1.0f) / dir[a];
            face = static_cast<float>(dims[a] - 1u);
            plane = da;
        } else {
            continue;
        }
        const float pb = lambda * dir[b] + origin[b];
        const float pc = lambda * dir[c] + origin[c];
        // Inclusive bounds, so a crossing on an edge or corner counts; a NaN coordinate fails
        // every compare and is rejected.
        if (!(pb >= 0.0f && pb <= static_cast<float>(dims[b]) && pc >= 0.0f &&
              pc <= static_cast<float>(dims[c])))
            continue;
        // The distance runs to the face plane itself (dim_a for the far face), not to entry[a],
        // which is dim_a - 1 there.
        const float ea = origin[a] - plane;
        const float eb = origin[b] - pb;
        const float ec = origin[c] - pc;
        const float dist = std::sqrt((ea * ea + eb * eb) + ec * ec);
        // A strict compare lets the earlier axis keep a tie.
        if (dist < best) {
            best = dist;
            entry[a] = face;
            entry[b] = pb;
            entry[c] = pc;
        }
    }
    return best != none ? 1 : 0;
}

RayOrigin ray_origin(const Camera& camera)
{
    RayOrigin o;
    o.inside = camera_inside_volume(camera.pos);
    for (int a = 0; a < 3; ++a) o.eye[a] = camera.pos[a];
    o.dim[0] = dim_x;
    o.dim[1] = dim_y;
    o.dim[2] = dim_z;
    return o;
}
