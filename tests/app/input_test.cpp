/*
 * Exercises the viewer's keyboard and mouse handling by feeding it synthetic polls and events,
 * then checking the global camera, slice and render settings it changes. Each poll is built with
 * harness::Poll, which chains keys, modifiers, button mask, relative motion, cursor position and
 * tick count before apply() hands it to the input code. handle_input_event and handle_sdl_input
 * are also driven directly. The fixtures reset the program before each test and restore it after,
 * so globals written here do not leak between tests. Most tests check both the new value and that
 * refresh was set to ask for a redraw.
 */
#include "app/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/camera.h"
#include "common/shell.h"
#include "viewer_harness.h"
#include "volume/transfer_function.h"

namespace {

using harness::Poll;

// Button mask bits as SDL reports them for the left, middle and right buttons.
constexpr uint8_t LEFT = 1;
constexpr uint8_t MIDDLE = 2;
constexpr uint8_t RIGHT = 4;

class Input : public ::testing::Test {
  protected:
    // Starts each test from a known right-handed frame: the eye at (10,20,30) looks down -z, with
    // istr along -x and iup along +y, so istr × iup equals ifor. refresh is cleared so that any
    // redraw request seen later comes from the input under test.
    void SetUp() override
    {
        harness::reset_program();
        set3(ipos, 10.0f, 20.0f, 30.0f);
        set3(ifor, 0.0f, 0.0f, -1.0f);
        set3(istr, -1.0f, 0.0f, 0.0f);
        set3(iup, 0.0f, 1.0f, 0.0f);
        render_mode = 2;
        refresh = 0;
    }
    void TearDown() override { harness::restore_program(); }
    static void set3(float* v, float x, float y, float z)
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
};

void expect_vec(const float* v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

// Checks that all three axes have unit length, that istr is perpendicular to iup, and that istr ×
// iup reproduces ifor. The cross-product match also makes ifor perpendicular to both, so the frame
// keeps the handedness set up in SetUp.
void expect_frame_orthonormal()
{
    const Vec3 s{istr[0], istr[1], istr[2]};
    const Vec3 u{iup[0], iup[1], iup[2]};
    const Vec3 f{ifor[0], ifor[1], ifor[2]};
    EXPECT_NEAR(dot(s, s), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(u, u), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(f, f), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(s, u), 0.0f, 1e-5f);
    const Vec3 c = cross(s, u);
    EXPECT_NEAR(c.x, f.x, 1e-5f);
    EXPECT_NEAR(c.y, f.y, 1e-5f);
    EXPECT_NEAR(c.z, f.z, 1e-5f);
}

// A plain step is 15 units, left Shift gives 28 and right Shift 5; with both held the right
// Shift's 5 wins.
TEST_F(Input, MoveStepFollowsShift)
{
    EXPECT_EQ(move_step(0), 15.0f);
    EXPECT_EQ(move_step(KMOD_LSHIFT), 28.0f);
    EXPECT_EQ(move_step(KMOD_RSHIFT), 5.0f);
    EXPECT_EQ(move_step(KMOD_LSHIFT | KMOD_RSHIFT), 5.0f);
}

TEST_F(Input, MovementKeysFlyTheCamera)
{
    // Camera: ifor (0,0,-1), istr (-1,0,0), iup (0,1,0), eye (10,20,30).
    struct Case {
        SDLKey key;
        int mods;
        float expect[3];
    };
    // Each row starts from (10,20,30) and moves by the move step. w goes 15 along ifor (z 30→15),
    // a goes against istr (x 10→25), d along istr (x→-5), r against iup (y→5), and f or keypad 0
    // along iup (y→35). The Shift rows scale the step to 28 or 5.
    const Case cases[] = {
        {SDLK_w, 0, {10, 20, 15}},
        {SDLK_UP, KMOD_LSHIFT, {10, 20, 2}},
        {SDLK_s, KMOD_RSHIFT, {10, 20, 35}},
        {SDLK_DOWN, 0, {10, 20, 45}},
        {SDLK_a, 0, {25, 20, 30}},
        {SDLK_LEFT, KMOD_LSHIFT, {38, 20, 30}},
        {SDLK_d, 0, {-5, 20, 30}},
        {SDLK_RIGHT, 0, {-5, 20, 30}},
        {SDLK_r, 0, {10, 5, 30}},
        {SDLK_RCTRL, KMOD_RSHIFT, {10, 15, 30}},
        {SDLK_f, 0, {10, 35, 30}},
        {SDLK_KP0, 0, {10, 35, 30}},
    };
    for (const Case& c : cases) {
        // The eye is put back before every case, so each expectation is one step from the same
        // start.
        set3(ipos, 10.0f, 20.0f, 30.0f);
        refresh = 0;
        Poll().key(c.key).mods(c.mods).apply();
        expect_vec(ipos, c.expect[0], c.expect[1], c.expect[2]);
        EXPECT_EQ(refresh, 1) << c.key;
    }
    // 'w' and 's' together cancel out.
    set3(ipos, 10.0f, 20.0f, 30.0f);
    Poll().key(SDLK_w).key(SDLK_s).apply();
    expect_vec(ipos, 10.0f, 20.0f, 30.0f);
}

TEST_F(Input, RayLengthAndToleranceKeysStopAtTheirBounds)
{
    // Thirty presses reach the floor. A press subtracts 50 only while the count is above 55, so
    // the count settles at 50, and one plus press adds 50 again.
    for (int i = 0; i < 30; ++i) Poll().key(SDLK_KP_MINUS).apply();
    EXPECT_EQ(max_ray_steps, 50u);
    Poll().key(SDLK_KP_PLUS).apply();
    EXPECT_EQ(max_ray_steps, 100u);

    // Key 9 lowers the tolerance by 3 only while it is above 3: from the reset value 10 it goes 7,
    // 4, 1 and then stays.
    const uint8_t down[] = {7, 4, 1, 1};
    for (uint8_t want : down) {
        Poll().key(SDLK_9).apply();
        EXPECT_EQ(preview_tolerance, want);
    }
    preview_tolerance = 10;
    // Key 0 adds 3 only while the tolerance is below 252: from 10 that is 81 steps to 253, after
    // which further presses change nothing.
    for (int i = 0; i < 100; ++i) Poll().key(SDLK_0).apply();
    EXPECT_EQ(preview_tolerance, 253);
}

TEST_F(Input, BoundedKeysRequestARedrawEvenWhenTheValueStays)
{
    struct Case {
        SDLKey key;
        uint32_t ray_steps, ray_steps_after;
        uint8_t tolerance, tolerance_after;
        float zoom, zoom_after;
    };
    // Each row pairs a start value with the value expected after one key, and the pairs mark the
    // bounds. Keypad minus needs more than 55 steps (56→6, while 55 stays), key 9 needs more than
    // 3, and key 0 needs less than 252. End lowers zoom by 3 only above 10, and Home raises it by
    // 3 only below 1021.
    const Case cases[] = {
        {SDLK_KP_MINUS, 56, 6, 10, 10, 100, 100},    {SDLK_KP_MINUS, 55, 55, 10, 10, 100, 100},
        {SDLK_KP_MINUS, 30, 30, 10, 10, 100, 100},  // no wrap-around below zero
        {SDLK_KP_PLUS, 30, 80, 10, 10, 100, 100},    {SDLK_9, 1000, 1000, 4, 1, 100, 100},
        {SDLK_9, 1000, 1000, 3, 3, 100, 100},        {SDLK_0, 1000, 1000, 251, 254, 100, 100},
        {SDLK_0, 1000, 1000, 252, 252, 100, 100},    {SDLK_END, 1000, 1000, 10, 10, 10.5f, 7.5f},
        {SDLK_END, 1000, 1000, 10, 10, 10, 10},      {SDLK_HOME, 1000, 1000, 10, 10, 1020.5f, 1023.5f},
        {SDLK_HOME, 1000, 1000, 10, 10, 1021, 1021},
    };
    // render_mode and refresh are reset for each row, so a flag left over from the previous row
    // cannot satisfy the refresh check.
    for (const Case& c : cases) {
        max_ray_steps = c.ray_steps;
        preview_tolerance = c.tolerance;
        slice_zoom = c.zoom;
        render_mode = 2;
        refresh = 0;
        Poll().key(c.key).apply();
        EXPECT_EQ(max_ray_steps, c.ray_steps_after) << c.key << " from " << c.ray_steps;
        EXPECT_EQ(preview_tolerance, c.tolerance_after) << c.key << " from " << int(c.tolerance);
        EXPECT_EQ(slice_zoom, c.zoom_after) << c.key << " from " << c.zoom;
        EXPECT_EQ(refresh, 1) << c.key;
    }
}

TEST_F(Input, LeftDragTurnsTheCamera)
{
    // The turn angle is the horizontal motion times ANGLE_PER_PIXEL. With 100 pixels to the right,
    // ifor leans from -z toward -x (which is +istr) and istr turns with it, while iup and the eye
    // stay fixed. The press point (200,100) lies inside the image, so the drag is marked as a view
    // drag.
    const float a = 100 * ANGLE_PER_PIXEL;
    Poll().buttons(LEFT).motion(100, 0).at(200, 100).apply();
    // Turning right moves the view towards +istr.
    expect_vec(ifor, -std::sin(a), 0.0f, -std::cos(a));
    expect_vec(istr, -std::cos(a), 0.0f, std::sin(a));
    expect_vec(iup, 0.0f, 1.0f, 0.0f);
    expect_vec(ipos, 10.0f, 20.0f, 30.0f);
    EXPECT_EQ(refresh, 1);
    EXPECT_EQ(left_drag_in_view, 1);
    expect_frame_orthonormal();

    // Moving down tilts the view towards the top of the image (-iup).
    set3(ifor, 0.0f, 0.0f, -1.0f);
    set3(istr, -1.0f, 0.0f, 0.0f);
    set3(iup, 0.0f, 1.0f, 0.0f);
    Poll().buttons(LEFT).motion(0, 100).at(200, 100).apply();
    expect_vec(ifor, 0.0f, -std::sin(a), -std::cos(a));
    expect_vec(iup, 0.0f, std::cos(a), -std::sin(a));
    expect_vec(istr, -1.0f, 0.0f, 0.0f);
    expect_frame_orthonormal();
}

TEST_F(Input, RightDragRollsAboutTheViewDirection)
{
    // Only rel_x sets the roll angle. The 17 pixels of vertical motion leave ifor unchanged, and
    // istr and iup rotate within the xy-plane.
    const float a = -40 * ANGLE_PER_PIXEL;
    Poll().buttons(RIGHT).motion(-40, 17).at(100, 100).apply();
    expect_vec(istr, -std::cos(a), std::sin(a), 0.0f);
    expect_vec(iup, std::sin(a), std::cos(a), 0.0f);
    expect_vec(ifor, 0.0f, 0.0f, -1.0f);
    expect_frame_orthonormal();
}

TEST_F(Input, DragKeepsTheAreaItStartedIn)
{
    // A row 20 pixels below the rendered image.
    const int editor_row = static_cast<int>(render_image.height) + 20;
    // Without a volume a press in the editor is a drag on the image.
    Poll().buttons(LEFT).motion(10, 0).at(50, editor_row).apply();
    EXPECT_EQ(left_drag_in_view, 0);
    EXPECT_EQ(left_drag_in_tf, 1);
    EXPECT_NE(ifor[0], 0.0f) << "the camera turned";

    // A poll with no buttons held ends the drag and clears the editor-drag flag.
    Poll().apply();  // released
    EXPECT_EQ(left_drag_in_tf, 0);
    set3(ifor, 0.0f, 0.0f, -1.0f);
    set3(istr, -1.0f, 0.0f, 0.0f);
    // A row equal to render_image.height still counts as the image, so the area test includes that
    // row.
    Poll().buttons(LEFT).motion(0, 0).at(50, static_cast<int>(render_image.height)).apply();
    EXPECT_EQ(left_drag_in_view, 1) << "the last image row still counts as the image";
    // The button stays down while the cursor moves below the image. The drag keeps the area chosen
    // at the press, so it still turns the camera, and positive rel_x makes ifor[0] negative.
    Poll().buttons(LEFT).motion(30, 0).at(50, editor_row).apply();
    EXPECT_EQ(left_drag_in_view, 1);
    EXPECT_EQ(left_drag_in_tf, 0);
    EXPECT_LT(ifor[0], 0.0f);
    // The paper texture follows every drag: y by rel_y, x by -(rel_x >> 1).
    paper_offset_x = paper_offset_y = 0;
    // With rel_x -7, -7 >> 1 rounds down to -4, so x becomes 4 rather than 3.
    Poll().buttons(MIDDLE).motion(-7, 3).ticks(0).apply();
    EXPECT_EQ(paper_offset_x, 4);
    EXPECT_EQ(paper_offset_y, 3);
}

TEST_F(Input, MiddleDragStepsTheOrientationAtMostEveryQuarterSecond)
{
    struct Step {
        uint32_t ticks;
        int rel_x;
        int32_t orientation;
        const char* radio;
    };
    slice_orientation = 3;
    // The sign of rel_x picks the direction: forward wraps 3 to 0, and backward wraps 0 to 3.
    // Steps happen at 1000 and at 1251, which is 251 ticks after 1000, while 1100 is too soon. The
    // next step comes at 1851, 251 ticks after the still poll at 1600, while 1700 is held; the
    // last comes at 2200. The matching radio button follows each step.
    const Step steps[] = {
        {1000, 5, 0, "GUIsliceXY"},  {1100, 5, 0, "GUIsliceXY"},  {1251, 5, 1, "GUIsliceXZ"},
        {1600, 0, 1, "GUIsliceXZ"},  {1700, -3, 1, "GUIsliceXZ"}, {1851, -3, 0, "GUIsliceXY"},
        {2200, -1, 3, "GUIslice3D"},
    };
    for (const Step& s : steps) {
        Poll().buttons(MIDDLE).motion(s.rel_x, 0).ticks(s.ticks).apply();
        EXPECT_EQ(slice_orientation, s.orientation) << s.ticks;
        GtkWidget* radio = lookup_widget(gui_window, s.radio);
        ASSERT_NE(radio, nullptr);
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio))) << s.radio << " at " << s.ticks;
        EXPECT_EQ(refresh, 1);
    }
}

