/*
 * Starts the toolkit and the control window, then gives shared settings their start values and
 * shows them on the controls. gui_init must run before the other functions here touch widgets. It
 * sets gui_window and the four progress-bar pointers that set_progress and panel_show_volume_dims
 * depend on. lookup_widget finds a widget by the name its window registered it under, and the
 * window's destroy handler only raises quit_requested.
 */
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/main_loop.h"
#include "common/frame.h"
#include "common/settings.h"
#include "common/shell.h"
#include "panel/dialogs.h"
#include "panel/panel.h"
#include "panel/widget_access.h"
#include "volume/transfer_function.h"

GtkWidget* gui_window = nullptr;
int32_t gui_window_active = 1;
int32_t quit_requested = 0;

// Filled by gui_init; set_progress ignores a bar still null.
GtkWidget* progress_render = nullptr;
GtkWidget* progress_occlusion = nullptr;
GtkWidget* progress_blur_shadow = nullptr;
GtkWidget* progress_blur_data = nullptr;

namespace {

void add_filter(GtkWidget* chooser, const char* name, std::initializer_list<const char*> patterns)
{
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name);
    for (const char* p : patterns) gtk_file_filter_add_pattern(filter, p);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
}

}  // namespace

int gui_init(int argc, char** argv)
{
    quit_requested = 0;
    gui_window_active = 1;

    gtk_set_locale();
    // The toolkit removes the options it consumes by moving the later
    // arguments down; it does so in a copy, so the caller's vector stays whole.
    std::vector<char*> args(argv, argv + argc);
    // The toolkit's argv must end in a null pointer, as main's does.
    args.push_back(nullptr);
    char** toolkit_argv = args.data();
    gtk_init(&argc, &toolkit_argv);

    gui_window = create_GUIwindow();
    gtk_widget_show(gui_window);
    g_signal_connect(gui_window, "destroy", G_CALLBACK(on_GUIwindow_destroy), nullptr);

    colorsel_open = 0;
    colorsel_current = 0;
    colorsel_committed = 0;
    volume_filename[0] = '\0';
    // Empty name, and the buffer's final byte is zeroed as a terminator too.
    volume_filename[VOLUME_FILENAME_SIZE - 1] = '\0';

    light_color = 0xffffff;
    panel::show_color_on_button("GUI_lightColor", light_color);

    // 1/sqrt(2) in x and -1/sqrt(2) in z: a unit vector halfway between +x and -z.
    light_dir[0] = 0.70710677f;
    light_dir[1] = 0.0f;
    light_dir[2] = -0.70710677f;
    static const char* const light_entries[3] = {"GUI_lightX", "GUI_lightY", "GUI_lightZ"};
    panel::show_vector(light_entries, light_dir);

    isovalue = 2048;

    // Filter patterns match case-sensitively, so upper- and lower-case extensions are both listed.
    GtkWidget* chooser = panel::widget("GUIloadvolume");
    add_filter(chooser, "Volume Data (*.dat)", {"*.DAT", "*.dat"});
    add_filter(chooser, "KVX/VOX Data (*.kvx, *.vox)", {"*.KVX", "*.kvx", "*.VOX", "*.vox"});
    add_filter(chooser, "All Files (*.*)", {"*.*"});

    progress_render = panel::widget("GUIprogressBar");
    progress_occlusion = panel::widget("GUIprogressBarShadow");
    progress_blur_shadow = panel::widget("GUIprogressBarSmoothenShadow");
    progress_blur_data = panel::widget("GUIprogressBarSmoothenData");

    panel::show_color_on_button("GUIedgeColor", edge_color);
    return 0;
}

GtkWidget* lookup_widget(GtkWidget* widget, const char* name)
{
    // Climbs to the topmost widget: a menu continues at the widget it is attached to, a widget
    // without a parent at the one stored under GladeParentKey.
    for (;;) {
        GtkWidget* parent =
            GTK_IS_MENU(widget) ? gtk_menu_get_attach_widget(GTK_MENU(widget)) : widget->parent;
        if (!parent) parent = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "GladeParentKey"));
        if (!parent) break;
        widget = parent;
    }
    // Names are object data on that top widget; a missing name warns and returns null.
    auto* found = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), name));
    if (!found) g_warning("Widget not found: %s", name);
    return found;
}

gboolean on_GUIwindow_destroy(GtkWidget*, gpointer)
{
    quit_requested = 1;
    g_print("delete event occured\n");
    return TRUE;
}

void set_progress(ProgressBar bar, double fraction)
{
    GtkWidget* w = nullptr;
    switch (bar) {
        case ProgressBar::render:
            w = progress_render;
            break;
        case ProgressBar::occlusion:
            w = progress_occlusion;
            break;
        case ProgressBar::blur_shadow:
            w = progress_blur_shadow;
            break;
        case ProgressBar::blur_data:
            w = progress_blur_data;
            break;
    }
    if (!w) return;
    // The toolkit refuses fractions outside 0..1 with a warning.
    if (!(fraction >= 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), fraction);
}

void panel_show_volume_dims(const char* text)
{
    if (!gui_window) return;
    // The entry is built with room for 15 characters; six-digit extents such
    // as " 256 x 256 x 108" need more, and an entry cuts what exceeds it.
    GtkEntry* entry = GTK_ENTRY(panel::widget("GUIvolDim"));
    // The maximum follows the text, so a 16-character text is not cut to the 15 set at build time.
    gtk_entry_set_max_length(entry, static_cast<gint>(std::strlen(text)));
    gtk_entry_set_text(entry, text);
}
