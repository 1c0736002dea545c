#include "fake_shell.h"

#include <SDL/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "common/frame.h"
#include "common/tracing.h"

namespace fake_shell {

int pump_calls = 0;
int input_calls = 0;
int poll_calls = 0;
std::function<bool()> poll_due;
int reset_view_calls = 0;
uint32_t ticks = 0;
std::string volume_dims_text;
std::vector<std::pair<ProgressBar, double>> progress_writes;

namespace {
std::map<int, std::function<void()>> scripted;
std::function<void()> every_pump;

// The program's own release and replacement, so that a test that resizes
// inside a pump runs the path a resize of the window runs.
void free_buffers()
{
    release_image_buffers();
    DataWriteScope write{TracedData::image_buffers};
    render_image = RenderImage{};
}

void alloc_buffers(uint32_t w, uint32_t h)
{
    replace_image_buffers(w, h, true);
    derive_view_geometry();
}
}  // namespace

void reset()
{
    scripted.clear();
    every_pump = nullptr;
    pump_calls = 0;
    input_calls = 0;
    poll_calls = 0;
    poll_due = nullptr;
    reset_view_calls = 0;
    ticks = 0;
    volume_dims_text.clear();
    progress_writes.clear();
    free_buffers();
    if (screen) {
        SDL_FreeSurface(screen);
        screen = nullptr;
    }
}

void at_pump(int n, std::function<void()> action)
{
    scripted[n] = std::move(action);
}
void on_every_pump(std::function<void()> action)
{
    every_pump = std::move(action);
}

void make_buffers(uint32_t w, uint32_t h)
{
    if (screen) SDL_FreeSurface(screen);
    screen = SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(w), static_cast<int>(h), 32, 0xff0000,
                                  0x00ff00, 0x0000ff, 0);
    window_width = w;
    window_height = h;
    free_buffers();
    alloc_buffers(w, h * 4 / 5);
}

void replace_buffers(uint32_t w, uint32_t h)
{
    free_buffers();
    alloc_buffers(w, h);
}

}  // namespace fake_shell

void gui_pump()
{
    using namespace fake_shell;
    ++pump_calls;
    auto it = scripted.find(pump_calls);
    if (it != scripted.end()) {
        auto action = std::move(it->second);
        scripted.erase(it);
        action();
    }
    if (every_pump) every_pump();
}

bool input_poll_due()
{
    using namespace fake_shell;
    ++poll_calls;
    return !poll_due || poll_due();
}

void handle_sdl_input()
{
    ++fake_shell::input_calls;
}

void cleanup_and_exit(int status, const char* format, ...)
{
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    throw fake_shell::ExitCalled(status, buf);
}

void set_progress(ProgressBar bar, double fraction)
{
    fake_shell::progress_writes.emplace_back(bar, fraction);
}

void panel_show_volume_dims(const char* text)
{
    fake_shell::volume_dims_text = text;
}

void reset_view_after_load()
{
    ++fake_shell::reset_view_calls;
}

uint32_t shell_ticks()
{
    return fake_shell::ticks;
}
