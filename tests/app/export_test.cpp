#include "app/export.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "render/core/refine.h"
#include "support/file_size_limit.h"
#include "viewer_harness.h"
#include "volume/edits.h"

namespace {

using harness::BORDER;
using harness::probe_density;

bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// The panel's message of a failed export: its two lines, or "none".
std::string shown_failure()
{
    if (!export_failure_dialog) return "none";
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    g_object_get(G_OBJECT(export_failure_dialog), "text", &text, "secondary-text", &secondary, nullptr);
    std::string shown = std::string(text ? text : "") + " | " + (secondary ? secondary : "");
    g_free(text);
    g_free(secondary);
    return shown;
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class Export : public ::testing::Test {
  protected:
    void SetUp() override
    {
        harness::reset_program();
        static const std::string path =
            harness::write_bytes("export.dat", harness::dat_bytes(5, 3, 7, probe_density));
        ASSERT_TRUE(load_volume_file(path.c_str()));
        ASSERT_TRUE(harness::step_until([] { return refresh == 0; }));
    }
    void TearDown() override { harness::restore_program(); }
};

// Runs `action` once from the toolkit's idle queue, i.e. inside the next pump
// of whatever is running then.
void in_next_pump(std::function<void()> action, bool* ran)
{
    struct Job {
        std::function<void()> action;
        bool* ran;
    };
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            job->action();
            *job->ran = true;
            delete job;
            return FALSE;
        },
        new Job{std::move(action), ran}, nullptr);
}

