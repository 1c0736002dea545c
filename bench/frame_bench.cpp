#include "frame_bench.h"

#include <cinttypes>
#include <cstdio>

#include "bench_scene.h"
#include "common/frame.h"
#include "common/settings.h"
#include "render/core/lighting.h"
#include "render/core/voxel_walk.h"
#include "support/fake_shell.h"
#include "volume/grid.h"

namespace {

std::vector<void (*)(const RenderModeInfo&, std::vector<FrameConfig>&)>& mode_config_hooks()
{
    static std::vector<void (*)(const RenderModeInfo&, std::vector<FrameConfig>&)> list;
    return list;
}

void run(RenderFn fn)
{
    fn(&render_image, volume, ipos, ifor, iup, istr);
}

void BM_Frame(benchmark::State& state, FrameConfig config, uint32_t width, uint32_t height, Scene scene)
{
    if (!prepare_frame(state, scene, width, height)) return;
    interpolation = config.interpolation;
    rbs_gradient_dependency = config.dependency;
    const bool preview_first = config.refinement && config.after_preview;
    uint64_t samples = 0;  // of the last frame
    for (auto _ : state) {
        if (preview_first) state.PauseTiming();
        clear_buffers();
        if (preview_first) {
            run(config.preview);
            state.ResumeTiming();
        }
        // The counter grows on this thread only; reading it costs nothing
        // against a frame, so the timed frame is also the counted one.
        const uint64_t before = render_samples_taken;
        run(config.refinement ? config.refinement : config.preview);
        samples = render_samples_taken - before;
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations());
    const double pixels = static_cast<double>(width) * height;
    state.counters["rays/s"] = benchmark::Counter(pixels * frames, benchmark::Counter::kIsRate);
    state.counters["samples/ray"] = static_cast<double>(samples) / pixels;
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(samples) * frames, benchmark::Counter::kIsRate);
    if (config.more_counters) config.more_counters(config, state);
    char label[64];
    std::snprintf(label, sizeof label, "hash %016" PRIx64, image_hash());
    state.SetLabel(label);
}

}  // namespace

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
    for (auto* hook : mode_config_hooks()) hook(m, out);
    return out;
}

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
    for (const FrameConfig& c : configs)
        for (const auto& s : FRAME_SIZES)
            benchmark::RegisterBenchmark(bench_name(scene.tag, c.name, s[0], s[1]).c_str(), BM_Frame, c, s[0],
                                         s[1], scene)
                ->Unit(benchmark::kMillisecond);
}
