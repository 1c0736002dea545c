/*
 * Builds surface walk parameters from the live settings, the frame's half vector and the transfer
 * function's opacity table.
 */
#include "render/surface/surface_walk.h"

#include "common/frame.h"
#include "common/settings.h"
#include "volume/grid.h"

SurfaceWalkParams current_surface_walk_params(bool correction)
{
    // The half vector is copied at call time, so later changes to half_vector do not reach the
    // result.
    return surface_walk_params(LiveSettings{}, {half_vector[0], half_vector[1], half_vector[2]}, correction,
                               tf_opacity);
}
