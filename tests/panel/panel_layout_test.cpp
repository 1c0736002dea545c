/*
 * Checks, widget by widget, the control window that create_GUIwindow builds and the two dialog
 * builders. The checks cover what each notebook page holds and in what order, tab labels, button
 * texts, the adjustments of scales and spin buttons, entries, radio groups, tooltips, window
 * properties, the slice table, and how rows and labels are packed. PageWalk turns a widget subtree
 * into a list of strings: controls appear by their registered names and labels by their quoted
 * text. joined makes each list one newline-separated string, so a mismatch prints line by line.
 * control_names is both the walker's vocabulary and the set of controls that the tooltip and
 * visibility checks run over.
 */
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "panel/dialogs.h"
#include "panel_fixture.h"

namespace {

using panel_test::PanelTest;
using PanelLayout = PanelTest;

// Names of every registered control; a walk over a page reports these by name.
const char* const control_names[] = {
    "GUIloadvolume",
    "GUIvolDim",
    "GUIsmoothData",
    "GUIprogressBarSmoothenData",
    "GUIstandardScreenshot",
    "GUIscreenshotButton",
    "GUIrendermodeTabs",
    "GUIprogressBar",
    "GUIrendertime",
    "GUIsliceUsetf",
    "GUIsliceFilter",
    "GUIsliceRecenter",
    "GUIslice3D",
    "GUIsliceNX",
    "GUIsliceNY",
    "GUIsliceNZ",
    "GUIsliceD",
    "GUIswitch3D",
    "GUInorm3D",
    "GUIsliceXY",
    "GUIsliceXZ",
    "GUIsliceYZ",
    "GUIsliderXY",
    "GUIsliderXZ",
    "GUIsliderYZ",
    "GUIsliderZoom",
    "GUI_lightColor",
    "GUI_lightX",
    "GUI_lightY",
    "GUI_lightZ",
    "GUILightDirButton",
    "GUIambientSlider",
    "GUIdiffuseSlider",
    "GUIspecularSlider",
    "GUIexponentSlider",
    "GUIshadowStepsize",
    "GUIsoftShadow",
    "GUIhardShadow",
    "GUI_lightShadowPrecalc",
    "GUIprogressBarShadow",
    "GUIsmoothShadows",
    "GUIprogressBarSmoothenShadow",
    "GUIocclusionLightBlend",
    "GUICuttingView",
    "GUICutWithPlane",
    "GUICuttingPlaneNX",
    "GUICuttingPlaneNY",
    "GUICuttingPlaneNZ",
    "GUICuttingPlaneNormal",
    "GUICuttingPlaneD",
    "GUICutWithSphere",
    "GUICutInsideSphere",
    "GUICutOutsideSphere",
    "GUISphereXSlider",
    "GUISphereYSlider",
    "GUISphereZSlider",
    "GUISphereRSlider",
    "GUICuttingPlaneApply",
    "GUI3DNoIpol",
    "GUI3DInterpol",
    "GUI3DIpolTrilin",
    "GUIstepsize",
    "GUI3DTabs",
    "GUInoipStandard",
    "GUI3DNoLightmodel",
    "GUI3DSimpleLightmodel",
    "GUIpureShadowInfo",
    "GUIStepfuncIsoval",
    "GUIStepfuncIsovalSlider",
    "GUI_isovalMulti1",
    "GUI_isovalMulti2",
    "GUI_isovalMulti3",
    "GUI_isovalMulti4",
    "GUI_isovalMulti1Slider",
    "GUI_isovalMulti2Slider",
    "GUI_isovalMulti3Slider",
    "GUI_isovalMulti4Slider",
    "GUIEdgeDetectionToggle",
    "GUIEdgeDetectionSlider",
    "GUIedgeColor",
    "GUIToonshadeToggle",
    "GUIpencilSketch",
    "GUIpreshadingFH",
    "GUIpostshadingFH",
    "GUImaxipFaint",
    "GUIavgFaint",
    "GUIrbsFaint",
    "GUIrbsDissolve",
    "GUI_rbsGradDep",
    "GUI_rbsAlphaCorrection",
    "GUIpreshadingRBS",
    "GUIpostshadingRBS",
    "GUIicsFaint",
    "GUIicsDissolve",
    "GUI_icsThickness",
    "GUIISCIsovalSlider",
    "GUI_icsMulti1",
    "GUI_icsMulti2",
    "GUI_icsMulti3",
    "GUI_icsMulti4",
    "GUI_icsMulti1_thick",
    "GUI_icsMulti2_thick",
    "GUI_icsMulti3_thick",
    "GUI_icsMulti4_thick",
    "GUI_icsMulti1_isoval",
    "GUI_icsMulti2_isoval",
    "GUI_icsMulti3_isoval",
    "GUI_icsMulti4_isoval",
    "GUI_icsAlphaCorrection",
    "GUIpreshadingICS",
    "GUIpostshadingICS",
};

// Depth-first walk of a page: a registered control gives its name (its insides
// are not walked), a plain label gives "'text'", a separator "--" and its
// packing where it differs from expanding and filling. Tables are
// left out; their cells are checked by position.
class PageWalk {
  public:
    // Maps each registered control's widget to its name, so visit can tell a control from plain
    // layout by pointer.
    explicit PageWalk(GtkWidget* window)
    {
        for (const char* n : control_names) names_[lookup_widget(window, n)] = n;
    }
    std::vector<std::string> walk(GtkWidget* page)
    {
        // items_ is reused, so each walk starts empty and returns only its own subtree.
        items_.clear();
        visit(page);
        return items_;
    }

