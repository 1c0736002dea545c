// The mouse protocol of the transfer-function editor below the rendered
// image: select and drag nodes, insert by double click, remove with the right
// button, recolour through the colour dialog. Runs inside the input poll.
#pragma once

#include <cstdint>

#include "common/types.h"

extern uint8_t tf_double_click;              // 1 from a double click until the next fresh press
extern uint32_t last_tf_double_click_ticks;  // projection and surface refinements wait 350 ms after it

// The left-button gesture of one held poll at `ticks` (this poll's entry of
// left_poll_ticks). `refresh_before` is the redraw request as the poll found
// it: a fresh press withdraws only the request its own poll raised.
void tf_left_gesture(uint32_t ticks, int refresh_before);
// The right-button gesture: removes the node under the pointer.
void tf_right_gesture();

// The first inner node (not at density 0 or 4095) whose column is within 2 of x.
TfNode* tf_node_under(TfNode* list, int32_t x);
// Whether `node` may move to column x: strictly more than 2 columns inside
// both neighbours.
bool tf_node_may_move(const TfNode* node, int32_t x);

// Forgets the double-click state (start-up and tests).
void reset_tf_gestures();
