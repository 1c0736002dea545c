#include "volume/kvx_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/settings.h"
#include "support/fake_shell.h"
#include "support/volume_files.h"
#include "support/volumes.h"
#include "volume/grid.h"
#include "volume/raw_reader.h"

namespace {

using fixtures::KvxModel;
using fixtures::KvxSlab;

class KvxReader : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::reset_volume_state(); }
    void TearDown() override { fixtures::reset_volume_state(); }

    struct Output {
        std::string out;
        std::string err;
    };
    Output load(const std::vector<uint8_t>& bytes, bool expect_loaded)
    {
        path = fixtures::write_file("model.kvx", bytes);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const bool loaded = load_kvx_volume(path.c_str());
        Output o{::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
        EXPECT_EQ(loaded, expect_loaded) << o.out;
        return o;
    }

    // Density of the voxel that holds the model's cell (x, y, z).
    static uint32_t model_cell(uint32_t x, uint32_t y, uint32_t z)
    {
        return volume[voxel_index(x, y, dim_z - 1 - z)] & 0xfff;
    }

    std::string path;
};

// A 2 x 3 x 16 model with one column of slabs at (1, 2); every other column is empty.
KvxModel one_column(std::vector<KvxSlab> slabs)
{
    KvxModel m;
    m.x = 2;
    m.y = 3;
    m.z = 16;
    m.columns.resize(6);
    m.columns[1 * 3 + 2] = std::move(slabs);
    m.palette = fixtures::make_palette([](int i) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(i & 63), static_cast<uint8_t>((i >> 1) & 63),
                                      static_cast<uint8_t>((i >> 2) & 63)};
    });
    return m;
}

TEST_F(KvxReader, SlabsAndInteriorFill)
{
    struct Case {
        const char* name;
        std::vector<KvxSlab> slabs;
        std::vector<uint32_t> column;  // densities for model z = 0..15
    };
    const Case cases[] = {
        {"lower face hidden: cells below the slab are interior",
         {{10, 0x00, {7, 9}}},
         {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 9, 0, 0, 0, 0}},
        {"lower face exposed: only the slab",
         {{10, 0x10, {7, 9}}},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 9, 0, 0, 0, 0}},
        {"fill starts where the previous slab ended",
         {{1, 0x10, {3}}, {5, 0x2f, {4, 5}}, {14, 0x10, {6, 0}}},
         {0, 3, 4, 4, 4, 4, 5, 0, 0, 0, 0, 0, 0, 0, 6, 128}},
        {"index 0 is stored as 128, also when it fills",
         {{3, 0x00, {0, 1}}},
         {128, 128, 128, 128, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::reset_volume_state();
        load(fixtures::kvx_bytes(one_column(c.slabs)), true);
        ASSERT_EQ(dim_x, 2u);
        ASSERT_EQ(dim_y, 3u);
        ASSERT_EQ(dim_z, 16u);
        for (uint32_t z = 0; z < 16; ++z) EXPECT_EQ(model_cell(1, 2, z), c.column[z]) << "model z " << z;
        uint32_t solid = 0, expected_solid = 0;
        for (uint32_t v : c.column) expected_solid += v != 0;
        for (size_t i = 0; i < 2 * 3 * 16; ++i) solid += volume[i] != 0;
        EXPECT_EQ(solid, expected_solid) << "no cell outside the column";
        std::vector<uint32_t> bins(TF_SIZE, 0);
        for (uint32_t v : c.column)
            if (v) ++bins[v];
        for (int d = 1; d < TF_SIZE; ++d) EXPECT_EQ(histogram[d], bins[d]) << "bin " << d;
        EXPECT_EQ(histogram_max, 1u) << "model densities never reach bin 500";
    }
}

TEST_F(KvxReader, ZAxisIsReversedAndColumnsKeepTheirPlace)
{
    // 3 x 2 x 5 model: column (x, y) holds one voxel at z = x + y of colour 10 + 2x + y.
    KvxModel m;
    m.x = 3;
    m.y = 2;
    m.z = 5;
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 2; ++y)
            m.columns.push_back(
                {{static_cast<uint8_t>(x + y), 0x10, {static_cast<uint8_t>(10 + 2 * x + y)}}});
    refresh = 0;
    const auto o = load(fixtures::kvx_bytes(m), true);
    ASSERT_EQ(dim_x, 3u);
    ASSERT_EQ(dim_y, 2u);
    ASSERT_EQ(dim_z, 5u);
    for (uint32_t x = 0; x < 3; ++x)
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t gz = 0; gz < 5; ++gz) {
                const uint32_t expected = gz == 4 - (x + y) ? 10 + 2 * x + y : 0;
                EXPECT_EQ(volume[voxel_index(x, y, gz)], expected) << x << "," << y << " grid z " << gz;
            }
    EXPECT_EQ(fake_shell::volume_dims_text, " 3 x 2 x 5");
    EXPECT_EQ(fake_shell::reset_view_calls, 1);
    EXPECT_EQ(refresh, 1);
    EXPECT_EQ(volume_loaded, 1);
    EXPECT_NE(o.out.find("starting extraction-loop\n"), std::string::npos);
    EXPECT_NE(o.out.find("kvx file is 3 x 2 x 5\n"), std::string::npos);
    EXPECT_EQ(o.err, "");
}

