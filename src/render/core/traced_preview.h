// The adaptive preview with its rays traced ahead on the worker threads. The
// main thread runs the skeleton in its own order, as alone: it decides every
// fill and every cast from the pixels, writes them, and takes a traced word
// only when the ray it casts is the very one the word was traced for (pixel,
// direction bits, start distance); any other ray it traces on the spot, as it
// does one no worker has finished. Before each pass of the skeleton the
// workers are handed the rays that pass will cast as the image stands at its
// start; they take them from the end of the list while the main thread goes
// from its start, so the two meet once. Workers read the pass context's
// record and the list alone, never the image.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "common/frame.h"
#include "render/core/pass_context.h"
#include "render/core/preview.h"
#include "render/core/trace_pool.h"
#include "render/core/traced_rows.h"

// Preview rays so far (main thread): traced by workers, and of those the
// words the skeleton took.
inline TraceCounts preview_trace_counts;

// Rays a worker takes at once: the rays of one pass are few (a 512 x 409
// first pass casts 832), so that each worker gets many.
constexpr uint32_t PREVIEW_TRACE_CHUNK = 8;

namespace traced_preview_detail {

// Kept between previews and replaced only while no worker runs: the slots of
// the rays of one pass, and for every pixel the index of its ray in the list
// of the pass that cast it last (an index of an earlier pass names another
// pixel or lies past the list).
template <class Word>
struct Buffers {
    std::unique_ptr<TracedSlot<Word>[]> slots;
    size_t slot_count = 0;
    std::unique_ptr<uint32_t[]> slot_of;
    size_t pixels = 0;

    void reserve(size_t rays, size_t n)
    {
        if (rays > slot_count) {
            slots.reset();
            slots.reset(new TracedSlot<Word>[rays]);
            slot_count = rays;
        }
        if (n > pixels) {
            slot_of.reset(new uint32_t[n]);
            std::fill_n(slot_of.get(), n, UINT32_MAX);
            pixels = n;
        }
    }
};

template <class Word>
Buffers<Word>& buffers()
{
    static Buffers<Word> b;
    return b;
}

// Tells the passes apart in the slot states (main thread); never 0, which
// new slots hold.
inline uint32_t pass_tag = 0;

// What the workers of one pass read; immutable while they run.
template <class Word, class Params, class Trace>
struct Job {
    const Params* params;
    const Trace* trace;
    std::vector<PreviewRay> rays;
    TracedSlot<Word>* slots;
    uint32_t tag;
    uint32_t chunks;
    // Each on a line of its own, like the row loop's.
    alignas(64) std::atomic<uint32_t> next{0};     // chunks taken, counted from the end
    alignas(64) std::atomic<uint32_t> main_at{0};  // rays below it the main thread has passed
    alignas(64) std::atomic<uint64_t> traced{0};

    void run()
    {
        const uint32_t n = static_cast<uint32_t>(rays.size());
        uint64_t count = 0;
        for (;;) {
            const uint32_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks || trace_cancelled()) break;
            const uint32_t end = n - c * PREVIEW_TRACE_CHUNK;
            const uint32_t begin = end > PREVIEW_TRACE_CHUNK ? end - PREVIEW_TRACE_CHUNK : 0;
            // Backwards, towards the main thread, so that the two meet at one ray.
            for (uint32_t k = end; k-- > begin;) {
                if (k < main_at.load(std::memory_order_relaxed)) break;
                TracedSlot<Word>& s = slots[k];
                // Only this worker has the chunk; the main thread storing its
                // claim between the two costs one ray at worst.
                if (s.state.load(std::memory_order_relaxed) >> 1 == tag) continue;
                s.state.store(slot_claimed(tag), std::memory_order_relaxed);
                const PreviewRay& r = rays[k];
                const uint64_t before = render_samples_taken;
                s.word = (*trace)(*params, r.x, r.y, static_cast<const float*>(r.dir), r.skip);
                s.samples = static_cast<uint32_t>(render_samples_taken - before);
                s.state.store(slot_done(tag), std::memory_order_release);
                ++count;
                if (trace_cancelled()) break;
            }
            if (end <= main_at.load(std::memory_order_relaxed)) break;
        }
        traced.fetch_add(count, std::memory_order_relaxed);
    }
};

}  // namespace traced_preview_detail

