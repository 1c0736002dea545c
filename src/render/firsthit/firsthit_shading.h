// Colour of a first-hit surface point: the crossing of the isovalue is placed
// between the last sample below it and the first at or above it by a fixed
// bisection, the two samples' normals and occlusions are blended there, and
// the blend is lit (plain, toon or pencil) in the isovalue's colour.
#pragma once

#include <cstdint>

#include "render/core/lighting.h"
#include "render/core/sampled_fields.h"
#include "render/firsthit/toon_pencil.h"

// What the shading of one first-hit surface point reads besides its samples:
// the light, the toon and pencil style and the colour table (TF_SIZE
// entries), built from a pass context.
struct SurfaceShading {
    Light light;
    SurfaceStyle style;
    const uint32_t* colors;
};

template <class Settings>
SurfaceShading shading_from(const Settings& s, const uint32_t* colors)
{
    return {light_from(s), style_from(s), colors};
}

// Weight of the current sample c at the crossing of v between q (below v) and
// c, from at most n - 1 comparisons; an exact fraction k / 2^n. The previews
// use n = 3, the refinements n = 5.
float bisect_crossing(float q_density, float c_density, uint32_t v, int n);

// Lit, toon or pencil colour of the surface of isovalue v hit at c, with q the
// previous sample below v (null when the ray had none: c is then shaded
// alone). d is the ray direction as the walk or march holds it; (x, y) the
// pixel, for the hatching (shade_surface_point leaves the hatching to be
// placed at the pixel later). The hit view is that of d; the shared one is
// left alone, for the caller's put step to set on the main thread.
// Reads density, occlusion and gradient of c and q.
StyledPoint shade_surface_point(const SurfaceShading& s, const SampleFields& c, const SampleFields* q,
                                uint32_t v, Vec3 d, int halvings);
uint32_t shade_surface_hit(const SurfaceShading& s, const SampleFields& c, const SampleFields* q, uint32_t v,
                           Vec3 d, int32_t x, int32_t y, int halvings);

// Pre-shaded colour at c alone: Schlick specular with the half vector the
// pass found (the shared one, not recomputed), no occlusion, no toon or pencil
// style. n is c's normalised gradient.
uint32_t pre_shade_surface(const SurfaceShading& s, Vec3 n, uint32_t v, Vec3 half);

// colors[v], with v held to the table.
uint32_t isovalue_color(const uint32_t* colors, uint32_t v);
