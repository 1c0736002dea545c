// The panel's dialogs: the save dialog of the export commands, the message of
// an export that saved nothing and the colour dialog of the transfer-function
// editor.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

GtkWidget* create_GUIscreenshotDialog();
GtkWidget* create_GUIcolorSel();

// The exports whose failures the message window shows.
enum class ExportKind { screenshot, file_render };

// Shows `what` (and `why` below it, when not empty) in a message window beside
// the panel. The window is not modal and nothing waits for it: it stays until
// the user closes it or an export of the same kind saves its file, and a later
// failure of either kind replaces its text. A long path wraps inside the
// window rather than widening it.
void show_export_failure(ExportKind kind, const char* what, const char* why);
// An export of `kind` saved its file: a failure of that kind shown is over.
void export_saved(ExportKind kind);
extern GtkWidget* export_failure_dialog;  // the message window shown, null when none

// Where a window of width x height stands beside `panel` (root coordinates)
// inside `area`: right of the panel when it fits there, else left of it, and
// moved into the area where it would stick out.
GdkPoint beside_panel(const GdkRectangle& panel, int width, int height, const GdkRectangle& area);

// Colour dialog state (colorsel_open lives in common/frame.h, colorsel_committed
// and colornode_edit_x with the transfer function).
extern GtkWidget* colorsel_dialog;  // the open colour dialog, null when none
extern uint32_t colorsel_current;   // 0x00RRGGBB last chosen in the open dialog

// The colour edit of a double click in the editor's colour strip at window
// column x: recolours the inner node under x with colorsel_committed (or
// inserts a node there) and opens the dialog on that node, preset with
// colorsel_committed. Does nothing while a dialog is open. The dialog remembers
// the node by its density, so OK, Cancel and a window resize act on that node.
void open_color_dialog(uint16_t x);

// Closes an open colour dialog without committing or undoing anything; the
// main loop calls it before a load replaces the node lists.
void close_color_dialog();

void on_GUIscreenshotDialog_destroy(GtkObject* object, gpointer user_data);
void on_GUIscreenshotDialog_file_activated(GtkFileChooser* chooser, gpointer user_data);
void on_GUIscreenshotDialog_selection_changed(GtkFileChooser* chooser, gpointer user_data);
void on_GUIscreenshot_CANCEL_clicked(GtkButton* button, gpointer user_data);
void on_GUIscreenshot_OPEN_clicked(GtkButton* button, gpointer user_data);
void on_GUIcolorSel_destroy(GtkObject* object, gpointer user_data);
void on_GUIcolorSel_close(GtkDialog* dialog, gpointer user_data);
void on_GUIcolorSel_OkButton_clicked(GtkButton* button, gpointer user_data);
void on_GUIcolorSel_CancelButton_clicked(GtkButton* button, gpointer user_data);
void on_GUIcolorSel_Core_color_changed(GtkColorSelection* selection, gpointer user_data);
