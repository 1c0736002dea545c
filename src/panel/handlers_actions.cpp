#include <cstdio>
#include <cstring>
#include <string>

#include "common/settings.h"
#include "common/shell.h"
#include "panel/handlers.h"
#include "panel/panel.h"
#include "panel/widget_access.h"
#include "volume/edits.h"
#include "volume/grid.h"
#include "volume/occlusion.h"
#include "volume/volume_steps.h"

using namespace panel;

namespace {

// The name the program itself put into the volume chooser. The chooser may
// report that put-back as a selection change, now or in a later iteration;
// that report is not the user's choice.
std::string put_back_name;
int put_back_depth = 0;
// The chooser's last report was of no file.
bool emptied = false;

void pump(int times)
{
    for (int i = 0; i < times; ++i) gui_pump();
}

// Blur Data's bar after each rebuild stage, with the toolkit pumped between them.
void blur_data_progress(RebuildStage done)
{
    switch (done) {
        case RebuildStage::editor_redrawn:
            set_progress(ProgressBar::blur_data, 0.85);
            pump(10);
            break;
        case RebuildStage::gradients_built:
            set_progress(ProgressBar::blur_data, 0.9);
            pump(10);
            break;
        case RebuildStage::block_map_built:
            set_progress(ProgressBar::blur_data, 0.0);
            pump(1);
            break;
    }
}

bool refuse_while_busy(const DataActionGuard& guard, const char* action)
{
    if (guard.acquired()) return false;
    std::printf("%s refused: another data operation is still running\n", action);
    return true;
}

}  // namespace

void panel_put_back_volume_filename(const char* name)
{
    put_back_name = name;
    ++put_back_depth;
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(widget("GUIloadvolume")), name);
    --put_back_depth;
}

// Every change is a choice, one to no file included. Setting a name reports
// no file first (the chooser empties itself at once and names the new file a
// little later); the main loop tells the two apart by whether a name is there
// when it looks.
void on_GUIloadvolume_selection_changed(GtkFileChooser* chooser, gpointer)
{
    if (put_back_depth > 0) return;
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (!name) {
        emptied = true;
    } else {
        const bool is_put_back = !put_back_name.empty() && put_back_name == name;
        g_free(name);
        if (is_put_back) {
            put_back_name.clear();
            return;
        }
        put_back_name.clear();
        emptied = false;
    }
    if (!volume_file_chosen) volume_file_chosen = 1;
}

bool panel_take_emptied_volume_choice()
{
    const bool was = emptied;
    emptied = false;
    return was;
}

void on_GUIsmoothData_clicked(GtkButton*, gpointer)
{
    if (!volume || !volume_loaded) return;
    DataActionGuard guard;
    if (refuse_while_busy(guard, "Blur Data")) return;
    stop_occlusion_thread();
    set_progress(ProgressBar::blur_data, 0.0);
    pump(1);
    // Loads run in the main loop, never inside a pump, so `volume` is still
    // the grid here.
    if (!smooth_volume_field(0xfff, 0)) {
        std::puts("Blur Data refused: another data operation is still running");
        return;
    }
    pump(10);
    rebuild_after_grid_edit(blur_data_progress);
}

void on_GUIsmoothShadows_clicked(GtkButton*, gpointer)
{
    if (!volume_loaded) return;
    DataActionGuard guard;
    if (refuse_while_busy(guard, "Blur Shadows")) return;
    stop_occlusion_thread();
    set_progress(ProgressBar::blur_shadow, 0.0);
    pump(1);
    if (!blur_occlusion()) {
        std::puts("Blur Shadows refused: another data operation is still running");
        return;
    }
    set_progress(ProgressBar::blur_shadow, 0.0);
    pump(1);
    refresh = 1;
}

void on_GUI_lightShadowPrecalc_clicked(GtkButton*, gpointer)
{
    std::puts("calculating occlusion");
    if (!volume_loaded) return;
    DataActionGuard guard;
    if (refuse_while_busy(guard, "Precalculate Occlusions")) return;
    stop_occlusion_thread();
    occlusion_abort = 0;
    set_progress(ProgressBar::occlusion, 0.0);
    start_occlusion_thread();
    std::puts("set thread-start call");
}

// Only the button that becomes active acts, so a change of selection stops a
// running computation once.
void on_GUIhardShadow_toggled(GtkToggleButton* b, gpointer)
{
    if (!is_active(b)) return;
    stop_occlusion_thread();
    shadow_type = 2;
}

void on_GUIsoftShadow_toggled(GtkToggleButton* b, gpointer)
{
    if (!is_active(b)) return;
    stop_occlusion_thread();
    shadow_type = 1;
}

void on_GUIshadowStepsize_value_changed(GtkRange* r, gpointer)
{
    stop_occlusion_thread();
    shadow_stepsize = static_cast<float>(gtk_range_get_value(r));
}
