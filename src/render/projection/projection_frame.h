// What the two projections share around their rules: the preview's ray, the
// walk refinement that recasts only the pixels the preview filled in, and the
// trilinear refinement that marches every pixel. A mode supplies its walk
// kernel or march rule and its stop and end steps.
#pragma once

#include <cstdint>

#include "common/frame.h"
#include "render/core/compositing.h"
#include "render/core/march_cell.h"
#include "render/core/pass_context.h"
#include "render/core/present.h"
#include "render/core/preview.h"
#include "render/core/ray.h"
#include "render/core/refine.h"
#include "render/core/traced_preview.h"
#include "render/core/traced_rows.h"
#include "render/core/voxel_walk.h"
#include "render/projection/opacity_blocks.h"
#include "render/projection/projection_kernels.h"
#include "volume/grid.h"

inline void present_finished(RenderImage& image)
{
    present_image(image);
}

// Hands a walk kernel that can pass blocks by their highest opacity the
// cell groups of this call's grid.
template <class Kernel>
void know_groups(Kernel& k, const CellGroups& groups)
{
    if constexpr (requires { k.groups; }) k.groups = groups;
}

// The stop step every projection refinement starts with: colour and depth
// cleared, the mode's preview drawn afresh and presented. The grid pointer is
// taken afresh: the pump that stopped the pass may have replaced the data.
template <RenderFn Preview>
void redraw_preview(const RenderCall& call)
{
    clear_color_and_depth(*call.image);
    Preview(call.image, ::volume, call.camera.pos, call.camera.forward, call.camera.up, call.camera.strafe);
}

// End step of a walk refinement: `Passes` smoothing passes, then the image
// is presented.
template <int Passes>
void smooth_and_present(const RenderCall& call)
{
    for (int k = 0; k < Passes; ++k) smooth_image(*call.image);
    present_image(*call.image);
}

// Stop step of a walk refinement: a fresh preview, smoothed like a finished
// image.
template <RenderFn Preview, int Passes>
void stop_walk_refinement(const RenderCall& call)
{
    redraw_preview<Preview>(call);
    smooth_and_present<Passes>(call);
}

// Stop and end steps of a refinement, per mode.
struct ProjectionSteps {
    void (*on_stop)(const RenderCall& call);
    void (*on_end)(const RenderCall& call);
};

// What the rays of a projection refinement read in one pass context. The
// skip tables are taken once per context (a pump may have changed the grid
// or the transfer function, and then the context too).
struct ProjectionRays {
    OpacityBlocks skip;
    GridView grid;  // no voxels: nothing to sample
    CellGroups groups;
    RayOrigin origin;
    bool nearest;  // interpolation == 0
    uint32_t max_steps;
    float distance;      // sample_distance
    float sample_limit;  // march_sample_limit of the context's settings
    bool faint = false;  // faint_whisps
};

inline GridView projection_view(const PassContext& ctx)
{
    if (!ctx.grid.voxels || !ctx.colors || !ctx.opacity) return GridView{};
    if (!ctx.grid.dim[0] || !ctx.grid.dim[1] || !ctx.grid.dim[2]) return GridView{};
    return ctx.grid;
}

ProjectionRays projection_rays(const PassContext& ctx);

template <template <bool> class Kernel>
CompositePreviewHit trace_projection_preview(const ProjectionRays& r, uint32_t, uint32_t, const float* dir,
                                             uint32_t skip)
{
    CompositePreviewHit out;
    VoxelWalk walk;
    out.reach = start_preview_walk<SubdivisionReach::skip_first>(walk, r.grid, r.grid.voxels != nullptr,
                                                                 r.origin, dir, skip);
    if (out.reach != PreviewReach::walked) return out;
    const auto walk_with = [&](auto k) {
        know_groups(k, r.groups);
        voxel_walk<StepLimit::preview>(walk, r.grid, r.max_steps, k);
        out.counted = k.hit_any();
        if (out.counted) {
            out.color = k.pixel(r.faint);
            out.depth = depth_from_t(k.first_t);
        }
    };
    if (r.nearest)
        walk_with(Kernel<false>{r.grid});
    else
        walk_with(Kernel<true>{r.grid});
    return out;
}

