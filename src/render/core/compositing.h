// Output rules shared by the compositing and projection modes (8, 10, 4, 6):
// the "Faint Whisps" pixel word and the five-point image smoothing.
#pragma once

#include <cstdint>

#include "common/types.h"

// The pixel word of a finished ray. Without faint_whisps: the R, G and B
// channels of c (R = c >> 16 as an arithmetic shift), each held to 0..255.
// With it: every byte b of c becomes (b * F) >> 15, F = (int)(a * 32767)
// with the product formed in double so a value just under a step is not
// rounded up by single precision.
uint32_t apply_faint_whisps(uint32_t c, float a);

// One pass of the five-point filter over render_image-sized `image`, using
// scratch_image as the unfiltered copy: each interior channel becomes
// (((N + S + W + E) >> 2) + P) >> 1 and byte 3 of an interior pixel becomes 0.
// Border pixels, depth and flags stay; an image narrower or lower than 3
// pixels is only copied.
void smooth_image(RenderImage& image);
