// A slow, obvious ray sampler for checking the fast walk: the ray point is
// advanced in tiny fixed steps in double precision, no blocks are skipped, and
// a voxel is recorded whenever the floor of the point changes. Only rays away
// from voxel edges and corners are meant to be compared (`ambiguous` flags the
// others).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace reference {

struct Visit {
    int x;
    int y;
    int z;
    int face;  // 1 x, 2 y, 3 z crossing; -1 for the start voxel
    double t;  // entry parameter in 1/4096 of |d|, counted from the start
};

struct Ray {
    std::vector<Visit> visits;
    bool ambiguous = false;  // two axes crossed within one tiny step
};

// Walks from `start` along `dir` (components used as given) through a grid of
// dims[0] x dims[1] x dims[2], starting in the voxel of `start`, until the ray
// leaves the grid or `max_visits` voxels were recorded. Steps are `step`
// lengths of dir.
inline Ray walk(const float start[3], const float dir[3], const uint32_t dims[3], size_t max_visits = 1000,
                double step = 1e-5)
{
    Ray ray;
    double p[3] = {start[0], start[1], start[2]};
    int v[3];
    for (int a = 0; a < 3; ++a) {
        v[a] = static_cast<int>(std::floor(p[a]));
        if (v[a] < 0 || v[a] >= static_cast<int>(dims[a])) return ray;
    }
    ray.visits.push_back({v[0], v[1], v[2], -1, 0.0});
    for (long long i = 1; ray.visits.size() < max_visits; ++i) {
        const double lambda = static_cast<double>(i) * step;
        int changed = 0;
        int face = 0;
        int nv[3];
        for (int a = 0; a < 3; ++a) {
            nv[a] = static_cast<int>(std::floor(start[a] + static_cast<double>(dir[a]) * lambda));
            if (nv[a] != v[a]) {
                ++changed;
                face = a + 1;
            }
        }
        if (changed == 0) continue;
        if (changed > 1) ray.ambiguous = true;
        for (int a = 0; a < 3; ++a) v[a] = nv[a];
        for (int a = 0; a < 3; ++a)
            if (v[a] < 0 || v[a] >= static_cast<int>(dims[a])) return ray;
        ray.visits.push_back({v[0], v[1], v[2], face, (lambda - step * 0.5) * 4096.0});
    }
    return ray;
}

}  // namespace reference
