#include "volume/derived.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "common/tracing.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "common/frame.h"
#include "common/shell.h"
#include "volume/compact_density.h"
#include "volume/grid.h"

namespace {

// What the views show: the tables built here, or tables lent by a caller.
const Gradient* shown_gradients = nullptr;
const uint32_t* shown_map = nullptr;
uint32_t shown_blocks[3] = {0, 0, 0};
const DensityRange* shown_ranges = nullptr;

// The tables built here; only this file allocates and frees them.
Gradient* built_gradients = nullptr;
uint32_t* built_map = nullptr;
DensityRange* built_ranges = nullptr;

// Voxels the built gradient array has room for.
size_t gradient_slots = 0;

// The array a load set aside with its room: it is rewritten by the next
// computation when the new grid has the same voxel count, since fresh pages
// would first be zeroed by the kernel (most of a large load's time) only to
// be overwritten.
Gradient* spare_gradients = nullptr;
size_t spare_slots = 0;

}  // namespace

const Gradient* const& gradients = shown_gradients;
const uint32_t* const& mipmap = shown_map;
const uint32_t& mipmap_blocks_x = shown_blocks[0];
const uint32_t& mipmap_blocks_y = shown_blocks[1];
const uint32_t& mipmap_blocks_z = shown_blocks[2];
const DensityRange* const& block_ranges = shown_ranges;

namespace {

void release_gradients()
{
    DataWriteScope write{TracedData::derived};
    Gradient* old = built_gradients;
    Gradient* spare = spare_gradients;
    shown_gradients = nullptr;
    built_gradients = nullptr;
    spare_gradients = nullptr;
    gradient_slots = spare_slots = 0;
    delete[] old;
    delete[] spare;
}

// An array for n gradients: the built one or the spare when it has exactly
// that room, else a new one; every other array is released. Null when none
// can be had.
Gradient* gradient_storage(size_t n)
{
    Gradient* kept = nullptr;
    if (built_gradients && gradient_slots == n) {
        kept = built_gradients;
        built_gradients = nullptr;
    } else if (spare_gradients && spare_slots == n) {
        kept = spare_gradients;
        spare_gradients = nullptr;
    }
    release_gradients();
    if (kept) return kept;
    Gradient* fresh = new (std::nothrow) Gradient[n];
    if (fresh) advise_huge_pages(fresh, n * sizeof(Gradient));
    return fresh;
}

// Releases the block map and ranges; the view shows no map, with no extents.
void release_mipmap()
{
    DataWriteScope write{TracedData::derived};
    uint32_t* old = built_map;
    DensityRange* old_ranges = built_ranges;
    shown_map = nullptr;
    shown_ranges = nullptr;
    shown_blocks[0] = shown_blocks[1] = shown_blocks[2] = 0;
    built_map = nullptr;
    built_ranges = nullptr;
    delete[] old;
    delete[] old_ranges;
}

// The densities of three neighbouring x planes (x - 1, x, x + 1) as floats,
// each surrounded by a ring of zeros, so the six neighbours of every voxel are
// plain loads without bounds tests and a missing neighbour reads as air.
// Each grid word is read once per rebuild, not six times.
class AirPaddedPlanes {
  public:
    AirPaddedPlanes(uint32_t dy, uint32_t dz)
        : dy_(dy),
          dz_(dz),
          stride_(static_cast<size_t>(dy) + 2),
          size_(stride_ * (static_cast<size_t>(dz) + 2))
    {
        prev_ = new (std::nothrow) float[size_]();
        cur_ = new (std::nothrow) float[size_]();
        next_ = new (std::nothrow) float[size_]();
    }
    ~AirPaddedPlanes()
    {
        delete[] prev_;
        delete[] cur_;
        delete[] next_;
    }
    AirPaddedPlanes(const AirPaddedPlanes&) = delete;
    AirPaddedPlanes& operator=(const AirPaddedPlanes&) = delete;

