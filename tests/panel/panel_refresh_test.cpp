/*
 * Walks one ordered table of single widget changes through the panel handlers and checks, for
 * each, the exact number of redraws requested plus an optional predicate on other settings. The
 * window is not reset between rows, so several rows depend on values earlier rows set, such as the
 * edge threshold and the plane-distance range. Output the handlers print is captured and thrown
 * away.
 */
#include <string>

#include "panel/handlers.h"
#include "panel_fixture.h"

namespace {

using panel_test::PanelTest;
using PanelRefresh = PanelTest;

// Which handlers ask for a redraw. Each case starts with `refresh` cleared on
// the window as the cases before it left it, makes one change through the
// real widgets, and expects the redraw request the handler's own statements
// (and those of the handlers it sets off) make. A case may also name a
// setting that must come out of it changed or unchanged.
TEST_F(PanelRefresh, HandlersRaiseRefreshExactlyWhereTheyShould)
{
    // `change` and `after` are plain function pointers, so each row's lambdas must capture
    // nothing, and the helpers they call cannot need the fixture's `this`. `refresh` is compared
    // exactly, so a handler that asks twice fails a row that expects 1.
    struct Case {
        const char* what;
        void (*change)();
        int refresh;
        // Defaults to null so rows that only check the redraw count can leave it out.
        bool (*after)() = nullptr;  // what else the change must have done
    } cases[] = {
        {"sampling radio", [] { set_active("GUI3DInterpol", true); }, 1},
        {"sample distance", [] { set_spin("GUIstepsize", 2.0); }, 1},
        {"first-hit radio", [] { set_active("GUIStepfuncIsoval", true); }, 1},
        {"cuberille radio", [] { set_active("GUInoipStandard", true); }, 1},
        {"MIP page", [] { set_page("GUI3DTabs", 1); }, 1},
        {"First Hit page from MIP", [] { set_page("GUI3DTabs", 0); }, 1},
        {"alpha correction RBS", [] { set_active("GUI_rbsAlphaCorrection", false); }, 1},
        {"alpha correction ICS", [] { set_active("GUI_icsAlphaCorrection", false); }, 1},
        {"modified classification RBS", [] { set_active("GUIrbsDissolve", true); }, 1},
        {"modified classification ICS", [] { set_active("GUIicsDissolve", true); }, 1},
        {"gradient dependency", [] { set_value("GUI_rbsGradDep", 0.4); }, 1},
        {"contour thickness", [] { set_value("GUI_icsThickness", 2.0); }, 1},
        {"surface 1 check", [] { set_active("GUI_isovalMulti1", true); }, 1},
        {"surface 1 isovalue", [] { set_value("GUI_isovalMulti1Slider", 700); }, 1},
        {"surface 1 thickness", [] { set_value("GUI_icsMulti1_thick", 3.0); }, 1},
        {"faint whisps", [] { set_active("GUIicsFaint", true); }, 1},
        {"light model", [] { set_active("GUI3DSimpleLightmodel", true); }, 1},
        {"post-shading", [] { set_active("GUIpreshadingICS", true); }, 1},
        {"ambient", [] { set_value("GUIambientSlider", 0.3); }, 1},
        {"diffuse", [] { set_value("GUIdiffuseSlider", 0.3); }, 1},
        {"specular", [] { set_value("GUIspecularSlider", 0.3); }, 1},
        {"exponent", [] { set_value("GUIexponentSlider", 96); }, 1},
        {"occlusion blend", [] { set_active("GUIocclusionLightBlend", true); }, 1},
        {"toon", [] { set_active("GUIToonshadeToggle", true); }, 1},
        {"pencil", [] { set_active("GUIpencilSketch", true); }, 1},
        {"edges", [] { set_active("GUIEdgeDetectionToggle", true); }, 1},
        {"edge threshold", [] { set_value("GUIEdgeDetectionSlider", 7.5); }, 1},
        {"edge slider focus", [] { gtk_widget_grab_focus(w("GUIEdgeDetectionSlider")); }, 0,
         [] { return edge_threshold == 7.5f && edge_detection == 1; }},
        {"light vector", [] { gtk_button_clicked(GTK_BUTTON(w("GUILightDirButton"))); }, 1},
        {"XZ slider", [] { set_value("GUIsliderXZ", 0.25); }, 1},
        {"XY slider focus, XY shown",
         [] {
             // The mode is set directly before the focus, so the expected 12 can only come from
             // the focus handler. That handler also turns the XY slice radio on, without a redraw.
             render_mode = 4;
             gtk_widget_grab_focus(w("GUIsliderXY"));
         },
         0, [] { return render_mode == 12 && active("GUIsliceXY"); }},
        {"bilinear filter", [] { set_active("GUIsliceFilter", false); }, 1},
        {"transfer function in slices", [] { set_active("GUIsliceUsetf", true); }, 1},
        {"recenter off", [] { set_active("GUIsliceRecenter", false); }, 1},
        {"zoom", [] { set_value("GUIsliderZoom", 0.75); }, 1},
        {"arbitrary plane radio", [] { set_active("GUIslice3D", true); }, 1},
        {"plane distance 1 (not a multiple of 5)",
         [] {
             // Widened first so that 1 and −10 fall inside the spin button's range and are not
             // clamped.
             gtk_spin_button_set_range(GTK_SPIN_BUTTON(w("GUIsliceD")), -20, 20);
             // slice_plane_d takes 1 and slice_orientation must read 3, but no redraw follows; −10
             // on the next row does request one.
             set_spin("GUIsliceD", 1);
         },
         0, [] { return slice_plane_d == 1.0f && slice_orientation == 3; }},
        {"plane distance -10", [] { set_spin("GUIsliceD", -10); }, 1},
        {"plane distance released",
         [] {
             // A zeroed event, marked as a release of button 1, is passed straight to the handler.
             // The handler must return FALSE, which in GTK lets the event propagate, and must
             // request one redraw.
             GdkEventButton ev = {};
             ev.type = GDK_BUTTON_RELEASE;
             ev.button = 1;
             EXPECT_FALSE(on_GUIsliceD_button_release_event(w("GUIsliceD"), &ev, nullptr));
         },
         1},
        {"cut with sphere", [] { set_active("GUICutWithSphere", true); }, 1},
        {"cut outside the sphere", [] { set_active("GUICutOutsideSphere", true); }, 0,
         [] { return sphere_cut_side == 4; }},
        {"cut inside the sphere", [] { set_active("GUICutInsideSphere", true); }, 0,
         [] { return sphere_cut_side == 3; }},
        {"sphere centre x", [] { set_value("GUISphereXSlider", 0.5); }, 1},
        {"sphere radius", [] { set_value("GUISphereRSlider", 0.5); }, 1},
        {"plane distance slider", [] { set_value("GUICuttingPlaneD", 0.5); }, 1},
        {"plane normal", [] { gtk_button_clicked(GTK_BUTTON(w("GUICuttingPlaneNormal"))); }, 1},
        {"abstract view", [] { set_active("GUICuttingView", true); }, 1},
        {"hard shadows", [] { set_active("GUIhardShadow", true); }, 0, [] { return shadow_type == 2; }},
        {"soft shadows", [] { set_active("GUIsoftShadow", true); }, 0, [] { return shadow_type == 1; }},
        {"shadow step", [] { set_value("GUIshadowStepsize", 1.5); }, 0,
         [] { return shadow_stepsize == 1.5f; }},
        {"empty volume choice", [] { g_signal_emit_by_name(w("GUIloadvolume"), "selection-changed"); }, 0,
         [] { return volume_file_chosen == 1; }},
    };
    // Gives the light-vector and plane-normal rows a nonzero camera direction to take.
    ifor[0] = 0.0f, ifor[1] = 0.0f, ifor[2] = -1.0f;
    for (const Case& c : cases) {
        // Cleared per row, while all other state carries on to the next row.
        refresh = 0;
        testing::internal::CaptureStdout();
        c.change();
        // The captured text is discarded; the capture only keeps handler printing out of the test
        // log.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(refresh.load(), c.refresh) << c.what;
        if (c.after) {
            // Runs after the change has returned, so it sees the settings as every handler the
            // change set off left them.
            EXPECT_TRUE(c.after()) << c.what;
        }
    }
}

}  // namespace
