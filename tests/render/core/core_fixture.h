// Shared set-up of the render-core tests: settings and fake shell reset,
// transfer-function tables and a block map installed for the test's grid.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "render/core/lighting.h"
#include "render/core/pass_context.h"
#include "render/core/voxel_walk.h"
#include "render/firsthit/firsthit_shading.h"
#include "support/fake_shell.h"
#include "support/tf_tables.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/grid.h"

namespace core_test {

// The settings as they are now, taken as a pass context takes them: kernels
// read nothing else.
inline SettingsSnapshot settings_now()
{
    SettingsSnapshot s;
    s.take();
    return s;
}
inline Light light_now()
{
    return light_from(settings_now());
}
inline SurfaceStyle style_now()
{
    return style_from(settings_now());
}
inline SurfaceShading shading_now()
{
    return shading_from(settings_now(), tf_colors);
}
// The skip tables a pass over the current volume starting now would read.
inline const SkipTables& skip_tables_now()
{
    return *take_pass_context(make_render_call(&render_image, volume, ipos, ifor, iup, istr), nullptr).skip;
}

using fixtures::TfTables;

// The camera at `eye` looking at `target`: across is horizontal (forward x
// (0, 1, 0)), up is across x forward; the frame's view vectors follow.
inline void look_at(const float eye[3], const float target[3])
{
    float f[3];
    float len = 0.0f;
    for (int a = 0; a < 3; ++a) {
        f[a] = target[a] - eye[a];
        len += f[a] * f[a];
    }
    len = std::sqrt(len);
    for (int a = 0; a < 3; ++a) ipos[a] = eye[a], ifor[a] = f[a] / len;
    const float across_len = std::sqrt(ifor[0] * ifor[0] + ifor[2] * ifor[2]);
    istr[0] = -ifor[2] / across_len, istr[1] = 0.0f, istr[2] = ifor[0] / across_len;
    iup[0] = istr[1] * ifor[2] - istr[2] * ifor[1];
    iup[1] = istr[2] * ifor[0] - istr[0] * ifor[2];
    iup[2] = istr[0] * ifor[1] - istr[1] * ifor[0];
    update_frame_view();
}

// Shows tables the test owns in place of the program's gradients or block
// ranges (null: none), through a scope like every write of what the workers
// read; showing the pointer the view had before restores the built table.
inline void show_gradients(const Gradient* g)
{
    DataWriteScope write{TracedData::derived};
    lend_gradients(write, g);
}
inline void show_block_ranges(const DensityRange* ranges)
{
    DataWriteScope write{TracedData::derived};
    lend_block_ranges(write, ranges);
}

// A block map computed here from the current grid's densities (independently
// of the program's builder), with chosen blocks forced empty. Install it after
// the grid is made and let it go before the next grid.
struct BlockMap {
    std::vector<uint32_t> flags;
    uint32_t bx;
    uint32_t by;
    uint32_t bz;
    BlockMap()
    {
        bx = (dim_x + 7) / 8;
        by = (dim_y + 7) / 8;
        bz = (dim_z + 7) / 8;
        flags.assign(static_cast<size_t>(bx) * by * bz, 0);
        for (uint32_t x = 0; x < dim_x; ++x)
            for (uint32_t y = 0; y < dim_y; ++y)
                for (uint32_t z = 0; z < dim_z; ++z)
                    if (volume[voxel_index(x, y, z)] & 0xfff) at(x >> 3, y >> 3, z >> 3) = 1;
        install();
    }
    uint32_t& at(uint32_t x, uint32_t y, uint32_t z)
    {
        return flags[(static_cast<size_t>(x) * bz + z) * by + y];
    }
    void install()
    {
        DataWriteScope write{TracedData::derived};
        lend_block_map(write, flags.data(), bx, by, bz);
    }
    ~BlockMap()
    {
        if (mipmap == flags.data()) {
            DataWriteScope write{TracedData::derived};
            lend_block_map(write, nullptr, 0, 0, 0);
        }
    }
};

class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_settings();
        fake_shell::reset();
        refresh = 0;
        colorsel_open = 0;
    }
    void TearDown() override
    {
        fake_shell::reset();
        fixtures::clear_grid();
        reset_settings();
        colorsel_open = 0;
    }
};

// CoreTest with the transfer-function tables lent for the test.
using TfTablesTest = fixtures::WithTfTables<CoreTest>;

// TfTablesTest with a block map the test may build; the map is withdrawn
// before the tables are put back, the reverse of the order they were lent in.
class SceneTest : public TfTablesTest {
  protected:
    std::unique_ptr<BlockMap> blocks;

    void TearDown() override
    {
        blocks.reset();
        TfTablesTest::TearDown();
    }
};

// A whole render entry point, as the main loop calls it.
using Renderer = void (*)(RenderImage*, const VoxelWord*, const float*, const float*, const float*,
                          const float*);

// What a render left: colours, depths and the samples it took.
struct Frame {
    std::vector<uint32_t> color;
    std::vector<uint32_t> depth;
    uint64_t samples;
};

// Runs `steps` in order from a cleared image with the current camera.
inline Frame render_frame(const std::vector<Renderer>& steps)
{
    const size_t n = size_t{render_image.width} * render_image.height;
    std::fill_n(render_image.color, n, 0u);
    std::fill_n(render_image.depth, n, 0u);
    std::fill_n(render_image.flags, n, uint8_t{0});
    render_samples_taken = 0;
    for (const Renderer step : steps) step(&render_image, volume, ipos, ifor, iup, istr);
    return {std::vector<uint32_t>(render_image.color, render_image.color + n),
            std::vector<uint32_t>(render_image.depth, render_image.depth + n), render_samples_taken};
}

}  // namespace core_test