TEST_F(KvxReader, PaletteBecomesTheTables)
{
    KvxModel m = one_column({{0, 0x10, {1}}});
    struct Case {
        int index;
        std::array<uint8_t, 3> rgb;
        uint32_t color;
    };
    // Each 6-bit channel times 4; high bits are masked off instead of bleeding
    // into the next channel.
    const Case cases[] = {
        {1, {63, 0, 0}, 0xfc0000},           {2, {0, 63, 0}, 0x00fc00},
        {3, {0, 0, 63}, 0x0000fc},           {4, {1, 2, 3}, 0x04080c},
        {5, {0xff, 0, 0}, 0xfc0000},         {6, {0, 0xc1, 0x40}, 0x000400},
        {255, {0x41, 0x82, 0xff}, 0x0408fc},
    };
    m.palette = {};
    for (const auto& c : cases) std::copy(c.rgb.begin(), c.rgb.end(), m.palette.begin() + 3 * c.index);
    m.palette[0] = m.palette[1] = m.palette[2] = 63;
    load(fixtures::kvx_bytes(m), true);
    for (const auto& c : cases) {
        EXPECT_EQ(tf_colors[c.index], c.color) << "index " << c.index;
        EXPECT_FLOAT_EQ(tf_opacity[c.index], 0.6f) << "index " << c.index;
    }
    EXPECT_EQ(tf_colors[0], 0u) << "entry 0 stays clear whatever the palette says";
    EXPECT_EQ(tf_opacity[0], 0.0f);
    EXPECT_FLOAT_EQ(tf_opacity[100], 0.6f) << "unused entries are opaque too";
    for (int i : {256, 1000, 4095}) {
        EXPECT_EQ(tf_colors[i], 0u) << i;
        EXPECT_EQ(tf_opacity[i], 0.0f) << i;
    }
}

TEST_F(KvxReader, ModelAfterRawVolumeReplacesGreyRamp)
{
    const std::string dat =
        fixtures::write_file("a.dat", fixtures::dat_bytes(1, 1, 1, [](auto...) { return 700; }));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(load_dat_volume(dat.c_str()));
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(tf_colors[2048], 0x7f7f7fu);
    load(fixtures::kvx_bytes(one_column({{0, 0x10, {1}}})), true);
    EXPECT_EQ(tf_colors[2048], 0u);
    EXPECT_EQ(tf_opacity[2048], 0.0f);
    EXPECT_EQ(histogram[700], 0u) << "the raw volume's histogram is gone";
    EXPECT_EQ(dim_x, 2u);
}

// Inserts `pad` bytes between the offset tables and the slabs, moving every
// x-slice offset and N along, so only the first offset's size check fails.
std::vector<uint8_t> pad_tables(std::vector<uint8_t> bytes, int32_t X, int32_t Y, int32_t pad)
{
    bytes.insert(bytes.begin() + static_cast<long>(fixtures::kvx_slab_pos(X, Y)), static_cast<size_t>(pad),
                 0xee);
    for (int32_t x = 0; x <= X; ++x) {
        const size_t p = fixtures::kvx_xoffset_pos(x);
        const int32_t v = bytes[p] | bytes[p + 1] << 8 | bytes[p + 2] << 16 | bytes[p + 3] << 24;
        fixtures::put_i32(bytes, p, v + pad);
    }
    const int32_t n = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    fixtures::put_i32(bytes, 0, n + pad);
    return bytes;
}

