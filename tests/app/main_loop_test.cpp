#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "viewer_harness.h"

namespace {

using harness::BORDER;
using harness::probe_density;

std::string probe_file()
{
    static const std::string path =
        harness::write_bytes("probe.dat", harness::dat_bytes(5, 3, 7, probe_density));
    return path;
}

class MainLoop : public ::testing::Test {
  protected:
    void SetUp() override { harness::reset_program(); }
    void TearDown() override { harness::restore_program(); }

    GtkWidget* time_entry = nullptr;

    // Loads the probe and draws one 3D preview, so its refinement is due; the
    // render-time entry is marked so that only a refinement's report changes it.
    void preview_with_refinement_due()
    {
        ASSERT_TRUE(harness::choose_volume(probe_file(), 5 + 2 * BORDER));
        render_mode = 0;
        refresh = 1;
        main_loop_iteration();
        ASSERT_EQ(refine_pending, 1);
        time_entry = lookup_widget(gui_window, "GUIrendertime");
        gtk_entry_set_text(GTK_ENTRY(time_entry), "untouched");
    }
};

// Compares the window with the XY slice slice_z of the probe volume, sampled
// nearest: the slice camera puts the volume centre at the image centre with
// slice_zoom voxels across the image's shorter side, x growing to the right
// and y upwards. Returns the number of pixels compared.
int check_xy_slice()
{
    const double w = render_image.width;
    const double h = render_image.height;
    const double m = std::min(w, h);
    const double zoom = slice_zoom;
    int checked = 0;
    for (uint32_t row = 0; row < render_image.height; ++row) {
        for (uint32_t col = 0; col < render_image.width; ++col) {
            const double u = dim_x / 2 + zoom * ((col - w / 2) / m);
            const double v = dim_y / 2 + zoom * ((h / 2 - row) / m);
            const double fu = u - std::floor(u);
            const double fv = v - std::floor(v);
            if (fu < 0.1 || fu > 0.9 || fv < 0.1 || fv > 0.9) continue;  // too near a voxel edge to call
            const uint32_t shown = harness::screen_pixel(col, row);
            if (u < 0 || v < 0 || u >= dim_x || v >= dim_y) {
                EXPECT_EQ(shown, 0u) << col << "," << row;
                continue;
            }
            const uint32_t gx = static_cast<uint32_t>(u);
            const uint32_t gy = static_cast<uint32_t>(v);
            const bool inner = gx >= BORDER && gx < 5 + BORDER && gy >= BORDER && gy < 3 + BORDER &&
                               slice_z >= BORDER && slice_z < 7 + BORDER;
            const uint32_t density = inner ? probe_density(gx - BORDER, gy - BORDER, slice_z - BORDER) : 0;
            EXPECT_EQ(shown, tf_colors[density] & 0xffffff)
                << "pixel " << col << "," << row << " voxel " << gx << "," << gy << "," << slice_z;
            if (shown != (tf_colors[density] & 0xffffff)) return -1;
            ++checked;
        }
    }
    return checked;
}

TEST_F(MainLoop, BeforeAnyLoadTheFirstIterationClearsRefreshAndDrawsNothing)
{
    render_image.color[0] = 0x123456;
    render_image.color[render_image.width * render_image.height - 1] = 0x654321;
    ASSERT_EQ(refresh, 1);
    main_loop_iteration();
    EXPECT_EQ(refresh, 0);
    EXPECT_EQ(refine_pending, 0);
    EXPECT_EQ(render_image.color[0], 0u);
    EXPECT_EQ(render_image.color[render_image.width * render_image.height - 1], 0u);
    EXPECT_EQ(volume_loaded, 0);
}

TEST_F(MainLoop, ForwardComponentsAreKeptAwayFromZero)
{
    struct Case {
        float in;
        float out;
    };
    const Case cases[] = {{0.0f, 0.0001f},     {-0.0f, 0.0001f},   {-0.00005f, -0.0001f},
                          {0.00005f, 0.0001f}, {0.0001f, 0.0001f}, {-0.0001f, -0.0001f},
                          {-0.7f, -0.7f}};
    for (const Case& c : cases) {
        ifor[0] = c.in;
        ifor[1] = 0.5f;
        ifor[2] = c.in;
        main_loop_iteration();
        EXPECT_EQ(ifor[0], c.out) << c.in;
        EXPECT_EQ(ifor[1], 0.5f);
        EXPECT_EQ(ifor[2], c.out) << c.in;
    }
}

TEST_F(MainLoop, RenderTimeText)
{
    struct Case {
        uint32_t ms;
        const char* text;
    };
    const Case cases[] = {{1234, "     1.23 sec"},
                          {0, "     0.00 sec"},
                          {5, "     0.01 sec"},
                          {98765, "    98.77 sec"},
                          // 0.015 and 0.045 lie just below the halfway point in double precision
                          // (0.0149999..., 0.0449999...), but just above it in single precision.
                          {15, "     0.01 sec"},
                          {45, "     0.04 sec"}};
    for (const Case& c : cases) {
        char text[15];
        format_render_time(c.ms, text);
        EXPECT_STREQ(text, c.text);
    }
}

// /proc files report a length of 0 but hold text whose first bytes, read as
// extents, promise terabytes. Chosen in the panel they are refused with a
// line, and the volume in use stays (under AddressSanitizer: with no write
// past a buffer).
TEST_F(MainLoop, ProcFileChosenInThePanelIsRefusedAndTheVolumeStays)
{
    const std::string path = probe_file();
    ASSERT_TRUE(harness::choose_volume(path, 5 + 2 * BORDER));
    ASSERT_TRUE(harness::step_until([] { return refresh == 0; }));
    const VoxelWord* grid = volume;
    const std::string dims = gtk_entry_get_text(GTK_ENTRY(lookup_widget(gui_window, "GUIvolDim")));

    GtkWidget* chooser = lookup_widget(gui_window, "GUIloadvolume");
    static std::string offered;
    offered.clear();
    const gulong handler =
        g_signal_connect(chooser, "selection-changed", G_CALLBACK(+[](GtkFileChooser* c, gpointer) {
                             gchar* name = gtk_file_chooser_get_filename(c);
                             // The first /proc name; the put-back reports the probe later.
                             if (name && offered.empty() && std::strncmp(name, "/proc/", 6) == 0)
                                 offered = name;
                             g_free(name);
                         }),
                         nullptr);
    testing::internal::CaptureStdout();
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), "/proc/self/status");
    // The load runs in the iteration whose pump reported the choice.
    const bool reported =
        harness::step_until([] { return !offered.empty() && volume_file_chosen == 0; }, 60000);
    harness::step(3);
    std::string out = testing::internal::GetCapturedStdout();
    g_signal_handler_disconnect(chooser, handler);
    ASSERT_TRUE(reported) << out;
    EXPECT_NE(out.find("error in file " + offered + ": "), std::string::npos) << out;
    EXPECT_NE(out.find(offered + " was not loaded; the previous volume stays"), std::string::npos) << out;

    // The same through the loop's load function with another /proc file.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_volume_file("/proc/cpuinfo"));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("error in file /proc/cpuinfo: "), std::string::npos) << out;

    EXPECT_EQ(volume, grid);
    EXPECT_EQ(dim_x, 5 + 2 * BORDER);
    EXPECT_EQ(path, volume_filename);
    EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(lookup_widget(gui_window, "GUIvolDim"))), dims);
    EXPECT_NE(gradients, nullptr);
}

