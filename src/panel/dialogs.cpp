/*
 * Builds and runs the panel's dialogs. A colour edit runs in three steps. First, open_color_dialog
 * recolours or inserts a transfer-function colour node at once and records it in color_edit by
 * density. Then the selection's color_changed handler turns each pick into colorsel_current.
 * Finally OK or Cancel calls finish_color_edit to commit or undo before destroying the dialog, and
 * the destroy handler clears all colour-dialog state. The export failure message is one non-modal
 * window, made on demand, reused while it lives and nulled by its destroy signal.
 */
#include "panel/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "common/frame.h"
#include "common/settings.h"
#include "panel/panel.h"
#include "panel/widget_access.h"
#include "volume/tf_editor.h"
#include "volume/transfer_function.h"

GtkWidget* colorsel_dialog = nullptr;
uint32_t colorsel_current = 0;
GtkWidget* export_failure_dialog = nullptr;

namespace {

// The colour node the open dialog edits, remembered by its density: window
// columns move with every resize, densities do not.
struct ColorEdit {
    // Set only while the record names a node the open dialog edits; finish_color_edit ignores it
    // otherwise.
    bool active = false;
    uint16_t pos = 0;
    bool inserted = false;  // the opening made the node; Cancel removes it
    uint32_t previous = 0;  // an existing node's colour before the opening
};
// One record is enough: open_color_dialog returns while a dialog is open.
ColorEdit color_edit;

// keep_ref makes the dialog hold its own reference to the widget until that data goes; otherwise
// the entry is a plain pointer.
void hook(GtkWidget* dialog, GtkWidget* w, const char* name, bool keep_ref)
{
    if (keep_ref)
        g_object_set_data_full(G_OBJECT(dialog), name, g_object_ref(w), g_object_unref);
    else
        g_object_set_data(G_OBJECT(dialog), name, w);
}

GtkWidget* dialog_child(GtkWidget* dialog, const char* property)
{
    GtkWidget* w = nullptr;
    g_object_get(G_OBJECT(dialog), property, &w, nullptr);
    // g_object_get hands out a reference; the dialog keeps the widget alive.
    if (w) g_object_unref(w);
    return w;
}

TfNode* color_node_at_density(uint16_t pos)
{
    // First node whose density equals pos, or null when none does.
    for (TfNode* n = tf_color_nodes; n; n = n->next)
        if (n->pos == pos) return n;
    return nullptr;
}

// Skips the end nodes at densities 0 and 4095 and matches a marker within two columns either way:
// a node at column 100 answers for x from 98 to 102. The first match in list order wins.
TfNode* inner_color_node_under(int32_t x)
{
    for (TfNode* n = tf_color_nodes; n; n = n->next) {
        if (n->pos == 0 || n->pos == 4095) continue;
        if (n->sx - 2 <= x && x <= n->sx + 2) return n;
    }
    return nullptr;
}

// Inserts at column x, or recolours the node already at that density, and
// remembers which node the dialog now edits.
void insert_node_for_edit(uint16_t x)
{
    // Snapshot of every node's colour by address, so the walk below can tell what the insertion
    // changed.
    std::unordered_map<const TfNode*, uint32_t> before;
    for (TfNode* n = tf_color_nodes; n; n = n->next) before.emplace(n, n->value);
    tf_insert_color_node(x);
    for (TfNode* n = tf_color_nodes; n; n = n->next) {
        auto it = before.find(n);
        // A node missing from the snapshot is the one just made; Cancel will remove it.
        if (it == before.end()) {
            color_edit = {true, n->pos, true, 0};
            return;
        }
        // Otherwise the first node whose colour differs was recoloured, and its old colour is kept
        // for Cancel. When neither turns up, color_edit stays as the caller left it.
        if (it->second != n->value) {
            color_edit = {true, n->pos, false, it->second};
            return;
        }
    }
}

void remove_inserted_node(TfNode* node)
{
    // The removal takes the first inner node near a column; after a resize
    // two markers can share a column, so make sure it finds this one.
    if (inner_color_node_under(node->sx) == node) tf_remove_color_node(node->sx);
}

void finish_color_edit(bool ok)
{
    // Nothing happens when no node was recorded or no node has the recorded density any more.
    if (!color_edit.active) return;
    TfNode* node = color_node_at_density(color_edit.pos);
    if (!node) return;
    if (ok) {
        std::puts("color changed");
        // The OK handler has already copied the dialog's choice into colorsel_committed.
        node->value = colorsel_committed;
        tf_reinterpolate_colors(node);
    } else if (color_edit.inserted) {
        remove_inserted_node(node);
    } else {
        node->value = color_edit.previous;
        tf_reinterpolate_colors(node);
    }
    refresh = 1;
}

// Room between the panel and the message window beside it.
constexpr int PANEL_GAP = 8;

// The export kind the visible message is about; export_saved closes the message only for that
// kind.
ExportKind shown_failure_kind = ExportKind::screenshot;

// A path has no spaces to wrap at; without breaks inside words its label
// would widen the window to the whole path.
void wrap_long_words(GtkWidget* message_dialog)
{
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(message_dialog));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    // Every label in the message area gets word-and-character wrapping, so a long path breaks
    // mid-word.
    for (GList* c = children; c; c = c->next) {
        if (!GTK_IS_LABEL(c->data)) continue;
        gtk_label_set_line_wrap(GTK_LABEL(c->data), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(c->data), PANGO_WRAP_WORD_CHAR);
    }
    g_list_free(children);
}

