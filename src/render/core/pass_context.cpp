/*
 * Builds the context that renderers read in place of the globals, and keeps the single cache of
 * skip tables behind it. take_pass_context copies the camera and frame state, snapshots every
 * setting by walking the settings table, and gets the skip tables from skip_cache. The cache
 * rebuilds only when the grid stamp or the opacities' write stamp has moved, and it joins the
 * trace workers before replacing anything. Each table inside is built lazily on its first request
 * and counted in skip_tables_built. A context keeps the previous id when same_as finds no
 * difference; otherwise it takes a new id from a shared atomic counter.
 */
#include "render/core/pass_context.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <variant>

#include "common/frame.h"
#include "common/settings.h"
#include "common/shell.h"
#include "common/tracing.h"
#include "render/core/render_threads.h"
#include "render/core/walk_rules.h"
#include "volume/grid.h"

namespace {

// Maps a setting's storage type to its value type and strips std::atomic, so plain and atomic
// settings are sized and copied as the same value type.
template <class T>
struct value_of {
    using type = T;
};
template <class T>
struct value_of<std::atomic<T>> {
    using type = T;
};

// The first id handed out is 1, because the fetch_add result is incremented; 0 stays the id of a
// context never taken.
std::atomic<uint32_t> last_context_id{0};

}  // namespace

// The one cache of skip tables, with what they were built from.
struct SkipCache {
    SkipTables tables;
    GridStamp stamp;
    uint64_t opacity_stamp = 0;  // written_stamp(TracedData::tf_opacity) when built
    bool built = false;

    // Every write of the opacities ends a DataWriteScope that moves their
    // stamp, so the stamps alone tell whether the tables still hold.
    const SkipTables& current(const GridView& g)
    {
        // This is the fast path: when the grid stamp and the opacity stamp are both unchanged, the
        // existing tables are returned without joining the workers.
        const uint64_t opacities = written_stamp(TracedData::tf_opacity);
        if (built && stamp.matches(g) && opacity_stamp == opacities) return tables;
        // The workers may be reading the tables being replaced.
        join_trace_workers();
        // If either transfer-function table is null, the tables are built over an empty view. The
        // stamp below still records g, not this view.
        const GridView shown = tf_colors && tf_opacity ? g : GridView{};
        // The density ranges depend on the grid alone.
        if (!built || !stamp.matches(g) || shown.voxels != tables.grid_.voxels)
            tables.density_ranges_.reset();
        tables.grid_ = shown;
        // The opacities are copied afresh on every rebuild, because every derived table reads
        // opacities_.
        take_opacities(tables.opacities_);
        // Each lazily built table is dropped, so its next request builds it from the new grid and
        // opacities.
        tables.opacity_.reset();
        tables.cuberille_.reset();
        tables.projection_.reset();
        tables.isovalue_.clear();
        tables.air_room_.reset();
        // Moving build lets a context tell, through skip_build, that its tables were replaced,
        // even though skip still points at this same object.
        ++tables.build;
        stamp = GridStamp::of(g);
        opacity_stamp = opacities;
        built = true;
        return tables;
    }
};

namespace {

// There is one static cache, so every context's skip points at its tables member, and a single
// rebuild affects all of them.
SkipCache skip_cache;

void copy3(float* to, const float* from)
{
    std::copy(from, from + 3, to);
}

// Where each row of the settings table starts in a copy of its values, and
// the copy's size; the table's rows and counts never change.
struct SettingsLayout {
    std::vector<size_t> offset;
    size_t size = 0;
};

const SettingsLayout& settings_layout()
{
    // Computed once, on first use. Each row's offset is the running sum of sizeof(value) times
    // count. Example: a row of 3 floats followed by a row of 1 int32 gives offsets 0 and 12 and a
    // size of 16.
    static const SettingsLayout layout = [] {
        SettingsLayout l;
        for (const SettingEntry& e : setting_table()) {
            l.offset.push_back(l.size);
            l.size += std::visit(
                [&](auto* t) {
                    using V = typename value_of<std::remove_pointer_t<decltype(t)>>::type;
                    return sizeof(V) * e.count;
                },
                e.target);
        }
        return l;
    }();
    return layout;
}

}  // namespace

