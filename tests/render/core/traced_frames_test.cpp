// Refinements with their rays traced ahead on worker threads:
// whatever the workers traced, the frame is the one the main thread alone
// renders, also when a pump changes what the rays read without asking for a
// redraw (the words traced before it must be thrown away).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "render/core/modes.h"
#include "render/core/render.h"
#include "render/core/render_threads.h"
#include "render/core/traced_preview.h"
#include "render/core/traced_rows.h"

namespace {

using namespace core_test;

// 23 x 17 x 29, densities that differ between neighbours, some air.
uint32_t lumpy(uint32_t x, uint32_t y, uint32_t z)
{
    const uint32_t h = fixtures::scramble(x, y, z);
    if (h % 7 == 0) return 0;
    return 300 + (h >> 5) % 3400 + ((x + 2 * y + 3 * z) % 200 << 16);
}

struct Case {
    std::string name;
    Renderer preview;
    Renderer refine;
    uint8_t interpolation;
    void (*style)();  // settings of the case beyond the fixture's; null: none
};

// First-hit shading styles: each is another path from the traced word to the
// pixel (hatching placed at the pixel, occlusion bands, depths, no hit view).
struct Style {
    const char* name;
    void (*set)();
    bool trilinear_only;
};
constexpr Style first_hit_styles[] = {
    {"toon", [] { toon_shading = 1; }, false},
    {"pencil",
     [] {
         toon_shading = 1;
         pencil_sketch = 1;
         use_occlusion = 1;
     },
     false},
    {"edges", [] { edge_detection = 1; }, false},
    {"pre-shading", [] { pre_shading = 1; }, true},
};

// Every mode and sampling of the table; first hit also in each style.
std::vector<Case> traced_cases()
{
    std::vector<Case> cases;
    for (const RenderModeInfo& m : render_modes()) {
        for (uint8_t interp = 0; interp < 3; ++interp) {
            if (!m.sampled && interp > 0) break;
            const std::string name = std::string(m.bench_name) + " sampling " + std::to_string(interp);
            cases.push_back({name, m.preview, m.refinement[interp].run, interp, nullptr});
            if (m.mode != MODE_FIRST_HIT) continue;
            for (const Style& st : first_hit_styles) {
                if (st.trilinear_only && interp != 2) continue;
                cases.push_back({name + " " + st.name, m.preview, m.refinement[interp].run, interp, st.set});
            }
        }
    }
    return cases;
}

// The shared hit view as a frame left it.
std::vector<float> hit_view_now()
{
    return {view_dir[0], view_dir[1], view_dir[2], half_vector[0], half_vector[1], half_vector[2]};
}

// Inside the first pump: until the workers have traced every tile (at most
// five seconds), so that most words the row loop takes are theirs.
void let_workers_finish()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (trace_workers_busy() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class TracedFramesTest : public CoreTest {
  protected:
    TfTables tf;
    void SetUp() override
    {
        CoreTest::SetUp();
        fixtures::make_grid(23, 17, 29, lumpy);
        compute_gradients();
        build_mipmap();
        for (uint32_t d = 0; d < TF_SIZE; ++d) {
            tf.opacity[d] = d % 11 == 0 || d < 500 ? 0.0f : static_cast<float>((d * 29) % 89) / 140.0f;
            tf.colors[d] = ((d * 53) & 0xff) << 16 | ((d * 7) & 0xff) << 8 | ((d * 3) & 0xff);
        }
        fake_shell::make_buffers(61, 59);
        const float eye[3] = {-9.0f, 30.0f, -14.0f};
        const float target[3] = {11.0f, 8.0f, 15.0f};
        look_at(eye, target);
        extra_surface_enabled[1] = 1;
        extra_surface_isovalue[1] = 2500;
    }
    void TearDown() override
    {
        set_render_threads(0);
        CoreTest::TearDown();
    }

    // The case's settings, rendered with `threads`.
    void set_case(const Case& c, unsigned threads)
    {
        set_render_threads(threads);
        interpolation = c.interpolation;
        max_ray_steps = 1000;
        ambient_factor = 0.1f;
        isovalue = 1700;
        toon_shading = 0;
        pencil_sketch = 0;
        use_occlusion = 0;
        pre_shading = 0;
        edge_detection = 0;
        if (c.style) c.style();
        refresh = 0;
        // A view no ray sets: whatever a frame leaves there, it set itself.
        for (int a = 0; a < 3; ++a) view_dir[a] = half_vector[a] = 0.25f;
        cuberille_light_model = 0;
    }

    // The case's preview and refinement at `threads`; `pumped` runs inside
    // the refinement's pump number `at`.
    Frame render(const Case& c, unsigned threads, void (*pumped)(), int at = 3)
    {
        set_case(c, threads);
        // The preview never pumps: pumps from the next one on are the refinement's.
        fake_shell::at_pump(fake_shell::pump_calls + 1, let_workers_finish);
        if (pumped) fake_shell::at_pump(fake_shell::pump_calls + at, pumped);
        return render_frame({c.preview, c.refine});
    }

    struct PreviewFrame : Frame {
        std::vector<uint8_t> flags;
    };
    // The case's preview alone at `threads`.
    PreviewFrame render_preview(const Case& c, unsigned threads)
    {
        set_case(c, threads);
        PreviewFrame f;
        static_cast<Frame&>(f) = render_frame({c.preview});
        f.flags.assign(render_image.flags,
                       render_image.flags + size_t{render_image.width} * render_image.height);
        return f;
    }
};

TEST_F(TracedFramesTest, FramesWithWorkersAreTheMainThreadsAlone)
{
    for (const Case& c : traced_cases()) {
        SCOPED_TRACE(c.name);
        const Frame alone = render(c, 1, nullptr);
        const std::vector<float> view_alone = hit_view_now();
        const TraceCounts before = trace_counts;
        const Frame shared = render(c, 4, nullptr);
        const uint64_t used = trace_counts.used - before.used;
        const uint64_t thrown = trace_counts.traced_ahead - before.traced_ahead - used;
        EXPECT_GT(used, 0u) << "the row loop took words the workers traced";
        // Nothing changes during the pass, so its context holds from the
        // first pump on: the words traced ahead are used, not thrown away
        // (a few may be traced twice where a claim raced).
        EXPECT_LE(thrown * 20, used) << "thrown " << thrown << ", used " << used;
        EXPECT_EQ(alone.color, shared.color);
        EXPECT_EQ(alone.depth, shared.depth);
        // Every pixel's ray counted once, whoever traced it.
        EXPECT_EQ(alone.samples, shared.samples);
        // The view of the last hit in pixel order, not of the ray traced last.
        EXPECT_EQ(view_alone, hit_view_now());
    }
}

TEST_F(TracedFramesTest, AStoppedPassEndsAsOnTheMainThreadAlone)
{
    // The workers have traced every row by the third pump, which stops the
    // pass: its stop action, and the hit view of its last hit in pixel
    // order, are the main thread's alone.
    const auto stop = [] { refresh = 1; };
    for (const Case& c : traced_cases()) {
        SCOPED_TRACE(c.name);
        const Frame alone = render(c, 1, stop);
        const std::vector<float> view_alone = hit_view_now();
        const Frame shared = render(c, 4, stop);
        EXPECT_EQ(alone.color, shared.color);
        EXPECT_EQ(alone.depth, shared.depth);
        EXPECT_EQ(view_alone, hit_view_now());
    }
}

TEST_F(TracedFramesTest, ASettingChangedInAPumpThrowsTheWordsTracedBeforeAway)
{
    // No redraw is asked for, so the pass runs on and every ray after the
    // pump must see the new light and stop after the new count of steps.
    const auto changed = [] {
        max_ray_steps = 12;
        ambient_factor = 0.6f;
        // First hit's nearest rays are not lit and stop sooner than 12 steps.
        isovalue = 1900;
        cuberille_light_model = 1;
    };
    // Early, and late enough that where the row-pumping modes are the
    // workers start again from a later row of tiles.
    for (const int at : {3, 12}) {
        for (const Case& c : traced_cases()) {
            SCOPED_TRACE(c.name + " at pump " + std::to_string(at));
            const Frame unchanged = render(c, 1, nullptr);
            const Frame alone = render(c, 1, changed, at);
            ASSERT_NE(alone.color, unchanged.color) << "the change shows in the frame";
            const Frame shared = render(c, 4, changed, at);
            EXPECT_EQ(alone.color, shared.color);
        }
    }
}

TEST_F(TracedFramesTest, PreviewsWithWorkersAreTheMainThreadsAlone)
{
    // A multiple of no preview grid: the last block row and column copy
    // pixels that later blocks of the same level read as corners, so some
    // rays the workers were handed differ from those the skeleton casts.
    // Large enough that the workers trace some rays before the main thread.
    fake_shell::make_buffers(301, 227);
    const unsigned many = std::max(4u, std::thread::hardware_concurrency());
    uint64_t used = 0;
    for (const Case& c : traced_cases()) {
        SCOPED_TRACE(c.name);
        const PreviewFrame alone = render_preview(c, 1);
        const std::vector<float> view_alone = hit_view_now();
        for (const unsigned threads : {3u, many}) {
            SCOPED_TRACE(threads);
            const uint64_t before = preview_words_used;
            const PreviewFrame shared = render_preview(c, threads);
            used += preview_words_used - before;
            EXPECT_EQ(alone.color, shared.color);
            EXPECT_EQ(alone.depth, shared.depth);
            EXPECT_EQ(alone.flags, shared.flags);
            EXPECT_EQ(alone.samples, shared.samples);
            EXPECT_EQ(view_alone, hit_view_now()) << "the view of the last hit in pixel order";
        }
    }
    EXPECT_GT(used, 0u) << "the skeleton took words the workers traced";
}

TEST_F(TracedFramesTest, DifferentPreviewsInARowWithWorkersAreEachTheMainThreadsAlone)
{
    // The slots keep the words of the preview before, traced for the same
    // pixels and, under the same view, for the very same rays: only the pass
    // a word was traced in tells a word of the previous setting from one of
    // this preview's.
    fake_shell::make_buffers(301, 227);
    struct Step {
        const char* name;
        bool other_view;
        bool other_setting;
    };
    // Each step changes one thing from the step before.
    constexpr Step steps[] = {
        {"first view", false, false},
        {"first view, other setting", false, true},
        {"other view, other setting", true, true},
        {"other view", true, false},
        {"first view again", false, false},
    };
    const auto show = [this](const Case& c, const Step& st, unsigned threads) {
        set_case(c, threads);
        const float eye[3] = {-9.0f, 30.0f, -14.0f};
        const float other_eye[3] = {37.0f, -5.0f, 41.0f};
        const float target[3] = {11.0f, 8.0f, 15.0f};
        look_at(st.other_view ? other_eye : eye, target);
        if (st.other_setting) {
            isovalue = 2300;
            ambient_factor = 0.6f;
            max_ray_steps = 14;
            cuberille_light_model = 1;
        }
        PreviewFrame f;
        static_cast<Frame&>(f) = render_frame({c.preview});
        f.flags.assign(render_image.flags,
                       render_image.flags + size_t{render_image.width} * render_image.height);
        return f;
    };
    uint64_t used = 0;
    for (const RenderModeInfo& m : render_modes()) {
        const Case c{m.bench_name, m.preview, m.refinement[0].run, 0, nullptr};
        SCOPED_TRACE(c.name);
        std::vector<PreviewFrame> alone;
        for (const Step& st : steps) alone.push_back(show(c, st, 1));
        for (size_t k = 1; k < std::size(steps); ++k)
            ASSERT_NE(alone[k].color, alone[k - 1].color)
                << steps[k].name << ": the change shows in the preview";
        for (const unsigned threads : {3u, 4u}) {
            // One after the other with the workers, nothing drawn between.
            for (size_t k = 0; k < std::size(steps); ++k) {
                SCOPED_TRACE(std::string(steps[k].name) + ", threads " + std::to_string(threads));
                const uint64_t before = preview_words_used;
                const PreviewFrame shared = show(c, steps[k], threads);
                used += preview_words_used - before;
                EXPECT_EQ(alone[k].color, shared.color);
                EXPECT_EQ(alone[k].depth, shared.depth);
                EXPECT_EQ(alone[k].flags, shared.flags);
                EXPECT_EQ(alone[k].samples, shared.samples);
            }
        }
    }
    EXPECT_GT(used, 0u) << "the skeleton took words the workers traced";
}

TEST_F(TracedFramesTest, APreviewTakesOverWorkersItFindsRunning)
{
    // A refinement's stop step draws its preview while the refinement's
    // workers still run; the preview must put the threads to its own rays.
    fake_shell::make_buffers(301, 227);
    uint64_t used = 0;
    for (const Case& c : traced_cases()) {
        SCOPED_TRACE(c.name);
        const PreviewFrame alone = render_preview(c, 1);
        set_case(c, 3);
        start_trace_workers(2, [](unsigned) {
            while (!trace_cancelled()) std::this_thread::yield();
        });
        ASSERT_TRUE(trace_workers_running());
        const uint64_t before = preview_words_used;
        const Frame shared = render_frame({c.preview});
        used += preview_words_used - before;
        EXPECT_EQ(alone.color, shared.color);
        EXPECT_EQ(alone.samples, shared.samples);
    }
    join_trace_workers();
    EXPECT_GT(used, 0u) << "the preview's own workers traced words the skeleton took";
}

}  // namespace
