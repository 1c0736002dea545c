// What an interpolating sampler hands a kernel: face-crossing and trilinear
// sampling fill the same record, so a kernel can shade from either.
#pragma once

#include <cstdint>

// Fields a kernel asks a sampler for; only these are computed.
enum SampledField : unsigned {
    SAMPLE_DENSITY = 1u << 0,
    SAMPLE_OCCLUSION = 1u << 1,
    SAMPLE_OPACITY = 1u << 2,
    SAMPLE_COLOR = 1u << 3,
    SAMPLE_GRADIENT = 1u << 4,  // gx, gy, gz
    SAMPLE_MAGNITUDE = 1u << 5,
};

// No member initialisers: the walk kernels keep one on the stack per visit,
// and a sampler writes only the fields asked for. trilinear_sample returns
// the fields not asked for as 0; face_sample leaves them as they were.
struct SampleFields {
    float density;    // blended corner densities
    float occlusion;  // corner words >> 16 blended, 0..255
    float opacity;    // tf_opacity of each corner, then blended
    uint32_t color;   // tf_colors of each corner, blended with lerp_color
    float gx;         // blended stored gradient, not renormalised
    float gy;
    float gz;
    float magnitude;
};
