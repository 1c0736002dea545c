// The pass context's one cache of skip tables: a table is built only for the
// mode that reads it, reused while nothing it depends on changes, and built
// again when the opacities or the isovalue change inside a pump, so the rows
// after that pump are those of a fresh render with the new setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/tracing.h"
#include "core_fixture.h"
#include "render/core/modes.h"
#include "render/core/pass_context.h"
#include "render/core/render_threads.h"

namespace {

using namespace core_test;

// 23 x 17 x 29: blocks of air, blocks of low densities only and blocks that
// also hold high ones, so a table of any rule has blocks to skip and blocks
// to visit.
uint32_t layered(uint32_t x, uint32_t y, uint32_t z)
{
    if ((x / 8 + z / 8) % 3 == 0) return 0;
    if (y < 12) return 600 + (x * 7 + y * 3 + z) % 300;
    return 2000 + (x * 13 + y * 5 + z * 3) % 1500 + ((x + y + z) % 200 << 16);
}

struct Case {
    const char* name;
    int32_t mode;
    uint8_t interpolation;
    uint64_t tables = 1;  // built by a preview and its refinement together
};

// Refinements that cast every pixel afresh (none keeps a preview pixel), one
// per kind of table: cuberille, projections, surfaces.
const Case cases[] = {
    {"cuberille", MODE_CUBERILLE, 0},
    {"mip trilinear", MODE_MAX_INTENSITY, 2},
    {"average trilinear", MODE_AVERAGE, 2},
    {"boundary nearest", MODE_REGION_BOUNDARY, 0},
    {"boundary face", MODE_REGION_BOUNDARY, 1},
    {"boundary trilinear", MODE_REGION_BOUNDARY, 2},
    // The isovalue's table; the trilinear march adds the room of the air.
    {"first hit nearest", MODE_FIRST_HIT, 0},
    {"first hit face", MODE_FIRST_HIT, 1},
    {"first hit trilinear", MODE_FIRST_HIT, 2, 2},
};

// Opacity writes between renders, as the program's edits make them.
template <class Write>
void write_opacities(Write&& write)
{
    DataWriteScope scope{TracedData::tf_opacity};
    write(writable_tf_opacity(scope));
}

// The edit a pump makes: densities below 1000 become opaque enough to stop a
// cuberille ray and to count in every other mode.
void show_low_densities()
{
    write_opacities([](float* o) { std::fill(o + 500, o + 1000, 0.5f); });
}

class SkipCacheTest : public CoreTest {
  protected:
    TfTables tf;
    void SetUp() override
    {
        CoreTest::SetUp();
        fixtures::make_grid(23, 17, 29, layered);
        compute_gradients();
        build_mipmap();
        for (uint32_t d = 0; d < TF_SIZE; ++d) {
            tf.opacity[d] = d < 1800 ? 0.0f : 0.3f + static_cast<float>(d % 7) / 10.0f;
            tf.colors[d] = ((d * 53) & 0xff) << 16 | ((d * 7) & 0xff) << 8 | ((d * 3) & 0xff);
        }
        fake_shell::make_buffers(37, 41);
        const float eye[3] = {-9.0f, 30.0f, -14.0f};
        const float target[3] = {11.0f, 8.0f, 15.0f};
        look_at(eye, target);
        isovalue = 2100;
        max_ray_steps = 1000;
    }
    void TearDown() override
    {
        set_render_threads(0);
        CoreTest::TearDown();
    }

    Frame render(const Case& c, unsigned threads, void (*pumped)() = nullptr)
    {
        set_render_threads(threads);
        interpolation = c.interpolation;
        const RenderModeInfo* m = find_render_mode(c.mode);
        // The preview never pumps: pumps from the next one on are the refinement's.
        if (pumped) fake_shell::at_pump(fake_shell::pump_calls + 2, pumped);
        return render_frame({m->preview, m->refinement[c.interpolation].run});
    }
};

// Rows from `row` on.
std::vector<uint32_t> rows_from(const std::vector<uint32_t>& image, uint32_t row)
{
    return {image.begin() + static_cast<std::ptrdiff_t>(row) * render_image.width, image.end()};
}

TEST_F(SkipCacheTest, AMovedCameraReusesTheTablesAndAnEditBuildsOnlyTheOnesItsModeReads)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_opacities([](float* o) { o[1900] += 0.01f; });  // no table of the last case fits any more
        const uint64_t before = skip_tables_built;
        const Frame first = render(c, 1);
        EXPECT_EQ(skip_tables_built, before + c.tables) << "preview and refinement share their tables";
        ipos[0] += 0.5f;
        const Frame moved = render(c, 3);
        EXPECT_EQ(skip_tables_built, before + c.tables) << "nothing the tables depend on changed";
        EXPECT_NE(first.color, moved.color) << "the move shows";
    }
}

