/*
 * Copies a finished colour image to its output, which is either the file render buffer or the SDL
 * screen surface. output_view_on picks the target and clips it, present_image copies within those
 * limits, and present_unless_changed leaves the screen untouched while a refresh is pending.
 */
#include "render/core/present.h"

#include <SDL/SDL.h>

#include <algorithm>

#include "common/frame.h"
#include "common/settings.h"

OutputView output_view_on(SDL_Surface* surface, uint32_t width, uint32_t height)
{
    // For a file render, stride and cols equal width, and rows drops to 0 when file_image is null,
    // so nothing is written.
    if (render_to_file) return {file_image, width, file_image ? height : 0, width};
    if (!surface || !surface->pixels) return {nullptr, 0, 0, 0};
    // pitch is in bytes, and dividing by 4 gives words per row for 32-bit pixels. Example: a pitch
    // of 2560 gives a stride of 640.
    const uint32_t stride = static_cast<uint32_t>(surface->pitch) / 4;
    return {static_cast<uint32_t*>(surface->pixels), stride,
            std::min(height, static_cast<uint32_t>(surface->h)), std::min(width, stride)};
}

OutputView output_view(uint32_t width, uint32_t height)
{
    return output_view_on(screen, width, height);
}

void present_image(const RenderImage& image)
{
    const OutputView out = output_view(image.width, image.height);
    if (!out.pixels || !image.color) return;
    // Rows are contiguous only when stride and cols both equal width; in that case one copy of
    // width times rows words covers the whole image.
    if (out.stride == image.width && out.cols == image.width) {
        std::copy_n(image.color, static_cast<size_t>(image.width) * out.rows, out.pixels);
        return;
    }
    for (uint32_t y = 0; y < out.rows; ++y)
        std::copy_n(image.color + static_cast<size_t>(y) * image.width, out.cols,
                    out.pixels + static_cast<size_t>(y) * out.stride);
}

void present_unless_changed(const RenderImage& image)
{
    // A file render always presents; the screen is skipped while refresh is nonzero.
    if (!render_to_file && refresh.load(std::memory_order_relaxed) != 0) return;
    present_image(image);
}
