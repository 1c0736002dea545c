#include <algorithm>
#include <cstdio>

#include "common/frame.h"
#include "common/settings.h"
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

void slice_slider_moved(uint32_t& index, GtkRange* range, uint32_t extent)
{
    render_mode = MODE_SLICES;
    index = slice_index(range, extent);
    set_active("GUIswitch3D", false);
    refresh = 1;
}

void slice_slider_focused(const char* radio)
{
    select_radio(radio);
    render_mode = MODE_SLICES;
    set_active("GUIswitch3D", false);
}

void axis_radio_toggled(GtkToggleButton* button, int32_t orientation)
{
    render_mode = MODE_SLICES;
    set_active("GUIswitch3D", false);
    if (is_active(button)) slice_orientation = orientation;
    refresh = 1;
}

void choose_arbitrary_plane()
{
    select_radio("GUIslice3D");
    slice_orientation = 3;
}

void normal_component_changed(int axis, GtkSpinButton* spin)
{
    slice_normal[axis] = static_cast<float>(gtk_spin_button_get_value(spin));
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

}  // namespace

void on_GUIsliderXY_value_changed(GtkRange* r, gpointer)
{
    slice_slider_moved(slice_z, r, dim_z);
    select_radio("GUIsliceXY");
}
void on_GUIsliderXZ_value_changed(GtkRange* r, gpointer)
{
    slice_slider_moved(slice_y, r, dim_y);
}
void on_GUIsliderYZ_value_changed(GtkRange* r, gpointer)
{
    slice_slider_moved(slice_x, r, dim_x);
}

void on_GUIsliderXY_grab_focus(GtkWidget*, gpointer)
{
    slice_slider_focused("GUIsliceXY");
}
void on_GUIsliderXZ_grab_focus(GtkWidget*, gpointer)
{
    slice_slider_focused("GUIsliceXZ");
}
void on_GUIsliderYZ_grab_focus(GtkWidget*, gpointer)
{
    slice_slider_focused("GUIsliceYZ");
}

void on_GUIsliceXY_toggled(GtkToggleButton* b, gpointer)
{
    axis_radio_toggled(b, 0);
}
void on_GUIsliceXZ_toggled(GtkToggleButton* b, gpointer)
{
    axis_radio_toggled(b, 1);
}
void on_GUIsliceYZ_toggled(GtkToggleButton* b, gpointer)
{
    axis_radio_toggled(b, 2);
}

void on_GUIslice3D_toggled(GtkToggleButton* b, gpointer)
{
    if (is_active(b)) slice_orientation = 3;
    update_slice_camera();
    refresh = 1;
}

void on_GUIsliceNX_value_changed(GtkSpinButton* s, gpointer)
{
    normal_component_changed(0, s);
}
void on_GUIsliceNY_value_changed(GtkSpinButton* s, gpointer)
{
    normal_component_changed(1, s);
}
void on_GUIsliceNZ_value_changed(GtkSpinButton* s, gpointer)
{
    normal_component_changed(2, s);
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

void on_GUIsliceFilter_toggled(GtkToggleButton* b, gpointer)
{
    take_flag(slice_filter, b);
}

void on_GUIsliceUsetf_toggled(GtkToggleButton* b, gpointer)
{
    take_flag(slice_use_tf, b);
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
