// The row loop of a refinement with its rays traced ahead on worker threads.
// Workers trace 32 x 8 tiles from the main thread's tile row on, each ray into
// a word tagged with the id of the pass context it was traced under. A ray is
// claimed before it is traced, by a worker or by the main thread when it gets
// there first, so that a ray the main thread traces itself is not traced
// again on a worker. The main thread alone runs refine_rows (pixels,
// presents, pumps, progress and stop tests in the policy's order and cadence)
// and never waits for a worker: a word that is not ready, or was traced under
// another context, is traced on the spot. The word holds the ray's own
// outcome; `put` turns it into pixels on the main thread, where the image may
// be read.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/frame.h"
#include "render/core/lighting.h"
#include "render/core/pass_context.h"
#include "render/core/refine.h"
#include "render/core/render_threads.h"
#include "render/core/traced_slots.h"

// Rays of refinements so far (main thread): traced by workers, and of those
// the words the row loop took; the rest were thrown away (a stop, a new
// context, or a pixel the loop had passed).
struct TraceCounts {
    uint64_t traced_ahead = 0;
    uint64_t used = 0;
};
inline TraceCounts trace_counts;

// Tiles of 32 x 8 rays: a worker's next rays share most of the bricks and
// skip blocks its last ones read (8 x 8 tiles made the cheap refinements
// 10-18 % slower on 8 threads). Eight rows keep the rays the main thread
// traces itself at the start of a tile row few.
constexpr uint32_t TRACE_TILE_W = 32;
constexpr uint32_t TRACE_TILE_H = 8;

// One buffer per word type, kept between passes. Replaced only while no
// worker runs.
template <class Word>
TracedSlot<Word>* traced_slots(size_t n)
{
    static std::unique_ptr<TracedSlot<Word>[]> slots;
    static size_t size = 0;
    return grow_slots(slots, size, n);
}

namespace traced_detail {

// Per-job scratch, kept between jobs and replaced only while no worker
// runs: the tiles' first directions, the state of each row's directions
// (JobSerial * 2 while a worker forms them, + 1 once formed; a value of
// another job counts as not begun, so nothing needs clearing), and the
// direction of each row's first pixel.
struct TileDirBuffers {
    std::unique_ptr<float[]> tile_dirs;
    std::unique_ptr<std::atomic<uint32_t>[]> row_state;
    std::unique_ptr<float[]> row_dirs;
    size_t tile_dir_size = 0;
    size_t rows = 0;
};

inline TileDirBuffers& tile_dir_buffers(size_t rows, size_t tiles_x)
{
    static TileDirBuffers b;
    if (rows * tiles_x * 3 > b.tile_dir_size) {
        b.tile_dirs.reset(new float[rows * tiles_x * 3]);
        b.tile_dir_size = rows * tiles_x * 3;
    }
    if (rows > b.rows) {
        b.row_state.reset(new std::atomic<uint32_t>[rows]);
        b.row_dirs.reset(new float[rows * 3]);
        b.rows = rows;
    }
    return b;
}

// Tells the jobs apart in the row states (main thread); 31 bits, never 0.
inline uint32_t job_serial = 0;

// What the workers of one context read; immutable while they run.
template <class Word, class Params, class Trace>
struct Job {
    const Params* params;
    const Trace* trace;
    PassFrame frame;
    uint32_t id;
    TracedSlot<Word>* slots;
    const uint8_t* wanted;  // per pixel, null: all
    uint32_t first_tile_row;
    uint32_t tiles_x;
    uint32_t tiles;
    uint32_t serial;  // job_serial of this job
    // Direction of the first pixel of every row's tile from the first tile
    // row on, at ((y - first_tile_row * TRACE_TILE_H) * tiles_x + tile) * 3,
    // formed as the row loop forms them, so a tile starts its rays without
    // stepping across the image to reach them. The workers form a row when
    // a tile first needs it, so the main thread's share is one direction per
    // row (row_dirs, same index without the tile).
    float* tile_dirs;
    std::atomic<uint32_t>* row_state;
    const float* row_dirs;
    // Each on a line of its own: every worker takes tiles from `next` and
    // the main thread moves `main_row` at every row, and neither may cost a
    // worker a miss on the fields above, which it reads at every ray.
    alignas(64) std::atomic<uint32_t> next{0};
    alignas(64) std::atomic<uint32_t> main_row{0};
    alignas(64) std::atomic<uint64_t> traced{0};

