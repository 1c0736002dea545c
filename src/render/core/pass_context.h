// Everything the rays of a refinement read besides the contents of the grid,
// its derived data and the transfer-function tables: the camera, the frame
// state, every setting of the settings table, the grid view and the skip
// tables of this grid and transfer function. The row loop takes one at the
// start of a pass and again after every pump; kernels read it (or a mode's
// own record built from it once per context), never the globals, so rays
// can be traced on other threads while a pump changes the globals.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "common/types.h"
#include "render/core/block_rules.h"
#include "render/core/ray.h"
#include "render/core/voxel_walk.h"
#include "render/projection/opacity_blocks.h"

// Every value of every setting, copied by walking the settings table, so a
// setting added to the table is part of every context without more code.
class SettingsSnapshot {
  public:
    // Takes every value now. When every value equals `previous`'s, the copy
    // is shared with it: a pump that changed no setting allocates nothing.
    void take(const SettingsSnapshot* previous = nullptr);

    // The value the setting at `setting` (a global of the table) had when
    // taken. Looks the setting up by address: build a mode's record from
    // these once per context, not per ray.
    template <class T>
    T get(const T& setting) const
    {
        static_assert(std::is_arithmetic_v<T>);
        T v{};
        std::memcpy(&v, bytes_->data() + offset_of(&setting, sizeof(T)), sizeof(T));
        return v;
    }
    template <class T>
    T get(const std::atomic<T>& setting) const
    {
        T v{};
        std::memcpy(&v, bytes_->data() + offset_of(&setting, sizeof(T)), sizeof(T));
        return v;
    }

    size_t size() const { return bytes_ ? bytes_->size() : 0; }
    bool operator==(const SettingsSnapshot& o) const
    {
        return bytes_ == o.bytes_ || (bytes_ && o.bytes_ && *bytes_ == *o.bytes_);
    }
    // Whether the two hold one shared copy (the later one was taken with
    // nothing changed).
    bool shares(const SettingsSnapshot& o) const { return bytes_ && bytes_ == o.bytes_; }

  private:
    // Where value `address` lies in the copy; a fatal error for an address
    // the table does not hold, as a kernel must not read a setting outside it.
    size_t offset_of(const void* address, size_t size) const;

    // Never written once taken, so contexts may share it.
    std::shared_ptr<const std::vector<std::byte>> bytes_;
};

// Frame state the rays read, all 4-byte fields, compared bit for bit.
struct PassFrame {
    float pos[3];
    float forward[3];
    float up[3];
    float strafe[3];
    float pixel_step;
    float half_width;
    float half_height;
    float view_dir[3];
    float half_vector[3];
    uint32_t width;
    uint32_t height;
    uint32_t generation;  // buffer_generation
    // Direction of pixel (0, 0) and the steps of one column and one row, as
    // the row loop forms them.
    float first_dir[3];
    float col[3];
    float down[3];
};

// The skip tables of one grid and one transfer function's opacities, all
// kept in one place, with the first-hit maps of the isovalues asked for and
// the reach of the grid's air. Each is built on the main thread the first
// time a mode asks for it (in the record it builds for a context, before
// that context's workers start). A table once built stays
// where it is, unchanged, so workers may read one while a render nested in a
// pump builds another. All are dropped together, the workers joined first,
// when the grid, its block map or the opacities change.
class SkipTables {
  public:
    // Blocks holding no density of opacity other than 0 crossed like air,
    // with the reach of their empty regions.
    const RuledBlocks& opacity() const;
    // Blocks holding no density a cuberille ray stops in, with their reach.
    const RuledBlocks& cuberille() const;
    // The projections' block map by opacity and their cell groups.
    const OpacityBlocks& projection() const;
    // The densities of the grid's groups of cells behind projection(). They
    // do not depend on the opacities, so they stay when only those change.
    const DensityRanges& density_ranges() const;
    // Blocks holding no density at or above `iso`, which no first-hit ray
    // stops in, with their reach. One table per isovalue asked for; past
    // ISOVALUE_TABLES of them all are dropped (the workers joined first) and
    // `build` moves on, so every context holding one is taken afresh.
    const RuledBlocks& isovalue(uint32_t iso) const;
    // The reach of the empty regions of the grid's own block map (air).
    const std::vector<uint8_t>& air_room() const;
    static constexpr size_t ISOVALUE_TABLES = 8;

    mutable uint64_t build = 0;  // counts the rebuilds, so a context can tell them apart

  private:
    friend struct SkipCache;

    GridView grid_{};  // no voxels: no transfer function, nothing to build
    std::vector<float> opacities_;
    mutable std::optional<RuledBlocks> opacity_;
    mutable std::optional<RuledBlocks> cuberille_;
    mutable std::optional<OpacityBlocks> projection_;
    mutable std::optional<DensityRanges> density_ranges_;
    // Never moved once made: the workers of a context may read one while a
    // render nested in a pump adds another.
    mutable std::vector<std::pair<uint32_t, std::unique_ptr<const RuledBlocks>>> isovalue_;
    mutable std::optional<std::vector<uint8_t>> air_room_;
};

// Tables of any kind built so far (all threads' renders together).
extern uint64_t skip_tables_built;

struct PassContext {
    // Equal ids: equal contexts. A new id is taken only when something
    // differs from the context before it.
    uint32_t id = 0;
    PassFrame frame{};
    SettingsSnapshot settings;
    GridView grid{};  // current_grid(call.volume)
    const uint32_t* colors = nullptr;
    const float* opacity = nullptr;
    uint64_t data_stamp = 0;  // traced_data_stamp
    const SkipTables* skip = nullptr;
    uint64_t skip_build = 0;  // which build of the skip tables `skip` holds

    Camera camera() const { return {frame.pos, frame.forward, frame.up, frame.strafe}; }
    // Whether the two describe the same rays (ids aside).
    bool same_as(const PassContext& o) const;
};

// Takes the context of call now. `previous` (null at the start of a pass):
// the context before, whose id and copy of the settings are kept when nothing
// differs. The skip tables are dropped, to be built again as modes ask, only
// when the grid or its block map differ from what they were built from or a
// DataWriteScope wrote the opacities since (their stamp moved).
PassContext take_pass_context(const RenderCall& call, const PassContext* previous);
