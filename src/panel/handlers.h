// Signal handlers of the control window. Each writes its settings, keeps
// mirrored controls in step and raises `refresh`; setting a widget from code
// runs that widget's handler at once, nested, when its state really changes.
// Controls that only forward to a setting or one call are rows of
// panel/forward.h instead.
#pragma once

#include <gtk/gtk.h>

// Render modes and 3D settings.
void on_GUIstepsize_value_changed(GtkSpinButton* spin, gpointer user_data);
void on_GUInoipStandard_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIStepfuncIsoval_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI3DTabs_switch_page(GtkNotebook* notebook, gpointer page, guint page_num, gpointer user_data);
void on_GUIrendermodeTabs_switch_page(GtkNotebook* notebook, gpointer page, guint page_num,
                                      gpointer user_data);
void on_faint_whisps_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_rbsGradDep_value_changed(GtkRange* range, gpointer user_data);

// Lighting, shading and edges.
void on_GUI_lightColor_color_set(GtkColorButton* button, gpointer user_data);
void on_GUIedgeColor_color_set(GtkColorButton* button, gpointer user_data);
void on_GUILightDirButton_clicked(GtkButton* button, gpointer user_data);
void on_GUIToonshadeToggle_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIpencilSketch_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIEdgeDetectionSlider_grab_focus(GtkWidget* widget, gpointer user_data);

// Slice view.
void on_GUIsliderXY_value_changed(GtkRange* range, gpointer user_data);
void on_GUIslice3D_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUInorm3D_clicked(GtkButton* button, gpointer user_data);
void on_GUIsliceD_value_changed(GtkSpinButton* spin, gpointer user_data);
gboolean on_GUIsliceD_button_release_event(GtkWidget* widget, GdkEventButton* event, gpointer user_data);
void on_GUIsliderZoom_value_changed(GtkRange* range, gpointer user_data);
void on_GUIsliceRecenter_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIswitch3D_toggled(GtkToggleButton* button, gpointer user_data);

// Cutting.
void on_GUISphereRSlider_value_changed(GtkRange* range, gpointer user_data);
void on_GUICuttingPlaneD_value_changed(GtkRange* range, gpointer user_data);
void on_GUICuttingPlaneNormal_clicked(GtkButton* button, gpointer user_data);
void on_GUICuttingView_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUICuttingPlaneApply_clicked(GtkButton* button, gpointer user_data);

// Actions.
void on_GUIloadvolume_selection_changed(GtkFileChooser* chooser, gpointer user_data);
void on_GUIsmoothData_clicked(GtkButton* button, gpointer user_data);
void on_GUIsmoothShadows_clicked(GtkButton* button, gpointer user_data);
void on_GUI_lightShadowPrecalc_clicked(GtkButton* button, gpointer user_data);
void on_GUIhardShadow_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIsoftShadow_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIshadowStepsize_value_changed(GtkRange* range, gpointer user_data);
void on_GUIstandardScreenshot_clicked(GtkButton* button, gpointer user_data);
void on_GUIscreenshotButton_clicked(GtkButton* button, gpointer user_data);
