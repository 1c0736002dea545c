// The program's side of the shell seam: the toolkit pump, the single way out
// and the clock.
#include "common/shell.h"

#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <time.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/poll_gate.h"
#include "app/window.h"
#include "common/frame.h"
#include "common/trace_workers.h"
#include "panel/panel.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/occlusion.h"
#include "volume/tf_editor.h"
#include "volume/transfer_function.h"

namespace {

int64_t monotonic_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct PollGate {
    PollGateClock clock = monotonic_ns;
    int64_t last_iteration = 0;
    int64_t last_socket_check = 0;
    Display* panel = nullptr;   // GDK's connection
    Display* window = nullptr;  // SDL's event connection
};
PollGate gate;

void find_connections()
{
    if (!gate.panel) {
        GdkDisplay* d = gdk_display_get_default();
        if (d) gate.panel = GDK_DISPLAY_XDISPLAY(d);
    }
    if (!gate.window && SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11) gate.window = info.info.x11.display;
    }
}

bool events_queued()
{
    // GDK moves every event Xlib holds into its own queue and dispatches one
    // per iteration, so after an iteration the rest wait there.
    if (GdkEvent* e = gdk_event_peek()) {
        gdk_event_free(e);
        return true;
    }
    if (XQLength(gate.panel) > 0 || XQLength(gate.window) > 0) return true;
    // SDL's own queue; a peek copies no more than the one event asked for.
    SDL_Event event;
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0;
}

bool sockets_readable()
{
    pollfd fds[2] = {{ConnectionNumber(gate.panel), POLLIN, 0}, {ConnectionNumber(gate.window), POLLIN, 0}};
    return poll(fds, 2, 0) != 0;
}

}  // namespace

// Both connections must be known (the first iterations find them); until
// then every poll point runs the toolkits.
bool input_poll_due()
{
    if (!gate.panel || !gate.window) return true;
    const int64_t now = gate.clock();
    if (now - gate.last_iteration >= TOOLKIT_INTERVAL_NS) return true;
    if (events_queued()) return true;
    if (now - gate.last_socket_check < SOCKET_INTERVAL_NS) return false;
    gate.last_socket_check = now;
    return sockets_readable();
}

void set_poll_gate_clock(PollGateClock clock)
{
    gate.clock = clock ? clock : monotonic_ns;
    gate.last_iteration = 0;
    gate.last_socket_check = 0;
}

void gui_pump()
{
    g_main_context_iteration(nullptr, FALSE);
    gate.last_iteration = gate.clock();
    find_connections();
    if (quit_requested) cleanup_and_exit(0, "GUI - clean up!\n");
    gui_window_active = (gui_window && gtk_window_is_active(GTK_WINDOW(gui_window))) ? 1 : 0;
}

void cleanup_and_exit(int status, const char* format, ...)
{
    // A fatal error inside the clean-up itself must not run it a second time.
    static bool exiting = false;
    if (exiting) std::_Exit(status);
    exiting = true;

    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);

    join_trace_workers();

    stop_occlusion_thread();
    release_grid();
    release_derived_data();
    release_image_buffers();
    tf_release_surface();
    if (volume_loaded) tf_free_node_lists();

    if (default_cursor) SDL_SetCursor(default_cursor);
    if (view_cursor) {
        SDL_Cursor* cursor = view_cursor;
        view_cursor = nullptr;
        SDL_FreeCursor(cursor);
    }
    screen = nullptr;
    SDL_Quit();
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::exit(status);
}

uint32_t shell_ticks()
{
    return SDL_GetTicks();
}
