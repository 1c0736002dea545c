#include "views/slice_camera.h"

#include <cmath>

#include "common/frame.h"
#include "common/settings.h"
#include "volume/grid.h"

namespace {

float length3(const float v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// v / max(|v|, 0.001). The squares are summed in float but the root and the
// quotients are taken in double and rounded once, so a unit vector built from
// two components of sqrt(1/2) keeps exactly that value instead of drifting by
// one unit in the last place.
void normalize_into(const float v[3], float out[3])
{
    double l = std::sqrt(static_cast<double>(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    if (l < 0.001) l = 0.001;
    out[0] = static_cast<float>(v[0] / l);
    out[1] = static_cast<float>(v[1] / l);
    out[2] = static_cast<float>(v[2] / l);
}

void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void copy3(const float from[3], float to[3])
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// Volume centre with integer halves of the extents.
void volume_centre(float c[3])
{
    c[0] = static_cast<float>(dim_x / 2);
    c[1] = static_cast<float>(dim_y / 2);
    c[2] = static_cast<float>(dim_z / 2);
}

// Eye on the volume centre's side of the plane, pulled back along dir.
void recentre_eye(const float dir[3], float distance)
{
    float c[3];
    volume_centre(c);
    for (int i = 0; i < 3; ++i) slice_origin[i] = c[i] - distance * dir[i];
}

int dominant_axis(const float n[3])
{
    const float ax = std::fabs(n[0]);
    const float ay = std::fabs(n[1]);
    const float az = std::fabs(n[2]);
    if (az > ay && az > ax) return 2;
    if (ay > ax) return 1;
    return 0;
}

}  // namespace

void update_slice_camera()
{
    if (std::fabs(slice_normal[0]) < 0.005f && std::fabs(slice_normal[1]) < 0.005f &&
        std::fabs(slice_normal[2]) < 0.005f) {
        slice_normal[0] = 1.0f;
        slice_normal[1] = 0.0f;
        slice_normal[2] = 0.0f;
    }
    // A NaN component slips past the test above, and a huge one makes the
    // length overflow to infinity (normalising to zero): neither gives a plane.
    const float len = length3(slice_normal);
    if (!std::isfinite(len) || len < 0.001f) return;

    float n[3];
    normalize_into(slice_normal, n);
    copy3(n, slice_normal);
    copy3(n, slice_dir);
    recentre_eye(n, slice_plane_d + slice_zoom);

    // h joins the plane points whose two other coordinates are both +1 and both -1.
    const int dom = dominant_axis(n);
    const int a = dom == 0 ? 1 : 0;
    const int b = dom == 2 ? 1 : 2;
    float h[3];
    h[a] = 2.0f;
    h[b] = 2.0f;
    h[dom] = (-slice_plane_d - n[a] - n[b]) / n[dom] - (-slice_plane_d + n[a] + n[b]) / n[dom];

    float u[3], t[3];
    normalize_into(h, u);
    cross(n, u, t);
    normalize_into(t, slice_up);
    cross(slice_up, n, t);
    normalize_into(t, slice_right);

    copy3(slice_origin, ipos);
    copy3(slice_dir, ifor);
    copy3(slice_up, iup);
    copy3(slice_right, istr);
}

void move_slice_camera(float delta)
{
    if (slice_recenter != 0) {
        float dir[3];
        copy3(slice_dir, dir);
        recentre_eye(dir, slice_zoom + slice_plane_d);
    } else {
        for (int i = 0; i < 3; ++i) slice_origin[i] -= delta * slice_dir[i];
    }
    copy3(slice_origin, ipos);
}

void reset_slice_settings()
{
    slice_plane_d = 0.0f;
    slice_orientation = 0;
    slice_recenter = 1;
    slice_filter = 1;
    slice_x = dim_x / 2;
    slice_y = dim_y / 2;
    slice_z = dim_z / 2;
    slice_zoom = 256.0f;
}

void reset_slice_camera()
{
    slice_normal[0] = 1.0f;
    slice_normal[1] = 0.0f;
    slice_normal[2] = 0.0f;
    update_slice_camera();
}

double slice_slider_value(uint32_t index, uint32_t extent)
{
    const uint32_t divisor = extent - 1u;
    if (divisor == 0) return 1.0;
    return (static_cast<double>(index) + 0.5) / static_cast<double>(divisor);
}
