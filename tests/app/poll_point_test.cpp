// The poll points of a refinement with the program's own toolkit pump: the
// toolkits run only when input or a toolkit timer is due, and input sent to
// the render window is seen at the first poll point after it arrives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "render/core/refine.h"
#include "viewer_harness.h"

// Xlib's macros (None, Bool, Status) would clash with GoogleTest's names.
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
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
        refresh = 0;
        policy.rows = PumpRows::every;
        policy.pump_pixels = true;
        policy.pixel_stop_ends_pass = true;
    }
    void TearDown() override { harness::restore_program(); }
};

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
