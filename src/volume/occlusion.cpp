/*
 * Computes the occlusion field kept in the upper 16 bits of each voxel word, a light factor 0..255
 * per voxel. start_occlusion_thread snapshots the grid, opacity table and march step into
 * pending_run on the main thread, then a worker marches from every dense voxel toward the light
 * and stores each factor beside the density. stop_occlusion_thread raises occlusion_abort, joins
 * and clears it, so a new run or a grid change never overlaps a worker. Blur Shadows instead
 * smooths the stored field under a GridEditScope.
 */
#include "volume/occlusion.h"

#include <SDL/SDL_thread.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "common/settings.h"
#include "common/shell.h"
#include "volume/derived.h"
#include "volume/edits.h"
#include "volume/grid.h"

SDL_Thread* occlusion_thread = nullptr;
std::atomic<int32_t> occlusion_thread_running{0};
std::atomic<int32_t> occlusion_abort{0};
std::atomic<float> occlusion_progress{0.0f};

namespace {

// Taken once per run: later changes of light_dir or shadow_stepsize do not
// reach a running computation.
struct OcclusionRun {
    const VoxelWord* grid;
    VoxelWord* words;  // the same grid to store the field into; null: marches only
    const float* opacity;
    uint32_t dx, dy, dz;
    // Offset per march step in voxels: the negated light_dir times shadow_stepsize, so marching
    // heads toward the light.
    float step[3];
};

// Static, so the pointer handed to SDL_CreateThread stays valid after start_occlusion_thread
// returns; it is rewritten only after the previous worker has been joined.
OcclusionRun pending_run;

OcclusionRun current_run()
{
    OcclusionRun run;
    run.grid = volume;
    run.words = nullptr;
    run.opacity = tf_opacity;
    run.dx = dim_x;
    run.dy = dim_y;
    run.dz = dim_z;
    for (int a = 0; a < 3; ++a) run.step[a] = -light_dir[a] * shadow_stepsize;
    return run;
}

// Hard shadows return 0 at the first sample whose density reaches the isovalue, else 255 on
// leaving the grid. Soft shadows keep the largest 1.5 × opacity met as occ, return 0 once it
// passes 1, and otherwise give (1 − occ) × 255: a peak opacity of 0.4 gives occ 0.6 and factor
// 102.
uint32_t march(const OcclusionRun& run, uint32_t x, uint32_t y, uint32_t z)
{
    const bool soft = shadow_type.load(std::memory_order_relaxed) == 1;
    const uint32_t iso = isovalue.load(std::memory_order_relaxed);
    const float limit_x = static_cast<float>(run.dx);
    const float limit_y = static_cast<float>(run.dy);
    const float limit_z = static_cast<float>(run.dz);
    float px = static_cast<float>(x) + 0.5f;
    float py = static_cast<float>(y) + 0.5f;
    float pz = static_cast<float>(z) + 0.5f;
    float occ = 0.0f;
    for (;;) {
        const float nx = px + run.step[0], ny = py + run.step[1], nz = pz + run.step[2];
        // A step too small to move the point would march forever: treat it as
        // leaving the grid.
        if (nx == px && ny == py && nz == pz) break;
        px = nx;
        py = ny;
        pz = nz;
        // The sample voxel is trunc(p + 0.5) toward zero, so (-1, 0) still
        // samples voxel 0; NaN fails these tests and leaves the grid too.
        const float qx = px + 0.5f, qy = py + 0.5f, qz = pz + 0.5f;
        if (!(qx > -1.0f && qx < limit_x && qy > -1.0f && qy < limit_y && qz > -1.0f && qz < limit_z)) break;
        const uint32_t sx = static_cast<uint32_t>(static_cast<int32_t>(qx));
        const uint32_t sy = static_cast<uint32_t>(static_cast<int32_t>(qy));
        const uint32_t sz = static_cast<uint32_t>(static_cast<int32_t>(qz));
        // Samples still inside the starting voxel are skipped, so a voxel never shadows itself.
        if (sx == x && sy == y && sz == z) continue;
        const uint32_t d =
            voxel_density(load_voxel(run.grid, (static_cast<size_t>(sx) * run.dz + sz) * run.dy + sy));
        if (!soft) {
            if (d >= iso) return 0;
            continue;
        }
        const float a = 1.5f * load_opacity(run.opacity, d);
        if (a > occ) {
            occ = a;
            if (a > 1.0f) return 0;
        }
        if (occ > ALPHA_CUTOFF) break;
    }
    return soft ? static_cast<uint32_t>((1.0f - occ) * 255.0f) : 255;
}

// The run of a worker about to start (main thread). The worker stores the
// occlusion field word by word (store_voxel) beside the render workers'
// loads, so the grid is taken from a write, which also marks the words
// changed.
OcclusionRun take_run()
{
    DataWriteScope write{TracedData::grid};
    OcclusionRun run = current_run();
    run.words = writable_grid(write);
    return run;
}

bool step_moves(const float step[3])
{
    bool moves = false;
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(step[a])) return false;
        moves = moves || step[a] != 0.0f;
    }
    return moves;
}

