#include "render/core/compositing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"

namespace {

// An image of its own with a scratch buffer of the same size, installed as
// scratch_image for the test's lifetime.
struct SmoothImage {
    std::vector<uint32_t> color, depth, scratch;
    std::vector<uint8_t> flags;
    RenderImage image;
    uint32_t* old_scratch;
    SmoothImage(uint32_t w, uint32_t h, uint32_t fill = 0)
        : color(size_t{w} * h, fill),
          depth(size_t{w} * h, 0),
          scratch(size_t{w} * h, 0xdeadbeef),
          flags(size_t{w} * h, 0),
          old_scratch(scratch_image)
    {
        image.width = w;
        image.height = h;
        image.color = color.data();
        image.depth = depth.data();
        image.flags = flags.data();
        scratch_image = scratch.data();
    }
    ~SmoothImage() { scratch_image = old_scratch; }
    uint32_t& at(uint32_t x, uint32_t y) { return color[size_t{y} * image.width + x]; }
};

TEST(SmoothImage, SinglePixelSpreadsToEdgeNeighboursOnly)
{
    SmoothImage s(7, 7);
    s.at(3, 3) = 0xff0000;
    smooth_image(s.image);
    EXPECT_EQ(s.at(3, 3), 127u << 16);
    for (auto [x, y] : {std::pair{2, 3}, {4, 3}, {3, 2}, {3, 4}})
        EXPECT_EQ(s.at(x, y), 31u << 16) << x << "," << y;
    for (auto [x, y] : {std::pair{2, 2}, {4, 4}, {2, 4}, {4, 2}}) EXPECT_EQ(s.at(x, y), 0u);
    smooth_image(s.image);
    EXPECT_EQ(s.at(3, 3), 79u << 16);  // ((4 * 31 >> 2) + 127) >> 1
    // A second-pass neighbour: ((127 + 0 + 0 + 0) >> 2) + 31) >> 1 = 31, a
    // diagonal: ((31 + 31) >> 2 + 0) >> 1 = 7, two steps out: (31 >> 2) >> 1 = 3.
    EXPECT_EQ(s.at(2, 3), 31u << 16);
    EXPECT_EQ(s.at(2, 2), 7u << 16);
    EXPECT_EQ(s.at(1, 3), 3u << 16);
}

TEST(SmoothImage, ChannelTable)
{
    struct Case {
        uint32_t centre, neighbours, expected;
    } cases[] = {
        {0x000000, 0x030303, 0x010101},      // ((12 >> 2) + 0) >> 1
        {0x000001, 0x000000, 0x000000},      // ((0 >> 2) + 1) >> 1
        {0xffffff, 0xffffff, 0xffffff},      // no carry between channels
        {0x7f102030, 0x7f102030, 0x102030},  // uniform: byte 3 of the interior dropped
        {0x000080, 0x000004, 0x000042},      // ((16 >> 2) + 128) >> 1 = 66
    };
    for (const Case& c : cases) {
        SmoothImage s(3, 3, c.neighbours);
        s.at(1, 1) = c.centre;
        smooth_image(s.image);
        EXPECT_EQ(s.at(1, 1), c.expected) << std::hex << c.centre;
        EXPECT_EQ(s.at(0, 0), c.neighbours);  // the border keeps its word, byte 3 too
        EXPECT_EQ(s.at(2, 1), c.neighbours);
    }
}

// Every pixel of images wide enough to be smoothed four words at a time, and
// of every width around that, against the rule worked out channel by channel.
// The words mix extreme channels (0, 1, 254, 255) with byte 3 set, so that a
// carry or borrow between channels, or a lane of four picked from the wrong
// column, shows.
TEST(SmoothImage, EveryWidthMatchesTheRulePerChannel)
{
    const uint8_t values[] = {0, 1, 2, 3, 127, 128, 254, 255};
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (uint32_t w = 3; w <= 14; ++w) {
        const uint32_t h = 4;
        SmoothImage s(w, h);
        for (uint32_t& c : s.color) {
            const uint32_t r = next();
            c = values[r & 7] | values[(r >> 3) & 7] << 8 | values[(r >> 6) & 7] << 16 |
                (r >> 9 & 0xffu) << 24;
        }
        const std::vector<uint32_t> in = s.color;
        smooth_image(s.image);
        const auto word = [&](uint32_t x, uint32_t y) { return in[size_t{y} * w + x]; };
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t expected = word(x, y);
                if (x > 0 && y > 0 && x + 1 < w && y + 1 < h) {
                    expected = 0;
                    for (int shift = 0; shift < 24; shift += 8) {
                        const auto ch = [&](uint32_t cx, uint32_t cy) {
                            return (word(cx, cy) >> shift) & 0xffu;
                        };
                        const uint32_t sum = ch(x, y - 1) + ch(x, y + 1) + ch(x - 1, y) + ch(x + 1, y);
                        expected |= ((sum / 4 + ch(x, y)) / 2) << shift;
                    }
                }
                ASSERT_EQ(s.at(x, y), expected) << "width " << w << " at " << x << "," << y;
            }
        }
    }
}

TEST(SmoothImage, NarrowImagesAreOnlyCopied)
{
    for (auto [w, h] : {std::pair{2u, 100u}, {100u, 2u}, {1u, 1u}}) {
        SmoothImage s(w, h);
        for (size_t i = 0; i < s.color.size(); ++i) s.color[i] = static_cast<uint32_t>(i * 37) & 0xff;
        const std::vector<uint32_t> before = s.color;
        smooth_image(s.image);
        EXPECT_EQ(s.color, before);
        EXPECT_EQ(s.scratch, before);
    }
}

TEST(SmoothImage, DepthAndFlagsUntouched)
{
    SmoothImage s(5, 4);
    for (size_t i = 0; i < s.color.size(); ++i) {
        s.color[i] = static_cast<uint32_t>(i * 0x10203);
        s.depth[i] = static_cast<uint32_t>(i * 7 + 1);
        s.flags[i] = static_cast<uint8_t>(i % 3);
    }
    const auto depth = s.depth;
    const auto flags = s.flags;
    smooth_image(s.image);
    EXPECT_EQ(s.depth, depth);
    EXPECT_EQ(s.flags, flags);
}

TEST(FaintWhisps, Table)
{
    struct Case {
        int32_t faint;
        uint32_t color;
        float a;
        uint32_t expected;
    } cases[] = {
        {0, 0x00F67E3F, 0.984375f, 0x00F67E3F},
        {1, 0x00F67E3F, 0.984375f, 0x00F27C3E},     // F = 32255
        {1, 0x000000C8, 0.5f, 0x00000063},          // F = 16383: (200 * 16383) >> 15 = 99
        {1, 0x000000CC, 0.259834588f, 0x00000034},  // exact product 8513.99.. gives 8513: 52, float would
                                                    // round to 8514
        {1, 0x00FFFFFF, 1.0f, 0x00FEFEFE},
        {1, 0x00FFFFFF, 0.0f, 0},
        {0, 0x01FF0000, 1.0f, 0x00FF0000},  // R = c >> 16 = 0x1ff, held to 255
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply_faint_whisps<FaintProduct::exact>(c.color, c.a, c.faint != 0), c.expected)
            << std::hex << c.color << " " << c.a;
    }
}

}  // namespace
