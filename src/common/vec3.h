// A single-precision 3-vector passed by value: lighting, camera and panel
// directions. Its arithmetic is in common/vec3_ops.h, whose order of sums the
// pixel results depend on.
#pragma once

struct Vec3 {
    float x;
    float y;
    float z;
};
