// Frame times of the projection modes 4 (maximum intensity) and 6 (average):
// each preview and each refinement (nearest, face-crossing, trilinear) on
// every renderer scene.
#include <string>
#include <vector>

#include "bench_scene.h"
#include "frame_bench.h"
#include "render/projection/projection.h"
#include "scenes.h"

namespace {

std::vector<FrameConfig> projection_configs()
{
    std::vector<FrameConfig> out =
        sampled_mode_configs({"mode4", render_mip_preview, render_mip_refine, render_mip_refine_trilinear});
    for (FrameConfig& c :
         sampled_mode_configs({"mode6", render_avg_preview, render_avg_refine, render_avg_refine_trilinear}))
        out.push_back(c);
    return out;
}

void register_projection_benchmarks(const Scene& scene)
{
    register_frame_benchmarks(scene, projection_configs());
}

const SceneBenchmarks projection_benchmarks(register_projection_benchmarks);

}  // namespace