// The preview of modes 4 and 6: the adaptive skeleton with their values and
// `Kernel<Face>` on every ray, read from the preview's pass context.
template <template <bool> class Kernel>
void projection_preview(const RenderCall& call)
{
    const PassContext ctx = take_pass_context(call, nullptr);
    const ProjectionRays rays = projection_rays(ctx);
    const PreviewSettings s = preview_settings(ctx.settings);
    const uint8_t t = s.tolerance;
    PreviewParams params{};
    params.grid = 16;
    params.min_block = s.min_block;
    params.tolerance[0] = static_cast<uint8_t>(t >> 1);
    params.tolerance[1] = t;
    params.tolerance[2] = t;
    params.replicate_depth = false;
    params.empty_color = nullptr;
    params.finish = present_finished;
    params.right_mid = RightMidCopy::like_bottom;
    params.level_start = LevelStart::axes_summed;
    preview_traced<CompositePreviewHit>(*call.image, call.camera, params, rays,
                                        trace_projection_preview<Kernel>, put_composite_preview);
}

// The walk refinement of modes 4 and 6: the pixels needs_recast picks, cast in
// full from the ray start with t = 0, coloured by the kernel's refined pixel.
// Pumps before odd rows; only refresh stops it.
template <template <bool> class Kernel>
RayComposite trace_projection_walk(const ProjectionRays& r, const float* dir)
{
    float start[3];
    VoxelWalk walk;
    if (!r.grid.voxels || !ray_start(r.origin, dir, start) || !begin_walk(walk, r.grid, start, dir, start, 0))
        return {};
    if (!r.nearest) {
        Kernel<true> k{r.grid};
        know_groups(k, r.groups);
        voxel_walk<StepLimit::refine>(walk, r.grid, r.max_steps, k);
        return k.refined_outcome();
    }
    Kernel<false> k{r.grid};
    know_groups(k, r.groups);
    voxel_walk<StepLimit::refine>(walk, r.grid, r.max_steps, k);
    return k.refined_outcome();
}

inline void put_outcome(RenderImage& img, uint32_t x, uint32_t y, const RayComposite& o,
                        const ProjectionRays& r)
{
    img.color[static_cast<size_t>(y) * img.width + x] = outcome_pixel<FaintProduct::single>(o, r.faint);
}

template <template <bool> class Kernel>
void projection_refine(const RenderCall& call, const ProjectionSteps& steps)
{
    RefinePolicy policy{};
    policy.rows = PumpRows::odd;
    policy.recast_only = true;
    policy.on_stop = steps.on_stop;
    policy.on_end = steps.on_end;
    refine_traced<RayComposite>(call, policy, projection_rays, trace_projection_walk<Kernel>, put_outcome);
}

// A projection's march kernel: `visit` for each sample and the cell cache
// of the ray, and whole blocks passed where their highest corner opacity
// could not change the rule.
template <class Rule, class Visit>
struct RuleMarch {
    // With `bounds_cells` the highest corner opacity is kept as well.
    using Cell = MarchCell<CELL_OPACITY | (Rule::bounds_cells ? CELL_TOP : 0u)>;
    const Visit& visit;
    const Rule& rule;
    const CellGroups& groups;

    bool operator()(const float* p, const uint32_t* i, Cell& cell) const { return visit(p, i, cell); }
    bool passes_block(size_t b) const { return !rule.may_raise(groups.block_highest(b)); }
};