TEST(ExportName, PngSuffixRule)
{
    struct Case {
        const char* chosen;
        const char* out;
        const char* printed;
    };
    const Case cases[] = {
        {"/tmp/shot", "/tmp/shot.png",
         "\tshot\n\tadding <.png> to filename!\nsaving to file /tmp/shot.png\n"},
        {"/tmp/shot.PNG", "/tmp/shot.PNG", "\t.PNG\n\tit's a <.png>\nsaving to file /tmp/shot.PNG\n"},
        {"/tmp/a.jpg", "/tmp/a.jpg.png",
         "\t.jpg\n\tadding <.png> to filename!\nsaving to file /tmp/a.jpg.png\n"},
        {"a.png", "a.png.png", "adding <.png> to filename!\nsaving to file a.png.png\n"},
        {"ab.pNg", "ab.pNg", "\t.pNg\n\tit's a <.png>\nsaving to file ab.pNg\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(png_output_name(c.chosen), c.out);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST_F(Export, TakeScreenshotWritesTheRenderAreaAsShown)
{
    const std::string path = harness::temp_path("screen.png");
    ASSERT_TRUE(take_screenshot(path.c_str()));
    const harness::DecodedPng png = harness::decode_png(path);
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.width, 512u);
    ASSERT_EQ(png.height, 409u);
    int lit = 0;
    for (uint32_t y = 0; y < 409; ++y) {
        for (uint32_t x = 0; x < 512; ++x) {
            const uint32_t want = harness::screen_pixel(x, y) << 8 | 0xff;
            ASSERT_EQ(png.rgba[y * 512 + x], want) << x << "," << y;
            lit += want != 0xff;
        }
    }
    EXPECT_GT(lit, 10) << "the slice is in the picture";
}

TEST_F(Export, RenderToFileRendersTheSliceViewAt1024AndRestoresTheWindow)
{
    // The cutting view is never exported, and the loop's pending refinement
    // is left as it was.
    struct Case {
        int32_t cutting;
        int32_t pending;
    };
    const Case cases[] = {{0, 0}, {10, 1}, {10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cutting view " << c.cutting << ", pending " << c.pending);
        cutting_view_mode = c.cutting;
        refine_pending = c.pending;
        const std::string path = harness::temp_path("slice1024_" + std::to_string(c.cutting) + "_" +
                                                    std::to_string(c.pending) + ".png");
        slice_filter = 0;  // nearest: every pixel shows one voxel
        testing::internal::CaptureStdout();
        const bool saved = render_to_file_png(path.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(saved) << out;
        EXPECT_NE(out.find("saved the file"), std::string::npos);

        EXPECT_EQ(render_image.width, 512u);
        EXPECT_EQ(render_image.height, 409u);
        EXPECT_FLOAT_EQ(pixel_step, 1.0f / 409);
        EXPECT_EQ(render_to_file, 0);
        EXPECT_EQ(refresh, 1);
        EXPECT_EQ(refine_pending, c.pending);

        const harness::DecodedPng png = harness::decode_png(path);
        ASSERT_TRUE(png.ok) << png.error;
        ASSERT_EQ(png.width, 1024u);
        ASSERT_EQ(png.height, 1024u);
        // 256 voxels across 1024 pixels: 4 pixels per voxel around the volume
        // centre (grid 9 x 7 x 11: centre x 4, y 3), y growing upwards.
        struct Probe {
            uint32_t col, row;
            uint32_t gx, gy;
        };
        const Probe probes[] = {
            {514, 510, 4, 3}, {510, 510, 3, 3}, {522, 506, 6, 4}, {506, 514, 2, 2}, {530, 506, 8, 4}};
        for (const Probe& p : probes) {
            const bool inner = p.gx >= BORDER && p.gx < 5 + BORDER && p.gy >= BORDER && p.gy < 3 + BORDER;
            const uint32_t d = inner ? probe_density(p.gx - BORDER, p.gy - BORDER, slice_z - BORDER) : 0;
            EXPECT_EQ(png.rgba[p.row * 1024 + p.col], (tf_colors[d] & 0xffffff) << 8 | 0xff)
                << p.col << "," << p.row;
        }
        EXPECT_EQ(png.rgba[0], 0xffu) << "outside the volume stays cleared";
    }
}

TEST_F(Export, RenderToFileStartsFromZeroFilledBuffers)
{
    render_mode = 5;  // no renderer: nothing is drawn into the fresh buffers
    const std::string path = harness::temp_path("blank.png");
    ASSERT_TRUE(render_to_file_png(path.c_str()));
    const harness::DecodedPng png = harness::decode_png(path);
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.rgba.size(), 1024u * 1024u);
    size_t non_black = 0;
    for (uint32_t p : png.rgba) non_black += p != 0xff;
    EXPECT_EQ(non_black, 0u);
}

TEST_F(Export, RenderToFileDrawsTheSurfaceModesInEveryInterpolation)
{
    isovalue = 1000;  // inside the probe volume's densities 600 .. 1590
    for (int32_t mode : {MODE_REGION_BOUNDARY, MODE_CONTOUR}) {
        for (uint8_t interp : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", interpolation " << int(interp));
            render_mode = mode;
            interpolation = interp;
            const std::string path =
                harness::temp_path("surface_" + std::to_string(mode) + "_" + std::to_string(interp) + ".png");
            testing::internal::CaptureStdout();
            const bool saved = render_to_file_png(path.c_str());
            const std::string said = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(saved) << said;
            const harness::DecodedPng png = harness::decode_png(path);
            ASSERT_TRUE(png.ok) << png.error;
            ASSERT_EQ(png.rgba.size(), 1024u * 1024u);
            size_t lit = 0;
            for (uint32_t p : png.rgba) lit += p != 0xff;
            EXPECT_GT(lit, 100u) << "the volume shows";
            EXPECT_EQ(png.rgba[0], 0xffu) << "the corner looks past the volume";
        }
    }
}

TEST_F(Export, RefusedOrFailedExportsSaySoAndLeaveNoFile)
{
    const std::string unwritable = harness::temp_path("no_such_dir/x.png");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(render_to_file_png(unwritable.c_str()));
    EXPECT_FALSE(take_screenshot(unwritable.c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("saved the file"), std::string::npos);
    EXPECT_NE(out.find("Render to File: " + unwritable + " was not saved"), std::string::npos) << out;
    EXPECT_NE(out.find("Take Screenshot: " + unwritable + " was not saved"), std::string::npos) << out;
    EXPECT_EQ(render_image.width, 512u);
    EXPECT_EQ(render_to_file, 0);

    {
        DataActionGuard blur_running;
        ASSERT_TRUE(blur_running.acquired());
        const std::string busy = harness::temp_path("busy.png");
        testing::internal::CaptureStdout();
        EXPECT_FALSE(render_to_file_png(busy.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Render to File: another data action is running; nothing saved\n");
        EXPECT_FALSE(exists(busy));
        EXPECT_EQ(shown_failure(), "Render to File: another data action is running; nothing saved | ");
    }

    // With the colour dialog open only the refinements that would stop at
    // once are refused; the others render in full, dialog or not.
    struct DialogCase {
        int32_t mode;
        uint8_t interp;
        bool refused;
    };
    const DialogCase dialog_cases[] = {
        {2, 2, true},  {4, 2, true},  {8, 0, true},  {10, 1, true},
        {0, 2, false}, {2, 0, false}, {2, 1, false}, {12, 2, false},
    };
    colorsel_open = 1;
    for (const DialogCase& c : dialog_cases) {
        render_mode = c.mode;
        interpolation = c.interp;
        const std::string dialog_open = harness::temp_path("dialog_open_" + std::to_string(c.mode) + "_" +
                                                           std::to_string(c.interp) + ".png");
        testing::internal::CaptureStdout();
        const bool saved = render_to_file_png(dialog_open.c_str());
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(saved, !c.refused) << "mode " << c.mode << " interpolation " << int(c.interp);
        EXPECT_EQ(exists(dialog_open), !c.refused) << "mode " << c.mode;
        if (c.refused) {
            EXPECT_EQ(said, "Render to File: the colour dialog is open; nothing saved\n");
        } else {
            EXPECT_NE(said.find("saved the file"), std::string::npos) << said;
        }
    }
    colorsel_open = 0;
    render_mode = 12;
    interpolation = 0;

    release_grid();
    volume_loaded = 0;
    const std::string none = harness::temp_path("none.png");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(render_to_file_png(none.c_str()));
    EXPECT_FALSE(take_screenshot(none.c_str()));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "no action performed\n");
    EXPECT_FALSE(exists(none));
}

TEST_F(Export, SecondExportAndScreenshotAreRefusedWhileOneRuns)
{
    render_mode = 0;  // the cuberille refinement pumps the toolkit row by row
    const std::string outer = harness::temp_path("outer.png");
    const std::string inner = harness::temp_path("inner.png");
    const std::string shot = harness::temp_path("inner_shot.png");
    bool ran = false;
    bool inner_saved = true;
    bool shot_saved = true;
    in_next_pump(
        [&] {
            inner_saved = render_to_file_png(inner.c_str());
            shot_saved = take_screenshot(shot.c_str());
        },
        &ran);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(render_to_file_png(outer.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ran) << "the export's refinement pumped the toolkit";
    EXPECT_FALSE(inner_saved);
    EXPECT_FALSE(shot_saved);
    EXPECT_FALSE(exists(inner));
    EXPECT_FALSE(exists(shot));
    EXPECT_NE(out.find("Render to File: an export is running; nothing saved"), std::string::npos) << out;
    EXPECT_NE(out.find("Take Screenshot: an export is running; nothing saved"), std::string::npos) << out;
    const harness::DecodedPng png = harness::decode_png(outer);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 1024u);
}

TEST_F(Export, ChangeDuringTheExportWritesNoFile)
{
    render_mode = 0;
    const std::string path = harness::temp_path("changed.png");
    bool ran = false;
    in_next_pump([] { refresh = 1; }, &ran);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(render_to_file_png(path.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ran);
    EXPECT_NE(out.find("stopped by a change; " + path + " was not written"), std::string::npos) << out;
    EXPECT_EQ(out.find("saved the file"), std::string::npos);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(refresh, 1) << "the main loop redraws afterwards";
    EXPECT_EQ(render_image.width, 512u);
}

// Whatever a refinement reports as cut short (here counted from inside its
// first pump, as a mode that stops for a reason of its own would) leaves no
// file, even when no setting, buffer or dialog changed.
TEST_F(Export, RefinementCutShortWritesNoFile)
{
    for (const int32_t mode : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        render_mode = mode;
        interpolation = 2;
        const std::string path = harness::temp_path("cut_short_" + std::to_string(mode) + ".png");
        bool ran = false;
        in_next_pump([] { ++refinements_cut_short; }, &ran);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(render_to_file_png(path.c_str()));
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ran);
        EXPECT_NE(out.find("Render to File: the refinement ended early; " + path + " was not written"),
                  std::string::npos)
            << out;
        EXPECT_FALSE(exists(path));
        EXPECT_EQ(render_image.width, 512u);
        EXPECT_EQ(render_to_file, 0);
        // Without the report the same export is written whole.
        ASSERT_TRUE(harness::step_until([] { return refresh == 0 && refine_pending == 0; }));
        testing::internal::CaptureStdout();
        EXPECT_TRUE(render_to_file_png(path.c_str()));
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(exists(path));
    }
}

TEST_F(Export, WindowResizeDuringTheExportIsAppliedAfterIt)
{
    render_mode = 0;
    const std::string path = harness::temp_path("resized.png");
    bool ran = false;
    uint32_t width_inside = 0;
    in_next_pump(
        [&] {
            SDL_Event resize{};
            resize.type = SDL_VIDEORESIZE;
            resize.resize.w = 640;
            resize.resize.h = 480;
            SDL_PushEvent(&resize);
            handle_input_event(resize, SDL_GetTicks());
            width_inside = render_image.width;
        },
        &ran);
    EXPECT_TRUE(render_to_file_png(path.c_str()));
    ASSERT_TRUE(ran);
    EXPECT_EQ(width_inside, 1024u) << "the export's buffers stay while it runs";
    EXPECT_EQ(window_width, 640u);
    EXPECT_EQ(window_height, 480u);
    EXPECT_EQ(render_image.width, 640u);
    EXPECT_EQ(render_image.height, 384u);
    const harness::DecodedPng png = harness::decode_png(path);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.height, 1024u);
    harness::step(2);  // the queued copy of the event resizes to the same size again
    resize_window(512, 512);
}

}  // namespace

namespace {

// Answers the next save dialog: names `path` and presses the button of
// `response`, from the dialog's own nested loop. A file chooser may refuse an
// OK while its folder is still loading (it stops the "response" signal), so
// the answer is given again, turn after turn, until the dialog has taken it
// and is gone; a dialog that never takes it is closed at the turn limit, so
// the test fails instead of hanging.
struct DialogAnswer {
    std::string path;
    int response;
    bool answered = false;  // the name was put into a dialog at least once
    bool taken = false;     // the dialog emitted the response to its run loop
    bool timed_out = false;
    int turns = 0;
    int responses = 0;
    GtkWidget* dialog = nullptr;
    guint source = 0;
};

// Turns of answer_dialog (50 ms each) before a dialog that will not take the
// answer is closed: a minute, far beyond any folder load on a busy machine.
constexpr int DIALOG_TURN_LIMIT = 1200;

GtkWidget* visible_file_chooser()
{
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* dialog = nullptr;
    for (GList* w = windows; w; w = w->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            dialog = GTK_WIDGET(w->data);
    g_list_free(windows);
    return dialog;
}

gboolean answer_dialog(gpointer data)
{
    auto* answer = static_cast<DialogAnswer*>(data);
    GtkWidget* dialog = visible_file_chooser();
    if (answer->taken && !dialog) {
        answer->source = 0;
        return FALSE;
    }
    if (++answer->turns > DIALOG_TURN_LIMIT) {
        answer->timed_out = true;
        if (dialog && !answer->taken) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        answer->source = 0;
        return FALSE;
    }
    if (!dialog || answer->taken) return TRUE;
    if (dialog != answer->dialog) {
        // Connected after the chooser's own handler, so it runs only when
        // the chooser lets the response through to the dialog's run loop.
        answer->dialog = dialog;
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer a) {
                             static_cast<DialogAnswer*>(a)->taken = true;
                         }),
                         answer);
        const size_t slash = answer->path.rfind('/');
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), answer->path.substr(0, slash).c_str());
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), answer->path.substr(slash + 1).c_str());
        answer->answered = true;
        return TRUE;  // one more turn so the chooser takes the name
    }
    ++answer->responses;
    gtk_dialog_response(GTK_DIALOG(dialog), answer->response);
    return TRUE;
}

