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
    return {
        {.name = "mode0/preview", .preview = render_cuberille_preview},
        {.name = "mode0/refine",
         .preview = render_cuberille_preview,
         .refinement = render_cuberille_refine,
         .after_preview = false},
        {.name = "mode2/preview_nearest", .preview = render_firsthit_preview, .interpolation = 0},
        {.name = "mode2/preview_face", .preview = render_firsthit_preview, .interpolation = 1},
        {.name = "mode2/refine_nearest",
         .preview = render_firsthit_preview,
         .refinement = render_firsthit_refine,
         .interpolation = 0,
         .after_preview = false},
        {.name = "mode2/refine_face",
         .preview = render_firsthit_preview,
         .refinement = render_firsthit_refine,
         .interpolation = 1,
         .after_preview = false},
        {.name = "mode2/refine_trilinear",
         .preview = render_firsthit_preview,
         .refinement = render_firsthit_refine_trilinear,
         .interpolation = 2,
         .after_preview = false},
    };
}

void register_render_benchmarks(const std::string& dat)
{
    for (const Scene& scene : renderer_scenes(dat)) register_frame_benchmarks(scene, render_configs());
}

const BenchExtension render_benchmarks(register_render_benchmarks);

}  // namespace