template <class Rule>
RayComposite trace_projection_march(const ProjectionRays& r, const float* dir)
{
    const GridView& grid = r.grid;
    const CellGroups& groups = r.groups;
    Rule rule;
    const bool nearest = r.nearest;
    // Nearest form, for a pass that an interpolation change reached
    // without a stop: the voxel of the sample's cell.
    const auto density_at = [&](const uint32_t* i) {
        return load_voxel(grid.voxels, grid.index(i[0], i[1], i[2])) & DENSITY_MASK;
    };
    const auto nearest_color = [&](const float*, const uint32_t* i) { return grid.colors[density_at(i)]; };
    float start[3];
    if (grid.voxels && ray_start(r.origin, dir, start)) {
        if (!nearest) {
            const auto visit = [&](const float* p, const uint32_t* i, auto& cell) {
                // A sample that extrapolates (a coordinate in (-1, 0)) may
                // exceed its corners. A sample of opacity 0 changes no rule.
                const bool inside = p[0] >= 0.0f && p[1] >= 0.0f && p[2] >= 0.0f;
                if (cell.holds(i)) {
                    // The cell's own bound below is the tighter one.
                    if (!cell.some()) return true;
                } else {
                    if (!rule.may_raise(groups.highest(i)) && inside) return true;
                    // A cell of a silent group is not loaded.
                    if (!groups.may_count(i) || !cell.enter(grid, i)) return true;
                }
                if constexpr (Rule::bounds_cells) {
                    if (!rule.may_raise(cell.top) && inside) return true;
                }
                const auto color_at = [&](const float* q, const uint32_t* c) {
                    return cell.color(grid, q, c);
                };
                return rule.add(held_opacity(cell.opacity_at(p, i)), p, i, color_at);
            };
            trilinear_march(grid, start, dir, r.distance, r.sample_limit,
                            RuleMarch<Rule, decltype(visit)>{visit, rule, groups});
        } else {
            trilinear_march(
                grid, start, dir, r.distance, r.sample_limit, [&](const float* p, const uint32_t* i) {
                    return rule.add(load_opacity(grid.opacity, density_at(i)), p, i, nearest_color);
                });
        }
    }
    // The ray's cells are gone: a colour still wanted is sampled afresh.
    if (nearest) return rule.outcome(nearest_color);
    return rule.outcome(
        [&](const float* p, const uint32_t* i) { return trilinear_sample<SAMPLE_COLOR>(grid, p, i).color; });
}

// The trilinear refinement of modes 4 and 6: every pixel marched at the sample
// distance, each sample's opacity (and, when the rule asks, its colour) fed to
// `Rule`. Pumps at every row and every eighth pixel; refresh or the colour
// dialog stops it at either. `on_stop` draws the mode's preview; the end rule
// follows in both cases.
template <class Rule>
void projection_refine_trilinear(const RenderCall& call, void (*on_stop)(const RenderCall& call))
{
    RefinePolicy policy{};
    policy.rows = PumpRows::every;
    policy.pump_pixels = true;
    policy.stop_on_colorsel = true;
    policy.pixel_stop_ends_pass = true;
    policy.on_stop = on_stop;
    refine_traced<RayComposite>(call, policy, projection_rays, trace_projection_march<Rule>, put_outcome);
    present_unless_changed(*call.image);
}

// The three entry points of a projection mode, as projection.h declares them:
// its walk kernel, the smoothing passes that end its walk refinement (after
// the preview when stopped), and the rule of its trilinear refinement.
template <template <bool> class WalkKernel, int SmoothPasses, class TrilinearRule>
struct ProjectionMode {
    static void preview(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                        const float* up_dir, const float* right)
    {
        projection_preview<WalkKernel>(make_render_call(image, grid, eye, forward, up_dir, right));
    }
    static void refine(RenderImage* image, const VoxelWord* grid, const float* eye, const float* forward,
                       const float* up_dir, const float* right)
    {
        projection_refine<WalkKernel>(
            make_render_call(image, grid, eye, forward, up_dir, right),
            {stop_walk_refinement<preview, SmoothPasses>, smooth_and_present<SmoothPasses>});
    }
    static void refine_trilinear(RenderImage* image, const VoxelWord* grid, const float* eye,
                                 const float* forward, const float* up_dir, const float* right)
    {
        projection_refine_trilinear<TrilinearRule>(make_render_call(image, grid, eye, forward, up_dir, right),
                                                   redraw_preview<preview>);
    }
};
