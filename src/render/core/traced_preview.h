// The adaptive preview with its rays traced ahead on the worker threads. The
// main thread runs the skeleton in its own order, as alone: it decides every
// fill and every cast from the pixels, writes them, and takes a traced word
// only when the ray it casts is the very one the word was traced for (pixel,
// direction bits, start distance); any other ray it traces on the spot, as it
// does one no worker has finished. Before each pass of the skeleton the
// workers are handed the rays that pass will cast as the image stands at its
// start; they take them from the end of the list while the main thread goes
// from its start, so the two meet once. Workers read the pass context's
// record and the list alone, never the image, and stay between the passes of
// one preview.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/frame.h"
#include "render/core/pass_context.h"
#include "render/core/preview.h"
#include "render/core/render_threads.h"
#include "render/core/traced_slots.h"

// Words of preview rays traced by workers that the skeleton took so far
// (main thread).
inline uint64_t preview_words_used = 0;

// Rays a worker takes at once: the rays of one pass are few (a 512 x 409
// first pass casts 832), so that each worker gets many.
constexpr uint32_t PREVIEW_TRACE_CHUNK = 8;

namespace traced_preview_detail {

// Kept between previews and replaced only while no worker runs: the slots of
// the rays of the two passes a job may hold at once, and for every pixel the
// index of its ray in the list of the pass that cast it last (an index of an
// earlier pass names another pixel or lies past the list).
template <class Word>
struct Buffers {
    std::unique_ptr<TracedSlot<Word>[]> slots[2];
    size_t slot_count[2] = {0, 0};
    std::unique_ptr<uint32_t[]> slot_of;
    size_t pixels = 0;

