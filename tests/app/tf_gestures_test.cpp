/*
 * Drives the transfer-function editor's mouse gestures through the real program: press applies one
 * input poll with buttons held at a pointer position and tick count, and release applies an empty
 * poll and then an SDL mouse-up event. Presses with no release between them therefore act as one
 * held button. The fixture loads a small volume so that the editor exists in the start window's
 * rows. Each test then reads the node lists, drag targets, double-click state and refresh flag,
 * which the program keeps as globals.
 */
#include "app/tf_gestures.h"

#include <gtest/gtest.h>

#include <vector>

#include "panel/dialogs.h"
#include "viewer_harness.h"
#include "volume/tf_editor.h"
#include "volume/transfer_function.h"

namespace {

using harness::Poll;

// Button bitmasks as SDL reports them: SDL_BUTTON(1) is 1 for the left button, and SDL_BUTTON(3)
// is 4 for the right.
constexpr uint8_t LEFT = 1;
constexpr uint8_t RIGHT = 4;
// Start window: render area rows 0..408, editor rows 409..511 of which the
// last 20 (492..511) are the colour strip.
constexpr int OPACITY_ROW = 450;
// Inside the 20-row colour strip; OPACITY_ROW lies in the 83 opacity rows above it, 409..491.
constexpr int STRIP_ROW = 500;

int count(const TfNode* list)
{
    int n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

// Returns the first node that is not an end node; the end nodes sit at positions 0 and 4095.
TfNode* inner(TfNode* list)
{
    for (TfNode* n = list; n; n = n->next)
        if (n->pos != 0 && n->pos != 4095) return n;
    return nullptr;
}

class TfGestures : public ::testing::Test {
  protected:
    void SetUp() override
    {
        harness::reset_program();
        // The file is written once per process, but it is loaded in every SetUp because
        // reset_program releases the grid and node lists.
        static const std::string path =
            harness::write_bytes("gestures.dat", harness::dat_bytes(5, 3, 7, harness::probe_density));
        ASSERT_TRUE(load_volume_file(path.c_str()));
        ASSERT_EQ(render_image.height, 409u);
        ASSERT_EQ(tf_surface_height, 103u);
        ASSERT_EQ(tf_colorbar_height, 20);
        refresh = 0;
    }
    void TearDown() override
    {
        close_color_dialog();
        harness::restore_program();
    }

    static void press(int x, int y, uint32_t ticks, uint8_t buttons = LEFT)
    {
        Poll().buttons(buttons).at(x, y).ticks(ticks).apply();
    }
    static void release(uint32_t ticks)
    {
        Poll().ticks(ticks).apply();
        SDL_Event up{};
        up.type = SDL_MOUSEBUTTONUP;
        handle_input_event(up, ticks);
    }
};

TEST(TfNodeRules, NodeUnderAndSpacing)
{
    TfNode n0{0, 0, 0, 0, nullptr, nullptr};
    TfNode n1{0, 800, 50, 0, nullptr, &n0};
    TfNode n2{0, 1600, 100, 0, nullptr, &n1};
    TfNode n3{0, 4095, 511, 0, nullptr, &n2};
    n0.next = &n1;
    n1.next = &n2;
    n2.next = &n3;
    struct Under {
        int x;
        TfNode* node;
    };
    // Only inner nodes are picked, within 2 columns of their sx: n1 at column 50 answers for
    // 48..52 but not for 47 or 53, and the end nodes at 0 and 511 never answer.
    const Under under[] = {{47, nullptr}, {48, &n1},    {52, &n1},  {53, nullptr},
                           {0, nullptr},  {2, nullptr}, {102, &n2}, {510, nullptr}};
    for (const Under& u : under) EXPECT_EQ(tf_node_under(&n0, u.x), u.node) << u.x;
    struct Move {
        int x;
        bool ok;
    };
    // A move must stay at least 3 columns from both neighbours, so n1, between columns 0 and 100,
    // may go to 3..97.
    const Move moves[] = {{2, false}, {3, true}, {97, true}, {98, false}, {-5, false}};
    for (const Move& m : moves) EXPECT_EQ(tf_node_may_move(&n1, m.x), m.ok) << m.x;
    EXPECT_FALSE(tf_node_may_move(&n0, 10)) << "an end node never moves";
}

TEST_F(TfGestures, SingleClickAwayFromNodesChangesNothing)
{
    const std::vector<float> before(tf_opacity, tf_opacity + TF_SIZE);
    // This press comes with no release before it, so it is a held poll of the same click, not a
    // second click.
    press(200, OPACITY_ROW, 10000);
    press(200, OPACITY_ROW, 10020);
    release(10040);
    EXPECT_EQ(count(tf_opacity_nodes), 2);
    EXPECT_EQ(count(tf_color_nodes), 2);
    EXPECT_EQ(std::vector<float>(tf_opacity, tf_opacity + TF_SIZE), before);
    EXPECT_EQ(tf_double_click, 0);
}

TEST_F(TfGestures, DoubleClickInsertsAndHoldingDrawsATrail)
{
    press(200, OPACITY_ROW, 10000);
    release(10050);
    // This press comes 100 ms after the first, with a release between them, so it is a double
    // click and inserts an opacity node at the pointer.
    press(200, OPACITY_ROW, 10100);
    EXPECT_EQ(tf_double_click, 1);
    EXPECT_EQ(last_tf_double_click_ticks, 10100u);
    ASSERT_EQ(count(tf_opacity_nodes), 3);
    const TfNode* n = inner(tf_opacity_nodes);
    EXPECT_EQ(n->pos, 1600);  // 4096 / 512 * 200
    // Held on, the double click repeats at the pointer.
    press(300, OPACITY_ROW, 10130);
    EXPECT_EQ(count(tf_opacity_nodes), 4);

    // A second double click within 350 ms of the first is not a new one.
    release(10200);
    press(400, OPACITY_ROW, 10250);
    EXPECT_EQ(last_tf_double_click_ticks, 10100u);
    // After a pause the next press is fresh and single: it inserts nothing.
    release(10300);
    press(450, OPACITY_ROW, 11000);
    EXPECT_EQ(tf_double_click, 0);
    const int nodes = count(tf_opacity_nodes);
    press(460, OPACITY_ROW, 11020);
    EXPECT_EQ(count(tf_opacity_nodes), nodes);
}

TEST_F(TfGestures, OpacityDragFollowsThePointerWithinItsNeighbours)
{
    tf_insert_opacity_node(256, OPACITY_ROW);
    TfNode* node = inner(tf_opacity_nodes);
    ASSERT_NE(node, nullptr);
    const int x = node->sx;
    press(x + 1, OPACITY_ROW, 20000);
    EXPECT_EQ(tf_drag_opacity_node, node);

    struct Step {
        int x, y;
        uint16_t sx;
        float opacity;
    };
    // Opacity falls linearly over the 83 opacity rows from 1 at row 409, so row 450, 41 rows down,
    // gives 1 - 41/83. Column 509 is within 2 columns of the end node at 511, so that whole step
    // is refused and both column and opacity keep their last values.
    const Step steps[] = {
        {x + 40, 100, static_cast<uint16_t>(x + 40), 1.0f},         // above the editor: fully opaque
        {x + 41, STRIP_ROW, static_cast<uint16_t>(x + 41), 0.01f},  // in the strip: the floor, never 0
        {x + 42, 409 + 83 / 2, static_cast<uint16_t>(x + 42), static_cast<float>(1.0L - 41.0L / 83.0L)},
        {509, 409 + 10, static_cast<uint16_t>(x + 42),
         static_cast<float>(1.0L - 41.0L / 83.0L)},  // too near the end node
    };
    uint32_t t = 20000;
    for (const Step& s : steps) {
        t += 20;
        refresh = 0;
        press(s.x, s.y, t);
        EXPECT_EQ(node->sx, s.sx) << s.x;
        EXPECT_FLOAT_EQ(tf_node_opacity(node), s.opacity) << s.x << "," << s.y;
        EXPECT_EQ(refresh, 1);
    }
    // Positions run 4096 / 512 = 8 units per column of the 512-wide editor.
    EXPECT_EQ(node->pos, static_cast<uint16_t>(4096.0f / 512 * (x + 42)));
    release(t + 10);
    EXPECT_EQ(tf_drag_opacity_node, nullptr);
}

TEST_F(TfGestures, FreshPressKeepsARedrawRaisedBeforeIt)
{
    refresh = 1;  // a change earlier in this iteration
    press(200, OPACITY_ROW, 30000);
    EXPECT_EQ(refresh, 1);
    release(30010);
    refresh = 0;
    press(200, OPACITY_ROW, 31000);
    EXPECT_EQ(refresh, 0) << "a press alone does not stop a running refinement";
    press(200, OPACITY_ROW, 31020);
    EXPECT_EQ(refresh, 1) << "held polls ask for a redraw";
}

TEST_F(TfGestures, RightDragRemovesInnerNodesOnly)
{
    tf_insert_opacity_node(100, OPACITY_ROW);
    tf_insert_opacity_node(300, OPACITY_ROW);
    ASSERT_EQ(count(tf_opacity_nodes), 4);
    // The end node at column 0 is never picked, so a right press at column 1 removes nothing.
    press(1, OPACITY_ROW, 40000, RIGHT);  // the end node at column 1 stays
    EXPECT_EQ(count(tf_opacity_nodes), 4);
    // Each held right press removes whichever inner node is now second in the list.
    press(tf_opacity_nodes->next->sx, OPACITY_ROW, 40020, RIGHT);
    EXPECT_EQ(count(tf_opacity_nodes), 3);
    press(tf_opacity_nodes->next->sx, OPACITY_ROW, 40040, RIGHT);
    EXPECT_EQ(count(tf_opacity_nodes), 2);
    EXPECT_EQ(right_drag_in_tf, 1);
}

TEST_F(TfGestures, ColourStripClickDragsAColourNode)
{
    colornode_edit_x = -1;
    tf_insert_color_node(256);
    TfNode* node = inner(tf_color_nodes);
    ASSERT_NE(node, nullptr);
    press(node->sx, STRIP_ROW, 50000);
    EXPECT_EQ(tf_drag_color_node, node);
    EXPECT_EQ(refresh, 1);
    press(node->sx + 30, STRIP_ROW, 50020);
    EXPECT_EQ(node->pos, static_cast<uint16_t>(4096.0f / 512 * node->sx));
    release(50040);

    // With the colour dialog open, left clicks do nothing and colour nodes stay.
    colorsel_open = 1;
    const uint16_t sx = node->sx;
    press(sx, STRIP_ROW, 60000);
    EXPECT_EQ(tf_drag_color_node, nullptr);
    press(sx, STRIP_ROW, 60020, RIGHT);
    EXPECT_EQ(count(tf_color_nodes), 3);
    colorsel_open = 0;
    release(60040);
    // After the dialog closes and the button is released, the same right press removes the colour
    // node.
    press(sx, STRIP_ROW, 61000, RIGHT);
    EXPECT_EQ(count(tf_color_nodes), 2);
}

TEST_F(TfGestures, DoubleClickInTheStripOpensTheColourDialog)
{
    // A double click in the strip opens the colour dialog and adds a colour node to the two end
    // nodes.
    press(300, STRIP_ROW, 70000);
    release(70050);
    press(300, STRIP_ROW, 70100);
    EXPECT_EQ(colorsel_open, 1);
    EXPECT_NE(colorsel_dialog, nullptr);
    EXPECT_EQ(count(tf_color_nodes), 3);
    // Held on, the dialog is not opened again.
    GtkWidget* dialog = colorsel_dialog;
    press(300, STRIP_ROW, 70120);
    EXPECT_EQ(colorsel_dialog, dialog);
}

}  // namespace
