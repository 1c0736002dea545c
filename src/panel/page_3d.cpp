/*
 * Builds the 3D rendering page: a radio group for no, bilinear or trilinear interpolation with a
 * sample-distance spin, above a notebook of five pages for first-hit, maximum-intensity, average,
 * region-boundary and isovalue-contour rendering. Each page function creates its widgets through
 * the shared Builder under fixed names, packs them into nested boxes and connects its handlers by
 * name with Builder::on. The four extra surfaces come from one table that feeds both the first-hit
 * and the contour page, so the two pages always get the same number of rows. build_3d_page calls
 * the page builders in tab order, appends each page with a named tab label, and hands
 * render_forwards to the Builder last.
 */
#include "panel/builder.h"
#include "panel/forward.h"
#include "panel/handlers.h"

namespace panel {

namespace {

// Caption of the faint-whisps check on the MIP, AVG, RBS and ICS pages, so all four read the same.
const char* const faint_text = "\"Faint Whisps\"-compositing";
const char* const trilinear_only = "(Trilinear Interp. only)";

// The first-hit and contour pages each get their own main isovalue slider; the two setups differ
// only in widget name.
const ScaleSetup main_isovalue_fh = {"GUIStepfuncIsovalSlider", 2048, 1, 4095, 1, 0, 0, true, GTK_POS_LEFT};
const ScaleSetup main_isovalue_ics = {"GUIISCIsovalSlider", 2048, 1, 4095, 1, 0, 0, true, GTK_POS_LEFT};
const ScaleSetup edge_slider = {"GUIEdgeDetectionSlider", 4, 0.1, 24, 0.1, 1, 1, false, GTK_POS_TOP};
const ScaleSetup gradient_dependency = {"GUI_rbsGradDep", 1, 0.1, 1, 0.1, 0.25, 1, true, GTK_POS_TOP};
const ScaleSetup ics_thickness_slider = {"GUI_icsThickness", 1, 0.1, 10, 0.1, 1, 1, true, GTK_POS_LEFT};
// Sample-distance spin placed beside the trilinear radio in build_3d_page, where its value_changed
// handler is connected.
const SpinSetup stepsize_spin = {"GUIstepsize", 0.7, 0.01, 16, 0.1, 1, 1, 2};

// One additional surface: its controls on the first-hit and contour pages.
struct ExtraSurface {
    // The fh_ names are the enable check, its caption and the isovalue slider on the first-hit
    // page; the ics_ names are the check, caption, thickness slider and isovalue slider on the
    // contour page.
    const char* fh_check;
    const char* fh_text;
    const char* fh_slider;
    const char* ics_check;
    const char* ics_text;
    const char* ics_thick;
    const char* ics_isoval;
};
// Each entry adds one row to both the first-hit and contour pages; every name must be unique
// across entries, because widgets are registered and looked up by name.
const ExtraSurface extra_surfaces[] = {
    {"GUI_isovalMulti1", "surface 1 ", "GUI_isovalMulti1Slider", "GUI_icsMulti1",
     "surface 1: ", "GUI_icsMulti1_thick", "GUI_icsMulti1_isoval"},
    {"GUI_isovalMulti2", "surface 2 ", "GUI_isovalMulti2Slider", "GUI_icsMulti2",
     "surface 2: ", "GUI_icsMulti2_thick", "GUI_icsMulti2_isoval"},
    {"GUI_isovalMulti3", "surface 3 ", "GUI_isovalMulti3Slider", "GUI_icsMulti3",
     "surface 3: ", "GUI_icsMulti3_thick", "GUI_icsMulti3_isoval"},
    {"GUI_isovalMulti4", "surface 4 ", "GUI_isovalMulti4Slider", "GUI_icsMulti4",
     "surface 4: ", "GUI_icsMulti4_thick", "GUI_icsMulti4_isoval"},
};

// Same numbers as main_isovalue_fh except the second field (1 instead of 2048), built per call so
// each extra surface gets its own named slider.
ScaleSetup extra_isovalue_slider(const char* name)
{
    return {name, 1, 1, 4095, 1, 0, 0, true, GTK_POS_LEFT};
}
// Identical to ics_thickness_slider apart from the name supplied by the caller.
ScaleSetup extra_thickness_slider(const char* name)
{
    return {name, 1, 0.1, 10, 0.1, 1, 1, true, GTK_POS_LEFT};
}

// Page titles go through here, so every heading is a plain Builder label.
GtkWidget* heading(Builder& b, const char* text)
{
    return b.label(text);
}

// The pre/post-shading row that the first-hit, RBS and ICS pages share.
GtkWidget* shading_row(Builder& b, const char* pre, const char* post)
{
    // pre_radio starts a new group, so each call makes an independent two-button choice and the
    // first-hit, RBS and ICS rows never clear each other.
    GtkWidget* pre_radio = b.radio(pre, "pre-shading", nullptr);
    GtkWidget* post_radio = b.radio(post, "post-shading", pre_radio, true);
    // The blank label indents the two radios; the trilinear note sits to their right in the outer
    // row.
    return b.hbox({{b.hbox({{b.label("     ")}, {pre_radio}, {post_radio}})}, {b.label(trilinear_only)}});
}

GtkWidget* first_hit_page(Builder& b)
{
    // cuberille leads the group that step_iso joins, so first-hit mode is either cuberille or the
    // isovalue step function.
    GtkWidget* cuberille =
        b.radio("GUInoipStandard", "Cuberille:\n( no Interpolation/\n  no Lighting )", nullptr, true);
    b.tip(cuberille,
          "Render each voxel as a cube (this is equal to nearest neighbor interpolation). NOTE: is not "
          "affected by setting bilinear or trilinear interpolation!");
    // no_model leads a second group of three lighting choices, independent of the
    // cuberille/isovalue choice.
    GtkWidget* no_model = b.radio("GUI3DNoLightmodel", "No Lightmodel", nullptr);
    GtkWidget* simple_model = b.radio("GUI3DSimpleLightmodel", "Simple Lightmodel", no_model);
    GtkWidget* occlusion_only = b.radio("GUIpureShadowInfo", "Show occlusion data only", no_model);
    b.tip(occlusion_only,
          "Show the occlusion factors for all models (white means no occusion at all while black "
          "voxels are fully occluded) - open tab \"Light&Shadow\" for further information.");
    GtkWidget* step_iso = b.radio("GUIStepfuncIsoval", "Isovalue (Density): ", cuberille);
    b.tip(step_iso,
          "\"Step-function\" behaviour: values \"<Density\" are considered as air and values \">=Density\" "
          "are considered solid. NOTE: The transferfunction is ignored in this mode. When the slider is "
          "active, use the left/right cursor-keys to change the isovalue by 1.");

    GtkWidget* additional =
        b.label("Additional Surfaces to blend with\n (\"Trilinear Interpolation\"-Mode only ):");
    gtk_label_set_justify(GTK_LABEL(additional), GTK_JUSTIFY_CENTER);

    // body holds the fixed upper part; everything below is appended with pack in display order.
    GtkWidget* body = b.vbox({
        {b.hbox({{cuberille}, {b.vbox({{no_model}, {simple_model}, {occlusion_only}})}}), Pack::natural},
        {b.hseparator(), Pack::natural},
        {b.hbox({{b.hbox({{step_iso}}), Pack::natural}, {b.hscale(main_isovalue_fh)}})},
        {additional},
    });
    // One row per extra_surfaces entry: enable check with 5 px padding, caption, then a slider
    // from extra_isovalue_slider.
    for (const ExtraSurface& s : extra_surfaces) {
        pack(body, {b.hbox({{b.check(s.fh_check, s.fh_text, false), Pack::by_kind, 5},
                            {b.label("Isovalue: ")},
                            {b.hscale(extra_isovalue_slider(s.fh_slider))}})});
    }

    GtkWidget* edges = b.check("GUIEdgeDetectionToggle", "Edge Detection   ", false);
    b.tip(edges, "Toggle edge detection. Use slider to detect less(left) or more(right) edges.");
    GtkWidget* toon = b.check("GUIToonshadeToggle", "Toonshading", false);
    b.tip(toon, "NOTE: works only for bilinear- and trilinear interpolation, respectively.");
    pack(body, {b.hseparator()});
    pack(body, {b.hbox({{edges, Pack::by_kind, 5}, {b.hscale(edge_slider)}}), Pack::natural});
    pack(body, {b.hbox({{b.label("\tEdge Color:\t    ")},
                        {b.color_button("GUIedgeColor", "Select A Color"), Pack::natural}}),
                Pack::natural});
    pack(body, {b.hbox({{b.label(" ")}, {toon}}), Pack::natural});
    pack(body,
         {b.hbox({{b.label("      ")}, {b.check("GUIpencilSketch", "\"Pencil Sketch\" shading", false)}}),
          Pack::natural});
    pack(body, {b.hseparator(), Pack::natural});
    pack(body, {shading_row(b, "GUIpreshadingFH", "GUIpostshadingFH")});

    // The edge slider is connected on grab_focus rather than on a value change.
    b.on({
        {"GUInoipStandard", "toggled", G_CALLBACK(on_GUInoipStandard_toggled)},
        {"GUIStepfuncIsoval", "toggled", G_CALLBACK(on_GUIStepfuncIsoval_toggled)},
        {"GUIEdgeDetectionSlider", "grab_focus", G_CALLBACK(on_GUIEdgeDetectionSlider_grab_focus)},
        {"GUIedgeColor", "color_set", G_CALLBACK(on_GUIedgeColor_color_set)},
        {"GUIToonshadeToggle", "toggled", G_CALLBACK(on_GUIToonshadeToggle_toggled)},
        {"GUIpencilSketch", "toggled", G_CALLBACK(on_GUIpencilSketch_toggled)},
    });
    // The heading and a separator sit above body in the returned page.
    return b.vbox({{heading(b, "First Hit Raycasting (Binary Classification)")},
                   {b.hseparator(), Pack::natural, 5},
                   {body}});
}

// Called once for MIP and once for AVG; faint_name must differ between the calls because the check
// is created and connected by that name.
GtkWidget* projection_page(Builder& b, const char* title, const char* faint_name)
{
    b.on({faint_name, "toggled", G_CALLBACK(on_faint_whisps_toggled)});
    return b.vbox({{heading(b, title)},
                   {b.hseparator(), Pack::natural},
                   {b.vbox({{b.check(faint_name, faint_text, false)}})}});
}

// The faint check shares a row with the modified-classification check, and the gradient slider
// gets a value_changed handler.
GtkWidget* rbs_page(Builder& b)
{
    GtkWidget* grad_label = b.label("Gradient dependency: ");
    // One pixel of horizontal padding, none vertical.
    gtk_misc_set_padding(GTK_MISC(grad_label), 1, 0);
    // RBS and ICS faint checks share on_faint_whisps_toggled with the MIP and AVG ones, so that
    // one handler serves all four pages.
    b.on({
        {"GUIrbsFaint", "toggled", G_CALLBACK(on_faint_whisps_toggled)},
        {"GUI_rbsGradDep", "value_changed", G_CALLBACK(on_GUI_rbsGradDep_value_changed)},
    });
    return b.vbox({
        {heading(b, "Region Boundary Surface - Classification (\"Isosurfaces\")")},
        {b.hseparator(), Pack::natural},
        {b.hbox({{b.check("GUIrbsFaint", faint_text, false)},
                 {b.check("GUIrbsDissolve", "Modified Classification\n(Trilinear Interp. only)", false)}}),
         Pack::natural},
        {b.hseparator(), Pack::natural},
        {b.hbox({{grad_label}, {b.hscale(gradient_dependency)}})},
        {b.hseparator(), Pack::natural},
        {b.hbox({{b.check("GUI_rbsAlphaCorrection", "Alpha Correction ", true)}})},
        {shading_row(b, "GUIpreshadingRBS", "GUIpostshadingRBS")},
    });
}

GtkWidget* ics_page(Builder& b)
{
    GtkWidget* params = b.label("Iso - Surface parameters:");
    gtk_label_set_justify(GTK_LABEL(params), GTK_JUSTIFY_CENTER);
    GtkWidget* additional =
        b.label("Additional Surfaces to blend with:\n(\"Trilinear Interpolation\"-Mode only)");
    gtk_label_set_justify(GTK_LABEL(additional), GTK_JUSTIFY_CENTER);

    GtkWidget* page = b.vbox({
        {heading(b, "Isovalue Contour Surface")},
        {b.hseparator(), Pack::natural},
        {b.hbox({{b.check("GUIicsFaint", faint_text, false)},
                 {b.check("GUIicsDissolve", "Modified Classification\n(Trilinear Interp. only)", false)}}),
         Pack::natural},
        {b.hseparator(), Pack::natural},
        {params},
        {b.hbox({{b.label("\"Thickness\" of isosurface: ")}, {b.hscale(ics_thickness_slider)}})},
        {b.hbox({{b.label("Isovalue (Density): ")}, {b.hscale(main_isovalue_ics)}})},
        {b.hseparator()},
        {b.hbox({{additional, Pack::expand}}), Pack::natural},
        {b.hseparator()},
    });
    // Puts a separator before every surface row except the first; only the first row's labels use
    // Pack::expand. With four entries: row 1 expand and no separator, rows 2 to 4 by_kind with a
    // separator each, so three separators in all.
    bool first = true;
    for (const ExtraSurface& s : extra_surfaces) {
        if (!first) pack(page, {b.hseparator()});
        const Pack label_pack = first ? Pack::expand : Pack::by_kind;
        first = false;
        pack(
            page,
            {b.hbox({{b.check(s.ics_check, s.ics_text, false)},
                     {b.vbox({{b.label("\"Thickness\":"), label_pack}, {b.label("Isovalue: "), label_pack}})},
                     {b.vbox({{b.hscale(extra_thickness_slider(s.ics_thick))},
                              {b.hscale(extra_isovalue_slider(s.ics_isoval))}})}})});
    }
    pack(page, {b.hseparator(), Pack::natural});
    pack(page, {b.check("GUI_icsAlphaCorrection", "Alpha Correction", true)});
    pack(page, {b.hseparator(), Pack::natural});
    pack(page, {shading_row(b, "GUIpreshadingICS", "GUIpostshadingICS")});

    // Only the faint check is connected here; the contour checks and sliders get no handler in
    // this file.
    b.on({
        {"GUIicsFaint", "toggled", G_CALLBACK(on_faint_whisps_toggled)},
    });
    return page;
}

}  // namespace

GtkWidget* build_3d_page(Builder& b)
{
    // no_ipol leads the three-way interpolation group that bilinear and trilinear join.
    GtkWidget* no_ipol = b.radio("GUI3DNoIpol", "No Interpolation (no lighting).", nullptr);
    GtkWidget* bilinear =
        b.radio("GUI3DInterpol", "Bilinear Interpolation. Sample at grid-intersections only.", no_ipol);
    GtkWidget* trilinear = b.radio("GUI3DIpolTrilin", "Trilinear Interpolation. Sample-distance: ", no_ipol);
    b.tip(trilinear,
          "NOTE: since trilinear interpolation is performance-consuming, the \"preview\" will be "
          "bilinearly interpolated only.");
    GtkWidget* stepsize = b.spin(stepsize_spin);
    b.tip(stepsize, "Set stepsize.");

    // Registered as GUI3DTabs so the switch_page handler below can be connected by that name.
    GtkWidget* tabs = b.named(gtk_notebook_new(), "GUI3DTabs");
    gtk_notebook_set_tab_pos(GTK_NOTEBOOK(tabs), GTK_POS_TOP);
    struct Tab {
        const char* text;
        const char* name;
    };
    // tab_labels[i] labels pages[i], so this array and pages must stay in the same order.
    static const Tab tab_labels[] = {{"First Hit", "label4"},
                                     {"MIP", "label6"},
                                     {"AVG", "labelfuenf"},
                                     {"RBS", "label5"},
                                     {"ICS", "label39"}};
    // The five tab-label names are reserved before any page builder runs; they match the names in
    // tab_labels.
    b.reserve({"label4", "label6", "labelfuenf", "label5", "label39"});
    GtkWidget* pages[] = {
        first_hit_page(b),
        projection_page(b, "Maximum Intensity Projection", "GUImaxipFaint"),
        projection_page(b, "Average Value Projection (\"X-ray image\")", "GUIavgFaint"),
        rbs_page(b),
        ics_page(b),
    };
    // The bound 5 must equal the length of both pages and tab_labels.
    for (int i = 0; i < 5; ++i)
        gtk_notebook_append_page(GTK_NOTEBOOK(tabs), pages[i],
                                 b.named(gtk_label_new(tab_labels[i].text), tab_labels[i].name));
    // The notebook opens on the First Hit tab.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(tabs), 0);

    // The root is made directly and named vbox12 instead of going through b.vbox.
    GtkWidget* page = b.named(gtk_vbox_new(FALSE, 0), "vbox12");
    pack(page, {no_ipol});
    pack(page, {bilinear});
    pack(page, {b.hbox({{trilinear}, {b.vbox({{stepsize, Pack::natural}})}}), Pack::natural});
    pack(page, {b.hseparator(), Pack::natural, 5});
    pack(page, {tabs});

    b.on({
        {"GUIstepsize", "value_changed", G_CALLBACK(on_GUIstepsize_value_changed)},
        {"GUI3DTabs", "switch_page", G_CALLBACK(on_GUI3DTabs_switch_page)},
    });
    // Called after every page and handler is set up.
    b.forward(render_forwards());
    return page;
}

}  // namespace panel
