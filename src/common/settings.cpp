/*
 * Keeps one table that names every setting and gives its address, element count, start value,
 * range and reset group. All reads, writes and resets go through that table. The start values are
 * written during static initialisation by settings_started, and again by reset_settings.
 * find_setting maps any address inside an entry back to that entry. setting_value and
 * set_setting_value reach plain and atomic targets alike through std::visit. The step_setting
 * overloads accept a step only when its result stays strictly inside the entry's range.
 */
#include "common/settings.h"

#include <cstdint>
#include <limits>
#include <type_traits>

// Defined without initialisers: the table below gives every start value, and
// reset_settings() writes them before main runs.
std::atomic<int32_t> refresh;
int32_t render_mode;
uint8_t interpolation;
// Atomic, so the accessors below read it with load() and write it through its value_type.
std::atomic<uint32_t> isovalue;
uint32_t max_ray_steps;
float sample_distance;
uint8_t preview_tolerance;
int32_t preview_min_block;
int32_t preview_min_block_surface;
int32_t preview_min_block_cuberille;
int32_t cuberille_light_model;
int32_t pre_shading;
int32_t faint_whisps;
int32_t render_to_file;

int32_t rbs_alpha_correction;
int32_t rbs_modified_classification;
float rbs_gradient_dependency;
int32_t ics_alpha_correction;
int32_t ics_modified_classification;
float ics_thickness;
// The arrays below each have a single table entry with count EXTRA_SURFACES, so every element gets
// the same start value and range.
int32_t extra_surface_enabled[EXTRA_SURFACES];
int32_t extra_surface_shade[EXTRA_SURFACES];
int32_t extra_surface_hit[EXTRA_SURFACES];
uint32_t extra_surface_isovalue[EXTRA_SURFACES];
uint32_t extra_surface_color[EXTRA_SURFACES];
float extra_surface_thickness[EXTRA_SURFACES];

float ambient_factor;
float diffuse_factor;
float specular_factor;
float phong_exponent;
uint32_t light_color;
float light_dir[3];
int32_t use_occlusion;
int32_t toon_shading;
uint8_t pencil_sketch;
int32_t paper_offset_x;
int32_t paper_offset_y;
int32_t edge_detection;
float edge_threshold;
uint32_t edge_color;

std::atomic<int32_t> shadow_type;
float shadow_stepsize;

int32_t slice_orientation;
uint32_t slice_x;
uint32_t slice_y;
uint32_t slice_z;
float slice_zoom;
float slice_normal[3];
float slice_plane_d;
int32_t slice_recenter;
int32_t slice_filter;
int32_t slice_use_tf;

int32_t cut_shape;
int32_t sphere_cut_side;
// Its normal and d are grouped ANY, unlike the sphere's fields, so resetting the cutting group
// leaves the plane as it is.
CutPlane cut_plane;
CutSphere cut_sphere;
int32_t cutting_view_mode;
uint32_t cutview_plane_color;
uint32_t cutview_sphere_color;
uint32_t cutview_box_color;

int32_t volume_file_chosen;

