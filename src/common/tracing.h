// Render workers trace rays from the grid and its derived data, the
// transfer-function tables and the image buffers while the main thread pumps.
// Whatever is about to change one of those calls stop_tracing() first, which
// ends and joins the workers (nothing happens when none runs). Volume code
// calls it and cannot link render code, so the render side installs the
// function that does the joining.
#pragma once

#include <cstdint>

// Stops and joins the render workers, and marks every ray traced so far as
// traced from data that may now be gone (see traced_data_stamp).
void stop_tracing();

// Bumped by every stop_tracing(): a word traced under another stamp may have
// read data that has changed since.
extern uint64_t traced_data_stamp;

// The function stop_tracing() calls to join the workers; null: none.
void set_tracing_stopper(void (*stop)());
