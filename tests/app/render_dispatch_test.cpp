// The main loop's refinement call: the first-hit trilinear refinement starts
// from zeroed colour, depth and flags, every other one from what the preview
// left. A refinement stopped by a change before its first ray shows which by
// the flags, which no stop action writes.
#include "app/render_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "viewer_harness.h"

namespace {

class RenderDispatch : public ::testing::Test {
  protected:
    void SetUp() override { harness::reset_program(); }
    void TearDown() override { harness::restore_program(); }
};

TEST_F(RenderDispatch, OnlyTheFirstHitTrilinearRefinementStartsFromZeroedBuffers)
{
    static const std::string path =
        harness::write_bytes("dispatch.dat", harness::dat_bytes(5, 3, 7, harness::probe_density));
    ASSERT_TRUE(load_volume_file(path.c_str()));
    struct Case {
        int32_t mode;
        uint8_t interp;
        bool zeroed;
    };
    const Case cases[] = {
        {2, 2, true},  {2, 0, false}, {2, 1, false},  {0, 2, false}, {4, 2, false},
        {6, 2, false}, {8, 2, false}, {10, 2, false}, {4, 0, false}, {10, 1, false},
    };
    for (const Case& c : cases) {
        const size_t n = size_t{render_image.width} * render_image.height;
        std::fill_n(render_image.flags, n, uint8_t{1});
        interpolation = c.interp;
        refresh = 1;  // the refinement stops at its first test
        ASSERT_TRUE(render_refinement(c.mode, c.interp));
        // A stop before the first ray leaves the flags as the refinement found them.
        const size_t zero_flags = std::count(render_image.flags, render_image.flags + n, uint8_t{0});
        EXPECT_EQ(zero_flags, c.zeroed ? n : 0u) << "mode " << c.mode << ", interpolation " << int(c.interp);
    }
    refresh = 1;
}

}  // namespace
