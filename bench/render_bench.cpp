// Frame times of the cuberille and first-hit renderers: each preview and each
// refinement (nearest, face-crossing, trilinear) on every renderer scene. A
// refinement here starts from cleared buffers, not from its preview.
#include <string>
#include <vector>

#include "bench_scene.h"
#include "frame_bench.h"
#include "render/core/render.h"
#include "scenes.h"

namespace {

std::vector<FrameConfig> render_configs()
{
    std::vector<FrameConfig> out = {
        {.name = "mode0/preview", .preview = render_cuberille_preview},
        {.name = "mode0/refine",
         .preview = render_cuberille_preview,
         .refinement = render_cuberille_refine,
         .after_preview = false},
    };
    for (FrameConfig& c : sampled_mode_configs({"mode2", render_firsthit_preview, render_firsthit_refine,
                                                render_firsthit_refine_trilinear, false}))
        out.push_back(c);
    return out;
}

void register_render_benchmarks(const Scene& scene)
{
    register_frame_benchmarks(scene, render_configs());
}

const SceneBenchmarks render_benchmarks(register_render_benchmarks);

}  // namespace
