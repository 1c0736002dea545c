#include <string>
#include <vector>

#include "panel_fixture.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/occlusion.h"

namespace {

using panel_test::PanelTest;

// A 5 x 3 x 7 grid of density 1000 (occlusion 128), loaded as far as the
// panel's actions are concerned, with the window's progress bars in use.
// Each test starts without a volume, whatever an earlier test left, and ends
// without one.
class PanelActions : public PanelTest {
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        stop_occlusion_thread();
        release_derived_data();
        release_grid();
        volume_loaded = 0;
        progress_blur_data = w("GUIprogressBarSmoothenData");
        progress_blur_shadow = w("GUIprogressBarSmoothenShadow");
        progress_occlusion = w("GUIprogressBarShadow");
        progress_render = w("GUIprogressBar");
    }
    void TearDown() override
    {
        stop_occlusion_thread();
        release_derived_data();
        release_grid();
        volume_loaded = 0;
        PanelTest::TearDown();
    }
    static void load_grid()
    {
        const uint32_t dx = 5, dy = 3, dz = 7;
        auto* grid = new VoxelWord[dx * dy * dz];
        for (uint32_t i = 0; i < dx * dy * dz; ++i) grid[i] = 1000u | (128u << 16);
        replace_grid(grid, dx, dy, dz);
        ASSERT_TRUE(ensure_tf_tables());
        volume_loaded = 1;
        compute_gradients();
        build_mipmap();
    }
    static void click(const char* name) { gtk_button_clicked(GTK_BUTTON(w(name))); }
    static uint32_t density(uint32_t x, uint32_t y, uint32_t z)
    {
        return volume[voxel_index(x, y, z)] & 0xfff;
    }
};

TEST_F(PanelActions, ActionsWithoutAVolumeDoNothing)
{
    refresh = 0;
    testing::internal::CaptureStdout();
    click("GUIsmoothData");
    click("GUIsmoothShadows");
    click("GUI_lightShadowPrecalc");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "calculating occlusion\n");
    EXPECT_EQ(refresh.load(), 0);
    EXPECT_EQ(occlusion_thread, nullptr);
}

TEST_F(PanelActions, BlurDataShowsItsStepsOnTheBarAndEndsEmpty)
{
    load_grid();
    std::vector<double> fractions;
    g_signal_connect(w("GUIprogressBarSmoothenData"), "notify::fraction",
                     G_CALLBACK(+[](GObject* bar, GParamSpec*, gpointer seen) {
                         static_cast<std::vector<double>*>(seen)->push_back(
                             gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)));
                     }),
                     &fractions);
    refresh = 0;
    testing::internal::CaptureStdout();
    click("GUIsmoothData");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("smooth data finished"), std::string::npos);
    EXPECT_EQ(refresh.load(), 1);
    ASSERT_GE(fractions.size(), 4u);
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 0.0);
    EXPECT_DOUBLE_EQ(fractions[fractions.size() - 3], 0.85);
    EXPECT_DOUBLE_EQ(fractions[fractions.size() - 2], 0.9);
    // Every voxel lies within two layers of a face of a 5 x 3 x 7 grid.
    for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(density(x, 1, 3), 0u);
}

