// The row loop of every refinement: full-resolution rays, with the toolkit and
// the input pumped from inside the loop so the program stays responsive. Any
// pump may resize the window, export, cut or blur the data or change a
// setting, so after every pump the loop tests for a stop before another ray is
// cast, and the cast reads the image record afresh for every pixel.
#pragma once

#include <cstdint>

#include "common/frame.h"
#include "common/shell.h"
#include "render/core/preview.h"
#include "render/core/ray.h"
#include "volume/grid.h"

enum class PumpRows { odd, every };

struct RefinePolicy {
    PumpRows rows;              // which row starts pump, poll input, show progress and test
    bool pump_pixels;           // also pump, poll and test (no progress) at every pixel with x & 7 == 0
    bool stop_on_colorsel;      // the stop test also fires on colorsel_open
    bool pixel_stop_ends_pass;  // a stop at a pixel runs on_stop at once, instead of leaving the
                                // row for the next row start's pump and test
    bool recast_only;           // cast only needs_recast pixels, keep the preview's others
    void (*on_stop)(const RenderCall& call);  // stop action; null: nothing
    void (*on_end)(const RenderCall& call);   // end step after the last row; null: nothing
};

// Refinements of modes 4, 6 and 10 recast column 0 and the pixels off the
// preview grid that the preview did not cast.
inline bool needs_recast(const RenderImage& img, uint32_t x, uint32_t y)
{
    const uint32_t mask = static_cast<uint32_t>(preview_grid) - 1u;
    if (x == 0) return true;
    if (((x & mask) | (y & mask)) == 0) return false;
    return img.flags[static_cast<size_t>(y) * img.width + x] == 0;
}

// Frame state (main thread): refinement passes that left pixels uncast, by a
// stop or by a row left at a pixel stop whose cause was gone by the next test.
// A caller that needs a complete image (Render to File) compares it before
// and after its refinement, whatever mode ran.
extern uint32_t refinements_cut_short;

// Pumps run by refinements so far (main thread): poll points where the
// toolkits ran. A ray cast after it changed may find any table or setting
// changed; one cast after an unchanged count finds them as the ray before it
// did.
inline uint64_t refine_pumps = 0;

// Sets width * height words of colour and depth to 0, from the current fields.
void clear_color_and_depth(RenderImage& img);

namespace refine_detail {

// Whether the pass stops here: a redraw request, the open colour dialog when
// the policy says so, or a buffer replaced since the pass began (main thread).
bool stop_requested(const RefinePolicy& policy, uint32_t generation);

// A poll point: the toolkits run only when input or a toolkit timer is due,
// so a point where nothing happened costs next to nothing. The stop test
// after it runs at every point all the same.
inline void poll_point()
{
    if (!input_poll_due()) return;
    ++refine_pumps;
    gui_pump();
    handle_sdl_input();
}

}  // namespace refine_detail

// Runs the rows. `cast(x, y, dir)` casts the ray of pixel (x, y) with direction
// `dir` (float[3], read only) and writes the pixel through call.image, whose
// fields it reads at every pixel. After on_stop or on_end nothing more is cast.
// Returns true when the pass ran to its end step, false when it stopped.
template <class Cast>
bool refine_rows(const RenderCall& call, const RefinePolicy& policy, Cast&& cast)
{
    using refine_detail::poll_point;
    using refine_detail::stop_requested;
    RenderImage& img = *call.image;
    const uint32_t generation = buffer_generation;
    float dir[3];
    float col[3];
    float down[3];
    first_pixel_dir(call.camera, dir);
    pixel_spacing_step(call.camera.strafe, 1.0f, col);
    pixel_spacing_step(call.camera.up, 1.0f, down);

    // A load inside a pump frees the grid the pass was called with; a stop
    // action that draws from the program's grid draws from the one there is
    // now.
    const bool program_grid = call.volume == volume;
    const auto stop = [&] {
        ++refinements_cut_short;
        if (policy.on_stop) {
            RenderCall now = call;
            if (program_grid) now.volume = volume;
            policy.on_stop(now);
        }
        return false;
    };
    bool row_left = false;
    for (uint32_t y = 0; y < img.height; ++y) {
        const float row[3] = {dir[0], dir[1], dir[2]};
        if (policy.rows == PumpRows::every || (y & 1u) != 0) {
            poll_point();
            set_progress(ProgressBar::render, static_cast<double>(y) / static_cast<double>(img.height));
            if (stop_requested(policy, generation)) return stop();
        }
        for (uint32_t x = 0; x < img.width; ++x) {
            if (policy.pump_pixels && (x & 7u) == 0) {
                poll_point();
                if (stop_requested(policy, generation)) {
                    if (policy.pixel_stop_ends_pass || buffer_generation != generation) return stop();
                    row_left = true;
                    break;
                }
            }
            if (!policy.recast_only || needs_recast(img, x, y)) cast(x, y, static_cast<const float*>(dir));
            add3(dir, col);
        }
        dir[0] = row[0] + down[0];
        dir[1] = row[1] + down[1];
        dir[2] = row[2] + down[2];
    }
    if (row_left) ++refinements_cut_short;
    if (policy.on_end) policy.on_end(call);
    return true;
}
