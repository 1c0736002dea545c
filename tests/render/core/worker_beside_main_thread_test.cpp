// The shadow worker beside everything the main thread does to the data it
// reads: renders, transfer-function edits (also from inside a render's pumps),
// Blur Data, Apply Cut, a load and Render to File, each reached through the functions the
// panel and the main loop call, each started while a worker runs. Built with
// ThreadSanitizer this shows every shared access is atomic or ordered by the
// worker's join; with AddressSanitizer that no grid is freed under it.
#include <gtest/gtest.h>

#include <string>

#include "common/png_writer.h"
#include "core_fixture.h"
#include "render/core/modes.h"
#include "render/core/render.h"
#include "render/core/render_threads.h"
#include "support/volume_files.h"
#include "volume/derived.h"
#include "volume/edits.h"
#include "volume/occlusion.h"
#include "volume/raw_reader.h"
#include "volume/tf_editor.h"
#include "volume/transfer_function.h"

namespace {

using core_test::CoreTest;

uint16_t ridges(uint32_t x, uint32_t y, uint32_t z)
{
    return static_cast<uint16_t>((x / 6 + y / 5 + z / 7) % 3 == 0 ? 2400 : (x + y + z) % 2 * 900);
}

constexpr uint32_t EXPORT_SIDE = 64;

class WorkerBesideMainThread : public CoreTest {
  protected:
    void TearDown() override
    {
        set_render_threads(0);
        stop_occlusion_thread();
        fixtures::reset_volume_state();
        CoreTest::TearDown();
    }

