/*
 * Tests the global settings and their table of entries, which reset_settings() walks to put every
 * value back to its start. find_setting() maps an address inside a value to its entry, a
 * SettingGroup limits a reset to part of the table, step_setting() moves a value by a keyboard
 * step within its range, and derive_view_geometry() turns the render image size into step and half
 * sizes. The tests share these globals, so several end with reset_settings() or by restoring
 * render_image, keeping later tests from seeing their changes.
 */
#include "common/settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <limits>
#include <set>
#include <string>

#include "common/frame.h"

TEST(Settings, ResetRestoresStartValuesAfterChanges)
{
    render_mode = 2;
    ambient_factor = 0.9f;
    shadow_type = 2;
    extra_surface_isovalue[3] = 77;
    isovalue = 5;
    refresh = 0;
    reset_settings();
    EXPECT_EQ(render_mode, 12);
    EXPECT_EQ(refresh.load(), 1);
    EXPECT_EQ(isovalue.load(), 2048u);
    EXPECT_EQ(max_ray_steps, 1000u);
    EXPECT_FLOAT_EQ(sample_distance, 0.7f);
    EXPECT_EQ(preview_tolerance, 10);
    // The panel's start values win where they differ from the loop's table.
    EXPECT_FLOAT_EQ(ambient_factor, 0.1f);
    EXPECT_EQ(shadow_type.load(), 1);
    EXPECT_EQ(extra_surface_isovalue[3], 1u);
    EXPECT_EQ(extra_surface_color[0], 0x11aa11u);
    EXPECT_EQ(edge_color, 0xccccccu);
    EXPECT_FLOAT_EQ(light_dir[0], 0.70710677f);
    EXPECT_FLOAT_EQ(light_dir[2], -0.70710677f);
    EXPECT_EQ(rbs_alpha_correction, 1);
    EXPECT_FLOAT_EQ(cut_sphere.radius_sq, 1600.0f);
}

TEST(Settings, ResetRestoresEveryEntryOfTheTable)
{
    // A value the entry's type can hold that differs from its start.
    const auto other = [](const SettingEntry& e) { return e.start >= 1.0 ? e.start - 1.0 : e.start + 1.0; };
    // Every element of an arrayed entry is moved off its start, e.g. 0.7 to 1.7 or 2048 to 2047;
    // the ASSERT_NE proves the write took, so the later equality shows the reset and not a value
    // never changed.
    for (const SettingEntry& e : setting_table())
        for (size_t i = 0; i < e.count; ++i) {
            set_setting_value(e, i, other(e));
            ASSERT_NE(setting_value(e, i), e.start) << e.name << "[" << i << "]";
        }
    reset_settings();
    for (const SettingEntry& e : setting_table())
        for (size_t i = 0; i < e.count; ++i)
            EXPECT_EQ(setting_value(e, i), e.start) << e.name << "[" << i << "]";
}

// The globals the header declares are exactly those of the table, so none can
// miss a reset.
TEST(Settings, EveryDeclaredSettingHasAnEntry)
{
    // The header is read from the source tree, so the check follows its current declarations.
    std::ifstream header(std::string(ZEMPH_SOURCE_DIR) + "/src/common/settings.h");
    ASSERT_TRUE(header) << "settings.h not found";
    std::set<std::string> covered;
    for (const SettingEntry& e : setting_table()) {
        std::string name = e.name;
        // Table names such as "light_dir[2]" or "cut_sphere.radius_sq" are cut at the first '[' or
        // '.' to "light_dir" and "cut_sphere", matching the header's object names.
        covered.insert(name.substr(0, name.find_first_of("[.")));
    }
    // The name of each `extern` object: the last identifier before any
    // array bound and the semicolon.
    std::set<std::string> declared;
    std::string line;
    while (std::getline(header, line)) {
        std::string decl = line.substr(0, line.find(';'));
        // Only lines starting with "extern" count, and those with '(' are function declarations
        // and are skipped.
        if (decl.rfind("extern ", 0) != 0 || decl.find('(') != std::string::npos) continue;
        decl = decl.substr(0, decl.find('['));
        // Walks back over identifier characters: "extern float light_dir[3];" becomes "extern
        // float light_dir" and then "light_dir".
        size_t begin = decl.size();
        while (begin > 0 &&
               (std::isalnum(static_cast<unsigned char>(decl[begin - 1])) || decl[begin - 1] == '_'))
            --begin;
        declared.insert(decl.substr(begin));
    }
    EXPECT_EQ(declared, covered);
}

TEST(Settings, EntriesCoverEachValueOnce)
{
    struct Case {
        const void* address;
        const char* name;
    } cases[] = {
        {&render_mode, "render_mode"},
        {&extra_surface_color[0], "extra_surface_color"},
        {&extra_surface_color[EXTRA_SURFACES - 1], "extra_surface_color"},
        {&light_dir[2], "light_dir[2]"},
        {&cut_plane.d, "cut_plane.d"},
        {&cut_sphere.center[2], "cut_sphere.center"},
        {&cut_sphere.radius_sq, "cut_sphere.radius_sq"},
        {&volume_file_chosen, "volume_file_chosen"},
    };
    // The first and last extra_surface_color elements resolve to one entry, while light_dir[2] has
    // an entry of its own.
    for (const auto& c : cases) {
        const SettingEntry* e = find_setting(c.address);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_STREQ(e->name, c.name);
    }
    // A local object lies in no entry, so the lookup yields nullptr.
    const int32_t not_a_setting = 0;
    EXPECT_EQ(find_setting(&not_a_setting), nullptr);
}