// Without a window manager a new window opens at the screen's corner, over
// the panel; the window is therefore put beside the panel here, on the
// panel's monitor.
void place_beside_panel(GtkWidget* window)
{
    // Leaves the window where it is while the panel is missing, not realized or hidden.
    if (!gui_window || !gui_window->window || !gtk_widget_get_visible(gui_window)) return;
    GdkRectangle panel;
    // Frame extents include the window decoration, so the gap is measured from the visible frame.
    gdk_window_get_frame_extents(gui_window->window, &panel);
    GdkScreen* screen = gtk_widget_get_screen(gui_window);
    GdkRectangle monitor;
    gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_window(screen, gui_window->window),
                                    &monitor);
    GtkRequisition size;
    gtk_widget_size_request(window, &size);
    const GdkPoint at = beside_panel(panel, size.width, size.height, monitor);
    gtk_window_move(GTK_WINDOW(window), at.x, at.y);
}

}  // namespace

GtkWidget* create_GUIscreenshotDialog()
{
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new("", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);

    GtkWidget* vbox = GTK_DIALOG(dialog)->vbox;
    gtk_widget_show(vbox);
    GtkWidget* actions = GTK_DIALOG(dialog)->action_area;
    gtk_widget_show(actions);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(actions), GTK_BUTTONBOX_END);

    GtkWidget* cancel = gtk_button_new_from_stock("gtk-cancel");
    gtk_widget_show(cancel);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), cancel, GTK_RESPONSE_CANCEL);
    gtk_widget_set_can_default(cancel, TRUE);

    GtkWidget* open = gtk_button_new_from_stock("gtk-open");
    gtk_widget_show(open);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), open, GTK_RESPONSE_OK);
    gtk_widget_set_can_default(open, TRUE);

    g_signal_connect(dialog, "destroy", G_CALLBACK(on_GUIscreenshotDialog_destroy), nullptr);
    g_signal_connect(dialog, "close", G_CALLBACK(on_GUIscreenshotDialog_destroy), nullptr);
    g_signal_connect(dialog, "file_activated", G_CALLBACK(on_GUIscreenshotDialog_file_activated), nullptr);
    g_signal_connect(dialog, "selection_changed", G_CALLBACK(on_GUIscreenshotDialog_selection_changed),
                     nullptr);
    g_signal_connect(cancel, "clicked", G_CALLBACK(on_GUIscreenshot_CANCEL_clicked), nullptr);
    g_signal_connect(open, "clicked", G_CALLBACK(on_GUIscreenshot_OPEN_clicked), nullptr);

    hook(dialog, dialog, "GUIscreenshotDialog", false);
    hook(dialog, vbox, "dialog_vbox1", false);
    hook(dialog, actions, "dialog_action_area1", false);
    hook(dialog, cancel, "GUIscreenshot_CANCEL", true);
    hook(dialog, open, "GUIscreenshot_OPEN", true);

    // Open is the default button, so Enter activates it.
    gtk_widget_grab_default(open);
    return dialog;
}