    // The main loop's load sequence after a reader.
    static void load(const std::string& path)
    {
        ASSERT_TRUE(load_dat_volume(path.c_str()));
        reset_voxel_occlusion(128);
        compute_gradients();
        build_mipmap();
    }
    static void start_worker() { ASSERT_TRUE(start_occlusion_thread()); }
    // A 48 x 40 image looking along +z through the middle of the big grid.
    static void look_along_z()
    {
        fake_shell::make_buffers(48, 40);
        ipos[0] = 31.5f, ipos[1] = 27.0f, ipos[2] = -40.0f;
        ifor[0] = 0.0f, ifor[1] = 0.0f, ifor[2] = 1.0f;
        iup[0] = 0.0f, iup[1] = 1.0f, iup[2] = 0.0f;
        istr[0] = 1.0f, istr[1] = 0.0f, istr[2] = 0.0f;
        isovalue = 1500;
    }
    // What the editor gestures do on clicks: a node added, then taken away.
    static void edit_transfer_function(int k)
    {
        const uint16_t x = static_cast<uint16_t>(20 + 7 * (k % 40));
        tf_insert_opacity_node(x, static_cast<uint16_t>(10 + k % 50));
        tf_remove_opacity_node(x);
    }
    static void render_all()
    {
        for (const int32_t interp : {0, 1, 2}) {
            interpolation = interp;
            render_cuberille_preview(&render_image, volume, ipos, ifor, iup, istr);
            render_cuberille_refine(&render_image, volume, ipos, ifor, iup, istr);
            render_firsthit_preview(&render_image, volume, ipos, ifor, iup, istr);
            if (interp == 2) {
                render_firsthit_refine_trilinear(&render_image, volume, ipos, ifor, iup, istr);
            } else {
                render_firsthit_refine(&render_image, volume, ipos, ifor, iup, istr);
            }
        }
    }
    // Every refinement of the table, every sampling: their rays are traced
    // on render workers.
    static void render_traced()
    {
        for (const RenderModeInfo& m : render_modes()) {
            for (const uint8_t interp : {0, 1, 2}) {
                if (!m.sampled && interp > 0) break;
                interpolation = interp;
                m.preview(&render_image, volume, ipos, ifor, iup, istr);
                m.refinement[interp].run(&render_image, volume, ipos, ifor, iup, istr);
            }
        }
    }
    // What a pump may do to the data the rays read: Blur Data, Apply Cut, a
    // resize and loads, besides the transfer-function edits of every pump.
    static void blur()
    {
        stop_occlusion_thread();
        ASSERT_TRUE(smooth_volume_field(0xfff, 0));
        update_histogram_max();
        tf_redraw_surface();
        compute_gradients();
        build_mipmap();
    }
    // Render to File as the panel runs it inside a pump: the window's
    // buffers replaced by the file's, a whole pass of the current mode nested
    // in the interrupted one, the image written out, the window's buffers
    // back. Larger than the window, as the file's 1024 x 1024 is, so the
    // traced words' buffer grows under the interrupted pass's workers.
    static void export_file(const RenderModeInfo& m, uint8_t interp, const std::string& path)
    {
        const uint32_t w = render_image.width;
        const uint32_t h = render_image.height;
        render_to_file = 1;
        fake_shell::replace_buffers(EXPORT_SIDE, EXPORT_SIDE);
        m.preview(&render_image, volume, ipos, ifor, iup, istr);
        m.refinement[interp].run(&render_image, volume, ipos, ifor, iup, istr);
        ASSERT_TRUE(png_begin(path.c_str(), EXPORT_SIDE, EXPORT_SIDE));
        for (size_t i = 0; i < EXPORT_SIDE * EXPORT_SIDE; ++i)
            ASSERT_TRUE(png_put_pixel(render_image.color[i]));
        fake_shell::replace_buffers(w, h);
        render_to_file = 0;
    }
    static void cut()
    {
        cut_plane = CutPlane{{0.6f, 0.0f, 0.8f}, -30.0f};
        ASSERT_TRUE(cut_volume_with_plane(cut_plane));
        update_histogram_max();
        tf_redraw_surface();
        compute_gradients();
        build_mipmap();
    }
};

TEST_F(WorkerBesideMainThread, TracedRefinementsWhilePumpsEditLoadResizeAndExport)
{
    const std::string big = fixtures::write_file("big.dat", fixtures::dat_bytes(60, 52, 64, ridges));
    const std::string small = fixtures::write_file("small.dat", fixtures::dat_bytes(21, 13, 17, ridges));
    look_along_z();
    shadow_type = 1;
    use_occlusion = 1;
    set_render_threads(4);

    ::testing::internal::CaptureStdout();
    load(big);
    const std::string png = fixtures::temp_path("export.png");
    int pumps = 0;
    int data_changes = 0;
    int exports = 0;
    int exports_beside_workers = 0;
    bool in_action = false;
    fake_shell::on_every_pump([&] {
        // Blur Data and Apply Cut pump too; the program refuses a data
        // action inside another, and so does this script.
        if (in_action) return;
        in_action = true;
        const int step = ++pumps % 40;
        if (step == 34) {
            // Alone in its pump, so the interrupted pass's workers are
            // still tracing when the export replaces the buffers.
            const auto& modes = render_modes();
            const RenderModeInfo& m = modes[static_cast<size_t>(pumps / 40) % modes.size()];
            exports_beside_workers += trace_workers_running();
            export_file(m, m.sampled ? interpolation : 0, png);
            ++exports;
        } else {
            edit_transfer_function(pumps);
            // Settings the rays read, changed without a redraw request.
            ambient_factor = pumps % 2 ? 0.2f : 0.1f;
        }
        if (step == 9) blur();
        if (step == 19) cut();
        if (step == 29) fake_shell::replace_buffers(48 + pumps % 3, 40);
        if (step == 39) load(pumps % 80 < 40 ? small : big);
        if (step % 10 == 9) ++data_changes;
        // The shadow worker again after every edit that stopped it.
        if (step % 10 == 9) start_worker();
        // Only a data change ends the pass, so that many passes run long.
        refresh = 0;
        in_action = false;
    });
    start_worker();
    for (int k = 0; k < 3; ++k) {
        // First hit's other shading paths: pencil hatching, then pre-shading.
        toon_shading = k == 1;
        pencil_sketch = k == 1;
        pre_shading = k == 2;
        render_traced();
    }
    stop_occlusion_thread();
    fake_shell::on_every_pump(nullptr);
    ::testing::internal::GetCapturedStdout();

    EXPECT_GE(data_changes, 8) << "the refinements pumped, and the data changed inside the pumps; pumps "
                               << pumps;
    EXPECT_GE(exports, 2);
    EXPECT_GE(exports_beside_workers, 1) << "an export started while the interrupted pass's workers traced";
    EXPECT_EQ(occlusion_thread, nullptr);
}

TEST_F(WorkerBesideMainThread, RendersEditsAndLoadsWhileTheWorkerRuns)
{
    const std::string big = fixtures::write_file("big.dat", fixtures::dat_bytes(60, 52, 64, ridges));
    const std::string small = fixtures::write_file("small.dat", fixtures::dat_bytes(21, 13, 17, ridges));
    look_along_z();
    shadow_type = 1;  // soft: the worker reads tf_opacity at every step
    light_dir[0] = 0.36f, light_dir[1] = 0.48f, light_dir[2] = 0.8f;

    ::testing::internal::CaptureStdout();
    load(big);
    int edits = 0;
    fake_shell::on_every_pump([&] { edit_transfer_function(edits++); });

    start_worker();
    render_all();
    for (int k = 0; k < 20; ++k) edit_transfer_function(k);

    start_worker();
    EXPECT_TRUE(smooth_volume_field(0xfff, 0));  // Blur Data
    update_histogram_max();
    tf_redraw_surface();
    compute_gradients();
    build_mipmap();

    start_worker();
    cut_plane = CutPlane{{0.6f, 0.0f, 0.8f}, -30.0f};
    EXPECT_TRUE(cut_volume_with_plane(cut_plane));  // Apply Cut
    update_histogram_max();
    tf_redraw_surface();
    compute_gradients();
    build_mipmap();

    start_worker();
    render_all();
    load(small);

    start_worker();
    render_all();
    stop_occlusion_thread();
    ::testing::internal::GetCapturedStdout();

    EXPECT_GT(edits, 10) << "the renders pumped, and edits ran inside the pumps";
    EXPECT_EQ(occlusion_thread, nullptr);
    EXPECT_EQ(dim_x, 25u);
    // The worker stores light factors only: every density is the file's.
    for (uint32_t x = 2; x < 23; ++x)
        for (uint32_t y = 2; y < 15; ++y)
            for (uint32_t z = 2; z < 19; ++z) {
                const uint32_t s = ridges(x - 2, y - 2, z - 2);
                ASSERT_EQ(volume[voxel_index(x, y, z)] & 0xffff, s >= 500 ? s : 0u)
                    << x << "," << y << "," << z;
            }
}

}  // namespace
