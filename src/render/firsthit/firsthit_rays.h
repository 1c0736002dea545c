// What one ray of a first-hit refinement found, traced on any thread from its
// pass context alone. The row loop turns it into the pixel on the main thread,
// where the pixel is known: the pencil hatching is placed there, and the hit
// view the ray's shading sets is set there in pixel order.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/frame.h"
#include "common/types.h"
#include "common/vec3.h"
#include "render/core/lighting.h"
#include "render/core/pass_context.h"
#include "render/firsthit/toon_pencil.h"

struct FirstHitRay {
    uint32_t depth = 0;  // the walk's: depth_from_t of the hitting visit's t
    Vec3 hit_dir{};      // the direction the hit view is set from, when view_set
    uint32_t color = 0;  // the hit's colour, or the mean of the surfaces found
    // Pencil marks of the surfaces found, 0 after the last; when the first is
    // not 0 the colour is the mean of their texels at the pixel instead.
    uint8_t marks[1 + EXTRA_SURFACES] = {};
    bool hit = false;
    bool entered = false;  // the march's: the ray met the box
    bool view_set = false;
};

// What a first-hit pass's main thread reads of its context's settings to
// turn rays into pixels: the edge overlay, and the paper of missed pixels
// (which only the preview shifts).
struct FirstHitLook {
    bool edges;       // edge_detection: depths are kept for the overlay
    bool pencil;      // pencil_sketch
    int32_t paper_x;  // paper_offset_x
    int32_t paper_y;  // paper_offset_y
};
FirstHitLook first_hit_look(const SettingsSnapshot& s);

// The surfaces a first-hit march looks for: the isovalue and the enabled
// additional surfaces.
struct FirstHitSurfaces {
    uint32_t iso;
    uint32_t extra_iso[EXTRA_SURFACES];
    bool extra_on[EXTRA_SURFACES];
};
FirstHitSurfaces first_hit_surfaces(const SettingsSnapshot& s);

// Per-channel integer mean of the colours added.
struct ColorMean {
    uint32_t r = 0, g = 0, b = 0, n = 0;

    void add(uint32_t col)
    {
        r += (col >> 16) & 0xff;
        g += (col >> 8) & 0xff;
        b += col & 0xff;
        ++n;
    }
    uint32_t value() const { return ((r / n) << 16) | ((g / n) << 8) | (b / n); }
};

// Colour of pixel (x, y) of a ray that hit.
inline uint32_t hit_color(const FirstHitRay& ray, int32_t x, int32_t y)
{
    if (ray.marks[0] == 0) return ray.color;
    ColorMean mean;
    for (const uint8_t m : ray.marks)
        if (m) mean.add(point_color({0u, m}, x, y));
    return mean.value();
}

// Sets the ray's hit view, in pixel order, on the main thread, as the rays of
// this mode have always done, and keeps the pass context's frame in step:
// the view the pass sets itself is no change a new context must follow.
inline void set_ray_hit_view(const FirstHitRay& ray, PassFrame& frame)
{
    if (!ray.view_set) return;
    update_hit_view(ray.hit_dir);
    std::copy(view_dir, view_dir + 3, frame.view_dir);
    std::copy(half_vector, half_vector + 3, frame.half_vector);
}