    bool ok() const { return prev_ && cur_ && next_; }
    size_t stride() const { return stride_; }
    const float* prev() const { return prev_; }
    const float* cur() const { return cur_; }
    const float* next() const { return next_; }
    // Density of voxel (., 0, z) of a plane; y - 1 and y + 1 are its neighbours.
    const float* row(const float* plane, uint32_t z) const
    {
        return plane + (static_cast<size_t>(z) + 1) * stride_ + 1;
    }

    // Before the first advance: plane 0 waits as the next plane.
    void start(const VoxelWord* grid, uint32_t dx) { fill(next_, grid, 0, dx); }

    // Moves the window to planes x - 1, x, x + 1 (air outside 0 .. dx - 1).
    void advance(const VoxelWord* grid, uint32_t x, uint32_t dx)
    {
        float* spare = prev_;
        prev_ = cur_;
        cur_ = next_;
        next_ = spare;
        fill(next_, grid, x + 1, dx);
    }

  private:
    void fill(float* plane, const VoxelWord* grid, uint32_t x, uint32_t dx)
    {
        if (x >= dx) {
            std::fill(plane, plane + size_, 0.0f);
            return;
        }
        const size_t base = static_cast<size_t>(x) * dz_ * dy_;
        for (uint32_t z = 0; z < dz_; ++z) {
            float* dst = plane + (static_cast<size_t>(z) + 1) * stride_ + 1;
            const size_t src = base + static_cast<size_t>(z) * dy_;
            for (uint32_t y = 0; y < dy_; ++y)
                dst[y] = static_cast<float>(voxel_density(load_voxel(grid, src + y)));
        }
    }

    uint32_t dy_, dz_;
    size_t stride_, size_;
    float* prev_ = nullptr;
    float* cur_ = nullptr;
    float* next_ = nullptr;
};

// Central differences (exact: densities are integers below 2^24), their
// length, its share of 4095 and the direction scaled by 1 / max(len, 0.001),
// all in single precision and in this order.
inline Gradient gradient_of(float gx, float gy, float gz)
{
    const float k = 1.0f / 4095.0f;
    const float len = std::sqrt((gx * gx + gy * gy) + gz * gz);
    const float s = 1.0f / std::max(len, 0.001f);
    return Gradient{gx * s, gy * s, gz * s, len * k};
}

static_assert(sizeof(Gradient) == 4 * sizeof(float), "a Gradient is stored as one vector of four floats");

// Gradients of one grid column (x, 0..n - 1, z): `prev` and `next` are the
// same column in the planes x - 1 and x + 1, `mid` the column itself, whose
// neighbours along z lie one stride away and along y one element away.

void gradient_run(const float* prev, const float* mid, const float* next, size_t stride, uint32_t n,
                  Gradient* out)
{
    const float* zm = mid - stride;
    const float* zp = mid + stride;
    uint32_t y = 0;
#if defined(__SSE2__)
    // Four voxels at once with the same IEEE single-precision operations in
    // the same order as gradient_of (sqrtps and divps round exactly like their
    // scalar forms; len is never NaN, so maxps picks what std::max picks).
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 k = _mm_set1_ps(1.0f / 4095.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 least = _mm_set1_ps(0.001f);
    for (; y + 4 <= n; y += 4) {
        const __m128 gx = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(next + y), _mm_loadu_ps(prev + y)), half);
        const __m128 gy = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(mid + y + 1), _mm_loadu_ps(mid + y - 1)), half);
        const __m128 gz = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(zp + y), _mm_loadu_ps(zm + y)), half);
        const __m128 len =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy)), _mm_mul_ps(gz, gz)));
        const __m128 s = _mm_div_ps(one, _mm_max_ps(len, least));
        __m128 r0 = _mm_mul_ps(gx, s), r1 = _mm_mul_ps(gy, s), r2 = _mm_mul_ps(gz, s),
               r3 = _mm_mul_ps(len, k);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(reinterpret_cast<float*>(out + y), r0);
        _mm_storeu_ps(reinterpret_cast<float*>(out + y + 1), r1);
        _mm_storeu_ps(reinterpret_cast<float*>(out + y + 2), r2);
        _mm_storeu_ps(reinterpret_cast<float*>(out + y + 3), r3);
    }
