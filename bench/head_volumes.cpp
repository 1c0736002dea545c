/*
 * Builds three synthetic head volumes voxel by voxel, together with two transfer functions for
 * drawing them. Each voxel word depends only on its position: nested ellipsoids choose a tissue
 * level, and a position hash adds noise, so every run builds the same volume. The install
 * functions fill this file's shared colour and opacity tables in full and then copy them into the
 * program's tables through use_tf_tables.
 */
#include "head_volumes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_scene.h"
#include "common/settings.h"
#include "common/types.h"
#include "volume/grid.h"

namespace {

// Cheap deterministic noise from the voxel position.
uint32_t hash_noise(uint32_t x, uint32_t y, uint32_t z)
{
    // Unsigned multiplication wraps, so any coordinate is a valid input. The shifts and multiply
    // spread the bits of each coordinate through the whole word.
    uint32_t h = x * 73856093u ^ y * 19349663u ^ z * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// The same noise in -1..1.
float signed_noise(uint32_t x, uint32_t y, uint32_t z)
{
    // The low 16 bits, 0 to 65535, divided by 32767.5 give 0 to 2. For example, 0 maps to -1 and
    // 65535 maps to 1.
    return static_cast<float>(hash_noise(x, y, z) & 0xffff) / 32767.5f - 1.0f;
}

// Both install functions overwrite every entry of both tables, so whichever install ran last
// decides the tables.
std::vector<uint32_t> head_colors(TF_SIZE);
std::vector<float> head_opacity(TF_SIZE);

void use_head_tables()
{
    use_tf_tables(head_colors, head_opacity);
}

}  // namespace

uint32_t ct_slab_word(uint32_t x, uint32_t y, uint32_t z)
{
    // Each later assignment overrides the earlier ones. For example, voxel (128,128,54) has r = 0,
    // which first gives a brain value. Its ventricle sum is 0 + 0.032 + 0.012, which is below 1,
    // so the voxel becomes 1050 + 30n.
    const float ex = (x - 128.0f) / 100.0f, ey = (y - 128.0f) / 118.0f, ez = (z - 54.0f) / 60.0f;
    const float r = std::sqrt(ex * ex + ey * ey + ez * ez);
    const float n = signed_noise(x, y, z);
    float v = 0.0f;
    if (r < 1.0f) v = 1000.0f + 60.0f * n;
    if (r < 0.93f) v = 2600.0f + 200.0f * n;
    if (r < 0.86f) v = 1300.0f + 80.0f * n + 40.0f * std::sin(x * 0.2f) * std::cos(y * 0.17f);
    const float vx = (x - 128.0f) / 30.0f, vy = (y - 120.0f) / 45.0f, vz = (z - 56.0f) / 18.0f;
    if (vx * vx + vy * vy + vz * vz < 1.0f) v = 1050.0f + 30.0f * n;
    // The max keeps the shell's noise non-negative before it is cast to an unsigned integer.
    if (r >= 1.0f && r < 1.04f) v = std::max(0.0f, 80.0f * n);
    return static_cast<uint32_t>(v) | (200u << 16);
}

uint32_t ct_scan_word(uint32_t x, uint32_t y, uint32_t z)
{
    const float fx = (static_cast<float>(x) - 127.5f) / 127.5f;
    const float fy = (static_cast<float>(y) - 127.5f) / 127.5f;
    // Voxels outside the circle inscribed in each slice return exactly 0, with no upper bits set.
    if (fx * fx + fy * fy > 1.0f) return 0;
    const uint32_t n = hash_noise(x, y, z);
    // n % 41 lies in 0..40, so jitter lies in -20..20.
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
        // From the outside in, the layers are skin above 0.955, then skull down to a wavy inner
        // edge, then brain. About one brain voxel in seven, chosen by the hash bits above bit 8,
        // is raised by 30.
        if (r > 0.955f)
            v = 1000.0f + jitter;  // skin and soft tissue
        else if (r > 0.89f + wobble)
            v = 2300.0f + 500.0f * std::sin(static_cast<float>(y) * 0.05f + static_cast<float>(z) * 0.03f) +
                jitter * 4.0f;  // skull
        else
            v = 1040.0f + jitter + ((n >> 8) % 7 == 0 ? 30.0f : 0.0f);  // brain
    }
    // The table band, y from 237 to 243, overrides both head and air.
    if (y > 236 && y < 244) v = 1300.0f + jitter;  // table
    return v < 0.0f ? 0u : static_cast<uint32_t>(v);
}

