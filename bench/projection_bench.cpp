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
    std::vector<FrameConfig> out;
    struct Mode {
        const char* prefix;
        RenderFn preview, refine, refine_trilinear;
    };
    const Mode modes[] = {
        {"mode4/", render_mip_preview, render_mip_refine, render_mip_refine_trilinear},
        {"mode6/", render_avg_preview, render_avg_refine, render_avg_refine_trilinear},
    };
    const auto name = [](const char* prefix, const char* pass) { return std::string(prefix) + pass; };
    for (const Mode& m : modes) {
        out.push_back({.name = name(m.prefix, "preview_nearest"), .preview = m.preview, .interpolation = 0});
        out.push_back({.name = name(m.prefix, "preview_face"), .preview = m.preview, .interpolation = 1});
        out.push_back({.name = name(m.prefix, "refine_nearest"),
                       .preview = m.preview,
                       .refinement = m.refine,
                       .interpolation = 0});
        out.push_back({.name = name(m.prefix, "refine_face"),
                       .preview = m.preview,
                       .refinement = m.refine,
                       .interpolation = 1});
        out.push_back({.name = name(m.prefix, "refine_trilinear"),
                       .preview = m.preview,
                       .refinement = m.refine_trilinear,
                       .interpolation = 2});
    }
    return out;
}

void register_projection_benchmarks(const std::string& dat)
{
    const std::vector<FrameConfig> configs = projection_configs();
    for (const Scene& scene : renderer_scenes(dat)) register_frame_benchmarks(scene, configs);
}

const BenchExtension projection_benchmarks(register_projection_benchmarks);

}  // namespace
