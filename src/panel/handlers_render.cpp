/*
 * Handlers for the 3D render-mode controls: they derive render_mode from the selected notebook
 * pages and radios, and keep mirrored controls on the first-hit, RBS and ICS pages in step. Most
 * controls are rows of the forwards table returned by render_forwards. Mirroring relies on
 * set_active and set_range running the partner's handler nested only when its state changes, so
 * each pair settles after one echo. isovalue_slider_rule writes render_mode a second time because
 * a nested radio handler can overwrite it.
 */
#include <cstdio>

#include "common/settings.h"
#include "panel/forward.h"
#include "panel/handlers.h"
#include "panel/widget_access.h"
#include "render/core/modes.h"
#include "volume/tf_editor.h"

using namespace panel;

namespace {

// Mode of the "First Hit" page: the first-hit radio decides between
// step-function first hit and cuberille.
int32_t first_hit_mode()
{
    return is_active("GUIStepfuncIsoval") ? MODE_FIRST_HIT : MODE_CUBERILLE;
}

// The mode a page of the 3D notebook shows; the current mode for a page
// without one.
int32_t mode_of_3d_page(int page)
{
    // Cuberille and first hit share a page, whose radios decide between them.
    if (page == find_render_mode(MODE_FIRST_HIT)->panel_page) return first_hit_mode();
    // The first row naming the page wins; the shared first-hit page never reaches this loop.
    for (const RenderModeInfo& row : render_modes())
        if (row.panel_page == page) return row.mode;
    return render_mode;
}

void set_interpolation(GtkWidget*, int value)
{
    interpolation = static_cast<uint8_t>(value);
    refresh = 1;
}

// Each pre/post radio sets its mirrors on the other pages to its own state;
// only the requests that select a button change anything.
void mirror_shading(GtkWidget* sender, int pre)
{
    const bool s = is_active(GTK_TOGGLE_BUTTON(sender));
    // Worked cases: a pre radio turning on (pre 1, s true) gives 1, a post radio turning on (pre
    // 0, s true) gives 0, and the matching turn-offs give the same values, so whichever handler of
    // the pair runs last, pre_shading matches the selection.
    pre_shading = ((pre != 0) == s) ? 1 : 0;
    static const char* const pre_names[] = {"GUIpreshadingFH", "GUIpreshadingRBS", "GUIpreshadingICS"};
    static const char* const post_names[] = {"GUIpostshadingFH", "GUIpostshadingRBS", "GUIpostshadingICS"};
    // Buttons already in that state, the sender included, don't run their handlers again, so the
    // cascade stops after one round.
    for (const char* name : pre ? pre_names : post_names) set_active(name, s);
    refresh = 1;
}

struct ExtraSurfaceNames {
    const char* fh_check;
    const char* ics_check;
    const char* fh_slider;
    const char* ics_slider;
};
const ExtraSurfaceNames extra_names[4] = {
    {"GUI_isovalMulti1", "GUI_icsMulti1", "GUI_isovalMulti1Slider", "GUI_icsMulti1_isoval"},
    {"GUI_isovalMulti2", "GUI_icsMulti2", "GUI_isovalMulti2Slider", "GUI_icsMulti2_isoval"},
    {"GUI_isovalMulti3", "GUI_icsMulti3", "GUI_isovalMulti3Slider", "GUI_icsMulti3_isoval"},
    {"GUI_isovalMulti4", "GUI_icsMulti4", "GUI_isovalMulti4Slider", "GUI_icsMulti4_isoval"},
};

// Each check and isovalue slider of an extra surface keeps its partner on the
// other page in step.
void extra_surface_toggled(int i, GtkToggleButton* sender, const char* partner)
{
    const bool s = is_active(sender);
    extra_surface_enabled[i] = s ? 1 : 0;
    // The partner's handler runs once, nested, writes the same flag and sets this button to the
    // state it already has, which ends the echo.
    set_active(partner, s);
    tf_redraw_surface();
    refresh = 1;
}
void fh_surface_toggled(GtkWidget* sender, int i)
{
    extra_surface_toggled(i, GTK_TOGGLE_BUTTON(sender), extra_names[i].ics_check);
}
void ics_surface_toggled(GtkWidget* sender, int i)
{
    extra_surface_toggled(i, GTK_TOGGLE_BUTTON(sender), extra_names[i].fh_check);
}

void extra_surface_isovalue_moved(int i, GtkRange* sender, const char* partner)
{
    // The value is truncated before it is stored and mirrored, so both sliders settle on the same
    // whole isovalue: 127.8 becomes 127, and the partner's echo moves this slider to 127 too.
    const auto k = static_cast<int32_t>(gtk_range_get_value(sender));
    extra_surface_isovalue[i] = static_cast<uint32_t>(k);
    set_range(partner, k);
    tf_redraw_surface();
    refresh = 1;
}
void fh_surface_isovalue_moved(GtkWidget* sender, int i)
{
    extra_surface_isovalue_moved(i, GTK_RANGE(sender), extra_names[i].ics_slider);
}
void ics_surface_isovalue_moved(GtkWidget* sender, int i)
{
    extra_surface_isovalue_moved(i, GTK_RANGE(sender), extra_names[i].fh_slider);
}

void extra_surface_thickness_moved(GtkWidget* sender, int i)
{
    extra_surface_thickness[i] = static_cast<float>(gtk_range_get_value(GTK_RANGE(sender)));
    tf_redraw_surface();
    refresh = 1;
}

void light_model_chosen(GtkWidget*, int model)
{
    // Selecting the standard radio runs on_GUInoipStandard_toggled nested when it wasn't selected,
    // which sets cuberille mode.
    select_radio("GUInoipStandard");
    cuberille_light_model = model;
    refresh = 1;
}

// Shared by the grab-focus and value handlers of both main isovalue sliders.
void isovalue_slider_rule(GtkWidget* sender, int value_changed)
{
    const double v = gtk_range_get_value(GTK_RANGE(sender));
    // value_changed is 0 for grab_focus, so merely focusing a slider switches the mode without
    // touching isovalue or the other slider.
    if (value_changed) isovalue = static_cast<uint32_t>(v);
    const int32_t mode = notebook_page("GUI3DTabs") == 0 ? MODE_FIRST_HIT : MODE_CONTOUR;
    render_mode = mode;
    if (value_changed) {
        // The sender keeps its value; the other slider runs this rule once nested, writing the
        // same isovalue and mode.
        set_range("GUIStepfuncIsovalSlider", v);
        set_range("GUIISCIsovalSlider", v);
    }
    select_radio("GUIStepfuncIsoval");
    // Selecting the step-function radio can run the cuberille radio's handler
    // (cuberille) first; the page that shows the slider decides the mode.
    render_mode = mode;
    if (value_changed) tf_redraw_surface();
    refresh = 1;
}

const Forward forwards[] = {
    call_row("GUI3DNoIpol", "toggled", set_interpolation, 0),
    call_row("GUI3DInterpol", "toggled", set_interpolation, 1),
    call_row("GUI3DIpolTrilin", "toggled", set_interpolation, 2),
    call_row("GUI3DNoLightmodel", "toggled", light_model_chosen, 0),
    call_row("GUI3DSimpleLightmodel", "toggled", light_model_chosen, 1),
    call_row("GUIpureShadowInfo", "toggled", light_model_chosen, 2),
    call_row("GUIStepfuncIsovalSlider", "value_changed", isovalue_slider_rule, 1),
    call_row("GUIStepfuncIsovalSlider", "grab_focus", isovalue_slider_rule, 0),
    call_row("GUIISCIsovalSlider", "value_changed", isovalue_slider_rule, 1),
    call_row("GUIISCIsovalSlider", "grab_focus", isovalue_slider_rule, 0),
    call_row("GUIpreshadingFH", "toggled", mirror_shading, 1),
    call_row("GUIpreshadingRBS", "toggled", mirror_shading, 1),
    call_row("GUIpreshadingICS", "toggled", mirror_shading, 1),
    call_row("GUIpostshadingFH", "toggled", mirror_shading, 0),
    call_row("GUIpostshadingRBS", "toggled", mirror_shading, 0),
    call_row("GUIpostshadingICS", "toggled", mirror_shading, 0),
    flag_row("GUI_rbsAlphaCorrection", rbs_alpha_correction),
    flag_row("GUI_icsAlphaCorrection", ics_alpha_correction),
    flag_row("GUIrbsDissolve", rbs_modified_classification),
    flag_row("GUIicsDissolve", ics_modified_classification),
    value_row("GUI_icsThickness", ics_thickness),
    call_row("GUI_isovalMulti1", "toggled", fh_surface_toggled, 0),
    call_row("GUI_isovalMulti2", "toggled", fh_surface_toggled, 1),
    call_row("GUI_isovalMulti3", "toggled", fh_surface_toggled, 2),
    call_row("GUI_isovalMulti4", "toggled", fh_surface_toggled, 3),
    call_row("GUI_icsMulti1", "toggled", ics_surface_toggled, 0),
    call_row("GUI_icsMulti2", "toggled", ics_surface_toggled, 1),
    call_row("GUI_icsMulti3", "toggled", ics_surface_toggled, 2),
    call_row("GUI_icsMulti4", "toggled", ics_surface_toggled, 3),
    call_row("GUI_isovalMulti1Slider", "value_changed", fh_surface_isovalue_moved, 0),
    call_row("GUI_isovalMulti2Slider", "value_changed", fh_surface_isovalue_moved, 1),
    call_row("GUI_isovalMulti3Slider", "value_changed", fh_surface_isovalue_moved, 2),
    call_row("GUI_isovalMulti4Slider", "value_changed", fh_surface_isovalue_moved, 3),
    call_row("GUI_icsMulti1_isoval", "value_changed", ics_surface_isovalue_moved, 0),
    call_row("GUI_icsMulti2_isoval", "value_changed", ics_surface_isovalue_moved, 1),
    call_row("GUI_icsMulti3_isoval", "value_changed", ics_surface_isovalue_moved, 2),
    call_row("GUI_icsMulti4_isoval", "value_changed", ics_surface_isovalue_moved, 3),
    call_row("GUI_icsMulti1_thick", "value_changed", extra_surface_thickness_moved, 0),
    call_row("GUI_icsMulti2_thick", "value_changed", extra_surface_thickness_moved, 1),
    call_row("GUI_icsMulti3_thick", "value_changed", extra_surface_thickness_moved, 2),
    call_row("GUI_icsMulti4_thick", "value_changed", extra_surface_thickness_moved, 3),
};

}  // namespace

