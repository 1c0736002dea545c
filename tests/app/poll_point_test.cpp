// The poll points of a refinement with the program's own toolkit pump: the
// toolkits run only when input or a toolkit timer is due, and input sent to
// either window is seen at the first poll point after it arrives. The gate's
// own cases run on a clock the test sets, on a display made quiet first, so
// neither a busy machine nor what earlier tests left behind decides them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "app/poll_gate.h"
#include "render/core/refine.h"
#include "viewer_harness.h"

// Xlib's macros (None, Bool, Status) would clash with GoogleTest's names.
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

void spin(std::chrono::nanoseconds d)
{
    const auto end = Clock::now() + d;
    while (Clock::now() < end) {
    }
}

struct XWindow {
    Display* display = nullptr;
    Window window = 0;
};

XWindow sdl_window()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11) return {};
    return {info.info.x11.display, info.info.x11.wmwindow};
}

// Sends a key event for `sym` to the render window through the X server, as a
// keyboard would deliver it.
bool send_key(const XWindow& w, KeySym sym, bool press)
{
    XKeyEvent e{};
    e.type = press ? KeyPress : KeyRelease;
    e.display = w.display;
    e.window = w.window;
    e.root = DefaultRootWindow(w.display);
    e.time = CurrentTime;
    e.same_screen = True;
    e.keycode = XKeysymToKeycode(w.display, sym);
    const long mask = press ? KeyPressMask : KeyReleaseMask;
    if (!XSendEvent(w.display, w.window, True, mask, reinterpret_cast<XEvent*>(&e))) return false;
    XFlush(w.display);
    return true;
}

// Waits (at most 5 s) until the event sent on the connection is back: on its
// socket, or already in Xlib's queue (a flush reads what has arrived).
bool event_arrived(Display* d)
{
    for (int i = 0; i < 500; ++i) {
        if (XQLength(d) > 0) return true;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        if (poll(&fd, 1, 10) == 1) return true;
    }
    return false;
}

// The connections the gate watches: GDK's for the panel, SDL's for the
// render window, each with the window its own toolkit made on it.
enum class Connection { panel, window };

XWindow toolkit_window(Connection c)
{
    if (c == Connection::window) return sdl_window();
    GdkWindow* w = gui_window ? gtk_widget_get_window(gui_window) : nullptr;
    if (!w) return {};
    return {GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), GDK_WINDOW_XID(w)};
}

bool socket_readable(Display* d, int timeout_ms)
{
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    return poll(&fd, 1, timeout_ms) == 1;
}

// Nothing waits for either toolkit: not in GDK's or SDL's queue, not in
// either connection's Xlib queue, not on either socket.
bool display_quiet()
{
    for (const Connection c : {Connection::panel, Connection::window}) {
        Display* const d = toolkit_window(c).display;
        if (XQLength(d) > 0 || socket_readable(d, 0)) return false;
    }
    if (GdkEvent* e = gdk_event_peek()) {
        gdk_event_free(e);
        return false;
    }
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) == 0;
}

// Runs the toolkits until the display is quiet. Both connections are synced
// before each look, so whatever the server sends back for what the toolkits
// asked (replies, exposures) is in by then. Bounded: false when it never
// went quiet.
bool drain_toolkits()
{
    Display* const panel = toolkit_window(Connection::panel).display;
    Display* const window = toolkit_window(Connection::window).display;
    if (!panel || !window) return false;
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gui_pump();
        SDL_Event event;
        for (int i = 0; i < 1000 && SDL_PollEvent(&event); ++i) {
        }
        XSync(window, False);
        XSync(panel, False);
        if (display_quiet()) return true;
    }
    return false;
}

// The gate's clock while a case runs; set_poll_gate_clock puts it in.
int64_t fake_now = 0;
int64_t fake_clock()
{
    return fake_now;
}
// Any time on the fake clock; the gate's stamps start at 0, long before.
constexpr int64_t START_NS = 1'000'000'000'000;

