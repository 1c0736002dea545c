// Sample and pixel rules of the two projections. The maximum intensity
// projection keeps the most opaque sample of a ray and stops once it is nearly
// opaque; the average projection sums every sample with some opacity and
// never stops early. Each rule comes in a walk form (nearest voxel or face
// crossing, fed by voxel_walk) and a march form (trilinear samples).
#pragma once

#include <cstdint>

#include "common/types.h"
#include "render/core/compositing.h"
#include "render/core/face_sample.h"
#include "render/core/lighting.h"
#include "render/core/march_cell.h"
#include "render/core/voxel_walk.h"
#include "render/projection/opacity_blocks.h"
#include "volume/grid.h"

// Opacity of a sample as the rules count it: an extrapolated trilinear blend
// just outside the grid may leave 0..1 (or a table may hold NaN), and a
// maximum or mean must stay a valid opacity. Values in 0..1 pass unchanged.
inline float held_opacity(float a)
{
    if (!(a >= 0.0f)) return 0.0f;
    return a > 1.0f ? 1.0f : a;
}

// A density index for the colour table, whatever the mean came to.
inline uint32_t table_index(float d)
{
    return density_index(d);
}

// Whether a sample of at most `bound` stays below the maximum kept so far.
// A blend of corners may exceed its largest corner by a few units in the
// last place, hence the margin.
inline bool below_maximum(float bound, float max_opacity)
{
    return bound < max_opacity * 0.99999f;
}

// Maximum intensity, walk form. Face samples blend the colour only for a
// sample that raises the maximum, since that is the only colour kept. With
// the highest opacity of every block, the walk passes the blocks that cannot
// raise the maximum any more.
template <bool Face>
struct MipWalkKernel {
    const GridView& grid;
    CellGroups groups{};  // the call's groups and block bounds; none: no block is passed
    float max_opacity = 0.0f;
    uint32_t max_density = 0;
    uint32_t max_color = 0;
    bool hit = false;
    int64_t first_t = 0;  // t of the first counted sample

    bool operator()(const VoxelWalk& w)
    {
        float a;
        uint32_t d = 0;
        if constexpr (Face) {
            SampleFields s;
            if (face_sample<SAMPLE_OPACITY>(w, grid, s) != FaceRefusal::none) return false;
            a = s.opacity;
        } else {
            d = walk_density(grid, w);
            a = load_opacity(grid.opacity, d);
        }
        if (!(a > 0.0f)) return false;
        if (!hit) {
            hit = true;
            first_t = w.t;
        }
        if (a > max_opacity) {
            max_opacity = a;
            if constexpr (Face) {
                SampleFields s{};
                face_sample<SAMPLE_COLOR>(w, grid, s);
                max_color = s.color;
            } else {
                max_density = d;
            }
        }
        return max_opacity >= ALPHA_CUTOFF;
    }

    bool passes_block(size_t block) const { return below_maximum(groups.block_highest(block), max_opacity); }

    bool hit_any() const { return hit; }

    uint32_t pixel(bool faint) const { return outcome_pixel<FaintProduct::single>(refined_outcome(), faint); }
    // The refinement colours a pixel as the preview does.
    RayComposite refined_outcome() const
    {
        if (!hit) return {};
        return {Face ? max_color : grid.colors[max_density], max_opacity, true};
    }
    uint32_t refined_pixel(bool faint) const { return pixel(faint); }
};

// Average, walk form: sums of opacity and density over the counted samples,
// the count starting at 1 so a ray of n samples divides by n + 1.
template <bool Face>
struct AvgWalkKernel {
    const GridView& grid;
    uint32_t sample_count = 1;
    float opacity_sum = 0.0f;
    float density_sum = 0.0f;
    bool counted = false;
    int64_t first_t = 0;

    bool operator()(const VoxelWalk& w)
    {
        float a;
        float d;
        if constexpr (Face) {
            SampleFields s;
            if (face_sample<SAMPLE_OPACITY | SAMPLE_DENSITY>(w, grid, s) != FaceRefusal::none) return false;
            a = s.opacity;
            d = s.density;
        } else {
            const uint32_t density = walk_density(grid, w);
            a = load_opacity(grid.opacity, density);
            d = static_cast<float>(density);
        }
        if (a > 0.0f) {
            if (!counted) {
                counted = true;
                first_t = w.t;
            }
            ++sample_count;
            opacity_sum += a;
            density_sum += d;
        }
        return false;
    }

