// The cuberille and nearest first-hit walks skip blocks that cannot stop a
// ray; every ray must end exactly as it does when only air is skipped.
#include "render/core/walk_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/tracing.h"
#include "core_fixture.h"
#include "render/core/block_rules.h"
#include "render/core/pass_context.h"
#include "render/core/preview.h"
#include "render/core/render.h"
#include "render/core/voxel_walk.h"
#include "render/firsthit/cuberille.h"
#include "render/firsthit/firsthit_kernels.h"

namespace {

using core_test::CoreTest;
using core_test::TfTables;
using WalkRules = CoreTest;

// Densities whose opacities sit on the cuberille window's edges.
constexpr uint32_t BELOW_LOW = 999;    // just below 0.2
constexpr uint32_t AT_LOW = 1000;      // 0.2
constexpr uint32_t AT_HIGH = 1001;     // 1.0
constexpr uint32_t ABOVE_HIGH = 1002;  // just above 1.0
constexpr uint32_t NOT_A_NUMBER = 1003;
constexpr uint32_t FAINT = 500;      // 0.1
constexpr uint32_t SOLID = 2000;     // 0.5
constexpr uint32_t OVERFULL = 1500;  // 1.5

void edge_opacities(TfTables& tf)
{
    tf.opacity[BELOW_LOW] = std::nextafter(0.2f, 0.0f);
    tf.opacity[AT_LOW] = 0.2f;
    tf.opacity[AT_HIGH] = 1.0f;
    tf.opacity[ABOVE_HIGH] = std::nextafter(1.0f, 2.0f);
    tf.opacity[NOT_A_NUMBER] = std::numeric_limits<float>::quiet_NaN();
    tf.opacity[FAINT] = 0.1f;
    tf.opacity[SOLID] = 0.5f;
    tf.opacity[OVERFULL] = 1.5f;
    for (uint32_t d = 0; d < static_cast<uint32_t>(TF_SIZE); ++d) tf.colors[d] = 0x010203u * (d % 80 + 1);
}

// 5 x 3 x 4 blocks, the last ones partial. Each block is filled with one
// density that cannot stop a cuberille ray or is air, from below the
// opacity window on the low x side and from above it on the high side; some
// hold one voxel of another density, often on a block face so that the block
// before reads it in its next layer only. A few blocks are solid throughout.
void stress_grid()
{
    const uint32_t low_fills[] = {FAINT, 0, BELOW_LOW};
    const uint32_t high_fills[] = {ABOVE_HIGH, NOT_A_NUMBER, OVERFULL};
    // A low block's range ends exactly on 0.2 when it holds AT_LOW, a high
    // block's starts exactly on 1.0 when it holds AT_HIGH.
    const uint32_t low_singles[] = {AT_LOW, BELOW_LOW, AT_LOW, FAINT};
    const uint32_t high_singles[] = {AT_HIGH, SOLID, OVERFULL, AT_HIGH};
    fixtures::make_grid(37, 21, 30, [&](uint32_t x, uint32_t y, uint32_t z) -> uint32_t {
        const uint32_t bx = x >> 3, by = y >> 3, bz = z >> 3;
        const uint32_t b = bx * 12 + by * 4 + bz;
        const uint32_t lx = x & 7, ly = y & 7, lz = z & 7;
        const uint32_t spot = (b * 5) % 8;
        const bool low = bx < 2 || (bx == 2 && (by + bz) % 2 == 0);
        const bool single = b % 3 == 1 && lx == (b % 2 ? 0 : spot) && ly == spot % 3 && lz == (b * 3) % 8;
        if (single) return low ? low_singles[b % 4] : high_singles[b % 4];
        // Whole blocks that stop a ray where it enters them.
        if (b % 9 == 4) return low ? AT_LOW : SOLID;
        return low ? low_fills[(b * 5 + 1) % 3] : high_fills[(b * 7 + 2) % 3];
    });
    build_mipmap();
}

struct Ray {
    float start[3];
    float dir[3];
    float p0[3];
    int64_t t0;
};

// Random rays from inside the grid and from its faces and block corners, in
// random, diagonal, axis-aligned and nearly flat directions; a quarter start
// farther along like preview subdivision rays.
std::vector<Ray> stress_rays()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const float dims[3] = {37.0f, 21.0f, 30.0f};
    const float fixed_dirs[][3] = {{1, 1, 1},       {-1, 1, -1},    {1, 0, 0},        {0, -1, 0},  {0, 0, 1},
                                   {1, -1e-30f, 0}, {-3, 1e-5f, 2}, {0.5f, 0.5f, -1}, {-1, -1, -1}};
    std::vector<Ray> rays;
    for (int n = 0; n < 3000; ++n) {
        Ray r{};
        const int kind = n % 4;
        for (int a = 0; a < 3; ++a) {
            if (kind == 0)
                r.start[a] = std::floor(u(rng) * 5.0f) * 8.0f;  // a block corner
            else if (kind == 1)
                r.start[a] = u(rng) * dims[a];
            else
                r.start[a] = std::floor(u(rng) * dims[a]) + 0.5f;
            r.start[a] = std::min(r.start[a], dims[a] - 0.25f);
            r.dir[a] = u(rng) * 2.0f - 1.0f;
        }
        if (n % 3 == 0)
            for (int a = 0; a < 3; ++a) r.dir[a] = fixed_dirs[n / 3 % 9][a];
        // Along the last layer of y or x, where face samples are refused.
        if (n % 10 == 7) r.start[1] = dims[1] - 0.5f, r.dir[1] = 0.0f;
        if (n % 10 == 9) r.start[0] = dims[0] - 0.5f, r.dir[0] = 0.0f;
        const uint32_t skip = kind == 3 ? static_cast<uint32_t>(u(rng) * 60000.0f) : 0u;
        subdivision_start<SubdivisionReach::direction_first>(r.start, r.dir, skip, r.p0, r.t0);
        rays.push_back(r);
    }
    return rays;
}