TEST_F(MainLoop, ChosenVolumeLoadsAndItsXYSliceShowsTheDensities)
{
    const std::string path = probe_file();
    ASSERT_TRUE(harness::choose_volume(path, 5 + 2 * BORDER));
    EXPECT_EQ(dim_y, 3 + 2 * BORDER);
    EXPECT_EQ(dim_z, 7 + 2 * BORDER);
    EXPECT_EQ(volume_file_chosen, 0);
    EXPECT_EQ(render_mode, 12);
    EXPECT_EQ(slice_orientation, 0);
    EXPECT_EQ(slice_z, dim_z / 2);
    // 9^2 + 7^2 + 11^2 = 251.
    EXPECT_FLOAT_EQ(volume_diagonal, std::sqrt(251.0f));
    EXPECT_FLOAT_EQ(volume_diagonal_sq, 251.0f);
    ASSERT_NE(gradients, nullptr);
    ASSERT_NE(mipmap, nullptr);
    // Occlusion reset to 128 for every voxel.
    EXPECT_EQ(voxel_occlusion(volume[voxel_index(4, 3, 5)]), 128u);

    std::set<uint32_t> colours;
    for (uint32_t i = 0; i < 105; ++i) colours.insert(tf_colors[600 + 30 * i]);
    ASSERT_EQ(colours.size(), 105u) << "the probe needs one colour per voxel";

    // Nearest sampling: each pixel shows the voxel it falls in.
    slice_filter = 0;
    refresh = 1;
    ASSERT_TRUE(harness::step_until([] { return refresh == 0; }));

    EXPECT_GT(check_xy_slice(), 20);

    // Page Up shows the next slice.
    const uint32_t before = slice_z;
    harness::Poll().key(SDLK_PAGEUP).apply();
    EXPECT_EQ(slice_z, before + 1);
    ASSERT_TRUE(harness::step_until([] { return refresh == 0; }));
    EXPECT_GT(check_xy_slice(), 20);
}