// The tables follow the opacities' write stamp, not a comparison of the
// tables: a write of the opacities renews them for the next context, one of
// the colours alone keeps them.
TEST_F(SkipCacheTest, AWriteOfTheOpacitiesRenewsTheTablesAndOneOfTheColoursKeepsThem)
{
    render(cases[0], 3);
    const SkipTables& before = core_test::skip_tables_now();
    const uint64_t build = before.build;
    const std::vector<uint32_t> blocks = before.cuberille().blocks();
    {
        DataWriteScope write{TracedData::tf_colors};
        writable_tf_colors(write)[700] ^= 0x010101u;
    }
    EXPECT_EQ(core_test::skip_tables_now().build, build) << "colours skip nothing";
    show_low_densities();
    const SkipTables& after = core_test::skip_tables_now();
    EXPECT_NE(after.build, build);
    EXPECT_NE(after.cuberille().blocks(), blocks) << "the low densities now stop a ray";
    const uint64_t built = skip_tables_built;
    const Frame edited = render(cases[0], 3);
    EXPECT_EQ(skip_tables_built, built) << "the render's context took the renewed tables";
    write_opacities([](float* o) { std::fill(o + 500, o + 1000, 0.0f); });
    const Frame undone = render(cases[0], 3);
    EXPECT_NE(edited.color, undone.color);
}

TEST_F(SkipCacheTest, AnEditInsideAPumpReachesTheRowsAfterIt)
{
    struct Edit {
        const char* name;
        bool first_hit;  // the first-hit cases, else the others
        std::function<void()> undo;
        void (*edit)();
    };
    const Edit edits[] = {
        {"opacity", false, [] { write_opacities([](float* o) { std::fill(o + 500, o + 1000, 0.0f); }); },
         show_low_densities},
        {"isovalue", true, [] { isovalue = 2100; }, [] { isovalue = 700; }},
    };
    for (const Edit& e : edits) {
        for (const Case& c : cases) {
            if ((c.mode == MODE_FIRST_HIT) != e.first_hit) continue;
            for (const unsigned threads : {1u, 3u}) {
                SCOPED_TRACE(std::string(e.name) + " " + c.name + " threads " + std::to_string(threads));
                e.undo();
                const Frame before = render(c, threads);
                const Frame edited = render(c, threads, e.edit);
                const Frame fresh = render(c, threads);
                // The edit lands within the first rows of every refinement.
                constexpr uint32_t after = 8;
                ASSERT_NE(rows_from(before.color, after), rows_from(fresh.color, after)) << "the edit shows";
                EXPECT_EQ(rows_from(edited.color, after), rows_from(fresh.color, after));
            }
        }
    }
}

TEST_F(SkipCacheTest, IsovalueTablesDroppedInsideAPumpAreNotReadAfterIt)
{
    // A render nested in every pump asks for a table of another isovalue,
    // so the pass's own table is dropped again and again while its rays
    // still hold it: the pass must take it afresh (ASan sees any read of a
    // dropped one) and end as a render with no pumps in between.
    for (const Case& c : cases) {
        if (c.mode != MODE_FIRST_HIT) continue;
        for (const unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + " threads " + std::to_string(threads));
            const Frame quiet = render(c, threads);
            uint32_t other = 3000;
            const uint64_t build = core_test::skip_tables_now().build;
            fake_shell::on_every_pump([&other] { core_test::skip_tables_now().isovalue(other++); });
            const Frame busy = render(c, threads);
            fake_shell::on_every_pump(nullptr);
            EXPECT_GT(core_test::skip_tables_now().build, build + 1) << "tables were dropped";
            EXPECT_EQ(busy.color, quiet.color);
            EXPECT_EQ(busy.depth, quiet.depth);
        }
    }
}

TEST_F(SkipCacheTest, SettingsTakenWithNothingChangedShareOneCopy)
{
    SettingsSnapshot first;
    first.take();
    SettingsSnapshot again;
    again.take(&first);
    EXPECT_TRUE(again.shares(first));
    // One of each kind of value: plain, atomic, an element of an array.
    const auto changes = std::vector<std::pair<const char*, void (*)()>>{
        {"plain", [] { sample_distance = 0.25f; }},
        {"atomic", [] { isovalue = 3001; }},
        {"array element", [] { extra_surface_isovalue[2] = 1234; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        reset_settings();
        first.take();
        change();
        SettingsSnapshot changed;
        changed.take(&first);
        EXPECT_FALSE(changed.shares(first));
        EXPECT_FALSE(changed == first);
        EXPECT_EQ(changed.get(sample_distance), sample_distance);
        EXPECT_EQ(changed.get(isovalue), isovalue.load());
        EXPECT_EQ(changed.get(extra_surface_isovalue[2]), extra_surface_isovalue[2]);
        EXPECT_EQ(first.get(extra_surface_isovalue[1]), extra_surface_isovalue[1]);
    }
}

}  // namespace