TEST_F(Input, SliceViewZoomKeysAndDragStayInRange)
{
    render_mode = 12;
    slice_recenter = 1;
    slice_orientation = 0;
    slice_zoom = 16.0f;
    // In slice view (mode 12), w lowers zoom by 3 and stops at 10.
    const float keys_down[] = {13.0f, 10.0f, 10.0f};
    for (float want : keys_down) {
        Poll().key(SDLK_w).apply();
        EXPECT_EQ(slice_zoom, want);
    }
    slice_zoom = 1017.0f;
    // A right drag changes zoom with vertical motion: 4 pixels down take 1017 up to 1023, where it
    // is held, and a second drag leaves it there.
    Poll().buttons(RIGHT).motion(0, 4).at(20, 20).apply();
    EXPECT_EQ(slice_zoom, 1023.0f);
    Poll().buttons(RIGHT).motion(0, 4).at(20, 20).apply();
    EXPECT_EQ(slice_zoom, 1023.0f);
    GtkWidget* zoom = lookup_widget(gui_window, "GUIsliderZoom");
    // The zoom slider shows zoom divided by 1024.
    EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(zoom)), 1023.0 / 1024, 1e-9);
    // Home adds only below 1021, so the 1023 reached by dragging stays; End then subtracts 3.
    Poll().key(SDLK_HOME).apply();
    EXPECT_EQ(slice_zoom, 1023.0f) << "the key bound is 1021";
    Poll().key(SDLK_END).apply();
    EXPECT_EQ(slice_zoom, 1020.0f);
}