void run_occlusion(const OcclusionRun& run)
{
    for (uint32_t z = 0; z < run.dz; ++z) {
        // Progress is the fraction of z slices begun; with dz 0 the loop never runs, so nothing
        // divides by zero.
        occlusion_progress.store(static_cast<float>(z) / static_cast<float>(run.dz),
                                 std::memory_order_relaxed);
        for (uint32_t y = 0; y < run.dy; ++y)
            for (uint32_t x = 0; x < run.dx; ++x) {
                const size_t i = (static_cast<size_t>(x) * run.dz + z) * run.dy + y;
                const VoxelWord w = load_voxel(run.grid, i);
                const uint32_t d = voxel_density(w);
                uint32_t f = 255;
                // Density 500 is stored by the readers but counts as air here.
                if (d > 500 && load_opacity(run.opacity, d) > 0.15f) {
                    // Abort is only checked before a march, so a stop waits for at most one march;
                    // fields already stored keep their new values.
                    if (occlusion_abort.load(std::memory_order_relaxed) != 0) {
                        std::printf("discard shadow calc and return from func!\n");
                        return;
                    }
                    f = march(run, x, y, z);
                }
                // Keeps the density bits and replaces the field; voxels too thin to march get 255,
                // fully lit.
                store_voxel(run.words, i, (w & 0xffff) | (f << OCCLUSION_SHIFT));
            }
    }
}

}  // namespace

void reset_voxel_occlusion(uint16_t value)
{
    DataWriteScope write{TracedData::grid};
    // The worker writes the same bits, so it is joined before the reset.
    stop_occlusion_thread();
    VoxelWord* const grid = writable_grid(write);
    size_t n = 0;
    // Nothing is written before any load, or when the voxel count is refused.
    if (!grid || !per_voxel_count(sizeof(VoxelWord), &n)) return;
    for (size_t i = 0; i < n; ++i)
        store_voxel(grid, i,
                    (load_voxel(grid, i) & 0xffff) | (static_cast<uint32_t>(value) << OCCLUSION_SHIFT));
}

uint32_t occlusion_light_factor(uint32_t x, uint32_t y, uint32_t z, const float step[3])
{
    OcclusionRun run = current_run();
    for (int a = 0; a < 3; ++a) run.step[a] = step[a];
    // A step that has a non-finite component or is all zero counts as fully lit instead of
    // marching.
    if (!step_moves(run.step)) return 255;
    return march(run, x, y, z);
}

int occlusion_thread_main(void* arg)
{
    const uint32_t t0 = shell_ticks();
    // Null arg snapshots now, which is only valid on the main thread.
    const OcclusionRun run = arg ? *static_cast<const OcclusionRun*>(arg) : take_run();
    if (!step_moves(run.step))
        std::printf("no light direction: shadow calc skipped\n");
    else if (run.words && run.opacity)
        run_occlusion(run);
    occlusion_progress.store(0.0f, std::memory_order_relaxed);
    std::printf("finished shadow-calc thread in ~%d milliseconds\n", static_cast<int>(shell_ticks() - t0));
    refresh.store(1, std::memory_order_relaxed);
    // Cleared last with release order, so a reader that sees 0 with acquire also sees every field
    // stored and the refresh request.
    occlusion_thread_running.store(0, std::memory_order_release);
    return 0;
}

bool start_occlusion_thread()
{
    if (grid_edit_in_progress()) {
        std::printf("shadow calc refused: the data are being edited\n");
        return false;
    }
    if (!volume || !tf_opacity) return false;
    stop_occlusion_thread();
    // Snapshotted only after the join above, so the previous worker never reads a half-rewritten
    // pending_run.
    pending_run = take_run();
    std::printf("started shadow-calc thread\n");
    // Set before the thread exists, so the flag is already 1 when the worker starts.
    occlusion_thread_running.store(1, std::memory_order_relaxed);
    occlusion_thread = SDL_CreateThread(occlusion_thread_main, &pending_run);
    if (!occlusion_thread) {
        occlusion_thread_running.store(0, std::memory_order_relaxed);
        std::printf("could not start the shadow-calc thread\n");
        return false;
    }
    return true;
}

void stop_occlusion_thread()
{
    if (!occlusion_thread) return;
    occlusion_abort.store(1, std::memory_order_relaxed);
    SDL_WaitThread(occlusion_thread, nullptr);
    occlusion_thread = nullptr;
    // Cleared only after the join, so the next worker does not start already aborted.
    occlusion_abort.store(0, std::memory_order_relaxed);
}

bool blur_occlusion()
{
    GridEditScope scope;
    if (!scope.acquired()) {
        std::printf("blur shadows refused: another data operation is still running\n");
        return false;
    }
    VoxelWord* const grid = scope.grid();
    BlurScratch scratch;
    // The mask picks the occlusion bits and the shift brings them down to 0..255 for averaging.
    scratch.extract(grid, ~uint32_t{0} << OCCLUSION_SHIFT, OCCLUSION_SHIFT, ProgressBar::blur_shadow, 1.0);
    // Extents below 5 leave no interior: every field stays 0.
    scratch.for_each_mean([](uint32_t) {},
                          [&](size_t centre, uint32_t mean) {
                              // The mean is shifted back into the occlusion bits; the density bits
                              // below are kept as they were.
                              store_voxel(grid, centre, load_voxel(grid, centre) | (mean << OCCLUSION_SHIFT));
                          });
    return true;
}
