// The mode table against the renderers it names: a refinement the table says
// the colour dialog stops must stop when the dialog opens at its first pump,
// and every other one must run to its end whatever the dialog does. Render to
// File refuses to start by this flag, so a wrong row would either refuse an
// export that could finish or write a file that is part preview.
#include "render/core/modes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core_fixture.h"
#include "render/core/refine.h"

namespace {

using namespace core_test;

class ModeTableTest : public CoreTest {};

// Air around a lumpy body of varied densities, so every mode draws something.
uint32_t body(uint32_t x, uint32_t y, uint32_t z)
{
    if (x < 2 || y < 2 || z < 2 || x > 8 || y > 6 || z > 10) return 0;
    return 900 + (x * 131 + y * 71 + z * 37) % 1400;
}

TEST_F(ModeTableTest, ColourDialogStopsExactlyTheRefinementsTheTableSays)
{
    fixtures::make_grid(11, 9, 13, body);
    compute_gradients();
    build_mipmap();
    TfTables tf;
    for (uint32_t d = 1; d < TF_SIZE; ++d) {
        tf.opacity[d] = 0.3f;
        tf.colors[d] = 0x406080u + d;
    }
    isovalue = 1500;
    const float eye[3] = {5.5f, 4.5f, -14.0f}, target[3] = {5.5f, 4.5f, 6.5f};
    size_t rows_seen = 0;
    for (const RenderModeInfo& m : render_modes()) {
        for (uint8_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "mode " << m.mode << ", interpolation " << int(k));
            fake_shell::reset();
            fake_shell::make_buffers(24, 20);
            look_at(eye, target);
            interpolation = k;
            refresh = 0;
            colorsel_open = 0;
            const size_t n = size_t{render_image.width} * render_image.height;
            std::fill_n(render_image.color, n, 0u);
            std::fill_n(render_image.depth, n, 0u);
            std::fill_n(render_image.flags, n, uint8_t{0});
            m.preview(&render_image, volume, ipos, ifor, iup, istr);
            const int pumps = fake_shell::pump_calls;
            fake_shell::at_pump(pumps + 1, [] { colorsel_open = 1; });
            const uint32_t cut_short = refinements_cut_short;
            const ModeRefinement& r = m.refinement[k];
            r.run(&render_image, volume, ipos, ifor, iup, istr);
            if (!r.stops_for_color_dialog) {
                EXPECT_GT(fake_shell::pump_calls, pumps + 1) << "the refinement went on past the dialog";
            }
            EXPECT_EQ(refinements_cut_short != cut_short, r.stops_for_color_dialog);
            colorsel_open = 0;
        }
        ++rows_seen;
    }
    EXPECT_EQ(rows_seen, 6u);
}

}  // namespace
