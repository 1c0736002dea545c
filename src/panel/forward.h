// Controls whose handler only forwards: a toggle or a slider writes one setting
// and raises `refresh`, or a control calls one function with a constant. Each
// row is connected, with itself as the data, to the one handler below, so such
// a control needs a row instead of a handler function of its own.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <span>

namespace panel {

struct Forward {
    const char* widget;
    const char* signal;
    int32_t* flag = nullptr;  // set from the toggle's state
    float* value = nullptr;   // set from the range's value
    void (*call)(GtkWidget* sender, int arg) = nullptr;
    int arg = 0;
};

constexpr Forward flag_row(const char* widget, int32_t& setting)
{
    return {widget, "toggled", &setting};
}
constexpr Forward value_row(const char* widget, float& setting)
{
    return {widget, "value_changed", nullptr, &setting};
}
constexpr Forward call_row(const char* widget, const char* signal, void (*call)(GtkWidget*, int), int arg)
{
    return {widget, signal, nullptr, nullptr, call, arg};
}

// The handler of every row; `row` is the row's address.
void on_forwarded_signal(GtkWidget* sender, gpointer row);

}  // namespace panel

// The rows of each group of handlers (handlers_*.cpp).
std::span<const panel::Forward> render_forwards();
std::span<const panel::Forward> light_forwards();
std::span<const panel::Forward> slice_forwards();
std::span<const panel::Forward> cutting_forwards();
