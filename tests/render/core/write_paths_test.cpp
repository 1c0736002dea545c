// Every path of the program that writes what the render workers read, run
// inside a refinement's pump while workers trace ahead of it: the transfer
// function's re-interpolation, the editor's node gestures, a load, the cuts,
// Blur Data, the shadows' reset and blur, and a resize. Each must write inside
// a DataWriteScope: that joins the workers before the write (a ThreadSanitizer
// build sees a race otherwise) and moves the stamps after it, which is all
// that throws away the words traced before and rebuilds the skip tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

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
#include "volume/volume_steps.h"

namespace {

using namespace core_test;

// Slabs, a ball and some noise: every mode finds surfaces, and cuts, blurs
// and other tables change what it shows.
uint16_t slabs(uint32_t x, uint32_t y, uint32_t z)
{
    const int dx = static_cast<int>(x) - 15, dy = static_cast<int>(y) - 13, dz = static_cast<int>(z) - 17;
    if (dx * dx + dy * dy + dz * dz < 64) return 3300;
    if ((x / 5 + z / 6) % 3 == 0) return static_cast<uint16_t>(1200 + 700 * (y % 3));
    return static_cast<uint16_t>(fixtures::scramble(x, y, z) % 5 == 0 ? 2600 : 0);
}
uint16_t other_slabs(uint32_t x, uint32_t y, uint32_t z)
{
    return slabs(z, x, y);
}

constexpr uint32_t WINDOW_W = 112;
constexpr uint32_t WINDOW_H = 100;  // render rows 80, editor rows 20

// The load sequence of the main loop after a reader.
void load(const std::string& path)
{
    ASSERT_TRUE(load_dat_volume(path.c_str()));
    finish_volume_load();
}

std::string other_volume;

void reinterpolate_opacity()
{
    TfNode* last = tf_opacity_nodes->next;
    tf_set_node_opacity(last, 0.05f);
    tf_reinterpolate_opacity(last);
}
void reinterpolate_colors()
{
    TfNode* last = tf_color_nodes->next;
    last->value = 0x20c040;
    tf_reinterpolate_colors(last);
}
// Editor rows start at render row 80; an opacity node's height is read from
// the row, the top one opaque.
void insert_opacity_node()
{
    tf_insert_opacity_node(40, 82);
}
void insert_opacity_node_first()
{
    tf_insert_opacity_node(60, 84);
}
void remove_opacity_node()
{
    tf_remove_opacity_node(60);
}
// A new colour node leaves the colours as they are until it is recoloured:
// a click on it where the colour dialog was opened.
void recolor_color_node_first()
{
    colorsel_committed = 0x0030ff;
    tf_insert_color_node(70);
    colornode_edit_x = 70;
}
void recolor_color_node()
{
    colorsel_committed = 0xff2000;
    tf_insert_color_node(70);
}
void insert_color_node_first()
{
    recolor_color_node_first();
    recolor_color_node();
    colornode_edit_x = -1;
}
void remove_color_node()
{
    tf_remove_color_node(70);
}
void load_other()
{
    load(other_volume);
}
void cut_plane_apply()
{
    stop_occlusion_thread();
    cut_plane = CutPlane{{0.6f, 0.0f, 0.8f}, -20.0f};
    ASSERT_TRUE(cut_volume_with_plane(cut_plane));
    rebuild_after_grid_edit();
}
void cut_sphere_apply()
{
    stop_occlusion_thread();
    cut_sphere = CutSphere{{15.0f, 13.0f, 10.0f}, 60.0f};
    ASSERT_TRUE(cut_volume_with_sphere(cut_sphere, 3));
    rebuild_after_grid_edit();
}
void blur_data()
{
    stop_occlusion_thread();
    ASSERT_TRUE(smooth_volume_field(0xfff, 0));
    rebuild_after_grid_edit();
}
void reset_shadows()
{
    reset_voxel_occlusion(30);
}
// Shadows that differ from voxel to voxel, written as the shadow worker
// would leave them: blurred, they change.
void mottle_shadows()
{
    DataWriteScope write{TracedData::grid};
    VoxelWord* const grid = writable_grid(write);
    const size_t n = size_t{dim_x} * dim_y * dim_z;
    for (size_t i = 0; i < n; ++i)
        store_voxel(grid, i,
                    (load_voxel(grid, i) & 0xffff) | ((i * 2654435761u >> 11) & 0xff) << OCCLUSION_SHIFT);
}
void blur_shadows()
{
    stop_occlusion_thread();
    ASSERT_TRUE(blur_occlusion());
}
// As the window's resize does.
void resize()
{
    replace_image_buffers(WINDOW_W - 9, WINDOW_H * 4 / 5 - 7, false);
    derive_view_geometry();
    // The pass ends at the new buffers, whose pixels only the next pass
    // draws: cleared, the frames of the ended pass compare what it drew.
    const size_t n = size_t{render_image.width} * render_image.height;
    std::fill_n(render_image.color, n, 0u);
    std::fill_n(render_image.depth, n, 0u);
}

struct WritePath {
    const char* name;
    void (*prepare)();  // before the frames; null: nothing
    void (*write)();    // inside a pump of the refinement
    std::vector<TracedData> written;
};

const std::vector<WritePath>& write_paths()
{
    using enum TracedData;
    static const std::vector<WritePath> paths = {
        {"re-interpolating the opacities", nullptr, reinterpolate_opacity, {tf_opacity}},
        {"re-interpolating the colours", nullptr, reinterpolate_colors, {tf_colors}},
        {"adding an opacity node", nullptr, insert_opacity_node, {tf_opacity}},
        {"removing an opacity node", insert_opacity_node_first, remove_opacity_node, {tf_opacity}},
        {"recolouring a colour node", recolor_color_node_first, recolor_color_node, {tf_colors}},
        {"removing a colour node", insert_color_node_first, remove_color_node, {tf_colors}},
        {"loading a volume", nullptr, load_other, {grid, derived, tf_colors, tf_opacity}},
        {"cutting with a plane", nullptr, cut_plane_apply, {grid, derived}},
        {"cutting with a sphere", nullptr, cut_sphere_apply, {grid, derived}},
        {"Blur Data", nullptr, blur_data, {grid, derived}},
        {"resetting the shadows", nullptr, reset_shadows, {grid}},
        {"Blur Shadows", mottle_shadows, blur_shadows, {grid}},
        {"resizing the window", nullptr, resize, {image_buffers}},
    };
    return paths;
}

std::vector<uint64_t> stamps_now()
{
    std::vector<uint64_t> s{traced_data_stamp};
    for (unsigned k = 0; k < static_cast<unsigned>(TracedData::count); ++k)
        s.push_back(written_stamp(static_cast<TracedData>(k)));
    return s;
}

const char* data_name(TracedData what)
{
    static const char* const names[] = {"grid", "derived", "tf_colors", "tf_opacity", "image_buffers"};
    return names[static_cast<unsigned>(what)];
}

// Inside the first pump: until the workers have traced every tile (at most
// five seconds), so that the words the pass goes on to take after the write
// were traced before it.
void let_workers_finish()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (trace_workers_busy() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The preview and refinement from a cleared image; the frame is the image as
// they left it, at the size a resize inside them left.
Frame render_steps(const RenderModeInfo& m)
{
    const size_t n = size_t{render_image.width} * render_image.height;
    std::fill_n(render_image.color, n, 0u);
    std::fill_n(render_image.depth, n, 0u);
    std::fill_n(render_image.flags, n, uint8_t{0});
    render_samples_taken = 0;
    m.preview(&render_image, volume, ipos, ifor, iup, istr);
    m.refinement[0].run(&render_image, volume, ipos, ifor, iup, istr);
    const size_t now = size_t{render_image.width} * render_image.height;
    return {std::vector<uint32_t>(render_image.color, render_image.color + now),
            std::vector<uint32_t>(render_image.depth, render_image.depth + now), render_samples_taken};
}

class WritePathsTest : public CoreTest {
  protected:
    std::string volume_file;

    void SetUp() override
    {
        CoreTest::SetUp();
        volume_file = fixtures::write_file("write_paths.dat", fixtures::dat_bytes(31, 27, 35, slabs));
        other_volume =
            fixtures::write_file("write_paths_other.dat", fixtures::dat_bytes(29, 33, 25, other_slabs));
    }
    void TearDown() override
    {
        set_render_threads(0);
        stop_occlusion_thread();
        fixtures::reset_volume_state();
        CoreTest::TearDown();
    }

    // The volume as loaded, the window, the camera and the settings of every
    // frame, then what the path needs before it runs.
    void begin(const WritePath& p)
    {
        fake_shell::make_buffers(WINDOW_W, WINDOW_H);
        load(volume_file);
        reset_settings();
        const float eye[3] = {-12.0f, 36.0f, -18.0f};
        const float target[3] = {15.0f, 13.0f, 17.0f};
        look_at(eye, target);
        isovalue = 1500;
        use_occlusion = 1;
        cuberille_light_model = 2;
        refresh = 0;
        if (p.prepare) p.prepare();
        refresh = 0;
    }

    // The preview and refinement of `m` at `threads`; `write`, when given,
    // runs inside a pump of the refinement with the stamps around it
    // recorded: the third, once the workers have traced every tile, so that
    // the words the pass goes on to take were traced before the write; or the
    // first, without waiting, so that the workers trace beside it and a
    // ThreadSanitizer build sees any access the write does not order.
    Frame render(const RenderModeInfo& m, unsigned threads, void (*write)() = nullptr,
                 bool workers_done = true)
    {
        set_render_threads(threads);
        if (workers_done) fake_shell::at_pump(fake_shell::pump_calls + 1, let_workers_finish);
        if (write)
            fake_shell::at_pump(fake_shell::pump_calls + (workers_done ? 3 : 1), [this, write] {
                workers_were_running = trace_workers_running();
                before = stamps_now();
                write();
                after = stamps_now();
                wrote = true;
            });
        const Frame f = render_steps(m);
        refresh = 0;
        return f;
    }

    bool wrote = false;
    bool workers_were_running = false;
    std::vector<uint64_t> before;
    std::vector<uint64_t> after;
};

TEST_F(WritePathsTest, EachWriteInAPumpMovesItsStampsAndTheNextPassSeesTheNewData)
{
    for (const WritePath& p : write_paths()) {
        SCOPED_TRACE(p.name);
        bool shows = false;
        for (const RenderModeInfo& mode : render_modes()) {
            const RenderModeInfo* m = &mode;
            SCOPED_TRACE(m->bench_name);
            begin(p);
            const Frame unchanged = render(*m, 1);
            for (const bool workers_done : {true, false}) {
                SCOPED_TRACE(workers_done ? "written after the workers traced every tile"
                                          : "written while the workers trace");
                begin(p);
                const Frame alone = render(*m, 1, p.write, workers_done);
                begin(p);
                wrote = false;
                const Frame shared = render(*m, 4, p.write, workers_done);
                ASSERT_TRUE(wrote) << "the refinement pumped";
                EXPECT_TRUE(workers_were_running) << "the workers of the pass had not been joined";
                EXPECT_NE(after[0], before[0]) << "traced_data_stamp moves";
                for (const TracedData what : p.written)
                    EXPECT_NE(after[1 + static_cast<unsigned>(what)], before[1 + static_cast<unsigned>(what)])
                        << "the stamp of " << data_name(what) << " moves";
                // The interrupted pass: the words traced before the write
                // are thrown away.
                EXPECT_EQ(alone.color, shared.color);
                EXPECT_EQ(alone.depth, shared.depth);
            }

            // The next pass with the workers against a fresh render of the
            // new data: every stamp moved by hand, so no table or word
            // survives from before.
            const Frame next = render(*m, 4);
            {
                static_assert(static_cast<unsigned>(TracedData::count) == 5, "name every kind below");
                DataWriteScope write{TracedData::grid, TracedData::derived, TracedData::tf_colors,
                                     TracedData::tf_opacity, TracedData::image_buffers};
            }
            const Frame fresh = render(*m, 1);
            EXPECT_EQ(fresh.color, next.color);
            EXPECT_EQ(fresh.depth, next.depth);
            EXPECT_EQ(fresh.samples, next.samples);
            shows = shows || fresh.color != unchanged.color;
        }
        EXPECT_TRUE(shows) << "the write changes the image of some mode";
    }
}

}  // namespace
