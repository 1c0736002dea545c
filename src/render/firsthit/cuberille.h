// Cuberille: every voxel drawn as a small opaque cube. A ray stops in the first
// voxel whose opacity lies in [0.2, 1.0] and takes its colour, optionally
// shaded by the axis of the face it came through. No lighting, no gradients.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "render/core/voxel_walk.h"
#include "render/core/walk_rules.h"
#include "volume/grid.h"

// "Simple Lightmodel": unchanged on an x face, 5000/32768 of the way towards
// white on a y face, towards black on a z face or in the start voxel (-1).
uint32_t cuberille_face_shade(uint32_t color, int32_t face);

// The colour of a hit voxel of `word`, entered through `face`, under light
// model `light_model` (cuberille_light_model: 0 transfer-function colour
// from `colors`, 1 face shading, anything else the occlusion byte as grey).
uint32_t cuberille_color(const uint32_t* colors, int32_t light_model, VoxelWord word, int32_t face);

class SettingsSnapshot;

// What cuberille rays read of a pass context's settings.
struct CuberilleSettings {
    uint32_t steps;       // max_ray_steps
    int32_t light_model;  // cuberille_light_model
};
CuberilleSettings cuberille_settings(const SettingsSnapshot& s);

// Outcome of one cuberille ray: `started` false when the start voxel lies
// outside the grid (nothing may be written then); on a hit, the hit voxel's
// word and face (which cuberille_color colours under the light model) and the
// t at which the ray entered the hit voxel (t0 for the start voxel).
struct CuberilleHit {
    bool started;
    WalkEnd end;
    int64_t t;
    VoxelWord word = 0;
    int32_t face = 0;
};

// Reads the grid view's opacities; the caller makes sure they exist. `grid`
// may skip blocks where no voxel can stop the ray (the cuberille skip table).
template <StepLimit Limit>
CuberilleHit cuberille_ray(const GridView& grid, const float start[3], const float dir[3], const float p0[3],
                           int64_t t0, uint32_t steps)
{
    CuberilleHit out{false, WalkEnd::left_grid, 0};
    VoxelWalk walk;
    if (!begin_walk(walk, grid, start, dir, p0, t0)) return out;
    out.started = true;
    out.end = voxel_walk<Limit>(walk, grid, steps, [&](const VoxelWalk& w) {
        const float opacity = load_opacity(grid.opacity, walk_density(grid, w));
        if (!cuberille_hits(opacity)) return false;
        out.word = walk_word(grid, w);
        out.face = w.face;
        out.t = w.t;
        return true;
    });
    return out;
}
