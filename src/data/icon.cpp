#include "data/icon.h"

namespace {

// An orange ring around an orange core, from integer distances to the centre.
constexpr std::array<uint8_t, WINDOW_ICON_BYTES> make_icon()
{
    std::array<uint8_t, WINDOW_ICON_BYTES> px{};
    for (int y = 0; y < WINDOW_ICON_SIZE; ++y) {
        for (int x = 0; x < WINDOW_ICON_SIZE; ++x) {
            const int dx = 2 * x - 31;
            const int dy = 2 * y - 31;
            const int r2 = dx * dx + dy * dy;  // (2 * distance from the centre)^2
            const bool ring = r2 >= 22 * 22 && r2 <= 28 * 28;
            const bool core = r2 <= 12 * 12;
            if (!ring && !core) continue;
            const int i = (y * WINDOW_ICON_SIZE + x) * 3;
            px[i + 0] = 0x00;                // blue
            px[i + 1] = core ? 0xa0 : 0x80;  // green
            px[i + 2] = 0xff;                // red
        }
    }
    return px;
}

}  // namespace

std::array<uint8_t, WINDOW_ICON_BYTES> window_icon_pixels = make_icon();
