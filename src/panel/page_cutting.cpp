/*
 * Builds the cutting page: a view toggle, a plane cut set by a normal in three entries plus a
 * distance slider, and a sphere cut set by centre and radius sliders with an inside/outside
 * choice, ending with an apply button. Widgets are made through the Builder by name, handlers are
 * connected by name once they all exist, and cutting_forwards is handed over last.
 */
#include "panel/builder.h"
#include "panel/forward.h"
#include "panel/handlers.h"

namespace panel {

namespace {

struct SphereRow {
    const char* label;
    ScaleSetup slider;
};
// One labelled slider row per entry, in display order; the radius row differs from the centre rows
// in its second and third fields (0.3 and 0 instead of 0 and -1).
const SphereRow sphere_rows[] = {
    {"Spherecenter X: ", {"GUISphereXSlider", 0, -1, 1, 0, 0, 1, false, GTK_POS_TOP}},
    {"Spherecenter Y: ", {"GUISphereYSlider", 0, -1, 1, 0, 0, 1, false, GTK_POS_TOP}},
    {"Spherecenter Z: ", {"GUISphereZSlider", 0, -1, 1, 0, 0, 1, false, GTK_POS_TOP}},
    {"Sphereradius:     ", {"GUISphereRSlider", 0.3, 0, 1, 0, 0, 1, false, GTK_POS_TOP}},
};
const ScaleSetup plane_distance_slider = {"GUICuttingPlaneD", 0, -1, 1, 0, 0, 1, false, GTK_POS_TOP};

}  // namespace

GtkWidget* build_cutting_page(Builder& b)
{
    GtkWidget* view = b.toggle("GUICuttingView", "Abstract / 3D View");
    b.tip(
        view,
        "Switch between 3D display and \"Slice-only\". Helps in finding the desired cut-plane and/or get an "
        "idea, where the volume is cut.");
    // with_plane leads the group the sphere radio joins, so plane and sphere cuts exclude each
    // other.
    GtkWidget* with_plane = b.radio("GUICutWithPlane", "Cut with Plane", nullptr);

    GtkWidget* page = b.vbox({
        {view, Pack::natural},
        {b.hseparator(), Pack::natural},
        {with_plane},
        {b.label("Current Cutting Plane's Normalvector:")},
        {b.hbox({{b.entry("GUICuttingPlaneNX", 10, 10)},
                 {b.entry("GUICuttingPlaneNY", 10, 10)},
                 {b.entry("GUICuttingPlaneNZ", 10, 10)}})},
        {b.button("GUICuttingPlaneNormal", "Set new Planenormal"), Pack::natural},
        {b.hbox({{b.label("Current Cutting Plane's Distance to Origin: ")}}), Pack::natural},
        {b.hscale(plane_distance_slider)},
        {b.hseparator(), Pack::natural},
        {b.radio("GUICutWithSphere", "Cut with Sphere", with_plane)},
    });
    // A separate group, so choosing inside or outside never clears the plane/sphere selection.
    GtkWidget* inside = b.radio("GUICutInsideSphere", "Cut away voxels inside the Sphere", nullptr);
    GtkWidget* outside = b.radio("GUICutOutsideSphere", "Cut away voxels outside the Sphere", inside);
    pack(page, {b.hbox({{b.label("     ")}, {b.vbox({{inside}, {outside}})}})});
    for (const SphereRow& r : sphere_rows) {
        pack(page, {b.hbox({{b.label(r.label)}, {b.hscale(r.slider)}})});
    }
    pack(page, {b.hseparator(), Pack::natural});
    pack(page, {b.button("GUICuttingPlaneApply", "Apply Cut"), Pack::natural});

    // Of the four sphere sliders only the radius gets a value_changed handler here.
    b.on({
        {"GUICuttingView", "toggled", G_CALLBACK(on_GUICuttingView_toggled)},
        {"GUICuttingPlaneNormal", "clicked", G_CALLBACK(on_GUICuttingPlaneNormal_clicked)},
        {"GUICuttingPlaneD", "value_changed", G_CALLBACK(on_GUICuttingPlaneD_value_changed)},
        {"GUISphereRSlider", "value_changed", G_CALLBACK(on_GUISphereRSlider_value_changed)},
        {"GUICuttingPlaneApply", "clicked", G_CALLBACK(on_GUICuttingPlaneApply_clicked)},
    });
    b.forward(cutting_forwards());
    return page;
}

}  // namespace panel
