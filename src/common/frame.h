// Frame state: the window, the image buffers, the view geometry and the camera.
// Written on the main thread by the shell (start-up, resize, export, input);
// renderers re-read all of it after every pump, because a pump may replace it.
#pragma once

#include <cstdint>

#include "common/tracing.h"  // buffer_generation
#include "common/types.h"

struct SDL_Surface;

extern SDL_Surface* screen;  // 32 bpp window surface, rows of 4 * width bytes
extern uint32_t window_width;
extern uint32_t window_height;

extern RenderImage render_image;  // width = window width, height = 4/5 of it
extern uint32_t* scratch_image;   // renderers' working space, render_image's size
extern uint32_t* file_image;      // receives the image while render_to_file is set

// View geometry of render_image: pixel_step = 1/min(W,H), half extents of the
// image plane in the same unit.
extern float pixel_step;
extern float half_width;
extern float half_height;

// Camera in voxel coordinates: istr steps one column right, iup one row down.
extern float ipos[3];
extern float ifor[3];
extern float iup[3];
extern float istr[3];

// Slice camera.
extern float slice_origin[3];
extern float slice_dir[3];
extern float slice_right[3];
extern float slice_up[3];

extern float view_dir[3];     // ifor normalised, set before each preview
extern float half_vector[3];  // normalised light_dir + view_dir

// 1 while the transfer-function colour dialog is open.
extern int32_t colorsel_open;

// Derives pixel_step, half_width and half_height from render_image's size.
void derive_view_geometry();

// Replaces scratch_image, file_image and render_image's three buffers with
// ones for width x height pixels (zero-filled when `zeroed`), sets
// render_image's size, all under one DataWriteScope, whose close moves
// buffer_generation: a pass part-way through holds the old buffers. Fatal
// when memory runs out. The view geometry is the caller's to derive.
void replace_image_buffers(uint32_t width, uint32_t height, bool zeroed);

// Releases the five image buffers. Safe to repeat.
void release_image_buffers();
