/*
 * Checks the control window after it is built, mostly by walking fixed tables: one pairs each
 * control name with its exact widget type, one pairs each widget and signal with the handler it
 * must reach, and smaller ones hold the starting state of toggles and sliders. Forwarded controls
 * are matched not only by handler but by the forwarding row passed as user data, which is found by
 * scanning the four forward tables. The one plain test builds a second window itself, so it saves
 * the global window, plants sentinel settings, builds, checks, then destroys the window and
 * restores the saved one and the settings.
 */
#include <cstring>
#include <string_view>

#include "app/export.h"
#include "panel/forward.h"
#include "panel/handlers.h"
#include "panel_fixture.h"

namespace {

using panel_test::LogRecorder;
using panel_test::PanelTest;
using BuiltPanel = PanelTest;

// Stores the type getter rather than a GType value, so the getter runs only when a test reads the
// table, after the toolkit is ready.
struct Named {
    const char* name;
    GType (*type)();
};

// Every control of the window, with its exact kind.
const Named controls[] = {
    {"GUIwindow", gtk_window_get_type},
    {"GUIloadvolume", gtk_file_chooser_button_get_type},
    {"GUIvolDim", gtk_entry_get_type},
    {"GUIsmoothData", gtk_button_get_type},
    {"GUIprogressBarSmoothenData", gtk_progress_bar_get_type},
    {"GUIstandardScreenshot", gtk_button_get_type},
    {"GUIscreenshotButton", gtk_button_get_type},
    {"GUIrendermodeTabs", gtk_notebook_get_type},
    {"GUIprogressBar", gtk_progress_bar_get_type},
    {"GUIrendertime", gtk_entry_get_type},
    {"GUIsliceViewTab", gtk_label_get_type},
    {"GUIsliceUsetf", gtk_check_button_get_type},
    {"GUIsliceFilter", gtk_check_button_get_type},
    {"GUIsliceRecenter", gtk_check_button_get_type},
    {"GUIslice3D", gtk_radio_button_get_type},
    {"GUIsliceNX", gtk_spin_button_get_type},
    {"GUIsliceNY", gtk_spin_button_get_type},
    {"GUIsliceNZ", gtk_spin_button_get_type},
    {"GUIsliceD", gtk_spin_button_get_type},
    {"GUIswitch3D", gtk_toggle_button_get_type},
    {"GUInorm3D", gtk_button_get_type},
    {"GUIsliceXY", gtk_radio_button_get_type},
    {"GUIsliceXZ", gtk_radio_button_get_type},
    {"GUIsliceYZ", gtk_radio_button_get_type},
    {"GUIsliderXY", gtk_vscale_get_type},
    {"GUIsliderXZ", gtk_vscale_get_type},
    {"GUIsliderYZ", gtk_vscale_get_type},
    {"GUIsliderZoom", gtk_vscale_get_type},
    {"GUI_lightColor", gtk_color_button_get_type},
    {"GUI_lightX", gtk_entry_get_type},
    {"GUI_lightY", gtk_entry_get_type},
    {"GUI_lightZ", gtk_entry_get_type},
    {"GUILightDirButton", gtk_button_get_type},
    {"GUIambientSlider", gtk_hscale_get_type},
    {"GUIdiffuseSlider", gtk_hscale_get_type},
    {"GUIspecularSlider", gtk_hscale_get_type},
    {"GUIexponentSlider", gtk_hscale_get_type},
    {"GUIshadowStepsize", gtk_hscale_get_type},
    {"GUIsoftShadow", gtk_radio_button_get_type},
    {"GUIhardShadow", gtk_radio_button_get_type},
    {"GUI_lightShadowPrecalc", gtk_button_get_type},
    {"GUIprogressBarShadow", gtk_progress_bar_get_type},
    {"GUIsmoothShadows", gtk_button_get_type},
    {"GUIprogressBarSmoothenShadow", gtk_progress_bar_get_type},
    {"GUIocclusionLightBlend", gtk_check_button_get_type},
    {"GUICuttingView", gtk_toggle_button_get_type},
    {"GUICutWithPlane", gtk_radio_button_get_type},
    {"GUICuttingPlaneNX", gtk_entry_get_type},
    {"GUICuttingPlaneNY", gtk_entry_get_type},
    {"GUICuttingPlaneNZ", gtk_entry_get_type},
    {"GUICuttingPlaneNormal", gtk_button_get_type},
    {"GUICuttingPlaneD", gtk_hscale_get_type},
    {"GUICutWithSphere", gtk_radio_button_get_type},
    {"GUICutInsideSphere", gtk_radio_button_get_type},
    {"GUICutOutsideSphere", gtk_radio_button_get_type},
    {"GUISphereXSlider", gtk_hscale_get_type},
    {"GUISphereYSlider", gtk_hscale_get_type},
    {"GUISphereZSlider", gtk_hscale_get_type},
    {"GUISphereRSlider", gtk_hscale_get_type},
    {"GUICuttingPlaneApply", gtk_button_get_type},
    {"GUI3DNoIpol", gtk_radio_button_get_type},
    {"GUI3DInterpol", gtk_radio_button_get_type},
    {"GUI3DIpolTrilin", gtk_radio_button_get_type},
    {"GUIstepsize", gtk_spin_button_get_type},
    {"GUI3DTabs", gtk_notebook_get_type},
    {"GUInoipStandard", gtk_radio_button_get_type},
    {"GUI3DNoLightmodel", gtk_radio_button_get_type},
    {"GUI3DSimpleLightmodel", gtk_radio_button_get_type},
    {"GUIpureShadowInfo", gtk_radio_button_get_type},
    {"GUIStepfuncIsoval", gtk_radio_button_get_type},
    {"GUIStepfuncIsovalSlider", gtk_hscale_get_type},
    {"GUI_isovalMulti1", gtk_check_button_get_type},
    {"GUI_isovalMulti2", gtk_check_button_get_type},
    {"GUI_isovalMulti3", gtk_check_button_get_type},
    {"GUI_isovalMulti4", gtk_check_button_get_type},
    {"GUI_isovalMulti1Slider", gtk_hscale_get_type},
    {"GUI_isovalMulti2Slider", gtk_hscale_get_type},
    {"GUI_isovalMulti3Slider", gtk_hscale_get_type},
    {"GUI_isovalMulti4Slider", gtk_hscale_get_type},
    {"GUIEdgeDetectionToggle", gtk_check_button_get_type},
    {"GUIEdgeDetectionSlider", gtk_hscale_get_type},
    {"GUIedgeColor", gtk_color_button_get_type},
    {"GUIToonshadeToggle", gtk_check_button_get_type},
    {"GUIpencilSketch", gtk_check_button_get_type},
    {"GUIpreshadingFH", gtk_radio_button_get_type},
    {"GUIpostshadingFH", gtk_radio_button_get_type},
    {"GUImaxipFaint", gtk_check_button_get_type},
    {"GUIavgFaint", gtk_check_button_get_type},
    {"GUIrbsFaint", gtk_check_button_get_type},
    {"GUIrbsDissolve", gtk_check_button_get_type},
    {"GUI_rbsGradDep", gtk_hscale_get_type},
    {"GUI_rbsAlphaCorrection", gtk_check_button_get_type},
    {"GUIpreshadingRBS", gtk_radio_button_get_type},
    {"GUIpostshadingRBS", gtk_radio_button_get_type},
    {"GUIicsFaint", gtk_check_button_get_type},
    {"GUIicsDissolve", gtk_check_button_get_type},
    {"GUI_icsThickness", gtk_hscale_get_type},
    {"GUIISCIsovalSlider", gtk_hscale_get_type},
    {"GUI_icsMulti1", gtk_check_button_get_type},
    {"GUI_icsMulti2", gtk_check_button_get_type},
    {"GUI_icsMulti3", gtk_check_button_get_type},
    {"GUI_icsMulti4", gtk_check_button_get_type},
    {"GUI_icsMulti1_thick", gtk_hscale_get_type},
    {"GUI_icsMulti2_thick", gtk_hscale_get_type},
    {"GUI_icsMulti3_thick", gtk_hscale_get_type},
    {"GUI_icsMulti4_thick", gtk_hscale_get_type},
    {"GUI_icsMulti1_isoval", gtk_hscale_get_type},
    {"GUI_icsMulti2_isoval", gtk_hscale_get_type},
    {"GUI_icsMulti3_isoval", gtk_hscale_get_type},
    {"GUI_icsMulti4_isoval", gtk_hscale_get_type},
    {"GUI_icsAlphaCorrection", gtk_check_button_get_type},
    {"GUIpreshadingICS", gtk_radio_button_get_type},
    {"GUIpostshadingICS", gtk_radio_button_get_type},
};

TEST_F(BuiltPanel, EveryControlIsFoundByNameAndHasItsKind)
{
    // The check is exact type equality, not an is-a test: a GtkCheckButton would fail against
    // gtk_toggle_button_get_type even though it derives from it, so each entry must name the most
    // derived class.
    for (const Named& c : controls) {
        GtkWidget* found = w(c.name);
        ASSERT_NE(found, nullptr) << c.name;
        // On a mismatch the message prints the found type's name beside the control's name, so a
        // wrong table row shows what the control really is.
        EXPECT_EQ(G_OBJECT_TYPE(found), c.type()) << c.name << " is a " << G_OBJECT_TYPE_NAME(found);
    }
    EXPECT_EQ(w("GUIwindow"), gui_window);
    // The tooltips object is kept under its own name and is not a widget type, so it is cast with
    // G_OBJECT and checked with GTK_IS_TOOLTIPS instead of being a row of the controls table.
    GObject* tips = G_OBJECT(lookup_widget(gui_window, "tooltips"));
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(GTK_IS_TOOLTIPS(tips));
}

TEST_F(BuiltPanel, LookupStartsFromAnyWidgetOfTheWindow)
{
    // Lookup climbs to the window first, so a deep child finds a sibling page's control.
    EXPECT_EQ(lookup_widget(w("GUIpostshadingICS"), "GUIsliceXY"), w("GUIsliceXY"));
    // Looking up the window by its own name from a child also works, which shows the climb reaches
    // the window itself.
    EXPECT_EQ(lookup_widget(w("GUI_lightX"), "GUIwindow"), gui_window);
}

TEST_F(BuiltPanel, UnknownNameWarnsAndGivesNull)
{
    // The recorder must hold exactly one message, so the failed lookup warns once and nothing else
    // logs during it.
    LogRecorder log;
    EXPECT_EQ(lookup_widget(gui_window, "GUInoSuchWidget"), nullptr);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].find("Widget not found: GUInoSuchWidget"), std::string::npos)
        << log.messages[0];
}

