#include "render/core/air_room.h"

#include <algorithm>

std::vector<uint8_t> air_block_room(const GridView& g)
{
    std::vector<uint8_t> room;
    if (!g.mipmap) return room;
    const uint32_t n[3] = {(g.dim[0] + 7) / 8, g.blocks_y, g.blocks_z};
    room.resize(static_cast<size_t>(n[0]) * n[1] * n[2]);
    for (size_t b = 0; b < room.size(); ++b) room[b] = g.mipmap[b] ? 0 : 255;
    // Block-map strides: y fastest, then z, then x.
    const size_t stride[3] = {static_cast<size_t>(n[2]) * n[1], 1, n[1]};
    std::vector<uint8_t> line;
    // Axis by axis, each value becomes the least over its line of the
    // larger of the distance along the line and the value there; after the
    // three axes that is the Chebyshev distance. Only neighbours nearer than
    // the best found so far can lower it.
    for (int a = 0; a < 3; ++a) {
        const int b = a == 0 ? 1 : 0;
        const int c = a == 2 ? 1 : 2;
        line.resize(n[a]);
        for (uint32_t u = 0; u < n[b]; ++u)
            for (uint32_t w = 0; w < n[c]; ++w) {
                const size_t base = u * stride[b] + w * stride[c];
                for (uint32_t v = 0; v < n[a]; ++v) line[v] = room[base + v * stride[a]];
                for (uint32_t v = 0; v < n[a]; ++v) {
                    uint32_t best = line[v];
                    for (uint32_t k = 1; k < best; ++k) {
                        if (v >= k) best = std::min(best, std::max(k, static_cast<uint32_t>(line[v - k])));
                        if (v + k < n[a])
                            best = std::min(best, std::max(k, static_cast<uint32_t>(line[v + k])));
                    }
                    room[base + v * stride[a]] = static_cast<uint8_t>(best);
                }
            }
    }
    return room;
}