    void reserve_pixels(size_t n)
    {
        if (n > pixels) {
            slot_of.reset(new uint32_t[n]);
            std::fill_n(slot_of.get(), n, UINT32_MAX);
            pixels = n;
        }
    }
    // Only while no worker is in the pass that used buffer b last.
    TracedSlot<Word>* reserve_slots(unsigned b, size_t rays)
    {
        return grow_slots(slots[b], slot_count[b], rays);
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

// One pass's rays as the workers read them. Written by the main thread only
// while no worker is inside it (Job::inside), then published by Job::pass.
template <class Word>
struct PassRays {
    std::vector<PreviewRay> rays;
    TracedSlot<Word>* slots = nullptr;
    uint32_t tag = 0;
    uint32_t chunks = 0;
    // Each on a line of its own, like the row loop's.
    alignas(64) std::atomic<uint32_t> next{0};     // chunks taken, counted from the end
    alignas(64) std::atomic<uint32_t> main_at{0};  // rays below it the main thread has passed
    alignas(64) std::atomic<uint32_t> inside{0};   // workers reading this pass
};

// One job serves every pass of a preview: starting and joining the workers
// for each pass cost the cheap previews most of what the workers saved
// (each pass's rays would wait for the workers to wake), so the workers stay
// between passes and wait for the next one. Passes alternate between two
// buffers; the main thread fills one only when no worker is inside it.
template <class Word, class Params, class Trace>
struct Job {
    const Params* params;
    const Trace* trace;
    PassRays<Word> passes[2];
    alignas(64) std::atomic<uint32_t> pass{0};  // the pass published last (1, 2, ...); 0: none yet

    void run()
    {
        uint32_t seen = 0;
        for (;;) {
            uint32_t p;
            for (unsigned spins = 0; (p = pass.load(std::memory_order_acquire)) == seen; ++spins) {
                if (trace_cancelled()) return;
                if (spins > 64) std::this_thread::yield();
            }
            seen = p;
            PassRays<Word>& r = passes[p & 1u];
            r.inside.fetch_add(1, std::memory_order_seq_cst);
            // Published again since: the buffer may be filled for a later
            // pass, and this one is over anyway.
            if (pass.load(std::memory_order_seq_cst) == p) trace_pass(r);
            r.inside.fetch_sub(1, std::memory_order_release);
        }
    }

    void trace_pass(PassRays<Word>& r)
    {
        const uint32_t n = static_cast<uint32_t>(r.rays.size());
        for (;;) {
            const uint32_t c = r.next.fetch_add(1, std::memory_order_relaxed);
            if (c >= r.chunks || trace_cancelled()) break;
            const uint32_t end = n - c * PREVIEW_TRACE_CHUNK;
            const uint32_t begin = end > PREVIEW_TRACE_CHUNK ? end - PREVIEW_TRACE_CHUNK : 0;
            // Backwards, towards the main thread, so that the two meet at one ray.
            for (uint32_t k = end; k-- > begin;) {
                if (k < r.main_at.load(std::memory_order_relaxed)) break;
                // Only this worker has the chunk.
                const PreviewRay& ray = r.rays[k];
                if (!trace_into_slot(r.slots[k], r.tag, [&] {
                        return (*trace)(*params, ray.x, ray.y, static_cast<const float*>(ray.dir), ray.skip);
                    }))
                    continue;
                if (trace_cancelled()) break;
            }
            if (end <= r.main_at.load(std::memory_order_relaxed)) break;
        }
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
    using PassRays = traced_preview_detail::PassRays<Word>;
    const unsigned workers = render_threads() - 1;
    const uint32_t W = img.width;
    const size_t pixels = static_cast<size_t>(W) * img.height;
    traced_preview_detail::Buffers<Word>& buf = traced_preview_detail::buffers<Word>();
    std::unique_ptr<Job> job;
    // Whether this preview started its workers: a preview drawn inside a
    // refinement's stop step finds that refinement's workers still running,
    // and must take the threads over rather than trace alone.
    bool started = false;
    PassRays* current = nullptr;  // the pass the skeleton casts now
    uint32_t main_at = 0;
    const auto finish_job = [&] {
        join_trace_workers();
        job.reset();
        current = nullptr;
    };
    // A fatal error in a ray leaves through here: no worker may outlive the job.
    struct Joiner {
        ~Joiner() { join_trace_workers(); }
    } joiner;

    struct Plan {
        const std::function<void(std::vector<PreviewRay>&)>* start;
        bool on;
        bool wanted() const { return on; }
        void operator()(std::vector<PreviewRay>& rays) const { (*start)(rays); }
    };
    const std::function<void(std::vector<PreviewRay>&)> start = [&](std::vector<PreviewRay>& rays) {
        if (current) {
            // The skeleton is done with the pass before: its workers
            // leave it at their next ray.
            current->next.store(current->chunks, std::memory_order_relaxed);
            current->main_at.store(static_cast<uint32_t>(current->rays.size()), std::memory_order_relaxed);
        }
        main_at = 0;
        current = nullptr;
        if (rays.empty()) return;
        buf.reserve_pixels(pixels);
        if (!job) {
            job = std::make_unique<Job>();
            job->params = &params;
            job->trace = &trace;
        }
        const uint32_t p = job->pass.load(std::memory_order_relaxed) + 1;
        PassRays& r = job->passes[p & 1u];
        // The pass two before used this buffer; a worker still in it
        // leaves at its next ray.
        for (unsigned spins = 0; r.inside.load(std::memory_order_seq_cst) != 0; ++spins)
            if (spins > 64) std::this_thread::yield();
        // The list changes hands: the skeleton records its next pass
        // into the one this buffer held, so no pass is copied.
        r.rays.swap(rays);
        r.slots = buf.reserve_slots(p & 1u, r.rays.size());
        r.tag = next_tag(traced_preview_detail::pass_tag);
        r.chunks = static_cast<uint32_t>((r.rays.size() + PREVIEW_TRACE_CHUNK - 1) / PREVIEW_TRACE_CHUNK);
        r.next.store(0, std::memory_order_relaxed);
        r.main_at.store(0, std::memory_order_relaxed);
        for (uint32_t k = 0; k < r.rays.size(); ++k)
            buf.slot_of[static_cast<size_t>(r.rays[k].y) * W + r.rays[k].x] = k;
        current = &r;
        // Sequentially consistent like a worker's entry and second look:
        // a worker that saw the previous pass must see this one before the
        // main thread can find it outside a buffer it is about to refill.
        job->pass.store(p, std::memory_order_seq_cst);
        if (!started) {
            started = true;
            Job* j = job.get();
            start_trace_workers(workers, [j](unsigned) { j->run(); });
        }
    };

    const auto cast = [&](uint32_t x, uint32_t y, const float* dir, uint32_t skip) {
        TracedSlot<Word>* s = nullptr;
        if (current) {
            const uint32_t k = buf.slot_of[static_cast<size_t>(y) * W + x];
            const PreviewRay* r = k < current->rays.size() ? &current->rays[k] : nullptr;
            if (r && r->x == x && r->y == y && r->skip == skip &&
                std::memcmp(r->dir, dir, sizeof r->dir) == 0) {
                if (k + 1 > main_at) {
                    main_at = k + 1;
                    current->main_at.store(main_at, std::memory_order_relaxed);
                }
                s = &current->slots[k];
            }
        }
        take_or_trace(
            s, s ? current->tag : 0, preview_words_used, [&] { return trace(params, x, y, dir, skip); },
            [&](const Word& word) { put(img, x, y, word); });
    };
    adaptive_preview(img, camera, preview, cast, Plan{&start, workers > 0 && pixels > 0});
    finish_job();
}
