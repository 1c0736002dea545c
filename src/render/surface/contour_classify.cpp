#include "render/surface/contour_classify.h"

#include "volume/grid.h"

ContourSurfaces current_contour_surfaces()
{
    return contour_surfaces_from(LiveSettings{}, tf_opacity);
}
