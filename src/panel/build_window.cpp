/*
 * Builds the control window as one column: the volume loader, the dimensions display with the blur
 * button, the two export buttons, a notebook of four render-mode pages with tabs on the left, and
 * the render progress row at the bottom. Every widget goes through one Builder, which registers it
 * on the window under its name and collects tooltips and signals. Builder::finish connects the
 * signals only after all pages exist, so lookups by name find every widget and setting start
 * states runs no handler.
 */
#include "panel/builder.h"
#include "panel/handlers.h"
#include "panel/panel.h"

using namespace panel;

namespace {

// The pages are built in table order, so automatic names such as hbox3 are numbered in that order;
// reordering the rows renumbers anonymous widgets.
GtkWidget* build_notebook(Builder& b)
{
    GtkWidget* tabs = b.named(gtk_notebook_new(), "GUIrendermodeTabs");
    gtk_notebook_set_tab_pos(GTK_NOTEBOOK(tabs), GTK_POS_LEFT);

    struct Page {
        GtkWidget* (*build)(Builder&);
        const char* tab_text;
        const char* tab_name;
    };
    static const Page pages[] = {
        {build_slices_page, "Slices", "GUIsliceViewTab"},
        {build_3d_page, "3D", "label2"},
        {build_light_page, "  Light\n     &\nShadow", "label3"},
        {build_cutting_page, "Cutting\nPlane\n     &\nSphere", "label74"},
    };
    for (const Page& p : pages) {
        GtkWidget* content = p.build(b);
        GtkWidget* tab = b.named(gtk_label_new(p.tab_text), p.tab_name);
        gtk_notebook_append_page(GTK_NOTEBOOK(tabs), content, tab);
    }
    // Page 0 is chosen before finish connects switch_page, so this choice reaches no handler.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(tabs), 0);
    b.on({"GUIrendermodeTabs", "switch_page", G_CALLBACK(on_GUIrendermodeTabs_switch_page)});
    return tabs;
}

}  // namespace

GtkWidget* create_GUIwindow()
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "zemph by Tollemar");
    // The 475-pixel request wins over the smaller default size, and the 490-pixel column below
    // widens the window further.
    gtk_widget_set_size_request(window, 475, -1);
    gtk_window_set_default_size(GTK_WINDOW(window), 100, -1);
    gtk_window_set_icon_name(GTK_WINDOW(window), "gtk-execute");
    // North-east gravity makes a position given to the window refer to its top right corner.
    gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_NORTH_EAST);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);

    Builder b(window);
    // Reserved so anon never hands these names to earlier boxes and labels; a later named call
    // under a taken name would replace that widget on the window.
    b.reserve({"GUIwindow", "vbox1", "vbox12", "alignment2", "table1", "label2", "label3", "label74"});
    b.tip(window, "Direct Volume Rendering controls");

    GtkWidget* column = b.named(gtk_vbox_new(FALSE, 0), "vbox1");
    gtk_widget_set_size_request(column, 490, -1);
    gtk_container_add(GTK_CONTAINER(window), column);

    GtkWidget* chooser =
        b.named(gtk_file_chooser_button_new("Select A File", GTK_FILE_CHOOSER_ACTION_OPEN), "GUIloadvolume");
    pack(column, {b.hbox({{b.label("Load Volume:"), Pack::by_kind, 5}, {chooser}}), Pack::natural});

    GtkWidget* dims = b.entry("GUIvolDim", 15, 15);
    b.tip(dims, "Volume Dimensions");
    GtkWidget* align = b.named(gtk_alignment_new(0.0f, 0.5f, 0.0f, 1.0f), "alignment2");
    gtk_alignment_set_padding(GTK_ALIGNMENT(align), 5, 5, 5, 5);
    gtk_container_add(GTK_CONTAINER(align), dims);
    pack(column, {b.hbox({{align},
                          {b.hbox({{b.vbox({{b.button("GUIsmoothData", "Blur Data")}})},
                                   {b.vbox({{b.progress("GUIprogressBarSmoothenData")}})}})}}),
                  Pack::natural});

    pack(column,
         {b.hbox({{b.button("GUIstandardScreenshot", "Take Screenshot")},
                  {b.button("GUIscreenshotButton", "Render to File (1024x1024 pixels)"), Pack::natural}}),
          Pack::natural});

    pack(column, {build_notebook(b)});

    GtkWidget* rendertime = b.entry("GUIrendertime", 15, 15);
    b.tip(rendertime, "Last Rendertime");
    pack(column,
         {b.hbox({{b.progress("GUIprogressBar")}, {rendertime, Pack::natural}}), Pack::natural, 0, true});
    // Packed at the end after the progress row, so it stands just above that row.
    GtkWidget* bottom_rule = b.hseparator();
    gtk_widget_set_size_request(bottom_rule, -1, 5);
    pack(column, {bottom_rule, Pack::natural, 0, true});

    b.on({
        {"GUIloadvolume", "selection_changed", G_CALLBACK(on_GUIloadvolume_selection_changed)},
        {"GUIsmoothData", "clicked", G_CALLBACK(on_GUIsmoothData_clicked)},
        {"GUIstandardScreenshot", "clicked", G_CALLBACK(on_GUIstandardScreenshot_clicked)},
        {"GUIscreenshotButton", "clicked", G_CALLBACK(on_GUIscreenshotButton_clicked)},
    });

    // The window registers itself without a reference, since a reference it held on itself would
    // never be dropped.
    g_object_set_data(G_OBJECT(window), "GUIwindow", window);
    b.finish();
    return window;
}
