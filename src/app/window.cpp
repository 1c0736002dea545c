/*
 * Creates and resizes the SDL render window, and keeps the image buffers and view geometry sized
 * to the surface SDL actually grants. Both init_sdl_window and resize_window follow the same
 * steps: set the video mode, check the surface is 32-bit with packed rows, read back its size, and
 * replace the buffers for the full width and four fifths of the height. Only after that do they
 * derive the view geometry. Start-up also installs the caption, key repeat, a 32 x 32 cursor
 * packed row by row from an XPM picture, and the window icon.
 */
#include "app/window.h"

#include <SDL/SDL.h>

#include <cstdio>

#include "common/frame.h"
#include "common/settings.h"
#include "common/shell.h"
#include "data/cursor.h"
#include "data/icon.h"
#include "render/firsthit/toon_pencil.h"
#include "volume/tf_editor.h"

SDL_Cursor* default_cursor = nullptr;
SDL_Cursor* view_cursor = nullptr;

namespace {

// Built only when still null, so a second init_sdl_window reuses the surface made the first time.
SDL_Surface* window_icon = nullptr;

// Everything that draws into the window writes rows of exactly 4 * width
// bytes; a surface SDL granted in another shape cannot be drawn into.
void check_surface_shape(const char* what)
{
    if (screen->format->BytesPerPixel != 4 || screen->pitch != screen->w * 4)
        cleanup_and_exit(1, "%s: video surface of %dx%d has %d bytes per pixel and rows of %d bytes\n", what,
                         screen->w, screen->h, screen->format->BytesPerPixel, screen->pitch);
}

}  // namespace

// Worked example: x = 10 goes into byte 10 >> 3 = 1 at bit 0x80 >> 2 = 0x20. A row shorter than 32
// characters stops at its terminator, and the pixels after it stay clear in both data and mask.
void pack_cursor_row(const char* row, uint8_t data[4], uint8_t mask[4])
{
    for (int i = 0; i < 4; ++i) data[i] = mask[i] = 0;
    for (int x = 0; x < 32 && row[x] != '\0'; ++x) {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        if (row[x] == 'X') {
            data[x >> 3] |= bit;
            mask[x >> 3] |= bit;
        } else if (row[x] == '.') {
            mask[x >> 3] |= bit;
        }
    }
}

SDL_Cursor* create_cursor_from_xpm(const char* const* picture)
{
    // One bit per pixel: 4 bytes for each of the 32 rows.
    uint8_t data[4 * 32];
    uint8_t mask[4 * 32];
    for (int row = 0; row < 32; ++row)
        pack_cursor_row(picture[VIEW_CURSOR_FIRST_ROW + row], data + 4 * row, mask + 4 * row);
    return SDL_CreateCursor(data, mask, 32, 32, 15, 14);
}

void init_sdl_window(uint32_t width, uint32_t height, int bpp, int fullscreen)
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) cleanup_and_exit(1, "Couldn't initialize SDL: %s\n", SDL_GetError());
    // The resizable flag is always requested; the fullscreen argument never reaches SDL.
    screen = SDL_SetVideoMode(static_cast<int>(width), static_cast<int>(height), bpp, SDL_RESIZABLE);
    if (!screen)
        cleanup_and_exit(1, "Couldn't set %dx%dx%d video mode: %s\n", static_cast<int>(width),
                         static_cast<int>(height), bpp, SDL_GetError());
    check_surface_shape("Set video mode");
    std::printf("Set%s %dx%dx%d video mode\n", fullscreen == 1 ? " fullscreen" : "", static_cast<int>(width),
                static_cast<int>(height), bpp);
    // Sizes come from the granted surface. The render image gets the full width and 4/5 of the
    // height, so 800 x 600 gives 800 x 480. The geometry is derived only after the buffers carry
    // that size.
    window_width = static_cast<uint32_t>(screen->w);
    window_height = static_cast<uint32_t>(screen->h);
    replace_image_buffers(window_width, window_height * 4 / 5, false);
    derive_view_geometry();

    SDL_WM_SetCaption("zemph by Tollemar", "zemph");
    SDL_EnableKeyRepeat(500, 30);
    // Taken before the view cursor is set, so it still holds SDL's own cursor.
    default_cursor = SDL_GetCursor();
    view_cursor = create_cursor_from_xpm(view_cursor_xpm);
    // If the cursor cannot be built, SDL's cursor stays in place.
    if (view_cursor) SDL_SetCursor(view_cursor);

    if (!window_icon)
        window_icon = SDL_CreateRGBSurfaceFrom(window_icon_pixels.data(), WINDOW_ICON_SIZE, WINDOW_ICON_SIZE,
                                               24, WINDOW_ICON_SIZE * 3, 0xff0000, 0x00ff00, 0x0000ff, 0);
    if (window_icon) SDL_WM_SetIcon(window_icon, nullptr);
    init_pencil_tiles();
}

void resize_window(int width, int height)
{
    // The current depth and flags are reused, so SDL_RESIZABLE carries over to the new surface.
    const int bits = screen->format->BitsPerPixel;
    const Uint32 flags = screen->flags;
    SDL_Surface* surface = SDL_SetVideoMode(width, height, bits, flags);
    if (!surface)
        cleanup_and_exit(1, "Resize: couldn't set %dx%dx%d video mode: %s\n", width, height, bits,
                         SDL_GetError());
    // screen changes only once SDL granted a surface; a failure exits first.
    screen = surface;
    check_surface_shape("Resize");
    std::printf("RESIZED: desired: %d %d  actually: %d %d\n", width, height, screen->w, screen->h);
    // The drawing code relies on the surface's own size, whatever was asked for.
    window_width = static_cast<uint32_t>(screen->w);
    window_height = static_cast<uint32_t>(screen->h);
    replace_image_buffers(window_width, window_height * 4 / 5, false);
    derive_view_geometry();
    tf_resize_surface();
    refresh = 1;
}
