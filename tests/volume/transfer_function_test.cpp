/*
 * Exercises the transfer-function node lists: the default lists made after a load, the
 * column-to-density mapping, the colour and opacity reinterpolation, insertion and removal of
 * nodes, freeing, and a reader thread running during edits. The editor's state lives in globals,
 * so every test begins with load_editor, which the fixture's SetUp calls for a 512 x 512 window.
 * load_editor fills both tables with sentinels, so a test can tell which entries a call wrote.
 * Tests then drive tf_insert_* and tf_remove_* and check node positions and links, table entries,
 * the text printed to stdout and the refresh flag.
 */
#include "volume//transfer_function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "common/tracing.h"
#include "support/fake_shell.h"
#include "support/tf_editor_fixture.h"
#include "volume/grid.h"
#include "volume/tf_editor.h"

namespace {

// Sentinel table values: an entry still holding one was not written by the call under test, which
// lets tests count untouched entries with std::count.
constexpr uint32_t COLOR_SENTINEL = 0x123456;
constexpr float OPACITY_SENTINEL = 0.33f;

// A loaded-volume state for a w x h window: sentinel tables, empty histogram,
// the editor surface and the default node lists.
void load_editor(uint32_t w, uint32_t h)
{
    // Resets the fake shell and the settings before making buffers for the w x h window, so no
    // state from an earlier case leaks into this one.
    fake_shell::reset();
    reset_settings();
    fake_shell::make_buffers(w, h);
    ensure_tf_tables();
    {
        // The table pointers come from this write scope; the inner braces close it before
        // tf_init_after_load runs.
        DataWriteScope write{TracedData::tf_colors, TracedData::tf_opacity};
        uint32_t* const colors = writable_tf_colors(write);
        float* const opacity = writable_tf_opacity(write);
        std::fill(colors, colors + TF_SIZE, COLOR_SENTINEL);
        std::fill(opacity, opacity + TF_SIZE, OPACITY_SENTINEL);
    }
    std::fill(std::begin(histogram), std::end(histogram), 0u);
    volume_loaded = 1;
    // With no committed colour and edit column -1, a click on an existing colour node is refused
    // rather than recoloured, unless a test sets colornode_edit_x to that column.
    colorsel_committed = 0;
    colornode_edit_x = -1;
    // tf_init_after_load prints a report; it is captured and dropped to keep the test output
    // quiet.
    testing::internal::CaptureStdout();
    tf_init_after_load();
    testing::internal::GetCapturedStdout();
}

// Walks next from the head and collects every node, including the head and the tail.
std::vector<TfNode*> nodes(TfNode* head)
{
    std::vector<TfNode*> out;
    for (TfNode* n = head; n; n = n->next) out.push_back(n);
    return out;
}

std::vector<int> positions(TfNode* head)
{
    std::vector<int> out;
    for (TfNode* n = head; n; n = n->next) out.push_back(n->pos);
    return out;
}

// Checks the links both ways and the ascending order of pos.
void expect_well_linked(TfNode* head)
{
    // Inside a void helper ASSERT_NE returns from the helper only; the calling test goes on.
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->prev, nullptr);
    for (TfNode* n = head; n->next; n = n->next) {
        EXPECT_EQ(n->next->prev, n);
        // A strict less-than, so two nodes at the same density count as a failure.
        EXPECT_LT(n->pos, n->next->pos);
    }
}

// Links a heap node after `after` (the lists own their nodes).
TfNode* link_after(TfNode* after, uint32_t value, uint16_t pos)
{
    // The aggregate order is value, pos, sx, sy, next, prev; sx and sy stay 0 until a repaint
    // places the marker. `after` must not be the tail, since after->next is dereferenced.
    TfNode* n = new TfNode{value, pos, 0, 0, after->next, after};
    after->next->prev = n;
    after->next = n;
    return n;
}

