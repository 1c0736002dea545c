// Frame times of every mode of the mode table: each preview and each
// refinement (per sampling, for a sampled mode) on every renderer scene. The
// cuberille and first-hit refinements here start from cleared buffers, not
// from their preview, as they always have been timed.
#include <vector>

#include "bench_scene.h"
#include "common/settings.h"
#include "frame_bench.h"
#include "render/core/modes.h"
#include "scenes.h"

namespace {

void from_cleared_buffers(const RenderModeInfo& m, std::vector<FrameConfig>& configs)
{
    if (m.mode != MODE_CUBERILLE && m.mode != MODE_FIRST_HIT) return;
    for (FrameConfig& c : configs) c.after_preview = false;
}

const ModeConfigHook cleared_refinements(from_cleared_buffers);

void register_mode_benchmarks(const Scene& scene)
{
    std::vector<FrameConfig> all;
    for (const RenderModeInfo& m : render_modes())
        for (FrameConfig& c : mode_configs(m)) all.push_back(c);
    register_frame_benchmarks(scene, all);
}

const SceneBenchmarks mode_benchmarks(register_mode_benchmarks);

}  // namespace