uint64_t skip_tables_built = 0;

const RuledBlocks& SkipTables::opacity() const
{
    if (!opacity_) {
        // When no opacities were taken, a null pointer is passed rather than the data() of an
        // empty vector.
        opacity_.emplace(grid_, densities_with_opacity(opacities_.empty() ? nullptr : opacities_.data()),
                         true);
        // The counter moves only on a real build, never when a cached table is returned.
        ++skip_tables_built;
    }
    return *opacity_;
}

const RuledBlocks& SkipTables::cuberille() const
{
    if (!cuberille_) {
        const auto stops = [this](uint32_t d) {
            // A density beyond the end of the opacity table counts as one no cuberille ray stops
            // in.
            return d < opacities_.size() && cuberille_hits(opacities_[d]);
        };
        cuberille_.emplace(grid_, density_flags(stops), true);
        ++skip_tables_built;
    }
    return *cuberille_;
}

const OpacityBlocks& SkipTables::projection() const
{
    if (!projection_) {
        // Density ranges reach the projection table through a callback, so they are built only if
        // it asks for them, and they survive rebuilds where only the opacities changed.
        projection_.emplace(grid_, opacities_, [this]() -> const DensityRanges& { return density_ranges(); });
        ++skip_tables_built;
    }
    return *projection_;
}

const DensityRanges& SkipTables::density_ranges() const
{
    if (!density_ranges_) density_ranges_.emplace(DensityRanges::of(grid_));
    return *density_ranges_;
}

const RuledBlocks& SkipTables::isovalue(uint32_t iso) const
{
    // A linear search is enough, since there are never more than ISOVALUE_TABLES entries.
    for (const auto& [at, table] : isovalue_)
        if (at == iso) return *table;
    // When the list is full, every table is discarded rather than one being evicted, and build
    // moves so that contexts holding any of them are taken afresh.
    if (isovalue_.size() >= ISOVALUE_TABLES) {
        // A context's rays may hold any of them.
        join_trace_workers();
        isovalue_.clear();
        ++build;
    }
    const auto stops = [iso](uint32_t d) { return isovalue_hits(d, iso); };
    // Each table is held through a unique_ptr, so when the vector grows only the pointers move and
    // every table keeps its address for the readers.
    isovalue_.emplace_back(iso, std::make_unique<const RuledBlocks>(grid_, density_flags(stops), true));
    ++skip_tables_built;
    return *isovalue_.back().second;
}

const std::vector<uint8_t>& SkipTables::air_room() const
{
    if (!air_room_) {
        // Without voxels the reach is an empty vector, and it still counts as built.
        air_room_.emplace(grid_.voxels ? block_rooms(grid_, grid_.mipmap) : std::vector<uint8_t>{});
        ++skip_tables_built;
    }
    return *air_room_;
}

void SettingsSnapshot::take(const SettingsSnapshot* previous)
{
    const auto table = setting_table();
    const SettingsLayout& layout = settings_layout();
    // Filled afresh at every take and copied out only when it differs.
    thread_local std::vector<std::byte> now;
    now.resize(layout.size);
    for (size_t r = 0; r < table.size(); ++r) {
        std::byte* out = now.data() + layout.offset[r];
        std::visit(
            [&](auto* target) {
                using V = typename value_of<std::remove_pointer_t<decltype(target)>>::type;
                for (size_t i = 0; i < table[r].count; ++i, out += sizeof(V)) {
                    V v;
                    // Plain settings are read directly and atomic ones with a relaxed load. memcpy
                    // places each value in the byte buffer with no alignment requirement.
                    if constexpr (std::is_same_v<V, std::remove_pointer_t<decltype(target)>>)
                        v = target[i];
                    else
                        v = target[i].load(std::memory_order_relaxed);
                    std::memcpy(out, &v, sizeof(V));
                }
            },
            table[r].target);
    }
    // The new bytes are compared with the previous copy. When they are equal, its allocation is
    // shared, which is what shares() later detects.
    if (previous && previous->bytes_ && *previous->bytes_ == now)
        bytes_ = previous->bytes_;
    else
        bytes_ = std::make_shared<const std::vector<std::byte>>(now);
}

