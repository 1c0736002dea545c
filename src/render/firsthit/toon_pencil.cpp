/*
 * Turns a lit intensity and occlusion into a plain, toon-banded or pencil-hatched colour, and
 * gives missed pixels paper or black. A point shaded off-pixel stores a small mark (hatching tile
 * plus optional occlusion band), which point_color later resolves against the wrapped tile at the
 * pixel.
 */
#include "render/firsthit/toon_pencil.h"

#include "render/core/lighting.h"

const uint32_t* pencil_tiles[PENCIL_TILE_COUNT] = {
    pencil_tile_data,
    pencil_tile_data + PENCIL_TILE_TEXELS,
    pencil_tile_data + 2 * PENCIL_TILE_TEXELS,
    pencil_tile_data + 3 * PENCIL_TILE_TEXELS,
    pencil_tile_data + 4 * PENCIL_TILE_TEXELS,
};
uint32_t pencil_tile_mask_x = PENCIL_TILE_SIZE - 1;
uint32_t pencil_tile_mask_y = PENCIL_TILE_SIZE - 1;

void init_pencil_tiles()
{
    // Resets the tile pointers and masks to the same values the static initialisers give.
    for (int k = 0; k < PENCIL_TILE_COUNT; ++k) pencil_tiles[k] = pencil_tile_data + k * PENCIL_TILE_TEXELS;
    pencil_tile_mask_x = PENCIL_TILE_SIZE - 1;
    pencil_tile_mask_y = PENCIL_TILE_SIZE - 1;
}

namespace {

// The masks act on the two's-complement value, so negative coordinates wrap.
inline uint32_t texel_index(int32_t x, int32_t y)
{
    // Each coordinate wraps by its mask, and the row stride is mask_x + 1; for x = -1 the column
    // is mask_x, the last one.
    return (static_cast<uint32_t>(x) & pencil_tile_mask_x) +
           (static_cast<uint32_t>(y) & pencil_tile_mask_y) * (pencil_tile_mask_x + 1);
}

// A pencil mark: the tile in the low bits, above them the occlusion band
// that scales it (0: none, else its index in BANDS plus 1).
constexpr uint8_t MARK_TILE = 7;
constexpr int MARK_BAND_SHIFT = 3;
constexpr float BANDS[3] = {0.5f, 0.75f, 0.99f};

// Which of BANDS the occlusion value 0..255 (as light factor occ / 255) falls in.
int occlusion_band_index(float occ)
{
    // For example, occ = 200 gives f ≈ 0.78, band 2 (0.99), and occ = 100 gives f ≈ 0.39, band 0
    // (0.5).
    const float f = occ * INV_255;
    if (f > 0.75f) return 2;
    if (f <= 0.5f) return 0;
    return 1;
}

uint8_t pencil_mark(const SurfaceStyle& style, float intensity, float occ)
{
    if (intensity > 0.7f) return 1;
    if (intensity > 0.5f) return 2;
    if (intensity > 0.3f) return 3;
    if (!style.occlusion) return 4;
    // << binds tighter than |, so occ = 100 yields 4 | 1 << 3 = 12: tile 4 and band 1. Marks are
    // never 0.
    return static_cast<uint8_t>(4 | (occlusion_band_index(occ) + 1) << MARK_BAND_SHIFT);
}

uint32_t mark_texel(uint8_t mark, int32_t x, int32_t y)
{
    const uint32_t texel = pencil_tiles[mark & MARK_TILE][texel_index(x, y)];
    // A band of 0 leaves the texel unscaled; 12 >> 3 = 1 selects BANDS[0].
    const int band = mark >> MARK_BAND_SHIFT;
    return band ? scale_color(texel, BANDS[band - 1]) : texel;
}

}  // namespace

float occlusion_band(float occ)
{
    return BANDS[occlusion_band_index(occ)];
}

float toon_band(const SurfaceStyle& style, float intensity, float occ)
{
    if (intensity > 0.7f) return 1.0f;
    if (intensity > 0.5f) return 0.7f;
    // Below 0.5 intensity the band is 0.3, scaled by 0.5, 0.75 or 0.99 when occlusion is on.
    return style.occlusion ? 0.3f * occlusion_band(occ) : 0.3f;
}

uint32_t toon_color(const SurfaceStyle& style, uint32_t base, float intensity, float occ)
{
    const float band = toon_band(style, intensity, occ);
    // The band both darkens the base and sets how far it moves towards light_color.
    return lerp_color(scale_color(base, band), style.light_color, band);
}

uint32_t pencil_texel(const SurfaceStyle& style, float intensity, float occ, int32_t x, int32_t y)
{
    return mark_texel(pencil_mark(style, intensity, occ), x, y);
}

uint32_t paper_texel(int32_t x, int32_t y, int32_t ox, int32_t oy)
{
    // Wrapping addition: offsets are dragged without bound.
    const int32_t px = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(ox));
    const int32_t py = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(oy));
    return pencil_tiles[0][texel_index(px, py)];
}

uint32_t firsthit_background(bool pencil, int32_t x, int32_t y, int32_t ox, int32_t oy)
{
    return pencil ? paper_texel(x, y, ox, oy) : 0u;
}

StyledPoint styled_point(const SurfaceStyle& style, uint32_t base, float intensity, float occ)
{
    // Pencil applies only under toon, so without toon the colour is just the base lerped towards
    // light_color by intensity.
    if (!style.toon) return {lerp_color(base, style.light_color, intensity), 0};
    if (!style.pencil) return {toon_color(style, base, intensity, occ), 0};
    // Colour 0 pairs with a non-zero mark, so point_color always takes the texel for pencil
    // points.
    return {0u, pencil_mark(style, intensity, occ)};
}

uint32_t point_color(StyledPoint p, int32_t x, int32_t y)
{
    return p.mark ? mark_texel(p.mark, x, y) : p.color;
}

uint32_t styled_color(const SurfaceStyle& style, uint32_t base, float intensity, float occ, int32_t x,
                      int32_t y)
{
    return point_color(styled_point(style, base, intensity, occ), x, y);
}
