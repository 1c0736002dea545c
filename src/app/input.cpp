/*
 * Turns each poll of SDL's keyboard and mouse state into camera moves, slice-view changes and
 * transfer-function editor gestures. handle_sdl_input gathers keys, held buttons, pointer motion
 * and position, modifiers and time into an InputPoll and passes it to apply_input_poll, then
 * drains the event queue for quit, resize and button release. A drag stays latched to the area it
 * started in, the render view or the editor below it, until its button is released. Nearly every
 * action sets refresh, and changes are mirrored into the GTK panel's widgets.
 */
#include "app/input.h"

#include <SDL/SDL.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>

#include "app/camera.h"
#include "app/export.h"
#include "app/tf_gestures.h"
#include "app/window.h"
#include "common/frame.h"
#include "common/settings.h"
#include "common/shell.h"
#include "common/vec3_ops.h"
#include "panel/panel.h"
#include "views/slice_camera.h"
#include "volume/grid.h"
#include "volume/transfer_function.h"

int32_t mouse_x = 0;
int32_t mouse_y = 0;
int32_t left_drag_in_view = 0;
int32_t left_drag_in_tf = 0;
int32_t right_drag_in_view = 0;
int32_t right_drag_in_tf = 0;
// Times of the last two polls that found the left button held; left_poll_latest, 0 or 1, indexes
// the newer one and flips on each such poll.
uint32_t left_poll_ticks[2] = {0, 0};
int32_t left_poll_latest = 0;
uint32_t last_mouse_up_ticks = 0;
// Time of the last slice-orientation step, which limits middle drags to one step per
// ORIENTATION_GATE_MS.
uint32_t orientation_step_ticks = 0;

namespace {

// Button bits as in SDL's mask, SDL_BUTTON(1), (2) and (3); handle_sdl_input keeps only these
// three with & 7.
constexpr uint8_t LEFT = 1;
constexpr uint8_t MIDDLE = 2;
constexpr uint8_t RIGHT = 4;
constexpr uint32_t ORIENTATION_GATE_MS = 250;
// A resize below this size in either dimension is ignored.
constexpr int MIN_WINDOW = 101;

void set_range(const char* name, double value)
{
    GtkWidget* w = lookup_widget(gui_window, name);
    if (w) gtk_range_set_value(GTK_RANGE(w), value);
}

void set_spin(const char* name, double value)
{
    GtkWidget* w = lookup_widget(gui_window, name);
    if (w) gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), value);
}

void set_active(const char* name)
{
    GtkWidget* w = lookup_widget(gui_window, name);
    if (w) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
}

void show_zoom()
{
    // The slider shows slice_zoom in units of 1024, so 1536 shows as 1.5.
    set_range("GUIsliderZoom", slice_zoom * (1.0 / 1024));
}

void show_pointer(bool shown)
{
    // While a button is held, the pointer is hidden and grabbed to the window; apply_input_poll
    // shows it again once no button is held.
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    SDL_WM_GrabInput(shown ? SDL_GRAB_OFF : SDL_GRAB_ON);
}

// A row below the render area lies in the transfer-function editor.
void latch_area(int32_t& in_view, int32_t& in_tf)
{
    // With a 512-row render area, row 512 still belongs to the view and row 513 to the editor.
    // Whichever latch is set first stays set; the other stays 0 until both are cleared on release.
    const bool editor = mouse_y > static_cast<int32_t>(render_image.height);
    if (editor) {
        if (!in_view) in_tf = 1;
    } else {
        if (!in_tf) in_view = 1;
    }
}

