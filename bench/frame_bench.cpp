/*
 * Registers and runs the timed frame benchmarks. register_frame_benchmarks registers BM_Frame once
 * per configuration and frame size, and mode_configs builds those configurations from a row of the
 * mode table. Any hooks that ModeConfigHook collected then edit that list. Each run of BM_Frame
 * calls prepare_frame, which sets the global buffers, volume, settings and camera. It then renders
 * through run, watches the gaps between shell pumps with a callback, and turns the render sample
 * counter and the trace counts into benchmark counters.
 */
#include "frame_bench.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "bench_scene.h"
#include "common/frame.h"
#include "common/settings.h"
#include "render/core/lighting.h"
#include "render/core/traced_rows.h"
#include "render/core/voxel_walk.h"
#include "support/fake_shell.h"
#include "volume/grid.h"

namespace {

// The list is a function-local static, so a ModeConfigHook built during another file's static
// initialisation can push onto it whatever the order in which files are initialised.
std::vector<void (*)(const RenderModeInfo&, std::vector<FrameConfig>&)>& mode_config_hooks()
{
    static std::vector<void (*)(const RenderModeInfo&, std::vector<FrameConfig>&)> list;
    return list;
}

void run(RenderFn fn)
{
    // Every renderer reads the global image, volume and camera vectors, so prepare_frame must have
    // aimed the camera before the first call.
    fn(&render_image, volume, ipos, ifor, iup, istr);
}

void BM_Frame(benchmark::State& state, FrameConfig config, uint32_t width, uint32_t height, Scene scene)
{
    if (!prepare_frame(state, scene, width, height)) return;
    interpolation = config.interpolation;
    rbs_gradient_dependency = config.dependency;
    // With after_preview false, the refinement starts from buffers that were cleared in the same
    // timed span. A pass that has no refinement times its preview directly.
    const bool preview_first = config.refinement && config.after_preview;
    uint64_t samples = 0;  // of the last frame
    // The time between two pumps of the timed pass: how long the program
    // would not answer the user.
    using Clock = std::chrono::steady_clock;
    bool timing_pumps = false;
    Clock::time_point last_pump{};
    double gap_max = 0.0;
    double gap_sum = 0.0;
    uint64_t gaps = 0;
    // Gaps are recorded only while timing_pumps is set. Because last_pump is reset to the epoch
    // before each timed pass, the first pump of a pass only starts the clock and never measures
    // time since the previous iteration.
    fake_shell::on_every_pump([&] {
        const Clock::time_point now = Clock::now();
        if (timing_pumps && last_pump != Clock::time_point{}) {
            const double ms = std::chrono::duration<double, std::milli>(now - last_pump).count();
            gap_max = ms > gap_max ? ms : gap_max;
            gap_sum += ms;
            ++gaps;
        }
        last_pump = now;
    });
    const TraceCounts traces_before = trace_counts;
    for (auto _ : state) {
        // Only a preview-first run pauses the timer. In the other runs clear_buffers is part of
        // the measured time.
        if (preview_first) state.PauseTiming();
        clear_buffers();
        if (preview_first) {
            run(config.preview);
            state.ResumeTiming();
        }
        // The counter grows on this thread only; reading it costs nothing
        // against a frame, so the timed frame is also the counted one.
        const uint64_t before = render_samples_taken;
        timing_pumps = config.refinement != nullptr;
        last_pump = Clock::time_point{};
        run(config.refinement ? config.refinement : config.preview);
        timing_pumps = false;
        // Only the last frame's count is kept. samples/s multiplies it by the number of frames.
        samples = render_samples_taken - before;
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations());
    // Every pixel counts as one ray, even where it misses the box. For example, 512 x 409 gives
    // 209,408 rays per frame.
    const double pixels = static_cast<double>(width) * height;
    state.counters["rays/s"] = benchmark::Counter(pixels * frames, benchmark::Counter::kIsRate);
    state.counters["samples/ray"] = static_cast<double>(samples) / pixels;
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(samples) * frames, benchmark::Counter::kIsRate);
    // The pump and trace counters appear only for refinements, because timing_pumps is set only
    // when a refinement is being timed.
    if (config.refinement) {
        state.counters["pump_gap_max_ms"] = gap_max;
        state.counters["pump_gap_mean_ms"] = gaps ? gap_sum / static_cast<double>(gaps) : 0.0;
        // Traced ahead by the workers but not taken by the row loop.
        state.counters["rays_thrown/frame"] =
            static_cast<double>((trace_counts.traced_ahead - traces_before.traced_ahead) -
                                (trace_counts.used - traces_before.used)) /
            frames;
    }
    // The callback captures this function's locals, so it is removed before they go out of scope.
    fake_shell::on_every_pump(nullptr);
    if (config.more_counters) config.more_counters(config, state);
    char label[64];
    // The hash covers the image left by the last iteration.
    std::snprintf(label, sizeof label, "hash %016" PRIx64, image_hash());
    state.SetLabel(label);
}

}  // namespace