  private:
    // gtk_container_foreach takes a plain function and a data pointer; this trampoline turns them
    // back into a member call.
    static void visit_cb(GtkWidget* child, gpointer self) { static_cast<PageWalk*>(self)->visit(child); }
    void visit(GtkWidget* w)
    {
        // The name check comes first, so a registered container such as GUI3DTabs or a button is
        // reported as one item and its insides are never visited.
        auto it = names_.find(w);
        if (it != names_.end()) {
            items_.push_back(it->second);
            return;
        }
        // Tables are skipped together with all their children, so the slice table's sliders and
        // labels never appear in a page list.
        if (GTK_IS_TABLE(w)) return;
        if (GTK_IS_LABEL(w)) {
            // The quotes keep leading and trailing spaces visible, as in "' nx:'".
            items_.push_back(std::string("'") + gtk_label_get_text(GTK_LABEL(w)) + "'");
            return;
        }
        if (GTK_IS_SEPARATOR(w)) {
            items_.push_back("--" + separator_packing(w));
            return;
        }
        // Any other container is descended in the container's own child order. A widget that is
        // none of these and not registered adds nothing.
        if (GTK_IS_CONTAINER(w)) gtk_container_foreach(GTK_CONTAINER(w), visit_cb, this);
    }
    // "" when the separator expands and fills without extra space, else "n"
    // (natural size) or "x" (expands) followed by the extra pixels.
    static std::string separator_packing(GtkWidget* w)
    {
        // The packing is read from the separator's parent box; a separator outside a box gives
        // "?".
        GtkWidget* box = gtk_widget_get_parent(w);
        if (!GTK_IS_BOX(box)) return "?";
        gboolean expand = FALSE, fill = FALSE;
        guint padding = 0;
        GtkPackType type = GTK_PACK_START;
        gtk_box_query_child_packing(GTK_BOX(box), w, &expand, &fill, &padding, &type);
        if (expand && fill && padding == 0) return "";
        // "u" marks a separator that expands without filling. For example, expand and fill with
        // padding 3 gives "x3", natural size with padding 5 gives "n5", and natural size without
        // padding gives "n".
        std::string s = expand ? (fill ? "x" : "u") : "n";
        if (padding) s += std::to_string(padding);
        return s;
    }
    // Keyed by widget pointer; filled once in the constructor.
    std::map<GtkWidget*, std::string> names_;
    // Items in visiting order for the current walk.
    std::vector<std::string> items_;
};

std::string joined(const std::vector<std::string>& items)
{
    // One line per item, each with a trailing newline, so an empty list gives an empty string.
    std::string s;
    for (const std::string& i : items) s += i + "\n";
    return s;
}

std::vector<std::string> lines(std::initializer_list<const char*> items)
{
    // Lets the expected pages be written as brace lists of string literals.
    return std::vector<std::string>(items.begin(), items.end());
}

TEST_F(PanelLayout, PagesHoldTheirControlsAndLabelsInOrder)
{
    PageWalk walker(gui_window);
    GtkNotebook* main_tabs = GTK_NOTEBOOK(w("GUIrendermodeTabs"));
    GtkNotebook* tabs3d = GTK_NOTEBOOK(w("GUI3DTabs"));
    // The page counts are asserted first because the table below reads pages by index.
    ASSERT_EQ(gtk_notebook_get_n_pages(main_tabs), 4);
    ASSERT_EQ(gtk_notebook_get_n_pages(tabs3d), 5);

    struct Page {
        GtkNotebook* notebook;
        int page;
        std::vector<std::string> items;
    };
    // Each expected list spells out one page from top to bottom. A separator item such as "--x3"
    // or "--n5" records its packing as well.
    const Page pages[] = {
        {main_tabs, 0,
         lines({"GUIsliceUsetf", "GUIsliceFilter", "GUIsliceRecenter", "--x3", "GUIslice3D",
                "'arbitrary plane equation:\nnx*x + ny*y + nz*z +d = 0'", "' nx:'", "GUIsliceNX", "' ny:'",
                "GUIsliceNY", "' nz:'", "GUIsliceNZ", "' d:'", "GUIsliceD", "GUIswitch3D", "GUInorm3D",
                "--n3"})},
        {main_tabs, 1,
         lines({"GUI3DNoIpol", "GUI3DInterpol", "GUI3DIpolTrilin", "GUIstepsize", "--n5", "GUI3DTabs"})},
        {main_tabs, 2,
         lines({"'Set Lightcolor '",
                "GUI_lightColor",
                "--",
                "'Current Light Vector:'",
                "GUI_lightX",
                "GUI_lightY",
                "GUI_lightZ",
                "GUILightDirButton",
                "--",
                "'Material/Light Properties:'",
                "'ambient factor    '",
                "GUIambientSlider",
                "'diffuse factor     '",
                "GUIdiffuseSlider",
                "'specular factor  '",
                "GUIspecularSlider",
                "'phong exponent'",
                "GUIexponentSlider",
                "--",
                "'Stepsize for \nShadowcalculation: '",
                "GUIshadowStepsize",
                "GUIsoftShadow",
                "GUIhardShadow",
                "GUI_lightShadowPrecalc",
                "GUIprogressBarShadow",
                "GUIsmoothShadows",
                "GUIprogressBarSmoothenShadow",
                "GUIocclusionLightBlend"})},
        {main_tabs, 3,
         lines({"GUICuttingView",
                "--n",
                "GUICutWithPlane",
                "'Current Cutting Plane's Normalvector:'",
                "GUICuttingPlaneNX",
                "GUICuttingPlaneNY",
                "GUICuttingPlaneNZ",
                "GUICuttingPlaneNormal",
                "'Current Cutting Plane's Distance to Origin: '",
                "GUICuttingPlaneD",
                "--n",
                "GUICutWithSphere",
                "'     '",
                "GUICutInsideSphere",
                "GUICutOutsideSphere",
                "'Spherecenter X: '",
                "GUISphereXSlider",
                "'Spherecenter Y: '",
                "GUISphereYSlider",
                "'Spherecenter Z: '",
                "GUISphereZSlider",
                "'Sphereradius:     '",
                "GUISphereRSlider",
                "--n",
                "GUICuttingPlaneApply"})},
        {tabs3d, 0,
         lines({"'First Hit Raycasting (Binary Classification)'",
                "--n5",
                "GUInoipStandard",
                "GUI3DNoLightmodel",
                "GUI3DSimpleLightmodel",
                "GUIpureShadowInfo",
                "--n",
                "GUIStepfuncIsoval",
                "GUIStepfuncIsovalSlider",
                "'Additional Surfaces to blend with\n (\"Trilinear Interpolation\"-Mode only ):'",
                "GUI_isovalMulti1",
                "'Isovalue: '",
                "GUI_isovalMulti1Slider",
                "GUI_isovalMulti2",
                "'Isovalue: '",
                "GUI_isovalMulti2Slider",
                "GUI_isovalMulti3",
                "'Isovalue: '",
                "GUI_isovalMulti3Slider",
                "GUI_isovalMulti4",
                "'Isovalue: '",
                "GUI_isovalMulti4Slider",
                "--",
                "GUIEdgeDetectionToggle",
                "GUIEdgeDetectionSlider",
                "'\tEdge Color:\t    '",
                "GUIedgeColor",
                "' '",
                "GUIToonshadeToggle",
                "'      '",
                "GUIpencilSketch",
                "--n",
                "'     '",
                "GUIpreshadingFH",
                "GUIpostshadingFH",
                "'(Trilinear Interp. only)'"})},
        {tabs3d, 1, lines({"'Maximum Intensity Projection'", "--n", "GUImaxipFaint"})},
        {tabs3d, 2, lines({"'Average Value Projection (\"X-ray image\")'", "--n", "GUIavgFaint"})},
        {tabs3d, 3,
         lines({"'Region Boundary Surface - Classification (\"Isosurfaces\")'", "--n", "GUIrbsFaint",
                "GUIrbsDissolve", "--n", "'Gradient dependency: '", "GUI_rbsGradDep", "--n",
                "GUI_rbsAlphaCorrection", "'     '", "GUIpreshadingRBS", "GUIpostshadingRBS",
                "'(Trilinear Interp. only)'"})},
        {tabs3d, 4,
         lines({"'Isovalue Contour Surface'",
                "--n",
                "GUIicsFaint",
                "GUIicsDissolve",
                "--n",
                "'Iso - Surface parameters:'",
                "'\"Thickness\" of isosurface: '",
                "GUI_icsThickness",
                "'Isovalue (Density): '",
                "GUIISCIsovalSlider",
                "--",
                "'Additional Surfaces to blend with:\n(\"Trilinear Interpolation\"-Mode only)'",
                "--",
                "GUI_icsMulti1",
                "'\"Thickness\":'",
                "'Isovalue: '",
                "GUI_icsMulti1_thick",
                "GUI_icsMulti1_isoval",
                "--",
                "GUI_icsMulti2",
                "'\"Thickness\":'",
                "'Isovalue: '",
                "GUI_icsMulti2_thick",
                "GUI_icsMulti2_isoval",
                "--",
                "GUI_icsMulti3",
                "'\"Thickness\":'",
                "'Isovalue: '",
                "GUI_icsMulti3_thick",
                "GUI_icsMulti3_isoval",
                "--",
                "GUI_icsMulti4",
                "'\"Thickness\":'",
                "'Isovalue: '",
                "GUI_icsMulti4_thick",
                "GUI_icsMulti4_isoval",
                "--n",
                "GUI_icsAlphaCorrection",
                "--n",
                "'     '",
                "GUIpreshadingICS",
                "GUIpostshadingICS",
                "'(Trilinear Interp. only)'"})},
    };
    for (const Page& p : pages) {
        GtkWidget* content = gtk_notebook_get_nth_page(p.notebook, p.page);
        // The message names the notebook and the page, since several pages can fail at once.
        EXPECT_EQ(joined(walker.walk(content)), joined(p.items))
            << (p.notebook == main_tabs ? "main page " : "3D page ") << p.page;
    }

    // The rows outside the notebook, from the top: the toolkit lists the
    // children packed from the end last, the last packed first, which is
    // their order on the screen (the separator just above the bottom row).
    GtkWidget* column = w("vbox1");
    // vbox1 is the window's outer column. The walk stops at GUIrendermodeTabs, so the notebook's
    // pages are not listed a second time.
    ASSERT_NE(column, nullptr);
    std::vector<std::string> outer = walker.walk(column);
    EXPECT_EQ(joined(outer),
              joined(lines({"'Load Volume:'", "GUIloadvolume", "GUIvolDim", "GUIsmoothData",
                            "GUIprogressBarSmoothenData", "GUIstandardScreenshot", "GUIscreenshotButton",
                            "GUIrendermodeTabs", "--n", "GUIprogressBar", "GUIrendertime"})));
}

TEST_F(PanelLayout, TabsCarryTheirLabelsAndNames)
{
    struct Tab {
        const char* notebook;
        int page;
        const char* text;
        const char* name;
    } tabs[] = {
        {"GUIrendermodeTabs", 0, "Slices", "GUIsliceViewTab"},
        {"GUIrendermodeTabs", 1, "3D", "label2"},
        {"GUIrendermodeTabs", 2, "  Light\n     &\nShadow", "label3"},
        {"GUIrendermodeTabs", 3, "Cutting\nPlane\n     &\nSphere", "label74"},
        {"GUI3DTabs", 0, "First Hit", "label4"},
        {"GUI3DTabs", 1, "MIP", "label6"},
        {"GUI3DTabs", 2, "AVG", "labelfuenf"},
        {"GUI3DTabs", 3, "RBS", "label5"},
        {"GUI3DTabs", 4, "ICS", "label39"},
    };
    // Tab labels are compared by text and by identity: the widget registered under the given name
    // must be the very label the notebook shows on that page.
    for (const Tab& t : tabs) {
        GtkNotebook* nb = GTK_NOTEBOOK(w(t.notebook));
        GtkWidget* label = gtk_notebook_get_tab_label(nb, gtk_notebook_get_nth_page(nb, t.page));
        // ASSERT ends the test before GTK_LABEL is applied to something that is not a label.
        ASSERT_TRUE(GTK_IS_LABEL(label)) << t.text;
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), t.text);
        EXPECT_EQ(w(t.name), label) << t.name;
    }
    // The main notebook's tabs stand at the left and the 3D notebook's tabs on top.
    EXPECT_EQ(gtk_notebook_get_tab_pos(GTK_NOTEBOOK(w("GUIrendermodeTabs"))), GTK_POS_LEFT);
    EXPECT_EQ(gtk_notebook_get_tab_pos(GTK_NOTEBOOK(w("GUI3DTabs"))), GTK_POS_TOP);
    // vbox12 is the content of the main notebook's second page, the 3D page.
    EXPECT_EQ(w("vbox12"), gtk_notebook_get_nth_page(GTK_NOTEBOOK(w("GUIrendermodeTabs")), 1));
}

