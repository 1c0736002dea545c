/*
 * Implements the Builder. Every widget made through it is shown and referenced by the root window
 * under a unique name; anonymous boxes and labels get their kind plus the first free number.
 * Signals wait in a list until finish connects them by name. pack turns a Child's Pack kind into
 * the expand and fill flags of box packing, and each factory gives its control a start state
 * before registering it.
 */
#include "panel/builder.h"

#include "panel/forward.h"
#include "panel/panel.h"

namespace panel {

Builder::Builder(GtkWidget* root) : root_(root), tooltips_(gtk_tooltips_new())
{
    // The tooltips group starts floating; sinking gives the Builder a reference that finish hands
    // to the root.
    g_object_ref_sink(tooltips_);
}

GtkWidget* Builder::named(GtkWidget* w, const char* name)
{
    // A repeated name replaces the earlier widget's data on the root, which drops that widget's
    // reference.
    used_.insert(name);
    gtk_widget_show(w);
    g_object_set_data_full(G_OBJECT(root_), name, g_object_ref(w), g_object_unref);
    return w;
}

GtkWidget* Builder::anon(GtkWidget* w, const char* kind)
{
    std::string name;
    // Counts from 1 past names already taken: with hbox1 and hbox2 used, the box becomes hbox3.
    for (int n = 1;; ++n) {
        name = kind + std::to_string(n);
        if (!used_.count(name)) break;
    }
    return named(w, name.c_str());
}

void Builder::reserve(std::initializer_list<const char*> names)
{
    for (const char* n : names) used_.insert(n);
}

void Builder::tip(GtkWidget* w, const char* text)
{
    gtk_tooltips_set_tip(tooltips_, w, text, nullptr);
}

void Builder::on(std::initializer_list<Signal> signals)
{
    for (const Signal& s : signals) signals_.push_back(s);
}

void Builder::forward(std::span<const Forward> rows)
{
    for (const Forward& r : rows)
        signals_.push_back({r.widget, r.signal, G_CALLBACK(on_forwarded_signal), const_cast<Forward*>(&r)});
}

void Builder::finish()
{
    for (const Signal& s : signals_) {
        // Every widget a signal names must be registered on the root by now, since it is looked up
        // by that name.
        GObject* target = G_OBJECT(g_object_get_data(G_OBJECT(root_), s.widget));
        g_signal_connect(target, s.signal, s.handler, s.data);
    }
    // From here the root owns the tooltips group and unrefs it when that data is dropped.
    g_object_set_data_full(G_OBJECT(root_), "tooltips", tooltips_, g_object_unref);
}

void pack(GtkWidget* box, const Child& c)
{
    gboolean expand = TRUE;
    gboolean fill = TRUE;
    switch (c.pack) {
        case Pack::by_kind:
            // Radio buttons are check buttons too, so by_kind gives them their natural size as
            // well.
            if (GTK_IS_LABEL(c.widget) || GTK_IS_CHECK_BUTTON(c.widget)) expand = fill = FALSE;
            break;
        case Pack::natural:
            expand = fill = FALSE;
            break;
        case Pack::expand:
            break;
        case Pack::expand_unfilled:
            fill = FALSE;
            break;
    }
    if (c.at_end)
        gtk_box_pack_end(GTK_BOX(box), c.widget, expand, fill, c.padding);
    else
        gtk_box_pack_start(GTK_BOX(box), c.widget, expand, fill, c.padding);
}

GtkWidget* Builder::hbox(std::initializer_list<Child> children)
{
    GtkWidget* box = anon(gtk_hbox_new(FALSE, 0), "hbox");
    for (const Child& c : children) pack(box, c);
    return box;
}

GtkWidget* Builder::vbox(std::initializer_list<Child> children)
{
    GtkWidget* box = anon(gtk_vbox_new(FALSE, 0), "vbox");
    for (const Child& c : children) pack(box, c);
    return box;
}

GtkWidget* Builder::label(const char* text)
{
    return anon(gtk_label_new(text), "label");
}

GtkWidget* Builder::hseparator()
{
    return anon(gtk_hseparator_new(), "hseparator");
}

GtkWidget* Builder::check(const char* name, const char* text, bool on)
{
    GtkWidget* w = gtk_check_button_new_with_label(text);
    // The state is set before any handler is connected, so this toggle reaches no handler.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on ? TRUE : FALSE);
    return named(w, name);
}

GtkWidget* Builder::toggle(const char* name, const char* text)
{
    return named(gtk_toggle_button_new_with_label(text), name);
}

GtkWidget* Builder::button(const char* name, const char* text)
{
    return named(gtk_button_new_with_label(text), name);
}

GtkWidget* Builder::radio(const char* name, const char* text, GtkWidget* group_of, bool set_on)
{
    GtkWidget* w = group_of ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group_of), text)
                            : gtk_radio_button_new_with_label(nullptr, text);
    if (set_on) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
    return named(w, name);
}

namespace {
GtkWidget* setup_scale(GtkWidget* w, const ScaleSetup& s)
{
    // Digits first, then the draw flag: a scale that shows no value must not
    // round what the user sets.
    gtk_scale_set_digits(GTK_SCALE(w), s.digits);
    gtk_scale_set_value_pos(GTK_SCALE(w), s.value_pos);
    gtk_scale_set_draw_value(GTK_SCALE(w), s.draw_value ? TRUE : FALSE);
    return w;
}
GtkObject* adjustment(double value, double lower, double upper, double step, double page)
{
    // Page size 0 lets the value reach upper, since an adjustment's maximum is upper minus page
    // size; page becomes only the page increment.
    return gtk_adjustment_new(value, lower, upper, step, page, 0);
}
}  // namespace

GtkWidget* Builder::hscale(const ScaleSetup& s)
{
    GtkWidget* w = gtk_hscale_new(GTK_ADJUSTMENT(adjustment(s.value, s.lower, s.upper, s.step, s.page)));
    return named(setup_scale(w, s), s.name);
}

GtkWidget* Builder::vscale(const ScaleSetup& s)
{
    GtkWidget* w = gtk_vscale_new(GTK_ADJUSTMENT(adjustment(s.value, s.lower, s.upper, s.step, s.page)));
    // Inverted so lower sits at the bottom and upper at the top.
    gtk_range_set_inverted(GTK_RANGE(w), TRUE);
    return named(setup_scale(w, s), s.name);
}

GtkWidget* Builder::spin(const SpinSetup& s)
{
    GtkWidget* w = gtk_spin_button_new(GTK_ADJUSTMENT(adjustment(s.value, s.lower, s.upper, s.step, s.page)),
                                       s.climb, static_cast<guint>(s.digits));
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(w), TRUE);
    return named(w, s.name);
}

GtkWidget* Builder::entry(const char* name, int max_chars, int width_chars)
{
    GtkWidget* w = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(w), max_chars);
    // A width of zero or less keeps the entry's default width.
    if (width_chars > 0) gtk_entry_set_width_chars(GTK_ENTRY(w), width_chars);
    // Read-only: the entry only displays what the code writes into it.
    gtk_editable_set_editable(GTK_EDITABLE(w), FALSE);
    return named(w, name);
}

GtkWidget* Builder::progress(const char* name)
{
    GtkWidget* w = gtk_progress_bar_new();
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w), "Progress");
    return named(w, name);
}

GtkWidget* Builder::color_button(const char* name, const char* title)
{
    GtkWidget* w = gtk_color_button_new();
    gtk_color_button_set_title(GTK_COLOR_BUTTON(w), title);
    return named(w, name);
}

}  // namespace panel
