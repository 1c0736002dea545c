/*
 * Handlers for the lighting controls. The colour buttons and the light direction button write
 * their settings here, while the ambient, diffuse, specular, exponent, occlusion-blend and
 * edge-detection controls are rows of forwards, returned by light_forwards. The toon shading and
 * pencil sketch toggles keep each other consistent by setting the partner button, whose handler
 * then runs nested only when its state changes.
 */
#include <cstdio>

#include "common/frame.h"
#include "common/settings.h"
#include "panel/forward.h"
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

const Forward forwards[] = {
    value_row("GUIambientSlider", ambient_factor),       value_row("GUIdiffuseSlider", diffuse_factor),
    value_row("GUIspecularSlider", specular_factor),     value_row("GUIexponentSlider", phong_exponent),
    flag_row("GUIocclusionLightBlend", use_occlusion),   flag_row("GUIEdgeDetectionToggle", edge_detection),
    value_row("GUIEdgeDetectionSlider", edge_threshold),
};

}  // namespace

std::span<const Forward> light_forwards()
{
    return forwards;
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
    // direction_from_forward can fail; then light_dir and its three entries stay as they were, but
    // refresh is still raised.
    if (direction_from_forward(ifor, dir)) {
        for (int i = 0; i < 3; ++i) light_dir[i] = dir[i];
        static const char* const entries[3] = {"GUI_lightX", "GUI_lightY", "GUI_lightZ"};
        show_vector(entries, light_dir);
    }
    refresh = 1;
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
        // Clearing the pencil button runs its handler only if it was on, and that handler just
        // clears pencil_sketch again, so the two handlers don't bounce.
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

// Empty: focusing the edge slider changes nothing; its value reaches edge_threshold through its
// forward row.
void on_GUIEdgeDetectionSlider_grab_focus(GtkWidget*, gpointer) {}
