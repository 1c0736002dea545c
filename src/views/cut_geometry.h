// Where one eye ray of the abstract cutting view meets the volume box, the
// cutting plane and the cutting sphere. Every distance is Euclidean, in voxels
// from the ray origin, so the three results compare directly.
#pragma once

#include <cstdint>

// Distance reported for a miss; a hit this far or farther counts as a miss.
constexpr float CUT_MISS_DISTANCE = 4194304.0f;  // 2^22, as NO_HIT_DEPTH

// 1 when the eye of the current cutting view lies in the closed volume box.
// Written by render_cut_view before its first ray; selects which box faces
// intersect_volume_box tries (entry faces from outside, exit faces from inside).
extern int32_t eye_inside_volume;

// The disc of cut_plane: radius volume_diagonal about the foot point -d * n,
// a rim point counting as outside. On a hit returns 1, t_out = distance and
// normal_out = cut_plane.normal as stored (not turned towards the eye). On a
// miss returns 0, t_out = CUT_MISS_DISTANCE, normal_out untouched. A ray
// parallel to the plane, or starting on it, misses.
int intersect_cut_plane(const float dir[3], const float origin[3], float normal_out[3], float& t_out);

// cut_sphere: returns 1 where the ray enters it from outside (or from its
// surface, inwards), -1 where the origin is inside and the ray leaves it, 0
// on a miss (a tangent ray misses). On a hit normal_out is the unit normal
// pointing away from the eye's side: towards the centre for 1, away from it
// for -1. On a miss t_out = CUT_MISS_DISTANCE and normal_out means nothing.
int intersect_cut_sphere(const float dir[3], const float origin[3], float normal_out[3], float& t_out);

// Box faces, numbered 1 x = 0, 2 x = dim_x, 3 y = dim_y, 4 y = 0, 5 z = 0,
// 6 z = dim_z. Returns the nearest face the ray meets among those that
// eye_inside_volume lets it try (closed face bounds; at equal distance the
// face tried first, in the order 1, 2, 4, 3, 5, 6, wins), 0 for none.
// dist_out is that face's distance, or CUT_MISS_DISTANCE.
int intersect_volume_box(const float dir[3], const float origin[3], float& dist_out);
