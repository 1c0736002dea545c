// A small PNG writer that needs no compression library: 8-bit RGBA, the image
// data as stored deflate blocks, one block per row. One file at a time:
// png_begin, then exactly width * height png_put_pixel calls in row order;
// the call for the last pixel completes and closes the file.
//
// The image is written to a new temporary file beside the chosen name and
// renamed onto it only once it is complete and on disk, so at every moment
// the name holds either its previous file or a whole image. A failure removes
// only the temporary file. An existing device or pipe is written in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Widest image whose row (4 * width + 1 bytes) fits one stored block.
constexpr uint32_t PNG_MAX_WIDTH = 16383;

// Starts a file; a file still unfinished from an earlier png_begin is
// abandoned first (its temporary file removed). Returns false, after printing
// a line naming the file and the reason, when the size is unusable (0, wider
// than PNG_MAX_WIDTH, or image data beyond PNG's chunk limit), the name is a
// folder or the file cannot be created; nothing is written then.
bool png_begin(const char* path, uint32_t width, uint32_t height);

// Appends one pixel 0x00RRGGBB (the top byte is ignored). Returns false when
// no file is being written or a write failed (the file is then closed and the
// failure printed); the call for the last pixel returns true only when the
// whole file was written, flushed to disk and put under the chosen name.
bool png_put_pixel(uint32_t pixel);

// The line printed for the last failure ("cannot write <name>: <reason>"),
// empty when the current or last file has not failed.
const char* png_failure();

// The calls that finish and place a file, in the order that keeps the name
// safe: flush, sync and close the temporary file, rename it onto the name,
// then sync the folder so the rename is on disk too. A failure up to and
// including the rename removes the temporary file. They default to the system's calls; a
// test may replace them to watch that order or make one step fail, and must
// put the defaults back (png_system_file_calls).
struct PngFileCalls {
    int (*flush)(FILE* file);
    int (*sync)(int fd);
    int (*close)(FILE* file);
    int (*rename)(const char* from, const char* to);
    int (*remove)(const char* path);
    // A descriptor to sync the folder by, -1 with errno set when it cannot be had.
    int (*open_folder)(const char* path);
};
extern PngFileCalls png_file_calls;
PngFileCalls png_system_file_calls();

// CRC-32 of PNG chunks (reflected polynomial 0xEDB88320) and Adler-32 of zlib
// streams, over a whole buffer.
uint32_t png_crc32(const uint8_t* data, size_t size);
uint32_t png_adler32(const uint8_t* data, size_t size);
