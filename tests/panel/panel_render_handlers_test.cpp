/*
 * Checks the rendering-page handlers: how radio groups, sub-page and main-page switches, isovalue
 * sliders and mirrored controls move `render_mode`, the interpolation and shading settings, and
 * the `refresh` counter. SignalTrace installs GLib emission hooks on the toggle-button and
 * spin-button signals. It records, in order, which watched widgets emitted, so tests can assert
 * the order in which coupled handlers start. Page tests are tables of start state, page move and
 * expected results. Each row sets up radios and pages first, then sets the mode and clears
 * `refresh` just before the one switch it tests.
 */
#include <string>
#include <vector>

#include "panel_fixture.h"

namespace {

using panel_test::PanelTest;
using RenderHandlers = PanelTest;

// Records, in order, every toggle and value change that the named widgets
// emit, as "name+" / "name-" (toggled, with the new state) or "name=" (value
// changed). Emission hooks run before the handlers of an emission, so the
// record is the order in which the handlers start.
class SignalTrace {
  public:
    // Looks up the two signal ids and hooks each with the same static callback. `this` is the hook
    // data, so the object must stay in place while hooked.
    explicit SignalTrace(std::vector<std::string> names) : names_(std::move(names))
    {
        toggled_ = g_signal_lookup("toggled", GTK_TYPE_TOGGLE_BUTTON);
        spin_changed_ = g_signal_lookup("value-changed", GTK_TYPE_SPIN_BUTTON);
        toggled_hook_ = g_signal_add_emission_hook(toggled_, 0, &SignalTrace::hook, this, nullptr);
        spin_hook_ = g_signal_add_emission_hook(spin_changed_, 0, &SignalTrace::hook, this, nullptr);
    }
    ~SignalTrace()
    {
        // Removing both hooks here stops emissions after the test from writing into a destroyed
        // trace.
        g_signal_remove_emission_hook(toggled_, toggled_hook_);
        g_signal_remove_emission_hook(spin_changed_, spin_hook_);
    }
    // Tests compare the whole vector, so any extra or missing entry fails them.
    std::vector<std::string> events;

  private:
    // params[0] holds the emitting instance. Every watched name is looked up in gui_window on each
    // emission and compared with the sender. The loop does not stop at a match, so a name listed
    // twice is recorded twice.
    static gboolean hook(GSignalInvocationHint*, guint, const GValue* params, gpointer self_ptr)
    {
        auto* self = static_cast<SignalTrace*>(self_ptr);
        GObject* sender = G_OBJECT(g_value_get_object(&params[0]));
        for (const std::string& name : self->names_) {
            if (G_OBJECT(lookup_widget(gui_window, name.c_str())) != sender) continue;
            if (GTK_IS_TOGGLE_BUTTON(sender))
                self->events.push_back(name +
                                       (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sender)) ? "+" : "-"));
            else
                self->events.push_back(name + "=");
        }
        // Returning TRUE keeps the hook installed; GLib removes an emission hook whose callback
        // returns FALSE.
        return TRUE;
    }
    std::vector<std::string> names_;
    guint toggled_, spin_changed_;
    gulong toggled_hook_, spin_hook_;
};

