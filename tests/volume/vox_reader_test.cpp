/*
 * Tests the VOX reader with files built byte by byte: a 12-byte header of three little-endian
 * 32-bit extents, one byte per cell, then a 768-byte palette. Each case writes its bytes to a
 * temporary file through load, which captures what the reader prints and checks its result. The
 * case then inspects the globals the load fills: the extents, the voxel grid, the histogram, the
 * transfer-function colours and opacities, and the shell's dims text. Refusals are checked by
 * snapshotting the state an earlier load left and requiring it untouched after the failed load.
 */
#include "volume/vox_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/settings.h"
#include "support/fake_shell.h"
#include "support/volume_files.h"
#include "support/volumes.h"
#include "volume/grid.h"
#include "volume/raw_reader.h"

namespace {

// The cell value a file uses for empty; after loading, such cells hold density 0.
constexpr uint8_t EMPTY_CELL = 255;

class VoxReader : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::reset_volume_state(); }
    void TearDown() override { fixtures::reset_volume_state(); }

    // Keeps path in the fixture so that error messages, which quote the path, can be compared in
    // full; the captured output is also streamed with a failed expectation.
    std::string load(const std::vector<uint8_t>& bytes, bool expect_loaded)
    {
        path = fixtures::write_file("model.vox", bytes);
        ::testing::internal::CaptureStdout();
        const bool loaded = load_vox_volume(path.c_str());
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(loaded, expect_loaded) << out;
        return out;
    }

    std::string path;
};

// Entry i holds red i & 63, green 63 - (i & 63) and blue i >> 2, so each colour tells which entry
// it came from: entry 17 is (17, 46, 4) and entry 254 is (62, 1, 63).
fixtures::Palette ramp_palette()
{
    return fixtures::make_palette([](int i) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(i & 63), static_cast<uint8_t>(63 - (i & 63)),
                                      static_cast<uint8_t>(i >> 2)};
    });
}

// 3 x 2 x 4 model: mostly empty (255); a few cells with chosen indices.
uint8_t sparse_cell(uint32_t x, uint32_t y, uint32_t z)
{
    // Five cells are solid: file index 0 at the origin, 17 twice, 254 and 1; the other 19 of the
    // 24 cells are empty.
    if (x == 0 && y == 0 && z == 0) return 0;
    if (x == 2 && y == 1 && z == 3) return 17;
    if (x == 1 && y == 0 && z == 2) return 17;
    if (x == 2 && y == 0 && z == 1) return 254;
    if (x == 1 && y == 1 && z == 0) return 1;
    return 255;
}

TEST_F(VoxReader, CellsIndexExchangeAndZReversal)
{
    refresh = 0;
    // The 3 x 2 x 4 model makes 12 + 24 + 768 = 804 bytes.
    const std::string out = load(fixtures::vox_bytes(3, 2, 4, sparse_cell, ramp_palette()), true);
    ASSERT_EQ(dim_x, 3u);
    ASSERT_EQ(dim_y, 2u);
    ASSERT_EQ(dim_z, 4u);
    struct Case {
        uint32_t x, y, model_z;
        uint32_t density;
    };
    // The file's 0 becomes 255, the empty marker 255 becomes air.
    const Case cases[] = {{0, 0, 0, 255}, {2, 1, 3, 17}, {1, 0, 2, 17}, {2, 0, 1, 254},
                          {1, 1, 0, 1},   {0, 0, 1, 0},  {2, 1, 0, 0},  {0, 1, 3, 0}};
    // The model's z runs the other way in the grid, so a model cell at z lands at 3 - z; model (2,
    // 1, 3) is grid (2, 1, 0).
    for (const auto& c : cases)
        EXPECT_EQ(volume[voxel_index(c.x, c.y, 3 - c.model_z)], c.density)
            << c.x << "," << c.y << "," << c.model_z;
    // On the 3 x 2 x 4 grid the first 24 words are the whole volume; the five solid cells stay
    // solid and no empty cell gains density.
    int solid = 0;
    for (size_t i = 0; i < 24; ++i) solid += volume[i] != 0;
    EXPECT_EQ(solid, 5);

    // The dims text starts with a space, and a successful load resets the view once and raises
    // refresh from 0 to 1.
    EXPECT_EQ(fake_shell::volume_dims_text, " 3 x 2 x 4");
    EXPECT_EQ(fake_shell::reset_view_calls, 1);
    EXPECT_EQ(refresh, 1);
    EXPECT_NE(out.find("vox file is 3 x 2 x 4\n"), std::string::npos) << out;
}

