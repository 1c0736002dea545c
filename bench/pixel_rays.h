// Every pixel ray of the current frame as the renderers cast it: the same
// camera, the same direction additions, the same start at the box entry.
#pragma once

#include <cstdint>

#include "common/frame.h"
#include "render/core/ray.h"

// Calls fn(start, dir) for each pixel's ray that meets the volume, row by
// row from the top left.
template <class Fn>
void for_each_pixel_ray(Fn&& fn)
{
    const Camera cam{ipos, ifor, iup, istr};
    const RayOrigin origin = ray_origin(cam);
    float row[3], col[3], down[3];
    first_pixel_dir(cam, row);
    pixel_spacing_step(istr, 1.0f, col);
    pixel_spacing_step(iup, 1.0f, down);
    for (uint32_t y = 0; y < render_image.height; ++y) {
        float dir[3] = {row[0], row[1], row[2]};
        for (uint32_t x = 0; x < render_image.width; ++x, add3(dir, col)) {
            float start[3];
            if (ray_start(origin, dir, start))
                fn(static_cast<const float*>(start), static_cast<const float*>(dir));
        }
        add3(row, down);
    }
}
