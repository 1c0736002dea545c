// Colour blending and Blinn-Phong lighting shared by every lit or blended pixel
// of the 3D renderers. Pure functions of their arguments and the light settings;
// only set_hit_view (and update_hit_view through it) writes shared state
// (view_dir and half_vector).
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/vec3_ops.h"

// Blend fraction as 15-bit fixed point, truncated towards zero.
inline int32_t blend_factor(float f)
{
    return static_cast<int32_t>(f * 32767.0f);
}

// Per byte c0 + (((c1 - c0) * k) >> 15), k in 0..32767. The arithmetic shift
// floors, so a blend towards a smaller byte reaches it at k = 32767 while one
// towards a larger byte stops one short. Byte 3 is carried like the others.
// A trilinear sample just outside the grid extrapolates with a negative k; the
// byte is then held to 0..255 instead of wrapping (inside 0..32767 the result
// always lies between the two bytes, so the limit never acts there).
inline uint32_t lerp_color_fixed(uint32_t c0, uint32_t c1, int32_t k)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = static_cast<int32_t>((c0 >> shift) & 0xff);
        const int32_t b = static_cast<int32_t>((c1 >> shift) & 0xff);
        int32_t r = a + (((b - a) * k) >> 15);
        r = r < 0 ? 0 : (r > 255 ? 255 : r);
        out |= static_cast<uint32_t>(r) << shift;
    }
    return out;
}

#if defined(__SSE2__)
namespace color_lanes {

// lerp_color_fixed on bytes widened to 16-bit lanes, given d = b - a, k in
// the 16-bit range: d * k is formed whole from its high and low halves, so
// the shift floors exactly as in 32 bits, and with `Hold` the bytes are held
// to 0..255 the same way (for k in 0..32767 they cannot leave it).
template <bool Hold = true>
inline __m128i lerp_diff_lanes(__m128i a, __m128i d, __m128i k)
{
    const __m128i high = _mm_mulhi_epi16(d, k);
    const __m128i low = _mm_mullo_epi16(d, k);
    const __m128i step = _mm_or_si128(_mm_slli_epi16(high, 1), _mm_srli_epi16(low, 15));
    const __m128i r = _mm_add_epi16(a, step);
    if constexpr (!Hold) return r;
    return _mm_max_epi16(_mm_min_epi16(r, _mm_set1_epi16(255)), _mm_setzero_si128());
}

template <bool Hold = true>
inline __m128i lerp_lanes(__m128i a, __m128i b, __m128i k)
{
    return lerp_diff_lanes<Hold>(a, _mm_sub_epi16(b, a), k);
}

inline bool fits_lanes(int32_t k)
{
    return k >= -32768 && k <= 32767;
}

// lerp_color_fixed of the four bytes side by side, for k in 0..32767 (where
// no byte can leave 0..255).
inline uint32_t lerp_unit(uint32_t c0, uint32_t c1, int32_t k)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c0)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c1)), zero);
    const __m128i r = lerp_lanes<false>(a, b, _mm_set1_epi16(static_cast<int16_t>(k)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}

}  // namespace color_lanes
#endif

inline uint32_t lerp_color(uint32_t c0, uint32_t c1, float f)
{
    const int32_t k = blend_factor(f);
#if defined(__SSE2__)
    if (static_cast<uint32_t>(k) <= 32767u) return color_lanes::lerp_unit(c0, c1, k);
#endif
    return lerp_color_fixed(c0, c1, k);
}

inline uint32_t scale_color(uint32_t c, float a)
{
    return lerp_color(0u, c, a);
}

// The light settings one ray reads, taken from a pass context's settings, so
// that rays traced on a worker never read a setting a pump may be writing.
struct Light {
    Vec3 dir;  // light_dir
    float ambient;
    float diffuse;
    float specular;
    float exponent;  // phong_exponent
    uint32_t color;  // light_color
    bool occlusion;  // use_occlusion
};

class SettingsSnapshot;
Light light_from(const SettingsSnapshot& s);

// x is not clamped: a negative x gives a term of either sign (or NaN for a
// non-integral exponent), which shade_intensity cuts at 0.
inline float specular_phong(const Light& light, float x)
{
    return std::pow(x, light.exponent);
}

inline float specular_schlick(const Light& light, float x)
{
    const float n = light.exponent;
    const float t = n * x;
    float u = n - t;
    u = u + x;
    return x / u;
}

// How a renderer's occlusion value enters the light terms when use_occlusion
// is on: not at all, as a byte value 0..255 rescaled by (term / 255) * occ,
// or as a factor applied unchanged.
enum class OcclusionForm { none, byte_scaled, factor };

constexpr float INV_255 = 0.003921569f;

// Blinn-Phong intensity of unit normal n, limited to 0..1. A NaN light or
// specular term counts as 0. The lower limit only matters for an occlusion
// value extrapolated below 0, which would otherwise make a blend factor
// negative and wrap colour bytes.
template <OcclusionForm Form>
inline float shade_intensity(const Light& light, Vec3 n, float specular_term, float occ)
{
    const float nl = dot(n, light.dir);
    float diffuse = (nl >= 0.0f ? nl : 0.0f) * light.diffuse;
    float specular = (specular_term > 0.0f ? specular_term : 0.0f) * light.specular;
    if constexpr (Form == OcclusionForm::byte_scaled) {
        if (light.occlusion) {
            diffuse = (diffuse * INV_255) * occ;
            specular = (specular * INV_255) * occ;
        }
    } else if constexpr (Form == OcclusionForm::factor) {
        if (light.occlusion) {
            diffuse = diffuse * occ;
            specular = specular * occ;
        }
    }
    float intensity = (light.ambient + diffuse) + specular;
    if (intensity > 1.0f) intensity = 1.0f;
    if (!(intensity >= 0.0f)) intensity = 0.0f;
    return intensity;
}

inline uint32_t lit_color(const Light& light, uint32_t base, float intensity)
{
    return lerp_color(base, light.color, intensity);
}

// The half vector of the light direction and the view direction.
Vec3 half_vector_for(Vec3 light, Vec3 view);
// Of the shared light (main thread).
Vec3 half_vector_for(Vec3 view);

// What the first-hit renderers set at every hit: view_dir from a
// (walk-adjusted) ray direction and half_vector from it.
struct HitView {
    Vec3 view;
    Vec3 half;
};
HitView hit_view(Vec3 light, Vec3 ray_dir);

// Writes view_dir and half_vector (main thread).
void set_hit_view(const HitView& v);

// Sets the hit view of the shared light (main thread); returns the new half
// vector.
Vec3 update_hit_view(Vec3 ray_dir);

// Sets view_dir from ifor and half_vector from it, once before each preview.
void update_frame_view();
