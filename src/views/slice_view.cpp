// The slice view shows the volume's densities on a flat cut, through the transfer
// function and without lighting: an axis-aligned slice (bilinear or nearest)
// or an arbitrary plane (nearest). Unlike the 3D modes it is one pass, with
// no preview, no refinement and no depth or flags.
#include "views/slice_view.h"

#include <cstddef>

#include "common/frame.h"
#include "common/settings.h"
#include "render/core/lighting.h"
#include "render/core/present.h"
#include "views/slice_camera.h"
#include "volume/grid.h"

namespace {

// The slice of an axis-aligned orientation: in-plane extents U, V and where
// cell (iu, iv) lies in the grid.
struct AxisSlice {
    uint32_t extent_u = 0;
    uint32_t extent_v = 0;
    size_t base = 0;      // grid index of cell (0, 0)
    size_t step_u = 0;    // grid index distance of iu + 1
    size_t step_v = 0;    // grid index distance of iv + 1
    bool inside = false;  // fixed index within its extent
};

AxisSlice axis_slice(int32_t orientation)
{
    const size_t row = dim_y;                                 // one z step
    const size_t layer = static_cast<size_t>(dim_y) * dim_z;  // one x step
    AxisSlice s;
    switch (orientation) {
        case 0:
            s = {dim_x, dim_y, static_cast<size_t>(slice_z) * row, layer, 1, slice_z < dim_z};
            break;
        case 1:
            s = {dim_x, dim_z, slice_y, layer, row, slice_y < dim_y};
            break;
        default:
            s = {dim_y, dim_z, static_cast<size_t>(slice_x) * layer, 1, row, slice_x < dim_x};
            break;
    }
    return s;
}

void recentre_axis_camera(const AxisSlice& s)
{
    slice_dir[0] = 0.0f, slice_dir[1] = -1.0f, slice_dir[2] = 0.0f;
    slice_right[0] = -1.0f, slice_right[1] = 0.0f, slice_right[2] = 0.0f;
    slice_up[0] = 0.0f, slice_up[1] = 0.0f, slice_up[2] = 1.0f;
    slice_origin[0] = static_cast<float>(s.extent_u >> 1);
    slice_origin[2] = static_cast<float>(s.extent_v >> 1);
}

struct Texel {
    uint32_t color;
    float opacity;
};

Texel texel(const VoxelWord* grid, size_t index, bool want_opacity)
{
    const uint32_t density = voxel_density(load_voxel(grid, index));
    return {tf_colors[density], want_opacity ? load_opacity(tf_opacity, density) : 0.0f};
}

// Colour of cell (iu, iv) at fractions (fu, fv). A neighbour beyond the last
// index counts as black of opacity 0, so the last cell row and column fade out
// while the corner cell keeps its own colour.
uint32_t axis_color(const VoxelWord* grid, const AxisSlice& s, uint32_t iu, uint32_t iv, float fu, float fv,
                    bool bilinear, bool use_tf)
{
    const size_t i00 = s.base + iu * s.step_u + iv * s.step_v;
    const Texel t00 = texel(grid, i00, use_tf);
    const bool has_u = bilinear && iu + 1 < s.extent_u;
    const bool has_v = bilinear && iv + 1 < s.extent_v;
    uint32_t color = t00.color;
    float a = t00.opacity;
    if (has_u && has_v) {
        const Texel t10 = texel(grid, i00 + s.step_u, use_tf);
        const Texel t01 = texel(grid, i00 + s.step_v, use_tf);
        const Texel t11 = texel(grid, i00 + s.step_u + s.step_v, use_tf);
        color = lerp_color(lerp_color(t00.color, t10.color, fu), lerp_color(t01.color, t11.color, fu), fv);
        a = (1.0f - fv) * ((1.0f - fu) * t00.opacity + fu * t10.opacity) +
            fv * ((1.0f - fu) * t01.opacity + fu * t11.opacity);
    } else if (has_u) {
        const Texel t10 = texel(grid, i00 + s.step_u, use_tf);
        color = lerp_color(lerp_color(t00.color, t10.color, fu), 0u, fv);
        a = (1.0f - fv) * ((1.0f - fu) * t00.opacity + fu * t10.opacity);
    } else if (has_v) {
        const Texel t01 = texel(grid, i00 + s.step_v, use_tf);
        color = lerp_color(lerp_color(t00.color, 0u, fu), lerp_color(t01.color, 0u, fu), fv);
        a = (1.0f - fu) * ((1.0f - fv) * t00.opacity + fv * t01.opacity);
    }
    return use_tf ? scale_color(color, a) : color;
}

// Only the x and z components of the camera take part, with one y for the
// whole image, so the slice stays axis-aligned whatever the camera holds.
void draw_axis_slice(RenderImage& image, const VoxelWord* grid, const AxisSlice& s)
{
    if (!s.inside) return;
    const float hw = half_width;
    const float hh = half_height;
    const float ps = pixel_step;
    const float dy = slice_dir[1] - slice_right[1] * hw - slice_up[1] * hh;
    const float scale = slice_zoom / dy;
    const float col_x = ps * slice_right[0];
    const float col_z = ps * slice_right[2];
    const float row_x = ps * slice_up[0];
    const float row_z = ps * slice_up[2];
    const float ox = slice_origin[0];
    const float oz = slice_origin[2];
    const float limit_u = static_cast<float>(s.extent_u);
    const float limit_v = static_cast<float>(s.extent_v);
    const bool bilinear = slice_filter == 1;
    const bool use_tf = slice_use_tf != 0;

    float start_x = -slice_right[0] * hw - slice_up[0] * hh;
    float start_z = -slice_right[2] * hw - slice_up[2] * hh;
    for (uint32_t row = 0; row < image.height; ++row) {
        uint32_t* out = image.color + static_cast<size_t>(row) * image.width;
        float dx = start_x;
        float dz = start_z;
        for (uint32_t col = 0; col < image.width; ++col, dx += col_x, dz += col_z) {
            const float u = ox + scale * dx;
            const float v = oz + scale * dz;
            if (!(u >= 0.0f && u < limit_u && v >= 0.0f && v < limit_v)) continue;
            const uint32_t iu = static_cast<uint32_t>(u);
            const uint32_t iv = static_cast<uint32_t>(v);
            if (iu >= s.extent_u || iv >= s.extent_v) continue;
            const float fu = u - static_cast<float>(iu);
            const float fv = v - static_cast<float>(iv);
            out[col] = axis_color(grid, s, iu, iv, fu, fv, bilinear, use_tf);
        }
        start_x += row_x;
        start_z += row_z;
    }
}

// The view axis from the eye meets the plane N.p + d = 0 at the image centre;
// the image-plane axes span the plane from there at slice_zoom * pixel_step
// voxels per pixel, as in the axis views. Scaling by the eye's own distance
// from the plane instead would tie the scale to the volume's extents: the
// re-centred eye sits zoom - N.c in front of the plane (c the volume centre),
// which collapses the picture to one voxel or turns it over for a volume as
// wide as twice the zoom or wider.
void draw_plane(RenderImage& image, const VoxelWord* grid)
{
    const Vec3 n{slice_normal[0], slice_normal[1], slice_normal[2]};
    const Vec3 eye{slice_origin[0], slice_origin[1], slice_origin[2]};
    const Vec3 dir{slice_dir[0], slice_dir[1], slice_dir[2]};
    const float t = (-slice_plane_d - dot(eye, n)) / dot(dir, n);
    const Vec3 centre{eye.x + t * dir.x, eye.y + t * dir.y, eye.z + t * dir.z};

    const float hw = half_width;
    const float hh = half_height;
    const float ps = pixel_step;
    const float zoom = slice_zoom;
    const Vec3 col_step{ps * slice_right[0], ps * slice_right[1], ps * slice_right[2]};
    const Vec3 row_step{ps * slice_up[0], ps * slice_up[1], ps * slice_up[2]};
    Vec3 start{-slice_right[0] * hw - slice_up[0] * hh, -slice_right[1] * hw - slice_up[1] * hh,
               -slice_right[2] * hw - slice_up[2] * hh};
    const float lx = static_cast<float>(dim_x);
    const float ly = static_cast<float>(dim_y);
    const float lz = static_cast<float>(dim_z);
    const bool use_tf = slice_use_tf != 0;

    for (uint32_t row = 0; row < image.height; ++row) {
        uint32_t* out = image.color + static_cast<size_t>(row) * image.width;
        Vec3 o = start;
        for (uint32_t col = 0; col < image.width; ++col) {
            const float px = centre.x + zoom * o.x;
            const float py = centre.y + zoom * o.y;
            const float pz = centre.z + zoom * o.z;
            o.x += col_step.x;
            o.y += col_step.y;
            o.z += col_step.z;
            if (!(px >= 0.0f && px < lx && py >= 0.0f && py < ly && pz >= 0.0f && pz < lz)) continue;
            const uint32_t x = static_cast<uint32_t>(px);
            const uint32_t y = static_cast<uint32_t>(py);
            const uint32_t z = static_cast<uint32_t>(pz);
            if (x >= dim_x || y >= dim_y || z >= dim_z) continue;
            const Texel tx = texel(grid, voxel_index(x, y, z), use_tf);
            out[col] = use_tf ? scale_color(tx.color, tx.opacity) : tx.color;
        }
        start.x += row_step.x;
        start.y += row_step.y;
        start.z += row_step.z;
    }
}

}  // namespace

void render_slice(RenderImage* image, const VoxelWord* grid)
{
    const bool plane = slice_orientation == 3;
    const bool axis = slice_orientation >= 0 && slice_orientation <= 2;
    AxisSlice s;
    if (axis) s = axis_slice(slice_orientation);
    if (slice_recenter != 0) {
        if (plane) update_slice_camera();
        if (axis) recentre_axis_camera(s);
    }
    if (grid && tf_colors && (!slice_use_tf || tf_opacity) && image->color) {
        if (axis) draw_axis_slice(*image, grid, s);
        if (plane) draw_plane(*image, grid);
    }
    present_image(*image);
}
