/*
 * Counts time from a moment fixed while the program's statics are set up; setting the system's
 * date doesn't move it.
 */
#include "NQP_Clock.h"

namespace {
const std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point NQP_ClockStart()
{
    return startTime;
}

uint64_t NQP_Microseconds()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - startTime)
            .count());
}

uint32_t NQP_TickCount()
{
    // Multiplying first keeps the fraction: 50000 microseconds make 3 ticks.
    return uint32_t(NQP_Microseconds() * 60 / 1000000);
}
