#include "render/core/preview.h"

#include <algorithm>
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
    // The first row of each block row spreads its sources along itself (a
    // source is the first pixel of its block, so it is read before any write
    // reaches past it), then is copied whole into the block row's other rows.
    const auto spread = [&](uint32_t* row) {
        for (uint32_t x0 = 0; x0 < W; x0 += s) std::fill(row + x0 + 1, row + std::min(W, x0 + s), row[x0]);
    };
    for (uint32_t y0 = 0; y0 < H; y0 += s) {
        const uint32_t y1 = std::min(H, y0 + s);
        uint32_t* color_row = img.color + static_cast<size_t>(y0) * W;
        uint32_t* depth_row = img.depth + static_cast<size_t>(y0) * W;
        spread(color_row);
        if (with_depth) spread(depth_row);
        for (uint32_t y = y0 + 1; y < y1; ++y) {
            std::copy(color_row, color_row + W, img.color + static_cast<size_t>(y) * W);
            if (with_depth) std::copy(depth_row, depth_row + W, img.depth + static_cast<size_t>(y) * W);
        }
    }
}