TfNode* link_opacity_after(TfNode* after, float opacity, uint16_t pos)
{
    // Opacity nodes keep the float's bit pattern in value; bit_cast makes the round trip exact, so
    // tf_node_opacity reads back exactly this float.
    return link_after(after, std::bit_cast<uint32_t>(opacity), pos);
}

// Returns everything the action printed; also used only to silence prints.
std::string captured(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

class TransferFunction : public fixtures::TfEditorTest {
  protected:
    // A 512 x 512 window gives an editor of H = 103 rows (512 - 409) with a colour strip of B = 20
    // rows.
    void SetUp() override { load_editor(512, 512); }
};

TEST_F(TransferFunction, DefaultListsAfterLoad)
{
    // H = 512 - 409 = 103, B = 20; the lists keep their own positions until
    // the next repaint.
    const std::vector<TfNode*> c = nodes(tf_color_nodes);
    const std::vector<TfNode*> o = nodes(tf_opacity_nodes);
    ASSERT_EQ(c.size(), 2u);
    ASSERT_EQ(o.size(), 2u);
    expect_well_linked(tf_color_nodes);
    expect_well_linked(tf_opacity_nodes);
    struct Row {
        TfNode* n;
        uint32_t value;
        int pos, sx, sy;
    };
    // Colour nodes sit on row 92 inside the strip (rows 83..102) at columns 0 and 511. Opacity
    // nodes sit at columns 1 and 510, on row 82 for opacity 0 and row 1 for opacity 1.
    const Row rows[] = {
        {c[0], 0x000000, 0, 0, 92},
        {c[1], 0xffffff, 4095, 511, 92},
        {o[0], std::bit_cast<uint32_t>(0.0f), 0, 1, 82},
        {o[1], std::bit_cast<uint32_t>(1.0f), 4095, 510, 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.n->value, r.value);
        EXPECT_EQ(r.n->pos, r.pos);
        EXPECT_EQ(r.n->sx, r.sx);
        EXPECT_EQ(r.n->sy, r.sy);
    }
    EXPECT_EQ(tf_drag_color_node, nullptr);
    EXPECT_EQ(tf_drag_opacity_node, nullptr);
}

TEST_F(TransferFunction, ReloadReplacesListsAndClearsDrags)
{
    captured([] { tf_insert_color_node(100); });
    // Both drag pointers refer to nodes the reload frees, so the reload must clear them.
    tf_drag_color_node = tf_color_nodes->next;
    tf_drag_opacity_node = tf_opacity_nodes;
    testing::internal::CaptureStdout();
    tf_init_after_load();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(positions(tf_color_nodes), (std::vector<int>{0, 4095}));
    EXPECT_EQ(tf_drag_color_node, nullptr);
    EXPECT_EQ(tf_drag_opacity_node, nullptr);
}

TEST_F(TransferFunction, DensityFromColumnForDrags)
{
    struct Case {
        uint32_t width;
        int32_t x;
        uint16_t pos;
    };
    // At width 512 a column is 8 densities: 100 gives 800, 511 gives 4088. Results clamp to
    // 1..4094, so 0 and -5 give 1 while 600 and 70000 give 4094. At width 700 a column is 4096 /
    // 700 = 5.85 densities: 350 gives 2048 and 699 gives 4090.
    const Case cases[] = {
        {512, 0, 1},        {512, 100, 800}, {512, 511, 4088}, {512, 600, 4094}, {512, -5, 1},
        {512, 70000, 4094}, {700, 1, 5},     {700, 350, 2048}, {700, 699, 4090}, {1024, 3, 12},
    };
    for (const Case& c : cases) {
        tf_surface_width = c.width;
        EXPECT_EQ(density_from_x(c.x), c.pos) << c.width << " " << c.x;
    }
}

TEST_F(TransferFunction, ColorReinterpolationWorkedExample)
{
    // A red node at density 10, between the black head at 0 and the white tail at 4095.
    TfNode* red = link_after(tf_color_nodes, 0xff0000, 10);
    refresh = 0;
    const std::string out = captured([&] { tf_reinterpolate_colors(red); });
    EXPECT_EQ(out, "reinterpol colors!\n");
    EXPECT_EQ(refresh, 1);
    // Red falls by 255 / 10 = 25.5 per entry and is truncated: entry 9 is 229.5, stored as 0xe5,
    // and entry 5 is 127.5, stored as 0x7f.
    const uint32_t left[] = {0xe50000, 0xcc0000, 0xb20000, 0x990000, 0x7f0000,
                             0x660000, 0x4c0000, 0x330000, 0x190000};
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(tf_colors[10 - k], left[k - 1]) << k;
    // The left neighbour's own entry is not written; only the reinterpolated node's own entry at
    // 10 is set.
    EXPECT_EQ(tf_colors[0], COLOR_SENTINEL);
    EXPECT_EQ(tf_colors[10], 0xff0000u);
    // Right span towards white over 4085 entries: green and blue rise by
    // 255/4085 per entry, red stays.
    EXPECT_EQ(tf_colors[11], 0xff0000u);
    // Entry 27 is 17 steps from the node: 17 * 255 / 4085 = 1.06, which truncates to 1 in green
    // and blue.
    EXPECT_EQ(tf_colors[27], 0xff0101u);
    EXPECT_EQ(tf_colors[4094], 0xfffefeu);
    EXPECT_EQ(tf_colors[4095], COLOR_SENTINEL);
}

TEST_F(TransferFunction, ColorReinterpolationOfNullNode)
{
    // A null node prints the error after the header and leaves both the refresh flag and the
    // colour table untouched.
    refresh = 0;
    const std::string out = captured([] { tf_reinterpolate_colors(nullptr); });
    EXPECT_EQ(out, "reinterpol colors!\ncolornode - reinterpolation error!\n");
    EXPECT_EQ(refresh, 0);
    EXPECT_EQ(std::count(tf_colors, tf_colors + TF_SIZE, COLOR_SENTINEL), TF_SIZE);
}

TEST_F(TransferFunction, OpacityReinterpolationSpans)
{
    // A node at 2048 of 0.5 between the end nodes: exact left ramp.
    TfNode* mid = link_opacity_after(tf_opacity_nodes, 0.5f, 2048);
    tf_reinterpolate_opacity(mid);
    EXPECT_EQ(tf_opacity[0], OPACITY_SENTINEL);
    EXPECT_EQ(tf_opacity[2048], 0.5f);
    // 0.5 spread over 2048 entries is exactly 1/4096 per entry, so the float results compare
    // equal.
    for (int k = 1; k <= 2047; ++k) ASSERT_EQ(tf_opacity[2048 - k], 0.5f - k / 4096.0f) << k;
    EXPECT_EQ(tf_opacity[2049], 0.5f + 0.5f / 2047.0f);
    EXPECT_NEAR(tf_opacity[4094], 1.0f - 0.5f / 2047.0f, 1e-5);
    EXPECT_EQ(tf_opacity[4095], OPACITY_SENTINEL);
}

TEST_F(TransferFunction, LongOpacityRampsStayWithinZeroAndOne)
{
    // From 1 - 21/83 at density 8 the running float sum towards 1.0 would
    // reach 1.00003 at entry 4094; the stored ramp ends at 1.0 instead.
    const float v = static_cast<float>(1.0 - 21.0 / 83.0);
    TfNode* n = link_opacity_after(tf_opacity_nodes, v, 8);
    tf_reinterpolate_opacity(n);
    // The expected step is computed in float, just as the ramp computes it, so the first entries
    // compare exactly.
    const float step = (1.0f - v) / 4087.0f;
    EXPECT_EQ(tf_opacity[9], v + step);
    EXPECT_EQ(tf_opacity[10], v + step + step);
    EXPECT_EQ(*std::max_element(tf_opacity + 8, tf_opacity + 4095), 1.0f);
    EXPECT_EQ(tf_opacity[4094], 1.0f);
    EXPECT_EQ(tf_opacity[4095], OPACITY_SENTINEL);
}

TEST_F(TransferFunction, OpacityReinterpolationNeighbourOneBelow)
{
    // With a neighbour one density below, the left span has no inner entries, so 98 and 99 keep
    // their sentinels. The right span runs over 3995 entries up to the tail's 1.0.
    TfNode* a = link_opacity_after(tf_opacity_nodes, 0.2f, 99);
    TfNode* b = link_opacity_after(a, 0.6f, 100);
    tf_reinterpolate_opacity(b);
    EXPECT_EQ(tf_opacity[99], OPACITY_SENTINEL);
    EXPECT_EQ(tf_opacity[98], OPACITY_SENTINEL);
    EXPECT_EQ(tf_opacity[100], 0.6f);
    EXPECT_NEAR(tf_opacity[101], 0.6f + 0.4f / 3995.0f, 1e-7);
    EXPECT_EQ(tf_opacity[4095], OPACITY_SENTINEL);
}

TEST_F(TransferFunction, OpacityReinterpolationOfFirstNode)
{
    link_opacity_after(tf_opacity_nodes, 1.0f, 16);
    tf_reinterpolate_opacity(tf_opacity_nodes);
    // Reinterpolating the head writes its own entry 0 and ramps up to the neighbour at 16 with
    // opacity 1, giving k / 16; the neighbour's entry 16 is not written.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(tf_opacity[k], k / 16.0f) << k;
    EXPECT_EQ(tf_opacity[16], OPACITY_SENTINEL);
    // A null node changes nothing.
    tf_reinterpolate_opacity(nullptr);
    EXPECT_EQ(tf_opacity[16], OPACITY_SENTINEL);
}

TEST_F(TransferFunction, ColorInsertionAtColumn)
{
    // Column 100 maps to density 800; the new node takes the committed colour, its column as sx
    // and the strip row 92 as sy.
    colorsel_committed = 0x00ff00;
    refresh = 0;
    const std::string out = captured([] { tf_insert_color_node(100); });
    EXPECT_EQ(out, "inserted new colornode\n");
    EXPECT_EQ(refresh, 1);
    ASSERT_EQ(positions(tf_color_nodes), (std::vector<int>{0, 800, 4095}));
    expect_well_linked(tf_color_nodes);
    const TfNode* n = tf_color_nodes->next;
    EXPECT_EQ(n->value, 0x00ff00u);
    EXPECT_EQ(n->sx, 100);
    EXPECT_EQ(n->sy, 92);
    // The colour reaches the table only when the dialog's OK recolours it.
    EXPECT_EQ(std::count(tf_colors, tf_colors + TF_SIZE, COLOR_SENTINEL), TF_SIZE);
}

TEST_F(TransferFunction, InsertionNeedsMoreThanTwoColumnsToBothNeighbours)
{
    struct Case {
        uint16_t x;
        bool inserted;
    };
    // The existing nodes are at columns 100 and 110. A new node needs a gap of more than two
    // columns to each of them: 103..107 are accepted, 101, 102, 108 and 109 are refused.
    const Case cases[] = {{101, false}, {102, false}, {103, true}, {105, true},
                          {107, true},  {108, false}, {109, false}};
    for (const Case& c : cases) {
        for (bool opacity : {false, true}) {
            load_editor(512, 512);
            if (opacity) {
                captured([] {
                    tf_insert_opacity_node(100, 450);
                    tf_insert_opacity_node(110, 450);
                });
                // The opacity markers are checked after the insertion's repaint has placed them on
                // their columns.
                ASSERT_EQ(tf_opacity_nodes->next->sx, 100);
                ASSERT_EQ(tf_opacity_nodes->next->next->sx, 110);
            } else {
                captured([] {
                    tf_insert_color_node(100);
                    tf_insert_color_node(110);
                });
            }
            TfNode* head = opacity ? tf_opacity_nodes : tf_color_nodes;
            ASSERT_EQ(nodes(head).size(), 4u);
            const std::string out = captured([&] {
                if (opacity)
                    tf_insert_opacity_node(c.x, 450);
                else
                    tf_insert_color_node(c.x);
            });
            head = opacity ? tf_opacity_nodes : tf_color_nodes;
            EXPECT_EQ(nodes(head).size(), c.inserted ? 5u : 4u) << c.x << " opacity " << opacity;
            expect_well_linked(head);
            if (!c.inserted) {
                EXPECT_EQ(out.find("inserted"), std::string::npos) << out;
            }
        }
    }
}

TEST_F(TransferFunction, ColorInsertionAtAnExistingDensity)
{
    struct Case {
        uint16_t x;
        int32_t edit_x;
        const char* message;
        bool recoloured;
    };
    // A click on an existing node's column recolours it only when colornode_edit_x equals that
    // column; any other value prints "already inserted!" and changes nothing.
    const Case cases[] = {
        {0, -1, "already inserted!\n", false},
        {0, 0, "color changed\n", true},
        {100, 100, "color changed\n", true},
        {100, 101, "already inserted!\n", false},
    };
    for (const Case& c : cases) {
        load_editor(512, 512);
        captured([] { tf_insert_color_node(100); });
        colorsel_committed = 0xff0000;
        colornode_edit_x = c.edit_x;
        const std::string out = captured([&] { tf_insert_color_node(c.x); });
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.message) << c.x;
        EXPECT_EQ(nodes(tf_color_nodes).size(), 3u);
        // Column 0 hits the head at density 0; column 100 hits the node inserted at 800.
        const int pos = c.x == 0 ? 0 : 800;
        TfNode* target = nullptr;
        for (TfNode* n : nodes(tf_color_nodes))
            if (n->pos == pos) target = n;
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->value == 0xff0000u, c.recoloured) << c.x;
        EXPECT_EQ(tf_colors[pos] == 0xff0000u, c.recoloured) << c.x;
    }
}

