// Slots that hold rays traced ahead on worker threads, shared by the row
// loop of refinements and by previews. A slot is claimed before its ray is
// traced, by a worker or by the main thread when it gets there first, so a
// ray is traced once under one tag; the main thread takes a word only when
// its slot is done under the tag it casts under, and otherwise traces the
// ray itself rather than wait.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/core/voxel_walk.h"

// A slot's state under a tag: its ray started (claimed) or its word written
// (done). Tags 2^31 apart share a state, as tags 2^32 apart share one.
inline uint32_t slot_claimed(uint32_t tag)
{
    return tag << 1;
}
inline uint32_t slot_done(uint32_t tag)
{
    return tag << 1 | 1u;
}

// Whether a slot in `state` was started under `tag`, done or not.
inline bool slot_started_under(uint32_t state, uint32_t tag)
{
    return state >> 1 == slot_claimed(tag) >> 1;
}

template <class Word>
struct TracedSlot {
    std::atomic<uint32_t> state{0};  // slot_claimed or slot_done of the last tag; 0: none
    Word word{};
    uint32_t samples = 0;  // render_samples_taken of the ray
};

// `slots` grown to hold at least n (the old ones freed first), else kept as
// they are: tags are never reused, so nothing needs clearing.
template <class Word>
TracedSlot<Word>* grow_slots(std::unique_ptr<TracedSlot<Word>[]>& slots, size_t& size, size_t n)
{
    if (n > size) {
        slots.reset();
        slots.reset(new TracedSlot<Word>[n]);
        size = n;
    }
    return slots.get();
}

// The next 31-bit tag of `counter`, never 0 (what new slots and states hold).
inline uint32_t next_tag(uint32_t& counter)
{
    uint32_t tag;
    do tag = ++counter & 0x7fffffffu;
    while (tag == 0);
    return tag;
}

// A worker's side: traces trace() into `s` under `tag` unless the slot was
// started under it before, by the main thread or by an earlier job; true
// when it traced. Only the calling worker may hold the slot's share of the
// work, so a plain store claims it: the main thread storing its own claim
// between the load and the store costs one ray at worst, where a locked
// exchange would cost every ray. The release publishes the word and its
// samples to the main thread's acquire in take_or_trace.
template <class Word, class Trace>
bool trace_into_slot(TracedSlot<Word>& s, uint32_t tag, Trace&& trace)
{
    if (slot_started_under(s.state.load(std::memory_order_relaxed), tag)) return false;
    s.state.store(slot_claimed(tag), std::memory_order_relaxed);
    const uint64_t before = render_samples_taken;
    s.word = trace();
    s.samples = static_cast<uint32_t>(render_samples_taken - before);
    s.state.store(slot_done(tag), std::memory_order_release);
    return true;
}

// The main thread's side: puts the word of `s` when a worker finished it
// under `tag` (counting it in `used` and its samples as the main thread's
// own), else claims the slot, so no worker starts a ray nobody will use
// (a plain store, as for the workers), and puts trace(). A null `s`: the ray
// has no slot, and is traced.
template <class Word, class Trace, class Put>
void take_or_trace(TracedSlot<Word>* s, uint32_t tag, uint64_t& used, Trace&& trace, Put&& put)
{
    if (s) {
        if (s->state.load(std::memory_order_acquire) == slot_done(tag)) {
            ++used;
            render_samples_taken += s->samples;
            put(static_cast<const Word&>(s->word));
            return;
        }
        s->state.store(slot_claimed(tag), std::memory_order_relaxed);
    }
    put(trace());
}
