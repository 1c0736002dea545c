// The cadence of the poll gate (input_poll_due in common/shell.h) and the
// clock it reads. Main thread only.
#pragma once

#include <cstdint>

// A render polls every 8 rays or every row, tens of thousands of times a
// second; a toolkit iteration costs about 20 us and a system call on a socket
// 1.5 us, against 0.02 us for a count of the events a connection has queued
// and 0.03 us for the clock. A poll point therefore runs the toolkits only
// when the queues or the sockets hold something, or when this long has
// passed, which keeps the progress bar, redraws and toolkit timers going.
inline constexpr int64_t TOOLKIT_INTERVAL_NS = 4'000'000;
// How often a poll point asks the X sockets themselves: input arrives there
// first, and is seen at the first poll point after this long.
inline constexpr int64_t SOCKET_INTERVAL_NS = 250'000;

// Nanoseconds on a clock that never goes back.
using PollGateClock = int64_t (*)();

// The gate and gui_pump read `clock` from now on (null: the monotonic clock),
// so tests can say how long ago the last toolkit iteration and the last look
// at the sockets were. Times taken on the old clock mean nothing on the new
// one: both count as long ago.
void set_poll_gate_clock(PollGateClock clock);
