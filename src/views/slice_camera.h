// The slice view's own camera (slice_origin, slice_dir, slice_right, slice_up
// in common/frame.h) and the slice settings it is built from. Main thread only;
// nothing here touches the panel, so it runs without a display.
#pragma once

#include <cstdint>

// Rebuilds the slice camera from slice_normal (normalised and stored back),
// slice_plane_d and slice_zoom, and copies it into ipos, ifor, iup, istr.
// A normal that cannot be normalised (non-finite, or too long for float) is
// left as it was, and so is the camera.
void update_slice_camera();

// Re-centres the eye (slice_recenter on) or moves it by -delta along slice_dir,
// then copies the eye into ipos.
void move_slice_camera(float delta);

// Slice settings after a load, before the panel's sliders are set: plane
// distance 0, XY orientation, re-centring and bilinear filtering on, the slice
// indices in the middle of the volume, zoom 256. slice_use_tf is kept.
void reset_slice_settings();

// Last step of the reset after a load: normal (1, 0, 0) and a rebuilt camera.
void reset_slice_camera();

// Position of a slice slider (0..1 in the panel) for a slice index, such that
// the slider handler's trunc(value * (extent - 1)) gives the index back.
// extent - 1 is unsigned, so an extent of 0 (no volume yet) gives a tiny value;
// an extent of 1 has only index 0 and gives 1.0 instead of dividing by zero.
double slice_slider_value(uint32_t index, uint32_t extent);