TEST_F(TransferFunction, RecolouringFirstNodeRampsToNextNode)
{
    // Recolouring the head ramps from grey 0x80 to the white tail, 127/4095 per channel per entry.
    colorsel_committed = 0x808080;
    colornode_edit_x = 0;
    captured([] { tf_insert_color_node(0); });
    EXPECT_EQ(tf_color_nodes->value, 0x808080u);
    EXPECT_EQ(tf_colors[0], 0x808080u);
    // Each channel rises by 127/4095 per entry: 128.03 on entry 1, 254.97 on 4094.
    EXPECT_EQ(tf_colors[1], 0x808080u);
    EXPECT_EQ(tf_colors[4094], 0xfefefeu);
    EXPECT_EQ(tf_colors[4095], COLOR_SENTINEL);
}

TEST_F(TransferFunction, EmptyListsOnlyRequestARedraw)
{
    // After freeing, both lists are null. Each of these calls prints nothing and only sets
    // refresh.
    captured([] { tf_free_node_lists(); });
    const uint32_t before = tf_surface[0];
    // A marked pixel: if it comes back to its old value, a repaint has happened.
    tf_surface[0] = 0x010101;
    for (auto op : {+[] { tf_insert_color_node(100); }, +[] { tf_remove_color_node(100); },
                    +[] { tf_remove_opacity_node(100); }}) {
        refresh = 0;
        EXPECT_EQ(captured(op), "");
        EXPECT_EQ(refresh, 1);
    }
    // The opacity insertion also repaints.
    refresh = 0;
    captured([] { tf_insert_opacity_node(100, 450); });
    EXPECT_EQ(refresh, 1);
    EXPECT_EQ(tf_surface[0], before);
    EXPECT_EQ(tf_color_nodes, nullptr);
    EXPECT_EQ(tf_opacity_nodes, nullptr);
}