void left_button(const InputPoll& p)
{
    // refresh is read before it is set, so the editor gesture learns whether a redraw was already
    // due.
    const int refresh_before = refresh;
    refresh = 1;
    left_poll_latest ^= 1;
    left_poll_ticks[left_poll_latest] = p.ticks;
    mouse_x = p.pointer_x;
    mouse_y = p.pointer_y;
    latch_area(left_drag_in_view, left_drag_in_tf);
    // Without a loaded volume, a drag in the editor falls through to the view handling below.
    if (left_drag_in_tf && volume_loaded) {
        tf_left_gesture(p.ticks, refresh_before);
        return;
    }
    show_pointer(false);
    // In the slice view, upward motion (negative rel_y) steps to the next slice and downward
    // motion to the previous one.
    if (render_mode != MODE_SLICES) {
        turn_camera(static_cast<float>(p.rel_x) * ANGLE_PER_PIXEL,
                    static_cast<float>(p.rel_y) * ANGLE_PER_PIXEL);
    } else if (p.rel_y < 0) {
        next_slice();
    } else if (p.rel_y > 0) {
        previous_slice();
    }
}

void middle_button(const InputPoll& p)
{
    refresh = 1;
    show_pointer(false);
    // The difference is unsigned: with the last step at 1000, a poll at 1200 gives 200 and is
    // ignored, while a poll at 1300 steps. refresh and the hidden pointer take effect even when
    // the poll is gated.
    if (p.ticks - orientation_step_ticks <= ORIENTATION_GATE_MS) return;
    // Any poll past the gate restarts it, even one with no horizontal motion.
    orientation_step_ticks = p.ticks;
    // Orientations cycle from 0 to 3 and wrap: rightward motion goes from 3 to 0, leftward from 0
    // to 3.
    if (p.rel_x > 0) slice_orientation = slice_orientation >= 3 ? 0 : slice_orientation + 1;
    if (p.rel_x < 0) slice_orientation = slice_orientation <= 0 ? 3 : slice_orientation - 1;
    static const char* const radios[4] = {"GUIsliceXY", "GUIsliceXZ", "GUIsliceYZ", "GUIslice3D"};
    if (slice_orientation >= 0 && slice_orientation < 4) set_active(radios[slice_orientation]);
}

void rotate_slice_axes(float a)
{
    const Vec3 dir{slice_dir[0], slice_dir[1], slice_dir[2]};
    const Vec3 right{slice_right[0], slice_right[1], slice_right[2]};
    const Vec3 up{slice_up[0], slice_up[1], slice_up[2]};
    const float c = std::cos(a);
    const float s = std::sin(a);
    // Right is turned toward up by a within their plane, and up is then rebuilt from dir and the
    // new right. The cross-product order differs between the plane view (3) and the axis views,
    // and dir stays unchanged.
    const Vec3 r = normalize_floor({c * right.x + s * up.x, c * right.y + s * up.y, c * right.z + s * up.z});
    const Vec3 u = normalize_floor(slice_orientation == 3 ? cross(dir, r) : cross(r, dir));
    slice_right[0] = r.x, slice_right[1] = r.y, slice_right[2] = r.z;
    slice_up[0] = u.x, slice_up[1] = u.y, slice_up[2] = u.z;
}

void right_button(const InputPoll& p)
{
    refresh = 1;
    mouse_x = p.pointer_x;
    mouse_y = p.pointer_y;
    latch_area(right_drag_in_view, right_drag_in_tf);
    if (right_drag_in_tf && volume_loaded) {
        tf_right_gesture();
        return;
    }
    show_pointer(false);
    const float a = static_cast<float>(p.rel_x) * ANGLE_PER_PIXEL;
    if (render_mode != MODE_SLICES) {
        roll_camera(a);
    } else if (slice_recenter == 0) {
        rotate_slice_axes(a);
    } else {
        if (p.rel_y > 0) step_setting(slice_zoom, 6.0f);
        if (p.rel_y < 0) step_setting(slice_zoom, -6.0f);
        show_zoom();
    }
}

void zoom_out_key()
{
    step_setting(slice_zoom, -3.0f);
    show_zoom();
}

void zoom_in_key()
{
    step_setting(slice_zoom, 3.0f);
    show_zoom();
}

// Slice-view panning: the plane view moves along its own axes; the axis views
// keep the eye's height (y) and move only x and z, opposite to the axis.
void pan_slice(const float axis[3], float amount)
{
    if (slice_orientation == 3) {
        for (int i = 0; i < 3; ++i) slice_origin[i] += amount * axis[i];
    } else {
        slice_origin[0] -= amount * axis[0];
        slice_origin[2] -= amount * axis[2];
    }
}