TEST_F(RenderHandlers, PreShadingOnOnePageSelectsItOnAllInTheDocumentedOrder)
{
    // Only the six shading radios are watched, so other toggles the handlers set off do not
    // appear.
    SignalTrace trace({"GUIpreshadingFH", "GUIpostshadingFH", "GUIpreshadingRBS", "GUIpostshadingRBS",
                       "GUIpreshadingICS", "GUIpostshadingICS"});
    refresh = 0;
    set_active("GUIpreshadingRBS", true);
    // Selecting pre-shading on the RBS page switches that page's pair first, then the FH pair,
    // then the ICS pair. Each old button goes off before the new one comes on, and the whole chain
    // still counts as one redraw.
    const std::vector<std::string> expected = {
        "GUIpostshadingRBS-", "GUIpreshadingRBS+",  "GUIpostshadingFH-",
        "GUIpreshadingFH+",   "GUIpostshadingICS-", "GUIpreshadingICS+",
    };
    EXPECT_EQ(trace.events, expected);
    for (const char* n : {"GUIpreshadingFH", "GUIpreshadingRBS", "GUIpreshadingICS"})
        EXPECT_TRUE(active(n)) << n;
    EXPECT_EQ(pre_shading, 1);
    EXPECT_EQ(refresh.load(), 1);

    // Selecting post-shading on another page must carry all three pages back, leaving pre_shading
    // at 0.
    set_active("GUIpostshadingFH", true);
    for (const char* n : {"GUIpostshadingFH", "GUIpostshadingRBS", "GUIpostshadingICS"})
        EXPECT_TRUE(active(n)) << n;
    EXPECT_EQ(pre_shading, 0);
}

TEST_F(RenderHandlers, StepSizeChoosesTrilinearAfterTheDeselectedButtonsHandler)
{
    // Starts from the radio whose value is 1 so the step-size change has a different interpolation
    // to replace.
    set_active("GUI3DInterpol", true);
    ASSERT_EQ(interpolation, 1);
    SignalTrace trace({"GUIstepsize", "GUI3DNoIpol", "GUI3DInterpol", "GUI3DIpolTrilin"});
    set_spin("GUIstepsize", 1.3);
    // The step-size handler starts first and selects the trilinear radio. The deselected radio's
    // handler starts before the trilinear one, so interpolation ends at 2 rather than at the
    // deselected button's 1.
    const std::vector<std::string> expected = {"GUIstepsize=", "GUI3DInterpol-", "GUI3DIpolTrilin+"};
    EXPECT_EQ(trace.events, expected);
    EXPECT_TRUE(active("GUI3DIpolTrilin"));
    EXPECT_EQ(interpolation, 2);
    EXPECT_FLOAT_EQ(sample_distance, 1.3f);
}

TEST_F(RenderHandlers, InterpolationRadiosEndWithTheSelectedButtonsValue)
{
    // The radios write 2, 1 and 0. The last row repeats the first to show that reselecting a
    // button after others still writes its value.
    struct Case {
        const char* select;
        int expected;
    } cases[] = {{"GUI3DIpolTrilin", 2}, {"GUI3DInterpol", 1}, {"GUI3DNoIpol", 0}, {"GUI3DIpolTrilin", 2}};
    for (const Case& c : cases) {
        set_active(c.select, true);
        EXPECT_EQ(interpolation, c.expected) << c.select;
    }
}

// One switch in GUI3DTabs: the first-hit radio, the page before and after, the mode set
// beforehand, and the expected mode, redraw count and printed line.
struct SubPageCase {
    int start_mode;
    bool step_function;
    int from_page;
    int to_page;
    int mode;
    int refresh;
    const char* printed;
};

