#include <cstdio>

#include "common/settings.h"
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
    for (const RenderModeInfo& row : render_modes())
        if (row.panel_page == page) return row.mode;
    return render_mode;
}

void set_interpolation(uint8_t value)
{
    interpolation = value;
    refresh = 1;
}

// Each pre/post radio sets its mirrors on the other pages to its own state;
// only the requests that select a button change anything.
void mirror_shading(bool pre, GtkToggleButton* sender)
{
    const bool s = is_active(sender);
    pre_shading = (pre == s) ? 1 : 0;
    static const char* const pre_names[] = {"GUIpreshadingFH", "GUIpreshadingRBS", "GUIpreshadingICS"};
    static const char* const post_names[] = {"GUIpostshadingFH", "GUIpostshadingRBS", "GUIpostshadingICS"};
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

void extra_surface_toggled(int i, GtkToggleButton* sender, const char* partner)
{
    const bool s = is_active(sender);
    extra_surface_enabled[i] = s ? 1 : 0;
    set_active(partner, s);
    tf_redraw_surface();
    refresh = 1;
}

void extra_surface_isovalue_moved(int i, GtkRange* sender, const char* partner)
{
    const auto k = static_cast<int32_t>(gtk_range_get_value(sender));
    extra_surface_isovalue[i] = static_cast<uint32_t>(k);
    set_range(partner, k);
    tf_redraw_surface();
    refresh = 1;
}

void extra_surface_thickness_moved(int i, GtkRange* sender)
{
    extra_surface_thickness[i] = static_cast<float>(gtk_range_get_value(sender));
    tf_redraw_surface();
    refresh = 1;
}

void light_model_chosen(int32_t model)
{
    select_radio("GUInoipStandard");
    cuberille_light_model = model;
    refresh = 1;
}

// Shared by the grab-focus and value handlers of both main isovalue sliders.
void isovalue_slider_rule(GtkRange* sender, bool value_changed)
{
    const double v = gtk_range_get_value(sender);
    if (value_changed) isovalue = static_cast<uint32_t>(v);
    const int32_t mode = notebook_page("GUI3DTabs") == 0 ? MODE_FIRST_HIT : MODE_CONTOUR;
    render_mode = mode;
    if (value_changed) {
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

}  // namespace

void on_GUI3DNoIpol_toggled(GtkToggleButton*, gpointer)
{
    set_interpolation(0);
}
void on_GUI3DInterpol_toggled(GtkToggleButton*, gpointer)
{
    set_interpolation(1);
}
void on_GUI3DIpolTrilin_toggled(GtkToggleButton*, gpointer)
{
    set_interpolation(2);
}

void on_GUIstepsize_value_changed(GtkSpinButton* spin, gpointer)
{
    sample_distance = static_cast<float>(gtk_spin_button_get_value(spin));
    interpolation = 2;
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
    if (is_active(button)) render_mode = MODE_FIRST_HIT;
    refresh = 1;
}

void on_isovalue_slider_grab_focus(GtkWidget* widget, gpointer)
{
    isovalue_slider_rule(GTK_RANGE(widget), false);
}
void on_isovalue_slider_value_changed(GtkRange* range, gpointer)
{
    isovalue_slider_rule(range, true);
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
    set_active("GUICuttingView", false);
    switch (page_num) {
        case 0:
            render_mode = MODE_SLICES;
            set_active("GUIswitch3D", false);
            refresh = 1;
            break;
        case 1:
            render_mode = mode_of_3d_page(notebook_page("GUI3DTabs"));
            if (render_mode != m) refresh = 1;
            break;
        case 3:
            if (render_mode == MODE_SLICES) {
                render_mode = mode_of_3d_page(notebook_page("GUI3DTabs"));
                refresh = 1;
            }
            break;
        default:
            break;
    }
}

void on_GUIpreshadingFH_toggled(GtkToggleButton* b, gpointer)
{
    mirror_shading(true, b);
}
void on_GUIpreshadingRBS_toggled(GtkToggleButton* b, gpointer)
{
    mirror_shading(true, b);
}
void on_GUIpreshadingICS_toggled(GtkToggleButton* b, gpointer)
{
    mirror_shading(true, b);
}
void on_GUIpostshadingFH_toggled(GtkToggleButton* b, gpointer)
{
    mirror_shading(false, b);
}
void on_GUIpostshadingRBS_toggled(GtkToggleButton* b, gpointer)
{
    mirror_shading(false, b);
}
void on_GUIpostshadingICS_toggled(GtkToggleButton* b, gpointer)
{
    mirror_shading(false, b);
}

void on_faint_whisps_toggled(GtkToggleButton* button, gpointer)
{
    const bool s = is_active(button);
    faint_whisps = s ? 1 : 0;
    for (const char* name : {"GUImaxipFaint", "GUIavgFaint", "GUIrbsFaint", "GUIicsFaint"})
        set_active(name, s);
    refresh = 1;
}

void on_GUI_rbsAlphaCorrection_toggled(GtkToggleButton* b, gpointer)
{
    take_flag(rbs_alpha_correction, b);
}

void on_GUI_icsAlphaCorrection_toggled(GtkToggleButton* b, gpointer)
{
    take_flag(ics_alpha_correction, b);
}

void on_GUIrbsDissolve_toggled(GtkToggleButton* b, gpointer)
{
    take_flag(rbs_modified_classification, b);
}

void on_GUIicsDissolve_toggled(GtkToggleButton* b, gpointer)
{
    take_flag(ics_modified_classification, b);
}

void on_GUI_rbsGradDep_value_changed(GtkRange* range, gpointer)
{
    // The slider's range starts at 0.1, so the factor stays within 1..10.
    rbs_gradient_dependency = static_cast<float>(1.0 / gtk_range_get_value(range));
    refresh = 1;
}

void on_GUI_icsThickness_value_changed(GtkRange* range, gpointer)
{
    take_value(ics_thickness, range);
}

void on_GUI_isovalMulti1_toggled(GtkToggleButton* b, gpointer)
{
    extra_surface_toggled(0, b, extra_names[0].ics_check);
}
void on_GUI_isovalMulti2_toggled(GtkToggleButton* b, gpointer)
{
    extra_surface_toggled(1, b, extra_names[1].ics_check);
}
void on_GUI_isovalMulti3_toggled(GtkToggleButton* b, gpointer)
{
    extra_surface_toggled(2, b, extra_names[2].ics_check);
}
void on_GUI_isovalMulti4_toggled(GtkToggleButton* b, gpointer)
{
    extra_surface_toggled(3, b, extra_names[3].ics_check);
}
void on_GUI_icsMulti1_toggled(GtkToggleButton* b, gpointer)
{
    extra_surface_toggled(0, b, extra_names[0].fh_check);
}
void on_GUI_icsMulti2_toggled(GtkToggleButton* b, gpointer)
{
    extra_surface_toggled(1, b, extra_names[1].fh_check);
}
void on_GUI_icsMulti3_toggled(GtkToggleButton* b, gpointer)
{
    extra_surface_toggled(2, b, extra_names[2].fh_check);
}
void on_GUI_icsMulti4_toggled(GtkToggleButton* b, gpointer)
{
    extra_surface_toggled(3, b, extra_names[3].fh_check);
}

void on_GUI_isovalMulti1Slider_value_changed(GtkRange* r, gpointer)
{
    extra_surface_isovalue_moved(0, r, extra_names[0].ics_slider);
}
void on_GUI_isovalMulti2Slider_value_changed(GtkRange* r, gpointer)
{
    extra_surface_isovalue_moved(1, r, extra_names[1].ics_slider);
}
void on_GUI_isovalMulti3Slider_value_changed(GtkRange* r, gpointer)
{
    extra_surface_isovalue_moved(2, r, extra_names[2].ics_slider);
}
void on_GUI_isovalMulti4Slider_value_changed(GtkRange* r, gpointer)
{
    extra_surface_isovalue_moved(3, r, extra_names[3].ics_slider);
}
void on_GUI_icsMulti1_isoval_value_changed(GtkRange* r, gpointer)
{
    extra_surface_isovalue_moved(0, r, extra_names[0].fh_slider);
}
void on_GUI_icsMulti2_isoval_value_changed(GtkRange* r, gpointer)
{
    extra_surface_isovalue_moved(1, r, extra_names[1].fh_slider);
}
void on_GUI_icsMulti3_isoval_value_changed(GtkRange* r, gpointer)
{
    extra_surface_isovalue_moved(2, r, extra_names[2].fh_slider);
}
void on_GUI_icsMulti4_isoval_value_changed(GtkRange* r, gpointer)
{
    extra_surface_isovalue_moved(3, r, extra_names[3].fh_slider);
}

void on_GUI_icsMulti1_thick_value_changed(GtkRange* r, gpointer)
{
    extra_surface_thickness_moved(0, r);
}
void on_GUI_icsMulti2_thick_value_changed(GtkRange* r, gpointer)
{
    extra_surface_thickness_moved(1, r);
}
void on_GUI_icsMulti3_thick_value_changed(GtkRange* r, gpointer)
{
    extra_surface_thickness_moved(2, r);
}
void on_GUI_icsMulti4_thick_value_changed(GtkRange* r, gpointer)
{
    extra_surface_thickness_moved(3, r);
}

void on_GUI3DNoLightmodel_toggled(GtkToggleButton*, gpointer)
{
    light_model_chosen(0);
}
void on_GUI3DSimpleLightmodel_toggled(GtkToggleButton*, gpointer)
{
    light_model_chosen(1);
}
void on_GUIpureShadowInfo_toggled(GtkToggleButton*, gpointer)
{
    light_model_chosen(2);
}
