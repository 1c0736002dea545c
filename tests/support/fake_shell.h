// Scriptable stand-in for the interactive shell, linked into the headless tests.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/shell.h"

namespace fake_shell {

// Thrown by cleanup_and_exit, so fatal paths can be tested.
struct ExitCalled : std::runtime_error {
    ExitCalled(int status_, const std::string& message_)
        : std::runtime_error(message_), status(status_), message(message_)
    {
    }
    int status;
    std::string message;
};

// Forgets the script and every record, frees the screen and the image buffers.
void reset();

// Runs `action` inside the n-th call of gui_pump() (1-based, counted from reset()).
void at_pump(int n, std::function<void()> action);
// Runs `action` inside every call of gui_pump().
void on_every_pump(std::function<void()> action);

extern int pump_calls;
extern int input_calls;
// Calls of input_poll_due(), and its answer: null (the start) answers true,
// so every poll point pumps.
extern int poll_calls;
extern std::function<bool()> poll_due;
extern int reset_view_calls;
extern uint32_t ticks;  // what shell_ticks() returns
extern std::string volume_dims_text;
extern std::vector<std::pair<ProgressBar, double>> progress_writes;

// Makes a 32 bpp software `screen` of w x h and a render_image of w x (4h/5)
// with zeroed color/depth/flags, scratch_image and file_image; sets
// window_width/height and the view geometry; bumps buffer_generation.
void make_buffers(uint32_t w, uint32_t h);
// Replaces only the render buffers with a new size (as a resize inside a pump
// would), freeing the old ones so stale writes are caught by the sanitizers.
void replace_buffers(uint32_t w, uint32_t h);

}  // namespace fake_shell