TEST_F(RenderHandlers, SubPageRuleChoosesTheModeOfThePage)
{
    // Moving to page 1 gives 4, page 2 gives 6, page 3 gives 8 and page 4 gives 10; pages 3 and 4
    // also print their tab line. From mode 10, page 0 gives 2 with the step-function radio and 0
    // with the cuberille radio. A start mode of 2 on page 0 is kept, even with the cuberille
    // radio.
    const SubPageCase cases[] = {
        {2, true, 0, 1, 4, 1, ""},
        {4, false, 1, 2, 6, 1, ""},
        {12, false, 0, 3, 8, 1, "region boundary surface tab\n"},
        {8, false, 3, 4, 10, 1, "isovalue contour surface tab\n"},
        {10, true, 4, 0, 2, 1, ""},
        {10, false, 4, 0, 0, 1, ""},
        {2, false, 1, 0, 2, 0, ""},  // first-hit page with a first-hit mode: nothing changes
        {4, false, 0, 1, 4, 0, ""},  // same mode: no redraw
    };
    for (const SubPageCase& c : cases) {
        set_active(c.step_function ? "GUIStepfuncIsoval" : "GUInoipStandard", true);
        // The start page is shown before the mode is set, so the case's start mode overrides
        // whatever that switch did.
        set_page("GUI3DTabs", c.from_page);
        render_mode = c.start_mode;
        refresh = 0;
        // Captured only around the tested switch, so printing from the setup switches is not
        // counted.
        testing::internal::CaptureStdout();
        set_page("GUI3DTabs", c.to_page);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(render_mode, c.mode) << c.from_page << "->" << c.to_page << " from mode " << c.start_mode;
        EXPECT_EQ(refresh.load(), c.refresh)
            << c.from_page << "->" << c.to_page << " from mode " << c.start_mode;
        EXPECT_EQ(out, c.printed) << c.from_page << "->" << c.to_page;
    }
}

struct MainPageCase {
    int from_page;
    int sub_page;
    bool step_function;
    bool cutting_view;
    bool switch3d;
    int start_mode;
    int to_page;
    int mode;
    int refresh;
};

TEST_F(RenderHandlers, MainPageRuleChoosesTheView)
{
    const MainPageCase cases[] = {
        // Slices -> light and shadow keeps the slice view.
        {0, 0, false, false, false, 12, 2, 12, 0},
        // Slices -> cutting takes the mode of the 3D sub-page shown.
        {0, 1, false, false, false, 12, 3, 4, 1},
        {0, 0, true, false, false, 12, 3, 2, 1},
        // Cutting page while a 3D mode is shown: no change.
        {1, 3, false, false, false, 8, 3, 8, 0},
        // ... unless the abstract view was on: switching it off redraws.
        {1, 3, false, true, false, 8, 3, 8, 1},
        // 3D page re-derives the first-hit mode from the radio, without printing.
        {2, 0, true, false, false, 12, 1, 2, 1},
        {2, 0, false, false, false, 0, 1, 0, 0},
        {2, 3, false, false, false, 12, 1, 8, 1},
        // Slices page: slice view, 3D/slice switch off.
        {1, 2, false, false, true, 6, 0, 12, 1},
    };
    for (const MainPageCase& c : cases) {
        // Radios, sub-page and start page are set in this order so that the main-page switch below
        // is the only step whose effects are measured.
        set_active(c.step_function ? "GUIStepfuncIsoval" : "GUInoipStandard", true);
        set_page("GUI3DTabs", c.sub_page);
        set_page("GUIrendermodeTabs", c.from_page);
        if (c.cutting_view) set_active("GUICuttingView", true);
        if (c.switch3d) {
            set_active("GUIslice3D", true);
            set_active("GUIswitch3D", true);
        }
        render_mode = c.start_mode;
        refresh = 0;
        // Zeroed so that the 20 checked afterwards must come from the tested switch itself.
        cutting_view_mode = 0;
        testing::internal::CaptureStdout();
        set_page("GUIrendermodeTabs", c.to_page);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string where = std::to_string(c.from_page) + "->" + std::to_string(c.to_page) + " sub " +
                                  std::to_string(c.sub_page) + " from mode " + std::to_string(c.start_mode);
        EXPECT_EQ(render_mode, c.mode) << where;
        EXPECT_EQ(refresh.load(), c.refresh) << where;
        // Every main-page switch must store 20, leave the abstract view and the 3D/slice switch
        // off, and print no surface-tab line, including rows whose mode stays.
        EXPECT_EQ(cutting_view_mode, 20) << where;
        EXPECT_FALSE(active("GUICuttingView")) << where;
        EXPECT_FALSE(active("GUIswitch3D")) << where;
        EXPECT_EQ(out.find("surface tab"), std::string::npos) << where;
    }
}

