#include "common/tracing.h"

uint64_t traced_data_stamp = 0;

namespace {

void (*stopper)() = nullptr;

}  // namespace

void stop_tracing()
{
    if (stopper) stopper();
    ++traced_data_stamp;
}

void set_tracing_stopper(void (*stop)())
{
    stopper = stop;
}