// A data action that pumps the toolkit lets the user press the other action
// buttons; each of them refuses to start while the first one runs.
TEST_F(PanelActions, DataActionsRefuseToStartInsideAnotherOne)
{
    load_grid();
    cut_plane = {{1.0f, 0.0f, 0.0f}, -2.5f};
    cut_shape = 1;
    struct Attempt {
        const char* button;
        const char* message;
    };
    static const Attempt attempts[] = {
        {"GUICuttingPlaneApply", "Apply Cut refused: another data operation is still running"},
        {"GUIsmoothShadows", "Blur Shadows refused: another data operation is still running"},
        {"GUI_lightShadowPrecalc",
         "Precalculate Occlusions refused: another data operation is still running"},
        {"GUIsmoothData", "Blur Data refused: another data operation is still running"},
    };
    // The presses come in the first pump of Blur Shadows: nothing else is
    // pending then, and the source outranks the toolkit's own idle work.
    panel_test::run_pending_events();
    static bool pressed = false;
    pressed = false;
    const guint source = g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer) -> gboolean {
            pressed = true;
            for (const Attempt& a : attempts)
                gtk_button_clicked(GTK_BUTTON(lookup_widget(gui_window, a.button)));
            return FALSE;
        },
        nullptr, nullptr);
    testing::internal::CaptureStdout();
    click("GUIsmoothShadows");
    const std::string out = testing::internal::GetCapturedStdout();
    if (!pressed) g_source_remove(source);
    ASSERT_TRUE(pressed) << "Blur Shadows pumped the toolkit";
    for (const Attempt& a : attempts)
        EXPECT_NE(out.find(a.message), std::string::npos) << a.button << "\n" << out;
    EXPECT_EQ(out.find("started shadow-calc thread"), std::string::npos) << out;
    EXPECT_EQ(occlusion_thread, nullptr);
    // The cut did not happen: the densities are untouched by Blur Shadows.
    EXPECT_EQ(density(0, 1, 3), 1000u);

    // Once the first action has ended the others run again.
    click("GUICuttingPlaneApply");
    EXPECT_EQ(density(1, 1, 3), 0u);
    EXPECT_EQ(density(2, 1, 3), 1000u);
}

TEST_F(PanelActions, ApplyCutClearsTheChosenSideAndRebuilds)
{
    struct Case {
        bool sphere;
        bool outside;
        uint32_t x_cleared, x_kept;
    } cases[] = {
        {false, false, 1, 2},  // plane x + 0.5 - 2.5 < 0: x = 0, 1 go
        {true, false, 4, 2},   // sphere around (4.5, 1.5, 3.5), r^2 1: inside goes
        {true, true, 0, 4},    // outside goes
    };
    for (const Case& c : cases) {
        load_grid();
        cut_plane = {{1.0f, 0.0f, 0.0f}, -2.5f};
        cut_sphere = {{4.5f, 1.5f, 3.5f}, 1.0f};
        set_active(c.sphere ? "GUICutWithSphere" : "GUICutWithPlane", true);
        set_active(c.outside ? "GUICutOutsideSphere" : "GUICutInsideSphere", true);
        refresh = 0;
        click("GUICuttingPlaneApply");
        EXPECT_EQ(density(c.x_cleared, 1, 3), 0u) << c.sphere << c.outside;
        EXPECT_EQ(density(c.x_kept, 1, 3), 1000u) << c.sphere << c.outside;
        EXPECT_EQ(volume[voxel_index(c.x_cleared, 1, 3)] >> 16, 128u) << "occlusion kept";
        EXPECT_EQ(refresh.load(), 1);
        ASSERT_NE(gradients, nullptr);
        ASSERT_NE(mipmap, nullptr);
    }
}

TEST_F(PanelActions, PrecalculateStartsTheWorkerAndShadowSettingsStopIt)
{
    load_grid();
    testing::internal::CaptureStdout();
    click("GUI_lightShadowPrecalc");
    stop_occlusion_thread();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("calculating occlusion\n"), std::string::npos);
    EXPECT_NE(out.find("started shadow-calc thread"), std::string::npos);
    EXPECT_NE(out.find("set thread-start call"), std::string::npos);
    EXPECT_EQ(occlusion_abort.load(), 0);

    set_active("GUIhardShadow", true);
    EXPECT_EQ(shadow_type.load(), 2);
    set_active("GUIsoftShadow", true);
    EXPECT_EQ(shadow_type.load(), 1);
    shadow_type = 2;
    set_active("GUIsoftShadow", true);  // already selected: nothing runs
    EXPECT_EQ(shadow_type.load(), 2);

    refresh = 0;
    set_value("GUIshadowStepsize", 2.5);
    EXPECT_FLOAT_EQ(shadow_stepsize, 2.5f);
    EXPECT_EQ(refresh.load(), 0);
}

}  // namespace
