/*
 * Rotates and moves the global camera frame. Each rotation mixes two axes by the cosine and sine
 * of its angle, then rebuilds the remaining axes with cross products and renormalises them, so the
 * axes stay perpendicular as rounding errors build up.
 */
#include "app/camera.h"

#include <cmath>

#include "common/frame.h"

void turn_camera(float a, float b)
{
    const Vec3 f = normalize_floor(combine(std::cos(a), load_vec3(ifor), std::sin(a), load_vec3(istr)));
    const Vec3 s = normalize_floor(cross(load_vec3(iup), f));
    const Vec3 w = normalize_floor(cross(s, load_vec3(iup)));
    const Vec3 u = normalize_floor(combine(std::cos(b), load_vec3(iup), std::sin(b), w));
    // With b = 0, the new forward is the turned forward with its iup component removed.
    const Vec3 f2 = normalize_floor(cross(s, u));
    const Vec3 u2 = normalize_floor(cross(f2, s));
    store_vec3(f2, ifor);
    store_vec3(s, istr);
    store_vec3(u2, iup);
}

void roll_camera(float a)
{
    const Vec3 s = normalize_floor(combine(std::cos(a), load_vec3(istr), std::sin(a), load_vec3(iup)));
    const Vec3 u = normalize_floor(cross(load_vec3(ifor), s));
    const Vec3 s2 = normalize_floor(cross(u, load_vec3(ifor)));
    store_vec3(u, iup);
    store_vec3(s2, istr);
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
