#include "common/settings.h"

std::atomic<int> refresh{1};
int32_t render_mode = 12;
uint8_t interpolation = 0;
std::atomic<uint32_t> isovalue{2048};
uint32_t max_ray_steps = 1000;
float sample_distance = 0.7f;
uint8_t preview_tolerance = 10;
int32_t preview_min_block = 4;
int32_t preview_min_block_surface = 8;
int32_t preview_min_block_cuberille = 2;
int32_t cuberille_light_model = 0;
int32_t pre_shading = 0;
int32_t faint_whisps = 0;
int32_t render_to_file = 0;

int32_t rbs_alpha_correction = 1;
int32_t rbs_modified_classification = 0;
float rbs_gradient_dependency = 1.0f;
int32_t ics_alpha_correction = 1;
int32_t ics_modified_classification = 0;
float ics_thickness = 1.0f;
int32_t extra_surface_enabled[EXTRA_SURFACES];
int32_t extra_surface_shade[EXTRA_SURFACES];
int32_t extra_surface_hit[EXTRA_SURFACES];
uint32_t extra_surface_isovalue[EXTRA_SURFACES] = {1, 1, 1, 1};
uint32_t extra_surface_color[EXTRA_SURFACES] = {0x11aa11, 0x11aa11, 0x11aa11, 0x11aa11};
float extra_surface_thickness[EXTRA_SURFACES] = {1.0f, 1.0f, 1.0f, 1.0f};

float ambient_factor = 0.1f;
float diffuse_factor = 0.35f;
float specular_factor = 0.55f;
float phong_exponent = 16.0f;
uint32_t light_color = 0xffffff;
float light_dir[3] = {0.70710677f, 0.0f, -0.70710677f};
int32_t use_occlusion = 0;
int32_t toon_shading = 0;
uint8_t pencil_sketch = 0;
int32_t paper_offset_x = 0;
int32_t paper_offset_y = 0;
int32_t edge_detection = 0;
float edge_threshold = 4.0f;
uint32_t edge_color = 0xcccccc;

std::atomic<int32_t> shadow_type{1};
float shadow_stepsize = 0.7f;

int32_t slice_orientation = 0;
uint32_t slice_x = 0;
uint32_t slice_y = 0;
uint32_t slice_z = 0;
float slice_zoom = 0.0f;
float slice_normal[3] = {0.0f, 0.0f, 0.0f};
float slice_plane_d = 0.0f;
int32_t slice_recenter = 0;
int32_t slice_filter = 0;
int32_t slice_use_tf = 0;

int32_t cut_shape = 1;
int32_t sphere_cut_side = 3;
CutPlane cut_plane = {{0.70710677f, 0.0f, -0.70710677f}, 0.0f};
CutSphere cut_sphere = {{0.0f, 0.0f, 0.0f}, 1600.0f};
int32_t cutting_view_mode = 0;
uint32_t cutview_plane_color = 0x0000cc;
uint32_t cutview_sphere_color = 0xcc0000;
uint32_t cutview_box_color = 0x00cc00;

int32_t volume_file_chosen = 0;

// Start values. Where the panel's control starts at another value than the
// setting it drives (ambient 0.1, soft shadows, additional-surface isovalue 1),
// the setting takes the panel's value, so what the user sees is what is used.
void reset_settings()
{
    refresh = 1;
    render_mode = 12;
    interpolation = 0;
    isovalue = 2048;
    max_ray_steps = 1000;
    sample_distance = 0.7f;
    preview_tolerance = 10;
    preview_min_block = 4;
    preview_min_block_surface = 8;
    preview_min_block_cuberille = 2;
    cuberille_light_model = 0;
    pre_shading = 0;
    faint_whisps = 0;
    render_to_file = 0;

    rbs_alpha_correction = 1;
    rbs_modified_classification = 0;
    rbs_gradient_dependency = 1.0f;
    ics_alpha_correction = 1;
    ics_modified_classification = 0;
    ics_thickness = 1.0f;
    for (int i = 0; i < EXTRA_SURFACES; ++i) {
        extra_surface_enabled[i] = 0;
        extra_surface_shade[i] = 0;
        extra_surface_hit[i] = 0;
        extra_surface_isovalue[i] = 1;
        extra_surface_color[i] = 0x11aa11;
        extra_surface_thickness[i] = 1.0f;
    }

    ambient_factor = 0.1f;
    diffuse_factor = 0.35f;
    specular_factor = 0.55f;
    phong_exponent = 16.0f;
    light_color = 0xffffff;
    light_dir[0] = 0.70710677f;
    light_dir[1] = 0.0f;
    light_dir[2] = -0.70710677f;
    use_occlusion = 0;
    toon_shading = 0;
    pencil_sketch = 0;
    paper_offset_x = 0;
    paper_offset_y = 0;
    edge_detection = 0;
    edge_threshold = 4.0f;
    edge_color = 0xcccccc;

    shadow_type = 1;
    shadow_stepsize = 0.7f;

    slice_orientation = 0;
    slice_x = slice_y = slice_z = 0;
    slice_zoom = 0.0f;
    slice_normal[0] = slice_normal[1] = slice_normal[2] = 0.0f;
    slice_plane_d = 0.0f;
    slice_recenter = 0;
    slice_filter = 0;
    slice_use_tf = 0;

    cut_shape = 1;
    sphere_cut_side = 3;
    cut_plane = {{0.70710677f, 0.0f, -0.70710677f}, 0.0f};
    cut_sphere = {{0.0f, 0.0f, 0.0f}, 1600.0f};
    cutting_view_mode = 0;
    cutview_plane_color = 0x0000cc;
    cutview_sphere_color = 0xcc0000;
    cutview_box_color = 0x00cc00;

    volume_file_chosen = 0;
}
