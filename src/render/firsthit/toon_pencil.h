// Stylised colours of a lit first-hit surface point: toon bands of the light
// intensity, pencil hatching chosen by it, and the paper behind missed pixels.
#pragma once

#include <cstdint>

#include "data/pencil_tiles.h"

// Tile k of the pencil textures (0 paper, 1..4 hatching light to dark) and the
// wrap masks of a lookup; start-up points them at pencil_tile_data.
extern const uint32_t* pencil_tiles[PENCIL_TILE_COUNT];
extern uint32_t pencil_tile_mask_x;
extern uint32_t pencil_tile_mask_y;

void init_pencil_tiles();

// The style settings one lit first-hit point reads, taken from a pass
// context's settings, so that rays traced on a worker never read a setting a
// pump may be writing.
struct SurfaceStyle {
    bool toon;             // toon_shading
    bool pencil;           // pencil_sketch
    bool occlusion;        // use_occlusion
    uint32_t light_color;  // light_color
};

class SettingsSnapshot;
SurfaceStyle style_from(const SettingsSnapshot& s);

// 0.5, 0.75 or 0.99 by the occlusion value 0..255 (as light factor occ / 255).
float occlusion_band(float occ);

// Intensity quantised into the three toon bands; the lowest band is darkened
// by the occlusion band when use_occlusion is on.
float toon_band(const SurfaceStyle& style, float intensity, float occ);

// Base darkened by the band, then blended towards light_color by the same band.
uint32_t toon_color(const SurfaceStyle& style, uint32_t base, float intensity, float occ);

// Hatching texel at the pixel, by the unbanded intensity; the darkest tile is
// scaled by the occlusion band when use_occlusion is on.
uint32_t pencil_texel(const SurfaceStyle& style, float intensity, float occ, int32_t x, int32_t y);

// Paper texel of a missed pixel, shifted by (ox, oy); negative shifts wrap.
uint32_t paper_texel(int32_t x, int32_t y, int32_t ox, int32_t oy);

// Background of a missed first-hit pixel: the paper while `pencil` (the pencil
// sketch) is on, else 0.
uint32_t firsthit_background(bool pencil, int32_t x, int32_t y, int32_t ox, int32_t oy);

// A styled point lit where its pixel is not known (a ray traced on a worker):
// its colour, or under the pencil sketch its mark, the hatching tile (1..4)
// and how the darkest tile is scaled, which takes its texel at the pixel.
struct StyledPoint {
    uint32_t color;  // when mark is 0
    uint8_t mark;
};
StyledPoint styled_point(const SurfaceStyle& style, uint32_t base, float intensity, float occ);
uint32_t point_color(StyledPoint p, int32_t x, int32_t y);

// Colour of a lit surface point by toon_shading and pencil_sketch: the lit
// colour, the toon band or the hatching.
uint32_t styled_color(const SurfaceStyle& style, uint32_t base, float intensity, float occ, int32_t x,
                      int32_t y);