TEST_F(Input, SlicePanningKeysMoveOnlyTheSliceEye)
{
    // In slice view without slice_recenter, the pan keys move slice_origin by a quarter of the
    // move step (15/4 = 3.75, 28/4 = 7, 5/4 = 1.25) along slice_right or slice_up. They leave the
    // 3D eye ipos alone.
    render_mode = 12;
    slice_recenter = 0;
    slice_orientation = 0;
    set3(slice_origin, 4.0f, -100.0f, 5.0f);
    set3(slice_right, -1.0f, 0.0f, 0.0f);
    set3(slice_up, 0.0f, 0.0f, 1.0f);
    Poll().key(SDLK_a).apply();  // x += (15/4) * right.x
    expect_vec(slice_origin, 0.25f, -100.0f, 5.0f);
    Poll().key(SDLK_f).mods(KMOD_LSHIFT).apply();  // z -= (28/4) * up.z
    expect_vec(slice_origin, 0.25f, -100.0f, -2.0f);
    expect_vec(ipos, 10.0f, 20.0f, 30.0f);

    slice_orientation = 3;
    set3(slice_origin, 1.0f, 2.0f, 3.0f);
    set3(slice_right, 0.0f, 0.6f, 0.8f);
    // Orientation 3 uses the whole slice_right vector, so y and z both move: 1.25 × (0.6, 0.8) =
    // (0.75, 1.0).
    Poll().key(SDLK_d).mods(KMOD_RSHIFT).apply();  // += (5/4) * right
    expect_vec(slice_origin, 1.0f, 2.75f, 4.0f);
}

