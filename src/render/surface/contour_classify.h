// Isovalue contour classification: a sample's opacity falls linearly from 1
// at the isovalue to 0 at thickness x gradient length away from it. The main
// surface and the up to four additional surfaces use the same function.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "render/surface/rbs_classify.h"

// Contour opacity of a sample of density d and gradient magnitude g (length /
// 4095) for isovalue v and thickness r, in [0, 1]. The truncated density at v
// is always 1, also in a flat region; otherwise the band of half-width
// 4095*r*g around v falls off linearly, both ends included.
inline float contour_opacity(float d, float g, uint32_t v, float r)
{
    // Densities extrapolated far outside the table cannot equal an isovalue.
    if (d > -1.0f && d < 4096.0f && static_cast<uint32_t>(static_cast<int32_t>(d)) == v) return 1.0f;
    if (!(g > 0.0f)) return 0.0f;
    const float iso = static_cast<float>(v);
    const float band = 4095.0f * r * g;
    if (d - band > iso) return 0.0f;
    if (iso > d + band) return 0.0f;
    const float dist = iso - d;
    return (dist < 0.0f ? -dist : dist) / (g * -4095.0f) / r + 1.0f;
}

// The contour settings one ray reads; nothing can change them during a ray.
struct ContourSurfaces {
    uint32_t iso;       // main isovalue
    float thickness;    // main thickness
    float iso_opacity;  // tf_opacity at the main isovalue
    bool correction;    // ics_alpha_correction
    bool modified;      // ics_modified_classification
    float distance;     // sample_distance, the correction's segment length
    int extra_count;    // enabled additional surfaces, packed in order
    uint32_t extra_iso[EXTRA_SURFACES];
    float extra_thickness[EXTRA_SURFACES];
};

// The contour settings and the enabled additional surfaces (surface 1
// first), from a pass context's settings `s`; `opacity` is its transfer
// function's table.
class SettingsSnapshot;
ContourSurfaces contour_surfaces_from(const SettingsSnapshot& s, const float* opacity);

// Opacity of one additional surface at a trilinear sample (density d,
// magnitude g, interpolated corner opacity p): a * p uncorrected; corrected
// with the scale p (modified classification) or the opacity at the main
// isovalue otherwise, as the main surface is.
inline float extra_surface_opacity(const ContourSurfaces& cs, int k, float d, float g, float p)
{
    const float a = contour_opacity(d, g, cs.extra_iso[k], cs.extra_thickness[k]);
    if (!cs.correction) return clamp_unit(a * p);
    const float scale = cs.modified ? p : cs.iso_opacity;
    return correct_alpha(a * scale, cs.distance);
}

// Transmission t after every enabled additional surface: each multiplies it by
// 1 - its opacity.
inline float blend_extra_surfaces(const ContourSurfaces& cs, float t, float d, float g, float p)
{
    for (int k = 0; k < cs.extra_count; ++k) t = t * (1.0f - extra_surface_opacity(cs, k, d, g, p));
    return t;
}

// Opacity of a trilinear contour sample: the main surface (corrected like
// the additional ones, or a * p), then the additional surfaces, combined as
// 1 - the product of the transmissions.
inline float contour_trilinear_alpha(const ContourSurfaces& cs, float d, float g, float p)
{
    const float a = contour_opacity(d, g, cs.iso, cs.thickness);
    float main;
    if (!cs.correction)
        main = clamp_unit(a * p);
    else
        main = correct_alpha(a * (cs.modified ? p : cs.iso_opacity), cs.distance);
    if (cs.extra_count == 0) return main;
    return 1.0f - blend_extra_surfaces(cs, 1.0f - main, d, g, p);
}
