// Region-boundary classification: a sample is opaque in proportion to its
// transfer-function opacity and its gradient magnitude, so the inside of a
// homogeneous region stays clear while the boundaries between regions show.
// Also the alpha correction for the ray length a sample stands for, which the
// contour surfaces use too.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "render/core/compositing.h"
#include "volume/grid.h"

// tf_opacity linearly interpolated at a fractional density. At 4095 and above
// the last entry; below 0 (extrapolated trilinear samples) no entry before the
// first is read.
inline float tf_opacity_at(const float* table, float d)
{
    if (d >= 4095.0f) return load_opacity(table, 4095);
    if (!(d > -1.0f)) return load_opacity(table, 0);
    const int32_t i = static_cast<int32_t>(d);
    const int32_t h = i + 1;
    return (d - static_cast<float>(i)) * load_opacity(table, static_cast<size_t>(h)) +
           (static_cast<float>(h) - d) * load_opacity(table, static_cast<size_t>(i));
}

inline float tf_opacity_at(float d)
{
    return tf_opacity_at(tf_opacity, d);
}

// Uncorrected alpha of a walk sample: (magnitude * k) * opacity, k the
// gradient dependency, limited to 1 (it passes 1 only for k > 1).
inline float rbs_alpha(float opacity, float magnitude, float k)
{
    return clamp_unit((magnitude * k) * opacity);
}

// Uncorrected alpha of a trilinear sample: (base * k) * magnitude, base the
// opacity at the interpolated density (or the interpolated corner opacity).
// The grouping differs from the walk's in the last bit, and each path keeps
// its own.
inline float rbs_trilinear_alpha(float base, float magnitude, float k)
{
    return clamp_unit((base * k) * magnitude);
}

// Opacity `a` that holds for one direction length, turned into that of a
// segment of length `s`: s*a / (1 + (s - 1)*a), evaluated as
// (1 - a) / ((s(1 - a) - s) - (1 - a)) + 1. The only zero denominator is at
// a = 1, s = 0, whose value is 1; a out of [0, 1] or NaN is held there first,
// and a negative or NaN s counts as 0, so the result is always in [0, 1].
inline float correct_alpha(float a, float s)
{
    a = clamp_unit(a);
    if (!(s > 0.0f)) s = 0.0f;
    // Beyond this s*a already swamps 1 - a; an infinite s would make s - s NaN.
    if (s > 1e30f) s = 1e30f;
    const float u = 1.0f - a;
    const float den = (s * u - s) - u;
    if (den == 0.0f) return 1.0f;
    return clamp_unit(u / den + 1.0f);
}
