// Frame times of the two surface modes (8 region boundary, 10 isovalue
// contour): each preview and each refinement at 512 x 409 and 1024 x 1024, on
// the generated volume of render_bench, on a generated CT-like head of
// 256 x 256 x 108 (skin, skull, brain, with noise, so few blocks are empty
// inside), and on a raw volume given by path. The mode-2 trilinear refinement
// on the CT-like head is the yardstick of the mode-8 trilinear refinement.
// Besides the image hash, an untimed pass counts samples per ray three ways:
// as rendered, without the early stop at the opacity cutoff, and without
// empty-block skipping, so both savings show in the figures.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "common/frame.h"
#include "common/settings.h"
#include "render/core/lighting.h"
#include "render/core/ray.h"
#include "render/core/render.h"
#include "render/surface/surface.h"
#include "render/surface/surface_trilinear_kernel.h"
#include "render/surface/surface_walk.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/grid.h"

namespace {

constexpr uint32_t CT_X = 256, CT_Y = 256, CT_Z = 108;

std::vector<uint32_t> ct_colors(TF_SIZE);
std::vector<float> ct_opacity(TF_SIZE);
const VoxelWord* ct_grid = nullptr;

// Cheap deterministic noise in -1..1 from the voxel position.
float noise(uint32_t x, uint32_t y, uint32_t z)
{
    uint32_t h = x * 73856093u ^ y * 19349663u ^ z * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffff) / 32767.5f - 1.0f;
}

// An ellipsoidal head lying in the slab: skin and fat (about 1000), a skull
// shell (about 2600), brain (about 1300) with darker ventricles, all noisy;
// air outside with faint noise near the skin, as a scanner gives.
uint32_t ct_density(uint32_t x, uint32_t y, uint32_t z)
{
    const float ex = (x - 128.0f) / 100.0f, ey = (y - 128.0f) / 118.0f, ez = (z - 54.0f) / 60.0f;
    const float r = std::sqrt(ex * ex + ey * ey + ez * ez);
    const float n = noise(x, y, z);
    float v = 0.0f;
    if (r < 1.0f) v = 1000.0f + 60.0f * n;
    if (r < 0.93f) v = 2600.0f + 200.0f * n;
    if (r < 0.86f) v = 1300.0f + 80.0f * n + 40.0f * std::sin(x * 0.2f) * std::cos(y * 0.17f);
    const float vx = (x - 128.0f) / 30.0f, vy = (y - 120.0f) / 45.0f, vz = (z - 56.0f) / 18.0f;
    if (vx * vx + vy * vy + vz * vz < 1.0f) v = 1050.0f + 30.0f * n;
    if (r >= 1.0f && r < 1.04f) v = std::max(0.0f, 80.0f * n);
    return static_cast<uint32_t>(v) | (200u << 16);
}

void install_ct()
{
    if (volume && volume == ct_grid) return;
    // Backed by huge pages as the loader backs a loaded grid, so the figures
    // are those of the program rather than of address translation.
    release_derived_data();
    const size_t count = static_cast<size_t>(CT_X) * CT_Y * CT_Z;
    auto* grid = new VoxelWord[count];
    advise_huge_pages(grid, count * sizeof(VoxelWord));
    for (uint32_t x = 0; x < CT_X; ++x)
        for (uint32_t z = 0; z < CT_Z; ++z)
            for (uint32_t y = 0; y < CT_Y; ++y)
                grid[(static_cast<size_t>(x) * CT_Z + z) * CT_Y + y] = ct_density(x, y, z);
    replace_grid(grid, CT_X, CT_Y, CT_Z);
    volume_loaded = 1;
    for (int d = 0; d < TF_SIZE; ++d) {
        const uint32_t k = static_cast<uint32_t>(d) >> 4;
        ct_colors[d] = d < 1200 ? 0xe0a080 : (d < 2000 ? 0xc07070 | (k & 0x1f) : 0xf0f0e0);
        ct_opacity[d] = d < 800 ? 0.0f : (d < 1200 ? 0.15f : (d < 2000 ? 0.25f : 0.9f));
    }
    tf_colors = ct_colors.data();
    tf_opacity = ct_opacity.data();
    compute_gradients();
    build_mipmap();
    ct_grid = volume;
}

enum class Pass { preview, refine, refine_trilinear };

struct Config {
    const char* name;
    int32_t mode;  // 8, 10, or 2 for the yardstick
    Pass pass;
    uint8_t interpolation;
    float dependency = 1.0f;  // rbs_gradient_dependency; 10 (the slider at 0.1) makes rays opaque early
};