// A sentinel in every setting that a handler writes: any handler run during
// building changes at least one of them.
TEST(PanelBuild, BuildingTheWindowRunsNoHandler)
{
    // A plain test with no fixture, so the toolkit is checked here and the global window is saved,
    // because the build below overwrites gui_window.
    ASSERT_TRUE(panel_test::toolkit_ready());
    GtkWidget* saved = gui_window;
    // Resetting first gives every setting without a sentinel a known value; each sentinel then
    // differs from what its control shows on build, e.g. isovalue 7 against the isovalue sliders'
    // start of 2048.
    reset_settings();
    refresh = 0;
    render_mode = 77;
    interpolation = 9;
    sample_distance = -1.0f;
    isovalue = 7;
    cuberille_light_model = 9;
    pre_shading = 9;
    faint_whisps = 9;
    rbs_alpha_correction = 9;
    ics_alpha_correction = 9;
    rbs_gradient_dependency = -1.0f;
    ics_thickness = -1.0f;
    ambient_factor = -1.0f;
    diffuse_factor = -1.0f;
    phong_exponent = -1.0f;
    edge_threshold = -1.0f;
    shadow_type = 9;
    shadow_stepsize = -1.0f;
    slice_orientation = 9;
    slice_zoom = -1.0f;
    slice_filter = 9;
    slice_recenter = 9;
    slice_normal[0] = -9.0f;
    cut_shape = 9;
    sphere_cut_side = 9;
    cut_sphere.radius_sq = -1.0f;
    cutting_view_mode = 9;
    volume_file_chosen = 9;
    // 9999 lies above the sliders' upper bound of 4095, so any handler writing from a slider would
    // change it; only index 2 is checked below.
    for (int i = 0; i < EXTRA_SURFACES; ++i) extra_surface_isovalue[i] = 9999;

    // If building set a control's starting state after connecting its handler, that handler would
    // run here and overwrite one of the sentinels.
    gui_window = create_GUIwindow();

    // A handler that only requests a redraw would move refresh without touching a setting, so it
    // is watched too.
    EXPECT_EQ(refresh.load(), 0);
    EXPECT_EQ(render_mode, 77);
    EXPECT_EQ(interpolation, 9);
    EXPECT_EQ(sample_distance, -1.0f);
    EXPECT_EQ(isovalue.load(), 7u);
    EXPECT_EQ(cuberille_light_model, 9);
    EXPECT_EQ(pre_shading, 9);
    EXPECT_EQ(faint_whisps, 9);
    EXPECT_EQ(rbs_alpha_correction, 9);
    EXPECT_EQ(ics_alpha_correction, 9);
    EXPECT_EQ(rbs_gradient_dependency, -1.0f);
    EXPECT_EQ(ics_thickness, -1.0f);
    EXPECT_EQ(ambient_factor, -1.0f);
    EXPECT_EQ(diffuse_factor, -1.0f);
    EXPECT_EQ(phong_exponent, -1.0f);
    EXPECT_EQ(edge_threshold, -1.0f);
    EXPECT_EQ(shadow_type.load(), 9);
    EXPECT_EQ(shadow_stepsize, -1.0f);
    EXPECT_EQ(slice_orientation, 9);
    EXPECT_EQ(slice_zoom, -1.0f);
    EXPECT_EQ(slice_filter, 9);
    EXPECT_EQ(slice_recenter, 9);
    EXPECT_EQ(slice_normal[0], -9.0f);
    EXPECT_EQ(cut_shape, 9);
    EXPECT_EQ(sphere_cut_side, 9);
    EXPECT_EQ(cut_sphere.radius_sq, -1.0f);
    EXPECT_EQ(cutting_view_mode, 9);
    EXPECT_EQ(volume_file_chosen, 9);
    EXPECT_EQ(extra_surface_isovalue[2], 9999u);

    // Destroying and then draining pending events keeps work queued by the temporary window from
    // running after gui_window points back at the saved one; the final reset clears the sentinels
    // for later tests.
    gtk_widget_destroy(gui_window);
    panel_test::run_pending_events();
    gui_window = saved;
    reset_settings();
}

