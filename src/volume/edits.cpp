/*
 * Edits the loaded grid's words in place, each edit under a GridEditScope. The plane and sphere
 * cuts clear the density bits of selected voxels. The smoothing pass moves a bit field out into a
 * BlurScratch copy, then writes back truncated 3x3x3 means that BoxSums builds slice by slice. Two
 * file-level flags refuse a second edit or data action started from a progress pump while one is
 * running. An edit acquires its scope first, then calls grid(), which opens the write and stops
 * the occlusion thread before any word changes.
 */
#include "volume/edits.h"

#include <cstdio>
#include <memory>
#include <new>

#include "common/shell.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/occlusion.h"

namespace {
// Sets count through the reference before allocating. A count that cannot be represented leaves
// field null and ends the program, as does a failed allocation. The huge-page advice comes before
// the first write.
std::unique_ptr<uint16_t[]> new_voxel_field(size_t& count)
{
    std::unique_ptr<uint16_t[]> field;
    if (per_voxel_count(sizeof(uint16_t), &count)) field.reset(new (std::nothrow) uint16_t[count]);
    if (!field) cleanup_and_exit(1, "out of mem");
    advise_huge_pages(field.get(), count * sizeof(uint16_t));
    return field;
}
}  // namespace

// field is declared before box, so the voxel copy is allocated, or the program ends, before
// BoxSums asks for its buffers.
BlurScratch::BlurScratch() : field(new_voxel_field(count))
{
    if (!box.ok()) cleanup_and_exit(1, "out of mem");
}

namespace {

bool action_held = false;
bool edit_held = false;

// Test-and-set: true only for the caller that finds the flag clear. A nested guard or scope gets
// false and leaves the flag to its holder, whose destructor alone clears it.
bool take(bool& flag)
{
    if (flag) return false;
    flag = true;
    return true;
}

void refuse_nested_edit()
{
    std::printf("grid edit refused: another data operation is still running\n");
}

template <typename Inside>
void clear_densities_where(VoxelWord* grid, Inside inside)
{
    // The loops run x, z, y from outer to inner, matching grid order, so the inner loop walks
    // consecutive words. Voxel (0,0,0) tests the centre (0.5, 0.5, 0.5).
    for (uint32_t x = 0; x < dim_x; ++x)
        for (uint32_t z = 0; z < dim_z; ++z)
            for (uint32_t y = 0; y < dim_y; ++y)
                if (inside(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                           static_cast<float>(z) + 0.5f)) {
                    const size_t i = voxel_index(x, y, z);
                    // Only the density bits are cleared; the rest of the word stays.
                    store_voxel(grid, i, load_voxel(grid, i) & ~DENSITY_MASK);
                }
}

}  // namespace

BoxSums::BoxSums() : dx_(dim_x), dy_(dim_y), dz_(dim_z)
{
    // Without an interior there is nothing to sum.
    if (dx_ < 5 || dy_ < 5 || dz_ < 5) {
        // ok_ is true with no buffers, and for_each_mean then never calls load_slice or at.
        ok_ = true;
        return;
    }
    plane_.reset(new (std::nothrow) uint32_t[static_cast<size_t>(dx_) * dy_]);
    line_.reset(new (std::nothrow) uint32_t[dy_]);
    ok_ = plane_ && line_;
}

void BoxSums::load_slice(const uint16_t* field, uint32_t z)
{
    // Rows x = 0 and dx-1 are never written; at reads them only for 2 <= x <= dx-3. The largest
    // sum, 27 * 65535 = 1769445, fits in 32 bits.
    for (uint32_t x = 1; x + 1 < dx_; ++x) {
        const uint16_t* mid = field + (static_cast<size_t>(x) * dz_ + z) * dy_;
        // below and above are slices z-1 and z+1 of the same x row, so line[y] sums three z.
        const uint16_t* below = mid - dy_;
        const uint16_t* above = mid + dy_;
        uint32_t* line = line_.get();
        for (uint32_t y = 0; y < dy_; ++y) line[y] = uint32_t{below[y]} + mid[y] + above[y];
        uint32_t* row = plane_.get() + static_cast<size_t>(x) * dy_;
        for (uint32_t y = 1; y + 1 < dy_; ++y) row[y] = line[y - 1] + line[y] + line[y + 1];
    }
}

