#include "render/firsthit/depth_edges.h"

#include <SDL/SDL.h>

#include <algorithm>

#include "common/frame.h"
#include "common/settings.h"
#include "render/core/present.h"

namespace {

// 255 minus the depth band, as a grey word; 0 (black) for no hit or no write.
uint32_t grey_word(uint32_t depth, float max_depth)
{
    if (depth == 0 || depth == NO_HIT_DEPTH) return 0;
    // A zero ray length puts every depth past the last band.
    if (max_depth == 0.0f) return 0;
    const float bands = (static_cast<float>(depth) / max_depth) * edge_threshold;
    // Compared before the conversion: a zero ray length or a huge band count
    // must not reach an out-of-range float-to-int conversion.
    const uint32_t band =
        (bands > -1.0f && bands < 255.0f) ? static_cast<uint32_t>(static_cast<int32_t>(bands)) : 255u;
    return (255u - band) * 0x010101u;
}

}  // namespace

// The grey depth image goes straight into scratch_image and the output is
// composed from it, which leaves both exactly as a grey pass through the
// output would, without reading the output back.
void overlay_depth_edges(const RenderImage& image, SDL_Surface* surface)
{
    const OutputView out = output_view_on(surface, image.width, image.height);
    if (!image.color || !image.depth || !scratch_image) return;
    const uint32_t W = image.width;
    const uint32_t H = image.height;
    const size_t n = static_cast<size_t>(W) * H;
    // The product wraps like the 32-bit unsigned it is meant to be.
    const float max_depth = static_cast<float>(max_ray_steps << 12);
    for (size_t i = 0; i < n; ++i) scratch_image[i] = grey_word(image.depth[i], max_depth);
    if (!out.pixels) return;

    const auto grey = [&](uint32_t x, uint32_t y) {
        return static_cast<int32_t>(scratch_image[static_cast<size_t>(y) * W + x]);
    };
    for (uint32_t y = 0; y < out.rows; ++y) {
        uint32_t* row = out.pixels + static_cast<size_t>(y) * out.stride;
        const uint32_t* color = image.color + static_cast<size_t>(y) * W;
        std::copy_n(color, out.cols, row);
        if (y == 0 || y + 1 >= H || W <= 2) continue;
        for (uint32_t x = 1; x + 1 < W && x < out.cols; ++x) {
            const int32_t tl = grey(x - 1, y - 1), t = grey(x, y - 1), tr = grey(x + 1, y - 1);
            const int32_t l = grey(x - 1, y), r = grey(x + 1, y);
            const int32_t bl = grey(x - 1, y + 1), b = grey(x, y + 1), br = grey(x + 1, y + 1);
            const int32_t gx = std::clamp(tl - tr + l - r + bl - br + 128, 0, 255);
            const int32_t gy = std::clamp(tl + t + tr - bl - b - br + 128, 0, 255);
            if (((gx + gy) >> 1) != 128) row[x] = edge_color;
        }
    }
}