TEST_F(MainLoop, CuttingGeometryFollowsTheLoadedDiagonal)
{
    ASSERT_TRUE(harness::choose_volume(probe_file(), 5 + 2 * BORDER));
    const float d = std::sqrt(251.0f);
    // The panel starts with the plane slider at 0, the sphere at 0 and its radius at 0.3.
    EXPECT_NEAR(cut_plane.d, -0.5f * d, 1e-4f);
    EXPECT_EQ(cut_sphere.center[0], 0.0f);
    EXPECT_NEAR(cut_sphere.radius_sq, (0.3f * d) * (0.3f * d), 1e-3f);
}

TEST_F(MainLoop, RefusedFilesChangeNothing)
{
    ASSERT_TRUE(harness::choose_volume(probe_file(), 5 + 2 * BORDER));
    harness::step(3);

    std::vector<uint8_t> truncated = harness::dat_bytes(5, 3, 7, probe_density);
    truncated.resize(truncated.size() - 11);
    std::vector<uint8_t> too_dense =
        harness::dat_bytes(2, 2, 2, [](uint32_t, uint32_t, uint32_t) { return 5000; });
    struct Case {
        std::string path;
    };
    const Case cases[] = {
        {harness::temp_path("missing.dat")},
        {harness::write_bytes("truncated.dat", truncated)},
        {harness::write_bytes("too_dense.dat", too_dense)},
        {harness::write_bytes("header_only.kvx", {1, 2, 3})},
        {harness::write_bytes("empty.VOX", {})},
    };
    for (const Case& c : cases) {
        const VoxelWord* grid = volume;
        const Gradient* grads = gradients;
        const uint32_t dims[3] = {dim_x, dim_y, dim_z};
        const float pos[3] = {ipos[0], ipos[1], ipos[2]};
        const float diagonal = volume_diagonal;
        const uint32_t z = slice_z;
        const std::string name = volume_filename;
        const VoxelWord probe = volume[voxel_index(3, 3, 4)];
        refresh = 1;
        refine_pending = 1;
        render_mode = 4;

        testing::internal::CaptureStdout();
        EXPECT_FALSE(load_volume_file(c.path.c_str()));
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_NE(out.find(c.path + " was not loaded; the previous volume stays"), std::string::npos) << out;
        EXPECT_EQ(volume, grid) << c.path;
        EXPECT_EQ(gradients, grads);
        EXPECT_EQ(volume[voxel_index(3, 3, 4)], probe);
        EXPECT_EQ(dim_x, dims[0]);
        EXPECT_EQ(dim_y, dims[1]);
        EXPECT_EQ(dim_z, dims[2]);
        EXPECT_EQ(volume_diagonal, diagonal);
        EXPECT_EQ(std::memcmp(pos, ipos, sizeof pos), 0);
        EXPECT_EQ(slice_z, z);
        EXPECT_EQ(render_mode, 4);
        EXPECT_EQ(name, volume_filename);
        EXPECT_EQ(volume_loaded, 1);
        render_mode = 12;
    }
}

TEST_F(MainLoop, RefusedChoicePutsTheLoadedNameBackWithoutReloading)
{
    ASSERT_TRUE(harness::choose_volume(probe_file(), 5 + 2 * BORDER));
    harness::step(3);
    const std::string bad = harness::write_bytes("bad.dat", {7, 0});
    GtkWidget* chooser = lookup_widget(gui_window, "GUIloadvolume");
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), bad.c_str());
    ASSERT_TRUE(harness::step_until([&] {
        gchar* n = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        const bool back = n && probe_file() == n;
        g_free(n);
        return back && volume_file_chosen == 0;
    }));
    // The put-back is not taken for a new choice: nothing is loaded again.
    const VoxelWord* grid = volume;
    harness::step(50);
    EXPECT_EQ(volume, grid);
    EXPECT_EQ(volume_file_chosen, 0);
    EXPECT_EQ(probe_file(), volume_filename);
}