// One expected connection: the widget's name, the signal's name and the handler that must be
// attached to it.
struct Wiring {
    const char* widget;
    const char* signal;
    GCallback handler;
};

// WIRE expands to a brace initializer for Wiring; FORWARD is the same with
// panel::on_forwarded_signal as the handler, which the test below treats specially.
#define WIRE(w, s, h)       \
    {                       \
        w, s, G_CALLBACK(h) \
    }
// A control connected through its forwarding row.
#define FORWARD(w, s) WIRE(w, s, panel::on_forwarded_signal)
// A widget may have several rows, one per signal (GUIsliceD has value_changed and
// button_release_event), and one handler may serve several widgets, as on_faint_whisps_toggled
// does for four.
const Wiring wiring[] = {
    WIRE("GUIloadvolume", "selection_changed", on_GUIloadvolume_selection_changed),
    WIRE("GUIsmoothData", "clicked", on_GUIsmoothData_clicked),
    WIRE("GUIstandardScreenshot", "clicked", on_GUIstandardScreenshot_clicked),
    WIRE("GUIscreenshotButton", "clicked", on_GUIscreenshotButton_clicked),
    WIRE("GUIrendermodeTabs", "switch_page", on_GUIrendermodeTabs_switch_page),
    FORWARD("GUIsliceUsetf", "toggled"),
    FORWARD("GUIsliceFilter", "toggled"),
    WIRE("GUIsliceRecenter", "toggled", on_GUIsliceRecenter_toggled),
    WIRE("GUIslice3D", "toggled", on_GUIslice3D_toggled),
    FORWARD("GUIsliceNX", "value_changed"),
    FORWARD("GUIsliceNY", "value_changed"),
    FORWARD("GUIsliceNZ", "value_changed"),
    WIRE("GUIsliceD", "value_changed", on_GUIsliceD_value_changed),
    WIRE("GUIsliceD", "button_release_event", on_GUIsliceD_button_release_event),
    WIRE("GUIswitch3D", "toggled", on_GUIswitch3D_toggled),
    WIRE("GUInorm3D", "clicked", on_GUInorm3D_clicked),
    FORWARD("GUIsliceYZ", "toggled"),
    FORWARD("GUIsliceXZ", "toggled"),
    FORWARD("GUIsliceXY", "toggled"),
    FORWARD("GUIsliderYZ", "value_changed"),
    FORWARD("GUIsliderYZ", "grab_focus"),
    WIRE("GUIsliderZoom", "value_changed", on_GUIsliderZoom_value_changed),
    FORWARD("GUIsliderXZ", "value_changed"),
    FORWARD("GUIsliderXZ", "grab_focus"),
    WIRE("GUIsliderXY", "value_changed", on_GUIsliderXY_value_changed),
    FORWARD("GUIsliderXY", "grab_focus"),
    WIRE("GUI_lightColor", "color_set", on_GUI_lightColor_color_set),
    WIRE("GUILightDirButton", "clicked", on_GUILightDirButton_clicked),
    FORWARD("GUIambientSlider", "value_changed"),
    FORWARD("GUIdiffuseSlider", "value_changed"),
    FORWARD("GUIspecularSlider", "value_changed"),
    FORWARD("GUIexponentSlider", "value_changed"),
    WIRE("GUIshadowStepsize", "value_changed", on_GUIshadowStepsize_value_changed),
    WIRE("GUIsoftShadow", "toggled", on_GUIsoftShadow_toggled),
    WIRE("GUIhardShadow", "toggled", on_GUIhardShadow_toggled),
    WIRE("GUI_lightShadowPrecalc", "clicked", on_GUI_lightShadowPrecalc_clicked),
    WIRE("GUIsmoothShadows", "clicked", on_GUIsmoothShadows_clicked),
    FORWARD("GUIocclusionLightBlend", "toggled"),
    WIRE("GUICuttingView", "toggled", on_GUICuttingView_toggled),
    FORWARD("GUICutWithPlane", "toggled"),
    WIRE("GUICuttingPlaneNormal", "clicked", on_GUICuttingPlaneNormal_clicked),
    WIRE("GUICuttingPlaneD", "value_changed", on_GUICuttingPlaneD_value_changed),
    FORWARD("GUICutWithSphere", "toggled"),
    FORWARD("GUICutInsideSphere", "toggled"),
    FORWARD("GUICutOutsideSphere", "toggled"),
    FORWARD("GUISphereXSlider", "value_changed"),
    FORWARD("GUISphereYSlider", "value_changed"),
    FORWARD("GUISphereZSlider", "value_changed"),
    WIRE("GUISphereRSlider", "value_changed", on_GUISphereRSlider_value_changed),
    WIRE("GUICuttingPlaneApply", "clicked", on_GUICuttingPlaneApply_clicked),
    FORWARD("GUI3DNoIpol", "toggled"),
    FORWARD("GUI3DInterpol", "toggled"),
    FORWARD("GUI3DIpolTrilin", "toggled"),
    WIRE("GUIstepsize", "value_changed", on_GUIstepsize_value_changed),
    WIRE("GUI3DTabs", "switch_page", on_GUI3DTabs_switch_page),
    WIRE("GUInoipStandard", "toggled", on_GUInoipStandard_toggled),
    FORWARD("GUI3DNoLightmodel", "toggled"),
    FORWARD("GUI3DSimpleLightmodel", "toggled"),
    FORWARD("GUIpureShadowInfo", "toggled"),
    WIRE("GUIStepfuncIsoval", "toggled", on_GUIStepfuncIsoval_toggled),
    FORWARD("GUIStepfuncIsovalSlider", "value_changed"),
    FORWARD("GUIStepfuncIsovalSlider", "grab_focus"),
    FORWARD("GUI_isovalMulti1", "toggled"),
    FORWARD("GUI_isovalMulti1Slider", "value_changed"),
    FORWARD("GUI_isovalMulti2", "toggled"),
    FORWARD("GUI_isovalMulti2Slider", "value_changed"),
    FORWARD("GUI_isovalMulti3", "toggled"),
    FORWARD("GUI_isovalMulti3Slider", "value_changed"),
    FORWARD("GUI_isovalMulti4", "toggled"),
    FORWARD("GUI_isovalMulti4Slider", "value_changed"),
    FORWARD("GUIEdgeDetectionToggle", "toggled"),
    FORWARD("GUIEdgeDetectionSlider", "value_changed"),
    WIRE("GUIEdgeDetectionSlider", "grab_focus", on_GUIEdgeDetectionSlider_grab_focus),
    WIRE("GUIedgeColor", "color_set", on_GUIedgeColor_color_set),
    WIRE("GUIToonshadeToggle", "toggled", on_GUIToonshadeToggle_toggled),
    WIRE("GUIpencilSketch", "toggled", on_GUIpencilSketch_toggled),
    FORWARD("GUIpreshadingFH", "toggled"),
    FORWARD("GUIpostshadingFH", "toggled"),
    WIRE("GUImaxipFaint", "toggled", on_faint_whisps_toggled),
    WIRE("GUIavgFaint", "toggled", on_faint_whisps_toggled),
    WIRE("GUIrbsFaint", "toggled", on_faint_whisps_toggled),
    FORWARD("GUIrbsDissolve", "toggled"),
    WIRE("GUI_rbsGradDep", "value_changed", on_GUI_rbsGradDep_value_changed),
    FORWARD("GUI_rbsAlphaCorrection", "toggled"),
    FORWARD("GUIpreshadingRBS", "toggled"),
    FORWARD("GUIpostshadingRBS", "toggled"),
    WIRE("GUIicsFaint", "toggled", on_faint_whisps_toggled),
    FORWARD("GUIicsDissolve", "toggled"),
    FORWARD("GUI_icsThickness", "value_changed"),
    FORWARD("GUIISCIsovalSlider", "value_changed"),
    FORWARD("GUIISCIsovalSlider", "grab_focus"),
    FORWARD("GUI_icsMulti1", "toggled"),
    FORWARD("GUI_icsMulti1_thick", "value_changed"),
    FORWARD("GUI_icsMulti1_isoval", "value_changed"),
    FORWARD("GUI_icsMulti2", "toggled"),
    FORWARD("GUI_icsMulti2_thick", "value_changed"),
    FORWARD("GUI_icsMulti2_isoval", "value_changed"),
    FORWARD("GUI_icsMulti3", "toggled"),
    FORWARD("GUI_icsMulti3_thick", "value_changed"),
    FORWARD("GUI_icsMulti3_isoval", "value_changed"),
    FORWARD("GUI_icsMulti4", "toggled"),
    FORWARD("GUI_icsMulti4_thick", "value_changed"),
    FORWARD("GUI_icsMulti4_isoval", "value_changed"),
    FORWARD("GUI_icsAlphaCorrection", "toggled"),
    FORWARD("GUIpreshadingICS", "toggled"),
    FORWARD("GUIpostshadingICS", "toggled"),
};
#undef FORWARD
#undef WIRE