std::span<const Forward> render_forwards()
{
    return forwards;
}

void on_GUIstepsize_value_changed(GtkSpinButton* spin, gpointer)
{
    sample_distance = static_cast<float>(gtk_spin_button_get_value(spin));
    interpolation = 2;
    // A step-size change also forces trilinear interpolation (2); selecting its radio runs
    // set_interpolation(2) nested if it wasn't selected.
    select_radio("GUI3DIpolTrilin");
    refresh = 1;
}

void on_GUInoipStandard_toggled(GtkToggleButton*, gpointer)
{
    render_mode = MODE_CUBERILLE;
    refresh = 1;
}

void on_GUIStepfuncIsoval_toggled(GtkToggleButton* button, gpointer)
{
    // Only turning on sets first hit; when this radio turns off, the radio that became active
    // decides the mode.
    if (is_active(button)) render_mode = MODE_FIRST_HIT;
    refresh = 1;
}

void on_GUI3DTabs_switch_page(GtkNotebook*, gpointer, guint page_num, gpointer)
{
    const int page = static_cast<int>(page_num);
    for (const RenderModeInfo& row : render_modes())
        if (row.panel_page == page && row.page_note) std::puts(row.page_note);
    const int32_t m = render_mode;
    // A mode the page already shows stays: the shared page keeps cuberille or first hit.
    const RenderModeInfo* shown = find_render_mode(m);
    if (shown && shown->panel_page == page) return;
    render_mode = mode_of_3d_page(page);
    if (render_mode != m) refresh = 1;
}

