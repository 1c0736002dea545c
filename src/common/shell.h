// The seam between volume/render code and the interactive shell. The program
// defines these in app/ and panel/; core_tests link tests/support/fake_shell.cpp.
#pragma once

#include <cstdint>

// One non-blocking toolkit iteration; any panel handler may run inside it.
void gui_pump();
// One poll of the render window's keyboard, mouse and event queue.
void handle_sdl_input();
// Whether a render's poll point must run gui_pump() and handle_sdl_input():
// input is waiting on the panel's or the render window's connection or in a
// toolkit's queue, or a few milliseconds have passed since the last toolkit
// iteration (progress, redraws and toolkit timers). When nothing happened it
// costs a few queue counts and a clock read, so the poll points of a
// refinement cost next to nothing.
bool input_poll_due();
// Prints the message to standard error, stops the shadow worker, frees every
// buffer and ends the process with `status`. Safe to reach from any state.
[[noreturn]] void cleanup_and_exit(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

enum class ProgressBar { render, occlusion, blur_shadow, blur_data };
// Sets the fraction (0..1) shown by one of the panel's progress bars.
void set_progress(ProgressBar bar, double fraction);

// Panel writes made by data operations.
void panel_show_volume_dims(const char* text);  // entry "GUIvolDim"

// Slice indices, slice sliders and slice camera for the current extents.
void reset_view_after_load();

// Milliseconds since start (SDL_GetTicks in the program).
uint32_t shell_ticks();
