// The adaptive preview every 3D mode draws first: rays on a coarse pixel grid,
// then blocks refined level by level, a block whose corners agree filled flat
// instead of cast. Runs to the end without pumping, so nothing can replace the
// buffers underneath it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/frame.h"
#include "common/types.h"
#include "render/core/ray.h"
#include "render/core/voxel_walk.h"

// First-pass spacing of the preview that ran last; the refinements of the same
// mode read it to know which pixels the preview cast.
extern int32_t preview_grid;

// Which block copies its centre into its right-mid pixel (x + r, y). The
// right-mid of any block but the last of its row is the next block's left-mid,
// which that block fills or casts afterwards.
enum class RightMidCopy {
    // Only the last block of a row (x + 2s >= width), whose right-mid no ray
    // reaches; a width that is a multiple of the grid gives r = 0 there, so
    // nothing changes. Modes 0, 2, 8 and 10.
    last_block,
    // Mirrors the bottom rule: every block with x + 2s >= width - s, so the
    // next block's left-mid may start from the copy when its own ray writes
    // nothing. Modes 4 and 6.
    like_bottom,
};

// The first direction of a level with half size s = G >> L, d(s, s).
enum class LevelStart {
    // d(0, 0) + (G * pixel_step * (istr + iup)) / 2^L: the two axes summed
    // before the scaling. Modes 0, 2, 4 and 6.
    axes_summed,
    // d(0, 0) + ((G * pixel_step) * istr + (G * pixel_step) * iup) / 2^L: each
    // axis scaled, then summed. Modes 8 and 10.
    steps_summed,
};

struct PreviewParams {
    int32_t grid;          // G, first-pass spacing (a power of two)
    int32_t min_block;     // B: the levels end after the one with s <= B
    uint8_t tolerance[3];  // block_is_uniform tolerance for level 1, 2, and 3 on
    bool replicate_depth;  // replicate_blocks copies depth as well as colour
    // Colour of an empty block's centre and mids; null means 0. Mode 2 with
    // pencil sketch puts its paper texel there.
    uint32_t (*empty_color)(uint32_t x, uint32_t y);
    // The mode's end step (present_image, edges, smoothing); null for none.
    void (*finish)(RenderImage& image);
    RightMidCopy right_mid;
    LevelStart level_start;
};

class SettingsSnapshot;

// What the previews read of a pass context's settings.
struct PreviewSettings {
    uint8_t tolerance;            // preview_tolerance
    int32_t min_block;            // preview_min_block: first hit and the projections
    int32_t min_block_surface;    // preview_min_block_surface
    int32_t min_block_cuberille;  // preview_min_block_cuberille
};
PreviewSettings preview_settings(const SettingsSnapshot& s);

// True when the corner colours agree within `tolerance` per channel (R, then
// G, then B; signed differences TL-TR, BL-BR, TL-BL, TR-BR) and every corner
// depth is beyond 0x9fff, so surfaces near the ray start are never filled flat.
bool block_is_uniform(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t dtl, uint32_t dtr,
                      uint32_t dbl, uint32_t dbr, uint32_t tolerance);

// Copies pixel (i*s, j*s)'s colour (and depth) over its s x s block, clipped;
// nothing when s <= 1. Flags untouched.
void replicate_blocks(RenderImage& image, uint32_t s, bool with_depth);

// How a preview subdivision ray with start distance k = `skip` reaches its
// start voxel, the truncation of S + d * k * 0.9/4096 per axis (c1 =
// 0.00021972656, the single-precision 0.9/4096). The renderers group and round
// that product each in their own way, and near a voxel boundary the groupings
// pick different voxels.
enum class SubdivisionReach {
    // S + d * (k * c1) in single precision: the first-hit and projection
    // previews (modes 0, 2, 4 and 6).
    skip_first,
    // S + (d * c1) * k in single precision: the region boundary preview (8).
    direction_first,
    // S + (d * c1) * k with products and sum in extended precision, truncated
    // only then: the contour preview (10).
    extended,
};

