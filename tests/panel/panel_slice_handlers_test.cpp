/*
 * Drives the slice controls of the panel and checks the slice settings they write, with the grid
 * extents fixed at 7 × 101 × 5 so that slider fractions turn into known indices. Each test sets a
 * control through the toolkit's own calls, so the program's handlers run as they would for a user.
 * The checks then read the shared globals those handlers write: slice indices, orientation, render
 * mode, refresh count, plane normal and zoom.
 */
#include <cmath>

#include "panel_fixture.h"
#include "volume/grid.h"

namespace {

using panel_test::PanelTest;

// Slice handlers read only the extents, so a test sets them without a grid.
class SliceHandlers : public PanelTest {
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The extents are global, so they are saved here and put back in TearDown; otherwise the
        // next test would inherit 7 × 101 × 5.
        saved_[0] = dim_x, saved_[1] = dim_y, saved_[2] = dim_z;
        DataWriteScope write{TracedData::grid};
        // Extents are changed only inside a write scope on the grid data, as the restore in
        // TearDown also does.
        set_extents(write, 7, 101, 5);
    }
    void TearDown() override
    {
        {
            DataWriteScope write{TracedData::grid};
            set_extents(write, saved_[0], saved_[1], saved_[2]);
        }
        PanelTest::TearDown();
    }
    // Sets the camera's forward vector. The switch tests derive the plane normal from it.
    static void look_along(float x, float y, float z) { ifor[0] = x, ifor[1] = y, ifor[2] = z; }

  private:
    uint32_t saved_[3] = {};
};

TEST_F(SliceHandlers, AxisSlidersSetTheSliceIndex)
{
    struct Case {
        const char* slider;
        double value;
        uint32_t* index;
        uint32_t expected;
        // True only for the XY slider: its change also makes XY the selected slices and
        // orientation 0.
        bool selects_xy;
    } cases[] = {
        {"GUIsliderXZ", 0.505, &slice_y, 50, false}, {"GUIsliderXZ", 1.0, &slice_y, 100, false},
        {"GUIsliderYZ", 0.99, &slice_x, 5, false},   {"GUIsliderYZ", 0.0, &slice_x, 0, false},
        {"GUIsliderXY", 0.75, &slice_z, 3, true},    {"GUIsliderXY", 0.1, &slice_z, 0, true},
    };
    // The expected indices fit the slider fraction times (extent − 1), rounded down. For example,
    // 0.505 × 100 gives 50, 0.99 × 6 gives 5, and 0.1 × 4 gives 0.
    for (const Case& c : cases) {
        set_active("GUIsliceXZ", true);
        // Reset before every case, so the checks prove each change sets mode 12 and asks for
        // exactly one redraw.
        render_mode = 4;
        refresh = 0;
        set_value(c.slider, c.value);
        EXPECT_EQ(*c.index, c.expected) << c.slider << " " << c.value;
        EXPECT_EQ(render_mode, 12) << c.slider;
        EXPECT_EQ(refresh.load(), 1) << c.slider;
        // Only the XY slider selects its slices when its value changes without focus.
        EXPECT_EQ(active("GUIsliceXY"), c.selects_xy) << c.slider;
        // The XZ radio stays selected for the other sliders, so they keep orientation 1.
        EXPECT_EQ(slice_orientation, c.selects_xy ? 0 : 1) << c.slider;
    }
}

TEST_F(SliceHandlers, FocusingASliderShowsItsSlices)
{
    struct Case {
        const char* slider;
        const char* radio;
        int32_t orientation;
    } cases[] = {
        {"GUIsliderYZ", "GUIsliceYZ", 2}, {"GUIsliderXZ", "GUIsliceXZ", 1}, {"GUIsliderXY", "GUIsliceXY", 0}};
    for (const Case& c : cases) {
        render_mode = 2;
        gtk_widget_grab_focus(w(c.slider));
        EXPECT_TRUE(active(c.radio)) << c.slider;
        EXPECT_EQ(slice_orientation, c.orientation) << c.slider;
        EXPECT_EQ(render_mode, 12) << c.slider;
    }
    // Already selected: the mode is set, but nothing asks for a redraw.
    ASSERT_TRUE(active("GUIsliceXY"));
    // XY is already selected after the loop, so this focus only re-sets the mode.
    render_mode = 2;
    refresh = 0;
    gtk_widget_grab_focus(w("GUIsliderXY"));
    EXPECT_EQ(render_mode, 12);
    EXPECT_EQ(refresh.load(), 0);
}

TEST_F(SliceHandlers, PlaneDistanceRedrawsOnMultiplesOfFive)
{
    // Negative distances need a range below zero, or the spin would clamp them.
    gtk_spin_button_set_range(GTK_SPIN_BUTTON(w("GUIsliceD")), -50, 50);
    set_active("GUIslice3D", true);
    struct Case {
        double d;
        int refresh;
    } cases[] = {{7, 0}, {10, 1}, {0, 1}, {-5, 1}, {-7, 0}, {-9.5, 0}, {4.9, 0}};
    for (const Case& c : cases) {
        refresh = 0;
        set_spin("GUIsliceD", c.d);
        EXPECT_FLOAT_EQ(slice_plane_d, static_cast<float>(c.d));
        EXPECT_EQ(refresh.load(), c.refresh) << c.d;
        EXPECT_EQ(slice_orientation, 3);
    }
}

