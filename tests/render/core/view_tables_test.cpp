// Rays read the transfer function through the grid view they are traced on:
// a view taken for a pass context keeps the tables it was taken with, so a
// ray traced from it gives the same outcome whatever the globals point to by
// then. Every sampler and kernel of the traced modes, on the same rays.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "core_fixture.h"
#include "render/core/face_sample.h"
#include "render/core/march_cell.h"
#include "render/firsthit/cuberille.h"
#include "render/projection/projection_frame.h"
#include "render/surface/surface_trilinear_kernel.h"
#include "render/surface/surface_walk.h"

namespace {

using namespace core_test;

constexpr uint32_t GX = 19, GY = 13, GZ = 23;

uint32_t lumpy(uint32_t x, uint32_t y, uint32_t z)
{
    const uint32_t h = fixtures::scramble(x, y, z);
    if (h % 5 == 0) return 0;
    return 200 + (h >> 5) % 3800 + ((x + y + z) % 200 << 16);
}

// Ray starts on the near x face and directions across the grid.
struct Ray {
    float start[3];
    float dir[3];
};

std::vector<Ray> rays()
{
    std::vector<Ray> out;
    for (uint32_t k = 0; k < 24; ++k) {
        const float y = 0.5f + static_cast<float>(k % 6) * 2.0f;
        const float z = 0.5f + static_cast<float>(k / 6) * 5.0f;
        out.push_back({{0.0f, y, z}, {1.0f, (static_cast<float>(k % 3) - 1.0f) * 0.2f, 0.15f}});
    }
    return out;
}

using Outcomes = std::vector<uint32_t>;

void add(Outcomes& out, const RayComposite& c)
{
    out.push_back(c.color);
    out.push_back(std::bit_cast<uint32_t>(c.opacity));
    out.push_back(c.met);
}

template <class Kernel>
void walk_all(const GridView& g, Outcomes& out, Kernel make)
{
    for (const Ray& r : rays()) {
        auto k = make();
        VoxelWalk w;
        if (begin_walk(w, g, r.start, r.dir, r.start, 0)) voxel_walk<StepLimit::refine>(w, g, 1000, k);
        add(out, k.refined_outcome());
    }
}

// A kernel that keeps what face_sample gives at every visit.
struct FaceSamples {
    const GridView& grid;
    Outcomes& out;
    bool operator()(const VoxelWalk& w)
    {
        SampleFields s{};
        if (face_sample<SAMPLE_OPACITY | SAMPLE_COLOR>(w, grid, s) == FaceRefusal::none) {
            out.push_back(std::bit_cast<uint32_t>(s.opacity));
            out.push_back(s.color);
        }
        return false;
    }
};

template <SurfaceMode Mode, bool Nearest>
struct SurfaceWalkOutcome {
    const GridView& grid;
    SurfaceWalkParams par;
    SurfaceWalkKernel<Mode, Nearest> k{grid, par};
    bool operator()(const VoxelWalk& w) { return k(w); }
    bool passes_block(size_t) const { return false; }
    RayComposite refined_outcome() const { return k.acc; }
};

struct Case {
    const char* name;
    Outcomes (*trace)(const GridView& g);
};

const Case cases[] = {
    {"trilinear sample",
     [](const GridView& g) {
         Outcomes out;
         for (const Ray& r : rays()) {
             const float p[3] = {r.start[0] + 3.3f, r.start[1] * 0.9f, r.start[2] * 0.95f};
             const uint32_t i[3] = {static_cast<uint32_t>(p[0]), static_cast<uint32_t>(p[1]),
                                    static_cast<uint32_t>(p[2])};
             const SampleFields s = trilinear_sample<SAMPLE_OPACITY | SAMPLE_COLOR>(g, p, i);
             out.push_back(std::bit_cast<uint32_t>(s.opacity));
             out.push_back(s.color);
         }
         return out;
     }},
    {"face sample",
     [](const GridView& g) {
         Outcomes out;
         for (const Ray& r : rays()) {
             VoxelWalk w;
             FaceSamples k{g, out};
             if (begin_walk(w, g, r.start, r.dir, r.start, 0)) voxel_walk<StepLimit::refine>(w, g, 1000, k);
         }
         return out;
     }},
    {"cuberille",
     [](const GridView& g) {
         Outcomes out;
         for (const Ray& r : rays()) {
             const CuberilleHit h = cuberille_ray<StepLimit::refine>(g, r.start, r.dir, r.start, 0, 1000);
             out.push_back(h.word);
             out.push_back(static_cast<uint32_t>(h.t));
         }
         return out;
     }},
    {"mip walk face",
     [](const GridView& g) {
         Outcomes out;
         walk_all(g, out, [&] { return MipWalkKernel<true>{g}; });
         return out;
     }},
    {"mip walk nearest",
     [](const GridView& g) {
         Outcomes out;
         walk_all(g, out, [&] { return MipWalkKernel<false>{g}; });
         return out;
     }},
    {"average walk nearest",
     [](const GridView& g) {
         Outcomes out;
         walk_all(g, out, [&] { return AvgWalkKernel<false>{g}; });
         return out;
     }},
    {"projection marches",
     [](const GridView& g) {
         Outcomes out;
         for (const bool nearest : {false, true}) {
             const RayOrigin origin{false, {-3.0f, 6.0f, 9.0f}, {GX, GY, GZ}};
             const ProjectionRays r{OpacityBlocks(), g, {}, origin, nearest, 1000, 0.5f, 2000.0f};
             for (const Ray& ray : rays()) {
                 add(out, trace_projection_march<MipRule>(r, ray.dir));
                 add(out, trace_projection_march<AvgColorRule>(r, ray.dir));
             }
         }
         return out;
     }},
    {"surface walks",
     [](const GridView& g) {
         Outcomes out;
         const SurfaceWalkParams par =
             surface_walk_params(core_test::settings_now(), {0.0f, 0.0f, 1.0f}, false, g.opacity);
         walk_all(g, out, [&] { return SurfaceWalkOutcome<SurfaceMode::boundary, true>{g, par}; });
         walk_all(g, out, [&] { return SurfaceWalkOutcome<SurfaceMode::boundary, false>{g, par}; });
         walk_all(g, out, [&] { return SurfaceWalkOutcome<SurfaceMode::contour, true>{g, par}; });
         return out;
     }},
    {"surface marches",
     [](const GridView& g) {
         Outcomes out;
         const BoundaryClassifier classify = BoundaryClassifier::from(core_test::settings_now(), g.opacity);
         const Light light = light_from(core_test::settings_now());
         for (const Ray& r : rays()) {
             SurfaceTrilinearKernel<BoundaryClassifier, false> k{
                 g, classify, {0.0f, 0.0f, 1.0f}, false, light};
             trilinear_march(g, r.start, r.dir, 0.5f, 2000.0f, k);
             add(out, k.acc);
         }
         return out;
     }},
};

class ViewTablesTest : public CoreTest {
  protected:
    // Tables of the view's own, apart from the program's.
    std::vector<uint32_t> taken_colors = std::vector<uint32_t>(TF_SIZE);
    std::vector<float> taken_opacity = std::vector<float>(TF_SIZE);
    void SetUp() override
    {
        CoreTest::SetUp();
        fixtures::make_grid(GX, GY, GZ, lumpy);
        compute_gradients();
        for (uint32_t d = 0; d < TF_SIZE; ++d) {
            taken_opacity[d] = d < 900 ? 0.0f : static_cast<float>((d * 29) % 89) / 100.0f;
            taken_colors[d] = ((d * 53) & 0xff) << 16 | ((d * 7) & 0xff) << 8 | ((d * 3) & 0xff);
        }
    }
};

TEST_F(ViewTablesTest, RaysReadTheTablesTheirViewWasTakenWith)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridView view = current_grid(volume);
        view.colors = taken_colors.data();
        view.opacity = taken_opacity.data();
        const Outcomes expected = c.trace(view);
        TfTables later;  // the globals hold other tables
        for (uint32_t d = 0; d < TF_SIZE; ++d) {
            later.opacity[d] = d < 2500 ? 0.0f : 0.9f;
            later.colors[d] = 0x00ff00ffu ^ d;
        }
        ASSERT_NE(c.trace(current_grid(volume)), expected) << "the tables matter to these rays";
        EXPECT_EQ(c.trace(view), expected);
    }
}

}  // namespace
