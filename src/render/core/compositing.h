// Output rules shared by the compositing and projection modes (8, 10, 4, 6):
// the "Faint Whisps" pixel word and the five-point image smoothing; and the
// front-to-back compositing of the two surface modes (8, 10).
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/types.h"
#include "render/core/lighting.h"

// How the faint factor F = (int)(a * 32767) forms its product. The region
// boundary renderers (mode 8) form it exactly, in double, so a product just
// under a step is not rounded up; the contour and projection renderers (modes
// 10, 4 and 6) form it in single precision, as lerp_color forms its factor,
// which rounds such a product up to the next step.
enum class FaintProduct { exact, single };

// The pixel word of a finished ray. Without `faint` (the faint_whisps of the
// ray's pass context, as workers must not read the setting): the R, G and B
// channels of c (R = c >> 16 as an arithmetic shift), each held to 0..255.
// With it: every byte b of c becomes (b * F) >> 15, F by `Product`.
template <FaintProduct Product>
uint32_t apply_faint_whisps(uint32_t c, float a, bool faint);

// One pass of the five-point filter over render_image-sized `image`, using
// scratch_image as the unfiltered copy: each interior channel becomes
// (((N + S + W + E) >> 2) + P) >> 1 and byte 3 of an interior pixel becomes 0.
// Border pixels, depth and flags stay; an image narrower or lower than 3
// pixels is only copied.
void smooth_image(RenderImage& image);

// Compositing state of one ray, reset for every ray.
struct RayComposite {
    uint32_t color = 0;    // accumulated 0x00RRGGBB, each channel 0..255
    float opacity = 0.0f;  // accumulated opacity, never decreasing
    bool met = false;      // a sample passed its mode's gate
};

// The pixel word of a ray's outcome: 0 when no sample met its mode's gate.
template <FaintProduct Product>
uint32_t outcome_pixel(const RayComposite& o, bool faint)
{
    return o.met ? apply_faint_whisps<Product>(o.color, o.opacity, faint) : 0u;
}

// Grouping of a sample's share of a channel: (lit * alpha) * (1 - A) in every
// compositing path but the nearest-voxel rays of the region-boundary preview,
// which form (lit * (1 - A)) * alpha. The two differ in the last bit.
enum class CompositeOrder { alpha_first, weight_first };

// Held to [0, 1], NaN to 0: extrapolated trilinear samples can leave the
// range, and the accumulated opacity must never fall or pass 1.
inline float clamp_unit(float a)
{
    if (!(a > 0.0f)) return 0.0f;
    return a < 1.0f ? a : 1.0f;
}

// Adds one sample front to back: each channel grows by its share of `lit`
// under the opacity from before the sample (truncated, held to 0..255), then
// the opacity grows. True when the ray is now opaque enough to end.
template <CompositeOrder Order = CompositeOrder::alpha_first>
inline bool composite_front_to_back(RayComposite& state, uint32_t lit, float alpha)
{
    alpha = clamp_unit(alpha);
    const float before = state.opacity;
    const float weight = 1.0f - before;
#if defined(__SSE2__)
    {
        // The three channels side by side, blue in lane 0: the same products
        // and sum per lane; the truncated sums are held to 0..255 by the two
        // saturating packs (a red lane that passed 32767 saturates on the way).
        const __m128i zero = _mm_setzero_si128();
        const __m128i c = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(state.color & 0xffffffu)), zero), zero);
        const __m128i l = _mm_set_epi32(0, static_cast<int>(lit >> 16), static_cast<int>((lit >> 8) & 0xff),
                                        static_cast<int>(lit & 0xff));
        const __m128 a = _mm_set1_ps(alpha);
        const __m128 w = _mm_set1_ps(weight);
        const __m128 lf = _mm_cvtepi32_ps(l);
        const __m128 share = Order == CompositeOrder::alpha_first ? _mm_mul_ps(_mm_mul_ps(lf, a), w)
                                                                  : _mm_mul_ps(_mm_mul_ps(lf, w), a);
        const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_cvtepi32_ps(c), share));
        const __m128i words = _mm_packs_epi32(v, v);
        state.color = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))) & 0xffffffu;
    }
#else
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const uint32_t c = (state.color >> shift) & 0xff;
        const float l = static_cast<float>(shift == 16 ? lit >> 16 : (lit >> shift) & 0xff);
        const float share =
            Order == CompositeOrder::alpha_first ? (l * alpha) * weight : (l * weight) * alpha;
        int32_t v = static_cast<int32_t>(static_cast<float>(c) + share);
        v = v > 255 ? 255 : (v < 0 ? 0 : v);
        out |= static_cast<uint32_t>(v) << shift;
    }
    state.color = out;
#endif
    state.opacity = alpha * weight + before;
    return state.opacity >= ALPHA_CUTOFF;
}

// Lit colour of one compositing sample: Blinn-Phong with the Schlick specular
// term against `half` (the frame's half vector, never recomputed per sample).
// With OcclusionForm::byte_scaled and use_occlusion on, the diffuse and
// specular terms take occ / 255 (occ 0..255, 255 fully lit).
template <OcclusionForm Form>
inline uint32_t shade_sample(const Light& light, uint32_t base, Vec3 normal, Vec3 half, float occ)
{
    const float specular = specular_schlick(light, dot(normal, half));
    return lit_color(light, base, shade_intensity<Form>(light, normal, specular, occ));
}