// The start of a preview subdivision ray: p0 lies in its start voxel, and the
// initial t is trunc(0.9 * k) (single precision); its t still counts from S.
// A first-pass ray (skip 0) starts in S's voxel at t 0.
template <SubdivisionReach Reach>
inline void subdivision_start(const float start[3], const float dir[3], uint32_t skip, float p0[3],
                              int64_t& t0)
{
    constexpr float c1 = 0.00021972656f;
    const float k = static_cast<float>(skip);
    for (int a = 0; a < 3; ++a) {
        if constexpr (Reach == SubdivisionReach::skip_first) {
            p0[a] = start[a] + dir[a] * (k * c1);
        } else if constexpr (Reach == SubdivisionReach::direction_first) {
            p0[a] = start[a] + (dir[a] * c1) * k;
        } else {
            // The extended sum can lie nearer an integer than a float can
            // tell apart; p0 keeps its truncation, which is all the walk
            // takes from it (values beyond any grid stay beyond it).
            const long double p = static_cast<long double>(start[a]) +
                                  (static_cast<long double>(dir[a]) * static_cast<long double>(c1)) *
                                      static_cast<long double>(skip);
            p0[a] = static_cast<float>(std::trunc(p));
        }
    }
    t0 = static_cast<int64_t>(k * 0.9f);
}

namespace preview_detail {

inline void fill(RenderImage& img, uint32_t x, uint32_t y, uint32_t color, uint32_t depth)
{
    const size_t i = static_cast<size_t>(y) * img.width + x;
    img.color[i] = color;
    img.depth[i] = depth;
}

inline void copy_pixel(RenderImage& img, uint32_t fx, uint32_t fy, uint32_t tx, uint32_t ty)
{
    const size_t from = static_cast<size_t>(fy) * img.width + fx;
    const size_t to = static_cast<size_t>(ty) * img.width + tx;
    img.color[to] = img.color[from];
    img.depth[to] = img.depth[from];
}

}  // namespace preview_detail

// How far a preview ray got: it missed the box (the pixel is marked so), it
// did not start a walk (no grid, or its start voxel lies outside it), or it
// walked.
enum class PreviewReach : uint8_t { missed_box, not_walked, walked };

// Starts the walk of a preview ray with start distance `skip` on `grid`
// (none when not `ready`).
template <SubdivisionReach Reach>
PreviewReach start_preview_walk(VoxelWalk& walk, const GridView& grid, bool ready, const RayOrigin& origin,
                                const float* dir, uint32_t skip)
{
    float start[3];
    if (!ray_start(origin, dir, start)) return PreviewReach::missed_box;
    float p0[3];
    int64_t t0;
    subdivision_start<Reach>(start, dir, skip, p0, t0);
    if (!ready || !begin_walk(walk, grid, start, dir, p0, t0)) return PreviewReach::not_walked;
    return PreviewReach::walked;
}

// Pixel i of a preview ray that missed the box: black, nothing hit, and
// flagged 2 so the refinement knows the preview cast it.
inline void mark_box_miss(RenderImage& img, size_t i)
{
    img.color[i] = 0;
    img.depth[i] = NO_HIT_DEPTH;
    img.flags[i] = 2;
}

// What a compositing preview ray (modes 4, 6, 8 and 10) found: whether a
// sample counted, and then the pixel's colour and the depth of the first.
struct CompositePreviewHit {
    PreviewReach reach = PreviewReach::walked;
    bool counted = false;
    uint32_t color = 0;
    uint32_t depth = 0;
};

// Its pixel: a box miss is marked, a ray that did not walk is black, one
// that counted nothing reads as a miss to the later levels unless a fill of
// this preview already coloured the pixel (then the fill's depth stays).
inline void put_composite_preview(RenderImage& img, uint32_t x, uint32_t y, const CompositePreviewHit& hit)
{
    const size_t i = static_cast<size_t>(y) * img.width + x;
    if (hit.reach == PreviewReach::missed_box) {
        mark_box_miss(img, i);
        return;
    }
    if (hit.reach == PreviewReach::not_walked) {
        img.color[i] = 0;
        return;
    }
    img.flags[i] = 1;
    if (hit.counted) {
        img.color[i] = hit.color;
        img.depth[i] = hit.depth;
        return;
    }
    if (img.color[i] == 0) img.depth[i] = NO_HIT_DEPTH;
    img.color[i] = 0;
}