TEST_F(BuiltPanel, EachSignalReachesItsHandler)
{
    // Pins the table's size, so adding or removing a connection also means changing this count.
    EXPECT_EQ(std::size(wiring), 106u);
    for (const Wiring& c : wiring) {
        GtkWidget* target = w(c.widget);
        ASSERT_NE(target, nullptr) << c.widget;
        // g_signal_lookup gives 0 when the widget's type has no signal of that name, which would
        // make the handler search below meaningless, hence the hard assert.
        const guint id = g_signal_lookup(c.signal, G_OBJECT_TYPE(target));
        ASSERT_NE(id, 0u) << c.widget << " has no signal " << c.signal;
        // A forwarded control's handler gets the row of that control and signal.
        gpointer row = nullptr;
        // For a forwarded control the row is looked for in all four forward tables; exactly one
        // row must match both widget and signal, and a second match is reported as a duplicate.
        if (c.handler == G_CALLBACK(panel::on_forwarded_signal)) {
            for (auto rows : {render_forwards(), light_forwards(), slice_forwards(), cutting_forwards()})
                for (const panel::Forward& r : rows)
                    if (std::string_view(r.widget) == c.widget && std::string_view(r.signal) == c.signal) {
                        EXPECT_EQ(row, nullptr) << c.widget << " has two rows for " << c.signal;
                        // The handler's user data is a plain gpointer, so the row's address is
                        // taken without const; matching on it proves the connection was made with
                        // this exact row.
                        row = const_cast<panel::Forward*>(&r);
                    }
            ASSERT_NE(row, nullptr) << c.widget << " has no row for " << c.signal;
        }
        // Signal id and function are always matched; the data is added only for forwarded
        // controls, so directly wired handlers pass whatever data they were connected with.
        const auto match =
            GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_FUNC | (row ? G_SIGNAL_MATCH_DATA : 0));
        const gulong found =
            g_signal_handler_find(target, match, id, 0, nullptr, reinterpret_cast<gpointer>(c.handler), row);
        // g_signal_handler_find returns 0 when no handler fits every requested criterion, so a
        // nonzero id means the connection exists.
        EXPECT_NE(found, 0u) << c.widget << " " << c.signal;
    }
}

