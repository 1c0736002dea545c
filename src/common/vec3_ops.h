// The small arithmetic on Vec3 that the camera, lighting and cutting geometry
// share, and its moves to and from the float[3] settings. Pixel results are
// pinned to the exact order of every sum and product here: change none of it.
#pragma once

#include <cmath>

#include "common/vec3.h"

inline Vec3 load_vec3(const float v[3])
{
    return {v[0], v[1], v[2]};
}

inline void store_vec3(Vec3 v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Summed as (x + y) + z.
inline float dot(Vec3 a, Vec3 b)
{
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

// a x b.
inline Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// ca * a + cb * b.
inline Vec3 combine(float ca, Vec3 a, float cb, Vec3 b)
{
    return {ca * a.x + cb * b.x, ca * a.y + cb * b.y, ca * a.z + cb * b.z};
}

// The floor keeps a zero or tiny vector from blowing up; such a vector comes
// out shorter than unit length instead.
inline Vec3 normalize_floor(Vec3 v)
{
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (l <= 0.001f) l = 0.001f;
    const float inv = 1.0f / l;
    return {v.x * inv, v.y * inv, v.z * inv};
}
