#include "render/core/refine.h"

#include <algorithm>

uint32_t refinements_cut_short = 0;

void clear_color_and_depth(RenderImage& img)
{
    const size_t n = static_cast<size_t>(img.width) * img.height;
    if (img.color) std::fill_n(img.color, n, 0u);
    if (img.depth) std::fill_n(img.depth, n, 0u);
}
