// Scenes of the projection tests. The column scene puts a near-parallel
// camera in front of a grid whose densities repeat over 2 x 2 columns: pixel
// (x, y) enters the box at (2x + 0.5, 2y + 0.5, 0) and drifts less than 0.35
// voxels on its way through, so its ray stays inside one column pair, and a
// face-crossing sample on a z face blends four equal corners.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../core/core_fixture.h"
#include "common/frame.h"
#include "common/settings.h"
#include "render/core/lighting.h"
#include "render/core/preview.h"
#include "render/projection/projection.h"
#include "support/fake_shell.h"
#include "support/volumes.h"
#include "volume/grid.h"

namespace projection_test {

using core_test::BlockMap;
using core_test::CoreTest;
using core_test::Frame;
using core_test::render_frame;
using core_test::TfTables;

constexpr uint32_t COLUMN_LAYERS = 9;

// Density of layer z of column pair (a, b): a fixed pseudo-random mix of air,
// mid densities and a few at 3000 and above.
inline uint32_t column_density(uint32_t a, uint32_t b, uint32_t z)
{
    uint32_t h = a * 73856093u ^ b * 19349663u ^ (z + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const uint32_t k = h % 10;
    if (k < 3) return 0;
    if (k == 9) return 3000 + (h >> 8) % 20;
    return 100 + (h >> 8) % 40;
}

// Opacity by density: steps of 0.15 that often tie, nothing for some
// densities, and 0.975 or more from 3000 on.
inline float column_opacity(uint32_t d)
{
    if (d >= 3010) return 1.0f;
    if (d >= 3000) return ALPHA_CUTOFF;
    return static_cast<float>(d % 7) * 0.15f;
}

// A colour per density that tells the scene's densities apart, with large
// steps between neighbouring entries so that blends between them show.
inline uint32_t column_color(uint32_t d)
{
    return 0x400000u | (((d * 91u) & 0xffu) << 8) | ((d * 37u) & 0xffu);
}

inline void look_at_columns(uint32_t w, uint32_t h)
{
    const float m = static_cast<float>(w < h ? w : h);
    ipos[0] = static_cast<float>(w) + 0.5f;
    ipos[1] = static_cast<float>(h) + 0.5f;
    ipos[2] = -1024.0f;
    ifor[0] = 0.0f, ifor[1] = 0.0f, ifor[2] = 1.0f;
    istr[0] = 2.0f * m / 1024.0f, istr[1] = 0.0f, istr[2] = 0.0f;
    iup[0] = 0.0f, iup[1] = 2.0f * m / 1024.0f, iup[2] = 0.0f;
}

// The grid, tables, block map and camera of the column scene, for an image
// of w x h pixels (made from a screen of sw x sh).
struct ColumnScene {
    uint32_t w;
    uint32_t h;
    TfTables tf;
    ColumnScene(uint32_t sw, uint32_t sh)
    {
        fake_shell::make_buffers(sw, sh);
        w = render_image.width;
        h = render_image.height;
        fixtures::make_grid(2 * w + 2, 2 * h + 2, COLUMN_LAYERS, [](uint32_t x, uint32_t y, uint32_t z) {
            return column_density(x >> 1, y >> 1, z);
        });
        for (uint32_t d = 0; d < TF_SIZE; ++d) {
            tf.opacity[d] = column_opacity(d);
            tf.colors[d] = column_color(d);
        }
        look_at_columns(w, h);
        update_frame_view();
    }
    // The densities pixel (x, y) meets, front to back.
    std::vector<uint32_t> column(uint32_t x, uint32_t y) const
    {
        std::vector<uint32_t> c;
        for (uint32_t z = 0; z < COLUMN_LAYERS; ++z) c.push_back(column_density(x, y, z));
        return c;
    }
};

// One ray straight along +z through layers of given densities; the whole
// image is that ray.
struct LayerScene {
    TfTables tf;
    explicit LayerScene(const std::vector<uint32_t>& layers)
    {
        fake_shell::make_buffers(1, 2);  // 1 x 1
        fixtures::make_grid(3, 3, static_cast<uint32_t>(layers.size()),
                            [layers](uint32_t, uint32_t, uint32_t z) { return layers[z]; });
        ipos[0] = 1.0f, ipos[1] = 1.0f, ipos[2] = 0.5f;  // on corners: exact blends
        ifor[0] = 0, ifor[1] = 0, ifor[2] = 1;
        istr[0] = istr[1] = istr[2] = 0;
        iup[0] = iup[1] = iup[2] = 0;
    }
};

// Independent per-byte blend: a + (((b - a) * k) >> 15), k = (int)(f * 32767).
inline uint32_t blend_bytes(uint32_t a, uint32_t b, float f)
{
    const int32_t k = static_cast<int32_t>(f * 32767.0f);
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const int32_t x = static_cast<int32_t>((a >> s) & 0xff);
        const int32_t y = static_cast<int32_t>((b >> s) & 0xff);
        out |= static_cast<uint32_t>((x + (((y - x) * k) >> 15)) & 0xff) << s;
    }
    return out;
}

inline std::vector<uint32_t> colors_now()
{
    return std::vector<uint32_t>(render_image.color,
                                 render_image.color + size_t{render_image.width} * render_image.height);
}

inline std::vector<uint32_t> screen_now()
{
    const uint32_t* p = static_cast<const uint32_t*>(screen->pixels);
    return std::vector<uint32_t>(p, p + size_t{render_image.width} * render_image.height);
}

inline void clear_image()
{
    const size_t n = size_t{render_image.width} * render_image.height;
    std::fill_n(render_image.color, n, 0u);
    std::fill_n(render_image.depth, n, 0u);
    std::fill_n(render_image.flags, n, uint8_t{0});
}

using core_test::Renderer;

inline void run(Renderer r)
{
    r(&render_image, volume, ipos, ifor, iup, istr);
}

// Runs a walk refinement on column scenes two pixels high or wide (which
// are not smoothed, so every refined pixel is its own ray; every pixel is off
// the 16-pixel grid or in column 0), nearest and face-crossing, and hands
// each pixel to check(column, first sampled layer, pixel), which returns
// whether the ray counted a sample.
template <class Check>
void check_refined_columns(Renderer refine, Check&& check)
{
    struct Case {
        uint32_t sw, sh;
        uint8_t interp;
    } cases[] = {{13, 3, 0}, {13, 3, 1}, {2, 14, 0}, {2, 14, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " interpolation " << int(c.interp));
        fake_shell::reset();
        ColumnScene scene(c.sw, c.sh);
        BlockMap blocks;
        interpolation = c.interp;
        preview_grid = 16;
        run(refine);
        int counted = 0;
        for (uint32_t y = 0; y < scene.h; ++y)
            for (uint32_t x = 0; x < scene.w; ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                counted += check(scene.column(x, y), c.interp ? 1u : 0u, render_image.color[y * scene.w + x]);
                if (testing::Test::HasFatalFailure()) return;
            }
        EXPECT_GT(counted, 4);
        EXPECT_EQ(screen_now(), colors_now());
    }
}

}  // namespace projection_test
