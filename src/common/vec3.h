// A single-precision 3-vector passed by value: lighting, camera and panel
// directions. The arithmetic on it stays with its users, whose pixel results
// depend on the exact order of each sum.
#pragma once

struct Vec3 {
    float x;
    float y;
    float z;
};