// What the window shows right after building, and (where a control drives a
// setting) that the setting starts at the value the control shows.
TEST_F(BuiltPanel, ControlsStartInTheirStatesAndAgreeWithTheSettings)
{
    // Expected active state of each toggle right after building; for radio groups only the
    // selected member and sometimes one unselected member are listed.
    struct Toggle {
        const char* name;
        bool on;
    } toggles[] = {
        {"GUIsliceUsetf", false},
        {"GUIsliceFilter", true},
        {"GUIsliceRecenter", true},
        {"GUIsliceXY", true},
        {"GUIslice3D", false},
        {"GUIswitch3D", false},
        {"GUIsoftShadow", true},
        {"GUIhardShadow", false},
        {"GUIocclusionLightBlend", false},
        {"GUICuttingView", false},
        {"GUICutWithPlane", true},
        {"GUICutInsideSphere", true},
        {"GUI3DNoIpol", true},
        {"GUInoipStandard", true},
        {"GUIStepfuncIsoval", false},
        {"GUI3DNoLightmodel", true},
        {"GUIpostshadingFH", true},
        {"GUIpostshadingRBS", true},
        {"GUIpostshadingICS", true},
        {"GUI_rbsAlphaCorrection", true},
        {"GUI_icsAlphaCorrection", true},
        {"GUImaxipFaint", false},
        {"GUIicsFaint", false},
        {"GUI_isovalMulti3", false},
        {"GUI_icsMulti3", false},
        {"GUIToonshadeToggle", false},
        {"GUIpencilSketch", false},
    };
    for (const Toggle& t : toggles) EXPECT_EQ(active(t.name), t.on) << t.name;
    // Both notebooks must open on their first page, index 0.
    EXPECT_EQ(page("GUIrendermodeTabs"), 0);
    EXPECT_EQ(page("GUI3DTabs"), 0);

    // The setting column is read when the table is built, so it holds the global values as the
    // fixture left them before any control is touched.
    struct Value {
        const char* name;
        double expected;
        // For GUI_rbsGradDep the setting column is the reciprocal of rbs_gradient_dependency, so a
        // setting of 0.5 would have to show as 2 on the slider.
        double setting;  // the setting's start value, where the control drives one
    } values[] = {
        {"GUIambientSlider", 0.1, ambient_factor},
        {"GUIdiffuseSlider", 0.35, diffuse_factor},
        {"GUIspecularSlider", 0.55, specular_factor},
        {"GUIexponentSlider", 16, phong_exponent},
        {"GUIshadowStepsize", 0.7, shadow_stepsize},
        {"GUIEdgeDetectionSlider", 4, edge_threshold},
        {"GUIStepfuncIsovalSlider", 2048, static_cast<double>(isovalue.load())},
        {"GUIISCIsovalSlider", 2048, static_cast<double>(isovalue.load())},
        {"GUI_isovalMulti1Slider", 1, static_cast<double>(extra_surface_isovalue[0])},
        {"GUI_icsMulti4_isoval", 1, static_cast<double>(extra_surface_isovalue[3])},
        {"GUI_icsMulti2_thick", 1, extra_surface_thickness[1]},
        {"GUI_icsThickness", 1, ics_thickness},
        {"GUI_rbsGradDep", 1, 1.0 / rbs_gradient_dependency},
    };
    for (const Value& v : values) {
        // A tolerance is used because float settings are compared with double slider values; 0.1f
        // and 0.1 differ by about 1.5e-9.
        EXPECT_NEAR(value(v.name), v.expected, 1e-6) << v.name;
        EXPECT_NEAR(v.setting, v.expected, 1e-6) << v.name << " setting";
    }
    // Matches the toggle table above, where GUIsoftShadow starts active and GUIhardShadow does
    // not.
    EXPECT_EQ(shadow_type.load(), 1) << "the panel shows soft shadows";
    // The spin button and sample_distance must agree, whatever value sample_distance starts with.
    EXPECT_NEAR(spin("GUIstepsize"), sample_distance, 1e-6);
    EXPECT_EQ(spin("GUIsliceNX"), 1.0);
    EXPECT_NEAR(value("GUIsliderZoom"), 0.496644, 1e-9);

    // The slice sliders show no value and hold their maximum at the top.
    for (const char* s : {"GUIsliderXY", "GUIsliderXZ", "GUIsliderYZ", "GUIsliderZoom"}) {
        // Each of these sliders hides its number and is inverted, which puts its maximum at the
        // top of a vertical scale.
        EXPECT_FALSE(gtk_scale_get_draw_value(GTK_SCALE(w(s)))) << s;
        EXPECT_TRUE(gtk_range_get_inverted(GTK_RANGE(w(s)))) << s;
    }
}

TEST_F(BuiltPanel, IsovalueSlidersStayWholeNumbersWithinTheirRange)
{
    // Four samples of the isovalue sliders, taken from the step-function, ICS and multi-surface
    // groups.
    for (const char* s : {"GUIStepfuncIsovalSlider", "GUIISCIsovalSlider", "GUI_isovalMulti2Slider",
                          "GUI_icsMulti3_isoval"}) {
        GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(w(s)));
        EXPECT_EQ(gtk_adjustment_get_lower(adj), 1.0) << s;
        EXPECT_EQ(gtk_adjustment_get_upper(adj), 4095.0) << s;
        // Zero digits means the slider shows no decimals.
        EXPECT_EQ(gtk_scale_get_digits(GTK_SCALE(w(s))), 0) << s;
        // 5000 lies above the upper bound and must come back as 4095, which also means the
        // adjustment's page size leaves the full range reachable; -3 lies below and must come back
        // as 1.
        set_value(s, 5000);
        EXPECT_EQ(value(s), 4095.0) << s;
        set_value(s, -3);
        EXPECT_EQ(value(s), 1.0) << s;
    }
}

}  // namespace
