// Rows of a surface refinement traced ahead of the row loop, in narrow
// columns, so that neighbouring rays follow each other through the grid while
// their cells are still in the cache (a whole row of rays spans the grid and
// leaves nothing there for the next row). The loop then takes each pixel's
// word when it gets there, checking that its ray has the direction and the
// inputs the word was traced with; otherwise the ray is traced then.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/frame.h"
#include "common/settings.h"
#include "render/core/ray.h"
#include "render/core/voxel_walk.h"
#include "volume/grid.h"

constexpr uint32_t BAND_ROWS = 8;
constexpr uint32_t BAND_COLUMNS = 8;

// Everything a ray of the pass reads besides the grid's and the transfer
// function's contents (whose edits request a redraw, which stops the pass
// before another pixel is written), as bits. A word traced ahead is used only
// while these are as they were when it was traced.
class RayInputs {
  public:
    static RayInputs current(const GridView& g)
    {
        RayInputs in;
        in.add(g.voxels);
        in.add(g.gradients);
        in.add(g.mipmap);
        for (const uint32_t d : g.dim) in.add(d);
        in.add(g.blocks_y);
        in.add(g.blocks_z);
        in.add(tf_colors);
        in.add(tf_opacity);
        for (const float v : half_vector) in.add(v);
        for (const float v : light_dir) in.add(v);
        in.add(ambient_factor);
        in.add(diffuse_factor);
        in.add(specular_factor);
        in.add(phong_exponent);
        in.add(light_color);
        in.add(use_occlusion);
        in.add(faint_whisps);
        in.add(sample_distance);
        in.add(max_ray_steps);
        in.add(static_cast<uint32_t>(interpolation));
        in.add(rbs_gradient_dependency);
        in.add(rbs_modified_classification);
        in.add(rbs_alpha_correction);
        in.add(isovalue.load(std::memory_order_relaxed));
        in.add(ics_thickness);
        in.add(ics_alpha_correction);
        in.add(ics_modified_classification);
        for (int k = 0; k < EXTRA_SURFACES; ++k) {
            in.add(extra_surface_enabled[k]);
            in.add(extra_surface_isovalue[k]);
            in.add(extra_surface_thickness[k]);
        }
        return in;
    }
    bool operator==(const RayInputs& o) const { return n_ == o.n_ && std::equal(w_, w_ + n_, o.w_); }

  private:
    static constexpr int CAPACITY = 64;
    uint32_t w_[CAPACITY] = {};
    int n_ = 0;

    template <class T>
    void add(T v)
    {
        static_assert(sizeof(T) % 4 == 0 && sizeof(T) <= 8);
        uint32_t parts[sizeof(T) / 4];
        std::memcpy(parts, &v, sizeof(T));
        for (const uint32_t p : parts) w_[n_++] = p;
    }
};

struct RayBand {
    uint32_t first = 0;
    uint32_t rows = 0;
    uint32_t width = 0;
    RayInputs inputs;
    std::vector<float> dirs;
    std::vector<uint32_t> words;
    std::vector<uint8_t> traced;  // 0: not wanted when the band was traced

    bool holds(uint32_t y, uint32_t w) const { return w == width && y >= first && y - first < rows; }

    // Rows y.. of an image w x h, row y starting at direction `dir` and
    // stepping as the row loop steps; only the pixels `wanted` are traced.
    template <class Trace, class Wanted>
    void trace(const Camera& cam, uint32_t y, uint32_t w, uint32_t h, const float* dir, const RayInputs& in,
               Trace&& one, Wanted&& wanted)
    {
        inputs = in;
        float col[3];
        float down[3];
        pixel_spacing_step(cam.strafe, 1.0f, col);
        pixel_spacing_step(cam.up, 1.0f, down);
        first = y;
        width = w;
        rows = h - y < BAND_ROWS ? h - y : BAND_ROWS;
        dirs.resize(static_cast<size_t>(rows) * w * 3);
        words.resize(static_cast<size_t>(rows) * w);
        traced.assign(static_cast<size_t>(rows) * w, 0);
        float row[3] = {dir[0], dir[1], dir[2]};
        for (uint32_t r = 0; r < rows; ++r) {
            float d[3] = {row[0], row[1], row[2]};
            for (uint32_t x = 0; x < w; ++x, add3(d, col))
                std::copy(d, d + 3, dirs.begin() + (static_cast<size_t>(r) * w + x) * 3);
            row[0] = row[0] + down[0];
            row[1] = row[1] + down[1];
            row[2] = row[2] + down[2];
        }
        for (uint32_t x0 = 0; x0 < w; x0 += BAND_COLUMNS)
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t x = x0; x < w && x < x0 + BAND_COLUMNS; ++x) {
                    const size_t at = static_cast<size_t>(r) * w + x;
                    if (!wanted(x, y + r)) continue;
                    words[at] = one(dirs.data() + at * 3);
                    traced[at] = 1;
                }
    }

    template <class Trace>
    uint32_t word(uint32_t x, uint32_t y, const float* dir, const RayInputs& in, Trace&& one) const
    {
        if (holds(y, width) && x < width && in == inputs) {
            const size_t at = static_cast<size_t>(y - first) * width + x;
            const float* d = dirs.data() + at * 3;
            if (traced[at] && d[0] == dir[0] && d[1] == dir[1] && d[2] == dir[2]) return words[at];
        }
        return one(dir);
    }

    // The word of pixel (x, y) of call's image, whose ray has direction dir:
    // at the start of a row not held with the current inputs, the band from
    // there is traced first.
    template <class Trace, class Wanted>
    uint32_t cast(const RenderCall& call, uint32_t x, uint32_t y, const float* dir, Trace&& one,
                  Wanted&& wanted)
    {
        const RenderImage& img = *call.image;
        const RayInputs in = RayInputs::current(current_grid(call.volume));
        if (x == 0 && (!holds(y, img.width) || !(inputs == in)))
            trace(call.camera, y, img.width, img.height, dir, in, one, wanted);
        return word(x, y, dir, in, one);
    }
};
