// The slice camera as the shell uses it: the camera arithmetic of
// views/slice_camera.h plus reset_view_after_load (common/shell.h), which also
// puts the panel's slice and zoom sliders back.
#pragma once

#include "common/shell.h"
#include "views/slice_camera.h"
