// What the benchmarks measure of the two surface modes (8 region boundary,
// 10 isovalue contour) beyond their frames on every renderer scene: the same
// frames on a CT-like head filling a 256 x 256 x 108 slab seen from the
// oblique camera, where the mode-2 trilinear refinement is the yardstick of
// the mode-8 trilinear refinement, and besides samples/ray as rendered, an
// untimed pass that counts a refinement's samples per ray without the early
// stop at the opacity cutoff and without empty-block skipping, so both
// savings show.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "common/frame.h"
#include "common/settings.h"
#include "frame_bench.h"
#include "pixel_rays.h"
#include "render/core/march_cell.h"
#include "render/core/render.h"
#include "render/core/voxel_walk.h"
#include "render/surface/surface.h"
#include "render/surface/surface_trilinear_kernel.h"
#include "render/surface/surface_walk.h"
#include "scenes.h"
#include "volume/grid.h"

namespace {

// Samples one ray of the refinement takes: walk visits or march positions.
template <SurfaceMode Mode>
uint64_t walk_samples(const GridView& grid, const float* start, const float* dir, bool cutoff)
{
    constexpr bool boundary = Mode == SurfaceMode::boundary;
    SettingsSnapshot settings;
    settings.take();
    const SurfaceWalkParams par =
        surface_walk_params(settings, {half_vector[0], half_vector[1], half_vector[2]},
                            boundary && rbs_alpha_correction != 0, tf_opacity);
    VoxelWalk walk;
    if (!begin_walk(walk, grid, start, dir, start, boundary ? REFINE_START_T : 0)) return 0;
    uint64_t n = 0;
    const auto count = [&](auto& k) {
        return [&](const VoxelWalk& w) {
            ++n;
            const bool stop = k(w);
            return cutoff && stop;
        };
    };
    if (interpolation == 0) {
        SurfaceWalkKernel<Mode, true> k{grid, par};
        voxel_walk<StepLimit::refine, WalkTrack::previous_crossing>(walk, grid, max_ray_steps, count(k));
    } else {
        SurfaceWalkKernel<Mode, false> k{grid, par};
        voxel_walk<StepLimit::refine, WalkTrack::previous_crossing>(walk, grid, max_ray_steps, count(k));
    }
    return n;
}

template <class Classifier>
uint64_t march_samples(const GridView& grid, const float* start, const float* dir, bool cutoff)
{
    SettingsSnapshot settings;
    settings.take();
    const Classifier classify = Classifier::from(settings, tf_opacity);
    SurfaceTrilinearKernel<Classifier, false> k{
        grid, classify, {half_vector[0], half_vector[1], half_vector[2]}, false, light_from(settings)};
    using Kernel = decltype(k);
    struct Counted {
        using Cell = Kernel::Cell;
        Kernel& k;
        uint64_t n;
        bool cutoff;
        bool operator()(const float* p, const uint32_t* i, Cell& cell)
        {
            ++n;
            const bool go_on = k(p, i, cell);
            return go_on || !cutoff;
        }
    } counted{k, 0, cutoff};
    trilinear_march(grid, start, dir, sample_distance, march_sample_limit(max_ray_steps, sample_distance),
                    counted);
    return counted.n;
}

uint64_t ray_samples(bool boundary, bool trilinear, const GridView& grid, const float* start,
                     const float* dir, bool cutoff)
{
    if (trilinear)
        return boundary ? march_samples<BoundaryClassifier>(grid, start, dir, cutoff)
                        : march_samples<ContourClassifier>(grid, start, dir, cutoff);
    return boundary ? walk_samples<SurfaceMode::boundary>(grid, start, dir, cutoff)
                    : walk_samples<SurfaceMode::contour>(grid, start, dir, cutoff);
}

// Samples per ray of a refinement without the early stop, and without
// empty-block skipping. Counted at the window's render area only: at the
// file size the two extra frames would cost more than the whole timed run
// and show the same savings.
void savings_counters(const FrameConfig& c, benchmark::State& state)
{
    if (!c.refinement || render_image.width != FRAME_SIZES[0][0] || render_image.height != FRAME_SIZES[0][1])
        return;
    const bool boundary = c.preview == render_rbs_preview;
    const bool trilinear = c.interpolation == 2;
    const GridView grid = current_grid(volume);
    GridView unskipped = grid;
    unskipped.mipmap = nullptr;
    uint64_t no_cutoff = 0, no_skipping = 0;
    for_each_pixel_ray([&](const float* start, const float* dir) {
        no_cutoff += ray_samples(boundary, trilinear, grid, start, dir, false);
        no_skipping += ray_samples(boundary, trilinear, unskipped, start, dir, true);
    });
    const double rays = static_cast<double>(render_image.width) * render_image.height;
    state.counters["no_cutoff"] = static_cast<double>(no_cutoff) / rays;
    state.counters["no_skip"] = static_cast<double>(no_skipping) / rays;
}

bool is_surface_mode(int32_t mode)
{
    return mode == MODE_REGION_BOUNDARY || mode == MODE_CONTOUR;
}

void surface_extras(const RenderModeInfo& m, std::vector<FrameConfig>& configs)
{
    if (!is_surface_mode(m.mode)) return;
    for (FrameConfig& c : configs)
        if (c.refinement) c.more_counters = savings_counters;
    if (m.mode != MODE_REGION_BOUNDARY) return;
    // The gradient dependency slider at 0.1 makes rays opaque early.
    FrameConfig opaque_early = configs.back();
    opaque_early.name += "_dependency10";
    opaque_early.dependency = 10.0f;
    configs.push_back(opaque_early);
}

const ModeConfigHook surface_hook(surface_extras);

void register_slab_benchmarks(const std::string&)
{
    // The slab head is kept for comparison with earlier figures; under the
    // peer camera the scanner head stands for CT.
    if (peer_camera_everywhere) return;
    std::vector<FrameConfig> slab;
    for (const RenderModeInfo& m : render_modes())
        if (is_surface_mode(m.mode))
            for (FrameConfig& c : mode_configs(m)) slab.push_back(c);
    const RenderModeInfo& first_hit = *find_render_mode(MODE_FIRST_HIT);
    slab.push_back({.name = std::string(first_hit.bench_name) + "/refine_trilinear",
                    .preview = first_hit.preview,
                    .refinement = first_hit.refinement[2].run,
                    .interpolation = 2});
    register_frame_benchmarks({"ct256x256x108", Volume::ct_slab, View::oblique, ""}, slab);
}

const BenchExtension slab_benchmarks(register_slab_benchmarks);

}  // namespace