TEST_F(PanelLayout, ButtonsCarryTheirTexts)
{
    struct Text {
        const char* name;
        const char* text;
    } texts[] = {
        {"GUIsmoothData", "Blur Data"},
        {"GUIstandardScreenshot", "Take Screenshot"},
        {"GUIscreenshotButton", "Render to File (1024x1024 pixels)"},
        {"GUIsliceUsetf", "Use Transfer Function"},
        {"GUIsliceFilter", "Bilinear Filtering"},
        {"GUIsliceRecenter", "Recenter Slice"},
        {"GUIslice3D", "Arbitrary Slicing"},
        {"GUIswitch3D", "3D View / Slice View"},
        {"GUInorm3D", "normalize (nx, ny, nz)"},
        {"GUIsliceYZ", "YZ"},
        {"GUIsliceXZ", "XZ"},
        {"GUIsliceXY", "XY"},
        {"GUILightDirButton", "Set new Lightvector"},
        {"GUIsoftShadow", "Soft Shadows"},
        {"GUIhardShadow", "Hard Shadows"},
        {"GUI_lightShadowPrecalc", "Precalculate Occlusions"},
        {"GUIsmoothShadows", "          Blur Shadows       "},
        {"GUIocclusionLightBlend", "Use Occlusion Data for Rendering"},
        {"GUICuttingView", "Abstract / 3D View"},
        {"GUICutWithPlane", "Cut with Plane"},
        {"GUICuttingPlaneNormal", "Set new Planenormal"},
        {"GUICutWithSphere", "Cut with Sphere"},
        {"GUICutInsideSphere", "Cut away voxels inside the Sphere"},
        {"GUICutOutsideSphere", "Cut away voxels outside the Sphere"},
        {"GUICuttingPlaneApply", "Apply Cut"},
        {"GUI3DNoIpol", "No Interpolation (no lighting)."},
        {"GUI3DInterpol", "Bilinear Interpolation. Sample at grid-intersections only."},
        {"GUI3DIpolTrilin", "Trilinear Interpolation. Sample-distance: "},
        {"GUInoipStandard", "Cuberille:\n( no Interpolation/\n  no Lighting )"},
        {"GUI3DNoLightmodel", "No Lightmodel"},
        {"GUI3DSimpleLightmodel", "Simple Lightmodel"},
        {"GUIpureShadowInfo", "Show occlusion data only"},
        {"GUIStepfuncIsoval", "Isovalue (Density): "},
        {"GUI_isovalMulti1", "surface 1 "},
        {"GUI_isovalMulti2", "surface 2 "},
        {"GUI_isovalMulti3", "surface 3 "},
        {"GUI_isovalMulti4", "surface 4 "},
        {"GUIEdgeDetectionToggle", "Edge Detection   "},
        {"GUIToonshadeToggle", "Toonshading"},
        {"GUIpencilSketch", "\"Pencil Sketch\" shading"},
        {"GUIpreshadingFH", "pre-shading"},
        {"GUIpostshadingFH", "post-shading"},
        {"GUImaxipFaint", "\"Faint Whisps\"-compositing"},
        {"GUIavgFaint", "\"Faint Whisps\"-compositing"},
        {"GUIrbsFaint", "\"Faint Whisps\"-compositing"},
        {"GUIrbsDissolve", "Modified Classification\n(Trilinear Interp. only)"},
        {"GUI_rbsAlphaCorrection", "Alpha Correction "},
        {"GUIpreshadingRBS", "pre-shading"},
        {"GUIpostshadingRBS", "post-shading"},
        {"GUIicsFaint", "\"Faint Whisps\"-compositing"},
        {"GUIicsDissolve", "Modified Classification\n(Trilinear Interp. only)"},
        {"GUI_icsMulti1", "surface 1: "},
        {"GUI_icsMulti2", "surface 2: "},
        {"GUI_icsMulti3", "surface 3: "},
        {"GUI_icsMulti4", "surface 4: "},
        {"GUI_icsAlphaCorrection", "Alpha Correction"},
        {"GUIpreshadingICS", "pre-shading"},
        {"GUIpostshadingICS", "post-shading"},
    };
    // Texts must match exactly, spaces and newlines included, as in "          Blur Shadows
    // ".
    for (const Text& t : texts) EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(w(t.name))), t.text) << t.name;
}

