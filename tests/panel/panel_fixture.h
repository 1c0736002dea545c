// A freshly built control window per test, on a real X display (Xvfb in the
// test runs). Settings start from reset_settings(); the window's handlers are
// connected, so setting a widget from code runs its handler as a user's
// change would.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "common/frame.h"
#include "common/settings.h"
#include "common/tracing.h"
#include "panel/dialogs.h"
#include "panel/panel.h"
#include "volume/grid.h"
#include "volume/transfer_function.h"

namespace panel_test {

inline bool toolkit_ready()
{
    static const bool ready = gtk_init_check(nullptr, nullptr) != FALSE;
    return ready;
}

inline void run_pending_events()
{
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Records every GLib/GTK log message of warning level or worse while alive.
class LogRecorder {
  public:
    LogRecorder() { previous_ = g_log_set_default_handler(&LogRecorder::record, this); }
    ~LogRecorder() { g_log_set_default_handler(previous_, nullptr); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;
    std::vector<std::string> messages;

  private:
    static void record(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self)
    {
        if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
            static_cast<LogRecorder*>(self)->messages.push_back(std::string(domain ? domain : "") + ": " +
                                                                message);
    }
    GLogFunc previous_;
};

// What the panel's handlers and dialogs write outside the settings: the
// cameras (the slice handlers rebuild both), the window and image sizes, the
// colour dialog's state, the volume extents and diagonal, the progress bars.
// A test takes it on entry and puts it back on exit, so the next test finds
// the state this one found.
class FrameSnapshot {
  public:
    FrameSnapshot()
    {
        copy3(ipos, ipos_), copy3(ifor, ifor_), copy3(iup, iup_), copy3(istr, istr_);
        copy3(slice_origin, slice_origin_), copy3(slice_dir, slice_dir_);
        copy3(slice_right, slice_right_), copy3(slice_up, slice_up_);
        copy3(view_dir, view_dir_), copy3(half_vector, half_vector_);
    }
    ~FrameSnapshot()
    {
        copy3(ipos_, ipos), copy3(ifor_, ifor), copy3(iup_, iup), copy3(istr_, istr);
        copy3(slice_origin_, slice_origin), copy3(slice_dir_, slice_dir);
        copy3(slice_right_, slice_right), copy3(slice_up_, slice_up);
        copy3(view_dir_, view_dir), copy3(half_vector_, half_vector);
        window_width = window_width_, window_height = window_height_;
        colorsel_open = colorsel_open_, colorsel_dialog = colorsel_dialog_;
        colorsel_current = colorsel_current_, colorsel_committed = colorsel_committed_;
        colornode_edit_x = colornode_edit_x_;
        quit_requested = quit_requested_, gui_window_active = gui_window_active_;
        {
            // The buffers and the extents are what the workers read.
            DataWriteScope write{TracedData::grid, TracedData::image_buffers};
            render_image = render_image_;
            set_extents(write, dims_[0], dims_[1], dims_[2]);
        }
        volume_diagonal = volume_diagonal_, volume_diagonal_sq = volume_diagonal_sq_;
        progress_render = progress_[0], progress_occlusion = progress_[1];
        progress_blur_shadow = progress_[2], progress_blur_data = progress_[3];
        std::memcpy(volume_filename, volume_filename_.data(), VOLUME_FILENAME_SIZE);
    }
    FrameSnapshot(const FrameSnapshot&) = delete;
    FrameSnapshot& operator=(const FrameSnapshot&) = delete;

  private:
    static void copy3(const float* from, float* to) { to[0] = from[0], to[1] = from[1], to[2] = from[2]; }
    float ipos_[3], ifor_[3], iup_[3], istr_[3];
    float slice_origin_[3], slice_dir_[3], slice_right_[3], slice_up_[3];
    float view_dir_[3], half_vector_[3];
    uint32_t window_width_ = window_width, window_height_ = window_height;
    RenderImage render_image_ = render_image;
    int32_t colorsel_open_ = colorsel_open;
    GtkWidget* colorsel_dialog_ = colorsel_dialog;
    uint32_t colorsel_current_ = colorsel_current, colorsel_committed_ = colorsel_committed;
    int32_t colornode_edit_x_ = colornode_edit_x;
    int32_t quit_requested_ = quit_requested, gui_window_active_ = gui_window_active;
    uint32_t dims_[3] = {dim_x, dim_y, dim_z};
    float volume_diagonal_ = volume_diagonal, volume_diagonal_sq_ = volume_diagonal_sq;
    GtkWidget* progress_[4] = {progress_render, progress_occlusion, progress_blur_shadow, progress_blur_data};
    std::vector<char> volume_filename_ =
        std::vector<char>(volume_filename, volume_filename + VOLUME_FILENAME_SIZE);
};

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(toolkit_ready()) << "no X display: run the UI tests under Xvfb";
        saved_window_ = gui_window;
        reset_settings();
        gui_window = create_GUIwindow();
    }
    void TearDown() override
    {
        if (gui_window) gtk_widget_destroy(gui_window);
        run_pending_events();
        gui_window = saved_window_;
        reset_settings();
        panel_take_emptied_volume_choice();
    }

    static GtkWidget* w(const char* name) { return lookup_widget(gui_window, name); }
    static bool active(const char* name) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w(name))); }
    static void set_active(const char* name, bool on)
    {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w(name)), on ? TRUE : FALSE);
    }
    static double value(const char* name) { return gtk_range_get_value(GTK_RANGE(w(name))); }
    static void set_value(const char* name, double v) { gtk_range_set_value(GTK_RANGE(w(name)), v); }
    static double spin(const char* name) { return gtk_spin_button_get_value(GTK_SPIN_BUTTON(w(name))); }
    static void set_spin(const char* name, double v)
    {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(w(name)), v);
    }
    static int page(const char* name) { return gtk_notebook_get_current_page(GTK_NOTEBOOK(w(name))); }
    static void set_page(const char* name, int p) { gtk_notebook_set_current_page(GTK_NOTEBOOK(w(name)), p); }
    static std::string text(const char* name) { return gtk_entry_get_text(GTK_ENTRY(w(name))); }

  private:
    FrameSnapshot frame_;  // taken before SetUp, put back after TearDown
    GtkWidget* saved_window_ = nullptr;
};

}  // namespace panel_test