const Config configs[] = {
    {"mode8/preview_nearest", MODE_REGION_BOUNDARY, Pass::preview, 0},
    {"mode8/preview_face", MODE_REGION_BOUNDARY, Pass::preview, 1},
    {"mode8/refine_nearest", MODE_REGION_BOUNDARY, Pass::refine, 0},
    {"mode8/refine_face", MODE_REGION_BOUNDARY, Pass::refine, 1},
    {"mode8/refine_trilinear", MODE_REGION_BOUNDARY, Pass::refine_trilinear, 2},
    {"mode8/refine_trilinear_dependency10", MODE_REGION_BOUNDARY, Pass::refine_trilinear, 2, 10.0f},
    {"mode10/preview_nearest", MODE_CONTOUR, Pass::preview, 0},
    {"mode10/preview_face", MODE_CONTOUR, Pass::preview, 1},
    {"mode10/refine_nearest", MODE_CONTOUR, Pass::refine, 0},
    {"mode10/refine_face", MODE_CONTOUR, Pass::refine, 1},
    {"mode10/refine_trilinear", MODE_CONTOUR, Pass::refine_trilinear, 2},
};
const Config yardstick{"mode2/refine_trilinear", MODE_FIRST_HIT, Pass::refine_trilinear, 2};

void run_preview(int32_t mode)
{
    RenderImage* img = &render_image;
    if (mode == MODE_REGION_BOUNDARY)
        render_rbs_preview(img, volume, ipos, ifor, iup, istr);
    else if (mode == MODE_CONTOUR)
        render_ics_preview(img, volume, ipos, ifor, iup, istr);
    else
        render_firsthit_preview(img, volume, ipos, ifor, iup, istr);
}

void run_refinement(const Config& c)
{
    RenderImage* img = &render_image;
    const bool tri = c.pass == Pass::refine_trilinear;
    if (c.mode == MODE_REGION_BOUNDARY) {
        if (tri)
            render_rbs_refine_trilinear(img, volume, ipos, ifor, iup, istr);
        else
            render_rbs_refine(img, volume, ipos, ifor, iup, istr);
    } else if (c.mode == MODE_CONTOUR) {
        if (tri)
            render_ics_refine_trilinear(img, volume, ipos, ifor, iup, istr);
        else
            render_ics_refine(img, volume, ipos, ifor, iup, istr);
    } else {
        render_firsthit_refine_trilinear(img, volume, ipos, ifor, iup, istr);
    }
}

struct SampleCounts {
    uint64_t rays = 0;
    uint64_t as_rendered = 0;
    uint64_t no_cutoff = 0;
    uint64_t no_skipping = 0;
};

// Samples one ray of the refinement takes: walk visits or march positions.
template <SurfaceMode Mode>
uint64_t walk_samples(const GridView& grid, const float* start, const float* dir, bool cutoff)
{
    constexpr bool boundary = Mode == SurfaceMode::boundary;
    const SurfaceWalkParams par = current_surface_walk_params(boundary && rbs_alpha_correction != 0);
    VoxelWalk walk;
    if (!begin_walk(walk, grid, start, dir, start, boundary ? REFINE_START_T : 0)) return 0;
    uint64_t n = 0;
    const auto count = [&](auto& k) {
        return [&](const VoxelWalk& w) {
            ++n;
            const bool stop = k(w);
            return cutoff && stop;
        };
    };
    if (interpolation == 0) {
        SurfaceWalkKernel<Mode, true> k{grid, par};
        voxel_walk<StepLimit::refine, WalkTrack::previous_crossing>(walk, grid, max_ray_steps, count(k));
    } else {
        SurfaceWalkKernel<Mode, false> k{grid, par};
        voxel_walk<StepLimit::refine, WalkTrack::previous_crossing>(walk, grid, max_ray_steps, count(k));
    }
    return n;
}

template <class Classifier>
uint64_t march_samples(const GridView& grid, const float* start, const float* dir, bool cutoff)
{
    const Classifier classify = Classifier::current();
    SurfaceTrilinearKernel<Classifier, false> k{
        grid, classify, {half_vector[0], half_vector[1], half_vector[2]}, false};
    uint64_t n = 0;
    trilinear_march(grid, start, dir, sample_distance, march_sample_limit(),
                    [&](const float* p, const uint32_t* i) {
                        ++n;
                        const bool go_on = k(p, i);
                        return go_on || !cutoff;
                    });
    return n;
}