TEST_F(Export, ButtonsAskForTheNameAndExport)
{
    struct Case {
        const char* button;
        int32_t mode;
        const char* name;
        int response;
        const char* written;  // null: nothing written
        uint32_t width, height;
    };
    const Case cases[] = {
        {"GUIscreenshotButton", 12, "button_render", GTK_RESPONSE_OK, "button_render.png", 1024, 1024},
        {"GUIscreenshotButton", 0, "button_render_0", GTK_RESPONSE_OK, "button_render_0.png", 1024, 1024},
        {"GUIscreenshotButton", 2, "button_render_2", GTK_RESPONSE_OK, "button_render_2.png", 1024, 1024},
        {"GUIscreenshotButton", 12, "button_cancel", GTK_RESPONSE_CANCEL, nullptr, 0, 0},
        {"GUIstandardScreenshot", 12, "button_shot.PNG", GTK_RESPONSE_OK, "button_shot.PNG", 512, 409},
        {"GUIstandardScreenshot", 12, "button_shot_cancel", GTK_RESPONSE_CANCEL, nullptr, 0, 0},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render_mode = c.mode;
        DialogAnswer answer{harness::temp_path(c.name), c.response};
        answer.source = g_timeout_add(50, answer_dialog, &answer);
        testing::internal::CaptureStdout();
        gtk_button_clicked(GTK_BUTTON(lookup_widget(gui_window, c.button)));
        const std::string out = testing::internal::GetCapturedStdout();
        if (answer.source) g_source_remove(answer.source);
        ASSERT_TRUE(answer.answered) << c.button;
        ASSERT_TRUE(answer.taken) << c.button << ": asked " << answer.responses << " times";
        ASSERT_FALSE(answer.timed_out) << c.button;
        if (!c.written) {
            EXPECT_FALSE(exists(answer.path));
            EXPECT_FALSE(exists(answer.path + ".png"));
            if (std::string(c.button) == "GUIscreenshotButton") {
                EXPECT_EQ(out, "no action performed\n");
            }
            continue;
        }
        const harness::DecodedPng png = harness::decode_png(harness::temp_path(c.written));
        ASSERT_TRUE(png.ok) << c.button << ": " << png.error << out;
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
    }
}