TEST_F(KvxReader, TableSizeMismatchIsReportedButLoads)
{
    const auto bytes = pad_tables(fixtures::kvx_bytes(one_column({{10, 0x10, {7, 9}}})), 2, 3, 6);
    const auto o = load(bytes, true);
    EXPECT_EQ(o.err, "corrupt kvx file!\n");
    EXPECT_EQ(model_cell(1, 2, 10), 7u);
    EXPECT_EQ(model_cell(1, 2, 11), 9u);
}

TEST_F(KvxReader, MalformedFilesAreRefusedAndChangeNothing)
{
    // Model 2 x 3 x 16, column (1, 2) with slab top 10, L 2. File layout:
    // N = 57 at 0, X/Y/Z at 4/8/12, x-slice offsets at 28 (values 28, 28, 33,
    // counted from 28, so 33 bytes are addressable), column offsets at 40
    // (row x = 1 at 48: 0, 0, 0, 5), the slab at 56..60, the palette at 61.
    const auto good = fixtures::kvx_bytes(one_column({{10, 0x10, {7, 9}}}));
    ASSERT_EQ(good.size(), 61u + 768u);
    auto with = [&](auto patch) {
        auto b = good;
        patch(b);
        return b;
    };
    using B = std::vector<uint8_t>&;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"negative N", with([](B b) { fixtures::put_i32(b, 0, -5); }), "body length -5"},
        {"N too small for the header", with([](B b) { fixtures::put_i32(b, 0, 23); }), "body length 23"},
        {"N past the file", with([](B b) { fixtures::put_i32(b, 0, 58); }), "do not fit"},
        {"file shorter than body and palette", with([](B b) { b.resize(b.size() - 1); }), "do not fit"},
        {"three bytes", {1, 2, 3}, "too few"},
        {"x extent 0", with([](B b) { fixtures::put_i32(b, 4, 0); }), "extents 0 x 3 x 16"},
        {"y extent 257", with([](B b) { fixtures::put_i32(b, 8, 257); }), "extents 2 x 257 x 16"},
        {"z extent 257", with([](B b) { fixtures::put_i32(b, 12, 257); }), "extents 2 x 3 x 257"},
        {"negative z extent", with([](B b) { fixtures::put_i32(b, 12, -16); }), "outside 1..256"},
        {"tables past the body", with([](B b) { fixtures::put_i32(b, 8, 14); }), "offset tables"},
        {"negative x-slice offset", with([](B b) { fixtures::put_i32(b, 28, -1); }), "x-slice offset -1"},
        {"x-slice offset past the body", with([](B b) { fixtures::put_i32(b, 36, 34); }),
         "x-slice offset 34"},
        {"x-slice offsets out of order", with([](B b) { fixtures::put_i32(b, 32, 27); }), "comes before"},
        {"column offsets out of order", with([](B b) { fixtures::put_u16(b, 50, 4); }), "out of order"},
        {"column past the body", with([](B b) { fixtures::put_u16(b, 54, 6); }), "slice 1 run past the body"},
        {"slab past z 15", with([](B b) { b[56] = 15; }), "slab z 15..16"},
        {"slab length past its column", with([](B b) { b[57] = 3; }), "runs past the column"},
        {"slab header cut off", with([](B b) { fixtures::put_u16(b, 54, 2); }), "cut off"},
        {"empty slab with interior fill", with([](B b) {
             b[57] = 0;
             b[58] = 0;
             fixtures::put_u16(b, 54, 3);
         }),
         "empty slab"},
    };
    const std::string dat =
        fixtures::write_file("a.dat", fixtures::dat_bytes(3, 1, 2, [](auto...) { return 900; }));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(load_dat_volume(dat.c_str()));
    ::testing::internal::GetCapturedStdout();
    refresh = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = fixtures::take_snapshot();
        const auto o = load(c.bytes, false);
        EXPECT_NE(o.out.find("error in file " + path + ": "), std::string::npos) << o.out;
        EXPECT_NE(o.out.find(c.reason), std::string::npos) << o.out;
        fixtures::expect_unchanged(before);
    }
}

