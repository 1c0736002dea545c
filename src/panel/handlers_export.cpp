// The panel's two export buttons: ask for a file name, then call the export
// commands of app/export.h.
#include <cstdio>
#include <string>

#include "app/export.h"
#include "panel/dialogs.h"
#include "panel/handlers.h"
#include "volume/grid.h"

namespace {

// Asks for the file name with a fresh save dialog; empty when cancelled.
std::string ask_file_name(GtkWidget* dialog)
{
    // gtk_dialog_run blocks in a nested main loop until the user answers; any response but OK,
    // such as cancel or closing the window, gives the empty string, as does OK with no file
    // chosen.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) != GTK_RESPONSE_OK) return {};
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (!name) return {};
    std::string chosen = name;
    g_free(name);
    return chosen;
}

}  // namespace

void on_GUIstandardScreenshot_clicked(GtkButton*, gpointer)
{
    GtkWidget* dialog = create_GUIscreenshotDialog();
    // The dialog is built before the checks, so each early return must destroy it; with no volume
    // loaded and no export running, Take Screenshot prints nothing.
    if (!volume_loaded || export_in_progress()) {
        if (export_in_progress()) std::puts("Take Screenshot: an export is running; nothing saved");
        gtk_widget_destroy(dialog);
        return;
    }
    const std::string chosen = ask_file_name(dialog);
    if (!chosen.empty()) take_screenshot(png_output_name(chosen.c_str()).c_str());
    gtk_widget_destroy(dialog);
}

void on_GUIscreenshotButton_clicked(GtkButton*, gpointer)
{
    GtkWidget* dialog = create_GUIscreenshotDialog();
    if (!volume_loaded || export_in_progress()) {
        std::puts(export_in_progress() ? "Render to File: an export is running; nothing saved"
                                       : "no action performed");
        gtk_widget_destroy(dialog);
        return;
    }
    const std::string chosen = ask_file_name(dialog);
    // Unlike Take Screenshot, a cancelled dialog here is reported as no action performed.
    if (chosen.empty()) {
        std::puts("no action performed");
        gtk_widget_destroy(dialog);
        return;
    }
    render_to_file_png(png_output_name(chosen.c_str()).c_str());
    gtk_widget_destroy(dialog);
}
