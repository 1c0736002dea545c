// User settings: written by the panel and the input handler on the main thread,
// read by the renderers; reset_settings() restores every start value.
// Values shared with the shadow worker are std::atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/types.h"

void reset_settings();

// Redraw request: whatever changes the image sets it; renderers poll it.
extern std::atomic<int> refresh;
// The render modes, numbered as the panel and the renderers know them.
enum RenderMode : int32_t {
    MODE_CUBERILLE = 0,
    MODE_FIRST_HIT = 2,
    MODE_MAX_INTENSITY = 4,
    MODE_AVERAGE = 6,
    MODE_REGION_BOUNDARY = 8,
    MODE_CONTOUR = 10,
    MODE_SLICES = 12,
};
extern int32_t render_mode;     // a RenderMode: 0 to 10 the 3D modes, 12 slices
extern uint8_t interpolation;   // 0 nearest, 1 face-crossing, 2 trilinear
extern std::atomic<uint32_t> isovalue;  // 1..4095
extern uint32_t max_ray_steps;
extern float sample_distance;   // trilinear step along a ray, voxels
extern uint8_t preview_tolerance;
extern int32_t preview_min_block;            // modes 2, 4 and 6
extern int32_t preview_min_block_surface;    // modes 8 and 10
extern int32_t preview_min_block_cuberille;  // mode 0
extern int32_t cuberille_light_model;  // 0 tf colour, 1 face shading, 2 occlusion grey
extern int32_t pre_shading;
extern int32_t faint_whisps;
extern int32_t render_to_file;

// Region boundary and isovalue contour surfaces.
extern int32_t rbs_alpha_correction;
extern int32_t rbs_modified_classification;
extern float rbs_gradient_dependency;
extern int32_t ics_alpha_correction;
extern int32_t ics_modified_classification;
extern float ics_thickness;
constexpr int EXTRA_SURFACES = 4;
extern int32_t extra_surface_enabled[EXTRA_SURFACES];
extern int32_t extra_surface_shade[EXTRA_SURFACES];
extern int32_t extra_surface_hit[EXTRA_SURFACES];
extern uint32_t extra_surface_isovalue[EXTRA_SURFACES];
extern uint32_t extra_surface_color[EXTRA_SURFACES];
extern float extra_surface_thickness[EXTRA_SURFACES];

// Lighting and shading.
extern float ambient_factor;
extern float diffuse_factor;
extern float specular_factor;
extern float phong_exponent;
extern uint32_t light_color;  // 0x00RRGGBB
extern float light_dir[3];    // direction the light travels, unit length
extern int32_t use_occlusion;
extern int32_t toon_shading;
extern uint8_t pencil_sketch;
extern int32_t paper_offset_x;
extern int32_t paper_offset_y;
extern int32_t edge_detection;
extern float edge_threshold;  // number of depth bands of the edge overlay
extern uint32_t edge_color;

// Shadows (read by the worker).
extern std::atomic<int32_t> shadow_type;  // 1 soft, anything else hard
extern float shadow_stepsize;             // voxels

// Slice view.
extern int32_t slice_orientation;  // 0 XY, 1 XZ, 2 YZ, 3 arbitrary plane
extern uint32_t slice_x;
extern uint32_t slice_y;
extern uint32_t slice_z;
extern float slice_zoom;
extern float slice_normal[3];
extern float slice_plane_d;
extern int32_t slice_recenter;
extern int32_t slice_filter;  // 1 bilinear, 0 nearest
extern int32_t slice_use_tf;

// Cutting.
extern int32_t cut_shape;        // 1 plane, 2 sphere
extern int32_t sphere_cut_side;  // 3 inside, 4 outside
extern CutPlane cut_plane;
extern CutSphere cut_sphere;
// Whether the render area shows the abstract view of the cutting geometry.
enum CuttingView : int32_t {
    CUTTING_VIEW_NONE = 0,
    CUTTING_VIEW_ABSTRACT = 10,
    CUTTING_VIEW_NORMAL = 20,
};
extern int32_t cutting_view_mode;  // a CuttingView; anything but CUTTING_VIEW_ABSTRACT draws the render mode
extern uint32_t cutview_plane_color;
extern uint32_t cutview_sphere_color;
extern uint32_t cutview_box_color;

// Requests from the panel to the main loop.
extern int32_t volume_file_chosen;