// For example, tag "t", what "mode2/refine", 512 and 409 give "t/mode2/refine/512x409".
std::string bench_name(const std::string& tag, const std::string& what, uint32_t width, uint32_t height)
{
    return tag + "/" + what + "/" + std::to_string(width) + "x" + std::to_string(height);
}

ModeConfigHook::ModeConfigHook(void (*fn)(const RenderModeInfo& m, std::vector<FrameConfig>& configs))
{
    mode_config_hooks().push_back(fn);
}

std::vector<FrameConfig> mode_configs(const RenderModeInfo& m)
{
    const std::string mode = m.bench_name;
    std::vector<FrameConfig> out;
    // A non-sampled mode uses refinement[0] only. A sampled mode gets previews for indices 0 and 1
    // and refinements for indices 0 to 2, and each k is both the interpolation setting and the
    // refinement index.
    if (!m.sampled) {
        out.push_back({.name = mode + "/preview", .preview = m.preview});
        out.push_back({.name = mode + "/refine", .preview = m.preview, .refinement = m.refinement[0].run});
    } else {
        const char* const samplings[3] = {"nearest", "face", "trilinear"};
        for (uint8_t k = 0; k < 2; ++k)
            out.push_back(
                {.name = mode + "/preview_" + samplings[k], .preview = m.preview, .interpolation = k});
        for (uint8_t k = 0; k < 3; ++k)
            out.push_back({.name = mode + "/refine_" + samplings[k],
                           .preview = m.preview,
                           .refinement = m.refinement[k].run,
                           .interpolation = k});
    }
    // Hooks run in the order they were registered, after the default list is built. They may add,
    // remove or change entries.
    for (auto* hook : mode_config_hooks()) hook(m, out);
    return out;
}

// The order of these steps matters. The 512 x 512 window buffers exist before the volume is
// installed, and the frame size is set afterwards. The camera needs the volume's dimensions, and
// update_frame_view comes last.
bool prepare_frame(benchmark::State& state, const Scene& scene, uint32_t width, uint32_t height)
{
    fake_shell::reset();
    fake_shell::make_buffers(512, 512);
    if (!install_volume(scene)) {
        state.SkipWithError("volume could not be loaded");
        return false;
    }
    set_frame_size(width, height);
    aim_camera(scene.view);
    update_frame_view();
    return true;
}

void register_frame_benchmarks(const Scene& scene, const std::vector<FrameConfig>& configs)
{
    // BM_Frame takes the configuration and the scene by value. For example, the five sampled
    // passes give ten benchmarks per scene.
    for (const FrameConfig& c : configs)
        for (const auto& s : FRAME_SIZES)
            benchmark::RegisterBenchmark(bench_name(scene.tag, c.name, s[0], s[1]).c_str(), BM_Frame, c, s[0],
                                         s[1], scene)
                ->Unit(benchmark::kMillisecond);
}