TEST_F(TransferFunction, OpacityInsertionFromRow)
{
    // Window row 409 + r is editor row r; opacity 1 - r / 83.
    struct Case {
        uint16_t y;
        float opacity;
        uint16_t sy_after;
    };
    // The opacity is 1 - r / 83 with r = y - 409, clamped at 0. For y = 400, r wraps as uint16 to
    // 65527 and clamps to 0. The repaint then puts the marker on row 1 + (1 - o) * 80, truncated:
    // for r = 12, 1 + 80 * 12 / 83 = 12.57 gives row 12.
    const Case cases[] = {
        {409 + 12, static_cast<float>(1.0 - 12.0 / 83.0), 12},
        {409 + 0, 1.0f, 1},
        {409 + 83, 0.0f, 81},
        {409 + 90, 0.0f, 81},  // colour strip
        {400, 0.0f, 81},       // above the editor: the row wraps to 65527
    };
    for (const Case& c : cases) {
        load_editor(512, 512);
        const std::string out = captured([&] { tf_insert_opacity_node(100, c.y); });
        ASSERT_EQ(nodes(tf_opacity_nodes).size(), 3u) << c.y;
        const TfNode* n = tf_opacity_nodes->next;
        EXPECT_EQ(n->pos, 800);
        EXPECT_EQ(tf_node_opacity(n), c.opacity) << c.y;
        char line[64];
        // The expected text uses the same %f formatting the code prints with.
        snprintf(line, sizeof line, "opacity=%f\ninserted new opacitynode\n", static_cast<double>(c.opacity));
        EXPECT_EQ(out, line);
        // The repaint moved the markers to their computed places.
        EXPECT_EQ(n->sx, 100);
        EXPECT_EQ(n->sy, c.sy_after) << c.y;
        EXPECT_EQ(tf_opacity_nodes->sy, 81);
        EXPECT_EQ(tf_opacity[800], c.opacity);
        // The left ramp runs from the head's 0 at density 0 up to o at 800, so entry 400 is about
        // o / 2; the tolerance covers 400 accumulated float additions.
        EXPECT_NEAR(tf_opacity[400], c.opacity / 2, 5e-5);  // 400 float additions
        EXPECT_EQ(tf_opacity[0], OPACITY_SENTINEL);
        EXPECT_EQ(tf_opacity[4095], OPACITY_SENTINEL);
    }
}

