// The render window's cursor picture in XPM order: header, three colour lines,
// 32 rows of 32 characters ('X' black, '.' white, anything else transparent)
// and a hot-spot line.
#pragma once

constexpr int VIEW_CURSOR_XPM_LINES = 37;
constexpr int VIEW_CURSOR_FIRST_ROW = 4;

extern const char* const view_cursor_xpm[VIEW_CURSOR_XPM_LINES];