// A folder that cannot be written (even by root: its parent is a file) is a
// failed write in every mode, never "a change" while nothing changed.
TEST_F(Export, UnwritableFolderIsReportedAsAFailedWrite)
{
    const std::string file = harness::write_bytes("plain_file", {1, 2, 3});
    const std::string unwritable = file + "/x.png";
    for (const int32_t mode : {0, 2, 12}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        render_mode = mode;
        for (const int32_t interp : {0, 1, 2}) {
            interpolation = interp;
            ASSERT_TRUE(harness::step_until([] { return refresh == 0 && refine_pending == 0; }));
            testing::internal::CaptureStdout();
            EXPECT_FALSE(render_to_file_png(unwritable.c_str()));
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NE(out.find("Render to File: " + unwritable + " was not saved"), std::string::npos) << out;
            EXPECT_EQ(out.find("stopped by a change"), std::string::npos) << out;
        }
    }
    // The same through the button and its dialog, into a folder of /proc.
    for (const int32_t mode : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "button, mode " << mode);
        render_mode = mode;
        ASSERT_TRUE(harness::step_until([] { return refresh == 0 && refine_pending == 0; }));
        DialogAnswer answer{"/proc/zemph_export.png", GTK_RESPONSE_OK};
        answer.source = g_timeout_add(50, answer_dialog, &answer);
        testing::internal::CaptureStdout();
        gtk_button_clicked(GTK_BUTTON(lookup_widget(gui_window, "GUIscreenshotButton")));
        const std::string out = testing::internal::GetCapturedStdout();
        if (answer.source) g_source_remove(answer.source);
        ASSERT_TRUE(answer.taken);
        EXPECT_NE(out.find("Render to File: /proc/zemph_export.png was not saved"), std::string::npos) << out;
        EXPECT_EQ(out.find("stopped by a change"), std::string::npos) << out;
        EXPECT_EQ(shown_failure().rfind("Render to File: /proc/zemph_export.png was not saved | cannot write "
                                        "/proc/zemph_export.png: ",
                                        0),
                  0u)
            << shown_failure();
    }
}