    bool hit_any() const { return counted; }
    float mean_density() const { return density_sum / static_cast<float>(sample_count); }
    float mean_opacity() const { return opacity_sum / static_cast<float>(sample_count); }

    // Preview: the colour at the truncated mean density.
    uint32_t pixel(bool faint) const
    {
        if (!counted) return 0;
        return apply_faint_whisps<FaintProduct::single>(grid.colors[table_index(mean_density())],
                                                        mean_opacity(), faint);
    }

    // Refinement: the two entries around the mean, blended by its fraction.
    RayComposite refined_outcome() const
    {
        if (!counted) return {};
        const float mean = mean_density();
        const uint32_t i = table_index(mean);
        const uint32_t c0 = grid.colors[i];
        const uint32_t c1 = i <= 4094 ? grid.colors[i + 1] : grid.colors[i - 1];
        return {lerp_color(c0, c1, mean - static_cast<float>(i)), mean_opacity(), true};
    }
    uint32_t refined_pixel(bool faint) const
    {
        return outcome_pixel<FaintProduct::single>(refined_outcome(), faint);
    }
};

// Maximum intensity, march form. Only the position of the most opaque sample
// is kept; its colour is blended once, when the pixel is formed, by
// `color_at(p, i)` (the tables cannot change within a ray).
struct MipRule {
    float max_opacity = 0.0f;
    float max_p[3] = {0.0f, 0.0f, 0.0f};
    uint32_t max_i[3] = {0, 0, 0};
    bool hit = false;

    // False when the ray ends with this sample.
    template <class ColorAt>
    bool add(float a, const float* p, const uint32_t* i, ColorAt&&)
    {
        if (!(a > 0.0f)) return true;
        hit = true;
        if (a > max_opacity) {
            max_opacity = a;
            for (int k = 0; k < 3; ++k) max_p[k] = p[k], max_i[k] = i[k];
        }
        return !(max_opacity >= ALPHA_CUTOFF);
    }

    template <class ColorAt>
    RayComposite outcome(ColorAt&& color_at) const
    {
        if (!hit) return {};
        return {color_at(max_p, max_i), max_opacity, true};
    }
    template <class ColorAt>
    uint32_t pixel(ColorAt&& color_at, bool faint) const
    {
        return outcome_pixel<FaintProduct::single>(outcome(color_at), faint);
    }

    // Whether a sample of at most `bound` could change the ray.
    bool may_raise(float bound) const { return !below_maximum(bound, max_opacity); }
    // The march asks may_raise of each cell's highest corner too.
    static constexpr bool bounds_cells = true;
};

// Average, march form: the colours themselves are averaged, byte by byte.
struct AvgColorRule {
    uint32_t sample_count = 1;
    float opacity_sum = 0.0f;
    uint32_t red_sum = 0;
    uint32_t green_sum = 0;
    uint32_t blue_sum = 0;
    bool counted = false;

    template <class ColorAt>
    bool add(float a, const float* p, const uint32_t* i, ColorAt&& color_at)
    {
        if (!(a > 0.0f)) return true;
        counted = true;
        ++sample_count;
        opacity_sum += a;
        const uint32_t c = color_at(p, i);
        red_sum += c >> 16;
        green_sum += (c >> 8) & 0xff;
        blue_sum += c & 0xff;
        return true;
    }

    template <class ColorAt>
    RayComposite outcome(ColorAt&&) const
    {
        if (!counted) return {};
        const uint32_t c =
            ((red_sum / sample_count) << 16) | ((green_sum / sample_count) << 8) | (blue_sum / sample_count);
        return {c, opacity_sum / static_cast<float>(sample_count), true};
    }
    template <class ColorAt>
    uint32_t pixel(ColorAt&& color_at, bool faint) const
    {
        return outcome_pixel<FaintProduct::single>(outcome(color_at), faint);
    }

    // Every counting sample enters the means.
    bool may_raise(float) const { return true; }
    static constexpr bool bounds_cells = false;
};