TEST_F(TransferFunction, OpacityInsertionRefusals)
{
    struct Case {
        uint16_t x;
        const char* out;
    };
    // Every refusal still sets refresh and leaves the opacity table as it was.
    const Case cases[] = {
        {0, "already inserted!\n"},  // density 0
        {600, ""},                   // beyond the editor: density 4800, fits no gap
        {1, ""},                     // within 2 columns of the first marker
        {509, ""},                   // within 2 columns of the last marker
    };
    for (const Case& c : cases) {
        load_editor(512, 512);
        refresh = 0;
        EXPECT_EQ(captured([&] { tf_insert_opacity_node(c.x, 450); }), c.out) << c.x;
        EXPECT_EQ(nodes(tf_opacity_nodes).size(), 2u);
        EXPECT_EQ(refresh, 1);
        EXPECT_EQ(std::count(tf_opacity, tf_opacity + TF_SIZE, OPACITY_SENTINEL), TF_SIZE);
    }
    // A second node at the same density is refused by name.
    load_editor(512, 512);
    captured([] { tf_insert_opacity_node(200, 450); });
    EXPECT_EQ(captured([] { tf_insert_opacity_node(200, 470); }), "already inserted!\n");
}

TEST_F(TransferFunction, RemovalTakesOnlyInnerNodesWithinTwoColumns)
{
    struct Case {
        int offset;
        bool removed;
    };
    // Removal takes an inner node whose marker lies within two columns of the click: offsets -2..2
    // remove it, offsets of 3 or more leave it.
    const Case cases[] = {{-3, false}, {-2, true}, {0, true}, {2, true}, {3, false}};
    for (const Case& c : cases) {
        for (bool opacity : {false, true}) {
            load_editor(512, 512);
            captured([] {
                tf_insert_color_node(100);
                tf_insert_opacity_node(100, 450);
            });
            const uint16_t x = static_cast<uint16_t>(100 + c.offset);
            captured([&] { opacity ? tf_remove_opacity_node(x) : tf_remove_color_node(x); });
            TfNode* head = opacity ? tf_opacity_nodes : tf_color_nodes;
            EXPECT_EQ(nodes(head).size(), c.removed ? 2u : 3u) << c.offset << " opacity " << opacity;
            expect_well_linked(head);
        }
    }
    // End nodes stay, even at their own columns.
    load_editor(512, 512);
    // The end nodes are never removed, even by a click on their own columns; each call still sets
    // refresh.
    for (uint16_t x : {0, 1, 2, 509, 510, 511}) {
        refresh = 0;
        captured([&] {
            tf_remove_color_node(x);
            tf_remove_opacity_node(x);
        });
        EXPECT_EQ(refresh, 1);
    }
    EXPECT_EQ(positions(tf_color_nodes), (std::vector<int>{0, 4095}));
    EXPECT_EQ(positions(tf_opacity_nodes), (std::vector<int>{0, 4095}));
}

