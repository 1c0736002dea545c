// The window icon: 32 x 32 pixels of 3 bytes (blue, green, red), rows of 96
// bytes top to bottom; an orange emblem on black.
#pragma once

#include <array>
#include <cstdint>

constexpr int WINDOW_ICON_SIZE = 32;
constexpr int WINDOW_ICON_BYTES = WINDOW_ICON_SIZE * WINDOW_ICON_SIZE * 3;

// Not const: SDL 1.2 takes the pixel memory of a surface as a plain pointer.
extern std::array<uint8_t, WINDOW_ICON_BYTES> window_icon_pixels;