class InputWithVolume : public Input {
  protected:
    void SetUp() override
    {
        Input::SetUp();
        // The probe file is written once per process through a function-local static and is loaded
        // again for each test; the fixture then switches to mode 12 and clears refresh.
        static const std::string path =
            harness::write_bytes("input.dat", harness::dat_bytes(5, 3, 7, harness::probe_density));
        ASSERT_TRUE(load_volume_file(path.c_str()));
        render_mode = 12;
        refresh = 0;
    }
};

TEST_F(InputWithVolume, PageKeysStepTheSliceWithinTheVolume)
{
    // Grid 9 x 7 x 11 (two-voxel border on each side of 5 x 3 x 7).
    struct Case {
        int32_t orientation;
        uint32_t* index;
        uint32_t extent;
        const char* slider;
    };
    const Case cases[] = {
        {0, &slice_z, 11, "GUIsliderXY"}, {1, &slice_y, 7, "GUIsliderXZ"}, {2, &slice_x, 9, "GUIsliderYZ"}};
    for (const Case& c : cases) {
        slice_orientation = c.orientation;
        GtkWidget* slider = lookup_widget(gui_window, c.slider);
        // extent + 3 presses overshoot the last index, which shows that Page Up stops at extent -
        // 1.
        for (uint32_t i = 0; i < c.extent + 3; ++i) Poll().key(SDLK_PAGEUP).apply();
        EXPECT_EQ(*c.index, c.extent - 1) << c.slider;
        // (index + 0.5) / (extent - 1) lies beyond the slider's end, which holds it at 1.
        EXPECT_EQ(gtk_range_get_value(GTK_RANGE(slider)), 1.0);
        refresh = 0;
        Poll().key(SDLK_PAGEUP).apply();
        EXPECT_EQ(*c.index, c.extent - 1);
        EXPECT_EQ(refresh, 1) << "a key at the bound still asks for a redraw";
        for (uint32_t i = 0; i < c.extent + 3; ++i) Poll().key(SDLK_PAGEDOWN).apply();
        EXPECT_EQ(*c.index, 0u);
        // At index 0 the slider shows 0.5 / (extent - 1), for example 0.05 for the 11 slices along
        // z.
        EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(slider)), 0.5 / (c.extent - 1), 1e-9);
        render_mode = 12;
    }
    // In orientation 3, Page Down moves the plane distance by 1, and the GUIsliceD spin button
    // shows the new value.
    slice_orientation = 3;
    slice_plane_d = 2.0f;
    Poll().key(SDLK_PAGEDOWN).apply();
    EXPECT_EQ(slice_plane_d, 1.0f);
    GtkWidget* spin = lookup_widget(gui_window, "GUIsliceD");
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)), 1.0);
}

