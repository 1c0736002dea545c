#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/shell.h"
#include "panel/dialogs.h"
#include "panel_fixture.h"
#include "volume/transfer_function.h"

namespace {

using panel_test::LogRecorder;
using panel_test::PanelTest;
using panel_test::run_pending_events;
using VolumeChooser = PanelTest;

// The chooser reports a name once its folder is read, which on a busy
// machine takes far longer than usual; the waits end as soon as it has.
constexpr int CHOOSER_WAIT_MS = 30000;

// Runs the toolkit for up to `ms` milliseconds, or until `done` says so.
template <typename Done>
void run_events_for(int ms, Done done)
{
    for (int t = 0; t < ms; t += 5) {
        run_pending_events();
        if (done()) return;
        usleep(5000);
    }
}

std::string make_file(const char* name)
{
    const std::string path = std::string("/tmp/zemph-panel-") + std::to_string(getpid()) + "-" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    if (f) {
        std::fputs("x", f);
        std::fclose(f);
    }
    return path;
}

std::string chooser_name(GtkWidget* chooser)
{
    gchar* n = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    std::string s = n ? n : "";
    g_free(n);
    return s;
}

class GuiInit : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(panel_test::toolkit_ready());
        saved_ = gui_window;
        reset_settings();
        colorsel_committed = 0x123456;
        char name[] = "ui_tests";
        char* argv[] = {name, nullptr};
        testing::internal::CaptureStdout();
        gui_init(1, argv);
        startup_output_ = testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        if (gui_window && !quit_requested) gtk_widget_destroy(gui_window);
        run_pending_events();
        gui_window = saved_;
        reset_settings();
    }
    static GtkWidget* w(const char* name) { return lookup_widget(gui_window, name); }
    std::string startup_output_;

  private:
    panel_test::FrameSnapshot frame_;  // gui_init resets the colour dialog's state and finds the bars
    GtkWidget* saved_ = nullptr;
};

TEST_F(GuiInit, ShowsTheStartLightColoursAndVector)
{
    EXPECT_EQ(startup_output_, "");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("GUI_lightX"))), "+0.707");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("GUI_lightY"))), "+0.000");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("GUI_lightZ"))), "-0.707");
    GdkColor c;
    gtk_color_button_get_color(GTK_COLOR_BUTTON(w("GUI_lightColor")), &c);
    EXPECT_EQ(c.red, 0xffff);
    EXPECT_EQ(c.green, 0xffff);
    EXPECT_EQ(c.blue, 0xffff);
    gtk_color_button_get_color(GTK_COLOR_BUTTON(w("GUIedgeColor")), &c);
    EXPECT_EQ(c.red, 0xcccc);
    EXPECT_EQ(c.green, 0xcccc);
    EXPECT_EQ(c.blue, 0xcccc);
    EXPECT_EQ(isovalue.load(), 2048u);
    EXPECT_EQ(colorsel_committed, 0u);
    EXPECT_EQ(colorsel_open, 0);
    EXPECT_EQ(quit_requested, 0);
    EXPECT_EQ(progress_render, w("GUIprogressBar"));
    EXPECT_EQ(progress_occlusion, w("GUIprogressBarShadow"));
    EXPECT_EQ(progress_blur_shadow, w("GUIprogressBarSmoothenShadow"));
    EXPECT_EQ(progress_blur_data, w("GUIprogressBarSmoothenData"));
    EXPECT_TRUE(gtk_widget_get_visible(gui_window));
}

TEST_F(GuiInit, VolumeChooserFiltersInOrder)
{
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(w("GUIloadvolume")));
    std::vector<GtkFileFilter*> list;
    for (GSList* l = filters; l; l = l->next) list.push_back(GTK_FILE_FILTER(l->data));
    g_slist_free(filters);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(gtk_file_filter_get_name(list[0]), "Volume Data (*.dat)");
    EXPECT_STREQ(gtk_file_filter_get_name(list[1]), "KVX/VOX Data (*.kvx, *.vox)");
    EXPECT_STREQ(gtk_file_filter_get_name(list[2]), "All Files (*.*)");
    EXPECT_EQ(gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(w("GUIloadvolume"))), list[0]);

    struct Case {
        const char* file;
        bool dat, models, all;
    } cases[] = {
        {"a.dat", true, false, true}, {"A.DAT", true, false, true}, {"a.Dat", false, false, true},
        {"m.kvx", false, true, true}, {"M.VOX", false, true, true}, {"noext", false, false, false},
    };
    for (const Case& c : cases) {
        GtkFileFilterInfo info = {};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = c.file;
        EXPECT_EQ(gtk_file_filter_filter(list[0], &info) != FALSE, c.dat) << c.file;
        EXPECT_EQ(gtk_file_filter_filter(list[1], &info) != FALSE, c.models) << c.file;
        EXPECT_EQ(gtk_file_filter_filter(list[2], &info) != FALSE, c.all) << c.file;
    }
}

