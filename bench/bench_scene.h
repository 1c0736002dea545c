// What every renderer benchmark shares: the generated 256^3 volume with its
// transfer function, the frame size, buffer clearing and the image hash.
// Bench files register their benchmarks through a BenchExtension, which main
// runs with the raw volume path.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "common/tracing.h"
#include "support/fake_shell.h"
#include "volume/grid.h"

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

// Writes the program's transfer-function tables (allocated when missing) as
// an edit does.
inline void use_tf_tables(const std::vector<uint32_t>& colors, const std::vector<float>& opacity)
{
    ensure_tf_tables();
    DataWriteScope write{TracedData::tf_colors, TracedData::tf_opacity};
    std::copy(colors.begin(), colors.end(), writable_tf_colors(write));
    std::copy(opacity.begin(), opacity.end(), writable_tf_opacity(write));
}

inline void install_bench_tables()
{
    for (int d = 0; d < TF_SIZE; ++d) {
        const uint32_t k = static_cast<uint32_t>(d) >> 4;
        bench_colors[d] = (k << 16) | ((255 - k) << 8) | ((k * 3) & 0xff);
        bench_opacity[d] = d >= 1000 ? 0.5f : 0.0f;
    }
    use_tf_tables(bench_colors, bench_opacity);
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
