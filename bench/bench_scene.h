// The scene of the renderer benchmarks, shared by every bench program file:
// the generated 256^3 volume with its transfer function, the oblique camera,
// buffer clearing and the image hash. Bench files that register benchmarks
// needing the raw volume path add a BenchExtension.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/occlusion.h"
#include "volume/raw_reader.h"

constexpr uint32_t EDGE = 256;

// Transfer-function tables for the generated volume: a colour ramp, and
// opacity in the cuberille's hit range from density 1000 on.
inline std::vector<uint32_t> bench_colors(TF_SIZE);
inline std::vector<float> bench_opacity(TF_SIZE);

// Nested surfaces: an outer shell below the isovalue 2048 that the first-hit
// rays pass through, a wobbly inner body above it with a cavity, and a few
// solid rods, inside air that leaves many 8x8x8 blocks empty.
inline uint32_t generated_density(uint32_t x, uint32_t y, uint32_t z)
{
    const float c = EDGE / 2.0f;
    const float dx = x - c, dy = y - c, dz = z - c;
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    float v = 0.0f;
    if (r < 112.0f && r > 100.0f) v = 1400.0f;
    const float wobble = 8.0f * std::sin(x * 0.09f) * std::cos(y * 0.07f) + 6.0f * std::sin(z * 0.11f);
    if (r < 70.0f + wobble && r > 30.0f) v = 2600.0f - r * 4.0f;
    if ((std::abs(dx) < 6.0f && std::abs(dy + 50.0f) < 6.0f) ||
        (std::abs(dz - 20.0f) < 5.0f && std::abs(dx + 60.0f) < 5.0f))
        v = std::max(v, 3000.0f);
    return static_cast<uint32_t>(v) | (128u << 16);
}

// What ensure_volume installed last; other benchmarks in this program load
// volumes of their own, so the grid pointer is compared too.
inline std::string loaded_source;
inline const VoxelWord* loaded_grid = nullptr;

inline void install_bench_tables()
{
    for (int d = 0; d < TF_SIZE; ++d) {
        const uint32_t k = static_cast<uint32_t>(d) >> 4;
        bench_colors[d] = (k << 16) | ((255 - k) << 8) | ((k * 3) & 0xff);
        bench_opacity[d] = d >= 1000 ? 0.5f : 0.0f;
    }
    tf_colors = bench_colors.data();
    tf_opacity = bench_opacity.data();
}

// Makes `source` the current volume ("" for the generated one); false when a
// file cannot be loaded.
inline bool ensure_volume(const std::string& source)
{
    if (volume && volume == loaded_grid && loaded_source == source) return true;
    if (source.empty()) {
        fixtures::make_grid(EDGE, EDGE, EDGE, generated_density);
        install_bench_tables();
    } else {
        if (!load_dat_volume(source.c_str())) return false;
        reset_voxel_occlusion(128);
    }
    compute_gradients();
    build_mipmap();
    loaded_source = source;
    loaded_grid = volume;
    return true;
}

// A camera outside the box looking at its centre from an oblique direction,
// so no ray runs along an axis.
inline void aim_camera()
{
    const float centre[3] = {dim_x / 2.0f, dim_y / 2.0f, dim_z / 2.0f};
    const float extent = static_cast<float>(std::max({dim_x, dim_y, dim_z}));
    const float eye[3] = {centre[0] - 0.45f * extent, centre[1] - 0.3f * extent, centre[2] - 1.25f * extent};
    float f[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f) v /= fl;
    // strafe = normalise(world up x forward), up = forward x strafe: strafe x up = forward.
    float s[3] = {f[2], 0.0f, -f[0]};
    const float sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
    s[0] /= sl, s[2] /= sl;
    const float u[3] = {f[1] * s[2] - f[2] * s[1], f[2] * s[0] - f[0] * s[2], f[0] * s[1] - f[1] * s[0]};
    for (int a = 0; a < 3; ++a) ipos[a] = eye[a], ifor[a] = f[a], istr[a] = s[a], iup[a] = u[a];
}

// Settings at their start values and the frame size of one benchmark, after
// the 512 x 512 window's buffers are made and its volume loaded. Sizes other
// than the window's render area go to file_image, as Render to File does.
inline void set_frame_size(uint32_t width, uint32_t height)
{
    reset_settings();
    refresh = 0;
    if (width != render_image.width || height != render_image.height) {
        fake_shell::replace_buffers(width, height);
        render_to_file = 1;
    }
}

inline void clear_buffers()
{
    const size_t n = static_cast<size_t>(render_image.width) * render_image.height;
    std::memset(render_image.color, 0, n * sizeof(uint32_t));
    std::memset(render_image.depth, 0, n * sizeof(uint32_t));
    std::memset(render_image.flags, 0, n);
}

inline uint64_t image_hash()
{
    uint64_t h = 0xcbf29ce484222325ull;
    const size_t n = static_cast<size_t>(render_image.width) * render_image.height;
    for (size_t i = 0; i < n; ++i) {
        for (int b = 0; b < 32; b += 8) {
            h ^= (render_image.color[i] >> b) & 0xff;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

// Registration hooks of further bench files, run by main with the raw volume
// path ("" when none was given).
inline std::vector<void (*)(const std::string& dat)>& bench_extensions()
{
    static std::vector<void (*)(const std::string& dat)> list;
    return list;
}

struct BenchExtension {
    explicit BenchExtension(void (*fn)(const std::string& dat)) { bench_extensions().push_back(fn); }
};

inline void register_bench_extensions(const std::string& dat)
{
    for (auto* fn : bench_extensions()) fn(dat);
}
