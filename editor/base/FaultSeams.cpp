/*
 * Carries out two of the test faults: using up processor time and failing chosen reads.
 */
#include "FaultSeams.h"

#include <ctime>

FaultSeams faultSEAMS;

void SpinWhenAsked()
{
    if (faultSEAMS.spinMs <= 0) return;
    const int ms = faultSEAMS.spinMs;
    // Cleared before the spin, so one request delays one pass only.
    faultSEAMS.spinMs = 0;
    auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    };
    const double until = cpuMs() + ms;
    volatile unsigned long sink = 0;
    while (cpuMs() < until)
        for (int i = 0; i < 10000; ++i)
            sink = sink + unsigned(i);
}

int ReadFaultAt(const std::string& path, bool opening)
{
    FaultSeams& s = faultSEAMS;
    if (s.readErrno == 0) return 0;
    if (opening) ++s.readsSoFar;
    // The count moves only on opens, so with failReadAt 3 the byte reads after the third open
    // still match.
    const bool chosen = s.failReadPath.empty() ? s.readsSoFar == s.failReadAt : path == s.failReadPath;
    return chosen && opening == s.failReadOpen ? s.readErrno : 0;
}