namespace {

// Bounds are stored as doubles, so one field can hold the ranges of every integer and float type
// used here.
constexpr double INT_MIN_D = std::numeric_limits<int32_t>::min();
constexpr double INT_MAX_D = std::numeric_limits<int32_t>::max();
constexpr double UINT_MAX_D = std::numeric_limits<uint32_t>::max();
constexpr double FLOAT_MAX_D = std::numeric_limits<float>::max();
constexpr double RGB_MAX = 0xffffff;
// reset_settings(group) rewrites only the entries of that group; most entries are ANY.
constexpr SettingGroup ANY = SettingGroup::general;
constexpr SettingGroup CUT = SettingGroup::cutting;

// Where the panel's control starts at another value than the setting it drives
// (ambient 0.1, soft shadows, additional-surface isovalue 1), the setting takes
// the panel's value, so what the user sees is what is used. Ranges are the
// panel's where a control limits the value; the keyboard steps of
// max_ray_steps, preview_tolerance and slice_zoom stay strictly inside theirs.
const SettingEntry table[] = {
    {"refresh", &refresh, 1, 1, 0, 1, ANY},
    {"render_mode", &render_mode, 1, MODE_SLICES, MODE_CUBERILLE, MODE_SLICES, ANY},
    {"interpolation", &interpolation, 1, 0, 0, 2, ANY},
    {"isovalue", &isovalue, 1, 2048, 1, 4095, ANY},
    {"max_ray_steps", &max_ray_steps, 1, 1000, 5, UINT_MAX_D, ANY},
    {"sample_distance", &sample_distance, 1, 0.7f, 0.01f, 16.0f, ANY},
    {"preview_tolerance", &preview_tolerance, 1, 10, 0, 255, ANY},
    {"preview_min_block", &preview_min_block, 1, 4, 1, 64, ANY},
    {"preview_min_block_surface", &preview_min_block_surface, 1, 8, 1, 64, ANY},
    {"preview_min_block_cuberille", &preview_min_block_cuberille, 1, 2, 1, 64, ANY},
    {"cuberille_light_model", &cuberille_light_model, 1, 0, 0, 2, ANY},
    {"pre_shading", &pre_shading, 1, 0, 0, 1, ANY},
    {"faint_whisps", &faint_whisps, 1, 0, 0, 1, ANY},
    {"render_to_file", &render_to_file, 1, 0, 0, 1, ANY},

    {"rbs_alpha_correction", &rbs_alpha_correction, 1, 1, 0, 1, ANY},
    {"rbs_modified_classification", &rbs_modified_classification, 1, 0, 0, 1, ANY},
    {"rbs_gradient_dependency", &rbs_gradient_dependency, 1, 1.0f, 0.1f, 1.0f, ANY},
    {"ics_alpha_correction", &ics_alpha_correction, 1, 1, 0, 1, ANY},
    {"ics_modified_classification", &ics_modified_classification, 1, 0, 0, 1, ANY},
    {"ics_thickness", &ics_thickness, 1, 1.0f, 0.1f, 10.0f, ANY},
    {"extra_surface_enabled", extra_surface_enabled, EXTRA_SURFACES, 0, 0, 1, ANY},
    {"extra_surface_shade", extra_surface_shade, EXTRA_SURFACES, 0, 0, 1, ANY},
    {"extra_surface_hit", extra_surface_hit, EXTRA_SURFACES, 0, 0, 1, ANY},
    {"extra_surface_isovalue", extra_surface_isovalue, EXTRA_SURFACES, 1, 1, 4095, ANY},
    {"extra_surface_color", extra_surface_color, EXTRA_SURFACES, 0x11aa11, 0, RGB_MAX, ANY},
    {"extra_surface_thickness", extra_surface_thickness, EXTRA_SURFACES, 1.0f, 0.1f, 10.0f, ANY},

    {"ambient_factor", &ambient_factor, 1, 0.1f, 0, 1, ANY},
    {"diffuse_factor", &diffuse_factor, 1, 0.35f, 0, 1, ANY},
    {"specular_factor", &specular_factor, 1, 0.55f, 0, 1, ANY},
    {"phong_exponent", &phong_exponent, 1, 16.0f, 0, FLOAT_MAX_D, ANY},
    {"light_color", &light_color, 1, 0xffffff, 0, RGB_MAX, ANY},
    {"light_dir[0]", &light_dir[0], 1, 0.70710677f, -1, 1, ANY},
    {"light_dir[1]", &light_dir[1], 1, 0.0f, -1, 1, ANY},
    {"light_dir[2]", &light_dir[2], 1, -0.70710677f, -1, 1, ANY},
    {"use_occlusion", &use_occlusion, 1, 0, 0, 1, ANY},
    {"toon_shading", &toon_shading, 1, 0, 0, 1, ANY},
    {"pencil_sketch", &pencil_sketch, 1, 0, 0, 1, ANY},
    {"paper_offset_x", &paper_offset_x, 1, 0, INT_MIN_D, INT_MAX_D, ANY},
    {"paper_offset_y", &paper_offset_y, 1, 0, INT_MIN_D, INT_MAX_D, ANY},
    {"edge_detection", &edge_detection, 1, 0, 0, 1, ANY},
    {"edge_threshold", &edge_threshold, 1, 4.0f, 0.1f, 24.0f, ANY},
    {"edge_color", &edge_color, 1, 0xcccccc, 0, RGB_MAX, ANY},

    {"shadow_type", &shadow_type, 1, 1, 1, 2, ANY},
    {"shadow_stepsize", &shadow_stepsize, 1, 0.7f, 0.1f, 4.0f, ANY},

    {"slice_orientation", &slice_orientation, 1, 0, 0, 3, ANY},
    {"slice_x", &slice_x, 1, 0, 0, UINT_MAX_D, ANY},
    {"slice_y", &slice_y, 1, 0, 0, UINT_MAX_D, ANY},
    {"slice_z", &slice_z, 1, 0, 0, UINT_MAX_D, ANY},
    // The range of the zoom keys and drags; the zoom slider reaches down to 3.
    {"slice_zoom", &slice_zoom, 1, 0.0f, 7.0f, 1024.0f, ANY},
    {"slice_normal", slice_normal, 3, 0.0f, -1, 1, ANY},
    {"slice_plane_d", &slice_plane_d, 1, 0.0f, -FLOAT_MAX_D, FLOAT_MAX_D, ANY},
    {"slice_recenter", &slice_recenter, 1, 0, 0, 1, ANY},
    {"slice_filter", &slice_filter, 1, 0, 0, 1, ANY},
    {"slice_use_tf", &slice_use_tf, 1, 0, 0, 1, ANY},

    {"cut_shape", &cut_shape, 1, 1, 1, 2, CUT},
    {"sphere_cut_side", &sphere_cut_side, 1, 3, 3, 4, CUT},
    {"cut_plane.normal[0]", &cut_plane.normal[0], 1, 0.70710677f, -1, 1, ANY},
    {"cut_plane.normal[1]", &cut_plane.normal[1], 1, 0.0f, -1, 1, ANY},
    {"cut_plane.normal[2]", &cut_plane.normal[2], 1, -0.70710677f, -1, 1, ANY},
    {"cut_plane.d", &cut_plane.d, 1, 0.0f, -FLOAT_MAX_D, FLOAT_MAX_D, ANY},
    {"cut_sphere.center", cut_sphere.center, 3, 0.0f, -FLOAT_MAX_D, FLOAT_MAX_D, CUT},
    {"cut_sphere.radius_sq", &cut_sphere.radius_sq, 1, 1600.0f, 0, FLOAT_MAX_D, CUT},
    {"cutting_view_mode", &cutting_view_mode, 1, CUTTING_VIEW_NONE, CUTTING_VIEW_NONE, CUTTING_VIEW_NORMAL,
     ANY},
    {"cutview_plane_color", &cutview_plane_color, 1, 0x0000cc, 0, RGB_MAX, CUT},
    {"cutview_sphere_color", &cutview_sphere_color, 1, 0xcc0000, 0, RGB_MAX, CUT},
    {"cutview_box_color", &cutview_box_color, 1, 0x00cc00, 0, RGB_MAX, CUT},

    {"volume_file_chosen", &volume_file_chosen, 1, 0, 0, 1, ANY},
};

// The start values must be in place before any other start-up code reads them.
[[maybe_unused]] const bool settings_started = (reset_settings(), true);

// Whether `e` holds `address` among its values.
bool holds(const SettingEntry& e, const void* address)
{
    // Addresses are compared as integers, because relational comparison of pointers into unrelated
    // objects is unspecified.
    const auto a = reinterpret_cast<uintptr_t>(address);
    // The half-open test [first, first + count) covers every element of an array entry. For
    // example, &extra_surface_color[2] is matched by the extra_surface_color entry.
    return std::visit(
        [&](auto* first) {
            return reinterpret_cast<uintptr_t>(first) <= a &&
                   a < reinterpret_cast<uintptr_t>(first + e.count);
        },
        e.target);
}

// The result is checked only against the bound in the direction of travel, and strictly. For
// max_ray_steps at 6, a step of -1 gives 5, which is not above min 5, so it is refused and the
// value stays 6. A delta of 0 counts as downward.
template <typename T>
bool step_inside(T& value, double result, bool up)
{
    // An address that is not in the table gives no range, so the step is refused and the value is
    // left unchanged.
    const SettingEntry* e = find_setting(&value);
    if (!e || !(up ? result < e->max : result > e->min)) return false;
    value = static_cast<T>(result);
    return true;
}

}  // namespace