// adaptive_preview with traced words. `params` is the mode's record of the
// preview's pass context; trace(params, x, y, dir, skip) traces one ray from
// it alone and may run on any thread; put(image, x, y, word) writes the pixel
// on the main thread, where the image may be read.
template <class Word, class Params, class Trace, class Put>
void preview_traced(RenderImage& img, const Camera& camera, const PreviewParams& preview,
                    const Params& params, const Trace& trace, Put&& put)
{
    using Job = traced_preview_detail::Job<Word, Params, Trace>;
    const unsigned workers = render_threads() - 1;
    const uint32_t W = img.width;
    const size_t pixels = static_cast<size_t>(W) * img.height;
    traced_preview_detail::Buffers<Word>& buf = traced_preview_detail::buffers<Word>();
    std::unique_ptr<Job> job;
    uint32_t main_at = 0;
    const auto finish_job = [&] {
        join_trace_workers();
        if (job) preview_trace_counts.traced_ahead += job->traced.load(std::memory_order_relaxed);
        job.reset();
    };
    // A fatal error in a ray leaves through here: no worker may outlive the job.
    struct Joiner {
        ~Joiner() { join_trace_workers(); }
    } joiner;

    struct Plan {
        const std::function<void(const std::vector<PreviewRay>&)>* start;
        bool on;
        bool wanted() const { return on; }
        void operator()(const std::vector<PreviewRay>& rays) const { (*start)(rays); }
    };
    const std::function<void(const std::vector<PreviewRay>&)> start =
        [&](const std::vector<PreviewRay>& rays) {
            finish_job();
            main_at = 0;
            if (rays.empty()) return;
            buf.reserve(rays.size(), pixels);
            job = std::make_unique<Job>();
            job->params = &params;
            job->trace = &trace;
            job->rays = rays;
            job->slots = buf.slots.get();
            do job->tag = ++traced_preview_detail::pass_tag & 0x7fffffffu;
            while (job->tag == 0);
            job->chunks =
                static_cast<uint32_t>((rays.size() + PREVIEW_TRACE_CHUNK - 1) / PREVIEW_TRACE_CHUNK);
            for (uint32_t k = 0; k < rays.size(); ++k)
                buf.slot_of[static_cast<size_t>(rays[k].y) * W + rays[k].x] = k;
            Job* j = job.get();
            start_trace_workers(workers, [j](unsigned) { j->run(); });
        };

    const auto cast = [&](uint32_t x, uint32_t y, const float* dir, uint32_t skip) {
        if (job) {
            const uint32_t k = buf.slot_of[static_cast<size_t>(y) * W + x];
            const PreviewRay* r = k < job->rays.size() ? &job->rays[k] : nullptr;
            if (r && r->x == x && r->y == y && r->skip == skip &&
                std::memcmp(r->dir, dir, sizeof r->dir) == 0) {
                if (k + 1 > main_at) {
                    main_at = k + 1;
                    job->main_at.store(main_at, std::memory_order_relaxed);
                }
                TracedSlot<Word>& s = job->slots[k];
                if (s.state.load(std::memory_order_acquire) == slot_done(job->tag)) {
                    ++preview_trace_counts.used;
                    render_samples_taken += s.samples;
                    put(img, x, y, s.word);
                    return;
                }
                // Not ready: trace it here rather than wait, and keep the
                // workers off it.
                s.state.store(slot_claimed(job->tag), std::memory_order_relaxed);
            }
        }
        put(img, x, y, trace(params, x, y, dir, skip));
    };
    adaptive_preview(img, camera, preview, cast, Plan{&start, workers > 0 && pixels > 0});
    finish_job();
}