GtkWidget* create_GUIcolorSel()
{
    GtkWidget* dialog = gtk_color_selection_dialog_new("Select A Color");
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);

    GtkWidget* ok = dialog_child(dialog, "ok-button");
    GtkWidget* cancel = dialog_child(dialog, "cancel-button");
    GtkWidget* help = dialog_child(dialog, "help-button");
    GtkWidget* core = gtk_color_selection_dialog_get_color_selection(GTK_COLOR_SELECTION_DIALOG(dialog));
    gtk_widget_show(ok);
    gtk_widget_set_can_default(ok, TRUE);
    gtk_widget_show(cancel);
    gtk_widget_set_can_default(cancel, TRUE);
    // The help button is disabled and hidden, and opacity is off, so only an RGB colour is picked.
    gtk_widget_set_sensitive(help, FALSE);
    gtk_widget_hide(help);
    gtk_widget_set_can_default(help, TRUE);
    gtk_widget_show(core);
    gtk_color_selection_set_has_opacity_control(GTK_COLOR_SELECTION(core), FALSE);

    g_signal_connect(dialog, "destroy", G_CALLBACK(on_GUIcolorSel_destroy), nullptr);
    g_signal_connect(dialog, "close", G_CALLBACK(on_GUIcolorSel_close), nullptr);
    g_signal_connect(ok, "clicked", G_CALLBACK(on_GUIcolorSel_OkButton_clicked), nullptr);
    g_signal_connect(cancel, "clicked", G_CALLBACK(on_GUIcolorSel_CancelButton_clicked), nullptr);
    g_signal_connect(core, "color_changed", G_CALLBACK(on_GUIcolorSel_Core_color_changed), nullptr);

    hook(dialog, dialog, "GUIcolorSel", false);
    hook(dialog, ok, "GUIcolorSel_OkButton", false);
    hook(dialog, cancel, "GUIcolorSel_CancelButton", false);
    hook(dialog, help, "help_button1", false);
    hook(dialog, core, "GUIcolorSel_Core", false);
    return dialog;
}

void open_color_dialog(uint16_t x)
{
    // Returns while either the flag or the pointer shows a dialog, so repeated calls do not stack
    // dialogs.
    if (colorsel_open || colorsel_dialog) return;

    char text[16];
    // The low 24 bits as #rrggbb: 0x00ff8000 gives #ff8000.
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(colorsel_committed & 0xffffffu));
    GdkColor color;
    const bool parsed = gdk_color_parse(text, &color);
    // Allocate before the dialog exists: a refused colour must not leave a
    // hidden dialog behind on every poll of the held button.
    if (parsed && !gdk_colormap_alloc_color(gdk_colormap_get_system(), &color, FALSE, FALSE)) {
        std::puts("GTK+ color alloc failed!");
        return;
    }

    colorsel_dialog = create_GUIcolorSel();
    // When parsing fails, the dialog opens with its default colour and only a message is printed.
    if (parsed)
        gtk_color_selection_set_current_color(
            GTK_COLOR_SELECTION(lookup_widget(colorsel_dialog, "GUIcolorSel_Core")), &color);
    else
        std::puts("GTK+ color parse failed!");
    gtk_widget_show(colorsel_dialog);
    colorsel_open = 1;
    colornode_edit_x = x;

    color_edit = {};
    // While a colour node is dragged, no existing node is picked and the column goes to
    // insert_node_for_edit.
    TfNode* node = (tf_color_nodes && !tf_drag_color_node) ? inner_color_node_under(x) : nullptr;
    if (node) {
        // The existing node takes colorsel_committed at once; its old colour is kept so Cancel can
        // restore it.
        color_edit = {true, node->pos, false, node->value};
        node->value = colorsel_committed;
        tf_reinterpolate_colors(node);
        tf_redraw_surface();
        refresh = 1;
    } else {
        insert_node_for_edit(x);
        tf_draw_overlay();
    }
}

GdkPoint beside_panel(const GdkRectangle& panel, int width, int height, const GdkRectangle& area)
{
    const int right = panel.x + panel.width + PANEL_GAP;
    GdkPoint at;
    // Right of the panel when the window fits there, else left of it. Example: panel at x 0 with
    // width 475 and a window 300 wide: right is 483, and 783 fits a 1920-wide area. In a 700-wide
    // area the left side gives -308, which the clamp below moves to 0.
    at.x = right + width <= area.x + area.width ? right : panel.x - PANEL_GAP - width;
    at.y = panel.y;
    // A window larger than the area keeps its top left corner inside it.
    at.x = std::max(area.x, std::min(at.x, area.x + area.width - width));
    at.y = std::max(area.y, std::min(at.y, area.y + area.height - height));
    return at;
}