TEST_F(InputWithVolume, LeftDragInTheSliceViewStepsOneSlicePerPoll)
{
    // Each poll changes slice_z by at most one, following the sign of rel_y. A rel_y of -25 steps
    // up; 0 leaves it, even with rel_x -40; and 3 steps down.
    slice_orientation = 0;
    const uint32_t z = slice_z;
    Poll().buttons(LEFT).motion(40, -25).at(100, 100).apply();
    EXPECT_EQ(slice_z, z + 1);
    Poll().buttons(LEFT).motion(-40, 0).at(100, 100).apply();
    EXPECT_EQ(slice_z, z + 1);
    Poll().buttons(LEFT).motion(0, 3).at(100, 100).apply();
    EXPECT_EQ(slice_z, z);
}

TEST_F(Input, EventsResizeAndEndDrags)
{
    TfNode node{};
    tf_drag_color_node = &node;
    tf_drag_opacity_node = &node;
    SDL_Event up{};
    up.type = SDL_MOUSEBUTTONUP;
    up.button.button = SDL_BUTTON_WHEELUP;
    // Any button release, even the wheel, records the tick count and drops both transfer-function
    // drag nodes.
    handle_input_event(up, 4321);
    EXPECT_EQ(last_mouse_up_ticks, 4321u);
    EXPECT_EQ(tf_drag_color_node, nullptr);
    EXPECT_EQ(tf_drag_opacity_node, nullptr);

    // Through the real queue: a resize to 100 rows is dropped, 101 is taken.
    SDL_Event resize{};
    // After the refused height of 100 the window height stays 512. The accepted 101 rows give the
    // render image 80 rows.
    resize.type = SDL_VIDEORESIZE;
    resize.resize.w = 640;
    resize.resize.h = 100;
    ASSERT_EQ(SDL_PushEvent(&resize), 0);
    handle_sdl_input();
    EXPECT_EQ(window_height, 512u);
    resize.resize.h = 101;
    ASSERT_EQ(SDL_PushEvent(&resize), 0);
    handle_sdl_input();
    EXPECT_EQ(window_width, 640u);
    EXPECT_EQ(window_height, 101u);
    EXPECT_EQ(render_image.height, 80u);
}

TEST_F(Input, PrintsTheCameraWhileP)
{
    testing::internal::CaptureStdout();
    // The p key prints a value and the four camera vectors with six decimals, and leaves refresh
    // at 0.
    Poll().key(SDLK_p).apply();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "\n100.000000\nipos 10.000000,20.000000,30.000000\nistr -1.000000,0.000000,0.000000\n"
              "iup  0.000000,1.000000,0.000000\nifor 0.000000,0.000000,-1.000000\n\n");
    EXPECT_EQ(refresh, 0);
}

using InputDeath = Input;

TEST_F(InputDeath, QuitKeysAndWindowCloseExitCleanly)
{
    // The threadsafe style runs the test binary again for each death check rather than only
    // forking. Each exit must have code 0, with the quit message on stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Poll().key(SDLK_q).apply(), ::testing::ExitedWithCode(0), "<ESC> or <q> pressed. clean up!");
    EXPECT_EXIT(Poll().key(SDLK_ESCAPE).apply(), ::testing::ExitedWithCode(0), "<ESC> or <q> pressed");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EXIT(handle_input_event(quit, 0), ::testing::ExitedWithCode(0),
                "Window-close or <CTRL-C>. clean up!");
}

}  // namespace
