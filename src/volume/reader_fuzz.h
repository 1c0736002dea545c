// Fuzz entry points for the decoders of the reader table. They decode from memory and
// touch no global, so a fuzzer (or a test) can call them at any rate. Each
// checks what a decoded volume promises and aborts when a promise is broken.
#pragma once

#include <cstddef>
#include <cstdint>

// The raw reader from a file: the bytes go through a temporary file and are
// read back with reported lengths that lie in each direction.
int fuzz_read_dat_file(const uint8_t* data, size_t size);
// Every reader's decoder over the same bytes, and the raw reader from a file;
// always 0.
int fuzz_read_volume(const uint8_t* data, size_t size);
