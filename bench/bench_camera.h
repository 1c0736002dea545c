// The two cameras of the renderer benchmarks and the option that chooses
// between them for a whole run.
#pragma once

#include <string>

// "oblique": outside the box looking at its centre from a direction that no
// ray runs parallel to an axis, with this program's own 53° vertical view
// angle (the image plane at distance 1 spans one unit).
// "peer": the standard view other CPU ray casters are compared on: voxel
// (i, j, k) at (i, j, k), so the box of voxel centres is [0, dim - 1] on each
// axis; the eye looks at the box centre from direction (1, 1.6, 0.8) at
// distance R / sin 15° / 1.25, R half that box's diagonal; 30° vertical view
// angle; view-up +z.
enum class View { oblique, peer };

// Sets ipos, ifor, iup and istr for the current volume's dimensions and the
// current view geometry (half_height), as the shell would before a render.
void aim_camera(View view);

// True when the run was started with --camera=peer: every benchmark then
// uses the peer camera.
extern bool peer_camera_everywhere;

// The value of --camera=: "peer" or "oblique" sets peer_camera_everywhere;
// false with a message for any other value.
bool choose_camera(const char* value, std::string& error);
