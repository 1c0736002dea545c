#include "render/core/pass_context.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <variant>

#include "common/frame.h"
#include "common/shell.h"
#include "common/tracing.h"
#include "render/core/trace_pool.h"
#include "volume/grid.h"

namespace {

template <class T>
struct value_of {
    using type = T;
};
template <class T>
struct value_of<std::atomic<T>> {
    using type = T;
};

std::atomic<uint32_t> last_context_id{0};

// The one cache of skip tables, with what they were built from.
struct SkipCache {
    SkipTables tables;
    GridStamp stamp;
    std::vector<float> opacities;
    uint64_t data_stamp = 0;
    bool built = false;

    const SkipTables& current(const GridView& g, bool compare_opacities)
    {
        const bool same_grid = built && stamp.matches(g);
        if (same_grid && (!compare_opacities && data_stamp == traced_data_stamp)) return tables;
        std::vector<float> now = opacity_snapshot();
        if (same_grid && same_opacities(now, opacities)) {
            data_stamp = traced_data_stamp;
            return tables;
        }
        // The workers may be reading the tables being replaced.
        join_trace_workers();
        tables.opacity =
            RuledBlocks(tf_colors && tf_opacity ? g : GridView{}, densities_with_opacity(), true);
        stamp = GridStamp::of(g);
        ++tables.build;
        opacities = std::move(now);
        data_stamp = traced_data_stamp;
        built = true;
        return tables;
    }
};

SkipCache skip_cache;

void copy3(float* to, const float* from)
{
    std::copy(from, from + 3, to);
}

}  // namespace

void SettingsSnapshot::take()
{
    const auto table = setting_table();
    bytes_.clear();
    offset_.resize(table.size());
    for (size_t r = 0; r < table.size(); ++r) {
        offset_[r] = bytes_.size();
        std::visit(
            [&](auto* target) {
                using V = typename value_of<std::remove_pointer_t<decltype(target)>>::type;
                for (size_t i = 0; i < table[r].count; ++i) {
                    V v;
                    if constexpr (std::is_same_v<V, std::remove_pointer_t<decltype(target)>>)
                        v = target[i];
                    else
                        v = target[i].load(std::memory_order_relaxed);
                    const auto* p = reinterpret_cast<const std::byte*>(&v);
                    bytes_.insert(bytes_.end(), p, p + sizeof(V));
                }
            },
            table[r].target);
    }
}

size_t SettingsSnapshot::offset_of(const void* address, size_t size) const
{
    const SettingEntry* e = find_setting(address);
    if (!e || offset_.empty()) cleanup_and_exit(1, "a renderer read a setting outside the settings table");
    const size_t row = static_cast<size_t>(e - setting_table().data());
    const std::byte* base =
        std::visit([](auto* t) { return reinterpret_cast<const std::byte*>(t); }, e->target);
    const size_t within = static_cast<size_t>(static_cast<const std::byte*>(address) - base);
    // Atomic and plain values of a type have the same size, so the element
    // index is the same in the table and in the copy.
    return offset_[row] + within / size * size;
}

bool PassContext::same_as(const PassContext& o) const
{
    const auto same_grid = [](const GridView& a, const GridView& b) {
        return a.voxels == b.voxels && a.gradients == b.gradients && a.mipmap == b.mipmap &&
               a.ranges == b.ranges && a.bricks.values == b.bricks.values &&
               std::equal(a.dim, a.dim + 3, b.dim);
    };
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
    c.settings.take();
    c.grid = current_grid(call.volume);
    c.colors = tf_colors;
    c.opacity = tf_opacity;
    c.skip = &skip_cache.current(c.grid, previous == nullptr);
    c.skip_build = c.skip->build;
    c.data_stamp = traced_data_stamp;
    if (previous && c.same_as(*previous))
        c.id = previous->id;
    else
        c.id = last_context_id.fetch_add(1, std::memory_order_relaxed) + 1;
    return c;
}