struct IsovalueCase {
    int sub_page;
    bool step_function;
    const char* slider;
    double value;
    unsigned isovalue;
    int mode;
};

TEST_F(RenderHandlers, IsovalueSlidersSetTheValueAndTheModeOfTheShownPage)
{
    // Slider values are truncated to the unsigned isovalue, so 1000.6 gives 1000 and 300.25 gives
    // 300. Either slider sets the mode of the shown sub-page, 10 on page 4 and 2 on page 0,
    // whichever radio was picked. The step-function radio ends selected in every row.
    const IsovalueCase cases[] = {
        {4, false, "GUIISCIsovalSlider", 1000.6, 1000, 10},  // cuberille radio: still contour mode
        {4, true, "GUIISCIsovalSlider", 77, 77, 10},
        {0, false, "GUIStepfuncIsovalSlider", 300.25, 300, 2},
        {0, true, "GUIISCIsovalSlider", 4095, 4095, 2},
    };
    for (const IsovalueCase& c : cases) {
        set_active(c.step_function ? "GUIStepfuncIsoval" : "GUInoipStandard", true);
        set_page("GUI3DTabs", c.sub_page);
        refresh = 0;
        set_value(c.slider, c.value);
        EXPECT_EQ(isovalue.load(), c.isovalue) << c.slider << " " << c.value;
        EXPECT_EQ(render_mode, c.mode) << c.slider << " " << c.value;
        // Both sliders end at the moved slider's raw value, fraction included, so they mirror each
        // other without rounding.
        EXPECT_EQ(value("GUIStepfuncIsovalSlider"), c.value) << c.slider;
        EXPECT_EQ(value("GUIISCIsovalSlider"), c.value) << c.slider;
        EXPECT_TRUE(active("GUIStepfuncIsoval"));
        EXPECT_EQ(refresh.load(), 1);
    }
}

TEST_F(RenderHandlers, FocusingAnIsovalueSliderShowsItsModeWithoutChangingTheValue)
{
    // Page 4 is shown with a different mode and a preset isovalue. Focusing must change only the
    // mode, to 10, select the step-function radio and redraw once.
    set_page("GUI3DTabs", 4);
    isovalue = 1234;
    render_mode = 4;
    refresh = 0;
    gtk_widget_grab_focus(w("GUIISCIsovalSlider"));
    EXPECT_EQ(render_mode, 10);
    EXPECT_EQ(isovalue.load(), 1234u);
    EXPECT_TRUE(active("GUIStepfuncIsoval"));
    EXPECT_EQ(refresh.load(), 1);
}

TEST_F(RenderHandlers, FaintWhispsButtonsSwitchTogether)
{
    // The four pages' faint check buttons act as one: setting any of them carries the others and
    // the single faint_whisps flag.
    const char* all[] = {"GUImaxipFaint", "GUIavgFaint", "GUIrbsFaint", "GUIicsFaint"};
    set_active("GUIavgFaint", true);
    for (const char* n : all) EXPECT_TRUE(active(n)) << n;
    EXPECT_EQ(faint_whisps, 1);
    set_active("GUIrbsFaint", false);
    for (const char* n : all) EXPECT_FALSE(active(n)) << n;
    EXPECT_EQ(faint_whisps, 0);
}