struct Outcome {
    bool started;
    WalkEnd end;
    uint32_t color;
    int64_t t;
};

template <StepLimit Limit>
Outcome cuberille_outcome(const GridView& g, const Ray& r)
{
    const CuberilleHit h = cuberille_ray<Limit>(g, r.start, r.dir, r.p0, r.t0, max_ray_steps);
    return {h.started, h.end,
            h.end == WalkEnd::hit ? cuberille_color(tf_colors, cuberille_light_model, h.word, h.face) : 0u,
            h.end == WalkEnd::hit ? h.t : 0};
}

template <StepLimit Limit>
Outcome nearest_outcome(const GridView& g, const Ray& r, uint32_t iso)
{
    VoxelWalk w;
    if (!begin_walk(w, g, r.start, r.dir, r.p0, r.t0)) return {false, WalkEnd::left_grid, 0, 0};
    NearestKernel k{g, iso, tf_colors, cuberille_light_model != 0};
    const WalkEnd end = voxel_walk<Limit>(w, g, max_ray_steps, k);
    return {true, end, k.hit ? k.color : 0u, k.hit ? k.t : 0};
}

// Everything a face-crossing ray leaves for its pixel.
struct FaceOutcome {
    bool started;
    bool hit;
    uint32_t color;
    int64_t t;
    bool depth_set;
    int64_t depth_t;
    bool operator==(const FaceOutcome&) const = default;
};

// The kernel as the walk sees it without hearing of skipped runs: what it
// records then comes from its visits alone, as the walk over `plain` (which
// skips only air) makes them.
template <class Kernel>
struct Unheard {
    Kernel& kernel;
    bool operator()(const VoxelWalk& w) { return kernel(w); }
};

// The ray walked over `walked` (the rule's map) with the kernel hearing of
// skipped runs, or over `plain` with visits only.
template <FirstHitPass Pass>
FaceOutcome face_outcome(const GridView& plain, const GridView* walked, const Ray& r, uint32_t iso)
{
    VoxelWalk w;
    if (!begin_walk(w, plain, r.start, r.dir, r.p0, r.t0)) return {};
    FaceCrossingKernel<Pass> k{plain, iso, 3, 5, core_test::shading_now()};
    constexpr StepLimit limit = Pass == FirstHitPass::preview ? StepLimit::preview : StepLimit::refine;
    if (walked) {
        voxel_walk<limit>(w, *walked, max_ray_steps, k);
        k.settle();
    } else {
        voxel_walk<limit>(w, plain, max_ray_steps, Unheard<FaceCrossingKernel<Pass>>{k});
    }
    return {true, k.hit, k.color, k.t, k.depth_set, k.depth_t};
}

