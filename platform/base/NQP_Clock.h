// The program's clock: 1/60 s ticks and microseconds from a monotonic clock,
// counted from the program's start.
#pragma once

#include <chrono>
#include <cstdint>

uint32_t NQP_TickCount();
uint64_t NQP_Microseconds();
// The moment the counts start from, for timers set on the monotonic clock.
std::chrono::steady_clock::time_point NQP_ClockStart();
