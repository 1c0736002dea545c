// In-place edits of the grid's densities (plane and sphere cuts, the 3x3x3
// "Blur Data" smoothing) and the guard that keeps data actions from nesting.
// The edits rebuild nothing: their caller then runs rebuild_after_grid_edit
// (volume/volume_steps.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/shell.h"
#include "common/tracing.h"
#include "common/types.h"
#include "volume/grid.h"

// Blur Data and Blur Shadows pump the toolkit part-way through the grid, so a
// panel handler may run in the middle of them. A panel action that edits the
// grid or starts the shadow worker holds a DataActionGuard for its whole
// sequence and refuses to start when it cannot take one.
class DataActionGuard {
  public:
    DataActionGuard();  // takes the busy flag when no other action holds it
    ~DataActionGuard();
    DataActionGuard(const DataActionGuard&) = delete;
    DataActionGuard& operator=(const DataActionGuard&) = delete;
    bool acquired() const { return acquired_; }

  private:
    bool acquired_;
};

// True while a DataActionGuard is held or an edit is part-way through the grid.
bool data_action_running();
// True only while an edit is part-way through the grid (inside its pumps).
bool grid_edit_in_progress();

// Held by an edit of the grid's words for its whole run, so that a second
// edit reached from one of its pumps refuses to start. The panel uses
// DataActionGuard, not this. grid() opens the write itself: a
// DataWriteScope (the render workers joined, none starting until the edit
// ends, the data marked changed at its end) with the shadow worker stopped,
// since its stores carry the words it read.
class GridEditScope {
  public:
    GridEditScope();  // takes the edit flag when no other edit holds it
    ~GridEditScope();
    GridEditScope(const GridEditScope&) = delete;
    GridEditScope& operator=(const GridEditScope&) = delete;
    bool acquired() const { return acquired_; }
    // The grid to write (null before a load); only once acquired.
    VoxelWord* grid();

  private:
    bool acquired_;
    std::optional<DataWriteScope> write_;
};

// Sums of 3 x 3 x 3 neighbourhoods of a per-voxel 16-bit field (grid index
// order, current extents), one grid slice at a time. Integer sums do not
// depend on their grouping, so they are built from running sums along z, then
// y, then x; each field value is read three times per slice instead of 27.
class BoxSums {
  public:
    BoxSums();  // sized for the current extents; ok() false when memory runs out
    bool ok() const { return ok_; }
    // Prepares slice z, 2 <= z <= dim_z - 3.
    void load_slice(const uint16_t* field, uint32_t z);
    // Sum around voxel (x, y, z) of the loaded slice, 2 <= x <= dim_x - 3,
    // 2 <= y <= dim_y - 3.
    uint32_t at(uint32_t x, uint32_t y) const
    {
        const size_t i = static_cast<size_t>(x) * dy_ + y;
        return plane_[i - dy_] + plane_[i] + plane_[i + dy_];
    }
    uint32_t size_x() const { return dx_; }
    uint32_t size_y() const { return dy_; }
    uint32_t size_z() const { return dz_; }

  private:
    uint32_t dx_, dy_, dz_;
    bool ok_ = false;
    std::unique_ptr<uint32_t[]> plane_;  // sums over y and z, at x * dim_y + y
    std::unique_ptr<uint32_t[]> line_;   // sums over z of one x row
};

// A 16-bit field per voxel of the current grid with the box sums over it, as
// Blur Data and Blur Shadows use them; ends the program when memory runs out.
struct BlurScratch {
    BlurScratch();
    size_t count = 0;
    std::unique_ptr<uint16_t[]> field;  // made before the sums, so a field too big ends first
    BoxSums box;

    // Moves the bits `mask` of every word of `grid` (current extents), shifted
    // down by `shift`, into `field` and clears them in the grid. Pumps once per
    // slice, after showing `bar` at progress_scale * z / dim_z.
    void extract(VoxelWord* grid, uint32_t mask, int shift, ProgressBar bar, double progress_scale);

    // Calls before_slice(z) for every slice 2 <= z <= dim_z - 3 (extents as at
    // construction; a pump may run in before_slice), then, when the slice has an interior, mean(centre, m)
    // with the truncated 3 x 3 x 3 mean m of `field` around every interior
    // voxel of it, centre its grid index.
    template <typename BeforeSlice, typename Mean>
    void for_each_mean(BeforeSlice before_slice, Mean mean)
    {
        const uint32_t dx = box.size_x(), dy = box.size_y(), dz = box.size_z();
        // Written as z + 2 < dz so extents below 5 give an empty interior.
        for (uint32_t z = 2; z + 2 < dz; ++z) {
            before_slice(z);
            if (dx < 5 || dy < 5) continue;
            box.load_slice(field.get(), z);
            for (uint32_t x = 2; x + 2 < dx; ++x)
                for (uint32_t y = 2; y + 2 < dy; ++y) mean(voxel_index(x, y, z), box.at(x, y) / 27);
        }
    }
};

// Each edit writes through a GridEditScope. Each returns false, changing
// nothing, when called while another edit is part-way through the grid.

// Clears the density of every voxel whose centre c has normal . c + d < 0.
bool cut_volume_with_plane(const CutPlane& plane);
// side 3 clears the voxels whose centre lies inside the sphere, 4 those
// outside; other values clear nothing.
bool cut_volume_with_sphere(const CutSphere& sphere, int32_t side);
// Blur Data: replaces the field (w & mask) >> shift of every voxel by the
// truncated mean of its 3x3x3 neighbourhood (0 when below 500, and 0 within two
// layers of a face), rebuilding `histogram` from the interior means. Shows
// progress on ProgressBar::blur_data and pumps once per slice. The field must
// fit in 16 bits. Out of memory ends the program with status 1.
bool smooth_volume_field(uint32_t mask, int shift);