// The chooser losing its file is reported like any change; the loop then
// shows the volume in use again and loads nothing.
TEST_F(MainLoop, ChooserLeftWithoutAFilePutsTheLoadedNameBackWithoutReloading)
{
    ASSERT_TRUE(harness::choose_volume(probe_file(), 5 + 2 * BORDER));
    harness::step(3);
    GtkWidget* chooser = lookup_widget(gui_window, "GUIloadvolume");
    const VoxelWord* grid = volume;
    testing::internal::CaptureStdout();
    gtk_file_chooser_unselect_all(GTK_FILE_CHOOSER(chooser));
    const bool back = harness::step_until([&] {
        gchar* n = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        const bool shown = n && probe_file() == n;
        g_free(n);
        return shown && volume_file_chosen == 0;
    });
    harness::step(30);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(back) << "the chooser shows the loaded volume again";
    EXPECT_EQ(volume, grid);
    EXPECT_EQ(volume_file_chosen, 0);
    EXPECT_EQ(out.find(probe_file()), std::string::npos) << "loaded again:\n" << out;
}

// Setting a name reports no file first and the name later: the choice is
// loaded once, and the previous name is not put back over it. The load
// sequence runs here between the two reports, as the loop does when its pump
// returns before the chooser has read the folder.
TEST_F(MainLoop, ChosenFileIsLoadedOnceThoughItsFirstReportIsOfNoFile)
{
    ASSERT_TRUE(harness::choose_volume(probe_file(), 5 + 2 * BORDER));
    harness::step(3);
    const std::string wide = harness::write_bytes("wide.dat", harness::dat_bytes(6, 3, 7, probe_density));
    GtkWidget* chooser = lookup_widget(gui_window, "GUIloadvolume");
    testing::internal::CaptureStdout();
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), wide.c_str());
    EXPECT_EQ(volume_file_chosen, 1) << "the report of no file";
    load_chosen_volume();
    const bool loaded =
        harness::step_until([&] { return dim_x == 6 + 2 * BORDER && wide == volume_filename; });
    harness::step(30);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << out;
    size_t loads = 0;
    for (size_t at = out.find(wide + "\n"); at != std::string::npos; at = out.find(wide + "\n", at + 1))
        ++loads;
    EXPECT_EQ(loads, 1u) << out;
    EXPECT_EQ(wide, volume_filename);
}

TEST_F(MainLoop, OverlongNameIsRefused)
{
    const std::string name = "/tmp/" + std::string(VOLUME_FILENAME_SIZE, 'a') + ".dat";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_volume_file(name.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("too long"), std::string::npos);
    EXPECT_EQ(volume_loaded, 0);
    EXPECT_EQ(volume_filename[VOLUME_FILENAME_SIZE - 1], '\0');
}

TEST_F(MainLoop, ThreeDimensionalPreviewLeavesARefinementDue)
{
    ASSERT_TRUE(harness::choose_volume(probe_file(), 5 + 2 * BORDER));
    harness::step(2);
    EXPECT_EQ(refine_pending, 0) << "the slice view is never refined";
    render_mode = 4;
    refresh = 1;
    main_loop_iteration();
    EXPECT_EQ(refresh, 0);
    EXPECT_EQ(refine_pending, 1);
}

TEST_F(MainLoop, CuttingViewIsNeverPaintedOverByAPendingRefinement)
{
    ASSERT_NO_FATAL_FAILURE(preview_with_refinement_due());

    cutting_view_mode = 10;
    refresh = 1;
    main_loop_iteration();
    std::vector<uint32_t> shown;
    for (uint32_t y = 0; y < render_image.height; ++y)
        for (uint32_t x = 0; x < render_image.width; ++x) shown.push_back(harness::screen_pixel(x, y));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](uint32_t p) { return p != 0; }))
        << "the cutting view shows the volume box";
    harness::step(20);
    EXPECT_EQ(refine_pending, 1);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(time_entry)), "untouched");
    size_t changed = 0;
    for (uint32_t y = 0, i = 0; y < render_image.height; ++y)
        for (uint32_t x = 0; x < render_image.width; ++x, ++i)
            changed += harness::screen_pixel(x, y) != shown[i];
    EXPECT_EQ(changed, 0u) << "pixels drawn over the cutting view";

    // Back to the normal view, the refinement runs and reports its time.
    cutting_view_mode = 0;
    refresh = 1;
    ASSERT_TRUE(harness::step_until([] { return refine_pending == 0; }));
    EXPECT_NE(std::strstr(gtk_entry_get_text(GTK_ENTRY(time_entry)), " sec"), nullptr);
}

