// A ray traced from a pass context forms its pixel by the faint whisps of
// that context: a pump may change the setting while workers trace, and a
// word traced under the old context must not mix the two.
#include <gtest/gtest.h>

#include "projection_fixture.h"
#include "render/core/pass_context.h"
#include "render/core/ray.h"
#include "render/projection/projection_frame.h"
#include "render/projection/projection_kernels.h"

namespace {

using namespace projection_test;

class ContextFaint : public CoreTest {};

// One voxel of 2000 at opacity 0.5 on the ray: mean density 1000 (white),
// mean opacity 0.25, so the faint factor is 8191 and a byte 255 becomes 63.
TEST_F(ContextFaint, PixelFollowsTheContextNotTheSettingNow)
{
    struct Case {
        const char* what;
        int32_t in_context;
        int32_t after;
        uint32_t expect;
    } cases[] = {
        {"taken off, switched on", 0, 1, 0x00ffffff},
        {"taken on, switched off", 1, 0, 0x003f3f3f},
        {"taken on, left on", 1, 1, 0x003f3f3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_shell::reset();
        LayerScene scene({0, 2000, 0});
        scene.tf.opacity[2000] = 0.5f;
        scene.tf.colors[1000] = 0x00ffffff;
        scene.tf.colors[1001] = 0x00ffffff;
        interpolation = 0;
        faint_whisps = c.in_context;
        const RenderCall call = make_render_call(&render_image, volume, ipos, ifor, iup, istr);
        const PassContext ctx = take_pass_context(call, nullptr);
        const ProjectionRays rays = projection_rays(ctx);
        faint_whisps = c.after;

        float dir[3];
        first_pixel_dir(call.camera, dir);
        const CompositePreviewHit hit = trace_projection_preview<AvgWalkKernel>(rays, 0, 0, dir, 0);
        EXPECT_TRUE(hit.counted);
        EXPECT_EQ(hit.color, c.expect) << "preview";

        render_image.color[0] = 0xdeadbeef;
        put_outcome(render_image, 0, 0, trace_projection_walk<AvgWalkKernel>(rays, dir), rays);
        EXPECT_EQ(render_image.color[0], c.expect) << "refinement";
    }
}

}  // namespace
