// A small PNG writer that needs no compression library: 8-bit RGBA, the image
// data as stored deflate blocks, one block per row. One file at a time:
// png_begin, then exactly width * height png_put_pixel calls in row order;
// the call for the last pixel completes and closes the file.
#pragma once

#include <cstddef>
#include <cstdint>

// Widest image whose row (4 * width + 1 bytes) fits one stored block.
constexpr uint32_t PNG_MAX_WIDTH = 16383;

// Starts a file; a file still open from an earlier png_begin is closed first.
// Returns false, after printing a line naming the file and the reason, when
// the size is unusable (0, wider than PNG_MAX_WIDTH, or image data beyond
// PNG's chunk limit) or the file cannot be created; nothing is written then.
bool png_begin(const char* path, uint32_t width, uint32_t height);

// Appends one pixel 0x00RRGGBB (the top byte is ignored). Returns false when
// no file is being written or a write failed (the file is then closed and the
// failure printed); the call for the last pixel returns true only when the
// whole file was written and closed without error.
bool png_put_pixel(uint32_t pixel);

// CRC-32 of PNG chunks (reflected polynomial 0xEDB88320) and Adler-32 of zlib
// streams, over a whole buffer.
uint32_t png_crc32(const uint8_t* data, size_t size);
uint32_t png_adler32(const uint8_t* data, size_t size);