    // Forms row r (from the first tile row) unless another worker does,
    // then waits until it is formed; false when cancelled meanwhile.
    bool row_formed(uint32_t r)
    {
        std::atomic<uint32_t>& state = row_state[r];
        uint32_t seen = state.load(std::memory_order_acquire);
        if (seen == serial * 2 + 1) return true;
        if (seen >> 1 != serial &&
            state.compare_exchange_strong(seen, serial * 2, std::memory_order_relaxed)) {
            float dir[3] = {row_dirs[r * 3], row_dirs[r * 3 + 1], row_dirs[r * 3 + 2]};
            float* out = tile_dirs + static_cast<size_t>(r) * tiles_x * 3;
            for (uint32_t x = 0; x < frame.width; ++x, add3(dir, frame.col))
                if (x % TRACE_TILE_W == 0) out = std::copy(dir, dir + 3, out);
            state.store(serial * 2 + 1, std::memory_order_release);
            return true;
        }
        // Another worker forms it: a few microseconds.
        while (state.load(std::memory_order_acquire) != serial * 2 + 1) {
            if (trace_cancelled()) return false;
            std::this_thread::yield();
        }
        return true;
    }

    void run()
    {
        const uint32_t w = frame.width;
        const uint32_t h = frame.height;
        uint64_t count = 0;
        for (;;) {
            const uint32_t t = next.fetch_add(1, std::memory_order_relaxed);
            if (t >= tiles || trace_cancelled()) break;
            const uint32_t y0 = (first_tile_row + t / tiles_x) * TRACE_TILE_H;
            const uint32_t x0 = t % tiles_x * TRACE_TILE_W;
            const uint32_t passed = main_row.load(std::memory_order_relaxed);
            if (y0 + TRACE_TILE_H <= passed) continue;
            const size_t tile = t % tiles_x;
            // The tile's slots were last written on other cores (the main
            // thread's claims, or another worker in an earlier pass): ask for
            // them all now, owned, so that the misses overlap the first rays.
            for (uint32_t y = y0; y < y0 + TRACE_TILE_H && y < h; ++y)
                prefetch_for_write(slots + static_cast<size_t>(y) * w + x0,
                                   std::min(TRACE_TILE_W, w - x0) * sizeof(TracedSlot<Word>));
            for (uint32_t y = y0; y < y0 + TRACE_TILE_H && y < h; ++y) {
                const uint32_t r = y - first_tile_row * TRACE_TILE_H;
                if (!row_formed(r)) {
                    traced.fetch_add(count, std::memory_order_relaxed);
                    return;
                }
                const float* from = tile_dirs + (static_cast<size_t>(r) * tiles_x + tile) * 3;
                float dir[3] = {from[0], from[1], from[2]};
                for (uint32_t x = x0; x < x0 + TRACE_TILE_W && x < w; ++x, add3(dir, frame.col)) {
                    const size_t at = static_cast<size_t>(y) * w + x;
                    if (wanted && !wanted[at]) continue;
                    if (y < passed) continue;
                    // No other worker of this job has the tile.
                    if (!trace_into_slot(slots[at], id,
                                         [&] { return (*trace)(*params, static_cast<const float*>(dir)); }))
                        continue;
                    ++count;
                    if (trace_cancelled()) {
                        traced.fetch_add(count, std::memory_order_relaxed);
                        return;
                    }
                }
            }
        }
        traced.fetch_add(count, std::memory_order_relaxed);
    }
};

// Directions formed exactly as the row loop forms them: rows down from pixel
// (0, 0), then (row_formed) columns along each row. Hands the job its
// buffers; the rows' own directions are formed here, on the main thread.
template <class Job>
void prepare_tile_dirs(Job& job)
{
    const PassFrame& f = job.frame;
    const uint32_t y_first = job.first_tile_row * TRACE_TILE_H;
    const size_t rows = f.height - y_first;
    TileDirBuffers& b = tile_dir_buffers(rows, job.tiles_x);
    job.tile_dirs = b.tile_dirs.get();
    job.row_state = b.row_state.get();
    job.row_dirs = b.row_dirs.get();
    job.serial = next_tag(job_serial);
    float row[3] = {f.first_dir[0], f.first_dir[1], f.first_dir[2]};
    for (uint32_t y = 0; y < y_first; ++y) add3(row, f.down);
    float* out = b.row_dirs.get();
    for (uint32_t y = y_first; y < f.height; ++y, add3(row, f.down)) out = std::copy(row, row + 3, out);
}

}  // namespace traced_detail