// The refinement step clears the render progress bar as it starts and ends,
// even when it runs nothing; with the cutting view shown no pass takes it.
TEST_F(MainLoop, CuttingViewTakesNoRefinementStepUntilItIsSwitchedOff)
{
    ASSERT_NO_FATAL_FAILURE(preview_with_refinement_due());
    GtkWidget* toggle = lookup_widget(gui_window, "GUICuttingView");
    GtkProgressBar* bar = GTK_PROGRESS_BAR(lookup_widget(gui_window, "GUIprogressBar"));

    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), TRUE);
    ASSERT_EQ(cutting_view_mode, 10);
    ASSERT_TRUE(harness::step_until([] { return refresh == 0; }));
    gtk_progress_bar_set_fraction(bar, 0.5);
    harness::step(20);
    EXPECT_EQ(gtk_progress_bar_get_fraction(bar), 0.5);
    EXPECT_EQ(refine_pending, 1);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(time_entry)), "untouched");

    // Switched off, the mode's preview is drawn and refined as before.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), FALSE);
    ASSERT_EQ(cutting_view_mode, 20);
    ASSERT_EQ(refresh, 1);
    ASSERT_TRUE(harness::step_until([] { return refine_pending == 0; }));
    EXPECT_EQ(gtk_progress_bar_get_fraction(bar), 0.0);
    EXPECT_NE(std::strstr(gtk_entry_get_text(GTK_ENTRY(time_entry)), " sec"), nullptr);
}

