// The GTK control panel: start-up, widget lookup and the state the rest of the
// program shares with it. Main thread only; the shadow worker never touches it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

// Builds and shows the control window; the toolkit consumes its options from
// copies of argc/argv, not from the caller's. Always returns 0.
int gui_init(int argc, char** argv);

// The widget registered under `name` on the top of `widget`'s hierarchy, or
// null with a toolkit warning when there is none.
GtkWidget* lookup_widget(GtkWidget* widget, const char* name);

// Frame state of the panel (main thread).
extern GtkWidget* gui_window;      // "GUIwindow", root of every lookup
extern int32_t gui_window_active;  // gui_pump refreshes it from the focus state
extern int32_t quit_requested;     // 1 once the control window is destroyed

// The four progress bars, found once by gui_init.
extern GtkWidget* progress_render;       // "GUIprogressBar"
extern GtkWidget* progress_occlusion;    // "GUIprogressBarShadow"
extern GtkWidget* progress_blur_shadow;  // "GUIprogressBarSmoothenShadow"
extern GtkWidget* progress_blur_data;    // "GUIprogressBarSmoothenData"

// Builders of the control window; the window is returned unshown.
GtkWidget* create_GUIwindow();

gboolean on_GUIwindow_destroy(GtkWidget* widget, gpointer user_data);

// Puts a file name back into the volume chooser without it counting as the
// user's choice (the main loop does this when the chooser reports no name).
void panel_put_back_volume_filename(const char* name);
// True once after the chooser last reported no file: then a name found there
// is a choice whose own report is still to come.
bool panel_take_emptied_volume_choice();