// A connection of the test's own, to send events from as another program
// would: what it sends reaches the toolkits' sockets and nothing has read it.
struct OtherClient {
    Display* display = XOpenDisplay(nullptr);
    Atom probe = display ? XInternAtom(display, "ZEMPH_POLL_PROBE", False) : 0;
    OtherClient() = default;
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;
    ~OtherClient()
    {
        if (display) XCloseDisplay(display);
    }

    // Sends a client message no toolkit acts on to `to`; an empty event mask
    // delivers it to the client that made the window. Once the server has
    // answered the sync it has handled the send; the wait then covers the
    // server's writing to the other socket.
    bool send_to(const XWindow& to) const
    {
        XClientMessageEvent e{};
        e.type = ClientMessage;
        e.window = to.window;
        e.message_type = probe;
        e.format = 32;
        if (!XSendEvent(display, to.window, False, 0, reinterpret_cast<XEvent*>(&e))) return false;
        XSync(display, False);
        return socket_readable(to.display, 5000);
    }
};

class PollPoints : public ::testing::Test {
  protected:
    const float pos[3] = {0, 0, -50};
    const float fwd[3] = {0, 0, 1};
    const float up[3] = {0, 1, 0};
    const float str[3] = {1, 0, 0};
    RenderCall call{&render_image, nullptr, {pos, fwd, up, str}};
    RefinePolicy policy{};

    void SetUp() override
    {
        harness::reset_program();
        render_mode = 0;
        // Whatever the start left for the toolkits is done before the pass.
        harness::step(5);
        set_poll_gate_clock(nullptr);
        ASSERT_TRUE(drain_toolkits()) << "the display never went quiet";
        refresh = 0;
        policy.rows = PumpRows::every;
        policy.pump_pixels = true;
        policy.pixel_stop_ends_pass = true;
    }
    void TearDown() override
    {
        set_poll_gate_clock(nullptr);
        EXPECT_TRUE(drain_toolkits()) << "the display never went quiet";
        harness::restore_program();
    }

    // The gate at START_NS on the fake clock, right after a toolkit iteration
    // and a look at the sockets, with nothing waiting anywhere.
    static void start_quiet()
    {
        fake_now = START_NS;
        set_poll_gate_clock(fake_clock);
        gui_pump();
        ASSERT_TRUE(drain_toolkits()) << "the display never went quiet";
        ASSERT_FALSE(input_poll_due()) << "nothing waits and the toolkits just ran";
    }
};

TEST_F(PollPoints, WithNothingWaitingTheToolkitsRunOnceTheToolkitIntervalHasPassed)
{
    start_quiet();
    fake_now = START_NS + TOOLKIT_INTERVAL_NS - 1;
    EXPECT_FALSE(input_poll_due());
    fake_now = START_NS + TOOLKIT_INTERVAL_NS;
    EXPECT_TRUE(input_poll_due());
}

// Input on a socket, unread by Xlib, is seen once the sockets are due for a
// look, and not before: a cheap poll point makes no system call.
TEST_F(PollPoints, InputOnEitherSocketIsSeenOnceTheSocketIntervalHasPassed)
{
    const OtherClient other;
    ASSERT_NE(other.display, nullptr);
    for (const Connection c : {Connection::panel, Connection::window}) {
        SCOPED_TRACE(c == Connection::panel ? "panel" : "render window");
        const XWindow to = toolkit_window(c);
        ASSERT_NE(to.display, nullptr);
        start_quiet();
        ASSERT_TRUE(other.send_to(to));
        fake_now = START_NS + SOCKET_INTERVAL_NS - 1;
        EXPECT_FALSE(input_poll_due());
        fake_now = START_NS + SOCKET_INTERVAL_NS;
        EXPECT_TRUE(input_poll_due());
    }
}