// refine_rows with traced words. make(ctx) builds the mode's record of a
// context (main thread, once per context); trace(params, dir) traces one ray
// from that record alone and may run on any thread; put(image, x, y, word)
// writes the pixel on the main thread.
template <class Word, class Make, class Trace, class Put>
bool refine_traced(const RenderCall& call, const RefinePolicy& policy, Make&& make, const Trace& trace,
                   Put&& put)
{
    using Params = decltype(make(std::declval<const PassContext&>()));
    using Job = traced_detail::Job<Word, Params, Trace>;
    const unsigned workers = render_threads() - 1;

    PassContext ctx = take_pass_context(call, nullptr);
    auto params = std::make_unique<Params>(make(ctx));
    std::vector<uint8_t> wanted;
    if (workers > 0 && policy.recast_only) {
        const RenderImage& img = *call.image;
        wanted.resize(static_cast<size_t>(img.width) * img.height);
        for (uint32_t y = 0; y < img.height; ++y)
            for (uint32_t x = 0; x < img.width; ++x)
                wanted[static_cast<size_t>(y) * img.width + x] = needs_recast(img, x, y);
    }
    std::unique_ptr<Job> job;
    TracedSlot<Word>* slots = nullptr;
    const auto finish_job = [&] {
        join_trace_workers();
        if (job) trace_counts.traced_ahead += job->traced.load(std::memory_order_relaxed);
        job.reset();
    };
    // Workers from the tile row of row y on, under the current context.
    const auto start = [&](uint32_t y) {
        finish_job();
        const PassFrame& f = ctx.frame;
        const uint32_t first = y / TRACE_TILE_H;
        const uint32_t rows = (f.height + TRACE_TILE_H - 1) / TRACE_TILE_H;
        if (workers == 0 || first >= rows || f.width == 0) return;
        const size_t n = static_cast<size_t>(f.width) * f.height;
        slots = traced_slots<Word>(n);
        job = std::make_unique<Job>();
        job->params = params.get();
        job->trace = &trace;
        job->frame = f;
        job->id = ctx.id;
        job->slots = slots;
        job->wanted = wanted.size() == n ? wanted.data() : nullptr;
        job->first_tile_row = first;
        job->tiles_x = (f.width + TRACE_TILE_W - 1) / TRACE_TILE_W;
        job->tiles = (rows - first) * job->tiles_x;
        prepare_tile_dirs(*job);
        job->main_row.store(y, std::memory_order_relaxed);
        Job* j = job.get();
        start_trace_workers(workers, [j](unsigned) { j->run(); });
    };
    // A fatal error inside a pump leaves through here: no worker may outlive the job.
    struct Joiner {
        ~Joiner() { join_trace_workers(); }
    } joiner;
    start(0);

    uint64_t pumps_seen = refine_pumps;
    // A mode whose put sets shared frame state (first hit's hit view) takes
    // the context's frame too and keeps it in step with what the pass itself
    // set, so that only a change made in a pump makes a new context.
    // A put that forms the pixel by the context's settings (faint whisps)
    // takes the mode's record of the context.
    const auto put_word = [&](RenderImage& img, uint32_t x, uint32_t y, const Word& word) {
        if constexpr (std::is_invocable_v<Put&, RenderImage&, uint32_t, uint32_t, const Word&, PassFrame&>)
            put(img, x, y, word, ctx.frame);
        else if constexpr (std::is_invocable_v<Put&, RenderImage&, uint32_t, uint32_t, const Word&,
                                               const Params&>)
            put(img, x, y, word, *params);
        else
            put(img, x, y, word);
    };
    const auto cast = [&](uint32_t x, uint32_t y, const float* dir) {
        if (refine_pumps != pumps_seen) {
            // The pump may have changed anything the rays read; a nested
            // pass may have stopped the workers and reused the buffer.
            pumps_seen = refine_pumps;
            PassContext next = take_pass_context(call, &ctx);
            if (next.id != ctx.id) {
                finish_job();
                ctx = std::move(next);
                params = std::make_unique<Params>(make(ctx));
                start(y);
            } else if (!trace_workers_running()) {
                start(y);
            }
        }
        if (job && x == 0) job->main_row.store(y, std::memory_order_relaxed);
        RenderImage& img = *call.image;
        const size_t at = static_cast<size_t>(y) * img.width + x;
        TracedSlot<Word>* s = nullptr;
        if (job && img.width == job->frame.width && y < job->frame.height) s = &job->slots[at];
        take_or_trace(
            s, ctx.id, trace_counts.used, [&] { return trace(*params, dir); },
            [&](const Word& word) { put_word(img, x, y, word); });
    };
    const bool done = refine_rows(call, policy, cast);
    finish_job();
    return done;
}
