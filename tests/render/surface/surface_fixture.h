// Shared set-up of the surface-mode tests: an odd-sized grid of nested
// shells, transfer-function tables, an axis-aligned camera whose centre pixel
// looks straight along +z, and the light switched off so a lit colour is the
// base colour itself.
#pragma once

#include <SDL/SDL.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/core/core_fixture.h"
#include "volume/derived.h"

namespace surface_test {

constexpr uint32_t SHELL_X = 13, SHELL_Y = 11, SHELL_Z = 17;
// Centre pixel of the 20 x 16 image: its direction is exactly (0, 0, 1).
constexpr uint32_t CENTRE_X = 10, CENTRE_Y = 8;

inline uint32_t shell_density(uint32_t x, uint32_t y, uint32_t z)
{
    const float dx = x - 6.0f, dy = y - 5.0f, dz = z - 8.0f;
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (r < 2.5f) return 3000;
    if (r < 4.5f) return 2000;
    if (r < 6.5f) return 1000;
    return 0;
}

class SurfaceTest : public core_test::SceneTest {
  protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        fake_shell::make_buffers(20, 20);  // render image 20 x 16
        ambient_factor = diffuse_factor = specular_factor = 0.0f;
    }

    // Nested shells of densities 1000, 2000, 3000 with their own colours and
    // opacities; air is clear.
    void make_shells()
    {
        fixtures::make_grid(SHELL_X, SHELL_Y, SHELL_Z, [](uint32_t x, uint32_t y, uint32_t z) {
            return shell_density(x, y, z) | (200u << 16);
        });
        compute_gradients();
        blocks = std::make_unique<core_test::BlockMap>();
        for (int d = 1; d < TF_SIZE; ++d) {
            tf->colors[d] = d < 1500 ? 0xd09060 : (d < 2500 ? 0x40c040 : 0xff4040);
            tf->opacity[d] = d < 500 ? 0.0f : (d < 1500 ? 0.3f : (d < 2500 ? 0.6f : 0.9f));
        }
    }

    // Camera at `eye` looking along +z, columns along +x, rows along +y.
    static void aim_along_z(float x, float y, float z)
    {
        ipos[0] = x, ipos[1] = y, ipos[2] = z;
        ifor[0] = 0.0f, ifor[1] = 0.0f, ifor[2] = 1.0f;
        iup[0] = 0.0f, iup[1] = 1.0f, iup[2] = 0.0f;
        istr[0] = 1.0f, istr[1] = 0.0f, istr[2] = 0.0f;
    }

    static uint32_t& pixel(uint32_t x, uint32_t y) { return render_image.color[y * render_image.width + x]; }

    static uint32_t screen_pixel(uint32_t x, uint32_t y)
    {
        return static_cast<const uint32_t*>(screen->pixels)[y * (screen->pitch / 4) + x];
    }

    static void fill_image(uint32_t c)
    {
        std::fill_n(render_image.color, size_t{render_image.width} * render_image.height, c);
    }
    static void fill_screen(uint32_t c)
    {
        for (int y = 0; y < screen->h; ++y)
            std::fill_n(static_cast<uint32_t*>(screen->pixels) + y * (screen->pitch / 4), screen->w, c);
    }
};

// Front-to-back sum written out from the compositing rule: each channel grows
// by (lit * alpha) * (1 - A), truncated, then A by alpha * (1 - A), until A
// reaches 0.975.
struct ExpectedRay {
    float r = 0, g = 0, b = 0;
    float a = 0;
    bool met = false;
    bool add(uint32_t lit, float alpha)
    {
        met = true;
        const float w = 1.0f - a;
        r = std::trunc(r + (static_cast<float>(lit >> 16) * alpha) * w);
        g = std::trunc(g + (static_cast<float>((lit >> 8) & 0xff) * alpha) * w);
        b = std::trunc(b + (static_cast<float>(lit & 0xff) * alpha) * w);
        a = alpha * w + a;
        return a >= 0.975f;
    }
    uint32_t pixel() const
    {
        return met ? (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
                         static_cast<uint32_t>(b)
                   : 0u;
    }
};

}  // namespace surface_test
