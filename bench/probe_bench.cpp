// The plain-march limit of this machine, the yardstick of the renderers'
// samples/s: every pixel's ray of a scene marched through the whole box at
// the sample distance of the trilinear refinements, by the renderers' own
// march, with a kernel that only reads its cell's eight density words and
// sums them. No ray stops early and no block is skipped, so the figure is
// memory and march cost alone.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench_scene.h"
#include "common/settings.h"
#include "common/types.h"
#include "frame_bench.h"
#include "pixel_rays.h"
#include "render/core/march_cell.h"
#include "render/core/voxel_walk.h"
#include "scenes.h"
#include "volume/grid.h"

namespace {

struct MarchTotals {
    uint64_t samples = 0;
    uint64_t density_sum = 0;
};

MarchTotals plain_march_frame()
{
    GridView grid = current_grid(volume);
    grid.mipmap = nullptr;
    grid.block_room = nullptr;
    MarchTotals t;
    const float limit = march_sample_limit(max_ray_steps, sample_distance);
    for_each_pixel_ray([&](const float* start, const float* dir) {
        trilinear_march(grid, start, dir, sample_distance, limit, [&](const float*, const uint32_t* cell) {
            size_t idx[8];
            trilinear_detail::corner_indices(grid, cell, idx);
            uint32_t sum = 0;
            for (const size_t at : idx) sum += load_voxel(grid.voxels, at) & DENSITY_MASK;
            t.density_sum += sum;
            ++t.samples;
            return true;
        });
    });
    return t;
}

void BM_PlainMarch(benchmark::State& state, uint32_t width, uint32_t height, Scene scene)
{
    if (!prepare_frame(state, scene, width, height)) return;
    uint64_t samples = 0;
    for (auto _ : state) {
        const MarchTotals t = plain_march_frame();
        benchmark::DoNotOptimize(t.density_sum);
        samples = t.samples;
    }
    const double pixels = static_cast<double>(width) * height;
    const double frames = static_cast<double>(state.iterations());
    state.counters["samples/ray"] = static_cast<double>(samples) / pixels;
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(samples) * frames, benchmark::Counter::kIsRate);
}

void register_probe_benchmarks(const Scene& scene)
{
    for (const auto& s : FRAME_SIZES)
        benchmark::RegisterBenchmark(bench_name(scene.tag, "probe/plain_march", s[0], s[1]).c_str(),
                                     BM_PlainMarch, s[0], s[1], scene)
            ->Unit(benchmark::kMillisecond);
}

const SceneBenchmarks probe_benchmarks(register_probe_benchmarks);

}  // namespace
