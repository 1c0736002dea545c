// The render window's keyboard and mouse: one poll reads the held keys and
// buttons and the pointer motion since the previous poll, applies each held
// key and button once, then drains the event queue. Main thread only; also
// polled from inside refinements, so everything here may change mid-render.
#pragma once

#include <cstdint>

union SDL_Event;

// Pointer position in window pixels, read on polls with the left or right button held.
extern int32_t mouse_x;
extern int32_t mouse_y;
// Where the press of a held button began: on the rendered image or in the
// transfer-function editor. The drag keeps acting on that area until release.
extern int32_t left_drag_in_view;
extern int32_t left_drag_in_tf;
extern int32_t right_drag_in_view;
extern int32_t right_drag_in_tf;
// Tick counts of the two latest polls with the left button held;
// left_poll_latest is the slot of the most recent one.
extern uint32_t left_poll_ticks[2];
extern int32_t left_poll_latest;
extern uint32_t last_mouse_up_ticks;     // last button-up taken from the queue
extern uint32_t orientation_step_ticks;  // last accepted middle-drag orientation step

// One poll's input as SDL reports it.
struct InputPoll {
    const uint8_t* keys = nullptr;  // held state by SDL key symbol, SDLK_LAST entries
    int rel_x = 0;                  // pointer motion since the previous poll
    int rel_y = 0;
    uint8_t buttons = 0;  // bit 0 left, bit 1 middle, bit 2 right
    int mods = 0;         // SDL modifier state (KMOD_LSHIFT, KMOD_RSHIFT)
    int pointer_x = 0;    // absolute pointer position
    int pointer_y = 0;
    uint32_t ticks = 0;  // SDL_GetTicks() of this poll
};

// Distance per poll of the movement keys: 15, 28 with left Shift, 5 with right
// Shift (right wins).
float move_step(int mods);

// Buttons, drags and keys of one poll, in the order the poll applies them.
void apply_input_poll(const InputPoll& poll);
// One event from the queue: quit, resize, button-up; others are ignored.
void handle_input_event(const SDL_Event& event, uint32_t ticks);

// Next and previous slice of the current orientation (Page Up / Page Down,
// left drag in the slice view); the panel's slider follows.
void next_slice();
void previous_slice();

// Forgets the drag latches and timing (start-up and tests).
void reset_input_state();
