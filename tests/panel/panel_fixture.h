// A freshly built control window per test, on a real X display (Xvfb in the
// test runs). Settings start from reset_settings(); the window's handlers are
// connected, so setting a widget from code runs its handler as a user's
// change would.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "panel/panel.h"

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
    GtkWidget* saved_window_ = nullptr;
};

}  // namespace panel_test
