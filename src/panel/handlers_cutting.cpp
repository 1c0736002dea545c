#include <cstdio>

#include "app/main_loop.h"
#include "common/frame.h"
#include "common/settings.h"
#include "panel/forward.h"
#include "panel/handlers.h"
#include "panel/widget_access.h"
#include "volume/edits.h"
#include "volume/occlusion.h"
#include "volume/volume_steps.h"

using namespace panel;

namespace {

double slider_value(GtkRange* range)
{
    return gtk_range_get_value(range);
}

void set_center(GtkWidget* slider, int axis)
{
    cut_sphere.center[axis] = static_cast<float>(slider_value(GTK_RANGE(slider)) * volume_diagonal);
    refresh = 1;
}

// Radio pairs: the newly selected button's handler runs last, so its value
// stands although neither handler looks at its state.
void choose_cut_shape(GtkWidget*, int shape)
{
    cut_shape = shape;
    refresh = 1;
}
void choose_sphere_side(GtkWidget*, int side)
{
    sphere_cut_side = side;
}

const Forward forwards[] = {
    call_row("GUICutWithPlane", "toggled", choose_cut_shape, 1),
    call_row("GUICutWithSphere", "toggled", choose_cut_shape, 2),
    call_row("GUICutInsideSphere", "toggled", choose_sphere_side, 3),
    call_row("GUICutOutsideSphere", "toggled", choose_sphere_side, 4),
    call_row("GUISphereXSlider", "value_changed", set_center, 0),
    call_row("GUISphereYSlider", "value_changed", set_center, 1),
    call_row("GUISphereZSlider", "value_changed", set_center, 2),
};

}  // namespace

std::span<const Forward> cutting_forwards()
{
    return forwards;
}

void on_GUISphereRSlider_value_changed(GtkRange* r, gpointer)
{
    const double radius = slider_value(r) * volume_diagonal;
    cut_sphere.radius_sq = static_cast<float>(radius * radius);
    refresh = 1;
}

// The slider's middle puts the plane at -0.5 diagonals: d runs from -2.5 to
// 1.5 diagonals.
void on_GUICuttingPlaneD_value_changed(GtkRange* r, gpointer)
{
    const double d = volume_diagonal;
    cut_plane.d = static_cast<float>(slider_value(r) * (2.0 * d) - 0.5 * d);
    refresh = 1;
}

void on_GUICuttingPlaneNormal_clicked(GtkButton*, gpointer)
{
    float n[3];
    if (direction_from_forward(ifor, n)) {
        for (int i = 0; i < 3; ++i) cut_plane.normal[i] = n[i];
        static const char* const entries[3] = {"GUICuttingPlaneNX", "GUICuttingPlaneNY", "GUICuttingPlaneNZ"};
        show_vector(entries, cut_plane.normal);
    }
    refresh = 1;
}

void on_GUICuttingView_toggled(GtkToggleButton* b, gpointer)
{
    cutting_view_mode = is_active(b) ? CUTTING_VIEW_ABSTRACT : CUTTING_VIEW_NORMAL;
    // Leaving the slice view for the abstract view, or back, shows the volume in 3D.
    if (render_mode == MODE_SLICES)
        render_mode = is_active("GUIStepfuncIsoval") ? MODE_FIRST_HIT : MODE_CUBERILLE;
    refresh = 1;
}

void on_GUICuttingPlaneApply_clicked(GtkButton*, gpointer)
{
    DataActionGuard guard;
    if (!guard.acquired()) {
        std::puts("Apply Cut refused: another data operation is still running");
        return;
    }
    // The shadow worker stores whole voxel words and would put cut densities back.
    stop_occlusion_thread();
    const bool cut = cut_shape == 2 ? cut_volume_with_sphere(cut_sphere, sphere_cut_side)
                                    : cut_volume_with_plane(cut_plane);
    if (!cut) {
        std::puts("Apply Cut refused: another data operation is still running");
        return;
    }
    rebuild_after_grid_edit();
}
