// Face-crossing ("bilinear") sampling: at each visit of the voxel walk, a
// bilinear blend on the voxel face the ray has just crossed, at the crossing
// point, instead of the visited voxel alone.
#pragma once

#include <cstdint>

#include "render/core/lighting.h"
#include "render/core/sampled_fields.h"
#include "render/core/voxel_walk.h"
#include "volume/grid.h"

// Which test refused a sample: the in-face tests (corner indices, crossing
// point) or, after them, the layer test (the voxel on the far side of the face
// outside the grid). Some renderers act differently on the two.
enum class FaceRefusal { none, in_face, layer };

namespace face_detail {

inline float blend(float q00, float q10, float q01, float q11, float fb, float fc)
{
    const float wb = 1.0f - fb;
    const float wc = 1.0f - fc;
    return (q00 * wb + q10 * fb) * wc + (q01 * wb + q11 * fb) * fc;
}

inline uint32_t blend_color(uint32_t c0, uint32_t c1, float f)
{
    return c0 == c1 ? c0 : lerp_color(c0, c1, f);
}

}  // namespace face_detail

// Samples the face of the walk's voxel crossed last (face -1, the start voxel,
// counts as a z crossing) at p = S + (d / 4096) * t. In-face axes b < c. The
// corners are the walk voxel's in-face neighbours in the layer of the crossed
// face: the voxel's own layer when d_a >= 0, the layer just left when d_a < 0.
// Reads the grid, gradients (SAMPLE_GRADIENT, SAMPLE_MAGNITUDE) and the transfer
// function (SAMPLE_OPACITY, SAMPLE_COLOR); writes only `out`.
// Always inlined: walk kernels call it at every visit, where a call costs
// more than the density-only sample itself.
// The crossed face's axis a and its in-face axes b < c (face -1 counts as z),
// and the crossing point on b and c.
struct FaceAxes {
    int a;
    int b;
    int c;
    float pb;
    float pc;
};

// Whether face_sample refuses the walk's visit, and which test refuses it;
// reads no voxel.
[[gnu::always_inline]] inline FaceRefusal face_refusal(const VoxelWalk& w, const GridView& g, FaceAxes& ax)
{
    if (w.face == 1) {
        ax.a = 0, ax.b = 1, ax.c = 2;
    } else if (w.face == 2) {
        ax.a = 1, ax.b = 0, ax.c = 2;
    } else {
        ax.a = 2, ax.b = 0, ax.c = 1;
    }
    const int a = ax.a;
    const int b = ax.b;
    const int c = ax.c;
    if (static_cast<uint32_t>(w.voxel[b]) + 1u >= g.dim[b] ||
        static_cast<uint32_t>(w.voxel[c]) + 1u >= g.dim[c])
        return FaceRefusal::in_face;
    const float tf = static_cast<float>(w.t);
    ax.pb = (w.dir[b] * 0.000244140625f) * tf + w.start[b];
    ax.pc = (w.dir[c] * 0.000244140625f) * tf + w.start[c];
    if (!(ax.pb >= 0.0f && ax.pb < static_cast<float>(g.dim[b]) && ax.pc >= 0.0f &&
          ax.pc < static_cast<float>(g.dim[c])))
        return FaceRefusal::in_face;
    if (static_cast<uint32_t>(w.voxel[a] - w.step[a]) >= g.dim[a]) return FaceRefusal::layer;
    return FaceRefusal::none;
}