void print_camera()
{
    std::printf("\n%f\n", 100.0);
    std::printf("ipos %f,%f,%f\n", ipos[0], ipos[1], ipos[2]);
    std::printf("istr %f,%f,%f\n", istr[0], istr[1], istr[2]);
    std::printf("iup  %f,%f,%f\n", iup[0], iup[1], iup[2]);
    std::printf("ifor %f,%f,%f\n", ifor[0], ifor[1], ifor[2]);
    std::printf("\n");
}

void apply_keys(const InputPoll& p)
{
    const uint8_t* k = p.keys;
    if (!k) return;
    const bool slices = render_mode == MODE_SLICES;
    // Keys are read as held state, so a held key acts on every poll and several keys can act in
    // the same poll.
    const float s = move_step(p.mods);
    if (k[SDLK_p]) print_camera();
    if (k[SDLK_w] || k[SDLK_UP]) {
        // In the slice view, this key steps slice_zoom down by 3, and in the plane view it also
        // moves the slice camera by -3.
        if (slices) {
            zoom_out_key();
            if (slice_orientation == 3) move_slice_camera(-3.0f);
        } else {
            move_camera(ifor, s);
        }
        refresh = 1;
    }
    if (k[SDLK_s] || k[SDLK_DOWN]) {
        if (slices) {
            zoom_in_key();
            if (slice_orientation == 3) move_slice_camera(3.0f);
        } else {
            move_camera(ifor, -s);
        }
        refresh = 1;
    }
    if (k[SDLK_a] || k[SDLK_LEFT]) {
        // Slice panning uses a quarter of the move step, so 15 / 4 = 3.75 without shift.
        slices ? pan_slice(slice_right, -s / 4) : move_camera(istr, -s);
        refresh = 1;
    }
    if (k[SDLK_d] || k[SDLK_RIGHT]) {
        slices ? pan_slice(slice_right, s / 4) : move_camera(istr, s);
        refresh = 1;
    }
    if (k[SDLK_r] || k[SDLK_RCTRL]) {
        slices ? pan_slice(slice_up, -s / 4) : move_camera(iup, -s);
        refresh = 1;
    }
    if (k[SDLK_f] || k[SDLK_KP0]) {
        slices ? pan_slice(slice_up, s / 4) : move_camera(iup, s);
        refresh = 1;
    }
    if (k[SDLK_KP_PLUS]) {
        step_setting(max_ray_steps, 50);
        refresh = 1;
    }
    if (k[SDLK_KP_MINUS]) {
        step_setting(max_ray_steps, -50);
        refresh = 1;
    }
    if (k[SDLK_9]) {
        step_setting(preview_tolerance, -3);
        refresh = 1;
    }
    if (k[SDLK_0]) {
        step_setting(preview_tolerance, 3);
        refresh = 1;
    }
    if (k[SDLK_PAGEUP]) {
        next_slice();
        refresh = 1;
    }
    if (k[SDLK_PAGEDOWN]) {
        previous_slice();
        refresh = 1;
    }
    if (k[SDLK_END]) {
        zoom_out_key();
        refresh = 1;
    }
    if (k[SDLK_HOME]) {
        zoom_in_key();
        refresh = 1;
    }
    if (k[SDLK_ESCAPE] || k[SDLK_q]) cleanup_and_exit(0, "<ESC> or <q> pressed. clean up!\n");
}

}  // namespace

float move_step(int mods)
{
    // Right shift takes precedence when both shift keys are held.
    if (mods & KMOD_RSHIFT) return 5.0f;
    if (mods & KMOD_LSHIFT) return 28.0f;
    return 15.0f;
}

