#include "render/core/preview.h"

#include <cstdlib>

int32_t preview_grid = 0;

bool block_is_uniform(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t dtl, uint32_t dtr,
                      uint32_t dbl, uint32_t dbr, uint32_t tolerance)
{
    const int32_t tol = static_cast<int32_t>(tolerance);
    for (int shift = 16; shift >= 0; shift -= 8) {
        const int32_t a = static_cast<int32_t>((tl >> shift) & 0xff);
        const int32_t b = static_cast<int32_t>((tr >> shift) & 0xff);
        const int32_t c = static_cast<int32_t>((bl >> shift) & 0xff);
        const int32_t d = static_cast<int32_t>((br >> shift) & 0xff);
        if (std::abs(a - b) > tol || std::abs(c - d) > tol || std::abs(a - c) > tol || std::abs(b - d) > tol)
            return false;
    }
    // 0x9fff: ten ray-direction lengths. Nearer surfaces change too fast
    // across a block to be filled flat.
    return dtl > 0x9fff && dbl > 0x9fff && dtr > 0x9fff && dbr > 0x9fff;
}

void replicate_blocks(RenderImage& img, uint32_t s, bool with_depth)
{
    if (s <= 1) return;
    const uint32_t W = img.width;
    const uint32_t H = img.height;
    for (uint32_t y0 = 0; y0 < H; y0 += s) {
        const uint32_t y1 = std::min(H, y0 + s);
        for (uint32_t x0 = 0; x0 < W; x0 += s) {
            const uint32_t x1 = std::min(W, x0 + s);
            const size_t src = static_cast<size_t>(y0) * W + x0;
            const uint32_t c = img.color[src];
            const uint32_t d = img.depth[src];
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = x0; x < x1; ++x) {
                    const size_t i = static_cast<size_t>(y) * W + x;
                    img.color[i] = c;
                    if (with_depth) img.depth[i] = d;
                }
        }
    }
}