uint32_t mri_word(uint32_t x, uint32_t y, uint32_t z)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
    const uint32_t n = hash_noise(x, y, z);
    const float jitter = static_cast<float>(n % 41) - 20.0f;
    // Head: an ellipsoid above the neck, long from front to back.
    const float hx = (fx - 90.0f) / 74.0f, hy = (fy - 108.0f) / 96.0f, hz = (fz - 96.0f) / 84.0f;
    const float r = std::sqrt(hx * hx + hy * hy + hz * hz);
    const float nx = (fx - 90.0f) / 40.0f, ny = (fy - 118.0f) / 46.0f;
    float v = 0.0f;  // background noise, below the loader's air threshold
    if (r < 1.0f) {
        const float wobble = 0.015f * std::sin(fx * 0.19f) * std::cos(fy * 0.13f + fz * 0.07f);
        // Gyri: the grey-white boundary folds in and out.
        const float fold = 0.06f * std::sin(fx * 0.35f) * std::sin(fy * 0.3f) * std::cos(fz * 0.33f);
        if (r > 0.93f)
            v = 1800.0f + jitter * 3.0f;  // scalp fat
        else if (r > 0.86f + wobble)
            v = 620.0f + jitter * 2.0f;  // skull
        else if (r > 0.83f + wobble)
            v = 720.0f + jitter;  // cerebrospinal fluid
        else if (r < 0.66f + fold)
            v = 2250.0f + jitter * 2.0f;  // white matter
        else
            v = 1500.0f + jitter * 2.0f;  // grey matter
        // The two ventricle ellipsoids sit 11 voxels either side of x = 90 and override every
        // layer inside the head.
        for (const float side : {-11.0f, 11.0f}) {
            const float vx = (fx - 90.0f - side) / 6.0f, vy = (fy - 100.0f) / 22.0f,
                        vz = (fz - 104.0f) / 10.0f;
            if (vx * vx + vy * vy + vz * vz < 1.0f) v = 680.0f + jitter;  // ventricles
        }
    } else if (fz < 40.0f && nx * nx + ny * ny < 1.0f) {
        v = nx * nx + ny * ny > 0.85f ? 1800.0f + jitter * 3.0f : 1500.0f + jitter * 2.0f;  // neck
    }
    return static_cast<uint32_t>(v) | (128u << 16);
}

void install_ct_slab_tables()
{
    for (int d = 0; d < TF_SIZE; ++d) {
        const uint32_t k = static_cast<uint32_t>(d) >> 4;
        // The colour has three bands by density. In the middle band the low five bits of d >> 4
        // vary the blue channel.
        head_colors[d] = d < 1200 ? 0xe0a080 : (d < 2000 ? 0xc07070 | (k & 0x1f) : 0xf0f0e0);
        head_opacity[d] = d < 800 ? 0.0f : (d < 1200 ? 0.15f : (d < 2000 ? 0.25f : 0.9f));
    }
    use_head_tables();
}

void install_radiology_window_tables()
{
    for (int d = 0; d < TF_SIZE; ++d) {
        // For example, d = 2050 gives a = 950 / 1900 = 0.5 and g = 127, so the colour is grey
        // 0x7f7f7f at half opacity. Densities at or below 1100 clamp to 0, and densities at or
        // above 3000 clamp to 1.
        float a = (static_cast<float>(d) - 1100.0f) / 1900.0f;
        a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
        head_opacity[d] = a;
        const uint32_t g = static_cast<uint32_t>(a * 255.0f);
        head_colors[d] = (g << 16) | (g << 8) | g;
    }
    use_head_tables();
}