TEST_F(VoxReader, HistogramCountsStoredDensities)
{
    load(fixtures::vox_bytes(3, 2, 4, sparse_cell, ramp_palette()), true);
    struct Bin {
        uint32_t density;
        uint32_t count;
    };
    // 19 empty cells are air, the single file index 0 is density 255.
    const Bin bins[] = {{0, 19}, {1, 1}, {17, 2}, {254, 1}, {255, 1}, {128, 0}, {257, 0}};
    // Bins 128 and 257 hold densities that no cell has, so they must stay at 0.
    for (const auto& b : bins) EXPECT_EQ(histogram[b.density], b.count) << "bin " << b.density;
    // No stored density goes above 255, and the expected maximum is 1, not bin 0's 19 or bin 17's
    // 2.
    EXPECT_EQ(histogram_max, 1u);
}

TEST_F(VoxReader, PaletteOpacityMarksTheIndicesInUse)
{
    auto palette = ramp_palette();
    // Red of entry 17 becomes 0xff; the expected colour shows red 63 and an unchanged green of 46,
    // so each channel is kept to 6 bits.
    palette[3 * 17] = 0xff;  // a stray high bit must not reach the next channel
    load(fixtures::vox_bytes(3, 2, 4, sparse_cell, palette), true);
    struct Case {
        int index;
        float opacity;
        uint32_t color;
    };
    // Indices as read decide: 1, 17, 254 and the empty marker 255 occur; 0 never counts.
    const Case cases[] = {
        {0, 0.0f, 0},
        {1, 0.7f, (1u << 18) | (62u << 10) | (0u << 2)},
        {2, 0.6f, (2u << 18) | (61u << 10) | (0u << 2)},
        {17, 0.7f, (63u << 18) | (46u << 10) | (4u << 2)},
        {254, 0.7f, (62u << 18) | (1u << 10) | (63u << 2)},
        {255, 0.7f, (63u << 18) | (0u << 10) | (63u << 2)},
        {256, 0.0f, 0},
        {4095, 0.0f, 0},
    };
    // Each channel's 6-bit value is packed at bit 18, 10 or 2. Index 2 never occurs in the cells,
    // so it gets opacity 0.6 but still its colour, while occurring indices get 0.7. Entries 256
    // and 4095 stay cleared.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(tf_opacity[c.index], c.opacity) << "index " << c.index;
        EXPECT_EQ(tf_colors[c.index], c.color) << "index " << c.index;
    }
}

TEST_F(VoxReader, MalformedFilesAreRefusedAndChangeNothing)
{
    const auto good = fixtures::vox_bytes(3, 2, 4, sparse_cell, ramp_palette());
    // Twelve header bytes, the 24 cells and the palette.
    ASSERT_EQ(good.size(), 12u + 24u + 768u);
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
    // The extents sit at byte offsets 0, 4 and 8. A z extent of 256 makes 3 x 2 x 256 = 1536
    // cells, so the file needs 12 + 1536 + 768 = 2316 bytes.
    const Case cases[] = {
        {"x extent 0", with([](B b) { fixtures::put_i32(b, 0, 0); }), "extents 0 x 2 x 4"},
        {"y extent 257", with([](B b) { fixtures::put_i32(b, 4, 257); }), "extents 3 x 257 x 4"},
        {"negative z extent", with([](B b) { fixtures::put_i32(b, 8, -4); }), "extents 3 x 2 x -4"},
        {"one byte short of its palette", with([](B b) { b.resize(b.size() - 1); }),
         "need 804 bytes, the file has 803"},
        {"cells but no palette", with([](B b) { b.resize(36); }), "the file has 36"},
        {"header cut off", {3, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0}, "too few"},
        {"larger model than the file", with([](B b) { fixtures::put_i32(b, 8, 256); }), "need 2316 bytes"},
    };
    // A 3 x 1 x 2 DAT volume of density 900 is loaded first so that each refusal has an earlier
    // volume that it must leave in place.
    const std::string dat =
        fixtures::write_file("a.dat", fixtures::dat_bytes(3, 1, 2, [](auto...) { return 900; }));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(load_dat_volume(dat.c_str()));
    ::testing::internal::GetCapturedStdout();
    refresh = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = fixtures::take_snapshot();
        const std::string out = load(c.bytes, false);
        // rfind from position 0 only matches at the start, so this requires the output to begin
        // with the error prefix.
        EXPECT_EQ(out.rfind("error in file " + path + ": ", 0), 0u) << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        fixtures::expect_unchanged(before);
    }
}

