/*
 * Dispatches a forwarded signal by its row: flag from toggle, value from range, else call with
 * arg.
 */
#include "panel/forward.h"

#include "panel/widget_access.h"

namespace panel {

void on_forwarded_signal(GtkWidget* sender, gpointer row)
{
    const Forward& r = *static_cast<const Forward*>(row);
    if (r.flag)
        take_flag(*r.flag, GTK_TOGGLE_BUTTON(sender));
    else if (r.value)
        take_value(*r.value, GTK_RANGE(sender));
    else
        r.call(sender, r.arg);
}

}  // namespace panel
