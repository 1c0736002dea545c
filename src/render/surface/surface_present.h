// How a surface refinement leaves its image: never a buffer that a pump
// replaced (that image holds nothing of this pass), never over the abstract
// cutting view a pump switched on.
#pragma once

#include <cstdint>

#include "common/types.h"

enum class PresentRule {
    always,       // walk refinements: after a finished pass and after a stop
    unless_stale  // trilinear refinements: to the screen only while refresh is 0
};

// `generation` is buffer_generation as the pass found it.
void present_surface_pass(const RenderImage& image, uint32_t generation, PresentRule rule);
