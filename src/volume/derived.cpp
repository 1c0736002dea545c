#include "volume/derived.h"

#include "common/frame.h"

Gradient* gradients = nullptr;
uint32_t* mipmap = nullptr;
uint32_t mipmap_blocks_x = 0;
uint32_t mipmap_blocks_y = 0;
uint32_t mipmap_blocks_z = 0;

void release_derived_data()
{
    Gradient* g = gradients;
    uint32_t* m = mipmap;
    gradients = nullptr;
    mipmap = nullptr;
    mipmap_blocks_x = mipmap_blocks_y = mipmap_blocks_z = 0;
    delete[] g;
    delete[] m;
    ++buffer_generation;
}