// The span views the static table itself, so it stays valid for the whole run.
std::span<const SettingEntry> setting_table()
{
    return table;
}

// Linear search that returns the first entry holding the address, or nullptr for an address
// outside every entry.
const SettingEntry* find_setting(const void* address)
{
    for (const SettingEntry& e : table)
        if (holds(e, address)) return &e;
    return nullptr;
}

// i must be below e.count; it is not checked here.
double setting_value(const SettingEntry& e, size_t i)
{
    return std::visit(
        [&](auto* first) -> double {
            using T = std::remove_pointer_t<decltype(first)>;
            if constexpr (std::is_arithmetic_v<T>)
                return static_cast<double>(first[i]);
            else
                return static_cast<double>(first[i].load());
        },
        e.target);
}

void set_setting_value(const SettingEntry& e, size_t i, double value)
{
    std::visit(
        [&](auto* first) {
            using T = std::remove_pointer_t<decltype(first)>;
            // is_arithmetic separates plain targets from atomics; an atomic's assignment stores
            // the converted value.
            if constexpr (std::is_arithmetic_v<T>)
                first[i] = static_cast<T>(value);
            else
                first[i] = static_cast<typename T::value_type>(value);
        },
        e.target);
}

// Every element of every entry gets its entry's start value, whatever its group.
void reset_settings()
{
    for (const SettingEntry& e : table)
        for (size_t i = 0; i < e.count; ++i) set_setting_value(e, i, e.start);
}

void reset_settings(SettingGroup group)
{
    for (const SettingEntry& e : table)
        if (e.group == group)
            for (size_t i = 0; i < e.count; ++i) set_setting_value(e, i, e.start);
}

// Integer results are formed wide enough not to wrap; a float result is
// rounded to float first, as the plain `+=` it replaces would round it.
bool step_setting(uint32_t& value, int64_t delta)
{
    // Formed in int64_t, so 0 with delta -1 becomes -1 and is refused by the 0 lower bound instead
    // of wrapping to 4294967295.
    return step_inside(value, static_cast<double>(static_cast<int64_t>(value) + delta), delta > 0);
}

bool step_setting(uint8_t& value, int delta)
{
    // value is promoted to int before the add. For preview_tolerance, 254 + 1 = 255 is not below
    // max 255, so the step is refused and the setting stays 254.
    return step_inside(value, static_cast<double>(value + delta), delta > 0);
}

bool step_setting(float& value, float delta)
{
    // The sum is taken in float and only then widened to double, so the range check sees the same
    // float value that would be stored.
    return step_inside(value, static_cast<double>(value + delta), delta > 0);
}