void on_GUIrendermodeTabs_switch_page(GtkNotebook*, gpointer, guint page_num, gpointer)
{
    cutting_view_mode = CUTTING_VIEW_NORMAL;
    const int32_t m = render_mode;
    // Any switch of the outer notebook leaves the abstract cutting view; clearing this toggle may
    // run its handler nested, which can pick a 3D mode, before the switch below decides.
    set_active("GUICuttingView", false);
    switch (page_num) {
        case 0:
            render_mode = MODE_SLICES;
            // Page 0 is the slice view; turning GUIswitch3D off runs its handler nested if it was
            // on, which also sets slice mode and updates the slice camera.
            set_active("GUIswitch3D", false);
            refresh = 1;
            break;
        case 1:
            render_mode = mode_of_3d_page(notebook_page("GUI3DTabs"));
            if (render_mode != m) refresh = 1;
            break;
        case 3:
            // Page 3 keeps a 3D mode and only leaves slices for the 3D page's mode; page 2 and any
            // other page change nothing here.
            if (render_mode == MODE_SLICES) {
                render_mode = mode_of_3d_page(notebook_page("GUI3DTabs"));
                refresh = 1;
            }
            break;
        default:
            break;
    }
}

void on_faint_whisps_toggled(GtkToggleButton* button, gpointer)
{
    const bool s = is_active(button);
    faint_whisps = s ? 1 : 0;
    // All four faint-whisp checks follow the toggled one; each that changes runs its own handler
    // nested.
    for (const char* name : {"GUImaxipFaint", "GUIavgFaint", "GUIrbsFaint", "GUIicsFaint"})
        set_active(name, s);
    refresh = 1;
}

void on_GUI_rbsGradDep_value_changed(GtkRange* range, gpointer)
{
    // The slider's range starts at 0.1, so the factor stays within 1..10.
    rbs_gradient_dependency = static_cast<float>(1.0 / gtk_range_get_value(range));
    refresh = 1;
}
