/*
 * Holds the shared frame globals and the two routines that size them. replace_image_buffers swaps
 * all five image buffers inside one traced write scope. derive_view_geometry turns render_image's
 * size into image-plane units, so it must run after each replacement.
 */
#include "common/frame.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "common/shell.h"
#include "common/tracing.h"

SDL_Surface* screen = nullptr;
uint32_t window_width = 0;
uint32_t window_height = 0;

RenderImage render_image;
uint32_t* scratch_image = nullptr;
uint32_t* file_image = nullptr;

float pixel_step = 1.0f;
float half_width = 0.5f;
float half_height = 0.5f;

float ipos[3];
float ifor[3] = {0.0f, 0.0f, -1.0f};
float iup[3] = {0.0f, 1.0f, 0.0f};
float istr[3] = {-1.0f, 0.0f, 0.0f};

float slice_origin[3];
float slice_dir[3];
float slice_right[3];
float slice_up[3];

float view_dir[3];
float half_vector[3];

int32_t colorsel_open = 0;

void derive_view_geometry()
{
    const uint32_t w = render_image.width;
    const uint32_t h = render_image.height;
    // Clamped to at least 1, so a zero-sized image does not divide by zero. For 800 x 480, m =
    // 480: pixel_step = 1/480, half_width ≈ 0.833 and half_height = 0.5.
    const uint32_t m = std::max<uint32_t>(1, std::min(w, h));
    pixel_step = 1.0f / static_cast<float>(m);
    half_width = 0.5f * static_cast<float>(w) / static_cast<float>(m);
    half_height = 0.5f * static_cast<float>(h) / static_cast<float>(m);
}

namespace {

template <typename T>
void release(T*& buffer)
{
    // The pointer is nulled before the delete, so a repeated release sees null, and delete[] of
    // null does nothing.
    T* old = buffer;
    buffer = nullptr;
    delete[] old;
}

template <typename T>
T* allocate(size_t count, bool zeroed)
{
    // The trailing () value-initialises, which zero-fills the array; without it the contents are
    // left unset.
    T* p = zeroed ? new (std::nothrow) T[count]() : new (std::nothrow) T[count];
    if (!p) cleanup_and_exit(1, "out of memory\n");
    return p;
}

}  // namespace

void release_image_buffers()
{
    DataWriteScope write{TracedData::image_buffers};
    release(scratch_image);
    release(file_image);
    release(render_image.color);
    release(render_image.depth);
    release(render_image.flags);
}

void replace_image_buffers(uint32_t width, uint32_t height, bool zeroed)
{
    DataWriteScope write{TracedData::image_buffers};
    // Multiplied in size_t, so width * height is not cut to 32 bits first.
    const size_t n = static_cast<size_t>(width) * height;
    render_image.width = width;
    render_image.height = height;
    // Each old buffer is freed before its successor is allocated, so the old and new buffer of one
    // kind are never held at once.
    release(scratch_image);
    scratch_image = allocate<uint32_t>(n, zeroed);
    release(file_image);
    file_image = allocate<uint32_t>(n, zeroed);
    release(render_image.color);
    render_image.color = allocate<uint32_t>(n, zeroed);
    release(render_image.depth);
    render_image.depth = allocate<uint32_t>(n, zeroed);
    release(render_image.flags);
    render_image.flags = allocate<uint8_t>(n, zeroed);
}