size_t SettingsSnapshot::offset_of(const void* address, size_t size) const
{
    const SettingEntry* e = find_setting(address);
    // This is also fatal when take was never called, because bytes_ is then null.
    if (!e || !bytes_) cleanup_and_exit(1, "a renderer read a setting outside the settings table");
    const size_t row = static_cast<size_t>(e - setting_table().data());
    const std::byte* base =
        std::visit([](auto* t) { return reinterpret_cast<const std::byte*>(t); }, e->target);
    // within / size * size rounds down to the start of an element. Example: for a 4-byte setting
    // of count 3, asking for element 2 gives within 8, so the offset is the row's start plus 8.
    const size_t within = static_cast<size_t>(static_cast<const std::byte*>(address) - base);
    // Atomic and plain values of a type have the same size, so the element
    // index is the same in the table and in the copy.
    return settings_layout().offset[row] + within / size * size;
}

bool PassContext::same_as(const PassContext& o) const
{
    // Compares the views' pointers and dimensions, not the voxel contents they point at.
    const auto same_grid = [](const GridView& a, const GridView& b) {
        return a.voxels == b.voxels && a.gradients == b.gradients && a.mipmap == b.mipmap &&
               a.ranges == b.ranges && a.bricks.values == b.bricks.values &&
               std::equal(a.dim, a.dim + 3, b.dim);
    };
    // PassFrame has only 4-byte fields, so memcmp sees no padding. Bitwise comparison treats a NaN
    // as equal to itself and treats +0 and -0 as different.
    return std::memcmp(&frame, &o.frame, sizeof(PassFrame)) == 0 && settings == o.settings &&
           same_grid(grid, o.grid) && colors == o.colors && opacity == o.opacity &&
           data_stamp == o.data_stamp && skip == o.skip && skip_build == o.skip_build;
}

PassContext take_pass_context(const RenderCall& call, const PassContext* previous)
{
    PassContext c;
    PassFrame& f = c.frame;
    copy3(f.pos, call.camera.pos);
    copy3(f.forward, call.camera.forward);
    copy3(f.up, call.camera.up);
    copy3(f.strafe, call.camera.strafe);
    f.pixel_step = pixel_step;
    f.half_width = half_width;
    f.half_height = half_height;
    copy3(f.view_dir, view_dir);
    copy3(f.half_vector, half_vector);
    f.width = call.image->width;
    f.height = call.image->height;
    f.generation = buffer_generation;
    first_pixel_dir(call.camera, f.first_dir);
    pixel_spacing_step(call.camera.strafe, 1.0f, f.col);
    pixel_spacing_step(call.camera.up, 1.0f, f.down);
    // The settings copy is shared with the previous one here whenever the values match, whether or
    // not the rest of the context matches.
    c.settings.take(previous ? &previous->settings : nullptr);
    c.grid = current_grid(call.volume);
    c.colors = tf_colors;
    c.opacity = tf_opacity;
    // current can join the trace workers and rebuild the tables when a stamp has moved.
    c.skip = &skip_cache.current(c.grid);
    // skip_build is read after current, so it records the build this context will actually read.
    c.skip_build = c.skip->build;
    c.data_stamp = traced_data_stamp;
    // A full match keeps the previous id. Any difference, including a rebuild of the skip tables,
    // takes a new id from the counter.
    if (previous && c.same_as(*previous))
        c.id = previous->id;
    else
        c.id = last_context_id.fetch_add(1, std::memory_order_relaxed) + 1;
    return c;
}