// Scales: value, range, steps, digits and how the value is shown. Spin
// buttons additionally have their climb rate; every page size is 0.
TEST_F(PanelLayout, ScalesAndSpinsHaveTheirRangesStepsAndDigits)
{
    // In digits, NONE means the digits are not checked; in shown, it means the value is not drawn.
    constexpr int NONE = -1;  // the value is not shown
    struct Range {
        const char* name;
        // page is the adjustment's page increment; the page size is checked separately against 0.
        double value, lower, upper, step, page;
        int digits;  // checked where the value is shown or the digits are given
        int shown;   // NONE or the GtkPositionType of the shown value
    } ranges[] = {
        {"GUIsliderXY", 0.5, 0, 1, 0, 0, 3, NONE},
        {"GUIsliderXZ", 0.5, 0, 1, 0, 0, 3, NONE},
        {"GUIsliderYZ", 0.5, 0, 1, 0, 0, 3, NONE},
        {"GUIsliderZoom", 0.496644, 0, 1, 0, 0, NONE, NONE},
        {"GUIambientSlider", 0.1, 0, 1, 0.1, 1, 2, GTK_POS_TOP},
        {"GUIdiffuseSlider", 0.35, 0, 1, 0.1, 1, 2, GTK_POS_TOP},
        {"GUIspecularSlider", 0.55, 0, 1, 0.1, 1, 2, GTK_POS_TOP},
        {"GUIexponentSlider", 16, 1, 96, 0.1, 1, 1, GTK_POS_TOP},
        {"GUIshadowStepsize", 0.7, 0.1, 4, 0.1, 1, 1, GTK_POS_LEFT},
        {"GUICuttingPlaneD", 0, -1, 1, 0, 0, NONE, NONE},
        {"GUISphereXSlider", 0, -1, 1, 0, 0, NONE, NONE},
        {"GUISphereYSlider", 0, -1, 1, 0, 0, NONE, NONE},
        {"GUISphereZSlider", 0, -1, 1, 0, 0, NONE, NONE},
        {"GUISphereRSlider", 0.3, 0, 1, 0, 0, NONE, NONE},
        {"GUIStepfuncIsovalSlider", 2048, 1, 4095, 1, 0, 0, GTK_POS_LEFT},
        {"GUI_isovalMulti1Slider", 1, 1, 4095, 1, 0, 0, GTK_POS_LEFT},
        {"GUI_isovalMulti2Slider", 1, 1, 4095, 1, 0, 0, GTK_POS_LEFT},
        {"GUI_isovalMulti3Slider", 1, 1, 4095, 1, 0, 0, GTK_POS_LEFT},
        {"GUI_isovalMulti4Slider", 1, 1, 4095, 1, 0, 0, GTK_POS_LEFT},
        {"GUIEdgeDetectionSlider", 4, 0.1, 24, 0.1, 1, NONE, NONE},
        {"GUI_rbsGradDep", 1, 0.1, 1, 0.1, 0.25, 1, GTK_POS_TOP},
        {"GUI_icsThickness", 1, 0.1, 10, 0.1, 1, 1, GTK_POS_LEFT},
        {"GUIISCIsovalSlider", 2048, 1, 4095, 1, 0, 0, GTK_POS_LEFT},
        {"GUI_icsMulti1_thick", 1, 0.1, 10, 0.1, 1, 1, GTK_POS_LEFT},
        {"GUI_icsMulti2_thick", 1, 0.1, 10, 0.1, 1, 1, GTK_POS_LEFT},
        {"GUI_icsMulti3_thick", 1, 0.1, 10, 0.1, 1, 1, GTK_POS_LEFT},
        {"GUI_icsMulti4_thick", 1, 0.1, 10, 0.1, 1, 1, GTK_POS_LEFT},
        {"GUI_icsMulti1_isoval", 1, 1, 4095, 1, 0, 0, GTK_POS_LEFT},
        {"GUI_icsMulti2_isoval", 1, 1, 4095, 1, 0, 0, GTK_POS_LEFT},
        {"GUI_icsMulti3_isoval", 1, 1, 4095, 1, 0, 0, GTK_POS_LEFT},
        {"GUI_icsMulti4_isoval", 1, 1, 4095, 1, 0, 0, GTK_POS_LEFT},
    };
    for (const Range& r : ranges) {
        GtkAdjustment* a = gtk_range_get_adjustment(GTK_RANGE(w(r.name)));
        // Values are compared within 1e-9 and increments within 1e-12, since they are doubles such
        // as 0.1. The bounds must be exact, for example 1 to 4095 for the isovalue sliders.
        EXPECT_NEAR(gtk_adjustment_get_value(a), r.value, 1e-9) << r.name;
        EXPECT_EQ(gtk_adjustment_get_lower(a), r.lower) << r.name;
        EXPECT_EQ(gtk_adjustment_get_upper(a), r.upper) << r.name;
        EXPECT_NEAR(gtk_adjustment_get_step_increment(a), r.step, 1e-12) << r.name;
        EXPECT_NEAR(gtk_adjustment_get_page_increment(a), r.page, 1e-12) << r.name;
        // Every range has page size 0, so its upper bound can be reached.
        EXPECT_EQ(gtk_adjustment_get_page_size(a), 0.0) << r.name;
        GtkScale* s = GTK_SCALE(w(r.name));
        // Digits are checked only where a row gives them, so GUIsliderZoom's digits go unchecked.
        if (r.digits != NONE) {
            EXPECT_EQ(gtk_scale_get_digits(s), r.digits) << r.name;
        }
        EXPECT_EQ(gtk_scale_get_draw_value(s) != FALSE, r.shown != NONE) << r.name;
        if (r.shown != NONE) {
            EXPECT_EQ(gtk_scale_get_value_pos(s), r.shown) << r.name;
        }
        // A scale is inverted exactly when it is vertical. An inverted vertical scale has its
        // lower bound at the bottom, which matches the slice table's Max labels above the sliders
        // and its minimum labels below them.
        EXPECT_EQ(gtk_range_get_inverted(GTK_RANGE(s)) != FALSE, GTK_IS_VSCALE(s)) << r.name;
        // A user's move is rounded to the shown digits; an unshown value is not rounded.
        EXPECT_EQ(gtk_range_get_round_digits(GTK_RANGE(s)), r.shown != NONE ? r.digits : -1) << r.name;
    }
    // GUIsliderXY's value position is bottom even though its value is not drawn, so the loop above
    // skipped this check.
    EXPECT_EQ(gtk_scale_get_value_pos(GTK_SCALE(w("GUIsliderXY"))), GTK_POS_BOTTOM);

    struct Spin {
        const char* name;
        double value, lower, upper, step, page, climb;
        // unsigned to match the guint that gtk_spin_button_get_digits returns.
        unsigned digits;
    } spins[] = {
        {"GUIsliceNX", 1, -1, 1, 0.1, 1, 1, 2},       {"GUIsliceNY", 0, -1, 1, 0.1, 1, 1, 2},
        {"GUIsliceNZ", 0, -1, 1, 0.1, 1, 1, 2},       {"GUIsliceD", 0, -1, 1, 1, 1, 1, 0},
        {"GUIstepsize", 0.7, 0.01, 16, 0.1, 1, 1, 2},
    };
    for (const Spin& s : spins) {
        GtkSpinButton* sb = GTK_SPIN_BUTTON(w(s.name));
        GtkAdjustment* a = gtk_spin_button_get_adjustment(sb);
        EXPECT_NEAR(gtk_adjustment_get_value(a), s.value, 1e-9) << s.name;
        EXPECT_EQ(gtk_adjustment_get_lower(a), s.lower) << s.name;
        EXPECT_EQ(gtk_adjustment_get_upper(a), s.upper) << s.name;
        EXPECT_NEAR(gtk_adjustment_get_step_increment(a), s.step, 1e-12) << s.name;
        EXPECT_NEAR(gtk_adjustment_get_page_increment(a), s.page, 1e-12) << s.name;
        EXPECT_EQ(gtk_adjustment_get_page_size(a), 0.0) << s.name;
        // climb_rate is read straight from the struct field, which GTK 2 keeps public.
        EXPECT_EQ(sb->climb_rate, s.climb) << s.name;
        EXPECT_EQ(gtk_spin_button_get_digits(sb), s.digits) << s.name;
        // In numeric mode a spin button ignores any character that is not part of a number.
        EXPECT_TRUE(gtk_spin_button_get_numeric(sb)) << s.name;
    }
}

TEST_F(PanelLayout, EntriesAreReadOnlyWithTheirLengths)
{
    struct Entry {
        const char* name;
        int max_chars;
        int width_chars;  // -1: not set
        const char* start_text;
    } entries[] = {
        {"GUIvolDim", 15, 15, ""},         {"GUIrendertime", 15, 15, ""},
        {"GUI_lightX", 6, -1, ""},         {"GUI_lightY", 6, -1, ""},
        {"GUI_lightZ", 6, -1, ""},         {"GUICuttingPlaneNX", 10, 10, ""},
        {"GUICuttingPlaneNY", 10, 10, ""}, {"GUICuttingPlaneNZ", 10, 10, ""},
    };
    for (const Entry& e : entries) {
        GtkEntry* entry = GTK_ENTRY(w(e.name));
        // max_length limits the number of characters the entry holds, and width_chars only its
        // requested width; -1 is the toolkit's unset width.
        EXPECT_EQ(gtk_entry_get_max_length(entry), e.max_chars) << e.name;
        EXPECT_EQ(gtk_entry_get_width_chars(entry), e.width_chars) << e.name;
        // Every listed entry is read-only and starts empty.
        EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(entry))) << e.name;
        EXPECT_STREQ(gtk_entry_get_text(entry), e.start_text) << e.name;
    }
    // Each progress bar starts with the text Progress and a fraction of 0.
    for (const char* bar : {"GUIprogressBarSmoothenData", "GUIprogressBar", "GUIprogressBarShadow",
                            "GUIprogressBarSmoothenShadow"}) {
        EXPECT_STREQ(gtk_progress_bar_get_text(GTK_PROGRESS_BAR(w(bar))), "Progress") << bar;
        EXPECT_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(w(bar))), 0.0) << bar;
    }
    EXPECT_STREQ(gtk_color_button_get_title(GTK_COLOR_BUTTON(w("GUI_lightColor"))),
                 "Select a Color for the Lightsource");
    EXPECT_STREQ(gtk_color_button_get_title(GTK_COLOR_BUTTON(w("GUIedgeColor"))), "Select A Color");
    // GUIloadvolume is a file chooser button that opens files rather than saving them.
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(w("GUIloadvolume"))),
              GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_STREQ(gtk_file_chooser_button_get_title(GTK_FILE_CHOOSER_BUTTON(w("GUIloadvolume"))),
                 "Select A File");
}