TEST_F(TransferFunction, RemovingTheOnlyInnerOpacityNodeMakesOneRamp)
{
    // Column 256 maps to density 2048.
    captured([] { tf_insert_opacity_node(256, 450); });
    ASSERT_EQ(positions(tf_opacity_nodes), (std::vector<int>{0, 2048, 4095}));
    {
        DataWriteScope write{TracedData::tf_opacity};
        // Entry 4095 is reset to the sentinel to show that the removal does not write the tail's
        // own entry.
        writable_tf_opacity(write)[4095] = OPACITY_SENTINEL;
    }
    refresh = 0;
    EXPECT_EQ(captured([] { tf_remove_opacity_node(257); }), "");
    EXPECT_EQ(refresh, 1);
    EXPECT_EQ(positions(tf_opacity_nodes), (std::vector<int>{0, 4095}));
    expect_well_linked(tf_opacity_nodes);
    EXPECT_EQ(tf_opacity[0], 0.0f);
    // After the removal a single ramp runs from 0 to 1 over 4095 entries.
    EXPECT_NEAR(tf_opacity[2048], 2048.0f / 4095.0f, 1e-5);
    EXPECT_NEAR(tf_opacity[4094], 4094.0f / 4095.0f, 1e-4);
    EXPECT_EQ(tf_opacity[4095], OPACITY_SENTINEL);
}