#endif
    for (; y < n; ++y) {
        const float* c = mid + y;
        out[y] = gradient_of((next[y] - prev[y]) * 0.5f, (c[1] - c[-1]) * 0.5f, (zp[y] - zm[y]) * 0.5f);
    }
}

// Fills the occupancy map and the ranges (bx * bz * by blocks, mipmap order)
// in one pass over the voxels: a block is occupied when one of its own
// voxels has a density; each row of y is merged into the (at most four)
// blocks whose x and z spans, own voxels and next layer, hold it.
void fill_block_tables(const VoxelWord* grid, uint32_t* map, DensityRange* ranges, uint32_t bx, uint32_t by,
                       uint32_t bz)
{
    const size_t blocks = static_cast<size_t>(bx) * by * bz;
    std::fill(ranges, ranges + blocks, DensityRange{0xffff, 0});
    std::vector<DensityRange> row(by);
    for (uint32_t x = 0; x < dim_x; ++x)
        for (uint32_t z = 0; z < dim_z; ++z) {
            const size_t base = voxel_index(x, 0, z);
            for (uint32_t k = 0; k < by; ++k) {
                const uint32_t y0 = block_start(k);
                const uint32_t y1 = std::min(y0 + BRICK_EDGE, dim_y);  // a brick's span
                uint32_t lo = 0xffff, hi = 0, own = 0;
                for (uint32_t y = y0; y < y1; ++y) {
                    const uint32_t d = voxel_density(load_voxel(grid, base + y));
                    lo = std::min(lo, d);
                    hi = std::max(hi, d);
                    if (y < y0 + BLOCK_EDGE) own |= d;
                }
                row[k] = DensityRange{static_cast<uint16_t>(lo), static_cast<uint16_t>(hi)};
                if (own != 0) map[mipmap_index(x, y0, z)] = 1;
            }
            // Block kx spans its own voxels and the next layer: a coordinate
            // that starts a block is also the next layer of the block before.
            const uint32_t kx0 = within_block(x) == 0 && x > 0 ? block_of(x) - 1 : block_of(x);
            const uint32_t kz0 = within_block(z) == 0 && z > 0 ? block_of(z) - 1 : block_of(z);
            for (uint32_t kx = kx0; kx <= block_of(x); ++kx)
                for (uint32_t kz = kz0; kz <= block_of(z); ++kz) {
                    DensityRange* line = ranges + (static_cast<size_t>(kx) * bz + kz) * by;
                    for (uint32_t k = 0; k < by; ++k) {
                        line[k].lo = std::min(line[k].lo, row[k].lo);
                        line[k].hi = std::max(line[k].hi, row[k].hi);
                    }
                }
        }
}

}  // namespace

bool per_voxel_count(size_t element_size, size_t* count)
{
    size_t n = 0;
    size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(dim_x), static_cast<size_t>(dim_y), &n) ||
        __builtin_mul_overflow(n, static_cast<size_t>(dim_z), &n) ||
        __builtin_mul_overflow(n, element_size, &bytes) || bytes > static_cast<size_t>(PTRDIFF_MAX))
        return false;
    *count = n;
    return true;
}