// Members of each group, and which one starts selected.
TEST_F(PanelLayout, RadioGroupsHoldTheirMembers)
{
    struct Group {
        std::vector<const char*> members;
        const char* selected;
    } groups[] = {
        {{"GUIslice3D", "GUIsliceYZ", "GUIsliceXZ", "GUIsliceXY"}, "GUIsliceXY"},
        {{"GUIsoftShadow", "GUIhardShadow"}, "GUIsoftShadow"},
        {{"GUICutWithPlane", "GUICutWithSphere"}, "GUICutWithPlane"},
        {{"GUICutInsideSphere", "GUICutOutsideSphere"}, "GUICutInsideSphere"},
        {{"GUI3DNoIpol", "GUI3DInterpol", "GUI3DIpolTrilin"}, "GUI3DNoIpol"},
        {{"GUInoipStandard", "GUIStepfuncIsoval"}, "GUInoipStandard"},
        {{"GUI3DNoLightmodel", "GUI3DSimpleLightmodel", "GUIpureShadowInfo"}, "GUI3DNoLightmodel"},
        {{"GUIpreshadingFH", "GUIpostshadingFH"}, "GUIpostshadingFH"},
        {{"GUIpreshadingRBS", "GUIpostshadingRBS"}, "GUIpostshadingRBS"},
        {{"GUIpreshadingICS", "GUIpostshadingICS"}, "GUIpostshadingICS"},
    };
    for (const Group& g : groups) {
        std::set<GtkWidget*> expected;
        // Members are first compared as sets, so a missing or extra member is reported apart from
        // a wrong order.
        for (const char* m : g.members) expected.insert(w(m));
        // The toolkit lists a group newest first.
        std::vector<GtkWidget*> listed;
        for (GSList* l = gtk_radio_button_get_group(GTK_RADIO_BUTTON(w(g.members[0]))); l; l = l->next)
            listed.push_back(GTK_WIDGET(l->data));
        EXPECT_EQ(std::set<GtkWidget*>(listed.begin(), listed.end()), expected) << g.members[0];
        // ASSERT, because the index loop below reads listed by position.
        ASSERT_EQ(listed.size(), g.members.size()) << g.members[0];
        // Because the group is newest first, listed[i] is the member written at size-1-i. For the
        // interpolation group, listed is GUI3DIpolTrilin, GUI3DInterpol, GUI3DNoIpol, so members
        // must be written in the order they were made.
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(listed[i], w(g.members[g.members.size() - 1 - i])) << g.members[0] << " made in order";
        // Only the selected member is active; every other member is inactive.
        for (const char* m : g.members)
            EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w(m))) != FALSE,
                      std::string(m) == g.selected)
                << m;
    }
}

const char* tooltip_of(GtkWidget* widget)
{
    // gtk_tooltips_data_get gives the data set through the GtkTooltips API, or null when the
    // widget has none; the text is taken from that data.
    GtkTooltipsData* data = gtk_tooltips_data_get(widget);
    return data ? data->tip_text : nullptr;
}

TEST_F(PanelLayout, TooltipsCarryTheirTextsAndNoOtherControlHasOne)
{
    // The tooltip text each control must carry, keyed by control name.
    const std::map<std::string, std::string> tips = {
        {"GUIvolDim", "Volume Dimensions"},
        {"GUIrendertime", "Last Rendertime"},
        {"GUIsliceUsetf",
         "Use Transfer Function for Slice-colors or generate gray-scale images based on the encountered "
         "density."},
        {"GUIsliceFilter",
         "Switch between no filtering and bilinear filtering (looks better but is slightly slower). NOTE: "
         "Does "
         "not affect \"Arbitrary Slicing\"."},
        {"GUIsliceRecenter",
         "If disabled, use WSADRF to move around and rotate (hold right mouse button and move mouse in "
         "x-direction) else the slice is automatically centered with respect to the window."},
        {"GUIslice3D",
         "Set arbitrary cut-plane for slicing (Slice along the viewing direction which equals the cut-plane "
         "normal [nx,ny,nz]). NOTE: Only the \"Zoom\"-Slider will affect this slicing-mode."},
        {"GUIsliceNX", "Define x-component of plane-normal."},
        {"GUIsliceNY", "Define y-component of plane-normal."},
        {"GUIsliceNZ", "Define z-component of plane-normal."},
        {"GUIsliceD", "Set orthogonal distance of cut-plane to coordinate-origin."},
        {"GUIswitch3D",
         "Switch between 3D display and \"Slice-only\". Helps in finding the desired cut-plane and/or get an "
         "idea, where the volume is cut."},
        {"GUInorm3D",
         "Update the display of the internally already normalized components nx, ny and nz which make up the "
         "plane's normal."},
        {"GUIsliceYZ", "Show YZ-slices. Use slider to adjust X-value of current plane."},
        {"GUIsliceXZ", "Show XZ-slices. Use slider to adjust Y-value of current plane."},
        {"GUIsliceXY", "Show XY-slices. Use slider to adjust Z-value of current plane."},
        {"GUILightDirButton", "Use view-vector of current camera as the new light vector."},
        {"GUI_lightShadowPrecalc",
         "Precalculate the occlusions based on current opacities and the lightvector. NOTE: any change that "
         "is made to the transfer-function invalidates the precomputed data; simply press the button again "
         "to "
         "refresh it. Also, try to match the isovalue that is currently set (the density) with the opacities "
         "from the transferfunction. Initially, the occlusion is set to \"half-occluded everywhere\"."},
        {"GUIocclusionLightBlend",
         "Blend occlusion-data with local lightmodel (if correctly set, occluded regions will be in "
         "shadow)."},
        {"GUICuttingView",
         "Switch between 3D display and \"Slice-only\". Helps in finding the desired cut-plane and/or get an "
         "idea, where the volume is cut."},
        {"GUI3DIpolTrilin",
         "NOTE: since trilinear interpolation is performance-consuming, the \"preview\" will be bilinearly "
         "interpolated only."},
        {"GUIstepsize", "Set stepsize."},
        {"GUInoipStandard",
         "Render each voxel as a cube (this is equal to nearest neighbor interpolation). NOTE: is not "
         "affected "
         "by setting bilinear or trilinear interpolation!"},
        {"GUIpureShadowInfo",
         "Show the occlusion factors for all models (white means no occusion at all while black voxels are "
         "fully occluded) - open tab \"Light&Shadow\" for further information."},
        {"GUIStepfuncIsoval",
         "\"Step-function\" behaviour: values \"<Density\" are considered as air and values \">=Density\" "
         "are "
         "considered solid. NOTE: The transferfunction is ignored in this mode. When the slider is active, "
         "use "
         "the left/right cursor-keys to change the isovalue by 1."},
        {"GUIEdgeDetectionToggle",
         "Toggle edge detection. Use slider to detect less(left) or more(right) edges."},
        {"GUIToonshadeToggle", "NOTE: works only for bilinear- and trilinear interpolation, respectively."},
    };
    // Every registered control is checked: a control missing from the map must have no tooltip, so
    // an unexpected tooltip also fails.
    for (const char* name : control_names) {
        auto it = tips.find(name);
        const char* tip = tooltip_of(w(name));
        if (it == tips.end()) {
            EXPECT_EQ(tip, nullptr) << name << " has the tooltip " << tip;
        } else {
            // EXPECT_STREQ also fails when tip is null, so a listed control without a tooltip is
            // caught.
            EXPECT_STREQ(tip, it->second.c_str()) << name;
        }
    }
    // The window itself carries a tooltip.
    EXPECT_STREQ(tooltip_of(gui_window), "Direct Volume Rendering controls");
    // That tooltip belongs to the GtkTooltips object the builder registered under "tooltips".
    EXPECT_EQ(gtk_tooltips_data_get(gui_window)->tooltips,
              GTK_TOOLTIPS(lookup_widget(gui_window, "tooltips")));
}

TEST_F(PanelLayout, WindowHasItsTitleSizesIconAndPlacement)
{
    GtkWindow* win = GTK_WINDOW(gui_window);
    EXPECT_STREQ(gtk_window_get_title(win), "zemph by Tollemar");
    EXPECT_STREQ(gtk_window_get_icon_name(win), "gtk-execute");
    // North-east gravity makes a requested window position refer to the window's top right corner.
    EXPECT_EQ(gtk_window_get_gravity(win), GDK_GRAVITY_NORTH_EAST);
    // The window does not take focus when it is mapped.
    EXPECT_FALSE(gtk_window_get_focus_on_map(win));
    int width = 0, height = 0;
    // The size request is 475 wide with height -1, which leaves the height to the contents.
    gtk_widget_get_size_request(gui_window, &width, &height);
    EXPECT_EQ(width, 475);
    EXPECT_EQ(height, -1);
    // The default size is 100 wide, with the height unset.
    gtk_window_get_default_size(win, &width, &height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, -1);
    gtk_widget_get_size_request(w("vbox1"), &width, &height);
    EXPECT_EQ(width, 490);
    EXPECT_FALSE(gtk_widget_get_visible(gui_window)) << "the builder leaves showing to its caller";
    // Every control is itself shown, so showing the window shows them all.
    for (const char* name : control_names) EXPECT_TRUE(gtk_widget_get_visible(w(name))) << name;
}

