/*
 * Counts open write scopes and keeps the stamps behind tracing.h: a scope joins the render workers
 * when it opens, and when it closes bumps the global stamp, each written kind's stamp and, after a
 * replacement, the buffer generation.
 */
#include "common/tracing.h"

#include "common/trace_workers.h"

namespace {

uint64_t data_stamp = 0;
uint32_t generation = 0;
uint64_t stamps[static_cast<unsigned>(TracedData::count)] = {};
unsigned open_scopes = 0;

}  // namespace

const uint64_t& traced_data_stamp = data_stamp;
const uint32_t& buffer_generation = generation;

DataWriteScope::DataWriteScope(std::initializer_list<TracedData> what)
{
    // Joined before the scope counts as open, so no worker is still reading what this scope
    // writes.
    join_trace_workers();
    ++open_scopes;
    for (const TracedData w : what) writes(w);
}

void DataWriteScope::writes(TracedData what)
{
    written_ |= bit(what);
    if (what == TracedData::derived || what == TracedData::image_buffers) replaced_ = true;
}

void DataWriteScope::replaces(TracedData what)
{
    written_ |= bit(what);
    replaced_ = true;
}

DataWriteScope::~DataWriteScope()
{
    --open_scopes;
    ++data_stamp;
    // Bit k of written_ is TracedData k; writing tf_opacity (3) sets bit 8 and bumps stamps[3].
    for (unsigned k = 0; k < static_cast<unsigned>(TracedData::count); ++k)
        if (written_ & (1u << k)) ++stamps[k];
    if (replaced_) ++generation;
}

bool data_write_open()
{
    return open_scopes != 0;
}

uint64_t written_stamp(TracedData what)
{
    return stamps[static_cast<unsigned>(what)];
}
