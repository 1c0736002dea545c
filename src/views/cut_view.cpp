#include "views/cut_view.h"

#include <cstddef>

#include "common/frame.h"
#include "common/settings.h"
#include "render/core/lighting.h"
#include "render/core/pass_context.h"
#include "render/core/present.h"
#include "render/core/ray.h"
#include "views/cut_geometry.h"

namespace {

// The inward normal of each box face (index = face number - 1): a face seen
// from inside the box is lit from the side that faces the eye.
constexpr Vec3 BOX_FACE_NORMALS[6] = {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f},
                                      {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},  {0.0f, 0.0f, -1.0f}};

// half_vector is the frame's, not the ray's: a box face or the plane disc
// comes out in one flat colour, and only the sphere is shaded across.
uint32_t lit(const Light& light, uint32_t base, Vec3 n)
{
    const Vec3 half{half_vector[0], half_vector[1], half_vector[2]};
    return lit_color(
        light, base,
        shade_intensity<OcclusionForm::none>(light, n, specular_schlick(light, dot(n, half)), 0.0f));
}

// The colour of the nearest object on the ray, or `keep` when it meets none.
// The shape covers the box only where it lies strictly nearer.
uint32_t cut_view_color(const Light& light, const float dir[3], const float eye[3], uint32_t keep)
{
    uint32_t color = keep;
    float box_dist;
    const int face = intersect_volume_box(dir, eye, box_dist);
    if (face != 0) color = lit(light, cutview_box_color, BOX_FACE_NORMALS[face - 1]);

    float n[3];
    float t;
    int hit = 0;
    uint32_t base = 0;
    if (cut_shape == 1) {
        hit = intersect_cut_plane(dir, eye, n, t);
        base = cutview_plane_color;
    } else if (cut_shape == 2) {
        hit = intersect_cut_sphere(dir, eye, n, t);
        base = cutview_sphere_color;
    }
    if (hit != 0 && (face == 0 || box_dist > t)) color = lit(light, base, {n[0], n[1], n[2]});
    return color;
}

}  // namespace

void render_cut_view(RenderImage* image, const VoxelWord*, const float* pos, const float* forward,
                     const float* up, const float* strafe)
{
    const Camera camera{pos, forward, up, strafe};
    eye_inside_volume = camera_inside_volume(pos) ? 1 : 0;
    const uint32_t w = image->width;
    const uint32_t h = image->height;
    uint32_t* color = image->color;
    if (w == 0 || h == 0 || !color) return;

    SettingsSnapshot settings;
    settings.take();
    const Light light = light_from(settings);
    float col_step[3];
    float row_step[3];
    pixel_spacing_step(strafe, 2.0f, col_step);
    pixel_spacing_step(up, 2.0f, row_step);
    float row_dir[3];
    first_pixel_dir(camera, row_dir);
    for (uint32_t y = 0; y < h; y += 2) {
        float dir[3] = {row_dir[0], row_dir[1], row_dir[2]};
        uint32_t* row = color + static_cast<size_t>(y) * w;
        uint32_t* below = y + 1 < h ? row + w : nullptr;
        for (uint32_t x = 0; x < w; x += 2) {
            const uint32_t p = cut_view_color(light, dir, pos, row[x]);
            row[x] = p;
            if (x + 1 < w) row[x + 1] = p;
            if (below) {
                below[x] = p;
                if (x + 1 < w) below[x + 1] = p;
            }
            add3(dir, col_step);
        }
        add3(row_dir, row_step);
    }
    present_image(*image);
}
