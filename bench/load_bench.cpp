// Loading a 256 x 256 x 256 raw volume (32 MiB of samples, a 260^3 grid) and
// rebuilding its derived data. Throughput is counted in file bytes for the
// load and in grid bytes for the derived data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fake_shell.h"
#include "support/volume_files.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/edits.h"
#include "volume/grid.h"
#include "volume/occlusion.h"
#include "volume/raw_reader.h"

namespace {

constexpr uint16_t EDGE = 256;

// A soft ball with a shell of air around it and a ramp through it, so the
// air threshold, the histogram and the block map all see varied data.
const std::vector<uint8_t>& raw_bytes()
{
    static const std::vector<uint8_t> bytes =
        fixtures::dat_bytes(EDGE, EDGE, EDGE, [](uint32_t x, uint32_t y, uint32_t z) {
            const float c = EDGE / 2.0f;
            const float r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c));
            const float v = 4095.0f - r * 32.0f + static_cast<float>(x & 63);
            return static_cast<uint16_t>(v < 0.0f ? 0.0f : v > 4095.0f ? 4095.0f : v);
        });
    return bytes;
}

const std::string& raw_path()
{
    static const std::string path = [] {
        const std::string p = "/tmp/zemph_load_bench_256.dat";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            std::fwrite(raw_bytes().data(), 1, raw_bytes().size(), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

void prepare_shell()
{
    fake_shell::reset();
    fake_shell::make_buffers(512, 512);
}

void BM_LoadDatFile(benchmark::State& state)
{
    prepare_shell();
    const std::string& path = raw_path();
    for (auto _ : state) {
        if (!load_dat_volume(path.c_str())) state.SkipWithError("load refused");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(raw_bytes().size()));
}
BENCHMARK(BM_LoadDatFile)->Unit(benchmark::kMillisecond);

void BM_DecodeDatFromMemory(benchmark::State& state)
{
    const auto& bytes = raw_bytes();
    for (auto _ : state) {
        DecodedVolume out;
        std::string error;
        if (!decode_dat(bytes, out, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out.grid.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeDatFromMemory)->Unit(benchmark::kMillisecond);

int64_t grid_bytes()
{
    return static_cast<int64_t>(dim_x) * dim_y * dim_z * static_cast<int64_t>(sizeof(VoxelWord));
}

void BM_ComputeGradients(benchmark::State& state)
{
    prepare_shell();
    if (!load_dat_volume(raw_path().c_str())) state.SkipWithError("load refused");
    for (auto _ : state) compute_gradients();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * grid_bytes());
}
BENCHMARK(BM_ComputeGradients)->Unit(benchmark::kMillisecond);

void BM_BuildMipmap(benchmark::State& state)
{
    prepare_shell();
    if (!load_dat_volume(raw_path().c_str())) state.SkipWithError("load refused");
    for (auto _ : state) build_mipmap();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * grid_bytes());
}
BENCHMARK(BM_BuildMipmap)->Unit(benchmark::kMillisecond);

// Blur Data over the loaded grid; later iterations smooth the smoothed data,
// which costs the same: every interior voxel is averaged either way.
void BM_BlurData(benchmark::State& state)
{
    prepare_shell();
    if (!load_dat_volume(raw_path().c_str())) state.SkipWithError("load refused");
    for (auto _ : state) smooth_volume_field(0xfff, 0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * grid_bytes());
}
BENCHMARK(BM_BlurData)->Unit(benchmark::kMillisecond);

void BM_BlurShadows(benchmark::State& state)
{
    prepare_shell();
    if (!load_dat_volume(raw_path().c_str())) state.SkipWithError("load refused");
    for (auto _ : state) blur_occlusion();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * grid_bytes());
}
BENCHMARK(BM_BlurShadows)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmark program's entry; weak, so another benchmark file may bring its own.
__attribute__((weak)) int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
