// Frame times of the cuberille and first-hit renderers: each preview and each
// refinement (nearest, face-crossing, trilinear) at the window's render area
// (512 x 409) and at the file size (1024 x 1024), on a generated 256^3 volume
// with nested inner surfaces, and on a raw volume given by path (first
// non-flag argument, or ZEMPH_BENCH_DAT). The pump is a no-op. Each run labels
// itself with an FNV-1a hash of its final image, so an optimisation can show
// it changed no pixel; rays/s counts pixels cast by a refinement (pixels for
// a preview), samples/s the voxel visits or march samples its rays take up
// to their hit, counted by a separate untimed pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "common/frame.h"
#include "common/settings.h"
#include "render/core/face_sample.h"
#include "render/core/firsthit_kernels.h"
#include "render/core/ray.h"
#include "render/core/render.h"
#include "render/core/trilinear.h"
#include "render/core/voxel_walk.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/occlusion.h"
#include "volume/raw_reader.h"

namespace {

enum class Pass {
    cuberille_preview,
    cuberille_refine,
    firsthit_preview,
    firsthit_refine,
    firsthit_trilinear
};

struct Config {
    const char* name;
    Pass pass;
    uint8_t interpolation;
};

const Config configs[] = {
    {"mode0/preview", Pass::cuberille_preview, 0},
    {"mode0/refine", Pass::cuberille_refine, 0},
    {"mode2/preview_nearest", Pass::firsthit_preview, 0},
    {"mode2/preview_face", Pass::firsthit_preview, 1},
    {"mode2/refine_nearest", Pass::firsthit_refine, 0},
    {"mode2/refine_face", Pass::firsthit_refine, 1},
    {"mode2/refine_trilinear", Pass::firsthit_trilinear, 2},
};

void run_pass(Pass pass)
{
    RenderImage* img = &render_image;
    switch (pass) {
        case Pass::cuberille_preview:
            render_cuberille_preview(img, volume, ipos, ifor, iup, istr);
            break;
        case Pass::cuberille_refine:
            render_cuberille_refine(img, volume, ipos, ifor, iup, istr);
            break;
        case Pass::firsthit_preview:
            render_firsthit_preview(img, volume, ipos, ifor, iup, istr);
            break;
        case Pass::firsthit_refine:
            render_firsthit_refine(img, volume, ipos, ifor, iup, istr);
            break;
        case Pass::firsthit_trilinear:
            render_firsthit_refine_trilinear(img, volume, ipos, ifor, iup, istr);
            break;
    }
}

// Samples one frame's rays take up to their stop: voxel visits of the walk, or
// positions of the march. Previews are not counted (their ray count depends on
// the image).
uint64_t count_samples(Pass pass)
{
    if (pass == Pass::cuberille_preview || pass == Pass::firsthit_preview) return 0;
    const Camera cam{ipos, ifor, iup, istr};
    const RayOrigin origin = ray_origin(cam);
    const GridView grid = current_grid(volume);
    const uint32_t iso = isovalue.load();
    float row[3];
    float col[3];
    float down[3];
    first_pixel_dir(cam, row);
    pixel_spacing_step(istr, 1.0f, col);
    pixel_spacing_step(iup, 1.0f, down);
    uint64_t samples = 0;
    for (uint32_t y = 0; y < render_image.height; ++y) {
        float dir[3] = {row[0], row[1], row[2]};
        for (uint32_t x = 0; x < render_image.width; ++x, add3(dir, col)) {
            float start[3];
            if (!ray_start(origin, dir, start)) continue;
            if (pass == Pass::firsthit_trilinear) {
                trilinear_march(grid, start, dir, sample_distance, march_sample_limit(),
                                [&](const float* p, const uint32_t* i) {
                                    ++samples;
                                    return trilinear_sample<SAMPLE_DENSITY>(grid, p, i).density <
                                           static_cast<float>(iso);
                                });
                continue;
            }
            VoxelWalk walk;
            const int64_t t0 = pass == Pass::firsthit_refine ? REFINE_START_T : 0;
            if (!begin_walk(walk, grid, start, dir, start, t0)) continue;
            voxel_walk<StepLimit::refine>(walk, grid, max_ray_steps, [&](const VoxelWalk& w) {
                ++samples;
                const VoxelWord word = walk_word(grid, w);
                if (pass == Pass::cuberille_refine) {
                    const float o = tf_opacity[word & DENSITY_MASK];
                    return o >= 0.2f && o <= 1.0f;
                }
                if (interpolation == 0) return (word & DENSITY_MASK) >= iso;
                SampleFields s;
                if (face_sample<SAMPLE_DENSITY>(w, grid, s) != FaceRefusal::none) return false;
                return s.density >= static_cast<float>(iso);
            });
        }
        add3(row, down);
    }
    return samples;
}

void BM_Render(benchmark::State& state, Config config, uint32_t width, uint32_t height, std::string source)
{
    fake_shell::reset();
    fake_shell::make_buffers(512, 512);
    if (!ensure_volume(source)) {
        state.SkipWithError("volume could not be loaded");
        return;
    }
    set_frame_size(width, height);
    interpolation = config.interpolation;
    aim_camera();
    update_frame_view();
    for (auto _ : state) {
        clear_buffers();
        run_pass(config.pass);
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations());
    const double pixels = static_cast<double>(width) * height;
    const uint64_t samples = count_samples(config.pass);
    state.counters["rays/s"] = benchmark::Counter(pixels * frames, benchmark::Counter::kIsRate);
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(samples) * frames, benchmark::Counter::kIsRate);
    char label[64];
    std::snprintf(label, sizeof label, "hash %016" PRIx64, image_hash());
    state.SetLabel(label);
}

void register_all(const std::string& source, const char* tag)
{
    const uint32_t sizes[2][2] = {{512, 409}, {1024, 1024}};
    for (const Config& c : configs)
        for (const auto& s : sizes) {
            const std::string name =
                std::string(tag) + "/" + c.name + "/" + std::to_string(s[0]) + "x" + std::to_string(s[1]);
            benchmark::RegisterBenchmark(name.c_str(), BM_Render, c, s[0], s[1], source)
                ->Unit(benchmark::kMillisecond);
        }
}

}  // namespace

// The bench program's entry: Google Benchmark's flags, then an optional raw
// volume path.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string dat;
    if (argc > 1)
        dat = argv[1];
    else if (const char* env = std::getenv("ZEMPH_BENCH_DAT"))
        dat = env;
    register_all("", "generated256");
    if (!dat.empty()) register_all(dat, "file");
    register_bench_extensions(dat);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
