/*
 * Drives the lighting and cutting handlers through their real widgets and checks the globals they
 * write, the labels they fill and the redraws they request through the shared `refresh` counter.
 * LightHandlers uses the plain PanelTest fixture. CuttingHandlers also pins `volume_diagonal` to
 * 100 for each test and restores it afterwards. Tests that read the camera direction set it first
 * with look_along. Each case clears `refresh` just before the one change whose redraw count it
 * checks.
 */
#include "app/main_loop.h"
#include "panel_fixture.h"

namespace {

using panel_test::LogRecorder;
using panel_test::PanelTest;
using LightHandlers = PanelTest;

// Writes the camera's viewing direction into the global `ifor`, which the light-vector and
// plane-normal buttons read when clicked; the vector need not be unit length.
void look_along(float x, float y, float z)
{
    ifor[0] = x, ifor[1] = y, ifor[2] = z;
}

TEST_F(LightHandlers, ToonAndPencilStayCoupled)
{
    // Each row is one toggle of one button, followed by the expected shown state of both check
    // buttons and the two integer flags. Rows run in order, so each starts from the state the row
    // before left.
    struct Step {
        const char* button;
        bool on;
        bool toon_shown, pencil_shown;
        int toon, pencil;
    } steps[] = {
        {"GUIpencilSketch", true, true, true, 1, 1},    // pencil needs toon: both on
        {"GUIpencilSketch", false, true, false, 1, 0},  // pencil off keeps toon
        {"GUIpencilSketch", true, true, true, 1, 1},
        {"GUIToonshadeToggle", false, false, false, 0, 0},  // toon off takes pencil along
        {"GUIToonshadeToggle", true, true, false, 1, 0},    // toon on leaves pencil off
    };
    for (const Step& s : steps) {
        set_active(s.button, s.on);
        // The messages name the row's button and state so a failure shows which step broke the
        // coupling.
        EXPECT_EQ(active("GUIToonshadeToggle"), s.toon_shown) << s.button << " " << s.on;
        EXPECT_EQ(active("GUIpencilSketch"), s.pencil_shown) << s.button << " " << s.on;
        EXPECT_EQ(toon_shading, s.toon) << s.button << " " << s.on;
        EXPECT_EQ(pencil_sketch, s.pencil) << s.button << " " << s.on;
    }
}

TEST_F(LightHandlers, MaterialSlidersWriteTheirFactors)
{
    // Each slider must copy its value unchanged into a float setting, including the end value 0.0,
    // and request exactly one redraw.
    struct Case {
        const char* slider;
        double v;
        float* setting;
    } cases[] = {{"GUIambientSlider", 0.25, &ambient_factor},
                 {"GUIdiffuseSlider", 0.0, &diffuse_factor},
                 {"GUIspecularSlider", 1.0, &specular_factor},
                 {"GUIexponentSlider", 96.0, &phong_exponent},
                 {"GUIEdgeDetectionSlider", 0.1, &edge_threshold}};
    for (const Case& c : cases) {
        // Cleared per case so that an extra redraw from any one slider shows up as a count of 2.
        refresh = 0;
        set_value(c.slider, c.v);
        EXPECT_FLOAT_EQ(*c.setting, static_cast<float>(c.v)) << c.slider;
        EXPECT_EQ(refresh.load(), 1) << c.slider;
    }
    // The two check buttons write 1 into their integer flags; their redraw counts are checked in
    // the refresh table.
    set_active("GUIocclusionLightBlend", true);
    EXPECT_EQ(use_occlusion, 1);
    set_active("GUIEdgeDetectionToggle", true);
    EXPECT_EQ(edge_detection, 1);
}

TEST_F(LightHandlers, LightVectorFollowsTheCamera)
{
    // Each row gives a camera direction, then the three labels and the light direction expected
    // after the click. The vector (3, 0, 4) has length 5, so it becomes (0.6, 0, 0.8) and the
    // labels read +0.600, +0.000, +0.800. The vector (0, −0.02, 0) becomes (0, −1, 0). The last
    // row's expected direction is what the third row left, so the row order matters.
    struct Case {
        float f[3];
        const char* x;
        const char* y;
        const char* z;
        float dir[3];
    } cases[] = {
        {{0.0f, 0.0f, -1.0f}, "+0.000", "+0.000", "-1.000", {0.0f, 0.0f, -1.0f}},
        {{3.0f, 0.0f, 4.0f}, "+0.600", "+0.000", "+0.800", {0.6f, 0.0f, 0.8f}},
        {{0.0f, -0.02f, 0.0f}, "+0.000", "-1.000", "+0.000", {0.0f, -1.0f, 0.0f}},
        // Too short to give a direction: the light stays where it was.
        {{0.0005f, 0.0f, 0.0f}, "+0.000", "-1.000", "+0.000", {0.0f, -1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        look_along(c.f[0], c.f[1], c.f[2]);
        refresh = 0;
        // One redraw is expected on every click, even for the too-short vector that leaves the
        // direction as it was.
        gtk_button_clicked(GTK_BUTTON(w("GUILightDirButton")));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(light_dir[i], c.dir[i], 1e-6f) << c.f[0] << "," << c.f[1];
        EXPECT_EQ(text("GUI_lightX"), c.x);
        EXPECT_EQ(text("GUI_lightY"), c.y);
        EXPECT_EQ(text("GUI_lightZ"), c.z);
        EXPECT_EQ(refresh.load(), 1);
    }
}

TEST_F(LightHandlers, ColourButtonsSetTheirColours)
{
    // GdkColor holds 16-bit channels after its pixel field, and the handler keeps each channel's
    // high byte. So 0xff00, 0x8000 and 0x1200 pack into 0xff8012.
    GdkColor orange = {0, 0xff00, 0x8000, 0x1200};
    gtk_color_button_set_color(GTK_COLOR_BUTTON(w("GUI_lightColor")), &orange);
    // The light colour handler prints a fixed line; it is captured here so the test can check it.
    testing::internal::CaptureStdout();
    g_signal_emit_by_name(w("GUI_lightColor"), "color-set");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "light color set!\n");
    EXPECT_EQ(light_color, 0xff8012u);

    // 0x80ff keeps only its high byte 0x80, so the low byte is dropped rather than rounded, giving
    // 0x008080.
    GdkColor teal = {0, 0x0000, 0x80ff, 0x8000};
    gtk_color_button_set_color(GTK_COLOR_BUTTON(w("GUIedgeColor")), &teal);
    refresh = 0;
    g_signal_emit_by_name(w("GUIedgeColor"), "color-set");
    EXPECT_EQ(edge_color, 0x008080u);
    EXPECT_EQ(refresh.load(), 1);
}

// Pins `volume_diagonal` to 100 so that the cutting sliders' scaled results are exact round
// numbers. The previous value is put back so later tests see the original.
class CuttingHandlers : public PanelTest {
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        saved_diagonal_ = volume_diagonal;
        volume_diagonal = 100.0f;
    }
    void TearDown() override
    {
        // Restored before the base teardown, the reverse of SetUp's order.
        volume_diagonal = saved_diagonal_;
        PanelTest::TearDown();
    }

  private:
    float saved_diagonal_ = 0.0f;
};

TEST_F(CuttingHandlers, SlidersPlaceThePlaneAndTheSphere)
{
    // With the diagonal at 100 the expected values fit these rules. Plane distance is 2·100·v −
    // 50, so 0 gives −50, 1 gives 150 and −1 gives −250. The radius slider stores (v·100)², so 0.5
    // gives 2500. The centre sliders store v·100, so −0.2 gives −20.
    struct Case {
        const char* slider;
        double v;
        float* setting;
        float expected;
    } cases[] = {
        {"GUICuttingPlaneD", 0.0, &cut_plane.d, -50.0f},
        {"GUICuttingPlaneD", 1.0, &cut_plane.d, 150.0f},
        {"GUICuttingPlaneD", -1.0, &cut_plane.d, -250.0f},
        {"GUISphereRSlider", 0.5, &cut_sphere.radius_sq, 2500.0f},
        {"GUISphereXSlider", -0.2, &cut_sphere.center[0], -20.0f},
        {"GUISphereYSlider", 0.35, &cut_sphere.center[1], 35.0f},
        {"GUISphereZSlider", 1.0, &cut_sphere.center[2], 100.0f},
    };
    for (const Case& c : cases) {
        // Move away first so that every case really changes the slider.
        set_value(c.slider, c.v == 0.5 ? 0.4 : 0.5);
        // Cleared after the move-away step so only the tested change is counted.
        refresh = 0;
        set_value(c.slider, c.v);
        EXPECT_NEAR(*c.setting, c.expected, 1e-3f) << c.slider << " " << c.v;
        EXPECT_EQ(refresh.load(), 1) << c.slider;
    }
}

TEST_F(CuttingHandlers, ShapeAndSideRadios)
{
    // Cleared once for the whole test. The two side radios must leave the count at 0, and only the
    // shape radio brings it to 1.
    refresh = 0;
    set_active("GUICutOutsideSphere", true);
    // The side radios store the codes 4 and 3 and request no redraw.
    EXPECT_EQ(sphere_cut_side, 4);
    EXPECT_EQ(refresh.load(), 0);
    set_active("GUICutInsideSphere", true);
    EXPECT_EQ(sphere_cut_side, 3);

    set_active("GUICutWithSphere", true);
    EXPECT_EQ(cut_shape, 2);
    EXPECT_EQ(refresh.load(), 1);
    set_active("GUICutWithPlane", true);
    EXPECT_EQ(cut_shape, 1);
}

TEST_F(CuttingHandlers, AbstractViewToggleLeavesTheSliceViewFor3D)
{
    // Each row picks the first-hit radio, the starting render mode and the abstract-view state.
    // Turning the view on stores 10 in cutting_view_mode, and turning it off stores 20. Only a
    // start mode of 12 is replaced, by 2 with the step-function radio and by 0 with the cuberille
    // radio; modes 0 and 8 are kept.
    struct Case {
        bool step_function;
        int start_mode;
        bool on;
        int view_mode;
        int mode;
    } cases[] = {
        {false, 12, true, 10, 0}, {false, 0, false, 20, 0}, {true, 12, true, 10, 2},
        {false, 8, false, 20, 8}, {false, 8, true, 10, 8},
    };
    for (const Case& c : cases) {
        set_active(c.step_function ? "GUIStepfuncIsoval" : "GUInoipStandard", true);
        // Set to the opposite state first so the tested toggle really changes and its handler
        // runs.
        set_active("GUICuttingView", !c.on);
        render_mode = c.start_mode;
        refresh = 0;
        set_active("GUICuttingView", c.on);
        EXPECT_EQ(cutting_view_mode, c.view_mode);
        EXPECT_EQ(render_mode, c.mode) << c.start_mode << (c.on ? " on" : " off");
        EXPECT_EQ(refresh.load(), 1);
    }
}

TEST_F(CuttingHandlers, PlaneNormalFollowsTheCameraButNotAZeroVector)
{
    // A distance set beforehand must survive the click, since only the normal is taken from the
    // camera.
    cut_plane.d = 12.5f;
    look_along(0.0f, 0.0f, -1.0f);
    gtk_button_clicked(GTK_BUTTON(w("GUICuttingPlaneNormal")));
    EXPECT_EQ(text("GUICuttingPlaneNX"), "+0.000");
    EXPECT_EQ(text("GUICuttingPlaneNY"), "+0.000");
    EXPECT_EQ(text("GUICuttingPlaneNZ"), "-1.000");
    EXPECT_EQ(cut_plane.normal[2], -1.0f);
    EXPECT_EQ(cut_plane.d, 12.5f);

    // A zero camera vector is refused: the normal and its labels keep the previous (0, 0, −1).
    look_along(0.0f, 0.0f, 0.0f);
    gtk_button_clicked(GTK_BUTTON(w("GUICuttingPlaneNormal")));
    EXPECT_EQ(cut_plane.normal[0], 0.0f);
    EXPECT_EQ(cut_plane.normal[2], -1.0f);
    EXPECT_EQ(text("GUICuttingPlaneNZ"), "-1.000");
}

}  // namespace