// Column offsets are checked slice by slice before any voxel is decoded:
// each against the one before it, the last against the body's end. A 3 x 3 x 8
// model whose every column holds one 4-byte slab, followed by 6 bytes of
// empty slabs no column addresses: slices 0, 1, 2 start at 40, 52, 64 of the
// 82 bytes after the first x-slice offset; each slice's column offsets are
// 0, 4, 8, 12. Every byte from any column's start to the body's end reads as
// whole slabs, so a column may end exactly there.
TEST_F(KvxReader, ColumnOffsetsOnEachSideOfTheirBounds)
{
    KvxModel m;
    m.x = 3;
    m.y = 3;
    m.z = 8;
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 3; ++y)
            m.columns.push_back(
                {{static_cast<uint8_t>(x + y), 0x10, {static_cast<uint8_t>(10 + 3 * x + y)}}});
    m.level_slack = {0, 0, 0x10, 0, 0, 0x10};
    const auto good = fixtures::kvx_bytes(m);
    constexpr int32_t AVAIL = 82;
    ASSERT_EQ(good.size(), 4u + 24u + AVAIL + 768u);

    // A column offset of END + n lies n bytes past the body's end.
    constexpr int32_t END = 1 << 20;
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> entries;  // column offset index, value
        int refused_column;  // the column named as out of order; -1: none, -2: the slice runs past
    };
    const Case cases[] = {
        {"first column after the second", {{0, 5}}, 0},
        {"first column empty", {{0, 4}}, -1},
        {"middle column before the previous", {{2, 3}}, 1},
        {"middle column empty", {{2, 4}}, -1},
        {"last column before the previous", {{3, 7}}, 2},
        {"last column empty", {{3, 8}}, -1},
        {"last column ends at the body's end", {{3, END}}, -1},
        {"last column one past the body's end", {{3, END + 1}}, -2},
        {"middle and last columns past the body", {{2, END + 1}, {3, END + 1}}, -2},
        {"every column past the body", {{0, END + 1}, {1, END + 1}, {2, END + 1}, {3, END + 1}}, -2},
    };
    const std::string dat =
        fixtures::write_file("a.dat", fixtures::dat_bytes(3, 1, 2, [](auto...) { return 900; }));
    for (uint32_t x = 0; x < 3; ++x)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "slice " << x << ": " << c.name);
            // The body's end, counted from the slice's start.
            const int32_t end = AVAIL - (40 + 12 * static_cast<int32_t>(x));
            auto bytes = good;
            for (const auto& [index, value] : c.entries)
                fixtures::put_u16(bytes, fixtures::kvx_xyoffset_pos(3, 3, static_cast<int32_t>(x), index),
                                  static_cast<uint16_t>(value >= END ? end + value - END : value));
            fixtures::reset_volume_state();
            ::testing::internal::CaptureStdout();
            ASSERT_TRUE(load_dat_volume(dat.c_str()));
            ::testing::internal::GetCapturedStdout();
            const auto before = fixtures::take_snapshot();
            const auto o = load(bytes, c.refused_column == -1);
            EXPECT_EQ(o.err, "");
            if (c.refused_column == -1) {
                EXPECT_EQ(dim_x, 3u);
                EXPECT_EQ(dim_z, 8u);
                continue;
            }
            char reason[96];
            if (c.refused_column >= 0)
                snprintf(reason, sizeof reason, "column offsets of column (%u, %d) are out of order", x,
                         c.refused_column);
            else
                snprintf(reason, sizeof reason, "the columns of slice %u run past the body", x);
            EXPECT_EQ(o.out, "starting extraction-loop\nerror in file " + path + ": " + reason + "\n");
            fixtures::expect_unchanged(before);
        }
}

// A 3 x 2 x 5 model of empty columns: its body is the 24-byte header and the
// two offset tables (16 + 18 bytes) and nothing more, so every x-slice offset
// points exactly at the body's end. One byte less and the tables do not fit.
TEST_F(KvxReader, ModelOfOnlyEmptyColumnsLoadsAsAir)
{
    KvxModel m;
    m.x = 3;
    m.y = 2;
    m.z = 5;
    m.columns.resize(6);
    const auto bytes = fixtures::kvx_bytes(m);
    ASSERT_EQ(bytes.size(), 4u + 58u + 768u);
    ASSERT_EQ(fixtures::kvx_slab_pos(3, 2), 4u + 58u);

    const auto o = load(bytes, true);
    ASSERT_EQ(dim_x, 3u);
    ASSERT_EQ(dim_y, 2u);
    ASSERT_EQ(dim_z, 5u);
    for (size_t i = 0; i < 3 * 2 * 5; ++i) EXPECT_EQ(volume[i], 0u) << i;
    for (int d = 0; d < TF_SIZE; ++d) EXPECT_EQ(histogram[d], 0u) << "bin " << d;
    EXPECT_NE(o.out.find("kvx file is 3 x 2 x 5\n"), std::string::npos);
    EXPECT_EQ(o.err, "");

    auto short_body = bytes;
    short_body.erase(short_body.begin() + static_cast<long>(fixtures::kvx_slab_pos(3, 2)) - 1);
    fixtures::put_i32(short_body, 0, 57);
    const auto before = fixtures::take_snapshot();
    const auto refused = load(short_body, false);
    EXPECT_NE(refused.out.find("offset tables"), std::string::npos) << refused.out;
    fixtures::expect_unchanged(before);
}

