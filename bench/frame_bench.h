// The timed frame every renderer benchmark runs, so all modes are measured
// alike: window buffers of 512 x 512, settings at their start values, the
// scene's volume and camera, a no-op pump. A refinement is timed alone after
// an untimed preview of the same frame, as the main loop runs them. Each run
// reports rays/s, samples/ray (voxel visits and march samples of the timed
// pass per pixel, from render_samples_taken) and samples/s, and labels itself with an FNV-1a hash of its
// final image, so an optimisation can show it changed no pixel.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/core/modes.h"
#include "render/core/ray.h"
#include "scenes.h"

struct FrameConfig {
    std::string name;  // "mode2/refine_trilinear"
    RenderFn preview;
    RenderFn refinement = nullptr;  // null: the preview is timed
    uint8_t interpolation = 0;
    // False: the refinement starts from cleared buffers rather than from its
    // preview's image and flags.
    bool after_preview = true;
    float dependency = 1.0f;  // rbs_gradient_dependency
    // Further counters, taken after the run with the frame's state in place.
    void (*more_counters)(const FrameConfig&, benchmark::State&) = nullptr;
};

// The passes of a row of the mode table. A sampled mode has five, named
// "mode/preview_nearest", "mode/preview_face", "mode/refine_nearest",
// "mode/refine_face" and "mode/refine_trilinear"; one whose renderers ignore
// the sampling has "mode/preview" and "mode/refine". Hooks of bench files that
// measure more of a mode then adjust the list.
std::vector<FrameConfig> mode_configs(const RenderModeInfo& m);

// Registers, at start-up, a bench file's adjustments of the passes of a mode.
struct ModeConfigHook {
    explicit ModeConfigHook(void (*fn)(const RenderModeInfo& m, std::vector<FrameConfig>& configs));
};

// The window's render area and the size Render to File uses.
constexpr uint32_t FRAME_SIZES[2][2] = {{512, 409}, {1024, 1024}};

// "tag/what/WxH".
std::string bench_name(const std::string& tag, const std::string& what, uint32_t width, uint32_t height);

// Buffers, settings, volume, frame size and camera of one benchmark; false
// (and the benchmark skipped) when the volume cannot be loaded.
bool prepare_frame(benchmark::State& state, const Scene& scene, uint32_t width, uint32_t height);

// Registers each configuration at each frame size on the scene.
void register_frame_benchmarks(const Scene& scene, const std::vector<FrameConfig>& configs);