void show_export_failure(ExportKind kind, const char* what, const char* why)
{
    // Made on the first failure; while it lives, only its text is replaced.
    if (!export_failure_dialog) {
        GtkWindow* parent = gui_window ? GTK_WINDOW(gui_window) : nullptr;
        // The text goes in through %s, so a percent sign in a path shows as written.
        export_failure_dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                                       GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", what);
        gtk_window_set_title(GTK_WINDOW(export_failure_dialog), "Nothing saved");
        wrap_long_words(export_failure_dialog);
        // Any response destroys the window; its destroy signal then sets export_failure_dialog
        // back to null.
        g_signal_connect_swapped(export_failure_dialog, "response", G_CALLBACK(gtk_widget_destroy),
                                 export_failure_dialog);
        g_signal_connect(export_failure_dialog, "destroy", G_CALLBACK(gtk_widget_destroyed),
                         &export_failure_dialog);
    } else {
        g_object_set(G_OBJECT(export_failure_dialog), "text", what, nullptr);
    }
    // A null or empty why clears the secondary text.
    g_object_set(G_OBJECT(export_failure_dialog), "secondary-text", why && *why ? why : nullptr, nullptr);
    shown_failure_kind = kind;
    place_beside_panel(export_failure_dialog);
    gtk_window_present(GTK_WINDOW(export_failure_dialog));
}

void export_saved(ExportKind kind)
{
    // A failure of the other kind stays on screen.
    if (export_failure_dialog && shown_failure_kind == kind) gtk_widget_destroy(export_failure_dialog);
}

void close_color_dialog()
{
    // Destruction runs on_GUIcolorSel_destroy, which clears color_edit, so an unfinished edit is
    // neither committed nor undone.
    if (colorsel_dialog) gtk_widget_destroy(colorsel_dialog);
}

void on_GUIscreenshotDialog_destroy(GtkObject*, gpointer) {}

void on_GUIscreenshotDialog_file_activated(GtkFileChooser* chooser, gpointer)
{
    gchar* name = gtk_file_chooser_get_filename(chooser);
    std::printf("file activated %s\n", name ? name : "");
    g_free(name);
}

void on_GUIscreenshotDialog_selection_changed(GtkFileChooser*, gpointer) {}
void on_GUIscreenshot_CANCEL_clicked(GtkButton*, gpointer) {}
void on_GUIscreenshot_OPEN_clicked(GtkButton*, gpointer) {}

void on_GUIcolorSel_Core_color_changed(GtkColorSelection* selection, gpointer)
{
    GdkColor color;
    gtk_color_selection_get_current_color(selection, &color);
    uint32_t pixel = 0;
    // On failure colorsel_current keeps the last colour allocated.
    if (!panel::allocate_color(color, pixel)) {
        std::puts("GTK+ color selection failure!");
        return;
    }
    colorsel_current = pixel;
}

void on_GUIcolorSel_OkButton_clicked(GtkButton*, gpointer)
{
    std::puts("color select OK");
    // Only OK copies the dialog's choice into colorsel_committed; Cancel leaves it as it was.
    colorsel_committed = colorsel_current;
    std::printf("cs_color=%x\n", static_cast<unsigned>(colorsel_committed));
    finish_color_edit(true);
    close_color_dialog();
}

void on_GUIcolorSel_CancelButton_clicked(GtkButton*, gpointer)
{
    std::puts("color select Cancel");
    std::printf("cs_color=%x\n", static_cast<unsigned>(colorsel_committed));
    finish_color_edit(false);
    close_color_dialog();
}

void on_GUIcolorSel_destroy(GtkObject* object, gpointer)
{
    colorsel_open = 0;
    color_edit = {};
    // The pointer is cleared only when it names this dialog.
    if (colorsel_dialog == GTK_WIDGET(object)) colorsel_dialog = nullptr;
}

// Escape. The dialog's own close handler would send a delete event to the
// window after it is gone, so the emission ends here.
void on_GUIcolorSel_close(GtkDialog* dialog, gpointer)
{
    g_signal_stop_emission_by_name(dialog, "close");
    gtk_widget_destroy(GTK_WIDGET(dialog));
}
