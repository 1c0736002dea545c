// Construction kit of the control window. Every control gets its start state
// while it is made; signal connections are only collected and made after the
// whole window exists, so building the window runs no handler.
#pragma once

#include <gtk/gtk.h>

#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace panel {

struct Forward;

// How a child is packed into its box. by_kind: labels, check and radio buttons
// take their natural size, everything else expands and fills.
enum class Pack { by_kind, natural, expand, expand_unfilled };

struct Child {
    GtkWidget* widget;
    Pack pack = Pack::by_kind;
    unsigned padding = 0;  // extra pixels on both sides along the box
    bool at_end = false;
};

struct Signal {
    const char* widget;
    const char* signal;
    GCallback handler;
    gpointer data = nullptr;
};

struct ScaleSetup {
    const char* name;
    double value, lower, upper, step, page;
    int digits;
    bool draw_value;
    GtkPositionType value_pos;
};

struct SpinSetup {
    const char* name;
    double value, lower, upper, step, page, climb;
    int digits;
};

class Builder {
  public:
    explicit Builder(GtkWidget* root);

    GtkWidget* root() const { return root_; }

    // Registers a control under its own name (shown, referenced by the root).
    GtkWidget* named(GtkWidget* w, const char* name);
    // Registers a box, label, separator... under kind + a free number.
    GtkWidget* anon(GtkWidget* w, const char* kind);
    // Reserves names given explicitly later, so automatic names avoid them.
    void reserve(std::initializer_list<const char*> names);

    void tip(GtkWidget* w, const char* text);
    void on(std::initializer_list<Signal> signals);
    void on(const Signal& s) { signals_.push_back(s); }
    // Connects each row's signal to the forwarding handler with the row.
    void forward(std::span<const Forward> rows);

    // Connects the collected signals, then registers the tooltips group.
    void finish();

    // Factories.
    GtkWidget* hbox(std::initializer_list<Child> children);
    GtkWidget* vbox(std::initializer_list<Child> children);
    GtkWidget* label(const char* text);
    GtkWidget* hseparator();
    GtkWidget* check(const char* name, const char* text, bool on);
    GtkWidget* toggle(const char* name, const char* text);
    GtkWidget* button(const char* name, const char* text);
    // The first radio of a group passes group_of = nullptr.
    GtkWidget* radio(const char* name, const char* text, GtkWidget* group_of, bool set_on = false);
    GtkWidget* hscale(const ScaleSetup& setup);
    GtkWidget* vscale(const ScaleSetup& setup);
    GtkWidget* spin(const SpinSetup& setup);
    GtkWidget* entry(const char* name, int max_chars, int width_chars);
    GtkWidget* progress(const char* name);
    GtkWidget* color_button(const char* name, const char* title);

  private:
    GtkWidget* root_;
    GtkTooltips* tooltips_;
    std::vector<Signal> signals_;
    std::set<std::string> used_;
};

void pack(GtkWidget* box, const Child& child);

// Pages of the control window's notebook.
GtkWidget* build_slices_page(Builder& b);
GtkWidget* build_3d_page(Builder& b);
GtkWidget* build_light_page(Builder& b);
GtkWidget* build_cutting_page(Builder& b);

}  // namespace panel
