#include "bench_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/frame.h"
#include "volume/grid.h"

bool peer_camera_everywhere = false;

namespace {

void aim_oblique_camera()
{
    const float centre[3] = {dim_x / 2.0f, dim_y / 2.0f, dim_z / 2.0f};
    const float extent = static_cast<float>(std::max({dim_x, dim_y, dim_z}));
    const float eye[3] = {centre[0] - 0.45f * extent, centre[1] - 0.3f * extent, centre[2] - 1.25f * extent};
    float f[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f) v /= fl;
    // strafe = normalise(world up x forward), up = forward x strafe: strafe x up = forward.
    float s[3] = {f[2], 0.0f, -f[0]};
    const float sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
    s[0] /= sl, s[2] /= sl;
    const float u[3] = {f[1] * s[2] - f[2] * s[1], f[2] * s[0] - f[0] * s[2], f[0] * s[1] - f[1] * s[0]};
    for (int a = 0; a < 3; ++a) ipos[a] = eye[a], ifor[a] = f[a], istr[a] = s[a], iup[a] = u[a];
}

void aim_peer_camera()
{
    const double c[3] = {(dim_x - 1.0) / 2, (dim_y - 1.0) / 2, (dim_z - 1.0) / 2};
    const double r = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    const double pi = 3.14159265358979323846;
    const double distance = r / std::sin(15.0 * pi / 180.0) / 1.25;
    double e[3] = {1.0, 1.6, 0.8};
    const double el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    double f[3];
    for (int a = 0; a < 3; ++a) e[a] /= el, f[a] = -e[a];
    // Screen up: +z made orthogonal to the view; right = forward x up. Rows
    // run downwards, so iup is minus the screen up, and istr x iup = ifor.
    double u[3] = {-f[2] * f[0], -f[2] * f[1], 1.0 - f[2] * f[2]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& v : u) v /= ul;
    const double rt[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
    // The top row's rays leave at ifor - iup * half_height: scaled so that
    // this offset is tan 15°, the image spans 30° from top to bottom.
    const double scale = std::tan(15.0 * pi / 180.0) / half_height;
    for (int a = 0; a < 3; ++a) {
        ipos[a] = static_cast<float>(c[a] + e[a] * distance);
        ifor[a] = static_cast<float>(f[a]);
        iup[a] = static_cast<float>(-u[a] * scale);
        istr[a] = static_cast<float>(rt[a] * scale);
    }
}

}  // namespace

void aim_camera(View view)
{
    if (view == View::peer)
        aim_peer_camera();
    else
        aim_oblique_camera();
}

bool choose_camera(const char* value, std::string& error)
{
    if (std::strcmp(value, "peer") == 0)
        peer_camera_everywhere = true;
    else if (std::strcmp(value, "oblique") == 0)
        peer_camera_everywhere = false;
    else {
        error = std::string("unknown camera \"") + value + "\": use --camera=peer or --camera=oblique";
        return false;
    }
    return true;
}