// Models at the edges of what loads: extents at 1 and 256, slabs ending on
// the last layer, empty slabs, hidden faces with nothing to fill, a slab
// drawn over an earlier one. Each loads alone, behind further resolution
// levels (so the file is longer than the part the reader uses) and with bytes
// at the end of its first level that no slab addresses.
TEST_F(KvxReader, ModelsAtTheEdgesOfTheFormatLoad)
{
    struct Cell {
        uint32_t x, y, z, density;
    };
    struct Case {
        const char* name;
        int32_t x, y, z;
        int32_t column_x, column_y;  // the one column with slabs
        std::vector<KvxSlab> slabs;
        std::vector<Cell> cells;  // every solid cell
    };
    std::vector<Cell> full_column;
    for (uint32_t z = 0; z < 256; ++z) full_column.push_back({0, 0, z, 9});
    const Case cases[] = {
        {"one cell", 1, 1, 1, 0, 0, {{0, 0x10, {5}}}, {{0, 0, 0, 5}}},
        {"z extent 256, slab on the last layers",
         1,
         1,
         256,
         0,
         0,
         {{254, 0x10, {7, 8}}},
         {{0, 0, 254, 7}, {0, 0, 255, 8}}},
        {"z extent 256, hidden face fills the column", 1, 1, 256, 0, 0, {{255, 0x00, {9}}}, full_column},
        {"x extent 256, last column", 256, 1, 2, 255, 0, {{1, 0x10, {3}}}, {{255, 0, 1, 3}}},
        {"y extent 256, last column", 2, 256, 1, 1, 255, {{0, 0x00, {4}}}, {{1, 255, 0, 4}}},
        {"empty slab with its lower face exposed",
         1,
         1,
         8,
         0,
         0,
         {{2, 0x10, {}}, {5, 0x10, {6}}},
         {{0, 0, 5, 6}}},
        {"empty slab with a hidden face and nothing to fill",
         1,
         1,
         8,
         0,
         0,
         {{0, 0x10, {1, 2}}, {2, 0x00, {}}},
         {{0, 0, 0, 1}, {0, 0, 1, 2}}},
        {"slab drawn over an earlier one",
         1,
         1,
         8,
         0,
         0,
         {{3, 0x10, {1, 2, 3}}, {1, 0x00, {9}}},
         {{0, 0, 1, 9}, {0, 0, 3, 1}, {0, 0, 4, 2}, {0, 0, 5, 3}}},
        {"every face hidden from z 0",
         3,
         2,
         4,
         2,
         1,
         {{0, 0x00, {1}}, {3, 0x00, {2}}},
         {{2, 1, 0, 1}, {2, 1, 1, 2}, {2, 1, 2, 2}, {2, 1, 3, 2}}},
    };
    struct Layout {
        const char* name;
        size_t further_levels;
        size_t level_slack;
    };
    const Layout layouts[] = {{"alone", 0, 0}, {"behind further levels", 5000, 0}, {"with slack", 0, 5000}};
    for (const auto& c : cases)
        for (const auto& l : layouts) {
            SCOPED_TRACE(std::string(c.name) + ", " + l.name);
            KvxModel m;
            m.x = c.x;
            m.y = c.y;
            m.z = c.z;
            m.columns.resize(static_cast<size_t>(c.x) * c.y);
            m.columns[static_cast<size_t>(c.column_x) * c.y + c.column_y] = c.slabs;
            m.further_levels.assign(l.further_levels, 0x5a);
            m.level_slack.assign(l.level_slack, 0xa5);
            m.palette[3 * 5] = 33;
            fixtures::reset_volume_state();
            const auto o = load(fixtures::kvx_bytes(m), true);
            EXPECT_EQ(o.err, "");
            ASSERT_EQ(dim_x, static_cast<uint32_t>(c.x));
            ASSERT_EQ(dim_y, static_cast<uint32_t>(c.y));
            ASSERT_EQ(dim_z, static_cast<uint32_t>(c.z));
            for (const Cell& cell : c.cells)
                EXPECT_EQ(model_cell(cell.x, cell.y, cell.z), cell.density)
                    << cell.x << "," << cell.y << "," << cell.z;
            size_t solid = 0;
            for (size_t i = 0; i < size_t{dim_x} * dim_y * dim_z; ++i) solid += volume[i] != 0;
            EXPECT_EQ(solid, c.cells.size());
            EXPECT_EQ(tf_colors[5], 33u << 18) << "the palette is the file's last 768 bytes";
        }
}