TEST(Settings, CuttingGroupResetLeavesTheRest)
{
    // Starting from a full reset makes the values outside the cutting group known.
    reset_settings();
    cut_shape = 2;
    sphere_cut_side = 4;
    cut_sphere.center[1] = 9.0f;
    cut_sphere.radius_sq = 4.0f;
    cutview_box_color = 0x123456;
    cut_plane.d = 5.0f;
    cutting_view_mode = CUTTING_VIEW_NORMAL;
    render_mode = MODE_FIRST_HIT;
    // Only the cutting group returns to its start; cut_plane.d, cutting_view_mode and render_mode
    // keep the values set above.
    reset_settings(SettingGroup::cutting);
    EXPECT_EQ(cut_shape, 1);
    EXPECT_EQ(sphere_cut_side, 3);
    EXPECT_EQ(cut_sphere.center[1], 0.0f);
    EXPECT_EQ(cut_sphere.radius_sq, 1600.0f);
    EXPECT_EQ(cutview_box_color, 0x00cc00u);
    EXPECT_EQ(cut_plane.d, 5.0f);
    EXPECT_EQ(cutting_view_mode, CUTTING_VIEW_NORMAL);
    EXPECT_EQ(render_mode, MODE_FIRST_HIT);
    reset_settings();
}

// A step up is held back by the upper end only, a step down by the lower end
// only; neither end is ever reached by a step.
TEST(Settings, KeyboardStepsStopShortOfTheRangeEnds)
{
    struct ByteCase {
        uint8_t from;
        int delta;
        uint8_t to;
    } bytes[] = {{251, 3, 254}, {252, 3, 252}, {4, -3, 1}, {3, -3, 3}, {10, 3, 13}};
    // For the byte, 251 + 3 = 254 is taken, but 252 + 3 = 255 and 3 - 3 = 0 would reach an end, so
    // the value stays and step_setting returns false.
    for (const auto& c : bytes) {
        preview_tolerance = c.from;
        EXPECT_EQ(step_setting(preview_tolerance, c.delta), c.from != c.to) << int(c.from) << " " << c.delta;
        EXPECT_EQ(preview_tolerance, c.to) << int(c.from) << " " << c.delta;
    }
    const uint32_t top = std::numeric_limits<uint32_t>::max();
    struct WordCase {
        uint32_t from;
        int64_t delta;
        uint32_t to;
    } words[] = {
        {56, -50, 6}, {55, -50, 55}, {1000, 50, 1050}, {top - 51, 50, top - 1}, {top - 50, 50, top - 50}};
    // 56 - 50 = 6 is taken while 55 - 50 = 5 is refused; top - 50 + 50 would reach the maximum and
    // is refused.
    for (const auto& c : words) {
        max_ray_steps = c.from;
        step_setting(max_ray_steps, c.delta);
        EXPECT_EQ(max_ray_steps, c.to) << c.from << " " << c.delta;
    }
    struct FloatCase {
        float from, delta, to;
    } floats[] = {
        {1017.5f, 6, 1023.5f}, {1018, 6, 1018},   {1020.5f, 3, 1023.5f}, {1021, 3, 1021}, {13.5f, -6, 7.5f},
        {13, -6, 13},          {10.5f, -3, 7.5f}, {10, -3, 10},          {3, 3, 6},       {1030, -6, 1024}};
    // 1018 + 6 = 1024 and 13 - 6 = 7 are refused while 1023.5 and 7.5 are taken; 1030 - 6 = 1024
    // is taken, since a step down checks only the lower end.
    for (const auto& c : floats) {
        slice_zoom = c.from;
        step_setting(slice_zoom, c.delta);
        EXPECT_EQ(slice_zoom, c.to) << c.from << " " << c.delta;
    }
    reset_settings();
}

TEST(ViewGeometry, MinimumSideGetsExactlyHalf)
{
    struct Case {
        uint32_t w, h;
        float step, hw, hh;
    } cases[] = {
        {512, 409, 1.0f / 409, 256.0f / 409, 0.5f},
        {300, 700, 1.0f / 300, 0.5f, 350.0f / 300},
        {1024, 1024, 1.0f / 1024, 0.5f, 0.5f},
    };
    // The shorter side spans exactly 1: for 512 x 409, pixel_step is 1/409, half_height 0.5 and
    // half_width 256/409.
    for (const auto& c : cases) {
        render_image.width = c.w;
        render_image.height = c.h;
        derive_view_geometry();
        EXPECT_FLOAT_EQ(pixel_step, c.step) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(half_width, c.hw) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(half_height, c.hh) << c.w << "x" << c.h;
    }
    // Restores the default image so later tests start from it.
    render_image = RenderImage{};
}
