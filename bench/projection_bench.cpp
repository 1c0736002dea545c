// Frame times of the projection modes 4 (maximum intensity) and 6 (average):
// each preview and each refinement (nearest, face-crossing, trilinear) at the
// window's render area (512 x 409) and at the file size (1024 x 1024), with a
// no-op pump and an FNV-1a image hash per run. Volumes: the generated 256^3
// scene of the other renderer benchmarks, a generated CT-like head of
// 256 x 256 x 108, and the raw volume given by path, if any.
//
// Two cameras. "oblique" is the other benchmarks' camera. "peer" is a
// standard view for comparing with other CPU ray casters on the same data:
// voxel (i, j, k) at (i, j, k), so the box of voxel centres is
// [0, dim - 1] on each axis; the eye looks at the box centre from direction
// (1, 1.6, 0.8) at distance R / sin 15 deg / 1.25, R half the box diagonal;
// vertical view angle 30 deg; view-up +z. A refinement is timed alone, after
// an untimed preview of the same frame, as the main loop runs them.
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
#include "render/projection/projection.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/grid.h"

namespace {

using Renderer = void (*)(RenderImage*, const VoxelWord*, const float*, const float*, const float*,
                          const float*);

// A head in a CT scanner's field of view: skin and soft tissue around a
// brain, a skull shell of uneven thickness, a patient table below, air with
// noise inside the circular field of view and exact zeros outside it, so
// only the corners of each slice leave empty blocks.
constexpr uint32_t CT_X = 256;
constexpr uint32_t CT_Y = 256;
constexpr uint32_t CT_Z = 108;
const char* const CT_SOURCE = "#ct-like";

uint32_t noise(uint32_t x, uint32_t y, uint32_t z)
{
    uint32_t h = x * 73856093u ^ y * 19349663u ^ z * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

uint32_t ct_density(uint32_t x, uint32_t y, uint32_t z)
{
    const float fx = (static_cast<float>(x) - 127.5f) / 127.5f;
    const float fy = (static_cast<float>(y) - 127.5f) / 127.5f;
    if (fx * fx + fy * fy > 1.0f) return 0;
    const uint32_t n = noise(x, y, z);
    const float jitter = static_cast<float>(n % 41) - 20.0f;
    // Head: an ellipsoid centred above the table, cut by the last slices.
    const float hx = (static_cast<float>(x) - 128.0f) / 88.0f;
    const float hy = (static_cast<float>(y) - 120.0f) / 104.0f;
    const float hz = (static_cast<float>(z) - 40.0f) / 90.0f;
    const float r = std::sqrt(hx * hx + hy * hy + hz * hz);
    float v = 20.0f + jitter;  // air
    if (r < 1.0f) {
        const float wobble =
            0.012f * std::sin(static_cast<float>(x) * 0.21f) * std::cos(static_cast<float>(z) * 0.17f);
        if (r > 0.955f)
            v = 1000.0f + jitter;  // skin and soft tissue
        else if (r > 0.89f + wobble)
            v = 2300.0f + 500.0f * std::sin(static_cast<float>(y) * 0.05f + static_cast<float>(z) * 0.03f) +
                jitter * 4.0f;  // skull
        else
            v = 1040.0f + jitter + ((n >> 8) % 7 == 0 ? 30.0f : 0.0f);  // brain
    }
    if (y > 236 && y < 244) v = 1300.0f + jitter;  // table
    return v < 0.0f ? 0u : static_cast<uint32_t>(v);
}

std::vector<uint32_t> ct_colors(TF_SIZE);
std::vector<float> ct_opacity(TF_SIZE);

// A radiology window: nothing below 1100, a linear rise to fully opaque at
// 3000, grey levels following the opacity.
void install_ct_tables()
{
    for (int d = 0; d < TF_SIZE; ++d) {
        float a = (static_cast<float>(d) - 1100.0f) / 1900.0f;
        a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
        ct_opacity[d] = a;
        const uint32_t g = static_cast<uint32_t>(a * 255.0f);
        ct_colors[d] = (g << 16) | (g << 8) | g;
    }
    tf_colors = ct_colors.data();
    tf_opacity = ct_opacity.data();
}

enum class Volume { generated, ct, file };

bool ensure_projection_volume(Volume v, const std::string& dat)
{
    if (v == Volume::generated) return ensure_volume("");
    if (v == Volume::file) return ensure_volume(dat);
    if (volume && volume == loaded_grid && loaded_source == CT_SOURCE) return true;
    fixtures::make_grid(CT_X, CT_Y, CT_Z, ct_density);
    install_ct_tables();
    compute_gradients();
    build_mipmap();
    loaded_source = CT_SOURCE;
    loaded_grid = volume;
    return true;
}

enum class View { oblique, peer };

void aim_peer_camera()
{
    const double c[3] = {(dim_x - 1.0) / 2, (dim_y - 1.0) / 2, (dim_z - 1.0) / 2};
    const double r = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    const double pi = 3.14159265358979323846;
    const double distance = r / std::sin(15.0 * pi / 180.0) / 1.25;
    double e[3] = {1.0, 1.6, 0.8};
    const double el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    double f[3];
    for (int a = 0; a < 3; ++a) e[a] /= el, f[a] = -e[a];
    // Screen up: +z made orthogonal to the view; right = forward x up. Rows
    // run downwards, so iup is minus the screen up, and istr x iup = ifor.
    double u[3] = {-f[2] * f[0], -f[2] * f[1], 1.0 - f[2] * f[2]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& v : u) v /= ul;
    const double rt[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
    // The image plane at distance 1 spans tan 15 deg above and below the
    // centre: half_height image-plane units of iup.
    const double scale = std::tan(15.0 * pi / 180.0) / half_height;
    for (int a = 0; a < 3; ++a) {
        ipos[a] = static_cast<float>(c[a] + e[a] * distance);
        ifor[a] = static_cast<float>(f[a]);
        iup[a] = static_cast<float>(-u[a] * scale);
        istr[a] = static_cast<float>(rt[a] * scale);
    }
}

struct Config {
    const char* name;
    Renderer preview;
    Renderer refinement;  // null: the preview is timed
    uint8_t interpolation;
};

const Config configs[] = {
    {"mode4/preview_nearest", render_mip_preview, nullptr, 0},
    {"mode4/preview_face", render_mip_preview, nullptr, 1},
    {"mode4/refine_nearest", render_mip_preview, render_mip_refine, 0},
    {"mode4/refine_face", render_mip_preview, render_mip_refine, 1},
    {"mode4/refine_trilinear", render_mip_preview, render_mip_refine_trilinear, 2},
    {"mode6/preview_nearest", render_avg_preview, nullptr, 0},
    {"mode6/preview_face", render_avg_preview, nullptr, 1},
    {"mode6/refine_nearest", render_avg_preview, render_avg_refine, 0},
    {"mode6/refine_face", render_avg_preview, render_avg_refine, 1},
    {"mode6/refine_trilinear", render_avg_preview, render_avg_refine_trilinear, 2},
};

void run(Renderer r)
{
    r(&render_image, volume, ipos, ifor, iup, istr);
}

void BM_Projection(benchmark::State& state, Config config, uint32_t width, uint32_t height, Volume source,
                   std::string dat, View view)
{
    fake_shell::reset();
    fake_shell::make_buffers(512, 512);
    if (!ensure_projection_volume(source, dat)) {
        state.SkipWithError("volume could not be loaded");
        return;
    }
    set_frame_size(width, height);
    interpolation = config.interpolation;
    if (view == View::peer)
        aim_peer_camera();
    else
        aim_camera();
    update_frame_view();
    for (auto _ : state) {
        if (config.refinement) state.PauseTiming();
        clear_buffers();
        run(config.preview);
        if (config.refinement) {
            state.ResumeTiming();
            run(config.refinement);
        }
        benchmark::ClobberMemory();
    }
    render_to_file = 0;
    const double frames = static_cast<double>(state.iterations());
    state.counters["rays/s"] =
        benchmark::Counter(static_cast<double>(width) * height * frames, benchmark::Counter::kIsRate);
    char label[64];
    std::snprintf(label, sizeof label, "hash %016" PRIx64, image_hash());
    state.SetLabel(label);
}

void register_projection(const std::string& tag, Volume source, const std::string& dat, View view)
{
    const uint32_t sizes[2][2] = {{512, 409}, {1024, 1024}};
    for (const Config& c : configs)
        for (const auto& s : sizes) {
            const std::string name =
                tag + "/" + c.name + "/" + std::to_string(s[0]) + "x" + std::to_string(s[1]);
            benchmark::RegisterBenchmark(name.c_str(), BM_Projection, c, s[0], s[1], source, dat, view)
                ->Unit(benchmark::kMillisecond);
        }
}

void register_projection_benchmarks(const std::string& dat)
{
    register_projection("generated256", Volume::generated, "", View::oblique);
    register_projection("ct256x256x108/peer", Volume::ct, "", View::peer);
    if (!dat.empty()) {
        register_projection("file", Volume::file, dat, View::oblique);
        register_projection("file/peer", Volume::file, dat, View::peer);
    }
}

const BenchExtension projection_extension(register_projection_benchmarks);

}  // namespace