// The slice table: 4 x 4 cells, each control or label in its cell.
TEST_F(PanelLayout, SliceTablePlacesRadiosSlidersAndLabels)
{
    GtkWidget* table = w("table1");
    // ASSERT, because the calls below need a table.
    ASSERT_TRUE(GTK_IS_TABLE(table));
    guint rows = 0, cols = 0;
    gtk_table_get_size(GTK_TABLE(table), &rows, &cols);
    EXPECT_EQ(rows, 4u);
    EXPECT_EQ(cols, 4u);
    // Border 5, 2 pixels between rows and 20 between columns, with a requested height of 330.
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(table)), 5u);
    EXPECT_EQ(gtk_table_get_default_row_spacing(GTK_TABLE(table)), 2u);
    EXPECT_EQ(gtk_table_get_default_col_spacing(GTK_TABLE(table)), 20u);
    int width = 0, height = 0;
    gtk_widget_get_size_request(table, &width, &height);
    EXPECT_EQ(height, 330);

    // Keys are (row, column), because top-attach gives the row and left-attach the column.
    std::map<std::pair<guint, guint>, std::string> cells;
    PageWalk walker(gui_window);
    // gtk_container_get_children returns a new list of the table's direct children; it is freed
    // once the cells are recorded.
    GList* children = gtk_container_get_children(GTK_CONTAINER(table));
    for (GList* l = children; l; l = l->next) {
        GtkWidget* child = GTK_WIDGET(l->data);
        guint left = 0, top = 0;
        gtk_container_child_get(GTK_CONTAINER(table), child, "left-attach", &left, "top-attach", &top,
                                nullptr);
        // Walking a cell gives its control's name or its label's quoted text. Only the first item
        // is kept, and a cell with nothing recognised records "?".
        const std::vector<std::string> item = walker.walk(child);
        cells[{top, left}] = item.empty() ? "?" : item[0];
    }
    g_list_free(children);
    // Row 0 holds the radios and Zoom, row 1 the Max labels, row 2 the sliders and row 3 the
    // minimum labels.
    const char* expected[4][4] = {
        {"GUIsliceXY", "GUIsliceXZ", "GUIsliceYZ", "'Zoom'"},
        {"'MaxZ-1'", "'MaxY-1'", "'MaxX-1'", "'Max Dist'"},
        {"GUIsliderXY", "GUIsliderXZ", "GUIsliderYZ", "GUIsliderZoom"},
        {"'0'", "'0'", "'0'", "'Min Dist'"},
    };
    // A cell that was never filled reads as the empty string, because operator[] inserts it, so a
    // missing child shows up as "".
    for (guint r = 0; r < 4; ++r)
        for (guint c = 0; c < 4; ++c)
            EXPECT_EQ(cells[std::make_pair(r, c)], expected[r][c]) << "row " << r << " col " << c;
    // Each slider requests height 200 and has 5 pixels of horizontal padding. The vertical padding
    // is also 5, except for GUIsliderZoom, which has none.
    for (const char* s : {"GUIsliderXY", "GUIsliderXZ", "GUIsliderYZ", "GUIsliderZoom"}) {
        gtk_widget_get_size_request(w(s), &width, &height);
        EXPECT_EQ(height, 200) << s;
        guint xpad = 0, ypad = 0;
        gtk_container_child_get(GTK_CONTAINER(table), w(s), "x-padding", &xpad, "y-padding", &ypad, nullptr);
        EXPECT_EQ(xpad, 5u) << s;
        EXPECT_EQ(ypad, std::string(s) == "GUIsliderZoom" ? 0u : 5u) << s;
    }
}

// Packing of a control, or of the box `level` steps above it, in its box:
// labels, check and radio buttons take their natural size, everything else
// expands and fills, unless the layout marks an exception.
TEST_F(PanelLayout, RowsArePackedAsMarked)
{
    // X means the child expands and fills; N means it takes its natural size.
    constexpr bool X = true, N = false;  // expands and fills / natural size
    struct Packing {
        const char* name;
        // How many parents to climb from the control before reading the packing; 0 reads the
        // control's own packing in its parent box.
        int level;
        bool expand, fill;
        unsigned padding;
        // True when the child was packed from the box's end.
        bool at_end;
    } packings[] = {
        {"GUIloadvolume", 0, X, X, 0, false},
        {"GUIloadvolume", 1, N, N, 0, false},
        {"GUIvolDim", 1, X, X, 0, false},  // the alignment
        {"GUIvolDim", 2, N, N, 0, false},
        {"GUIsmoothData", 0, X, X, 0, false},
        {"GUIsmoothData", 1, X, X, 0, false},
        {"GUIsmoothData", 2, X, X, 0, false},
        {"GUIprogressBarSmoothenData", 1, X, X, 0, false},
        {"GUIstandardScreenshot", 0, X, X, 0, false},
        {"GUIscreenshotButton", 0, N, N, 0, false},
        {"GUIscreenshotButton", 1, N, N, 0, false},
        {"GUIrendermodeTabs", 0, X, X, 0, false},
        {"GUIprogressBar", 0, X, X, 0, false},
        {"GUIrendertime", 0, N, N, 0, false},
        {"GUIprogressBar", 1, N, N, 0, true},
        {"GUIsliceUsetf", 0, N, N, 0, false},
        {"GUIslice3D", 0, N, N, 0, false},
        {"GUIslice3D", 1, N, N, 0, false},
        {"GUIsliceNX", 0, X, X, 0, false},
        {"GUIsliceNX", 1, X, X, 0, false},
        {"GUIswitch3D", 0, X, X, 0, false},
        {"GUInorm3D", 0, X, X, 0, false},
        {"GUIswitch3D", 1, N, N, 3, false},
        {"GUI_lightColor", 0, X, X, 0, false},
        {"GUI_lightColor", 1, X, X, 0, false},
        {"GUI_lightX", 0, X, X, 0, false},
        {"GUI_lightX", 1, X, X, 0, false},
        {"GUILightDirButton", 0, N, N, 0, false},
        {"GUIambientSlider", 0, X, X, 0, false},
        {"GUIambientSlider", 1, X, X, 0, false},
        {"GUIshadowStepsize", 1, X, X, 0, false},
        {"GUIsoftShadow", 0, N, N, 0, false},
        {"GUI_lightShadowPrecalc", 0, X, X, 0, false},
        {"GUI_lightShadowPrecalc", 1, N, N, 0, false},
        {"GUIsmoothShadows", 1, N, N, 6, false},
        {"GUIocclusionLightBlend", 0, N, N, 0, false},
        {"GUICuttingView", 0, N, N, 0, false},
        {"GUICutWithPlane", 0, N, N, 0, false},
        {"GUICuttingPlaneNX", 1, X, X, 0, false},
        {"GUICuttingPlaneNormal", 0, N, N, 0, false},
        {"GUICuttingPlaneD", 0, X, X, 0, false},
        {"GUICutInsideSphere", 1, X, X, 0, false},
        {"GUICutInsideSphere", 2, X, X, 0, false},
        {"GUISphereRSlider", 1, X, X, 0, false},
        {"GUICuttingPlaneApply", 0, N, N, 0, false},
        {"GUI3DNoIpol", 0, N, N, 0, false},
        {"GUIstepsize", 0, N, N, 0, false},
        {"GUIstepsize", 1, X, X, 0, false},
        {"GUIstepsize", 2, N, N, 0, false},
        {"GUI3DTabs", 0, X, X, 0, false},
        {"GUInoipStandard", 1, N, N, 0, false},
        {"GUI3DNoLightmodel", 1, X, X, 0, false},
        {"GUIStepfuncIsoval", 1, N, N, 0, false},
        {"GUIStepfuncIsoval", 2, X, X, 0, false},
        {"GUIStepfuncIsovalSlider", 0, X, X, 0, false},
        {"GUI_isovalMulti2", 0, N, N, 5, false},
        {"GUI_isovalMulti2", 1, X, X, 0, false},
        {"GUI_isovalMulti2Slider", 0, X, X, 0, false},
        {"GUIEdgeDetectionToggle", 0, N, N, 5, false},
        {"GUIEdgeDetectionToggle", 1, N, N, 0, false},
        {"GUIedgeColor", 0, N, N, 0, false},
        {"GUIedgeColor", 1, N, N, 0, false},
        {"GUIToonshadeToggle", 1, N, N, 0, false},
        {"GUIpencilSketch", 1, N, N, 0, false},
        {"GUIpreshadingFH", 1, X, X, 0, false},
        {"GUIpreshadingFH", 2, X, X, 0, false},
        {"GUImaxipFaint", 1, X, X, 0, false},
        {"GUIrbsFaint", 1, N, N, 0, false},
        {"GUI_rbsGradDep", 0, X, X, 0, false},
        {"GUI_rbsAlphaCorrection", 1, X, X, 0, false},
        {"GUIpreshadingRBS", 2, X, X, 0, false},
        {"GUIicsDissolve", 1, N, N, 0, false},
        {"GUI_icsThickness", 1, X, X, 0, false},
        {"GUIISCIsovalSlider", 1, X, X, 0, false},
        {"GUI_icsMulti1", 0, N, N, 0, false},
        {"GUI_icsMulti1_thick", 1, X, X, 0, false},
        {"GUI_icsMulti3", 1, X, X, 0, false},
        {"GUI_icsAlphaCorrection", 0, N, N, 0, false},
        {"GUIpreshadingICS", 2, X, X, 0, false},
    };
    for (const Packing& p : packings) {
        GtkWidget* child = w(p.name);
        // Example: GUIvolDim at level 1 climbs to its alignment and reads how that alignment is
        // packed in its box.
        for (int i = 0; i < p.level; ++i) child = gtk_widget_get_parent(child);
        GtkWidget* box = gtk_widget_get_parent(child);
        // ASSERT, since child packing can only be read from a box.
        ASSERT_TRUE(GTK_IS_BOX(box)) << p.name << " level " << p.level;
        gboolean expand = FALSE, fill = FALSE;
        guint padding = 0;
        GtkPackType type = GTK_PACK_START;
        gtk_box_query_child_packing(GTK_BOX(box), child, &expand, &fill, &padding, &type);
        EXPECT_EQ(expand != FALSE, p.expand) << p.name << " level " << p.level;
        EXPECT_EQ(fill != FALSE, p.fill) << p.name << " level " << p.level;
        EXPECT_EQ(padding, p.padding) << p.name << " level " << p.level;
        // Only the progress row's box (GUIprogressBar at level 1) is packed from the end.
        EXPECT_EQ(type == GTK_PACK_END, p.at_end) << p.name << " level " << p.level;
        // Every box reached is non-homogeneous with spacing 0, so gaps come only from padding.
        EXPECT_FALSE(gtk_box_get_homogeneous(GTK_BOX(box))) << p.name;
        EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(box)), 0) << p.name;
    }

    // The size entry sits at the left, vertically centred, 5 pixels from every side.
    GtkAlignment* align = GTK_ALIGNMENT(w("alignment2"));
    // The alignment must be GUIvolDim's direct parent before its properties are read.
    ASSERT_EQ(gtk_widget_get_parent(w("GUIvolDim")), GTK_WIDGET(align));
    gfloat xa = -1, ya = -1, xs = -1, ys = -1;
    // xscale 0 keeps the entry at its natural width at the left, and yscale 1 lets it fill the
    // height; yalign 0.5 centres it.
    g_object_get(align, "xalign", &xa, "yalign", &ya, "xscale", &xs, "yscale", &ys, nullptr);
    EXPECT_EQ(xa, 0.0f);
    EXPECT_EQ(ya, 0.5f);
    EXPECT_EQ(xs, 0.0f);
    EXPECT_EQ(ys, 1.0f);
    guint top = 0, bottom = 0, left = 0, right = 0;
    gtk_alignment_get_padding(align, &top, &bottom, &left, &right);
    // With a sum of 20 and top and left both 5, bottom and right together must come to 10.
    EXPECT_EQ(top + bottom + left + right, 20u);
    EXPECT_EQ(top, 5u);
    EXPECT_EQ(left, 5u);
}