TEST(VolumeDiagonal, SumOfSquaresDoesNotWrap)
{
    struct Case {
        uint32_t x, y, z;
        double diagonal;
    };
    // 3 * 65535^2 and 2 * 50000^2 exceed 32 bits.
    const Case cases[] = {{260, 260, 117, 385.8614},
                          {9, 7, 11, 15.8430},
                          {65535, 65535, 65535, 113509.9497},
                          {50000, 50000, 1, 70710.6781},
                          {0, 0, 0, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(volume_diagonal_of(c.x, c.y, c.z), c.diagonal, 1e-3 + c.diagonal * 1e-6);
}

TEST_F(MainLoop, ChooserWithoutANameLoadsNothingAndKeepsPendingWork)
{
    ASSERT_TRUE(harness::choose_volume(probe_file(), 5 + 2 * BORDER));
    harness::step(2);
    GtkWidget* chooser = lookup_widget(gui_window, "GUIloadvolume");
    gtk_file_chooser_unselect_all(GTK_FILE_CHOOSER(chooser));
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    ASSERT_EQ(name, nullptr);
    const VoxelWord* grid = volume;
    refresh = 1;
    refine_pending = 1;
    volume_file_chosen = 1;
    load_chosen_volume();
    EXPECT_EQ(volume, grid);
    EXPECT_EQ(refresh, 1);
    EXPECT_EQ(refine_pending, 1);
    EXPECT_EQ(volume_file_chosen, 0);
    // The chooser shows the loaded volume again, and that is not a new choice.
    ASSERT_TRUE(harness::step_until([&] {
        gchar* n = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        const bool back = n && probe_file() == n;
        g_free(n);
        return back;
    }));
    harness::step(30);
    EXPECT_EQ(volume, grid);
    EXPECT_EQ(volume_file_chosen, 0);
}

}  // namespace

namespace {

TEST_F(MainLoop, RenderStepFollowsFocusDragDialogAndCuttingView)
{
    struct Case {
        int32_t active, loaded, redraw, drag, pending, dialog, cutting;
        LoopStep step;
    };
    const Case cases[] = {
        // Panel without focus and a volume loaded: drag and pending work do not matter.
        {0, 1, 1, 1, 0, 1, 0, LoopStep::preview},
        {0, 1, 0, 1, 0, 0, 0, LoopStep::refinement},
        {0, 1, 0, 0, 1, 1, 0, LoopStep::none},
        // Panel focused: an editor drag holds both back, the dialog holds the refinement.
        {1, 1, 1, 0, 0, 0, 0, LoopStep::preview},
        {1, 1, 1, 1, 1, 0, 0, LoopStep::none},
        {1, 1, 0, 0, 1, 0, 0, LoopStep::refinement},
        {1, 1, 0, 0, 1, 1, 0, LoopStep::none},
        {1, 1, 0, 0, 0, 0, 0, LoopStep::none},
        // No volume: a redraw request is still answered (and only cleared), nothing is refined.
        {0, 0, 1, 0, 0, 0, 0, LoopStep::preview},
        {1, 0, 1, 0, 0, 0, 0, LoopStep::preview},
        {0, 0, 1, 1, 0, 0, 0, LoopStep::none},
        {0, 0, 0, 0, 1, 0, 0, LoopStep::none},
        // The cutting view is drawn on a redraw but never refined: a pending
        // refinement waits, and the idle panel only pauses.
        {0, 1, 1, 0, 1, 0, 1, LoopStep::preview},
        {1, 1, 1, 0, 1, 0, 1, LoopStep::preview},
        {1, 1, 0, 0, 1, 0, 1, LoopStep::none},
        {0, 1, 0, 0, 1, 0, 1, LoopStep::rest},
        {0, 1, 0, 0, 0, 0, 1, LoopStep::rest},
        {0, 1, 0, 0, 1, 1, 1, LoopStep::none},
        {1, 1, 1, 1, 1, 0, 1, LoopStep::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_loop_step(c.active, c.loaded, c.redraw, c.drag, c.pending, c.dialog, c.cutting),
                  c.step)
            << c.active << c.loaded << c.redraw << c.drag << c.pending << c.dialog << c.cutting;
}

TEST_F(MainLoop, ProjectionAndSurfaceRefinementsWaitAfterADoubleClick)
{
    struct Case {
        int32_t mode;
        int32_t cutting;
        uint32_t last_double_click, now;
        bool runs;
    };
    const Case cases[] = {
        {4, 0, 10000, 10350, false},       {4, 0, 10000, 10351, true},  {10, 0, 10000, 10000, false},
        {8, 0, 10000, 10200, false},       {6, 0, 10000, 10351, true},  {0, 0, 10000, 10001, true},
        {2, 0, 10000, 10100, true},        {12, 0, 10000, 10100, true}, {0, 10, 10000, 20000, false},
        {4, 0, 0xffffff00u, 0x100u, true},  // the tick difference wraps like the counter
        {6, 0, 10000, 10350, false},       {8, 0, 10000, 10351, true},  {10, 0, 10000, 10351, true},
        {0, 0, 10000, 10350, true},        {2, 0, 10000, 10350, true},
    };
    for (const Case& c : cases) {
        cutting_view_mode = c.cutting;
        last_tf_double_click_ticks = c.last_double_click;
        EXPECT_EQ(refinement_may_run(c.mode, c.now), c.runs) << "mode " << c.mode << " at " << c.now;
    }
}

TEST_F(MainLoop, SuffixChoosesTheReaderWithCaseExactComparison)
{
    const std::vector<uint8_t> raw = harness::dat_bytes(5, 3, 7, probe_density);
    struct Case {
        const char* name;
        const char* message;  // printed before the reader runs
        bool loads_as_raw;
    };
    const Case cases[] = {
        {"suffix.KVX", "it's a *.KVX\n", false},
        {"suffix.kvx", "it's a *.KVX\n", false},
        {"suffix.VOX", "it's a *.VOX\n", false},
        {"suffix.vox", "it's a *.VOX\n", false},
        {"suffix.Kvx", "", true},
        {"suffix.vOX", "", true},
        {"suffix.dat", "", true},
        {"suffixkvx", "", true},
    };
    for (const Case& c : cases) {
        const std::string path = harness::write_bytes(c.name, raw);
        release_grid();
        volume_loaded = 0;
        testing::internal::CaptureStdout();
        const bool loaded = load_volume_file(path.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind(path + "\n" + c.message, 0), 0u) << out;
        if (!*c.message) {
            EXPECT_EQ(out.find("it's a"), std::string::npos) << out;
        }
        EXPECT_EQ(loaded, c.loads_as_raw) << c.name;
        if (c.loads_as_raw) {
            EXPECT_EQ(dim_x, 5 + 2 * BORDER) << c.name;
        }
    }
}

}  // namespace
