#include <algorithm>
#include <cstdio>

#include "common/frame.h"
#include "common/settings.h"
#include "panel/forward.h"
#include "panel/handlers.h"
#include "panel/widget_access.h"
#include "views/slice_camera.h"
#include "volume/grid.h"

using namespace panel;

namespace {

// The slider's 0..1 spans the indices 0..extent-1; extent - 1 is unsigned, so
// before any load (extent 0) the product stays tiny and truncates to 0.
uint32_t slice_index(GtkRange* range, uint32_t extent)
{
    const double v = std::clamp(gtk_range_get_value(range), 0.0, 1.0);
    return static_cast<uint32_t>(v * static_cast<double>(static_cast<uint32_t>(extent - 1)));
}

// The sliders YZ, XZ and XY move the index along x, y and z.
void slice_slider_moved(GtkWidget* slider, int axis)
{
    uint32_t* const index[3] = {&slice_x, &slice_y, &slice_z};
    const uint32_t extent[3] = {dim_x, dim_y, dim_z};
    render_mode = MODE_SLICES;
    *index[axis] = slice_index(GTK_RANGE(slider), extent[axis]);
    set_active("GUIswitch3D", false);
    refresh = 1;
}

// The axis radio of each slider: XY, XZ, YZ.
const char* const slider_radios[3] = {"GUIsliceXY", "GUIsliceXZ", "GUIsliceYZ"};

void slice_slider_focused(GtkWidget*, int slider)
{
    select_radio(slider_radios[slider]);
    render_mode = MODE_SLICES;
    set_active("GUIswitch3D", false);
}

void axis_radio_toggled(GtkWidget* button, int orientation)
{
    render_mode = MODE_SLICES;
    set_active("GUIswitch3D", false);
    if (is_active(GTK_TOGGLE_BUTTON(button))) slice_orientation = orientation;
    refresh = 1;
}

void choose_arbitrary_plane()
{
    select_radio("GUIslice3D");
    slice_orientation = 3;
}

void normal_component_changed(GtkWidget* spin, int axis)
{
    slice_normal[axis] = static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)));
    update_slice_camera();
    refresh = 1;
    choose_arbitrary_plane();
}

// Each spin whose value changes runs its handler, which writes the same
// component again; the normal is read afresh before every set.
void show_normal_in_spins()
{
    set_spin("GUIsliceNX", slice_normal[0]);
    set_spin("GUIsliceNY", slice_normal[1]);
    set_spin("GUIsliceNZ", slice_normal[2]);
}

const Forward forwards[] = {
    call_row("GUIsliderXZ", "value_changed", slice_slider_moved, 1),
    call_row("GUIsliderYZ", "value_changed", slice_slider_moved, 0),
    call_row("GUIsliderXY", "grab_focus", slice_slider_focused, 0),
    call_row("GUIsliderXZ", "grab_focus", slice_slider_focused, 1),
    call_row("GUIsliderYZ", "grab_focus", slice_slider_focused, 2),
    call_row("GUIsliceXY", "toggled", axis_radio_toggled, 0),
    call_row("GUIsliceXZ", "toggled", axis_radio_toggled, 1),
    call_row("GUIsliceYZ", "toggled", axis_radio_toggled, 2),
    call_row("GUIsliceNX", "value_changed", normal_component_changed, 0),
    call_row("GUIsliceNY", "value_changed", normal_component_changed, 1),
    call_row("GUIsliceNZ", "value_changed", normal_component_changed, 2),
    flag_row("GUIsliceFilter", slice_filter),
    flag_row("GUIsliceUsetf", slice_use_tf),
};

}  // namespace

std::span<const Forward> slice_forwards()
{
    return forwards;
}

void on_GUIsliderXY_value_changed(GtkRange* r, gpointer)
{
    slice_slider_moved(GTK_WIDGET(r), 2);
    select_radio("GUIsliceXY");
}
void on_GUIslice3D_toggled(GtkToggleButton* b, gpointer)
{
    if (is_active(b)) slice_orientation = 3;
    update_slice_camera();
    refresh = 1;
}

void on_GUInorm3D_clicked(GtkButton*, gpointer)
{
    std::puts("redisplay correct normal vec-components");
    choose_arbitrary_plane();
    show_normal_in_spins();
    refresh = 1;
}

void on_GUIsliceD_value_changed(GtkSpinButton* s, gpointer)
{
    slice_plane_d = static_cast<float>(gtk_spin_button_get_value(s));
    choose_arbitrary_plane();
    // While an arrow is held the value steps by 1; drawing every fifth step
    // keeps the view moving without a preview per step.
    if (static_cast<int32_t>(slice_plane_d) % 5 == 0) refresh = 1;
}

gboolean on_GUIsliceD_button_release_event(GtkWidget*, GdkEventButton*, gpointer)
{
    choose_arbitrary_plane();
    refresh = 1;
    return FALSE;
}

void on_GUIsliderZoom_value_changed(GtkRange* r, gpointer)
{
    const float old = slice_zoom;
    slice_zoom = std::clamp(static_cast<float>(gtk_range_get_value(r) * 1024.0), 3.0f, 1024.0f);
    render_mode = MODE_SLICES;
    set_active("GUIswitch3D", false);
    if (slice_orientation == 3) move_slice_camera(slice_zoom - old);
    refresh = 1;
}

void on_GUIsliceRecenter_toggled(GtkToggleButton* b, gpointer)
{
    if (is_active(b)) {
        slice_recenter = 1;
        update_slice_camera();
    } else {
        slice_recenter = 0;
    }
    refresh = 1;
}

// On: the 3D view in which the user aims the camera. Off: the slice view of
// the plane whose normal is where the camera looked, at the same distance.
void on_GUIswitch3D_toggled(GtkToggleButton* b, gpointer)
{
    if (is_active(b)) choose_arbitrary_plane();
    // Selecting the plane radio can switch this button off again, nested.
    if (is_active(b)) {
        render_mode = MODE_CUBERILLE;
        refresh = 1;
        return;
    }
    float dir[3];
    if (direction_from_forward(ifor, dir))
        for (int i = 0; i < 3; ++i) slice_normal[i] = ifor[i];
    render_mode = MODE_SLICES;
    update_slice_camera();
    show_normal_in_spins();
    refresh = 1;
}
