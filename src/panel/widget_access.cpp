#include "panel/widget_access.h"

#include <cmath>
#include <cstdio>

namespace panel {

std::string vector_component_text(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%+4.3f", static_cast<double>(value));
    return text;
}

void show_vector(const char* const names[3], const float v[3])
{
    for (int i = 0; i < 3; ++i)
        gtk_entry_set_text(GTK_ENTRY(widget(names[i])), vector_component_text(v[i]).c_str());
}

bool direction_from_forward(const float f[3], float out[3])
{
    const float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    // A (nearly) zero forward vector has no direction; keeping the old one is
    // better than a zero or wildly scaled light or plane normal.
    if (!(len >= 0.001f)) return false;
    const float inv = 1.0f / len;
    for (int i = 0; i < 3; ++i) out[i] = f[i] * inv;
    return true;
}

bool allocate_color(const GdkColor& color, uint32_t& pixel)
{
    GdkColor c = color;
    GdkColormap* map = gdk_colormap_get_system();
    if (!gdk_colormap_alloc_color(map, &c, FALSE, FALSE)) return false;
    // The channels, not the pixel value, so the result is 0x00RRGGBB whatever
    // the visual's pixel layout.
    pixel = (static_cast<uint32_t>(c.red >> 8) << 16) | (static_cast<uint32_t>(c.green >> 8) << 8) |
            static_cast<uint32_t>(c.blue >> 8);
    gdk_colormap_free_colors(map, &c, 1);
    return true;
}

void show_color_on_button(const char* name, uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb));
    GdkColor color;
    if (!gdk_color_parse(text, &color)) {
        std::puts("GTK+ color parse failed!");
        return;
    }
    if (!gdk_colormap_alloc_color(gdk_colormap_get_system(), &color, FALSE, FALSE)) {
        std::puts("GTK+ color alloc failed!");
        return;
    }
    gtk_color_button_set_color(GTK_COLOR_BUTTON(widget(name)), &color);
}

}  // namespace panel