TEST_F(GuiInit, DataOperationsReachTheirBarsAndTheSizeEntry)
{
    struct Case {
        ProgressBar bar;
        const char* name;
        double fraction, shown;
    } cases[] = {
        {ProgressBar::render, "GUIprogressBar", 0.25, 0.25},
        {ProgressBar::occlusion, "GUIprogressBarShadow", 0.5, 0.5},
        {ProgressBar::blur_shadow, "GUIprogressBarSmoothenShadow", 1.5, 1.0},
        {ProgressBar::blur_data, "GUIprogressBarSmoothenData", -0.5, 0.0},
    };
    for (const Case& c : cases) {
        set_progress(c.bar, c.fraction);
        EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(w(c.name))), c.shown) << c.name;
    }
    // The entry takes the whole text, however long, and fits its limit to it.
    for (const char* text : {"5 x 3 x 7", " 256 x 256 x 108", " 65535 x 65535 x 65535", " 0 x 0 x 0"}) {
        panel_show_volume_dims(text);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("GUIvolDim"))), text);
        EXPECT_EQ(gtk_entry_get_max_length(GTK_ENTRY(w("GUIvolDim"))), static_cast<gint>(std::strlen(text)));
    }
}

TEST_F(GuiInit, ClosingTheWindowAsksTheProgramToEnd)
{
    gtk_notebook_set_current_page(GTK_NOTEBOOK(w("GUIrendermodeTabs")), 1);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(w("GUI3DTabs")), 2);
    LogRecorder log;
    testing::internal::CaptureStdout();
    gtk_widget_destroy(gui_window);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(out, "delete event occured\n");
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
}

TEST_F(VolumeChooser, ProgramsOwnChooserUpdatesAndEmptySelectionsLoadNothing)
{
    GtkWidget* chooser = w("GUIloadvolume");
    const std::string kept = make_file("kept.dat");
    const std::string other = make_file("other.dat");

    // The main loop puts the volume in use back; the chooser reports that
    // (an empty selection at once, the name a little later) as a change.
    volume_file_chosen = 0;
    panel_put_back_volume_filename(kept.c_str());
    run_events_for(CHOOSER_WAIT_MS, [&] { return chooser_name(chooser) == kept; });
    run_events_for(100, [] { return false; });
    EXPECT_EQ(chooser_name(chooser), kept);
    EXPECT_EQ(volume_file_chosen, 0);

    // No file at all is a choice too, which the main loop answers with a put-back.
    gtk_file_chooser_unselect_all(GTK_FILE_CHOOSER(chooser));
    EXPECT_EQ(volume_file_chosen, 1);
    EXPECT_TRUE(panel_take_emptied_volume_choice());
    EXPECT_FALSE(panel_take_emptied_volume_choice()) << "taken once";
    volume_file_chosen = 0;

    // A file chosen from outside the program's own put-back is a request. The
    // chooser reports no file first; the report of the name ends that.
    std::string last_report = "none yet";
    const gulong recorder =
        g_signal_connect(chooser, "selection-changed", G_CALLBACK(+[](GtkFileChooser* c, gpointer out) {
                             gchar* n = gtk_file_chooser_get_filename(c);
                             *static_cast<std::string*>(out) = n ? n : "";
                             g_free(n);
                         }),
                         &last_report);
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), other.c_str());
    EXPECT_EQ(volume_file_chosen, 1);
    run_events_for(CHOOSER_WAIT_MS, [&] { return last_report == other; });
    g_signal_handler_disconnect(chooser, recorder);
    EXPECT_EQ(last_report, other);
    EXPECT_EQ(volume_file_chosen, 1);
    EXPECT_FALSE(panel_take_emptied_volume_choice());

    // So is choosing the put-back file again once its own report has passed.
    volume_file_chosen = 0;
    panel_put_back_volume_filename(kept.c_str());
    run_events_for(CHOOSER_WAIT_MS, [&] { return chooser_name(chooser) == kept; });
    run_events_for(100, [] { return false; });
    EXPECT_EQ(volume_file_chosen, 0);
    g_signal_emit_by_name(chooser, "selection-changed");
    EXPECT_EQ(volume_file_chosen, 1);

    std::remove(kept.c_str());
    std::remove(other.c_str());
}

