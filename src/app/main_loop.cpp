#include "app/main_loop.h"

#include <SDL/SDL.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/camera.h"
#include "app/input.h"
#include "app/render_dispatch.h"
#include "app/tf_gestures.h"
#include "app/window.h"
#include "common/frame.h"
#include "common/settings.h"
#include "common/shell.h"
#include "panel/dialogs.h"
#include "panel/panel.h"
#include "render/core/lighting.h"
#include "volume/grid.h"
#include "volume/occlusion.h"
#include "volume/readers.h"
#include "volume/tf_editor.h"
#include "volume/volume_steps.h"

int32_t refine_pending = 0;
char volume_filename[VOLUME_FILENAME_SIZE] = {};

namespace {

constexpr uint32_t DOUBLE_CLICK_HOLD_MS = 350;

GtkWidget* widget(const char* name)
{
    return lookup_widget(gui_window, name);
}

double slider(const char* name)
{
    GtkWidget* w = widget(name);
    return w ? gtk_range_get_value(GTK_RANGE(w)) : 0.0;
}

void set_entry(const char* name, const char* text)
{
    GtkWidget* w = widget(name);
    if (w) gtk_entry_set_text(GTK_ENTRY(w), text);
}

// Building the panel may have run cutting handlers: their settings start
// again, and the plane faces along the light.
void set_cutting_defaults()
{
    reset_settings(SettingGroup::cutting);
    const Vec3 n = normalize_floor({light_dir[0], light_dir[1], light_dir[2]});
    cut_plane.normal[0] = n.x;
    cut_plane.normal[1] = n.y;
    cut_plane.normal[2] = n.z;
    static const char* const entries[3] = {"GUICuttingPlaneNX", "GUICuttingPlaneNY", "GUICuttingPlaneNZ"};
    for (int i = 0; i < 3; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%+4.3f", cut_plane.normal[i]);
        set_entry(entries[i], text);
    }
}

void place_camera_at_volume_centre()
{
    ipos[0] = static_cast<float>(dim_x) * 0.5f;
    ipos[1] = static_cast<float>(dim_y) * 0.5f;
    ipos[2] = static_cast<float>(dim_z) * 0.5f;
}

void draw_preview()
{
    if (volume_loaded) {
        update_frame_view();
        if (cutting_view_mode == CUTTING_VIEW_ABSTRACT) {
            render_cutting_view();
        } else {
            render_preview(render_mode);
            if (is_3d_mode(render_mode)) refine_pending = 1;
        }
    }
    refresh = 0;
}

void refinement_step()
{
    set_progress(ProgressBar::render, 0.0);
    bool ran = false;
    uint32_t started = 0;
    if (refine_pending && refinement_may_run(render_mode, SDL_GetTicks())) {
        started = SDL_GetTicks();
        ran = render_refinement(render_mode, interpolation);
    }
    if (ran) {
        char text[15];
        format_render_time(SDL_GetTicks() - started, text);
        set_entry("GUIrendertime", text);
        refine_pending = 0;
    } else if (!gui_window_active) {
        SDL_Delay(2);
    }
    set_progress(ProgressBar::render, 0.0);
}

void schedule_render()
{
    switch (choose_loop_step(gui_window_active, volume_loaded, refresh, left_drag_in_tf, refine_pending,
                             colorsel_open, cutting_view_mode == CUTTING_VIEW_ABSTRACT)) {
        case LoopStep::preview:
            draw_preview();
            break;
        case LoopStep::refinement:
            refinement_step();
            break;
        case LoopStep::rest:
            SDL_Delay(2);
            break;
        case LoopStep::none:
            break;
    }
}

}  // namespace

LoopStep choose_loop_step(int32_t panel_active, int32_t loaded, int32_t redraw, int32_t drag_in_tf,
                          int32_t pending, int32_t dialog_open, int32_t cutting_view)
{
    // A refinement left due by the 3D preview before the cutting view stays
    // due, untouched, until a preview of the normal view replaces it; the
    // idle panel keeps its pause so the loop does not spin.
    const LoopStep refine = cutting_view ? LoopStep::rest : LoopStep::refinement;
    // A left drag in the editor holds both back only while the panel has the focus.
    if (!panel_active && loaded) {
        if (redraw) return LoopStep::preview;
        return dialog_open ? LoopStep::none : refine;
    }
    if (redraw && !drag_in_tf) return LoopStep::preview;
    if (pending && !drag_in_tf && loaded && !dialog_open && !cutting_view) return LoopStep::refinement;
    return LoopStep::none;
}

bool refinement_may_run(int32_t mode, uint32_t now)
{
    // The cutting view is not refined, and a refinement due from an earlier
    // 3D preview must not paint over it.
    if (cutting_view_mode == CUTTING_VIEW_ABSTRACT) return false;
    return !refinement_waits_after_double_click(mode) ||
           now - last_tf_double_click_ticks > DOUBLE_CLICK_HOLD_MS;
}

