/*
 * Finds the colour of a first-hit surface point. It places the isovalue crossing between a sample
 * below it and the current sample by bisection, blends the two samples' unit gradients and
 * occlusions at that weight, and lights the blend in the isovalue's table colour. Pre-shading
 * instead lights one normal with a given half vector.
 */
#include "render/firsthit/firsthit_shading.h"

#include "volume/grid.h"

float bisect_crossing(float q_density, float c_density, uint32_t v, int n)
{
    const float target = static_cast<float>(v);
    float lo = 0.0f, hi = 1.0f, w = 0.5f;
    // Each comparison halves [lo, hi] towards the crossing. For example, q = 0, c = 100, v = 80
    // and n = 5 narrow w through 0.75, 0.875, 0.8125 and end at 0.78125 (25/32). With n <= 1 the
    // result is 0.5.
    for (int i = 0; i < n - 1; ++i) {
        const float m = i == 0 ? (c_density + q_density) * 0.5f : c_density * w + q_density * (1.0f - w);
        if (target > m) {
            lo = w;
        } else if (target == m) {
            return w;
        } else {
            hi = w;
        }
        w = (lo + hi) * 0.5f;
    }
    return w;
}

uint32_t isovalue_color(const uint32_t* colors, uint32_t v)
{
    return colors[v < static_cast<uint32_t>(TF_SIZE) ? v : TF_SIZE - 1];
}

StyledPoint shade_surface_point(const SurfaceShading& s, const SampleFields& c, const SampleFields* q,
                                uint32_t v, Vec3 d, int halvings)
{
    // A weight of 1 shades c alone when there is no previous sample.
    const float wc = q ? bisect_crossing(q->density, c.density, v, halvings) : 1.0f;
    const float wq = 1.0f - wc;
    const Vec3 half = hit_view(s.light.dir, d).half;

    const Vec3 nc = normalize_floor({c.gx, c.gy, c.gz});
    Vec3 blend = {nc.x * wc, nc.y * wc, nc.z * wc};
    float occ = c.occlusion * wc;
    if (q) {
        const Vec3 nq = normalize_floor({q->gx, q->gy, q->gz});
        blend = {blend.x + nq.x * wq, blend.y + nq.y * wq, blend.z + nq.z * wq};
        occ = occ + q->occlusion * wq;
    }
    // The weighted sum of two unit normals can be shorter than one, so it is normalised again
    // before lighting.
    const Vec3 normal = normalize_floor(blend);
    const float intensity = shade_intensity<OcclusionForm::byte_scaled>(
        s.light, normal, specular_phong(s.light, dot(normal, half)), occ);
    return styled_point(s.style, isovalue_color(s.colors, v), intensity, occ);
}

uint32_t shade_surface_hit(const SurfaceShading& s, const SampleFields& c, const SampleFields* q, uint32_t v,
                           Vec3 d, int32_t x, int32_t y, int halvings)
{
    return point_color(shade_surface_point(s, c, q, v, d, halvings), x, y);
}

uint32_t pre_shade_surface(const SurfaceShading& s, Vec3 n, uint32_t v, Vec3 half)
{
    return lit_color(
        s.light, isovalue_color(s.colors, v),
        shade_intensity<OcclusionForm::none>(s.light, n, specular_schlick(s.light, dot(n, half)), 0.0f));
}