template <unsigned Fields>
[[gnu::always_inline]] inline FaceRefusal face_sample(const VoxelWalk& w, const GridView& g,
                                                      SampleFields& out)
{
    FaceAxes ax;
    const FaceRefusal refused = face_refusal(w, g, ax);
    if (refused != FaceRefusal::none) return refused;
    const int a = ax.a;
    const int b = ax.b;
    const int c = ax.c;
    const float pb = ax.pb;
    const float pc = ax.pc;

    const int64_t base = w.step[a] < 0 ? w.index + g.stride[a] : w.index;
    const size_t i00 = static_cast<size_t>(base);
    const size_t i10 = static_cast<size_t>(base + g.stride[b]);
    const size_t i01 = static_cast<size_t>(base + g.stride[c]);
    const size_t i11 = static_cast<size_t>(base + g.stride[b] + g.stride[c]);
    // pb, pc are non-negative here, so truncation gives the fractional parts.
    const float fb = pb - static_cast<float>(static_cast<int32_t>(pb));
    const float fc = pc - static_cast<float>(static_cast<int32_t>(pc));
    using face_detail::blend;

    constexpr unsigned word_fields = SAMPLE_DENSITY | SAMPLE_OCCLUSION | SAMPLE_OPACITY | SAMPLE_COLOR;
    if constexpr ((Fields & word_fields) != 0) {
        uint32_t d00, d10, d01, d11;
        VoxelWord w00 = 0, w10 = 0, w01 = 0, w11 = 0;
        if (!(Fields & SAMPLE_OCCLUSION) && g.bricks.values) {
            // The four corners are corners of the walk voxel's cell, all in
            // its block's brick.
            g.bricks.face_corners(static_cast<uint32_t>(w.voxel[0]), static_cast<uint32_t>(w.voxel[1]),
                                  static_cast<uint32_t>(w.voxel[2]), a, b, c, w.step[a] < 0, d00, d10, d01,
                                  d11);
        } else {
            w00 = load_voxel(g.voxels, i00);
            w10 = load_voxel(g.voxels, i10);
            w01 = load_voxel(g.voxels, i01);
            w11 = load_voxel(g.voxels, i11);
            d00 = w00 & DENSITY_MASK;
            d10 = w10 & DENSITY_MASK;
            d01 = w01 & DENSITY_MASK;
            d11 = w11 & DENSITY_MASK;
        }
        if constexpr ((Fields & SAMPLE_DENSITY) != 0)
            out.density = blend(static_cast<float>(d00), static_cast<float>(d10), static_cast<float>(d01),
                                static_cast<float>(d11), fb, fc);
        if constexpr ((Fields & SAMPLE_OCCLUSION) != 0)
            out.occlusion =
                blend(static_cast<float>(w00 >> OCCLUSION_SHIFT), static_cast<float>(w10 >> OCCLUSION_SHIFT),
                      static_cast<float>(w01 >> OCCLUSION_SHIFT), static_cast<float>(w11 >> OCCLUSION_SHIFT),
                      fb, fc);
        if constexpr ((Fields & SAMPLE_OPACITY) != 0)
            out.opacity = blend(load_opacity(g.opacity, d00), load_opacity(g.opacity, d10),
                                load_opacity(g.opacity, d01), load_opacity(g.opacity, d11), fb, fc);
        if constexpr ((Fields & SAMPLE_COLOR) != 0) {
            const uint32_t row0 = face_detail::blend_color(g.colors[d00], g.colors[d10], fb);
            const uint32_t row1 = face_detail::blend_color(g.colors[d01], g.colors[d11], fb);
            out.color = face_detail::blend_color(row0, row1, fc);
        }
    }
    if constexpr ((Fields & (SAMPLE_GRADIENT | SAMPLE_MAGNITUDE)) != 0) {
        const Gradient& g00 = g.gradients[i00];
        const Gradient& g10 = g.gradients[i10];
        const Gradient& g01 = g.gradients[i01];
        const Gradient& g11 = g.gradients[i11];
        if constexpr ((Fields & SAMPLE_GRADIENT) != 0) {
            out.gx = blend(g00.gx, g10.gx, g01.gx, g11.gx, fb, fc);
            out.gy = blend(g00.gy, g10.gy, g01.gy, g11.gy, fb, fc);
            out.gz = blend(g00.gz, g10.gz, g01.gz, g11.gz, fb, fc);
        }
        if constexpr ((Fields & SAMPLE_MAGNITUDE) != 0)
            out.magnitude = blend(g00.magnitude, g10.magnitude, g01.magnitude, g11.magnitude, fb, fc);
    }
    return FaceRefusal::none;
}