// Every bound the reader puts on a file, from both sides: the header's 12
// bytes, each extent's 1..256, and the cells plus the 768-byte palette
// against the file's size. A refused file leaves the previous volume as it was.
TEST_F(VoxReader, EveryBoundOnBothSides)
{
    // Every cell empty, so the loadable cases test only extents and sizes.
    const auto empty = [](auto...) { return EMPTY_CELL; };
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string reason;              // empty: loads
        std::array<uint32_t, 3> dims{};  // when it loads
    };
    std::vector<Case> cases;
    // Extents 2 x 3 x 4, one axis replaced by `v`; a file built for that
    // model when it is loadable, else the 2 x 3 x 4 file with the new header.
    for (int axis = 0; axis < 3; ++axis)
        for (const int32_t v : {INT32_MIN, -1, 0, 1, 256, 257, INT32_MAX}) {
            // Only the axis under test changes; the other two keep 2, 3 or 4.
            int32_t e[3] = {2, 3, 4};
            e[axis] = v;
            const std::string shape =
                std::to_string(e[0]) + " x " + std::to_string(e[1]) + " x " + std::to_string(e[2]);
            // Extents of 1 and 256 are loadable, so a file of that exact shape is built for them.
            if (v >= 1 && v <= 256) {
                cases.push_back({shape,
                                 fixtures::vox_bytes(e[0], e[1], e[2], empty, ramp_palette()),
                                 "",
                                 {static_cast<uint32_t>(e[0]), static_cast<uint32_t>(e[1]),
                                  static_cast<uint32_t>(e[2])}});
            } else {
                auto bytes = fixtures::vox_bytes(2, 3, 4, empty, ramp_palette());
                // The other values are patched into the header of a correct 2 x 3 x 4 file. The
                // expected reason is the extents message, even for INT32_MAX, so the extents are
                // checked before the file's size.
                fixtures::put_i32(bytes, 4 * static_cast<size_t>(axis), v);
                cases.push_back({shape, bytes, "extents " + shape + " lie outside 1..256"});
            }
        }
    const auto whole = fixtures::vox_bytes(2, 3, 4, empty, ramp_palette());
    ASSERT_EQ(whole.size(), 12u + 24u + 768u);
    auto cut = whole;
    cut.pop_back();
    cases.push_back({"cells and palette exactly", whole, "", {2, 3, 4}});
    cases.push_back(
        {"one byte short", cut, "2 x 3 x 4 cells and the palette need 804 bytes, the file has 803"});
    // A 1 x 1 x 1 model needs 12 + 1 + 768 = 781 bytes, so a bare header fails on size, not on its
    // extents.
    cases.push_back({"header alone",
                     {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
                     "1 x 1 x 1 cells and the palette need 781 bytes, the file has 12"});
    // Eleven bytes cannot hold the three extents.
    cases.push_back({"header one byte short", std::vector<uint8_t>(whole.begin(), whole.begin() + 11),
                     "the file has 11 bytes, too few for a VOX header"});

    const std::string dat =
        fixtures::write_file("a.dat", fixtures::dat_bytes(3, 1, 2, [](auto...) { return 900; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts over from the same DAT volume, so a case that loads cannot change the
        // state the next case compares against.
        fixtures::reset_volume_state();
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(load_dat_volume(dat.c_str()));
        ::testing::internal::GetCapturedStdout();
        const auto before = fixtures::take_snapshot();
        const std::string out = load(c.bytes, c.reason.empty());
        if (c.reason.empty()) {
            EXPECT_EQ(out.find("error"), std::string::npos) << out;
            EXPECT_EQ((std::array<uint32_t, 3>{dim_x, dim_y, dim_z}), c.dims);
            continue;
        }
        // The whole output must be this one line, with no text before or after it.
        EXPECT_EQ(out, "error in file " + path + ": " + c.reason + "\n");
        fixtures::expect_unchanged(before);
    }
}

TEST_F(VoxReader, BytesBetweenCellsAndPaletteAreSkipped)
{
    auto bytes = fixtures::vox_bytes(3, 2, 4, sparse_cell, ramp_palette());
    // Offset 36 is just past the cells, so the 5000 bytes sit between the cells and the palette.
    bytes.insert(bytes.begin() + 36, 5000, 0x3f);
    load(bytes, true);
    // Model cell (2, 1, 3) of index 17, after the z reversal.
    EXPECT_EQ(volume[voxel_index(2, 1, 0)], 17u);
    EXPECT_EQ(tf_colors[254], (62u << 18) | (1u << 10) | (63u << 2))
        << "the palette is the file's last 768 bytes";
}

// Models at the edges of what loads: extents at 1 and 256, a model with no
// solid cell; each alone and with bytes between its cells and its palette.
TEST_F(VoxReader, ModelsAtTheEdgesOfTheFormatLoad)
{
    struct Case {
        const char* name;
        int32_t x, y, z;
        uint32_t solid_x, solid_y, solid_z;  // the one cell of index 9, unless it lies outside
    };
    const Case cases[] = {
        {"one cell", 1, 1, 1, 0, 0, 0},         {"x extent 256", 256, 1, 2, 255, 0, 1},
        {"y extent 256", 2, 256, 1, 1, 255, 0}, {"z extent 256", 1, 2, 256, 0, 1, 255},
        {"no solid cell", 2, 3, 2, 9, 9, 9},
    };
    for (const auto& c : cases)
        for (const size_t gap : {size_t{0}, size_t{5000}}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << gap << " bytes before the palette");
            auto bytes = fixtures::vox_bytes(
                c.x, c.y, c.z,
                [&](uint32_t x, uint32_t y, uint32_t z) -> uint8_t {
                    return x == c.solid_x && y == c.solid_y && z == c.solid_z ? 9 : EMPTY_CELL;
                },
                ramp_palette());
            // Inserting 768 bytes before the end keeps the palette last while the gap of 0 or 5000
            // bytes pushes it further back.
            bytes.insert(bytes.end() - 768, gap, 0x11);
            fixtures::reset_volume_state();
            load(bytes, true);
            ASSERT_EQ(dim_x, static_cast<uint32_t>(c.x));
            ASSERT_EQ(dim_y, static_cast<uint32_t>(c.y));
            ASSERT_EQ(dim_z, static_cast<uint32_t>(c.z));
            // The no-solid-cell case puts its index-9 cell at (9, 9, 9), outside its 2 x 3 x 2
            // extents, so no cell of the grid may be solid.
            const bool inside = c.solid_x < dim_x && c.solid_y < dim_y && c.solid_z < dim_z;
            size_t solid = 0;
            for (size_t i = 0; i < size_t{dim_x} * dim_y * dim_z; ++i) solid += volume[i] != 0;
            EXPECT_EQ(solid, inside ? 1u : 0u);
            if (inside) {
                EXPECT_EQ(volume[voxel_index(c.solid_x, c.solid_y, dim_z - 1 - c.solid_z)], 9u);
            }
            // Ramp entry 9 is (9, 54, 2), whatever the gap.
            EXPECT_EQ(tf_colors[9], (9u << 18) | (54u << 10) | (2u << 2))
                << "the palette is the file's last 768 bytes";
        }
}

TEST_F(VoxReader, DirectoryIsRefused)
{
    load(fixtures::vox_bytes(3, 2, 4, sparse_cell, ramp_palette()), true);
    const auto before = fixtures::take_snapshot();
    // An empty name gives the temporary directory itself.
    const std::string dir = fixtures::temp_path("");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(load_vox_volume(dir.c_str()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error in file " + dir + ": is a directory\n");
    fixtures::expect_unchanged(before);
}

TEST_F(VoxReader, MissingFileChangesNothing)
{
    load(fixtures::vox_bytes(3, 2, 4, sparse_cell, ramp_palette()), true);
    const auto before = fixtures::take_snapshot();
    const std::string missing = fixtures::temp_path("absent.vox");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(load_vox_volume(missing.c_str()));
    // A file that cannot be opened gets its own message, without the "error in file" prefix.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "can't open file " + missing + "\n");
    fixtures::expect_unchanged(before);
}

}  // namespace