void format_render_time(uint32_t ms, char (&text)[15])
{
    // The duration is taken as a float and scaled in double precision.
    std::snprintf(text, sizeof text, "%9.2f sec", static_cast<double>(static_cast<float>(ms)) * 0.001);
}

float volume_diagonal_of(uint32_t dx, uint32_t dy, uint32_t dz)
{
    const uint64_t sum =
        static_cast<uint64_t>(dx) * dx + static_cast<uint64_t>(dy) * dy + static_cast<uint64_t>(dz) * dz;
    return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

void derive_cutting_geometry()
{
    const double d = volume_diagonal;
    volume_diagonal_sq = static_cast<float>(d * d);
    cut_plane.d = static_cast<float>(slider("GUICuttingPlaneD") * 2.0 * d - 0.5 * d);
    cut_sphere.center[0] = static_cast<float>(slider("GUISphereXSlider") * d);
    cut_sphere.center[1] = static_cast<float>(slider("GUISphereYSlider") * d);
    cut_sphere.center[2] = static_cast<float>(slider("GUISphereZSlider") * d);
    const double r = slider("GUISphereRSlider") * d;
    cut_sphere.radius_sq = static_cast<float>(r * r);
}

bool load_volume_file(const char* name)
{
    const size_t len = std::strlen(name);
    if (len >= VOLUME_FILENAME_SIZE) {
        std::printf("file name of %zu characters is too long; nothing loaded\n", len);
        return false;
    }
    g_print("%s\n", name);
    if (screen) SDL_Flip(screen);

    const VolumeReader& reader = volume_reader_for(name);
    if (reader.announcement) std::puts(reader.announcement);
    stop_occlusion_thread();
    const bool loaded = reader.load(name);
    if (!loaded) {
        std::printf("%s was not loaded; the previous volume stays\n", name);
        return false;
    }
    std::memcpy(volume_filename, name, len + 1);

    volume_diagonal = volume_diagonal_of(dim_x, dim_y, dim_z);
    finish_volume_load();

    // The node lists were just replaced: an open colour dialog has nothing left to edit.
    close_color_dialog();
    if (GtkWidget* spin = widget("GUIsliceD"))
        gtk_spin_button_set_range(GTK_SPIN_BUTTON(spin), -static_cast<double>(volume_diagonal),
                                  volume_diagonal);
    if (GtkWidget* tabs = widget("GUIrendermodeTabs")) gtk_notebook_set_current_page(GTK_NOTEBOOK(tabs), 0);

    place_camera_at_volume_centre();
    reset_view_after_load();
    if (GtkWidget* xy = widget("GUIsliceXY")) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(xy), TRUE);
    refresh = 1;
    return true;
}

void load_chosen_volume()
{
    const int refresh_before = refresh;
    const int32_t pending_before = refine_pending;
    refresh = 0;
    refine_pending = 0;
    set_progress(ProgressBar::render, 0.0);

    GtkWidget* chooser = widget("GUIloadvolume");
    gchar* name = chooser ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)) : nullptr;
    // A name after a report of no file is being set: its own report follows
    // and is the choice; a put-back now would replace it.
    const bool name_follows = panel_take_emptied_volume_choice() && name;
    bool loaded = false;
    if (name && !name_follows) loaded = load_volume_file(name);
    g_free(name);
    if (!loaded) {
        // Nothing was loaded: the chooser shows the volume in use again, and
        // a redraw or refinement that was due stays due.
        if (volume_filename[0] && !name_follows) panel_put_back_volume_filename(volume_filename);
        refresh = refresh_before;
        refine_pending = pending_before;
    }
    volume_file_chosen = 0;
    set_progress(ProgressBar::render, 0.0);
    derive_cutting_geometry();
}

void start_viewer(int argc, char** argv)
{
    reset_settings();
    refine_pending = 0;
    reset_input_state();
    reset_tf_gestures();
    std::printf("zemph by Tollemar\n\n");
    window_width = 512;
    window_height = 512;
    init_sdl_window(512, 512, 32, 0);
    gui_init(argc, argv);
    set_cutting_defaults();
    derive_view_geometry();
    reset_view_after_load();
    place_camera_at_volume_centre();
    ifor[0] = 0.0f, ifor[1] = 0.0f, ifor[2] = -1.0f;
    istr[0] = -1.0f, istr[1] = 0.0f, istr[2] = 0.0f;
    iup[0] = 0.0f, iup[1] = 1.0f, iup[2] = 0.0f;
}

void main_loop_iteration()
{
    gui_pump();
    set_progress(ProgressBar::occlusion, occlusion_progress.load());
    handle_sdl_input();
    if (refresh) set_progress(ProgressBar::render, 0.0);
    if (!refine_pending || refresh) clear_render_image();
    keep_forward_off_zero();
    if (volume_loaded) tf_draw_overlay();
    if (volume_file_chosen) load_chosen_volume();
    schedule_render();
    SDL_Flip(screen);
}

void run_viewer(int argc, char** argv)
{
    start_viewer(argc, argv);
    for (;;) main_loop_iteration();
}
