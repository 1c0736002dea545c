// Signal handlers of the control window. Each writes its settings, keeps
// mirrored controls in step and raises `refresh`; setting a widget from code
// runs that widget's handler at once, nested, when its state really changes.
#pragma once

#include <gtk/gtk.h>

// Render modes and 3D settings.
void on_GUI3DNoIpol_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI3DInterpol_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI3DIpolTrilin_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIstepsize_value_changed(GtkSpinButton* spin, gpointer user_data);
void on_GUInoipStandard_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIStepfuncIsoval_toggled(GtkToggleButton* button, gpointer user_data);
void on_isovalue_slider_grab_focus(GtkWidget* widget, gpointer user_data);
void on_isovalue_slider_value_changed(GtkRange* range, gpointer user_data);
void on_GUI3DTabs_switch_page(GtkNotebook* notebook, gpointer page, guint page_num, gpointer user_data);
void on_GUIrendermodeTabs_switch_page(GtkNotebook* notebook, gpointer page, guint page_num,
                                      gpointer user_data);
void on_GUIpreshadingFH_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIpreshadingRBS_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIpreshadingICS_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIpostshadingFH_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIpostshadingRBS_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIpostshadingICS_toggled(GtkToggleButton* button, gpointer user_data);
void on_faint_whisps_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_rbsAlphaCorrection_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_icsAlphaCorrection_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIrbsDissolve_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIicsDissolve_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_rbsGradDep_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_icsThickness_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_isovalMulti1_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_isovalMulti2_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_isovalMulti3_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_isovalMulti4_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_icsMulti1_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_icsMulti2_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_icsMulti3_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_icsMulti4_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI_isovalMulti1Slider_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_isovalMulti2Slider_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_isovalMulti3Slider_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_isovalMulti4Slider_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_icsMulti1_isoval_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_icsMulti2_isoval_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_icsMulti3_isoval_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_icsMulti4_isoval_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_icsMulti1_thick_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_icsMulti2_thick_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_icsMulti3_thick_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_icsMulti4_thick_value_changed(GtkRange* range, gpointer user_data);
void on_GUI3DNoLightmodel_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUI3DSimpleLightmodel_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIpureShadowInfo_toggled(GtkToggleButton* button, gpointer user_data);

// Lighting, shading and edges.
void on_GUIambientSlider_value_changed(GtkRange* range, gpointer user_data);
void on_GUIdiffuseSlider_value_changed(GtkRange* range, gpointer user_data);
void on_GUIspecularSlider_value_changed(GtkRange* range, gpointer user_data);
void on_GUIexponentSlider_value_changed(GtkRange* range, gpointer user_data);
void on_GUI_lightColor_color_set(GtkColorButton* button, gpointer user_data);
void on_GUIedgeColor_color_set(GtkColorButton* button, gpointer user_data);
void on_GUILightDirButton_clicked(GtkButton* button, gpointer user_data);
void on_GUIocclusionLightBlend_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIToonshadeToggle_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIpencilSketch_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIEdgeDetectionToggle_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIEdgeDetectionSlider_value_changed(GtkRange* range, gpointer user_data);
void on_GUIEdgeDetectionSlider_grab_focus(GtkWidget* widget, gpointer user_data);

// Slice view.
void on_GUIsliderXY_value_changed(GtkRange* range, gpointer user_data);
void on_GUIsliderXZ_value_changed(GtkRange* range, gpointer user_data);
void on_GUIsliderYZ_value_changed(GtkRange* range, gpointer user_data);
void on_GUIsliderXY_grab_focus(GtkWidget* widget, gpointer user_data);
void on_GUIsliderXZ_grab_focus(GtkWidget* widget, gpointer user_data);
void on_GUIsliderYZ_grab_focus(GtkWidget* widget, gpointer user_data);
void on_GUIsliceXY_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIsliceXZ_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIsliceYZ_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIslice3D_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIsliceNX_value_changed(GtkSpinButton* spin, gpointer user_data);
void on_GUIsliceNY_value_changed(GtkSpinButton* spin, gpointer user_data);
void on_GUIsliceNZ_value_changed(GtkSpinButton* spin, gpointer user_data);
void on_GUInorm3D_clicked(GtkButton* button, gpointer user_data);
void on_GUIsliceD_value_changed(GtkSpinButton* spin, gpointer user_data);
gboolean on_GUIsliceD_button_release_event(GtkWidget* widget, GdkEventButton* event, gpointer user_data);
void on_GUIsliderZoom_value_changed(GtkRange* range, gpointer user_data);
void on_GUIsliceRecenter_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIsliceFilter_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIsliceUsetf_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUIswitch3D_toggled(GtkToggleButton* button, gpointer user_data);

// Cutting.
void on_GUICutWithPlane_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUICutWithSphere_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUICutInsideSphere_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUICutOutsideSphere_toggled(GtkToggleButton* button, gpointer user_data);
void on_GUISphereXSlider_value_changed(GtkRange* range, gpointer user_data);
void on_GUISphereYSlider_value_changed(GtkRange* range, gpointer user_data);
void on_GUISphereZSlider_value_changed(GtkRange* range, gpointer user_data);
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