TEST_F(RenderHandlers, AdditionalSurfaceControlsMirrorEachOther)
{
    // Moving the surface-2 spin to 300.6 leaves both it and the slider at 300.0 and stores 300 in
    // slot 1. So surface n uses index n − 1, and slot 0 is left at 1.
    set_value("GUI_icsMulti2_isoval", 300.6);
    EXPECT_EQ(value("GUI_icsMulti2_isoval"), 300.0);
    EXPECT_EQ(value("GUI_isovalMulti2Slider"), 300.0);
    EXPECT_EQ(extra_surface_isovalue[1], 300u);
    EXPECT_EQ(extra_surface_isovalue[0], 1u);

    // When the partner already holds k the moved slider keeps its own value.
    set_value("GUI_isovalMulti2Slider", 300.4);
    EXPECT_EQ(value("GUI_isovalMulti2Slider"), 300.4);
    EXPECT_EQ(value("GUI_icsMulti2_isoval"), 300.0);

    // The surface-3 checks on the two pages mirror each other in both directions and write slot 2
    // of extra_surface_enabled.
    set_active("GUI_isovalMulti3", true);
    EXPECT_TRUE(active("GUI_icsMulti3"));
    EXPECT_EQ(extra_surface_enabled[2], 1);
    set_active("GUI_icsMulti3", false);
    EXPECT_FALSE(active("GUI_isovalMulti3"));
    EXPECT_EQ(extra_surface_enabled[2], 0);

    // The surface-4 thickness lands in slot 3.
    set_value("GUI_icsMulti4_thick", 2.5);
    EXPECT_FLOAT_EQ(extra_surface_thickness[3], 2.5f);
}

TEST_F(RenderHandlers, LightModelSwitchesTheFirstHitPageToCuberille)
{
    struct Case {
        bool step_function;
        const char* model;
        int start_mode;
        int mode;
        int light_model;
    } cases[] = {
        {true, "GUIpureShadowInfo", 2, 0, 2},
        {false, "GUI3DSimpleLightmodel", 8, 8, 1},  // cuberille already chosen: the view stays
        {true, "GUI3DNoLightmodel", 2, 0, 0},
    };
    // Each light-model radio must select the cuberille radio and store its model number, 2, 1 or
    // 0. A start mode of 2 drops to 0, while 8 is kept.
    for (const Case& c : cases) {
        set_active(c.step_function ? "GUIStepfuncIsoval" : "GUInoipStandard", true);
        render_mode = c.start_mode;
        set_active(c.model, true);
        EXPECT_TRUE(active("GUInoipStandard")) << c.model;
        EXPECT_EQ(render_mode, c.mode) << c.model;
        EXPECT_EQ(cuberille_light_model, c.light_model) << c.model;
    }
}

TEST_F(RenderHandlers, SurfaceSlidersAndChecksWriteTheirSettings)
{
    // The handler stores the reciprocal of the slider value, so 0.1 gives 10 and 0.5 gives 2. 0.01
    // is clamped to 0.1 by the slider's range and gives 10 again.
    set_value("GUI_rbsGradDep", 0.1);
    EXPECT_FLOAT_EQ(rbs_gradient_dependency, 10.0f);
    set_value("GUI_rbsGradDep", 0.01);  // below the range: the slider stops at 0.1
    EXPECT_FLOAT_EQ(rbs_gradient_dependency, 10.0f);
    set_value("GUI_rbsGradDep", 0.5);
    EXPECT_FLOAT_EQ(rbs_gradient_dependency, 2.0f);

    set_value("GUI_icsThickness", 3.3);
    EXPECT_FLOAT_EQ(ics_thickness, 3.3f);

    struct Check {
        const char* name;
        int32_t* setting;
    } checks[] = {{"GUI_rbsAlphaCorrection", &rbs_alpha_correction},
                  {"GUI_icsAlphaCorrection", &ics_alpha_correction},
                  {"GUIrbsDissolve", &rbs_modified_classification},
                  {"GUIicsDissolve", &ics_modified_classification}};
    // Each check is toggled away from its current state and back, so the test holds whatever state
    // the fixture starts in. The setting must be 1 when the check is active and 0 when it is not.
    for (const Check& c : checks) {
        const bool was = active(c.name);
        set_active(c.name, !was);
        EXPECT_EQ(*c.setting, was ? 0 : 1) << c.name;
        set_active(c.name, was);
        EXPECT_EQ(*c.setting, was ? 1 : 0) << c.name;
    }
}

}  // namespace
