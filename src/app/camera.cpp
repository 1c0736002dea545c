#include "app/camera.h"

#include <cmath>

#include "common/frame.h"

namespace {

Vec3 load(const float v[3])
{
    return {v[0], v[1], v[2]};
}

void store(float v[3], Vec3 a)
{
    v[0] = a.x;
    v[1] = a.y;
    v[2] = a.z;
}

Vec3 combine(float ca, Vec3 a, float cb, Vec3 b)
{
    return {ca * a.x + cb * b.x, ca * a.y + cb * b.y, ca * a.z + cb * b.z};
}

}  // namespace

Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void turn_camera(float a, float b)
{
    const Vec3 f = normalize_floor(combine(std::cos(a), load(ifor), std::sin(a), load(istr)));
    const Vec3 s = normalize_floor(cross(load(iup), f));
    const Vec3 w = normalize_floor(cross(s, load(iup)));
    const Vec3 u = normalize_floor(combine(std::cos(b), load(iup), std::sin(b), w));
    const Vec3 f2 = normalize_floor(cross(s, u));
    const Vec3 u2 = normalize_floor(cross(f2, s));
    store(ifor, f2);
    store(istr, s);
    store(iup, u2);
}

void roll_camera(float a)
{
    const Vec3 s = normalize_floor(combine(std::cos(a), load(istr), std::sin(a), load(iup)));
    const Vec3 u = normalize_floor(cross(load(ifor), s));
    const Vec3 s2 = normalize_floor(cross(u, load(ifor)));
    store(iup, u);
    store(istr, s2);
}

void move_camera(const float axis[3], float step)
{
    for (int i = 0; i < 3; ++i) ipos[i] += step * axis[i];
}

void keep_forward_off_zero()
{
    for (float& c : ifor)
        if (std::fabs(c) < 0.0001f) c = c >= 0.0f ? 0.0001f : -0.0001f;
}
