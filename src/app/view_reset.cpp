// The view after a load: slice settings, the panel's slice and zoom sliders and
// the slice camera back at their start (declared in common/shell.h, since the
// volume installer calls it).
#include <gtk/gtk.h>

#include "common/settings.h"
#include "common/shell.h"
#include "panel/panel.h"
#include "views/slice_camera.h"
#include "volume/grid.h"

namespace {

// Each set runs the slider's handler when the value changes; those handlers
// switch to the slice view and take the index back from the value.
void set_slider(const char* name, double value)
{
    GtkWidget* w = gui_window ? lookup_widget(gui_window, name) : nullptr;
    if (w) gtk_range_set_value(GTK_RANGE(w), value);
}

}  // namespace

void reset_view_after_load()
{
    reset_slice_settings();
    // Each value is taken when it is set, after the previous slider's handler ran.
    set_slider("GUIsliderXY", slice_slider_value(slice_z, dim_z));
    set_slider("GUIsliderXZ", slice_slider_value(slice_y, dim_y));
    set_slider("GUIsliderYZ", slice_slider_value(slice_x, dim_x));
    set_slider("GUIsliderZoom", slice_zoom * (1.0 / 1024));
    reset_slice_camera();
}
