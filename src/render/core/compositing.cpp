#include "render/core/compositing.h"

#include <cstring>
#include <type_traits>

#include "common/frame.h"
#include "common/settings.h"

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
uint32_t apply_faint_whisps(uint32_t c, float a)
{
    if (!faint_whisps) {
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

template uint32_t apply_faint_whisps<FaintProduct::exact>(uint32_t c, float a);
template uint32_t apply_faint_whisps<FaintProduct::single>(uint32_t c, float a);

void smooth_image(RenderImage& image)
{
    const uint32_t w = image.width;
    const uint32_t h = image.height;
    uint32_t* c = image.color;
    const uint32_t* s = scratch_image;
    if (!c || !s) return;
    std::memcpy(scratch_image, c, size_t{w} * h * sizeof *c);
    if (w < 3 || h < 3) return;
    for (uint32_t y = 1; y + 1 < h; ++y) {
        const uint32_t* row = s + size_t{y} * w;
        const uint32_t* up = row - w;
        const uint32_t* down = row + w;
        uint32_t* out = c + size_t{y} * w;
        for (uint32_t x = 1; x + 1 < w; ++x) {
            uint32_t word = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t n = (up[x] >> shift) & 0xff;
                const uint32_t so = (down[x] >> shift) & 0xff;
                const uint32_t we = (row[x - 1] >> shift) & 0xff;
                const uint32_t e = (row[x + 1] >> shift) & 0xff;
                const uint32_t p = (row[x] >> shift) & 0xff;
                word |= (((((n + so) + (we + e)) >> 2) + p) >> 1) << shift;
            }
            out[x] = word;
        }
    }
}