void BlurScratch::extract(VoxelWord* grid, uint32_t mask, int shift, ProgressBar bar, double progress_scale)
{
    const uint32_t dx = box.size_x(), dy = box.size_y(), dz = box.size_z();
    uint16_t* const out = field.get();
    for (uint32_t z = 0; z < dz; ++z) {
        set_progress(bar, progress_scale * z / dz);
        gui_pump();
        for (uint32_t x = 0; x < dx; ++x) {
            const size_t row = voxel_index(x, 0, z);
            for (uint32_t y = 0; y < dy; ++y) {
                const VoxelWord w = load_voxel(grid, row + y);
                // The bits are cleared as they are copied, so a mean ORed in later lands in an
                // empty field. Voxels that get no mean keep 0.
                out[row + y] = static_cast<uint16_t>((w & mask) >> shift);
                store_voxel(grid, row + y, w & ~mask);
            }
        }
    }
}

DataActionGuard::DataActionGuard() : acquired_(take(action_held)) {}
DataActionGuard::~DataActionGuard()
{
    if (acquired_) action_held = false;
}

GridEditScope::GridEditScope() : acquired_(take(edit_held)) {}
GridEditScope::~GridEditScope()
{
    // The data are marked changed before another edit may start.
    write_.reset();
    if (acquired_) edit_held = false;
}

VoxelWord* GridEditScope::grid()
{
    if (!acquired_) cleanup_and_exit(1, "a grid edit wrote without holding the edit");
    if (!write_) {
        // Opened on the first call only, and later calls reuse it. The occlusion thread stops
        // after the write opens and before the words are handed out.
        write_.emplace({TracedData::grid});
        stop_occlusion_thread();
    }
    return writable_grid(*write_);
}

bool data_action_running()
{
    return action_held || edit_held;
}
bool grid_edit_in_progress()
{
    return edit_held;
}

bool cut_volume_with_plane(const CutPlane& plane)
{
    GridEditScope scope;
    if (!scope.acquired()) {
        refuse_nested_edit();
        return false;
    }
    const float nx = plane.normal[0], ny = plane.normal[1], nz = plane.normal[2], d = plane.d;
    clear_densities_where(scope.grid(), [=](float cx, float cy, float cz) {
        // The additions run in the written order. Float addition is not associative, so regrouping
        // can move centres near the plane to its other side.
        return ((nx * cx + ny * cy) + d) + nz * cz < 0.0f;
    });
    return true;
}

bool cut_volume_with_sphere(const CutSphere& sphere, int32_t side)
{
    GridEditScope scope;
    if (!scope.acquired()) {
        refuse_nested_edit();
        return false;
    }
    // This returns before grid(), so no write opens and the data are not marked changed.
    if (side != 3 && side != 4) return true;
    const float sx = sphere.center[0], sy = sphere.center[1], sz = sphere.center[2], r2 = sphere.radius_sq;
    const bool inside = side == 3;
    clear_densities_where(scope.grid(), [=](float cx, float cy, float cz) {
        const float dx = cx - sx, dy = cy - sy, dz = cz - sz;
        const float q = ((dx * dx + dy * dy) + dz * dz) - r2;
        // Centres exactly on the sphere (q == 0) are cleared by neither side.
        return inside ? q < 0.0f : q > 0.0f;
    });
    return true;
}

bool smooth_volume_field(uint32_t mask, int shift)
{
    GridEditScope scope;
    if (!scope.acquired()) {
        refuse_nested_edit();
        return false;
    }
    // The copy holds 16-bit values and the histogram has 4096 bins.
    if (shift < 0 || shift > 31 || (mask >> shift) > 0xffff) {
        std::printf("smooth data refused: field 0x%x >> %d is wider than 16 bits\n", mask, shift);
        return false;
    }
    // Extraction reports progress 0 to 0.2, and the means run from 0.2 to 0.8.
    VoxelWord* const grid = scope.grid();
    BlurScratch scratch;
    scratch.extract(grid, mask, shift, ProgressBar::blur_data, 0.2);

    // Only interior means are counted, so the two-voxel border adds no samples.
    for (uint32_t& bin : histogram) bin = 0;
    const uint32_t dz = scratch.box.size_z();
    scratch.for_each_mean(
        [&](uint32_t z) {
            set_progress(ProgressBar::blur_data, 0.2 + 0.6 * z / dz);
            gui_pump();
        },
        [&](size_t centre, uint32_t mean) {
            if (mean < TF_SIZE) ++histogram[mean];
            // Means below 500 stay 0. For example, 26 neighbours of 600 and one of 0 sum to 15600,
            // and the truncated mean 577 is written back.
            if (mean >= 500) store_voxel(grid, centre, load_voxel(grid, centre) | (mean << shift));
        });
    std::printf("smooth data finished\n");
    return true;
}
