// Records and constants shared by every subsystem.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// One voxel: bits 0-11 density (0 is air), bits 12-15 zero, bits 16-31 occlusion
// (light factor 0..255, 255 fully lit).
using VoxelWord = uint32_t;

constexpr uint32_t DENSITY_MASK = 0xfff;

// Additional isovalue surfaces besides the main one (contour and first hit).
constexpr int EXTRA_SURFACES = 4;
constexpr uint32_t OCCLUSION_SHIFT = 16;

inline uint32_t voxel_density(VoxelWord w)
{
    return w & DENSITY_MASK;
}
inline uint32_t voxel_occlusion(VoxelWord w)
{
    return w >> OCCLUSION_SHIFT;
}

// The shadow worker rewrites voxel words while renderers read them, and reads
// transfer-function opacities while the editor writes them. Every such access
// goes through these relaxed atomic accessors (plain moves on x86).
inline VoxelWord load_voxel(const VoxelWord* grid, size_t index)
{
    return std::atomic_ref<VoxelWord>(const_cast<VoxelWord&>(grid[index])).load(std::memory_order_relaxed);
}
inline void store_voxel(VoxelWord* grid, size_t index, VoxelWord word)
{
    std::atomic_ref<VoxelWord>(grid[index]).store(word, std::memory_order_relaxed);
}
inline float load_opacity(const float* table, size_t index)
{
    return std::atomic_ref<float>(const_cast<float&>(table[index])).load(std::memory_order_relaxed);
}
inline void store_opacity(float* table, size_t index, float value)
{
    std::atomic_ref<float>(table[index]).store(value, std::memory_order_relaxed);
}

// Normalised central-difference gradient; magnitude is its length / 4095.
struct Gradient {
    float gx;
    float gy;
    float gz;
    float magnitude;
};

// The render target. depth: ray parameter of the first contributing sample in
// 1/4096 of the ray-direction length (NO_HIT_DEPTH for none); flags: 0 not cast
// by the preview, 1 cast, 2 box missed. Index y * width + x, row 0 on top.
struct RenderImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t* color = nullptr;
    uint32_t* depth = nullptr;
    uint8_t* flags = nullptr;
};

// Transfer-function editor node in a doubly linked list sorted by pos.
struct TfNode {
    uint32_t value;  // colour 0x00RRGGBB, or opacity as float bits (see tf_node_opacity)
    uint16_t pos;    // density 0..4095
    uint16_t sx;     // marker column on the editor surface
    uint16_t sy;     // marker row on the editor surface, 0 on top
    TfNode* next;
    TfNode* prev;
};

// A voxel is cut away when normal . (x+0.5, y+0.5, z+0.5) + d < 0.
struct CutPlane {
    float normal[3];
    float d;
};

struct CutSphere {
    float center[3];
    float radius_sq;
};

constexpr uint32_t NO_HIT_DEPTH = 4194304;  // 2^22
constexpr float ALPHA_CUTOFF = 0.975f;
constexpr int TF_SIZE = 4096;