// The response a press asks the dialog for. An emission hook sees it before
// the file chooser's own handler, which holds an OK back until it has checked
// the typed name.
int requested_response(void (*press)(GtkWidget* dialog))
{
    GtkWidget* dialog = create_GUIscreenshotDialog();
    gtk_widget_show(dialog);
    run_pending_events();
    int response = 0;
    const guint signal = g_signal_lookup("response", GTK_TYPE_DIALOG);
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        +[](GSignalInvocationHint*, guint, const GValue* params, gpointer seen) -> gboolean {
            *static_cast<int*>(seen) = g_value_get_int(&params[1]);
            return TRUE;
        },
        &response, nullptr);
    press(dialog);
    g_signal_remove_emission_hook(signal, hook);
    gtk_widget_destroy(dialog);
    run_pending_events();
    return response;
}

TEST(ScreenshotDialog, AnswersOkForOpenAndEnterAndCancelForCancel)
{
    ASSERT_TRUE(panel_test::toolkit_ready());
    struct Case {
        const char* what;
        void (*press)(GtkWidget*);
        int response;
    } cases[] = {
        {"gtk-open",
         [](GtkWidget* d) { gtk_button_clicked(GTK_BUTTON(lookup_widget(d, "GUIscreenshot_OPEN"))); }, -5},
        {"gtk-cancel",
         [](GtkWidget* d) { gtk_button_clicked(GTK_BUTTON(lookup_widget(d, "GUIscreenshot_CANCEL"))); }, -6},
    };
    for (const Case& c : cases) EXPECT_EQ(requested_response(c.press), c.response) << c.what;

    // Enter activates the window's default widget: the open button.
    GtkWidget* dialog = create_GUIscreenshotDialog();
    EXPECT_EQ(GTK_WINDOW(dialog)->default_widget, lookup_widget(dialog, "GUIscreenshot_OPEN"));
    gtk_widget_destroy(dialog);
}

TEST(ScreenshotDialog, RegistersItsWidgetsAsASaveDialog)
{
    ASSERT_TRUE(panel_test::toolkit_ready());
    GtkWidget* dialog = create_GUIscreenshotDialog();
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_EQ(lookup_widget(dialog, "GUIscreenshotDialog"), dialog);
    for (const char* n :
         {"dialog_vbox1", "dialog_action_area1", "GUIscreenshot_CANCEL", "GUIscreenshot_OPEN"})
        EXPECT_NE(lookup_widget(dialog, n), nullptr) << n;
    EXPECT_FALSE(gtk_widget_get_visible(dialog));
    gtk_widget_destroy(dialog);
}

// The toolkit takes its own options out of a copy of the arguments: the
// caller's vector is left as the process received it. Run in a fresh process,
// where the toolkit is not yet initialised and so still parses its options.
[[noreturn]] void start_with_a_toolkit_option()
{
    char a0[] = "zemph", a1[] = "--class=ZemphTest", a2[] = "kept";
    char* argv[] = {a0, a1, a2, nullptr};
    testing::internal::CaptureStdout();
    gui_init(3, argv);
    testing::internal::GetCapturedStdout();
    const bool whole = argv[0] == a0 && argv[1] == a1 && argv[2] == a2 && argv[3] == nullptr;
    const bool consumed = std::string(gdk_get_program_class()) == "ZemphTest";
    std::fflush(nullptr);
    _exit(whole && consumed ? 0 : 1);
}

TEST(GuiInitDeathTest, ToolkitOptionsLeaveTheCallersArgumentsWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_with_a_toolkit_option(), testing::ExitedWithCode(0), "");
}

}  // namespace
