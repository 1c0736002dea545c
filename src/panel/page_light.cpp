/*
 * Builds the light page: light colour button, light direction shown in three entries with a button
 * that takes it from the camera, table-driven sliders for ambient, diffuse, specular and phong
 * exponent, and the shadow controls: step size, soft/hard choice, occlusion precalculation and
 * blur buttons each beside a progress bar, and a check that blends occlusion into rendering.
 * Handlers are connected by widget name once everything exists, then light_forwards is handed
 * over.
 */
#include "panel/builder.h"
#include "panel/forward.h"
#include "panel/handlers.h"

namespace panel {

namespace {

struct MaterialRow {
    const char* label;
    ScaleSetup slider;
};
// Entry order is display order; each slider carries its own name so handlers and lookups can find
// it.
const MaterialRow material_rows[] = {
    {"ambient factor    ", {"GUIambientSlider", 0.1, 0, 1, 0.1, 1, 2, true, GTK_POS_TOP}},
    {"diffuse factor     ", {"GUIdiffuseSlider", 0.35, 0, 1, 0.1, 1, 2, true, GTK_POS_TOP}},
    {"specular factor  ", {"GUIspecularSlider", 0.55, 0, 1, 0.1, 1, 2, true, GTK_POS_TOP}},
    {"phong exponent", {"GUIexponentSlider", 16, 1, 96, 0.1, 1, 1, true, GTK_POS_TOP}},
};
const ScaleSetup shadow_step_slider = {"GUIshadowStepsize", 0.7, 0.1, 4, 0.1, 1, 1, true, GTK_POS_LEFT};

}  // namespace

GtkWidget* build_light_page(Builder& b)
{
    GtkWidget* color_label = b.label("Set Lightcolor ");
    // Keeps the caption on one line beside the colour button.
    gtk_label_set_single_line_mode(GTK_LABEL(color_label), TRUE);
    GtkWidget* color = b.color_button("GUI_lightColor", "Select a Color for the Lightsource");

    // One entry each for the x, y and z components of the light vector.
    GtkWidget* vector_row =
        b.hbox({{b.entry("GUI_lightX", 6, 0)}, {b.entry("GUI_lightY", 6, 0)}, {b.entry("GUI_lightZ", 6, 0)}});
    GtkWidget* dir_button = b.button("GUILightDirButton", "Set new Lightvector");
    b.tip(dir_button, "Use view-vector of current camera as the new light vector.");

    GtkWidget* page = b.vbox({
        {b.hbox({{color_label, Pack::expand}, {color}})},
        {b.hseparator()},
        {b.label("Current Light Vector:")},
        {vector_row},
        {dir_button, Pack::natural},
        {b.hseparator()},
        {b.label("Material/Light Properties:")},
    });
    // Each row gets a fresh label with one pixel of horizontal padding, then its slider.
    for (const MaterialRow& m : material_rows) {
        GtkWidget* label = b.label(m.label);
        gtk_misc_set_padding(GTK_MISC(label), 1, 0);
        pack(page, {b.hbox({{label}, {b.hscale(m.slider)}})});
    }

    // soft leads a two-button group with hard; both have toggled handlers, and GTK emits toggled
    // on the button turning off as well as on the one turning on, so one switch reaches both.
    GtkWidget* soft = b.radio("GUIsoftShadow", "Soft Shadows", nullptr);
    GtkWidget* hard = b.radio("GUIhardShadow", "Hard Shadows", soft);
    GtkWidget* precalc = b.button("GUI_lightShadowPrecalc", "Precalculate Occlusions");
    b.tip(precalc,
          "Precalculate the occlusions based on current opacities and the lightvector. NOTE: any change "
          "that is made to the transfer-function invalidates the precomputed data; simply press the button "
          "again to refresh it. Also, try to match the isovalue that is currently set (the density) with "
          "the opacities from the transferfunction. Initially, the occlusion is set to \"half-occluded "
          "everywhere\".");
    GtkWidget* blend = b.check("GUIocclusionLightBlend", "Use Occlusion Data for Rendering", false);
    b.tip(blend,
          "Blend occlusion-data with local lightmodel (if correctly set, occluded regions will be in "
          "shadow).");

    pack(page, {b.hseparator()});
    pack(page, {b.hbox({{b.label("Stepsize for \nShadowcalculation: ")}, {b.hscale(shadow_step_slider)}})});
    pack(page, {soft});
    pack(page, {hard});
    // gui_init looks up GUIprogressBarShadow and GUIprogressBarSmoothenShadow by name, so renaming
    // them here breaks its lookup.
    pack(page, {b.hbox({{precalc}, {b.progress("GUIprogressBarShadow")}}), Pack::natural});
    pack(page, {b.hbox({{b.button("GUIsmoothShadows", "          Blur Shadows       ")},
                        {b.progress("GUIprogressBarSmoothenShadow")}}),
                Pack::natural, 6});
    pack(page, {blend});

    // The occlusion-blend check gets no handler in this file.
    b.on({
        {"GUI_lightColor", "color_set", G_CALLBACK(on_GUI_lightColor_color_set)},
        {"GUILightDirButton", "clicked", G_CALLBACK(on_GUILightDirButton_clicked)},
        {"GUIshadowStepsize", "value_changed", G_CALLBACK(on_GUIshadowStepsize_value_changed)},
        {"GUIsoftShadow", "toggled", G_CALLBACK(on_GUIsoftShadow_toggled)},
        {"GUIhardShadow", "toggled", G_CALLBACK(on_GUIhardShadow_toggled)},
        {"GUI_lightShadowPrecalc", "clicked", G_CALLBACK(on_GUI_lightShadowPrecalc_clicked)},
        {"GUIsmoothShadows", "clicked", G_CALLBACK(on_GUIsmoothShadows_clicked)},
    });
    b.forward(light_forwards());
    return page;
}

}  // namespace panel
