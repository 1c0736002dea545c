// Short forms for the handlers: find a control of the window by name and read
// or set it. Every setter runs the control's handler when its state changes.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "common/settings.h"
#include "panel/panel.h"

namespace panel {

inline GtkWidget* widget(const char* name)
{
    return lookup_widget(gui_window, name);
}

inline bool is_active(const char* name)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(name))) != FALSE;
}
inline bool is_active(GtkToggleButton* button)
{
    return gtk_toggle_button_get_active(button) != FALSE;
}

// The thin handlers: a toggle or a slider writes its setting and asks for a redraw.
inline void take_flag(int32_t& setting, GtkToggleButton* button)
{
    setting = is_active(button) ? 1 : 0;
    refresh = 1;
}
inline void take_value(float& setting, GtkRange* range)
{
    setting = static_cast<float>(gtk_range_get_value(range));
    refresh = 1;
}

inline void set_active(const char* name, bool on)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(name)), on ? TRUE : FALSE);
}
// A request to deselect the selected member of a radio group changes nothing,
// so only selecting has an effect on radio buttons.
inline void select_radio(const char* name)
{
    set_active(name, true);
}

inline void set_range(const char* name, double value)
{
    gtk_range_set_value(GTK_RANGE(widget(name)), value);
}
inline void set_spin(const char* name, double value)
{
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget(name)), value);
}
inline int notebook_page(const char* name)
{
    return gtk_notebook_get_current_page(GTK_NOTEBOOK(widget(name)));
}

// "%+4.3f", the form of the light and plane vectors in their read-only entries.
std::string vector_component_text(float value);
void show_vector(const char* const names[3], const float v[3]);

// f / max(|f|, 0.001) when |f| >= 0.001; false (and `out` untouched) for a
// forward vector too short to give a direction.
bool direction_from_forward(const float f[3], float out[3]);

// Allocates the colour in the system colormap and returns its pixel value as
// 0x00RRGGBB; false when the colormap refuses it.
bool allocate_color(const GdkColor& color, uint32_t& pixel);
// Shows a 0x00RRGGBB colour on a colour button (the messages of start-up on
// failure).
void show_color_on_button(const char* name, uint32_t rgb);

}  // namespace panel
