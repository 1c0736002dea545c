/*
 * Picks the colour of a shaded pixel in one of three styles, chosen by the toon_shading and
 * pencil_sketch settings: plain lighting, flat toon bands, or texels of the pencil tiles. Tile 0
 * is paper for the background and tiles 1 to 4 are strokes for falling intensity. All tiles share
 * one pair of masks, so every lookup goes through texel_index.
 */
#include "render/core/toon_pencil.h"

#include "common/settings.h"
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
    // Puts the tile pointers and masks back to the values they start with, in case they were
    // changed since.
    for (int k = 0; k < PENCIL_TILE_COUNT; ++k) pencil_tiles[k] = pencil_tile_data + k * PENCIL_TILE_TEXELS;
    pencil_tile_mask_x = PENCIL_TILE_SIZE - 1;
    pencil_tile_mask_y = PENCIL_TILE_SIZE - 1;
}

namespace {

// The masks act on the two's-complement value, so negative coordinates wrap.
inline uint32_t texel_index(int32_t x, int32_t y)
{
    // The masks keep x and y inside the tile, and the row stride is mask_x + 1.
    return (static_cast<uint32_t>(x) & pencil_tile_mask_x) +
           (static_cast<uint32_t>(y) & pencil_tile_mask_y) * (pencil_tile_mask_x + 1);
}

}  // namespace

float occlusion_band(float occ)
{
    const float f = occ * INV_255;
    // Tested on f, the occlusion scaled by INV_255: f = 0.8 gives 0.99, f = 0.6 gives 0.75 and f =
    // 0.5 or below gives 0.5.
    if (f > 0.75f) return 0.99f;
    if (f <= 0.5f) return 0.5f;
    return 0.75f;
}

float toon_band(float intensity, float occ)
{
    if (intensity > 0.7f) return 1.0f;
    if (intensity > 0.5f) return 0.7f;
    // Only the darkest band shows occlusion, for example 0.3 * 0.75 = 0.225.
    return use_occlusion ? 0.3f * occlusion_band(occ) : 0.3f;
}

uint32_t toon_color(uint32_t base, float intensity, float occ)
{
    const float band = toon_band(intensity, occ);
    // The band both scales the base colour and weights the blend towards light_color.
    return lerp_color(scale_color(base, band), light_color, band);
}

uint32_t pencil_texel(float intensity, float occ, int32_t x, int32_t y)
{
    const uint32_t i = texel_index(x, y);
    if (intensity > 0.7f) return pencil_tiles[1][i];
    if (intensity > 0.5f) return pencil_tiles[2][i];
    if (intensity > 0.3f) return pencil_tiles[3][i];
    // Intensity 0.3 or below takes tile 4, and only that tile is scaled by occlusion.
    const uint32_t texel = pencil_tiles[4][i];
    return use_occlusion ? scale_color(texel, occlusion_band(occ)) : texel;
}

uint32_t paper_texel(int32_t x, int32_t y, int32_t ox, int32_t oy)
{
    // Wrapping addition: offsets are dragged without bound.
    const int32_t px = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(ox));
    const int32_t py = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(oy));
    return pencil_tiles[0][texel_index(px, py)];
}

uint32_t firsthit_background(int32_t x, int32_t y, int32_t ox, int32_t oy)
{
    return pencil_sketch ? paper_texel(x, y, ox, oy) : 0u;
}

uint32_t styled_color(uint32_t base, float intensity, float occ, int32_t x, int32_t y)
{
    if (!toon_shading) return lit_color(base, intensity);
    if (!pencil_sketch) return toon_color(base, intensity, occ);
    return pencil_texel(intensity, occ, x, y);
}