// One ray of a preview: pixel, direction as the skeleton forms it, start
// distance.
struct PreviewRay {
    uint32_t x;
    uint32_t y;
    float dir[3];
    uint32_t skip;
};

// No planning: the skeleton only casts.
struct NoPreviewPlan {
    bool wanted() const { return false; }
    void operator()(std::vector<PreviewRay>&) const {}
};

namespace preview_detail {

// The first pass: rays on the G grid, skip 0.
template <class Cast>
void first_pass(uint32_t W, uint32_t H, const Camera& cam, uint32_t G, const float d00[3], Cast&& cast)
{
    float col[3];
    float down[3];
    pixel_spacing_step(cam.strafe, static_cast<float>(G), col);
    pixel_spacing_step(cam.up, static_cast<float>(G), down);
    float dir[3] = {d00[0], d00[1], d00[2]};
    for (uint32_t y = 0; y < H; y += G) {
        const float row[3] = {dir[0], dir[1], dir[2]};
        for (uint32_t x = 0; x < W; x += G) {
            cast(x, y, static_cast<const float*>(dir), 0u);
            add3(dir, col);
        }
        dir[0] = row[0] + down[0];
        dir[1] = row[1] + down[1];
        dir[2] = row[2] + down[2];
    }
}

// Level `level` (half size s). With Plan the image is only read: `cast` is
// told each ray the level would cast if no block of it changed a corner of a
// later one, and nothing is filled or copied.
template <bool Plan, class Cast>
void level_pass(RenderImage& img, const Camera& cam, const PreviewParams& params, const float d00[3],
                int level, Cast&& cast)
{
    const uint32_t W = img.width;
    const uint32_t H = img.height;
    const uint32_t G = static_cast<uint32_t>(params.grid);
    const uint32_t s = G >> level;
    const uint32_t tol = params.tolerance[std::min(level, 3) - 1];
    float half_c[3];
    float half_r[3];
    float col[3];
    float down[3];
    pixel_spacing_step(cam.strafe, static_cast<float>(s), half_c);
    pixel_spacing_step(cam.up, static_cast<float>(s), half_r);
    pixel_spacing_step(cam.strafe, static_cast<float>(2 * s), col);
    pixel_spacing_step(cam.up, static_cast<float>(2 * s), down);
    float dir[3];
    if (params.level_start == LevelStart::axes_summed) {
        const float spacing = static_cast<float>(G) * pixel_step;
        const float halves = static_cast<float>(G / s);  // 2^L
        for (int a = 0; a < 3; ++a) dir[a] = d00[a] + (spacing * (cam.strafe[a] + cam.up[a])) / halves;
    } else {
        for (int a = 0; a < 3; ++a) dir[a] = d00[a] + (half_c[a] + half_r[a]);
    }
    for (uint32_t y = s; y < H; y += 2 * s) {
        const float row[3] = {dir[0], dir[1], dir[2]};
        const uint32_t b = y + s < H ? s : 0;
        for (uint32_t x = s; x < W; x += 2 * s) {
            const uint32_t r = x + s < W ? s : 0;
            const size_t tl = static_cast<size_t>(y - s) * W + (x - s);
            const size_t tr = static_cast<size_t>(y - s) * W + (x + r);
            const size_t bl = static_cast<size_t>(y + b) * W + (x - s);
            const size_t br = static_cast<size_t>(y + b) * W + (x + r);
            const uint32_t dtl = img.depth[tl];
            const uint32_t dbl = img.depth[bl];
            const uint32_t dtr = img.depth[tr];
            const uint32_t dbr = img.depth[br];
            if (dtl >= NO_HIT_DEPTH && dbl >= NO_HIT_DEPTH && dtr >= NO_HIT_DEPTH && dbr >= NO_HIT_DEPTH) {
                if constexpr (!Plan) {
                    const auto empty = [&](uint32_t px, uint32_t py) {
                        return params.empty_color ? params.empty_color(px, py) : 0u;
                    };
                    fill(img, x, y, empty(x, y), NO_HIT_DEPTH);
                    fill(img, x - s, y, empty(x - s, y), NO_HIT_DEPTH);
                    fill(img, x, y - s, empty(x, y - s), NO_HIT_DEPTH);
                }
            } else if (block_is_uniform(img.color[tl], img.color[tr], img.color[bl], img.color[br], dtl, dtr,
                                        dbl, dbr, tol)) {
                if constexpr (!Plan) {
                    const uint32_t c = img.color[tl];
                    fill(img, x, y, c, dtl);
                    fill(img, x, y + b, c, dtl);
                    fill(img, x, y - s, c, dtl);
                    fill(img, x + r, y, c, dtl);
                    fill(img, x - s, y, c, dtl);
                }
            } else {
                const uint32_t skip = std::min(std::min(dtl, dtr), std::min(dbl, dbr));
                const float left[3] = {dir[0] - half_c[0], dir[1] - half_c[1], dir[2] - half_c[2]};
                const float top[3] = {dir[0] - half_r[0], dir[1] - half_r[1], dir[2] - half_r[2]};
                cast(x - s, y, static_cast<const float*>(left), skip);
                cast(x, y - s, static_cast<const float*>(top), skip);
                cast(x, y, static_cast<const float*>(dir), skip);
            }
            if constexpr (!Plan) {
                // No ray of a later level reaches the bottom-mid of the last
                // block row or the right-mid of the last block of a row.
                if (y + 2 * s >= H - s) copy_pixel(img, x, y, x, y + b);
                if (x + 2 * s >= (params.right_mid == RightMidCopy::like_bottom ? W - s : W))
                    copy_pixel(img, x, y, x + r, y);
            }
            add3(dir, col);
        }
        dir[0] = row[0] + down[0];
        dir[1] = row[1] + down[1];
        dir[2] = row[2] + down[2];
    }
}

}  // namespace preview_detail

