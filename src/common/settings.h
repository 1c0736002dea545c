// User settings: written by the panel and the input handler on the main thread,
// read by the renderers. Each one is listed once, with its start value and
// allowed range, in the table of settings.cpp; reset_settings() restores every
// start value from it. Values shared with the shadow worker are std::atomic.
#pragma once

// Rays may be traced on render workers while a pump on the main thread
// writes these globals, so render code that may run on a worker reads a
// setting only from its pass context's records (the build gives such code
// ZEMPH_RENDER_WORKER_CODE).
#ifdef ZEMPH_RENDER_WORKER_CODE
#error "render code that may run on a worker reads settings from its pass context, never common/settings.h"
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "common/types.h"

// Who restores a setting besides reset_settings(): the cutting group is set
// once more after the panel is built, as the panel's own start-up may have
// changed it.
enum class SettingGroup : uint8_t { general, cutting };

// One row of the table: `count` values of one type from `target` on, each with
// the same start value and range. Every value of every type fits a double.
struct SettingEntry {
    const char* name;
    std::variant<int32_t*, uint32_t*, uint8_t*, float*, std::atomic<int32_t>*, std::atomic<uint32_t>*> target;
    size_t count;
    double start;
    double min;  // the allowed range, both ends included
    double max;
    SettingGroup group;
};

// Every setting, in the order of the declarations below.
std::span<const SettingEntry> setting_table();
// The entry whose values include the object at `address`; null when none does.
const SettingEntry* find_setting(const void* address);
// Value `i` (< count) of an entry, and a write of it (converted to its type).
double setting_value(const SettingEntry& e, size_t i);
void set_setting_value(const SettingEntry& e, size_t i, double value);

// Restores every start value; the overload restores one group only.
void reset_settings();
void reset_settings(SettingGroup group);

// A keyboard or mouse step of `delta` on the setting at `value`: a step up is
// taken only when its result stays below the upper end of the setting's range,
// a step down only when it stays above the lower end, so steps never reach
// either end (the panel may). Returns whether it was taken.
bool step_setting(uint32_t& value, int64_t delta);
bool step_setting(uint8_t& value, int delta);
bool step_setting(float& value, float delta);

// Redraw request: whatever changes the image sets it; renderers poll it.
extern std::atomic<int32_t> refresh;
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
extern int32_t render_mode;             // a RenderMode
extern uint8_t interpolation;           // 0 nearest, 1 face-crossing, 2 trilinear
extern std::atomic<uint32_t> isovalue;  // 1..4095
extern uint32_t max_ray_steps;
extern float sample_distance;  // trilinear step along a ray, voxels
extern uint8_t preview_tolerance;
extern int32_t preview_min_block;            // first hit and the two projections
extern int32_t preview_min_block_surface;    // the two surface modes
extern int32_t preview_min_block_cuberille;  // cuberille
extern int32_t cuberille_light_model;        // 0 tf colour, 1 face shading, 2 occlusion grey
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
