// The program's side of the shell seam: the toolkit pump, the single way out
// and the clock.
#include "common/shell.h"

#include <SDL/SDL.h>
#include <gtk/gtk.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/window.h"
#include "common/frame.h"
#include "common/trace_workers.h"
#include "panel/panel.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/occlusion.h"
#include "volume/tf_editor.h"
#include "volume/transfer_function.h"

void gui_pump()
{
    g_main_context_iteration(nullptr, FALSE);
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