TEST_F(KvxReader, FurtherResolutionLevelsAreSkipped)
{
    KvxModel m = one_column({{10, 0x10, {7, 9}}});
    m.further_levels.assign(3000, 0x55);
    m.palette[3 * 9] = 5;
    load(fixtures::kvx_bytes(m), true);
    EXPECT_EQ(model_cell(1, 2, 11), 9u);
    EXPECT_EQ(tf_colors[9], (5u << 18) | (4u << 10) | (2u << 2))
        << "the palette is the file's last 768 bytes";
}

// Bytes this process has read from files and pipes so far, as the kernel
// counts them; -1 when the count cannot be had.
long long bytes_read_so_far()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

long peak_resident_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A sparse file of 1 GiB whose first bytes already refuse it: its body length
// does not fit, its extents are out of range, or its first x-slice offset
// lies outside the body. Neither its gigabyte nor memory for it is taken.
TEST_F(KvxReader, LargeFileIsRefusedFromItsFirstBytes)
{
    constexpr off_t GIB = off_t{1} << 30;
    constexpr int32_t FITTING_N = static_cast<int32_t>(GIB - 4 - 768);
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, int32_t>> fields;  // file offset, value
        std::string reason;
    };
    const Case cases[] = {
        {"body length 2^31 - 1",
         {{0, 0x7fffffff}, {4, 4}, {8, 4}, {12, 4}},
         "a body of 2147483647 bytes and the palette do not fit in the file's 1073741824 bytes"},
        {"body fits, extents zero", {{0, FITTING_N}}, "extents 0 x 0 x 0 lie outside 1..256"},
        {"body fits, extents too large",
         {{0, FITTING_N}, {4, 257}, {8, 256}, {12, 256}},
         "extents 257 x 256 x 256 lie outside 1..256"},
        {"body fits, first x-slice offset negative",
         {{0, FITTING_N}, {4, 256}, {8, 256}, {12, 256}, {28, -1}},
         "x-slice offset -1 of slice 0 lies outside the body"},
    };
    load(fixtures::kvx_bytes(one_column({{0, 0x10, {1}}})), true);
    refresh = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> head(32, 0);
        for (const auto& [pos, value] : c.fields) fixtures::put_i32(head, pos, value);
        path = fixtures::write_file("large.kvx", head);
        ASSERT_EQ(truncate(path.c_str(), GIB), 0);
        const auto before = fixtures::take_snapshot();
        const long long read_before = bytes_read_so_far();
        ASSERT_GE(read_before, 0) << "/proc/self/io cannot be read";
        const long peak_before = peak_resident_kib();
        ::testing::internal::CaptureStdout();
        const bool loaded = load_kvx_volume(path.c_str());
        const long long read = bytes_read_so_far() - read_before;
        const long added_kib = peak_resident_kib() - peak_before;
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(loaded);
        EXPECT_EQ(out, "starting extraction-loop\nerror in file " + path + ": " + c.reason + "\n");
        // Each refusal needs at most the first 1056 bytes (N, the body's
        // header and 257 x-slice offsets); the stream reads in blocks of a
        // few KiB.
        EXPECT_LT(read, 64 << 10) << "bytes read";
        EXPECT_LT(added_kib, 64 << 10) << "KiB added to the peak resident size";
        fixtures::expect_unchanged(before);
        std::remove(path.c_str());
    }
}

TEST_F(KvxReader, MissingFileChangesNothing)
{
    load(fixtures::kvx_bytes(one_column({{0, 0x10, {1}}})), true);
    const auto before = fixtures::take_snapshot();
    const std::string missing = fixtures::temp_path("absent.kvx");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(load_kvx_volume(missing.c_str()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "can't open file " + missing + "\n");
    fixtures::expect_unchanged(before);
}

}  // namespace
