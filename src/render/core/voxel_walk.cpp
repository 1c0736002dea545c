#include "render/core/voxel_walk.h"

#include <cmath>
#include <limits>

#include "volume/block_geometry.h"
#include "volume/derived.h"
#include "volume/grid.h"

namespace {

// Truncation toward zero, saturated to +-WALK_T_CAP; NaN saturates upwards,
// which leaves that axis unstepped.
int64_t saturate_t(float v)
{
    constexpr float cap = static_cast<float>(WALK_T_CAP);
    if (v >= -cap && v < cap) return static_cast<int64_t>(v);
    return v < 0.0f ? -WALK_T_CAP : WALK_T_CAP;
}

}  // namespace

bool begin_walk(VoxelWalk& w, const GridView& g, const float start[3], const float dir[3], const float p0[3],
                int64_t t0)
{
    for (int a = 0; a < 3; ++a) {
        // A truncation is only defined for values that fit; anything outside
        // (-1, 2^31) lies outside every grid anyway.
        if (!(p0[a] > -1.0f && p0[a] < 2147483648.0f)) return false;
        const int32_t v = static_cast<int32_t>(p0[a]);
        if (static_cast<uint32_t>(v) >= g.dim[a]) return false;
        w.voxel[a] = v;
    }
    for (int a = 0; a < 3; ++a) {
        float d = dir[a];
        float f;
        w.start[a] = start[a];
        const float v = static_cast<float>(w.voxel[a]);
        if (d < 0.0f) {
            w.step[a] = -1;
            f = start[a] - v;
        } else {
            // -0.0 lands here too: a flat axis still gets a finite crossing.
            w.step[a] = 1;
            f = (v + 1.0f) - start[a];
            if (d < 1e-4f) d = 1e-4f;
        }
        w.dir[a] = d;
        const float r = 1.0f / d;
        const float scaled = 4096.0f * std::fabs(r);
        w.t_delta[a] = saturate_t(scaled);
        w.t_max[a] = saturate_t(f * scaled);
        w.index_step[a] = w.step[a] * g.stride[a];
    }
    w.t = t0;
    w.t_prev = 0;
    w.face = -1;
    w.steps = 0;
    w.index =
        static_cast<int64_t>(g.index(static_cast<uint32_t>(w.voxel[0]), static_cast<uint32_t>(w.voxel[1]),
                                     static_cast<uint32_t>(w.voxel[2])));
    return true;
}
