#include "render/core/refine.h"

#include <algorithm>

#include "common/settings.h"

uint32_t refinements_cut_short = 0;

bool refine_detail::stop_requested(const RefinePolicy& policy, uint32_t generation)
{
    if (refresh.load(std::memory_order_relaxed) != 0) return true;
    if (policy.stop_on_colorsel && colorsel_open != 0) return true;
    // A replaced buffer or block map ends the pass even when refresh was
    // cleared again inside the pump (a nested export does so).
    return buffer_generation != generation;
}

void clear_color_and_depth(RenderImage& img)
{
    const size_t n = static_cast<size_t>(img.width) * img.height;
    if (img.color) std::fill_n(img.color, n, 0u);
    if (img.depth) std::fill_n(img.depth, n, 0u);
}