uint64_t ray_samples(const Config& c, const GridView& grid, const float* start, const float* dir, bool cutoff)
{
    if (c.pass == Pass::refine_trilinear)
        return c.mode == MODE_REGION_BOUNDARY ? march_samples<BoundaryClassifier>(grid, start, dir, cutoff)
                                              : march_samples<ContourClassifier>(grid, start, dir, cutoff);
    return c.mode == MODE_REGION_BOUNDARY ? walk_samples<SurfaceMode::boundary>(grid, start, dir, cutoff)
                                          : walk_samples<SurfaceMode::contour>(grid, start, dir, cutoff);
}

SampleCounts count_samples(const Config& c)
{
    SampleCounts out;
    if (c.pass == Pass::preview || c.mode == MODE_FIRST_HIT) return out;
    const Camera cam{ipos, ifor, iup, istr};
    const RayOrigin origin = ray_origin(cam);
    const GridView grid = current_grid(volume);
    GridView unskipped = grid;
    unskipped.mipmap = nullptr;
    float row[3], col[3], down[3];
    first_pixel_dir(cam, row);
    pixel_spacing_step(istr, 1.0f, col);
    pixel_spacing_step(iup, 1.0f, down);
    for (uint32_t y = 0; y < render_image.height; ++y) {
        float dir[3] = {row[0], row[1], row[2]};
        for (uint32_t x = 0; x < render_image.width; ++x, add3(dir, col)) {
            float start[3];
            ++out.rays;
            if (!ray_start(origin, dir, start)) continue;
            out.as_rendered += ray_samples(c, grid, start, dir, true);
            out.no_cutoff += ray_samples(c, grid, start, dir, false);
            out.no_skipping += ray_samples(c, unskipped, start, dir, true);
        }
        add3(row, down);
    }
    return out;
}

bool install_scene(const std::string& scene)
{
    if (scene == "ct") {
        install_ct();
        return true;
    }
    return ensure_volume(scene == "generated" ? "" : scene);
}

void BM_Surface(benchmark::State& state, Config config, uint32_t width, uint32_t height, std::string scene)
{
    fake_shell::reset();
    fake_shell::make_buffers(512, 512);
    if (!install_scene(scene)) {
        state.SkipWithError("volume could not be loaded");
        return;
    }
    reset_settings();
    refresh = 0;
    if (width != render_image.width || height != render_image.height) {
        fake_shell::replace_buffers(width, height);
        render_to_file = 1;
    }
    interpolation = config.interpolation;
    rbs_gradient_dependency = config.dependency;
    aim_camera();
    update_frame_view();
    for (auto _ : state) {
        if (config.pass == Pass::preview) {
            clear_buffers();
            run_preview(config.mode);
        } else {
            // A refinement starts from its preview's image and flags.
            state.PauseTiming();
            clear_buffers();
            run_preview(config.mode);
            state.ResumeTiming();
            run_refinement(config);
        }
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations());
    const double pixels = static_cast<double>(width) * height;
    state.counters["rays/s"] = benchmark::Counter(pixels * frames, benchmark::Counter::kIsRate);
    const SampleCounts n = count_samples(config);
    if (n.rays > 0) {
        const double rays = static_cast<double>(n.rays);
        state.counters["samples/ray"] = static_cast<double>(n.as_rendered) / rays;
        state.counters["no_cutoff"] = static_cast<double>(n.no_cutoff) / rays;
        state.counters["no_skip"] = static_cast<double>(n.no_skipping) / rays;
    }
    char label[64];
    std::snprintf(label, sizeof label, "hash %016" PRIx64, image_hash());
    state.SetLabel(label);
}

void register_scene(const std::string& scene, const std::string& tag)
{
    const uint32_t sizes[2][2] = {{512, 409}, {1024, 1024}};
    std::vector<Config> list(std::begin(configs), std::end(configs));
    if (scene == "ct") list.push_back(yardstick);
    for (const Config& c : list)
        for (const auto& s : sizes) {
            const std::string name =
                tag + "/" + c.name + "/" + std::to_string(s[0]) + "x" + std::to_string(s[1]);
            benchmark::RegisterBenchmark(name.c_str(), BM_Surface, c, s[0], s[1], scene)
                ->Unit(benchmark::kMillisecond);
        }
}

void register_surface_benchmarks(const std::string& dat)
{
    register_scene("generated", "generated256");
    register_scene("ct", "ct256x256x108");
    if (!dat.empty()) register_scene(dat, "file");
}

const BenchExtension surface_benchmarks(register_surface_benchmarks);

}  // namespace
