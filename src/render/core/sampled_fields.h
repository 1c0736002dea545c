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

// Old names of the one record and its fields, still used by the surface
// kernels.
using FaceSample = SampleFields;
using TrilinearSample = SampleFields;
using FaceField = SampledField;
using TrilinearField = SampledField;
constexpr SampledField FACE_DENSITY = SAMPLE_DENSITY;
constexpr SampledField FACE_OCCLUSION = SAMPLE_OCCLUSION;
constexpr SampledField FACE_OPACITY = SAMPLE_OPACITY;
constexpr SampledField FACE_COLOR = SAMPLE_COLOR;
constexpr SampledField FACE_GRADIENT = SAMPLE_GRADIENT;
constexpr SampledField FACE_MAGNITUDE = SAMPLE_MAGNITUDE;
constexpr SampledField TRI_DENSITY = SAMPLE_DENSITY;
constexpr SampledField TRI_OCCLUSION = SAMPLE_OCCLUSION;
constexpr SampledField TRI_OPACITY = SAMPLE_OPACITY;
constexpr SampledField TRI_COLOR = SAMPLE_COLOR;
constexpr SampledField TRI_GRADIENT = SAMPLE_GRADIENT;
constexpr SampledField TRI_MAGNITUDE = SAMPLE_MAGNITUDE;
