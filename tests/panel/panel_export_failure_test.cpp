// The message window of a failed export: where it stands and how wide it
// grows. The test display has no window manager, so every position seen here
// is the one the program asked for.
#include <chrono>
#include <functional>
#include <string>

#include "panel/dialogs.h"
#include "panel_fixture.h"

namespace {

using panel_test::PanelTest;
using panel_test::run_pending_events;

// Pumps the toolkit, with a round trip to the display each time, until `done`
// holds; false after a limit generous enough for a machine with every core busy.
bool wait_for(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        run_pending_events();
        gdk_display_sync(gdk_display_get_default());
        run_pending_events();
        if (done()) return true;
    }
    return false;
}

bool shown_on_display(GtkWidget* window)
{
    return window && gtk_widget_get_mapped(window) && window->window &&
           gdk_window_is_viewable(window->window);
}

// The window's rectangle on the root window, decorations included.
GdkRectangle on_root(GtkWidget* window)
{
    GdkRectangle r{};
    gdk_window_get_frame_extents(window->window, &r);
    return r;
}

bool overlap(const GdkRectangle& a, const GdkRectangle& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool inside(const GdkRectangle& inner, const GdkRectangle& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::string describe(const GdkRectangle& r)
{
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

class PanelExportFailure : public PanelTest {
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        if (export_failure_dialog) gtk_widget_destroy(export_failure_dialog);
        GdkScreen* screen = gdk_screen_get_default();
        screen_ = {0, 0, gdk_screen_get_width(screen), gdk_screen_get_height(screen)};
    }
    void TearDown() override
    {
        if (export_failure_dialog) gtk_widget_destroy(export_failure_dialog);
        PanelTest::TearDown();
    }

    // Puts the panel's top left corner at (x, y) and waits until the display has it there.
    ::testing::AssertionResult panel_at(int x, int y)
    {
        gtk_window_move(GTK_WINDOW(gui_window), x, y);
        gtk_widget_show(gui_window);
        if (wait_for([&] {
                if (!shown_on_display(gui_window)) return false;
                const GdkRectangle r = on_root(gui_window);
                return r.x == x && r.y == y;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the panel did not reach +" << x << "+" << y;
    }

    // Shows a failure and waits until its window is on the display.
    ::testing::AssertionResult failure_shown(const std::string& what, const std::string& why)
    {
        show_export_failure(ExportKind::screenshot, what.c_str(), why.c_str());
        if (wait_for([] { return shown_on_display(export_failure_dialog); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the message window was not shown";
    }

    GdkRectangle screen_{};
};

// Beside the panel, never over it: right of it while the screen has room
// there, left of it at the screen's right edge; a panel low on the screen
// keeps the window's bottom on the screen. The same window moves along when
// a later failure finds the panel elsewhere.
TEST_F(PanelExportFailure, StandsBesideThePanelInsideTheScreen)
{
    ASSERT_TRUE(panel_at(0, 0));
    const GdkRectangle panel = on_root(gui_window);
    const std::string what = "Take Screenshot: /tmp/shot.png was not saved";
    const std::string why = "cannot write /tmp/shot.png: Permission denied";
    ASSERT_TRUE(failure_shown(what, why));
    const int dialog_width = on_root(export_failure_dialog).width;
    ASSERT_LE(panel.width + 8 + dialog_width, screen_.width) << "the screen has no room for this test";

    struct Case {
        const char* where;
        int x, y;
        bool right;
    };
    const int right_edge = screen_.width - panel.width;
    const Case cases[] = {
        {"left edge", 0, 0, true},
        {"right edge", right_edge, 0, false},
        {"right exactly fits", screen_.width - panel.width - 8 - dialog_width, 40, true},
        {"right edge, low", right_edge, screen_.height - 60, false},
        {"left edge, low", 0, screen_.height - 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(panel_at(c.x, c.y));
        ASSERT_TRUE(failure_shown(what, why));
        const GdkRectangle p = on_root(gui_window);
        const GdkRectangle d = on_root(export_failure_dialog);
        SCOPED_TRACE("panel " + describe(p) + ", message window " + describe(d));
        EXPECT_FALSE(overlap(p, d));
        EXPECT_TRUE(inside(d, screen_));
        if (c.right)
            EXPECT_GE(d.x, p.x + p.width);
        else
            EXPECT_LE(d.x + d.width, p.x);
    }
}

// A path of a thousand characters wraps inside the window instead of
// widening it past the screen; the whole path stays in the message.
TEST_F(PanelExportFailure, LongPathKeepsTheWindowNarrow)
{
    ASSERT_TRUE(panel_at(0, 0));
    const std::string path = "/tmp/" + std::string(991, 'n') + ".png";
    ASSERT_EQ(path.size(), 1000u);
    const std::string what = "Take Screenshot: " + path + " was not saved";
    const std::string why = "cannot write " + path + ": File too large";
    ASSERT_TRUE(failure_shown(what, why));

    const GdkRectangle panel = on_root(gui_window);
    const GdkRectangle d = on_root(export_failure_dialog);
    SCOPED_TRACE("panel " + describe(panel) + ", message window " + describe(d));
    // The toolkit wraps a long text at half the screen; icon and borders add the rest.
    EXPECT_LE(d.width, 720);
    EXPECT_TRUE(inside(d, screen_));
    EXPECT_FALSE(overlap(panel, d));
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    g_object_get(G_OBJECT(export_failure_dialog), "text", &text, "secondary-text", &secondary, nullptr);
    EXPECT_EQ(std::string(text ? text : ""), what);
    EXPECT_EQ(std::string(secondary ? secondary : ""), why);
    g_free(text);
    g_free(secondary);
}

// Where the window goes, for a panel 300 x 900 and a window 400 x 200 on a
// 1280 x 1024 screen, and on a second monitor right of the first. The gap
// between panel and window is 8.
TEST(BesidePanel, RightWhenItFitsElseLeftClampedToTheArea)
{
    const GdkRectangle screen{0, 0, 1280, 1024};
    const GdkRectangle second{1280, 0, 1024, 768};
    struct Case {
        const char* what;
        GdkRectangle panel;
        int width, height;
        GdkRectangle area;
        int x, y;
    };
    const Case cases[] = {
        {"room on the right", {0, 0, 300, 900}, 400, 200, screen, 308, 0},
        {"right exactly fits", {572, 10, 300, 900}, 400, 200, screen, 880, 10},
        {"right one pixel short", {573, 10, 300, 900}, 400, 200, screen, 165, 10},
        {"left at the right edge", {980, 0, 300, 900}, 400, 200, screen, 572, 0},
        {"left exactly fits", {408, 0, 872, 900}, 400, 200, screen, 0, 0},
        {"neither side: left, clamped", {407, 0, 873, 900}, 400, 200, screen, 0, 0},
        {"bottom exactly on the screen", {0, 824, 300, 200}, 400, 200, screen, 308, 824},
        {"bottom one pixel below", {0, 825, 300, 199}, 400, 200, screen, 308, 824},
        {"above the screen", {0, -30, 300, 900}, 400, 200, screen, 308, 0},
        {"taller than the screen", {0, 50, 300, 900}, 400, 1100, screen, 308, 0},
        {"second monitor, right", {1280, 100, 300, 600}, 400, 200, second, 1588, 100},
        {"second monitor, left", {2004, 700, 300, 68}, 400, 200, second, 1596, 568},
        {"second monitor, neither", {1300, 0, 900, 600}, 400, 200, second, 1280, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GdkPoint at = beside_panel(c.panel, c.width, c.height, c.area);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

}  // namespace