TEST_F(TransferFunction, ColorRemovalRampsAcrossTheGap)
{
    // With the edit column at 100, the second insertion at column 100 recolours the new node,
    // which is what writes red into the table.
    colorsel_committed = 0xff0000;
    colornode_edit_x = 100;
    captured([] {
        tf_insert_color_node(100);
        tf_insert_color_node(100);
    });
    ASSERT_EQ(tf_colors[800], 0xff0000u);
    const std::string out = captured([] { tf_remove_color_node(101); });
    // The removal prints its full trace, including the reinterpolation header.
    EXPECT_EQ(out,
              "test remove colornode scx=101!\nvor remove-code!\nreinterpol colors!\nremoved colornode!\n");
    EXPECT_EQ(positions(tf_color_nodes), (std::vector<int>{0, 4095}));
    // Black to white over 4095 entries: 255/4095 per entry, entry 800 near 49.8.
    EXPECT_EQ(tf_colors[800], 0x313131u);
    EXPECT_EQ(tf_colors[0], 0x000000u);
}

TEST_F(TransferFunction, RemovalForgetsADraggedNode)
{
    captured([] {
        tf_insert_color_node(100);
        tf_insert_opacity_node(200, 450);
    });
    // Both drag pointers point at the nodes about to be removed; the removal must clear them.
    tf_drag_color_node = tf_color_nodes->next;
    tf_drag_opacity_node = tf_opacity_nodes->next;
    captured([] {
        tf_remove_color_node(100);
        tf_remove_opacity_node(200);
    });
    EXPECT_EQ(tf_drag_color_node, nullptr);
    EXPECT_EQ(tf_drag_opacity_node, nullptr);
}

