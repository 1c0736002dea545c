/*
 * Drives the transfer-function editor's colour dialog through its real widgets: opening it at a
 * column, picking a colour, and ending it by OK, Cancel, Escape, the window manager or a load. The
 * fixture builds a 512-wide editor over a grey colour table and discards what the program prints
 * while opening. It captures stdout around button presses so tests can match what the handlers
 * print. Each test reads its results from three places: the node list tf_color_nodes, the table
 * tf_colors and the colorsel_* globals. TearDown closes any open dialog before it frees the node
 * lists and puts back the colour table.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "panel/dialogs.h"
#include "panel_fixture.h"
#include "volume/grid.h"
#include "volume/tf_editor.h"
#include "volume/transfer_function.h"

namespace {

using panel_test::LogRecorder;
using panel_test::PanelTest;
using panel_test::run_pending_events;

// The transfer-function editor of a 512 x 512 window (W 512, so column x
// stands for density 8x) with the default node lists and a grey ramp.
class ColourDialog : public PanelTest {
  protected:
    // Saves volume_loaded and any existing colour table so TearDown can restore them, then fixes
    // the window at 512 x 512 so one editor column stands for 8 densities.
    void SetUp() override
    {
        PanelTest::SetUp();
        saved_volume_loaded_ = volume_loaded;
        had_tables_ = tf_colors != nullptr;
        if (had_tables_) saved_colors_.assign(tf_colors, tf_colors + TF_SIZE);
        window_width = 512;
        window_height = 512;
        render_image.width = 512;
        render_image.height = 409;
        ASSERT_TRUE(ensure_tf_tables());
        {
            DataWriteScope write{TracedData::tf_colors};
            uint32_t* const colors = writable_tf_colors(write);
            // Grey ramp: each channel holds i >> 4, so entry 800 holds 0x323232 and the grey steps
            // up once every 16 entries.
            for (int i = 0; i < TF_SIZE; ++i) colors[i] = static_cast<uint32_t>(i >> 4) * 0x010101u;
        }
        // Whatever tf_init_after_load prints is captured and thrown away, so it does not mix into
        // the test log.
        testing::internal::CaptureStdout();
        tf_init_after_load();
        testing::internal::GetCapturedStdout();
        // The dialog globals start cleared; a test that wants a preset sets colorsel_committed
        // itself.
        colorsel_committed = 0;
        colorsel_current = 0;
        colorsel_open = 0;
    }
    void TearDown() override
    {
        // The dialog is closed and pending events are run before the node lists and the surface
        // are freed, so any handler the close runs still finds them.
        close_color_dialog();
        run_pending_events();
        tf_free_node_lists();
        tf_release_surface();
        volume_loaded = saved_volume_loaded_;
        // The colour table is restored only if one existed before SetUp; otherwise the tables this
        // fixture created are released.
        if (had_tables_) {
            DataWriteScope write{TracedData::tf_colors};
            std::copy(saved_colors_.begin(), saved_colors_.end(), writable_tf_colors(write));
        } else {
            release_tf_tables();
        }
        PanelTest::TearDown();
    }

  private:
    int32_t saved_volume_loaded_ = 0;
    bool had_tables_ = false;
    std::vector<uint32_t> saved_colors_;

  protected:
    // Linear search of tf_color_nodes for the first node at density pos, or nullptr. Tests pass
    // column x times 8, so column 100 gives 800.
    static TfNode* node_at(uint16_t pos)
    {
        for (TfNode* n = tf_color_nodes; n; n = n->next)
            if (n->pos == pos) return n;
        return nullptr;
    }
    static void choose(uint32_t rgb)
    {
        // Each 8-bit channel of 0xRRGGBB is widened to 16 bits by multiplying by 0x101, so 0xff
        // becomes 0xffff and 0x12 becomes 0x1212.
        GdkColor c = {0, static_cast<guint16>(((rgb >> 16) & 0xff) * 0x101),
                      static_cast<guint16>(((rgb >> 8) & 0xff) * 0x101),
                      static_cast<guint16>((rgb & 0xff) * 0x101)};
        // Setting the selection's colour runs its colour-changed handler, just as a user's pick
        // would.
        gtk_color_selection_set_current_color(
            GTK_COLOR_SELECTION(lookup_widget(colorsel_dialog, "GUIcolorSel_Core")), &c);
    }
    static std::string press(const char* button)
    {
        testing::internal::CaptureStdout();
        // Pending events run inside the capture, so output from deferred handlers is part of the
        // returned text.
        gtk_button_clicked(GTK_BUTTON(lookup_widget(colorsel_dialog, button)));
        run_pending_events();
        return testing::internal::GetCapturedStdout();
    }
    static void open_at(uint16_t x)
    {
        testing::internal::CaptureStdout();
        // Opens the dialog as a double click at column x would.
        open_color_dialog(x);
        testing::internal::GetCapturedStdout();
    }
    // A node at column x coloured rgb, made through the dialog.
    static void make_node(uint16_t x, uint32_t rgb)
    {
        open_at(x);
        choose(rgb);
        press("GUIcolorSel_OkButton");
    }
    // The window's width changes while the dialog is open: every marker moves.
    static void resize_editor(uint32_t width)
    {
        window_width = width;
        render_image.width = width;
        // volume_loaded is set to 1 for tf_resize_surface; TearDown puts back the saved value.
        volume_loaded = 1;
        tf_resize_surface();
    }
};

TEST_F(ColourDialog, OpensPresetWithTheCommittedColourOnANewNode)
{
    // The preset is the last committed colour, and the opening copies it onto the new node.
    colorsel_committed = 0x123456;
    open_at(100);
    ASSERT_NE(colorsel_dialog, nullptr);
    EXPECT_EQ(colorsel_open, 1);
    EXPECT_TRUE(gtk_widget_get_visible(colorsel_dialog));
    EXPECT_EQ(colorsel_current, 0x123456u) << "the preset runs the colour-changed handler";
    TfNode* node = node_at(800);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 0x123456u);

    // A second double click while the dialog is open opens nothing.
    GtkWidget* first = colorsel_dialog;
    // Column 300 would be density 2400; finding no node there shows that the second open did
    // nothing.
    open_at(300);
    EXPECT_EQ(colorsel_dialog, first);
    EXPECT_EQ(node_at(2400), nullptr);

    for (const char* n : {"GUIcolorSel", "GUIcolorSel_OkButton", "GUIcolorSel_CancelButton", "help_button1"})
        EXPECT_NE(lookup_widget(colorsel_dialog, n), nullptr) << n;
    // help_button1 exists but stays hidden.
    EXPECT_FALSE(gtk_widget_get_visible(lookup_widget(colorsel_dialog, "help_button1")));
}

TEST_F(ColourDialog, OkCommitsTheChosenColourToTheNode)
{
    open_at(100);
    choose(0xff0000);
    const std::string out = press("GUIcolorSel_OkButton");
    // The OK handler prints the committed colour in hex without leading zeros.
    EXPECT_NE(out.find("color select OK\ncs_color=ff0000\n"), std::string::npos) << out;
    EXPECT_EQ(colorsel_committed, 0xff0000u);
    ASSERT_NE(node_at(800), nullptr);
    EXPECT_EQ(node_at(800)->value, 0xff0000u);
    EXPECT_EQ(tf_colors[800], 0xff0000u);
    EXPECT_EQ(colorsel_open, 0);
    EXPECT_EQ(colorsel_dialog, nullptr);
}

TEST_F(ColourDialog, OkWithoutTouchingTheColoursCommitsThePreset)
{
    colorsel_committed = 0x00ff00;
    open_at(100);
    const std::string out = press("GUIcolorSel_OkButton");
    // 0x00ff00 prints as ff00.
    EXPECT_NE(out.find("cs_color=ff00\n"), std::string::npos) << out;
    EXPECT_EQ(tf_colors[800], 0x00ff00u);
}

TEST_F(ColourDialog, AResizeWhileOpenKeepsTheDialogOnItsNode)
{
    open_at(100);
    choose(0x0000ff);
    resize_editor(256);  // the node at density 800 now sits at column 50
    press("GUIcolorSel_OkButton");
    // The node keeps density 800 through the resize, and OK recolours it rather than whatever now
    // lies under column 100.
    ASSERT_NE(node_at(800), nullptr);
    EXPECT_EQ(node_at(800)->value, 0x0000ffu);
    EXPECT_EQ(tf_colors[800], 0x0000ffu);
    EXPECT_EQ(node_at(1600), nullptr) << "column 100 of the narrower editor is density 1600";
}

TEST_F(ColourDialog, CancelRemovesANewNodeButRestoresARecolouredOne)
{
    make_node(100, 0xff0000);
    ASSERT_EQ(tf_colors[800], 0xff0000u);

    // Recolour the existing node: it takes the committed colour at once...
    colorsel_committed = 0x0000ff;
    // Column 101 is density 808, yet the opening picks up the existing node at 800 instead of
    // adding a new one.
    open_at(101);
    EXPECT_EQ(tf_colors[800], 0x0000ffu);
    // ...and Cancel gives it its colour back.
    const std::string out = press("GUIcolorSel_CancelButton");
    EXPECT_NE(out.find("color select Cancel\ncs_color=ff\n"), std::string::npos) << out;
    ASSERT_NE(node_at(800), nullptr);
    EXPECT_EQ(node_at(800)->value, 0xff0000u);
    EXPECT_EQ(tf_colors[800], 0xff0000u);
    // Cancel restores the node's colour but leaves colorsel_committed at the preset.
    EXPECT_EQ(colorsel_committed, 0x0000ffu);

    // A node that the opening inserted goes again.
    open_at(200);
    ASSERT_NE(node_at(1600), nullptr);
    press("GUIcolorSel_CancelButton");
    EXPECT_EQ(node_at(1600), nullptr);
    EXPECT_NE(node_at(800), nullptr);
    EXPECT_EQ(colorsel_open, 0);
}

TEST_F(ColourDialog, EscapeAndWindowCloseEndTheDialogQuietly)
{
    // Each case ends the dialog a different way. x moves 50 columns per case, so the nodes land at
    // densities 800, 1200 and 1600.
    struct Case {
        const char* how;
        void (*close)(GtkWidget*);
    } cases[] = {
        {"Escape", [](GtkWidget* d) { g_signal_emit_by_name(d, "close"); }},
        {"window manager",
         [](GtkWidget* d) {
             GdkEvent* ev = gdk_event_new(GDK_DELETE);
             // gdk_event_free drops one reference on the event's window, and the reference taken
             // here balances it.
             ev->any.window = GDK_WINDOW(g_object_ref(d->window));
             ev->any.send_event = TRUE;
             gtk_main_do_event(ev);
             gdk_event_free(ev);
         }},
        {"a load", [](GtkWidget*) { close_color_dialog(); }},
    };
    uint16_t x = 100;
    for (const Case& c : cases) {
        colorsel_committed = 0x00ff00;
        open_at(x);
        ASSERT_NE(colorsel_dialog, nullptr) << c.how;
        choose(0xff00ff);
        {
            // No GLib or GTK warning may be logged while the dialog ends.
            LogRecorder log;
            c.close(colorsel_dialog);
            run_pending_events();
            EXPECT_TRUE(log.messages.empty()) << c.how << ": " << log.messages.front();
        }
        EXPECT_EQ(colorsel_open, 0) << c.how;
        EXPECT_EQ(colorsel_dialog, nullptr) << c.how;
        // The node keeps the colour the opening gave it; nothing is committed.
        const uint16_t pos = static_cast<uint16_t>(x * 8);
        ASSERT_NE(node_at(pos), nullptr) << c.how;
        EXPECT_EQ(node_at(pos)->value, 0x00ff00u) << c.how;
        EXPECT_EQ(colorsel_committed, 0x00ff00u) << c.how;
        x = static_cast<uint16_t>(x + 50);
    }
}

}  // namespace
