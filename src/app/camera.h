// The flying 3D camera (ipos, ifor, iup, istr in common/frame.h): turns, rolls
// and moves driven by the render window's input. Main thread only.
#pragma once

#include "common/vec3_ops.h"

// Radians per pixel of pointer motion: a quarter of a degree in single precision.
constexpr float ANGLE_PER_PIXEL = 0.0043633236f;

// Left drag: turn by a (towards +istr) and tilt by b, re-orthonormalising the
// frame so istr x iup = ifor. ipos stays.
void turn_camera(float a, float b);
// Right drag: roll about ifor by a; ifor and ipos stay.
void roll_camera(float a);
// ipos += step * axis.
void move_camera(const float axis[3], float step);

// Raises every component of ifor with magnitude below 0.0001 to +-0.0001
// (zero goes positive), so the ray set-up never divides by zero.
void keep_forward_off_zero();
