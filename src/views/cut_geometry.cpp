#include "views/cut_geometry.h"

#include <cmath>

#include "common/settings.h"
#include "common/vec3_ops.h"
#include "volume/grid.h"

int32_t eye_inside_volume = 0;

namespace {

// One face of the box: its axis, whether it is the far plane (at the extent),
// and its number.
struct BoxFace {
    int axis;
    bool at_extent;
    int number;
};

// The order in which faces are tried decides ties at edges and corners.
constexpr BoxFace BOX_FACES[6] = {{0, false, 1}, {0, true, 2},  {1, false, 4},
                                  {1, true, 3},  {2, false, 5}, {2, true, 6}};

// From outside only faces turned towards the eye are entered; from inside
// only faces ahead of the ray are left through.
bool face_is_tried(const BoxFace& f, float o, float d, float extent, bool inside)
{
    if (f.at_extent) return inside ? (o < extent && d >= 0.0f) : (o >= extent && d < 0.0f);
    return inside ? (o >= 0.0f && d < 0.0f) : (o < 0.0f && d >= 0.0f);
}

}  // namespace

int intersect_cut_plane(const float dir[3], const float origin[3], float normal_out[3], float& t_out)
{
    t_out = CUT_MISS_DISTANCE;
    const Vec3 u = normalize_floor(load_vec3(dir));
    const Vec3 n = load_vec3(cut_plane.normal);
    const float d = cut_plane.d;
    const float den = dot(n, u);
    if (den == 0.0f || std::isnan(den)) return 0;
    const float t = -(dot(n, load_vec3(origin)) + d) / den;
    if (!(t > 0.0f) || t >= CUT_MISS_DISTANCE) return 0;
    const Vec3 q{(origin[0] + t * u.x) + d * n.x, (origin[1] + t * u.y) + d * n.y,
                 (origin[2] + t * u.z) + d * n.z};
    if (!(dot(q, q) < volume_diagonal_sq)) return 0;
    t_out = t;
    store_vec3(n, normal_out);
    return 1;
}

int intersect_cut_sphere(const float dir[3], const float origin[3], float normal_out[3], float& t_out)
{
    t_out = CUT_MISS_DISTANCE;
    const Vec3 u = normalize_floor(load_vec3(dir));
    const Vec3 c = load_vec3(cut_sphere.center);
    const Vec3 oc{origin[0] - c.x, origin[1] - c.y, origin[2] - c.z};
    const float b = -dot(u, oc);
    const float disc = (b * b - dot(oc, oc)) + cut_sphere.radius_sq;
    if (!(disc > 0.0f)) return 0;
    const float s = std::sqrt(disc);
    const float t_far = b + s;
    if (!(t_far > 0.0f)) return 0;
    const float t_near = b - s;
    int result;
    if (t_near >= 0.0f) {
        if (!(t_near < CUT_MISS_DISTANCE)) return 0;
        t_out = t_near;
        result = 1;
    } else {
        if (!(t_far < CUT_MISS_DISTANCE)) return 0;
        t_out = t_far;
        result = -1;
    }
    // Both normals point to the side of the surface away from the eye.
    Vec3 m{(origin[0] + t_out * u.x) - c.x, (origin[1] + t_out * u.y) - c.y, (origin[2] + t_out * u.z) - c.z};
    if (result == 1) m = {-m.x, -m.y, -m.z};
    store_vec3(normalize_floor(m), normal_out);
    return result;
}

int intersect_volume_box(const float dir[3], const float origin[3], float& dist_out)
{
    dist_out = CUT_MISS_DISTANCE;
    const float extent[3] = {static_cast<float>(dim_x), static_cast<float>(dim_y), static_cast<float>(dim_z)};
    const bool inside = eye_inside_volume != 0;
    int face = 0;
    for (const BoxFace& f : BOX_FACES) {
        const int a = f.axis;
        const int b = a == 0 ? 1 : 0;
        const int c = a == 2 ? 1 : 2;
        if (!face_is_tried(f, origin[a], dir[a], extent[a], inside)) continue;
        const float plane = f.at_extent ? extent[a] : 0.0f;
        // A direction component of 0 gives an infinite t, which fails the bounds.
        const float t = (plane - origin[a]) / dir[a];
        const float hb = origin[b] + t * dir[b];
        const float hc = origin[c] + t * dir[c];
        if (!(hb >= 0.0f && hb <= extent[b] && hc >= 0.0f && hc <= extent[c])) continue;
        const float ea = origin[a] - plane;
        const float eb = origin[b] - hb;
        const float ec = origin[c] - hc;
        const float dist = std::sqrt((ea * ea + eb * eb) + ec * ec);
        if (dist < dist_out) {
            dist_out = dist;
            face = f.number;
        }
    }
    return face;
}
