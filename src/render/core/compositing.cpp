#include "render/core/compositing.h"

#include <cstring>
#include <type_traits>

#include "common/frame.h"

namespace {

// F of the faint rule, held to 0..32767 (NaN to 0): a is a ray's opacity,
// 0..1, and anything else must not leave that range.
template <FaintProduct Product>
uint32_t faint_factor(float a)
{
    using Wide = std::conditional_t<Product == FaintProduct::exact, double, float>;
    Wide f = static_cast<Wide>(a) * static_cast<Wide>(32767);
    if (!(f >= 0)) f = 0;
    if (f > 32767) f = 32767;
    return static_cast<uint32_t>(f);
}

}  // namespace

template <FaintProduct Product>
uint32_t apply_faint_whisps(uint32_t c, float a, bool faint)
{
    if (!faint) {
        const auto clamp = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
        const int32_t r = static_cast<int32_t>(c) >> 16;
        const int32_t g = static_cast<int32_t>((c >> 8) & 0xff);
        const int32_t b = static_cast<int32_t>(c & 0xff);
        return (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
    }
    const uint32_t k = faint_factor<Product>(a);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t byte = (c >> shift) & 0xff;
        out |= ((byte * k) >> 15) << shift;
    }
    return out;
}

template uint32_t apply_faint_whisps<FaintProduct::exact>(uint32_t c, float a, bool faint);
template uint32_t apply_faint_whisps<FaintProduct::single>(uint32_t c, float a, bool faint);

namespace {

// The smoothing of channels 0 and 2 of five words at once, each in a 16-bit
// lane: a sum of four channels (at most 1020) never reaches the next lane,
// and the bits the shifts bring down from the upper lane stay above bit 8 of
// the lower one until the last mask takes them off. Word is one word or a
// vector of them.
template <class Word>
inline Word smooth_lanes(Word n, Word s, Word w, Word e, Word p)
{
    constexpr uint32_t M = 0x00ff00ffu;
    const Word sum = ((n & M) + (s & M)) + ((w & M) + (e & M));
    return (((sum >> 2) + (p & M)) >> 1) & M;
}

template <class Word>
inline Word smooth_word(Word n, Word s, Word w, Word e, Word p)
{
    const Word red_blue = smooth_lanes(n, s, w, e, p);
    const Word green = smooth_lanes(n >> 8, s >> 8, w >> 8, e >> 8, p >> 8) & 0xffu;
    return red_blue | green << 8;
}

// Four words, smoothed side by side.
using Words4 = uint32_t __attribute__((vector_size(16)));

inline Words4 load_words4(const uint32_t* at)
{
    Words4 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace

void smooth_image(RenderImage& image)
{
    const uint32_t w = image.width;
    const uint32_t h = image.height;
    uint32_t* c = image.color;
    const uint32_t* s = scratch_image;
    if (!c || !s) return;
    std::memcpy(scratch_image, c, size_t{w} * h * sizeof *c);
    if (w < 3 || h < 3) return;
    // Per channel: ((((n + s) + (w + e)) >> 2) + p) >> 1; byte 3 becomes 0.
    for (uint32_t y = 1; y + 1 < h; ++y) {
        const uint32_t* row = s + size_t{y} * w;
        const uint32_t* up = row - w;
        const uint32_t* down = row + w;
        uint32_t* out = c + size_t{y} * w;
        uint32_t x = 1;
        for (; x + 4 < w; x += 4) {
            const Words4 word =
                smooth_word(load_words4(up + x), load_words4(down + x), load_words4(row + x - 1),
                            load_words4(row + x + 1), load_words4(row + x));
            std::memcpy(out + x, &word, sizeof word);
        }
        for (; x + 1 < w; ++x) out[x] = smooth_word(up[x], down[x], row[x - 1], row[x + 1], row[x]);
    }
}