TEST_F(SliceHandlers, ZoomSliderMapsToThreeUpTo1024)
{
    struct Case {
        double v;
        // The cases fit the value times 1024 with a floor of 3: 0.5 gives 512, while 0.001 gives
        // about 1 and so 3.
        float zoom;
    } cases[] = {{0.0, 3.0f}, {1.0, 1024.0f}, {0.5, 512.0f}, {0.001, 3.0f}};
    for (const Case& c : cases) {
        set_value("GUIsliderZoom", c.v);
        EXPECT_FLOAT_EQ(slice_zoom, c.zoom) << c.v;
        EXPECT_EQ(render_mode, 12);
    }
}

TEST_F(SliceHandlers, NormalSpinsNormaliseAndNormalizeShowsTheNormalInUse)
{
    // Setting NY to 1 makes the normal (1, 1, 0). Normalising it gives 1/√2 ≈ 0.7071 for both
    // parts.
    slice_normal[0] = 1.0f, slice_normal[1] = 0.0f, slice_normal[2] = 0.0f;
    set_spin("GUIsliceNY", 1.0);
    EXPECT_NEAR(slice_normal[0], 0.70710677f, 1e-6f);
    EXPECT_NEAR(slice_normal[1], 0.70710677f, 1e-6f);
    EXPECT_EQ(slice_normal[2], 0.0f);
    EXPECT_TRUE(active("GUIslice3D"));
    EXPECT_EQ(slice_orientation, 3);

    gtk_button_clicked(GTK_BUTTON(w("GUInorm3D")));
    EXPECT_NEAR(spin("GUIsliceNX"), 0.70710677, 1e-6);
    EXPECT_NEAR(spin("GUIsliceNY"), 0.70710677, 1e-6);
    EXPECT_EQ(spin("GUIsliceNZ"), 0.0);
    // The entry shows two decimals, so 0.7071 appears as 0.71.
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("GUIsliceNX"))), "0.71");
}

TEST_F(SliceHandlers, SwitchOnWithAxisSlicesGivesThePlaneAlongTheCamera)
{
    // (0, 3, −4) has length 5, so the plane normal becomes (0, 0.6, −0.8). The switch itself is
    // turned back off and only chooses the plane.
    look_along(0.0f, 3.0f, -4.0f);
    set_active("GUIswitch3D", true);
    EXPECT_FALSE(active("GUIswitch3D"));
    EXPECT_TRUE(active("GUIslice3D"));
    EXPECT_EQ(slice_orientation, 3);
    EXPECT_EQ(render_mode, 12);
    EXPECT_NEAR(slice_normal[0], 0.0f, 1e-6f);
    EXPECT_NEAR(slice_normal[1], 0.6f, 1e-6f);
    EXPECT_NEAR(slice_normal[2], -0.8f, 1e-6f);
    EXPECT_NEAR(spin("GUIsliceNY"), 0.6, 1e-6);
    EXPECT_NEAR(spin("GUIsliceNZ"), -0.8, 1e-6);

    // With the plane already chosen the switch shows the 3D view.
    set_active("GUIswitch3D", true);
    // The second press finds the 3D plane chosen, so the switch stays on and render mode 0 shows
    // the 3D view.
    EXPECT_TRUE(active("GUIswitch3D"));
    EXPECT_EQ(render_mode, 0);
}

TEST_F(SliceHandlers, AxisSlicesChosenWhileIn3DViewWhenTheNormalDoesNotMove)
{
    set_active("GUIslice3D", true);
    set_active("GUIswitch3D", true);
    ASSERT_EQ(render_mode, 0);
    // The camera looks along the plane normal the spins show: switching the
    // 3D view off changes no spin, so the first click selects XZ.
    look_along(1.0f, 0.0f, 0.0f);
    // With the normal equal to the camera direction, leaving the 3D view changes no spin. A single
    // XZ click is then enough.
    slice_normal[0] = 1.0f, slice_normal[1] = 0.0f, slice_normal[2] = 0.0f;
    set_active("GUIsliceXZ", true);
    EXPECT_TRUE(active("GUIsliceXZ"));
    EXPECT_FALSE(active("GUIswitch3D"));
    EXPECT_EQ(slice_orientation, 1);
    EXPECT_EQ(render_mode, 12);
}

TEST_F(SliceHandlers, DegenerateCameraDirectionKeepsThePlaneNormal)
{
    set_active("GUIslice3D", true);
    slice_normal[0] = 0.0f, slice_normal[1] = 1.0f, slice_normal[2] = 0.0f;
    // This direction has a length of about 0.00017, too small to use as a normal, so the earlier
    // normal (0, 1, 0) is kept.
    look_along(0.0001f, -0.0001f, 0.0001f);
    set_active("GUIswitch3D", true);
    set_active("GUIswitch3D", false);
    EXPECT_EQ(slice_normal[0], 0.0f);
    EXPECT_EQ(slice_normal[1], 1.0f);
    EXPECT_EQ(slice_normal[2], 0.0f);
    EXPECT_EQ(render_mode, 12);
}

TEST_F(SliceHandlers, SliceChecksWriteTheirSettings)
{
    set_active("GUIsliceUsetf", true);
    EXPECT_EQ(slice_use_tf, 1);
    set_active("GUIsliceFilter", false);
    EXPECT_EQ(slice_filter, 0);
    // Starting from 1 shows that unchecking really writes 0, not just a default.
    slice_recenter = 1;
    set_active("GUIsliceRecenter", false);
    EXPECT_EQ(slice_recenter, 0);
    set_active("GUIsliceRecenter", true);
    EXPECT_EQ(slice_recenter, 1);
}

}  // namespace