bool connected(GtkWidget* w, const char* signal, GCallback handler)
{
    // g_signal_lookup gives 0 for a signal the widget's type lacks, which counts as not connected.
    // Otherwise handlers are matched by signal id and function pointer together.
    const guint id = g_signal_lookup(signal, G_OBJECT_TYPE(w));
    return id != 0 && g_signal_handler_find(w, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_FUNC), id,
                                            0, nullptr, reinterpret_cast<gpointer>(handler), nullptr) != 0;
}

// A plain TEST with no panel window. It checks the toolkit itself and takes a FrameSnapshot, so
// the colour-dialog globals that the destroy handler writes are restored when the test ends.
TEST(PanelDialogs, BuildersMakeTheirDialogsUnshownWithTheirWidgetsAndSignals)
{
    ASSERT_TRUE(panel_test::toolkit_ready());
    panel_test::FrameSnapshot frame;

    GtkWidget* shot = create_GUIscreenshotDialog();
    // The screenshot chooser has an empty title, no parent window and the dialog type hint, and is
    // built as a save chooser that is not yet shown.
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shot)), "");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(shot)), nullptr);
    EXPECT_TRUE(gtk_window_get_destroy_with_parent(GTK_WINDOW(shot)));
    EXPECT_EQ(gtk_window_get_type_hint(GTK_WINDOW(shot)), GDK_WINDOW_TYPE_HINT_DIALOG);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(shot)), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_FALSE(gtk_widget_get_visible(shot));
    GtkWidget* action_area = lookup_widget(shot, "dialog_action_area1");
    // The names registered for the action area and the vbox must be the dialog's own built-in
    // parts.
    EXPECT_EQ(action_area, GTK_DIALOG(shot)->action_area);
    EXPECT_EQ(lookup_widget(shot, "dialog_vbox1"), GTK_DIALOG(shot)->vbox);
    EXPECT_TRUE(gtk_widget_get_visible(action_area));
    EXPECT_EQ(gtk_button_box_get_layout(GTK_BUTTON_BOX(action_area)), GTK_BUTTONBOX_END);
    struct Stock {
        const char* name;
        const char* stock;
        int response;
    } stock[] = {{"GUIscreenshot_CANCEL", "gtk-cancel", GTK_RESPONSE_CANCEL},
                 {"GUIscreenshot_OPEN", "gtk-open", GTK_RESPONSE_OK}};
    // Each stock button shows its stock id as its label, can be the default, is shown and gives
    // its response: Cancel gives GTK_RESPONSE_CANCEL and Open gives GTK_RESPONSE_OK.
    for (const Stock& b : stock) {
        GtkWidget* button = lookup_widget(shot, b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), b.stock);
        EXPECT_TRUE(gtk_button_get_use_stock(GTK_BUTTON(button))) << b.name;
        EXPECT_TRUE(gtk_widget_get_can_default(button)) << b.name;
        EXPECT_TRUE(gtk_widget_get_visible(button)) << b.name;
        EXPECT_EQ(gtk_dialog_get_response_for_widget(GTK_DIALOG(shot), button), b.response) << b.name;
    }
    // destroy and close both go to the same destroy handler.
    EXPECT_TRUE(connected(shot, "destroy", G_CALLBACK(on_GUIscreenshotDialog_destroy)));
    EXPECT_TRUE(connected(shot, "close", G_CALLBACK(on_GUIscreenshotDialog_destroy)));
    EXPECT_TRUE(connected(shot, "file-activated", G_CALLBACK(on_GUIscreenshotDialog_file_activated)));
    EXPECT_TRUE(connected(shot, "selection-changed", G_CALLBACK(on_GUIscreenshotDialog_selection_changed)));
    EXPECT_TRUE(connected(lookup_widget(shot, "GUIscreenshot_CANCEL"), "clicked",
                          G_CALLBACK(on_GUIscreenshot_CANCEL_clicked)));
    EXPECT_TRUE(connected(lookup_widget(shot, "GUIscreenshot_OPEN"), "clicked",
                          G_CALLBACK(on_GUIscreenshot_OPEN_clicked)));
    // The screenshot dialog is destroyed before the colour dialog is built.
    gtk_widget_destroy(shot);

    GtkWidget* colours = create_GUIcolorSel();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(colours)), "Select A Color");
    EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(colours)));
    EXPECT_TRUE(gtk_window_get_destroy_with_parent(GTK_WINDOW(colours)));
    EXPECT_EQ(gtk_window_get_type_hint(GTK_WINDOW(colours)), GDK_WINDOW_TYPE_HINT_DIALOG);
    EXPECT_FALSE(gtk_widget_get_visible(colours));
    // lookup_widget on the dialog's own name returns the dialog itself.
    EXPECT_EQ(lookup_widget(colours, "GUIcolorSel"), colours);
    GtkWidget* core = lookup_widget(colours, "GUIcolorSel_Core");
    ASSERT_TRUE(GTK_IS_COLOR_SELECTION(core));
    // The registered core must be the dialog's own colour selection, which has no opacity control.
    EXPECT_EQ(core, gtk_color_selection_dialog_get_color_selection(GTK_COLOR_SELECTION_DIALOG(colours)));
    EXPECT_TRUE(gtk_widget_get_visible(core));
    EXPECT_FALSE(gtk_color_selection_get_has_opacity_control(GTK_COLOR_SELECTION(core)));
    struct Button {
        const char* name;
        bool shown, sensitive;
    } buttons[] = {{"GUIcolorSel_OkButton", true, true},
                   {"GUIcolorSel_CancelButton", true, true},
                   {"help_button1", false, false}};
    // OK and Cancel are shown and sensitive; help_button1 is neither. All three can be the
    // default.
    for (const Button& b : buttons) {
        GtkWidget* button = lookup_widget(colours, b.name);
        ASSERT_TRUE(GTK_IS_BUTTON(button)) << b.name;
        EXPECT_EQ(gtk_widget_get_visible(button) != FALSE, b.shown) << b.name;
        EXPECT_EQ(gtk_widget_get_sensitive(button) != FALSE, b.sensitive) << b.name;
        EXPECT_TRUE(gtk_widget_get_can_default(button)) << b.name;
    }
    EXPECT_TRUE(connected(colours, "destroy", G_CALLBACK(on_GUIcolorSel_destroy)));
    EXPECT_TRUE(connected(colours, "close", G_CALLBACK(on_GUIcolorSel_close)));
    EXPECT_TRUE(connected(lookup_widget(colours, "GUIcolorSel_OkButton"), "clicked",
                          G_CALLBACK(on_GUIcolorSel_OkButton_clicked)));
    EXPECT_TRUE(connected(lookup_widget(colours, "GUIcolorSel_CancelButton"), "clicked",
                          G_CALLBACK(on_GUIcolorSel_CancelButton_clicked)));
    // This colour-changed handler is the one that choose() in the colour dialog test runs.
    EXPECT_TRUE(connected(core, "color-changed", G_CALLBACK(on_GUIcolorSel_Core_color_changed)));
    // Destroying a dialog that was never opened leaves no open-dialog state.
    colorsel_open = 1;
    // colorsel_open is set as an open dialog would leave it. The destroy handler must clear it and
    // colorsel_dialog even for a dialog that was never opened.
    gtk_widget_destroy(colours);
    panel_test::run_pending_events();
    EXPECT_EQ(colorsel_open, 0);
    EXPECT_EQ(colorsel_dialog, nullptr);
}