TEST_F(TransferFunction, ShadowWorkerReadsWholeOpacitiesDuringEdits)
{
    // The worker reads tf_opacity without a lock while the editor rewrites
    // spans; every value it sees must be one the editor stored (0..1).
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // Reads every entry through load_opacity until told to stop. The negated comparison also
    // counts NaN as bad.
    std::thread reader([&] {
        while (!stop.load()) {
            for (int i = 0; i < TF_SIZE; ++i) {
                const float v = load_opacity(tf_opacity, i);
                if (!(v >= 0.0f && v <= 1.0f)) bad.fetch_add(1);
            }
        }
    });
    testing::internal::CaptureStdout();
    for (int round = 0; round < 50; ++round) {
        // Evaluates as 20 + (9 * round) % 470, so the columns stay inside 20..461. Each round
        // removes the node it inserted, so the list returns to its two end nodes.
        const uint16_t x = static_cast<uint16_t>(20 + 9 * round % 470);
        // Rows 409..491 cover opacities from 1 down to 0.
        tf_insert_opacity_node(x, static_cast<uint16_t>(409 + round % 83));
        tf_remove_opacity_node(x);
    }
    testing::internal::GetCapturedStdout();
    // Stopping happens only after all edits are done, and join comes before bad is read, so every
    // read is counted.
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(TransferFunction, FreeingReportsCountsAndIsRepeatable)
{
    captured([] {
        tf_insert_color_node(100);
        tf_insert_opacity_node(100, 450);
        tf_insert_opacity_node(300, 450);
    });
    // Three colour nodes (two ends plus one) and four opacity nodes (two ends plus two); the
    // second free finds empty lists and reports zeros.
    EXPECT_EQ(captured([] { tf_free_node_lists(); }), "\nfreed 3 color nodes and 4 opacity nodes\n");
    EXPECT_EQ(tf_color_nodes, nullptr);
    EXPECT_EQ(tf_opacity_nodes, nullptr);
    EXPECT_EQ(captured([] { tf_free_node_lists(); }), "\nfreed 0 color nodes and 0 opacity nodes\n");
}

TEST_F(TransferFunction, OneNodeReplacesPaletteOpacities)
{
    // After a palette load every opacity is the palette's; one inserted node
    // replaces entries 1..4094 with its two ramps.
    {
        DataWriteScope write{TracedData::tf_opacity};
        float* const opacity = writable_tf_opacity(write);
        std::fill(opacity, opacity + TF_SIZE, 0.6f);
    }
    // Column 256 gives density 2048 and row 12 gives opacity 1 - 12/83. The left ramp starts from
    // the head node's 0, not from the palette's 0.6 in entry 0, so entry 1 is about o / 2048.
    captured([] { tf_insert_opacity_node(256, 409 + 12); });
    const float o = static_cast<float>(1.0 - 12.0 / 83.0);
    EXPECT_EQ(tf_opacity[0], 0.6f);
    EXPECT_EQ(tf_opacity[2048], o);
    EXPECT_EQ(tf_opacity[4095], 0.6f);
    EXPECT_NEAR(tf_opacity[1], o / 2048, 5e-5);
    EXPECT_NEAR(tf_opacity[4094], 1.0f - (1.0f - o) / 2047, 1e-5);
    // Both ramps rise, so entries 1..4094 increase strictly.
    for (int i = 1; i < 4094; ++i) ASSERT_LT(tf_opacity[i], tf_opacity[i + 1]) << i;
}

}  // namespace
