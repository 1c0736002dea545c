#include <cstdio>

#include "common/frame.h"
#include "common/settings.h"
#include "panel/handlers.h"
#include "panel/widget_access.h"

using namespace panel;

namespace {

// A refused allocation keeps the old colour; the view is redrawn either way.
void take_button_color(uint32_t& setting, GtkColorButton* button)
{
    GdkColor color;
    gtk_color_button_get_color(button, &color);
    uint32_t pixel = 0;
    if (allocate_color(color, pixel))
        setting = pixel;
    else
        std::puts("GTK+ color selection failure!");
    refresh = 1;
}

}  // namespace

void on_GUIambientSlider_value_changed(GtkRange* r, gpointer)
{
    take_value(ambient_factor, r);
}
void on_GUIdiffuseSlider_value_changed(GtkRange* r, gpointer)
{
    take_value(diffuse_factor, r);
}
void on_GUIspecularSlider_value_changed(GtkRange* r, gpointer)
{
    take_value(specular_factor, r);
}
void on_GUIexponentSlider_value_changed(GtkRange* r, gpointer)
{
    take_value(phong_exponent, r);
}

void on_GUI_lightColor_color_set(GtkColorButton* button, gpointer)
{
    take_button_color(light_color, button);
    std::puts("light color set!");
}

void on_GUIedgeColor_color_set(GtkColorButton* button, gpointer)
{
    take_button_color(edge_color, button);
}

void on_GUILightDirButton_clicked(GtkButton*, gpointer)
{
    float dir[3];
    if (direction_from_forward(ifor, dir)) {
        for (int i = 0; i < 3; ++i) light_dir[i] = dir[i];
        static const char* const entries[3] = {"GUI_lightX", "GUI_lightY", "GUI_lightZ"};
        show_vector(entries, light_dir);
    }
    refresh = 1;
}

void on_GUIocclusionLightBlend_toggled(GtkToggleButton* b, gpointer)
{
    take_flag(use_occlusion, b);
}

// Pencil sketch draws with the intensity bands of toon shading, so toon
// shading stays on while pencil sketch is on.
void on_GUIToonshadeToggle_toggled(GtkToggleButton* b, gpointer)
{
    if (is_active(b)) {
        toon_shading = 1;
    } else {
        toon_shading = 0;
        pencil_sketch = 0;
        set_active("GUIpencilSketch", false);
    }
    refresh = 1;
}

void on_GUIpencilSketch_toggled(GtkToggleButton* b, gpointer)
{
    if (is_active(b)) {
        pencil_sketch = 1;
        toon_shading = 1;
        set_active("GUIToonshadeToggle", true);
    } else {
        pencil_sketch = 0;
    }
    refresh = 1;
}

void on_GUIEdgeDetectionToggle_toggled(GtkToggleButton* b, gpointer)
{
    take_flag(edge_detection, b);
}

void on_GUIEdgeDetectionSlider_value_changed(GtkRange* r, gpointer)
{
    take_value(edge_threshold, r);
}

void on_GUIEdgeDetectionSlider_grab_focus(GtkWidget*, gpointer) {}
