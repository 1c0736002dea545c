/*
 * Holds the table of 3D render modes and answers lookups into it by render_mode value and by
 * sampling. Each row pairs one preview with three refinements indexed by interpolation.
 * find_refinement goes through find_render_mode and clamps the interpolation index. The rows are a
 * constexpr array with static storage, so the span and the pointers handed out stay valid for the
 * whole run.
 */
#include "render/core/modes.h"

#include "common/settings.h"
#include "render/core/render.h"
#include "render/projection/projection.h"
#include "render/surface/surface.h"

namespace {

// A refinement that draws over what the buffers hold.
constexpr ModeRefinement refine(RenderFn fn, bool dialog_stops)
{
    // The middle false is clears_first, so no refinement made with refine has its buffers zeroed
    // before it runs; only a refinement spelled out in full, like the first-hit trilinear one,
    // sets it.
    return {fn, false, dialog_stops};
}

// Lookups scan these rows in order, so if a mode value appeared twice only its first row would
// ever be found.
constexpr RenderModeInfo rows[] = {
    // The cuberille draws whole voxel faces: one refinement for every sampling.
    {.mode = MODE_CUBERILLE,
     .bench_name = "mode0",
     .sampled = false,
     .preview = render_cuberille_preview,
     .refinement = {refine(render_cuberille_refine, false), refine(render_cuberille_refine, false),
                    refine(render_cuberille_refine, false)},
     .waits_after_double_click = false,
     .panel_page = 0},
    {.mode = MODE_FIRST_HIT,
     .bench_name = "mode2",
     .sampled = true,
     .preview = render_firsthit_preview,
     .refinement = {refine(render_firsthit_refine, false),
                    refine(render_firsthit_refine, false),
                    {.run = render_firsthit_refine_trilinear,
                     .clears_first = true,
                     .stops_for_color_dialog = true}},
     .waits_after_double_click = false,
     .panel_page = 0},
    // The projection refinements build on the preview's image.
    {.mode = MODE_MAX_INTENSITY,
     .bench_name = "mode4",
     .sampled = true,
     .preview = render_mip_preview,
     .refinement = {refine(render_mip_refine, false), refine(render_mip_refine, false),
                    refine(render_mip_refine_trilinear, true)},
     .waits_after_double_click = true,
     .panel_page = 1},
    {.mode = MODE_AVERAGE,
     .bench_name = "mode6",
     .sampled = true,
     .preview = render_avg_preview,
     .refinement = {refine(render_avg_refine, false), refine(render_avg_refine, false),
                    refine(render_avg_refine_trilinear, true)},
     .waits_after_double_click = true,
     .panel_page = 2},
    {.mode = MODE_REGION_BOUNDARY,
     .bench_name = "mode8",
     .sampled = true,
     .preview = render_rbs_preview,
     .refinement = {refine(render_rbs_refine, true), refine(render_rbs_refine, true),
                    refine(render_rbs_refine_trilinear, true)},
     .waits_after_double_click = true,
     .panel_page = 3,
     .page_note = "region boundary surface tab"},
    {.mode = MODE_CONTOUR,
     .bench_name = "mode10",
     .sampled = true,
     .preview = render_ics_preview,
     .refinement = {refine(render_ics_refine, true), refine(render_ics_refine, true),
                    refine(render_ics_refine_trilinear, true)},
     .waits_after_double_click = true,
     .panel_page = 4,
     .page_note = "isovalue contour surface tab"},
};

}  // namespace

std::span<const RenderModeInfo> render_modes()
{
    return rows;
}

const RenderModeInfo* find_render_mode(int32_t mode)
{
    // A value with no row, such as the slice view, scans all six rows and falls through to null.
    for (const RenderModeInfo& row : rows)
        if (row.mode == mode) return &row;
    return nullptr;
}

const ModeRefinement* find_refinement(int32_t mode, uint32_t interp)
{
    const RenderModeInfo* row = find_render_mode(mode);
    // Example: interp 1 reads refinement[1], and interp 7 reads refinement[2], the trilinear slot.
    // An unknown mode returns null before interp is looked at.
    return row ? &row->refinement[interp < 2 ? interp : 2] : nullptr;
}
