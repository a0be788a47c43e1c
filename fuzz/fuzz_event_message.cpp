// The reader of messages from other programs, fed as the bytes arrive: a
// verdict never changes once given, a whole message lies inside what was
// read and within the size limit, and writing it back gives the same bytes.
#include "NQP_AppleEvents.h"
#include "NQP_Types.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    NQPAEMessageStatus verdict = kNQPAEMessagePartial;
    NQPAEMessage first{};
    for (size_t k = 0; k <= size; k++) {
        // An exactly sized copy, so a read past the bytes received is caught.
        uint8_t* bytes = new uint8_t[k ? k : 1];
        if (k) std::memcpy(bytes, data, k);
        NQPAEMessage m{};
        const NQPAEMessageStatus s = NQP_AEReadMessage(bytes, k, &m);
        if (verdict != kNQPAEMessagePartial && s != verdict) __builtin_trap();
        if (s == kNQPAEMessageComplete) {
            if (m.size > kNQPAEMaxParameterSize || m.parameter != bytes + kNQPAEMessageHeaderSize ||
                kNQPAEMessageHeaderSize + m.size > k)
                __builtin_trap();
            if (verdict == kNQPAEMessagePartial) {
                first = m;
                NQPAppleEvent* e = NQP_AECreateEvent(m.eventClass, m.eventID);
                NQP_AEAddItem(e, NQPCode("TEXT"), m.parameter, m.size);
                uint8_t out[kNQPAEMaxMessageSize];
                const size_t n = NQP_AEWriteMessage(e, out);
                NQP_AEDisposeEvent(e);
                if (n != kNQPAEMessageHeaderSize + m.size || std::memcmp(out, bytes, n) != 0)
                    __builtin_trap();
            } else if (m.size != first.size || m.eventClass != first.eventClass ||
                       m.eventID != first.eventID) {
                __builtin_trap();
            }
        }
        delete[] bytes;
        verdict = s;
        if (s == kNQPAEMessageBad) break;
    }
    return 0;
}
