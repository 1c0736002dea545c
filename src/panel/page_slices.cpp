/*
 * Builds the slice page: display options, an arbitrary-plane radio with spins for the plane normal
 * and distance, a view toggle and normalise button, then a table of axis-aligned slice radios with
 * vertical sliders plus a zoom slider. build_slice_table fetches the arbitrary radio from the
 * Builder's root under "GUIslice3D" as its group leader, so that radio must be made first and all
 * four slice modes form one group. Handlers are connected by name after the table exists, then
 * slice_forwards is handed over.
 */
#include "panel/builder.h"
#include "panel/forward.h"
#include "panel/handlers.h"

namespace panel {

namespace {

// One spin per normal component, indexed in step with normal_labels and normal_tips.
const SpinSetup normal_spins[] = {
    {"GUIsliceNX", 1, -1, 1, 0.1, 1, 1, 2},
    {"GUIsliceNY", 0, -1, 1, 0.1, 1, 1, 2},
    {"GUIsliceNZ", 0, -1, 1, 0.1, 1, 1, 2},
};
// Differs from the normal spins in step (1 instead of 0.1) and in its last field (0 instead of 2).
const SpinSetup distance_spin = {"GUIsliceD", 0, -1, 1, 1, 1, 1, 0};

// Table columns: the XY, XZ and YZ slice families, then the zoom.
struct SliceColumn {
    const char* radio;
    const char* radio_text;
    const char* max_label;
    ScaleSetup slider;
    const char* radio_tip;
};
// Entry i fills table column i; max_label is the caption above each slider.
const SliceColumn slice_columns[] = {
    {"GUIsliceXY",
     "XY",
     "MaxZ-1",
     {"GUIsliderXY", 0.5, 0, 1, 0, 0, 3, false, GTK_POS_BOTTOM},
     "Show XY-slices. Use slider to adjust Z-value of current plane."},
    {"GUIsliceXZ",
     "XZ",
     "MaxY-1",
     {"GUIsliderXZ", 0.5, 0, 1, 0, 0, 3, false, GTK_POS_TOP},
     "Show XZ-slices. Use slider to adjust Y-value of current plane."},
    {"GUIsliceYZ",
     "YZ",
     "MaxX-1",
     {"GUIsliderYZ", 0.5, 0, 1, 0, 0, 3, false, GTK_POS_TOP},
     "Show YZ-slices. Use slider to adjust X-value of current plane."},
};
// Goes in table column 3, right of the three slice sliders.
const ScaleSetup zoom_slider = {"GUIsliderZoom", 0.496644, 0, 1, 0, 0, 1, false, GTK_POS_TOP};

// Attaches into a single cell with no expand or fill, so the label keeps its natural size,
// left-aligned and vertically centred.
void attach_label(GtkWidget* table, GtkWidget* label, guint col, guint row, bool centred)
{
    gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
    if (centred) gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_table_attach(GTK_TABLE(table), label, col, col + 1, row, row + 1, GtkAttachOptions(0),
                     GtkAttachOptions(0), 0, 0);
}

// Sliders always go in table row 2, request a 200 px height, grow in both directions with 5 px
// horizontal padding; ypad sets the vertical padding.
void attach_slider(GtkWidget* table, GtkWidget* slider, guint col, guint ypad)
{
    gtk_widget_set_size_request(slider, -1, 200);
    const auto grow = GtkAttachOptions(GTK_EXPAND | GTK_FILL);
    gtk_table_attach(GTK_TABLE(table), slider, col, col + 1, 2, 3, grow, grow, 5, ypad);
}

GtkWidget* build_slice_table(Builder& b)
{
    // 4x4 layout: row 0 radios and the Zoom caption, row 1 upper-end captions, row 2 sliders, row
    // 3 lower-end captions; column 3 is zoom.
    GtkWidget* table = b.named(gtk_table_new(4, 4, FALSE), "table1");
    gtk_widget_set_size_request(table, -1, 330);
    gtk_container_set_border_width(GTK_CONTAINER(table), 5);
    gtk_table_set_row_spacings(GTK_TABLE(table), 2);
    gtk_table_set_col_spacings(GTK_TABLE(table), 20);

    // Radio group members are made in the order arbitrary, YZ, XZ, XY; the
    // group leader is the arbitrary-plane radio, made by the caller.
    GtkWidget* leader = GTK_WIDGET(g_object_get_data(G_OBJECT(b.root()), "GUIslice3D"));
    // Each radio still lands in column i, so the descending order changes only group membership
    // order, not layout; only XY (i == 0) passes true.
    for (int i = 2; i >= 0; --i) {
        const SliceColumn& c = slice_columns[i];
        GtkWidget* r = b.radio(c.radio, c.radio_text, leader, i == 0);
        b.tip(r, c.radio_tip);
        gtk_table_attach(GTK_TABLE(table), r, i, i + 1, 0, 1, GtkAttachOptions(0), GtkAttachOptions(0), 0, 0);
    }
    // Per slice column: upper caption in row 1, slider in row 2 with 5 px vertical padding, "0" in
    // row 3.
    for (int i = 0; i < 3; ++i) {
        const SliceColumn& c = slice_columns[i];
        attach_label(table, b.label(c.max_label), i, 1, true);
        attach_slider(table, b.vscale(c.slider), i, 5);
        attach_label(table, b.label("0"), i, 3, false);
    }
    attach_label(table, b.label("Zoom"), 3, 0, false);
    attach_label(table, b.label("Max Dist"), 3, 1, false);
    // The zoom slider gets no vertical padding, unlike the 5 px of the slice sliders.
    attach_slider(table, b.vscale(zoom_slider), 3, 0);
    attach_label(table, b.label("Min Dist"), 3, 3, false);
    return table;
}

}  // namespace

GtkWidget* build_slices_page(Builder& b)
{
    GtkWidget* usetf = b.check("GUIsliceUsetf", "Use Transfer Function", false);
    b.tip(usetf,
          "Use Transfer Function for Slice-colors or generate gray-scale images based on the encountered "
          "density.");
    GtkWidget* filter = b.check("GUIsliceFilter", "Bilinear Filtering", true);
    b.tip(filter,
          "Switch between no filtering and bilinear filtering (looks better but is slightly slower). NOTE: "
          "Does not affect \"Arbitrary Slicing\".");
    GtkWidget* recenter = b.check("GUIsliceRecenter", "Recenter Slice", true);
    b.tip(recenter,
          "If disabled, use WSADRF to move around and rotate (hold right mouse button and move mouse in "
          "x-direction) else the slice is automatically centered with respect to the window.");

    // Created before build_slice_table runs below, which finds it by name as the leader of the
    // slice radio group.
    GtkWidget* arbitrary = b.radio("GUIslice3D", "Arbitrary Slicing", nullptr);
    b.tip(arbitrary,
          "Set arbitrary cut-plane for slicing (Slice along the viewing direction which equals the "
          "cut-plane normal [nx,ny,nz]). NOTE: Only the \"Zoom\"-Slider will affect this slicing-mode.");
    GtkWidget* equation = b.label("arbitrary plane equation:\nnx*x + ny*y + nz*z +d = 0");
    gtk_label_set_justify(GTK_LABEL(equation), GTK_JUSTIFY_CENTER);
    gtk_misc_set_padding(GTK_MISC(equation), 5, 0);

    static const char* const normal_tips[] = {"Define x-component of plane-normal.",
                                              "Define y-component of plane-normal.",
                                              "Define z-component of plane-normal."};
    static const char* const normal_labels[] = {" nx:", " ny:", " nz:"};
    // Starts empty and is filled left to right: a caption and spin for nx, ny and nz, then d.
    GtkWidget* plane_row = b.hbox({});
    for (int i = 0; i < 3; ++i) {
        pack(plane_row, {b.label(normal_labels[i])});
        GtkWidget* s = b.spin(normal_spins[i]);
        b.tip(s, normal_tips[i]);
        pack(plane_row, {s});
    }
    pack(plane_row, {b.label(" d:")});
    GtkWidget* distance = b.spin(distance_spin);
    b.tip(distance, "Set orthogonal distance of cut-plane to coordinate-origin.");
    pack(plane_row, {distance});

    GtkWidget* switch3d = b.toggle("GUIswitch3D", "3D View / Slice View");
    b.tip(switch3d,
          "Switch between 3D display and \"Slice-only\". Helps in finding the desired cut-plane and/or get "
          "an idea, where the volume is cut.");
    GtkWidget* norm = b.button("GUInorm3D", "normalize (nx, ny, nz)");
    b.tip(norm,
          "Update the display of the internally already normalized components nx, ny and nz which make up "
          "the plane's normal.");

    GtkWidget* page = b.vbox({
        {usetf},
        {filter},
        {recenter},
        {b.hseparator(), Pack::by_kind, 3},
        {b.hbox({{arbitrary}, {equation, Pack::expand_unfilled, 3}}), Pack::natural},
        {plane_row},
        {b.hbox({{switch3d}, {norm}}), Pack::natural, 3},
        {b.hseparator(), Pack::natural, 3},
    });
    pack(page, {build_slice_table(b)});

    // GUIsliceD is connected twice, on value_changed and on button_release_event.
    b.on({
        {"GUIsliceRecenter", "toggled", G_CALLBACK(on_GUIsliceRecenter_toggled)},
        {"GUIslice3D", "toggled", G_CALLBACK(on_GUIslice3D_toggled)},
        {"GUIsliceD", "value_changed", G_CALLBACK(on_GUIsliceD_value_changed)},
        {"GUIsliceD", "button_release_event", G_CALLBACK(on_GUIsliceD_button_release_event)},
        {"GUIswitch3D", "toggled", G_CALLBACK(on_GUIswitch3D_toggled)},
        {"GUInorm3D", "clicked", G_CALLBACK(on_GUInorm3D_clicked)},
        {"GUIsliderZoom", "value_changed", G_CALLBACK(on_GUIsliderZoom_value_changed)},
        {"GUIsliderXY", "value_changed", G_CALLBACK(on_GUIsliderXY_value_changed)},
    });
    b.forward(slice_forwards());
    return page;
}

}  // namespace panel