// Input one step nearer the toolkits, in Xlib's queue or in the toolkit's
// own, has left the socket: the gate sees it at once, though the sockets are
// not due for a look.
TEST_F(PollPoints, InputQueuedOnEitherConnectionIsSeenAtOnce)
{
    const OtherClient other;
    ASSERT_NE(other.display, nullptr);
    enum class Queue { xlib, toolkit };
    const struct {
        const char* name;
        Connection connection;
        Queue queue;
    } cases[] = {
        {"panel, Xlib", Connection::panel, Queue::xlib},
        {"render window, Xlib", Connection::window, Queue::xlib},
        {"panel, GDK", Connection::panel, Queue::toolkit},
        {"render window, SDL", Connection::window, Queue::toolkit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XWindow to = toolkit_window(c.connection);
        ASSERT_NE(to.display, nullptr);
        start_quiet();
        if (c.queue == Queue::xlib) {
            ASSERT_TRUE(other.send_to(to));
            ASSERT_GT(XEventsQueued(to.display, QueuedAfterReading), 0);
        } else if (c.connection == Connection::panel) {
            GdkEvent e{};
            e.type = GDK_NOTHING;
            gdk_event_put(&e);
        } else {
            SDL_Event e{};
            e.type = SDL_USEREVENT;
            ASSERT_EQ(SDL_PushEvent(&e), 0);
        }
        EXPECT_TRUE(input_poll_due());
    }
}

TEST_F(PollPoints, WithNoInputTheToolkitsRunAboutEveryFewMilliseconds)
{
    ASSERT_EQ(render_image.width, 512u);
    ASSERT_EQ(render_image.height, 409u);
    const uint64_t pumps_before = refine_pumps;
    size_t casts = 0;
    const auto start = Clock::now();
    // Each ray takes at least 2 us, as a cheap one of a real render does.
    const bool done = refine_rows(call, policy, [&](uint32_t, uint32_t, const float*) {
        ++casts;
        spin(std::chrono::microseconds(2));
    });
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const uint64_t pumps = refine_pumps - pumps_before;
    ASSERT_TRUE(done);
    EXPECT_EQ(casts, 512u * 409u);
    // 409 row points and 64 pixel points a row: 26,585 points, each of which
    // ran the toolkits before. Now one toolkit iteration is due every 4 ms,
    // and what its drawing brings back from the X server may take one or two
    // more; whatever the pass took, that bounds the count.
    EXPECT_LE(pumps, static_cast<uint64_t>(3 * (ms / 4.0) + 20)) << ms << " ms";
    // The toolkit timers still run: the pass lasted at least 0.4 s.
    EXPECT_GE(pumps, 5u) << ms << " ms";
}

TEST_F(PollPoints, AKeyPressIsSeenAtTheFirstPollPointAfterItArrives)
{
    const XWindow w = sdl_window();
    ASSERT_NE(w.display, nullptr);
    // Row 7 at x = 100 lies between the pixel points x = 96 and x = 104: the
    // press, once on the socket, stops the pass at (104, 7).
    constexpr uint32_t ROW = 7;
    constexpr uint32_t AT = 100;
    size_t casts = 0;
    bool sent = false, arrived = false;
    refine_rows(call, policy, [&](uint32_t x, uint32_t y, const float*) {
        ++casts;
        if (y == ROW && x == AT) {
            sent = send_key(w, XK_w, true);
            arrived = sent && event_arrived(w.display);
            // Past the interval between two looks at the sockets.
            spin(std::chrono::microseconds(400));
        }
    });
    ASSERT_TRUE(sent);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(refresh, 1) << "the held key flies the camera";
    EXPECT_EQ(casts, ROW * 512u + 104u);

    // Let go of the key again before the next test.
    ASSERT_TRUE(send_key(w, XK_w, false));
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (SDL_GetKeyState(nullptr)[SDLK_w] && Clock::now() < end) {
        gui_pump();
        handle_sdl_input();
    }
    EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_w], 0);
}

}  // namespace