// Names in the harness's folder that start with `prefix`.
std::vector<std::string> names_starting(const std::string& prefix)
{
    const std::string dir = harness::temp_path("");
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A write that fails part-way (here past a file size limit, as on a full
// disk) keeps the earlier image under the name, leaves no temporary file, and
// tells the user in the panel as well as on standard output. The message
// window waits for nobody: the export returns with it shown.
TEST_F(Export, FailedWriteKeepsTheEarlierImageAndIsShownInThePanel)
{
    render_mode = 12;
    const std::string path = harness::temp_path("kept_shot.png");
    ASSERT_TRUE(take_screenshot(path.c_str()));
    const std::vector<uint8_t> earlier = read_bytes(path);
    ASSERT_TRUE(harness::decode_png(path).ok);
    ASSERT_EQ(shown_failure(), "none");

    const std::string reason = "cannot write " + path + ": " + std::strerror(EFBIG);
    struct Case {
        const char* what;
        bool (*run)(const char*);
        const char* line;
    };
    const Case cases[] = {{"Take Screenshot", take_screenshot, "Take Screenshot: "},
                          {"Render to File", render_to_file_png, "Render to File: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        bool saved;
        {
            FileSizeLimit full_disk(4096);
            ASSERT_TRUE(full_disk.ok());
            saved = c.run(path.c_str());
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(saved);
        EXPECT_EQ(read_bytes(path), earlier);
        EXPECT_EQ(names_starting(".kept_shot"), std::vector<std::string>{});
        const std::string line = c.line + path + " was not saved";
        EXPECT_NE(out.find(reason + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << out;
        EXPECT_EQ(shown_failure(), line + " | " + reason);
        ASSERT_NE(export_failure_dialog, nullptr);
        EXPECT_TRUE(gtk_widget_get_visible(export_failure_dialog));
        EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(export_failure_dialog)));
    }

    // Written whole, the new image replaces the earlier one, and the message of
    // the failed Render to File shown until then is closed.
    render_mode = 2;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(render_to_file_png(path.c_str()));
    testing::internal::GetCapturedStdout();
    const harness::DecodedPng png = harness::decode_png(path);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 1024u);
    EXPECT_EQ(names_starting(".kept_shot"), std::vector<std::string>{});
    EXPECT_EQ(export_failure_dialog, nullptr);
}

// An export that saves its file closes the message of a failure of its own
// kind; a success of the other kind leaves that message as it was, until the
// user closes it.
TEST_F(Export, SavedExportClosesTheFailureOfItsKindOnly)
{
    render_mode = 2;
    const std::string unwritable = harness::temp_path("no_such_folder/shot.png");
    const std::string writable = harness::temp_path("closes.png");
    struct Case {
        const char* what;
        bool (*fail)(const char*);
        bool (*save)(const char*);
        bool closes;
    };
    const Case cases[] = {
        {"Take Screenshot, then Take Screenshot", take_screenshot, take_screenshot, true},
        {"Take Screenshot, then Render to File", take_screenshot, render_to_file_png, false},
        {"Render to File, then Render to File", render_to_file_png, render_to_file_png, true},
        {"Render to File, then Take Screenshot", render_to_file_png, take_screenshot, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        const bool failed = !c.fail(unwritable.c_str());
        const std::string failure = shown_failure();
        const bool saved = c.save(writable.c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(failed);
        ASSERT_NE(failure.find(unwritable + " was not saved"), std::string::npos) << failure;
        ASSERT_TRUE(saved);
        if (c.closes) {
            EXPECT_EQ(export_failure_dialog, nullptr) << shown_failure();
        } else {
            ASSERT_NE(export_failure_dialog, nullptr);
            EXPECT_EQ(shown_failure(), failure);
            EXPECT_TRUE(gtk_widget_get_visible(export_failure_dialog));
            gtk_dialog_response(GTK_DIALOG(export_failure_dialog), GTK_RESPONSE_CLOSE);
            EXPECT_EQ(export_failure_dialog, nullptr);
        }
        if (export_failure_dialog) gtk_widget_destroy(export_failure_dialog);
    }
}

}  // namespace