void next_slice()
{
    // An axis view steps its slice index within 0 to dim - 1 and moves its slider, and does
    // nothing at either end. The plane view moves its distance d by 1, with no bound.
    switch (slice_orientation) {
        case 0:
            if (slice_z + 1 < dim_z) set_range("GUIsliderXY", slice_slider_value(++slice_z, dim_z));
            break;
        case 1:
            if (slice_y + 1 < dim_y) set_range("GUIsliderXZ", slice_slider_value(++slice_y, dim_y));
            break;
        case 2:
            if (slice_x + 1 < dim_x) set_range("GUIsliderYZ", slice_slider_value(++slice_x, dim_x));
            break;
        case 3:
            slice_plane_d += 1.0f;
            set_spin("GUIsliceD", slice_plane_d);
            break;
        default:
            break;
    }
}

void previous_slice()
{
    switch (slice_orientation) {
        case 0:
            if (slice_z > 0) set_range("GUIsliderXY", slice_slider_value(--slice_z, dim_z));
            break;
        case 1:
            if (slice_y > 0) set_range("GUIsliderXZ", slice_slider_value(--slice_y, dim_y));
            break;
        case 2:
            if (slice_x > 0) set_range("GUIsliderYZ", slice_slider_value(--slice_x, dim_x));
            break;
        case 3:
            slice_plane_d -= 1.0f;
            set_spin("GUIsliceD", slice_plane_d);
            break;
        default:
            break;
    }
}

void apply_input_poll(const InputPoll& p)
{
    // Latches are cleared for released buttons before the handlers run, so a new press latches
    // afresh to wherever it lands.
    if (!(p.buttons & LEFT)) left_drag_in_view = left_drag_in_tf = 0;
    if (!(p.buttons & RIGHT)) right_drag_in_view = right_drag_in_tf = 0;
    if (p.buttons & LEFT) left_button(p);
    if (p.buttons & MIDDLE) middle_button(p);
    if (p.buttons & RIGHT) right_button(p);
    if (p.buttons & (LEFT | MIDDLE | RIGHT)) {
        // rel_x >> 1 halves horizontal motion, so a motion of 7 moves the paper offset by 3.
        paper_offset_y += p.rel_y;
        paper_offset_x -= p.rel_x >> 1;
    } else {
        show_pointer(true);
    }
    apply_keys(p);
}

void handle_input_event(const SDL_Event& event, uint32_t ticks)
{
    switch (event.type) {
        case SDL_QUIT:
            cleanup_and_exit(0, "Window-close or <CTRL-C>. clean up!");
        case SDL_VIDEORESIZE:
            if (event.resize.w >= MIN_WINDOW && event.resize.h >= MIN_WINDOW) {
                // An export renders into its own buffers; the window's follow it.
                if (export_in_progress())
                    defer_resize(event.resize.w, event.resize.h);
                else
                    resize_window(event.resize.w, event.resize.h);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            last_mouse_up_ticks = ticks;
            // Releasing any button clears the dragged colour node and the dragged opacity node.
            tf_drag_color_node = nullptr;
            tf_drag_opacity_node = nullptr;
            break;
        default:
            break;
    }
}

void handle_sdl_input()
{
    SDL_PumpEvents();
    InputPoll p;
    p.keys = SDL_GetKeyState(nullptr);
    // Motion is relative to the previous call, and only the three button bits are kept.
    p.buttons = static_cast<uint8_t>(SDL_GetRelativeMouseState(&p.rel_x, &p.rel_y) & 7);
    p.mods = SDL_GetModState();
    p.ticks = SDL_GetTicks();
    SDL_GetMouseState(&p.pointer_x, &p.pointer_y);
    apply_input_poll(p);
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_input_event(event, SDL_GetTicks());
}

void reset_input_state()
{
    // Clears every drag latch, the poll times and the orientation gate, so the next poll starts
    // with no drag in progress.
    mouse_x = mouse_y = 0;
    left_drag_in_view = left_drag_in_tf = 0;
    right_drag_in_view = right_drag_in_tf = 0;
    left_poll_ticks[0] = left_poll_ticks[1] = 0;
    left_poll_latest = 0;
    last_mouse_up_ticks = 0;
    orientation_step_ticks = 0;
}
