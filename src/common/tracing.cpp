#include "common/tracing.h"

#include "common/trace_workers.h"

namespace {

uint64_t data_stamp = 0;
uint64_t stamps[static_cast<unsigned>(TracedData::count)] = {};
unsigned open_scopes = 0;

}  // namespace

const uint64_t& traced_data_stamp = data_stamp;

DataWriteScope::DataWriteScope()
{
    join_trace_workers();
    ++open_scopes;
}

DataWriteScope::~DataWriteScope()
{
    --open_scopes;
    ++data_stamp;
    for (unsigned k = 0; k < static_cast<unsigned>(TracedData::count); ++k)
        if (written_ & (1u << k)) ++stamps[k];
}

bool data_write_open()
{
    return open_scopes != 0;
}

uint64_t written_stamp(TracedData what)
{
    return stamps[static_cast<unsigned>(what)];
}