void expect_same(const Outcome& skipped, const Outcome& plain, size_t ray, uint32_t limit)
{
    ASSERT_EQ(skipped.started, plain.started) << "ray " << ray << " limit " << limit;
    ASSERT_TRUE(skipped.started || ray % 4 == 3) << "ray " << ray;
    // A miss may end by the limit or by leaving the grid, whichever the
    // skip reaches; only hits and their colour and depth count.
    ASSERT_EQ(skipped.end == WalkEnd::hit, plain.end == WalkEnd::hit) << "ray " << ray << " limit " << limit;
    ASSERT_EQ(skipped.color, plain.color) << "ray " << ray << " limit " << limit;
    ASSERT_EQ(skipped.t, plain.t) << "ray " << ray << " limit " << limit;
}

const uint32_t limits[] = {1, 7, 8, 9, 16, 23, 60, 100000};

// Every isovalue and step limit of the first-hit comparisons, with the
// rule's view of the grid for the isovalue; stops at a fatal failure.
template <class Body>
void for_isovalues_and_limits(const GridView& plain, Body&& body)
{
    // On, just below and just above densities the grid holds.
    const uint32_t isos[] = {AT_LOW, AT_LOW + 1, AT_LOW - 1, SOLID, SOLID + 1, FAINT, 1, 0, 4095, 4096};
    for (const uint32_t iso : isos) {
        const GridView skipping = core_test::skip_tables_now().isovalue(iso).apply(plain);
        for (const uint32_t limit : {1u, 8u, 9u, 23u, 100000u}) {
            max_ray_steps = limit;
            body(skipping, iso, limit);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST_F(WalkRules, CuberilleRaysThroughSkippedBlocksEndAsWithAirSkippingOnly)
{
    TfTables tf;
    edge_opacities(tf);
    stress_grid();
    const GridView plain = current_grid(volume);
    ASSERT_NE(plain.ranges, nullptr);
    const GridView skipping = core_test::skip_tables_now().cuberille().apply(plain);
    ASSERT_NE(skipping.mipmap, plain.mipmap);
    const std::vector<Ray> rays = stress_rays();
    uint64_t plain_samples = 0;
    uint64_t skipped_samples = 0;
    for (const uint32_t limit : limits) {
        max_ray_steps = limit;
        for (size_t i = 0; i < rays.size(); ++i) {
            uint64_t before = render_samples_taken;
            const Outcome p = cuberille_outcome<StepLimit::preview>(plain, rays[i]);
            const Outcome pr = cuberille_outcome<StepLimit::refine>(plain, rays[i]);
            plain_samples += render_samples_taken - before;
            before = render_samples_taken;
            const Outcome s = cuberille_outcome<StepLimit::preview>(skipping, rays[i]);
            const Outcome sr = cuberille_outcome<StepLimit::refine>(skipping, rays[i]);
            skipped_samples += render_samples_taken - before;
            expect_same(s, p, i, limit);
            expect_same(sr, pr, i, limit);
            if (HasFatalFailure()) return;
        }
    }
    // The rule did skip: without it the comparison proves nothing.
    EXPECT_LT(skipped_samples * 10, plain_samples * 9) << skipped_samples << " of " << plain_samples;
}

TEST_F(WalkRules, NearestRaysThroughSkippedBlocksEndAsWithAirSkippingOnly)
{
    TfTables tf;
    edge_opacities(tf);
    stress_grid();
    const GridView plain = current_grid(volume);
    const std::vector<Ray> rays = stress_rays();
    for_isovalues_and_limits(plain, [&](const GridView& skipping, uint32_t iso, uint32_t) {
        for (size_t i = 0; i < rays.size(); ++i) {
            expect_same(nearest_outcome<StepLimit::preview>(skipping, rays[i], iso),
                        nearest_outcome<StepLimit::preview>(plain, rays[i], iso), i, iso);
            expect_same(nearest_outcome<StepLimit::refine>(skipping, rays[i], iso),
                        nearest_outcome<StepLimit::refine>(plain, rays[i], iso), i, iso);
            if (::testing::Test::HasFatalFailure()) return;
        }
    });
}

TEST_F(WalkRules, FaceCrossingRaysThroughSkippedBlocksEndAsWithAirSkippingOnly)
{
    TfTables tf;
    edge_opacities(tf);
    stress_grid();
    compute_gradients();
    const GridView plain = current_grid(volume);
    const std::vector<Ray> rays = stress_rays();
    uint64_t plain_samples = 0;
    uint64_t skipped_samples = 0;
    for_isovalues_and_limits(plain, [&](const GridView& skipping, uint32_t iso, uint32_t limit) {
        for (size_t i = 0; i < rays.size(); ++i) {
            uint64_t before = render_samples_taken;
            const FaceOutcome p = face_outcome<FirstHitPass::preview>(plain, nullptr, rays[i], iso);
            const FaceOutcome pr = face_outcome<FirstHitPass::refine>(plain, nullptr, rays[i], iso);
            plain_samples += render_samples_taken - before;
            before = render_samples_taken;
            const FaceOutcome s = face_outcome<FirstHitPass::preview>(plain, &skipping, rays[i], iso);
            const FaceOutcome sr = face_outcome<FirstHitPass::refine>(plain, &skipping, rays[i], iso);
            skipped_samples += render_samples_taken - before;
            ASSERT_TRUE(s == p) << "preview ray " << i << " iso " << iso << " limit " << limit << ": hit "
                                << s.hit << "/" << p.hit << " t " << s.t << "/" << p.t << " colour "
                                << s.color << "/" << p.color << " depth " << s.depth_set << ":" << s.depth_t
                                << "/" << p.depth_set << ":" << p.depth_t;
            ASSERT_TRUE(sr == pr) << "refinement ray " << i << " iso " << iso << " limit " << limit
                                  << ": hit " << sr.hit << "/" << pr.hit << " colour " << sr.color << "/"
                                  << pr.color;
        }
    });
    EXPECT_LT(skipped_samples * 10, plain_samples * 9) << skipped_samples << " of " << plain_samples;
}

// The kernel's side on its own: hearing of a skipped run leaves the records
// that visiting the run's positions outside air blocks leaves, whatever
// visit comes next (the walks above rarely make the record of the last
// sample below the isovalue outlive the visits after a run).
TEST_F(WalkRules, FaceCrossingKernelHearingOfARunRecordsAsItsVisitsWould)
{
    TfTables tf;
    for (uint32_t d = 0; d < static_cast<uint32_t>(TF_SIZE); ++d) tf.colors[d] = 0x030201u * (d % 70 + 1);
    // Varied densities below 1000 for x < 8, air for x 8..15, solid beyond.
    fixtures::make_grid(24, 12, 12, [](uint32_t x, uint32_t y, uint32_t z) -> uint32_t {
        if (x < 8) return 300 + (37 * y + 11 * z + 53 * x) % 600;
        return x < 16 ? 0u : 2000u;
    });
    build_mipmap();
    compute_gradients();
    const GridView g = current_grid(volume);
    struct Case {
        float start_y;
        float dir_y;
        uint64_t first;  // steps before the run's first position
        uint64_t end;    // the run's end in steps
        bool visit_before;
    };
    // Runs ending inside the densities, inside the air, at their border, an
    // empty run, one after a visit of its own, and runs whose last positions
    // lie in the grid's last y layer, where face samples are refused.
    const Case cases[] = {{5.3f, 0.13f, 1, 5, false},  {5.3f, 0.13f, 1, 12, false},
                          {5.3f, 0.13f, 3, 9, true},   {5.3f, 0.13f, 9, 14, true},
                          {5.3f, 0.13f, 2, 2, true},   {5.3f, 0.13f, 1, 17, false},
                          {10.5f, 0.09f, 1, 9, false}, {10.5f, 0.09f, 2, 15, true}};
    for (const Case& c : cases) {
        const float start[3] = {0.5f, c.start_y, 6.1f};
        const float dir[3] = {1.0f, c.dir_y, -0.07f};
        VoxelWalk w;
        ASSERT_TRUE(begin_walk(w, g, start, dir, start, 0));
        FaceCrossingKernel<FirstHitPass::preview> heard{g, 1000, 1, 2, core_test::shading_now()};
        FaceCrossingKernel<FirstHitPass::preview> visited{g, 1000, 1, 2, core_test::shading_now()};
        walk_detail::Cursor cur{w.voxel[0], w.voxel[1], w.voxel[2], w.t_max[0], w.t_max[1], w.t_max[2],
                                w.index,    w.t,        0,          0,          -1};
        VoxelWalk at = w;
        const auto publish = [&] {
            at.voxel[0] = cur.vx, at.voxel[1] = cur.vy, at.voxel[2] = cur.vz;
            at.t = cur.t, at.face = cur.face, at.index = cur.index, at.steps = cur.steps;
        };
        for (uint64_t n = 0; n < c.first; ++n) {
            if (c.visit_before && n + 1 == c.first) {
                publish();
                heard(at);
                visited(at);
            }
            walk_detail::take_step(cur, w, g);
        }
        const walk_detail::Cursor first = cur;
        for (; cur.steps < c.end; walk_detail::take_step(cur, w, g)) {
            const int32_t v[3] = {cur.vx, cur.vy, cur.vz};
            publish();
            ASSERT_LT(cur.vx, 16) << "a skipped run lies below the isovalue";
            if (!g.block_empty(v)) {
                ASSERT_FALSE(visited(at));
            }
        }
        heard.skipped(w, SkippedRun{first, c.end});
        // A visit that samples the solid block through an x face, which it
        // shades from the last sample below the isovalue.
        publish();
        at.voxel[0] = 16, at.voxel[1] = 5, at.voxel[2] = 5, at.face = 1;
        at.index = static_cast<int64_t>(g.index(16, 5, 5));
        ASSERT_TRUE(visited(at));
        ASSERT_TRUE(heard(at));
        EXPECT_EQ(heard.color, visited.color) << c.first << ".." << c.end;
        EXPECT_EQ(heard.have_prev, visited.have_prev) << c.first << ".." << c.end;
        EXPECT_EQ(heard.depth_set, visited.depth_set) << c.first << ".." << c.end;
        EXPECT_EQ(heard.depth_t, visited.depth_t) << c.first << ".." << c.end;
    }
}

// Whole renders: the same images with the rule's maps as without them (no
// block ranges, so only air is skipped), from cameras inside and outside.
class WalkRenderTest : public CoreTest {
  protected:
    TfTables tf;
    float pos[3] = {0, 0, 0};
    float fwd[3] = {0, 0, 1};
    float up[3] = {0, 0.5f, 0};
    float str[3] = {0.5f, 0, 0};

    void SetUp() override
    {
        CoreTest::SetUp();
        edge_opacities(tf);
        stress_grid();
        compute_gradients();
        fake_shell::make_buffers(48, 40);
    }

    std::vector<uint32_t> render(RenderFn fn, bool rule_maps)
    {
        const DensityRange* const ranges = block_ranges;
        if (!rule_maps) core_test::show_block_ranges(nullptr);
        const size_t n = size_t{render_image.width} * render_image.height;
        std::fill_n(render_image.color, n, 0u);
        std::fill_n(render_image.depth, n, 0u);
        std::fill_n(render_image.flags, n, uint8_t{0});
        fn(&render_image, volume, pos, fwd, up, str);
        core_test::show_block_ranges(ranges);
        std::vector<uint32_t> out(render_image.color, render_image.color + n);
        out.insert(out.end(), render_image.depth, render_image.depth + n);
        return out;
    }

    void expect_same_images(RenderFn fn, const char* what)
    {
        const struct {
            float pos[3];
            float fwd[3];
        } views[] = {
            {{18.5f, 10.5f, -20.0f}, {0.1f, 0.05f, 1.0f}},
            {{16.0f, 8.0f, 8.0f}, {1.0f, 0.3f, 0.2f}},
            {{60.0f, 30.0f, 45.0f}, {-1.0f, -0.5f, -0.7f}},
            {{3.2f, 19.9f, 29.5f}, {0.6f, -0.4f, -1.0f}},
        };
        for (const auto& v : views) {
            std::copy(v.pos, v.pos + 3, pos);
            std::copy(v.fwd, v.fwd + 3, fwd);
            const std::vector<uint32_t> plain = render(fn, false);
            const std::vector<uint32_t> skipped = render(fn, true);
            ASSERT_EQ(skipped, plain) << what << " from " << v.pos[0] << "," << v.pos[1] << "," << v.pos[2];
        }
    }
};

TEST_F(WalkRenderTest, CuberilleImagesDoNotChange)
{
    for (const int32_t model : {0, 1, 2}) {
        cuberille_light_model = model;
        expect_same_images(render_cuberille_preview, "preview");
        expect_same_images(render_cuberille_refine, "refinement");
    }
}

TEST_F(WalkRenderTest, FirstHitImagesDoNotChange)
{
    // Nearest, face-crossing, and trilinear (whose preview is face-crossing).
    for (const uint8_t mode : {0, 1, 2}) {
        interpolation = mode;
        for (const uint32_t iso : {AT_LOW, AT_LOW + 1, SOLID, 4096u}) {
            isovalue = iso;
            expect_same_images(render_firsthit_preview, "preview");
            if (mode < 2) expect_same_images(render_firsthit_refine, "refinement");
        }
    }
}

// A pump inside the refinement that edits the transfer function and lets the
// pass go on (as a nested export clearing refresh does): the rows after it
// see the new opacities, also in blocks the old ones let the walk skip.
TEST_F(WalkRenderTest, CuberilleRefinementFollowsATableEditedInAPump)
{
    // Written as the program's edits write them: rays traced ahead from
    // the old table are then thrown away.
    const auto set_opacities = [](float faint, float low) {
        DataWriteScope write{TracedData::tf_opacity};
        float* const o = writable_tf_opacity(write);
        o[FAINT] = faint;
        o[AT_LOW] = low;
    };
    const auto edit = [&] {
        set_opacities(0.5f, 0.0f);
        refresh = 0;
    };
    pos[0] = 18.5f, pos[1] = 10.5f, pos[2] = -20.0f;
    fake_shell::at_pump(fake_shell::pump_calls + 5, edit);
    const std::vector<uint32_t> plain = render(render_cuberille_refine, false);
    set_opacities(0.1f, 0.2f);
    fake_shell::at_pump(fake_shell::pump_calls + 5, edit);
    const std::vector<uint32_t> skipped = render(render_cuberille_refine, true);
    ASSERT_EQ(skipped, plain);
    // The edit showed: the rows after it differ from an image without it.
    set_opacities(0.1f, 0.2f);
    const std::vector<uint32_t> unedited = render(render_cuberille_refine, true);
    const size_t w = render_image.width;
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 9 * w, unedited.begin()));
    EXPECT_FALSE(
        std::equal(plain.begin(), plain.begin() + size_t{render_image.height} * w, unedited.begin()));
}

TEST_F(WalkRules, RefinementViewsCarryTheRoomsOfTheirOwnMap)
{
    // The walk may jump a whole region only as far as the rule's own map is
    // empty: rooms of the air map would be too small, rooms of another map
    // wrong. Previews share the refinements' tables.
    TfTables tf;
    edge_opacities(tf);
    stress_grid();
    const GridView plain = current_grid(volume);
    ASSERT_NE(plain.ranges, nullptr);
    const std::vector<uint8_t> air = block_rooms(plain, plain.mipmap);
    const GridView views[] = {core_test::skip_tables_now().cuberille().apply(plain),
                              core_test::skip_tables_now().isovalue(SOLID).apply(plain)};
    for (const GridView& skipping : views) {
        SCOPED_TRACE(&skipping == views ? "cuberille" : "first hit");
        ASSERT_NE(skipping.mipmap, plain.mipmap);
        ASSERT_NE(skipping.block_room, nullptr);
        const std::vector<uint8_t> own = block_rooms(plain, skipping.mipmap);
        size_t wider_than_air = 0;
        for (size_t b = 0; b < own.size(); ++b) {
            ASSERT_EQ(skipping.block_room[b], own[b]) << "block " << b;
            wider_than_air += own[b] > air[b] ? 1 : 0;
        }
        EXPECT_GT(wider_than_air, 0u);
    }
}

}  // namespace