void compute_gradients()
{
    DataWriteScope write{TracedData::derived};
    size_t n = 0;
    Gradient* g = nullptr;
    if (per_voxel_count(sizeof(Gradient), &n))
        g = gradient_storage(n);
    else
        release_gradients();
    if (!g) cleanup_and_exit(1, "out of mem!");

    if (n != 0) {
        const uint32_t dx = dim_x, dy = dim_y, dz = dim_z;
        AirPaddedPlanes planes(dy, dz);
        if (!planes.ok()) {
            delete[] g;
            cleanup_and_exit(1, "out of mem!");
        }
        planes.start(volume, dx);
        for (uint32_t x = 0; x < dx; ++x) {
            planes.advance(volume, x, dx);
            for (uint32_t z = 0; z < dz; ++z)
                gradient_run(planes.row(planes.prev(), z), planes.row(planes.cur(), z),
                             planes.row(planes.next(), z), planes.stride(), dy, g + voxel_index(x, 0, z));
        }
    }
    built_gradients = g;
    shown_gradients = g;
    gradient_slots = n;
    std::printf("calculated gradients\n");
}

void build_mipmap()
{
    DataWriteScope write{TracedData::derived};
    const uint32_t bx = blocks_along(dim_x);
    const uint32_t by = blocks_along(dim_y);
    const uint32_t bz = blocks_along(dim_z);
    std::printf("%d,%d,%d vs. %d,%d,%d\n", dim_x, dim_y, dim_z, bx, by, bz);

    release_mipmap();
    // Block indices are 32-bit (mipmap_index), so larger maps cannot be used.
    uint64_t blocks = 0;
    const bool too_many =
        __builtin_mul_overflow(static_cast<uint64_t>(bx) * by, bz, &blocks) || blocks > UINT32_MAX;
    uint32_t* map = too_many ? nullptr : new (std::nothrow) uint32_t[blocks]();
    DensityRange* ranges = map ? new (std::nothrow) DensityRange[blocks] : nullptr;
    if (!ranges) {
        delete[] map;
        cleanup_and_exit(1, "MIP: out of mem!");
    }
    shown_blocks[0] = bx;
    shown_blocks[1] = by;
    shown_blocks[2] = bz;

    const VoxelWord* grid = volume;
    fill_block_tables(grid, map, ranges, bx, by, bz);
    build_compact_density(grid, dim_x, dim_y, dim_z);
    const size_t solid = static_cast<size_t>(std::count(map, map + blocks, 1u));
    const size_t air = blocks - solid;
    built_map = map;
    built_ranges = ranges;
    shown_map = map;
    shown_ranges = ranges;

    // A grid without voxels has no blocks: the share is 0/0 and printed as such.
    const float percentage = static_cast<float>(solid) * 100.0f / static_cast<float>(blocks);
    std::printf("the mipmap contains %d air and %d solid voxels\n\t(solid voxel percentage=%f%%)\n",
                static_cast<int>(air), static_cast<int>(solid), static_cast<double>(percentage));
    std::printf("mem usage: full-detail=%d KB, mipmap=%d KB\n", (dim_x * dim_y * 4u * dim_z) >> 10,
                (bx * by * 4u * bz) >> 10);
}

void set_aside_derived_data()
{
    DataWriteScope write{TracedData::derived};
    Gradient* old_spare = spare_gradients;
    spare_gradients = built_gradients;
    spare_slots = gradient_slots;
    built_gradients = nullptr;
    shown_gradients = nullptr;
    gradient_slots = 0;
    delete[] old_spare;
    release_mipmap();
}

void release_derived_data()
{
    DataWriteScope write{TracedData::derived};
    release_gradients();
    release_mipmap();
    release_compact_density();
}

void lend_gradients(DataWriteScope& scope, const Gradient* g)
{
    scope.writes(TracedData::derived);
    shown_gradients = g;
}

void lend_block_map(DataWriteScope& scope, const uint32_t* map, uint32_t bx, uint32_t by, uint32_t bz)
{
    scope.writes(TracedData::derived);
    shown_map = map;
    shown_blocks[0] = bx;
    shown_blocks[1] = by;
    shown_blocks[2] = bz;
}

void lend_block_ranges(DataWriteScope& scope, const DensityRange* ranges)
{
    scope.writes(TracedData::derived);
    shown_ranges = ranges;
}