// The skeleton. `cast(x, y, dir, skip)` casts one ray for pixel (x, y) with
// direction `dir` (float[3], not normalised, read only) and start distance
// `skip`, and stores its outcome by the mode's rule: every cast pixel must end
// with a colour and a depth, depth >= NO_HIT_DEPTH meaning nothing was hit.
// When plan.wanted(), plan(rays) is handed before the first pass and before
// each level the rays it will cast as the image stands then (a block of a
// level may still change a corner of a later block of it, so the level may
// cast others); it may keep the list and leave another in its place, which
// is cleared before the next is recorded. Sets preview_grid; runs
// params.finish at the end.
template <class Cast, class Plan = NoPreviewPlan>
void adaptive_preview(RenderImage& img, const Camera& cam, const PreviewParams& params, Cast&& cast,
                      Plan&& plan = {})
{
    using namespace preview_detail;
    preview_grid = params.grid;
    const uint32_t W = img.width;
    const uint32_t H = img.height;
    const uint32_t G = static_cast<uint32_t>(params.grid);
    float d00[3];
    first_pixel_dir(cam, d00);
    const bool planning = plan.wanted();
    std::vector<PreviewRay> rays;
    const auto record = [&](uint32_t x, uint32_t y, const float* dir, uint32_t skip) {
        rays.push_back({x, y, {dir[0], dir[1], dir[2]}, skip});
    };

    if (W > 0 && H > 0 && G > 0) {
        if (planning) {
            first_pass(W, H, cam, G, d00, record);
            plan(rays);
        }
        first_pass(W, H, cam, G, d00, cast);
    }

    for (int level = 1; G > 0 && W > 0 && H > 0; ++level) {
        const uint32_t s = G >> level;
        if (s == 0) break;
        if (s < H) {
            if (planning) {
                rays.clear();
                level_pass<true>(img, cam, params, d00, level, record);
                plan(rays);
            }
            level_pass<false>(img, cam, params, d00, level, cast);
        }
        if (static_cast<int32_t>(s) <= params.min_block) {
            if (s >= 2) replicate_blocks(img, s, params.replicate_depth);
            break;
        }
    }
    if (params.finish) params.finish(img);
}