GtkWidget* find_label(GtkWidget* root, const std::string& text, int nth)
{
    // Depth-first search in container order that stops at the nth label whose text equals text.
    struct Search {
        const std::string& text;
        // Matches still to skip; nth 0 takes the first match.
        int left;
        GtkWidget* found;
        static void visit(GtkWidget* w, gpointer self_ptr)
        {
            auto* self = static_cast<Search*>(self_ptr);
            // Once a label is found, every later visit returns at once.
            if (self->found) return;
            // left-- compares before it decrements, so each matching label uses up one skip and
            // the label met when left is 0 is taken; with nth 2, the third match is returned.
            if (GTK_IS_LABEL(w) && self->text == gtk_label_get_text(GTK_LABEL(w)) && self->left-- == 0) {
                self->found = w;
                return;
            }
            // Buttons are not descended, so texts inside check, radio and plain buttons never
            // count as labels.
            if (GTK_IS_CONTAINER(w) && !GTK_IS_BUTTON(w))
                gtk_container_foreach(GTK_CONTAINER(w), visit, self);
        }
    } search{text, nth, nullptr};
    Search::visit(root, &search);
    return search.found;
}

// Plain labels: justification, extra space beside the text, and how each is
// packed in its row (labels take their natural size unless marked).
TEST_F(PanelLayout, LabelsAreJustifiedAndPackedAsMarked)
{
    // Marks labels placed in table cells, which have no box packing.
    constexpr int NOT_IN_BOX = -1;
    struct Label {
        const char* text;
        int nth;  // among labels of the same text, in window order
        GtkJustification justify;
        int xpad;
        bool expand, fill;
        int padding;  // NOT_IN_BOX for table cells
    } labels[] = {
        {"Load Volume:", 0, GTK_JUSTIFY_LEFT, 0, false, false, 5},
        {"arbitrary plane equation:\nnx*x + ny*y + nz*z +d = 0", 0, GTK_JUSTIFY_CENTER, 5, true, false, 3},
        {" nx:", 0, GTK_JUSTIFY_LEFT, 0, false, false, 0},
        {"MaxZ-1", 0, GTK_JUSTIFY_CENTER, 0, false, false, NOT_IN_BOX},
        {"MaxX-1", 0, GTK_JUSTIFY_CENTER, 0, false, false, NOT_IN_BOX},
        {"Max Dist", 0, GTK_JUSTIFY_LEFT, 0, false, false, NOT_IN_BOX},
        {"Set Lightcolor ", 0, GTK_JUSTIFY_LEFT, 0, true, true, 0},
        {"ambient factor    ", 0, GTK_JUSTIFY_LEFT, 1, false, false, 0},
        {"phong exponent", 0, GTK_JUSTIFY_LEFT, 1, false, false, 0},
        {"Stepsize for \nShadowcalculation: ", 0, GTK_JUSTIFY_LEFT, 0, false, false, 0},
        {"Additional Surfaces to blend with\n (\"Trilinear Interpolation\"-Mode only ):", 0,
         GTK_JUSTIFY_CENTER, 0, false, false, 0},
        {"Isovalue: ", 0, GTK_JUSTIFY_LEFT, 0, false, false, 0},
        {"Gradient dependency: ", 0, GTK_JUSTIFY_LEFT, 1, false, false, 0},
        {"Iso - Surface parameters:", 0, GTK_JUSTIFY_CENTER, 0, false, false, 0},
        {"Additional Surfaces to blend with:\n(\"Trilinear Interpolation\"-Mode only)", 0, GTK_JUSTIFY_CENTER,
         0, true, true, 0},
        {"\"Thickness\":", 0, GTK_JUSTIFY_LEFT, 0, true, true, 0},
        {"Isovalue: ", 4, GTK_JUSTIFY_LEFT, 0, true, true, 0},  // the first ICS surface row
        {"\"Thickness\":", 1, GTK_JUSTIFY_LEFT, 0, false, false, 0},
        {"Isovalue: ", 5, GTK_JUSTIFY_LEFT, 0, false, false, 0},
        {"(Trilinear Interp. only)", 0, GTK_JUSTIFY_LEFT, 0, false, false, 0},
    };
    for (const Label& l : labels) {
        // Example: "Isovalue: " with nth 4 skips the four on the First Hit page and finds the
        // first ICS surface row.
        GtkWidget* label = find_label(gui_window, l.text, l.nth);
        ASSERT_NE(label, nullptr) << l.text << " #" << l.nth;
        EXPECT_EQ(gtk_label_get_justify(GTK_LABEL(label)), l.justify) << l.text;
        // The -1 starting values make an unwritten result fail the comparisons.
        gint xpad = -1, ypad = -1;
        gtk_misc_get_padding(GTK_MISC(label), &xpad, &ypad);
        EXPECT_EQ(xpad, l.xpad) << l.text;
        // No listed label has vertical padding.
        EXPECT_EQ(ypad, 0) << l.text;
        GtkWidget* box = gtk_widget_get_parent(label);
        // Table cell labels are instead checked to be left-aligned and vertically centred in their
        // cells.
        if (l.padding == NOT_IN_BOX) {
            ASSERT_TRUE(GTK_IS_TABLE(box)) << l.text;
            gfloat xalign = -1, yalign = -1;
            gtk_misc_get_alignment(GTK_MISC(label), &xalign, &yalign);
            EXPECT_EQ(xalign, 0.0f) << l.text;
            EXPECT_EQ(yalign, 0.5f) << l.text;
            continue;
        }
        ASSERT_TRUE(GTK_IS_BOX(box)) << l.text;
        gboolean expand = FALSE, fill = FALSE;
        guint padding = 0;
        GtkPackType type = GTK_PACK_START;
        gtk_box_query_child_packing(GTK_BOX(box), label, &expand, &fill, &padding, &type);
        EXPECT_EQ(expand != FALSE, l.expand) << l.text << " #" << l.nth;
        EXPECT_EQ(fill != FALSE, l.fill) << l.text << " #" << l.nth;
        // padding is cast to int because the expected value is an int.
        EXPECT_EQ(static_cast<int>(padding), l.padding) << l.text << " #" << l.nth;
    }
    // "Set Lightcolor " is the one label checked for single-line mode.
    EXPECT_TRUE(gtk_label_get_single_line_mode(GTK_LABEL(find_label(gui_window, "Set Lightcolor ", 0))));
}

}  // namespace
