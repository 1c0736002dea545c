// What the renderer benchmarks share: the generated 256^3 volume with nested
// surfaces (or a raw volume by path), the oblique camera and the image hash.
#pragma once

#include <cstdint>
#include <string>

namespace bench_scene {

// Makes `source` the current volume ("" for the generated one); false when a
// file cannot be loaded. Gradients and the block map are built.
bool ensure_volume(const std::string& source);

// A camera outside the box looking at its centre from an oblique direction,
// so no ray runs along an axis.
void aim_camera();

// Zeroes colour, depth and flags of render_image.
void clear_buffers();

// FNV-1a over the bytes of render_image's colours.
uint64_t image_hash();

}  // namespace bench_scene

// Registers the surface-mode benchmarks (bench/surface_bench.cpp) on the
// generated volume, a generated CT-like volume and, when given, `dat`.
void register_surface_benchmarks(const std::string& dat);
