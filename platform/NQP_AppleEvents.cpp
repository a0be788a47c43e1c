// Apple events: the handler table and the events the quit sources post.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "NQP_App.h"
#include "NQP_AppleEvents.h"
#include "NQP_Events.h"
#include "NQP_Internal.h"

// An event lives on the heap from NQP_AECreateEvent until NQP_AEDisposeEvent or, once posted,
// until NQP_AEProcessQueued deletes it. The direct object and the keyed parameters are separate
// stores, so removing the first leaves the second readable.
struct NQPAppleEvent
{
    uint32_t eventClass, eventID;
    // False is not the same as an empty list: without a direct object the item calls give
    // kNQPAEDescNotFound, while an event with no items counts 0.
    bool hasDirectObject = true;
    std::vector<std::pair<uint32_t, std::string>> items;
    // Keyed parameters: keyword, type and bytes.
    std::vector<std::pair<uint32_t, std::pair<uint32_t, std::string>>> params{};
    uint32_t targetSignature = 0;
    int32_t targetPid = 0;
};

namespace {
std::map<std::pair<uint32_t, uint32_t>, std::pair<NQPAEHandlerProc, intptr_t>> handlers;
// Owns the posted events. The queue entry carries just the number, which NQP_AEProcessQueued
// trades for the event.
std::map<uint32_t, NQPAppleEvent*> queued;
uint32_t nextRef = 1;
} // namespace

bool NQP_AppleEventsAvailable()
{
    return true;
}

int16_t NQP_AEGetEventHandler(uint32_t eventClass, uint32_t eventID, NQPAEHandlerProc* proc, intptr_t* refCon)
{
    auto it = handlers.find({eventClass, eventID});
    if (it == handlers.end()) return kNQPAEHandlerNotFound;
    if (proc) *proc = it->second.first;
    if (refCon) *refCon = it->second.second;
    return 0;
}

int16_t NQP_AEInstallEventHandler(uint32_t eventClass, uint32_t eventID, NQPAEHandlerProc proc,
                                  intptr_t refCon)
{
    // Refusing null here keeps null out of the table, so NQP_AESend can call whatever it finds.
    if (!proc) return -50;
    // A second install for the same class and ID replaces the handler and its refCon.
    handlers[{eventClass, eventID}] = {proc, refCon};
    return 0;
}

NQPAppleEvent* NQP_AECreateEvent(uint32_t eventClass, uint32_t eventID)
{
    return new NQPAppleEvent{eventClass, eventID, true, {}};
}

void NQP_AEAddItem(NQPAppleEvent* event, uint32_t type, const void* data, size_t size)
{
    if (event) event->items.emplace_back(type, std::string(static_cast<const char*>(data), size));
}

void NQP_AERemoveDirectObject(NQPAppleEvent* event)
{
    if (event) event->hasDirectObject = false;
}

void NQP_AEDisposeEvent(NQPAppleEvent* event)
{
    delete event;
}

uint32_t NQP_AEEventClass(const NQPAppleEvent* event)
{
    return event ? event->eventClass : 0;
}
uint32_t NQP_AEEventID(const NQPAppleEvent* event)
{
    return event ? event->eventID : 0;
}

int16_t NQP_AECountItems(const NQPAppleEvent* event, long* count)
{
    if (!event || !event->hasDirectObject) return kNQPAEDescNotFound;
    if (count) *count = long(event->items.size());
    return 0;
}

int16_t NQP_AEGetNthItem(const NQPAppleEvent* event, long index, uint32_t desiredType, void* buffer,
                         size_t maxSize, size_t* actualSize)
{
    if (!event || !event->hasDirectObject) return kNQPAEDescNotFound;
    // With three items, indexes 1 to 3 pass and read elements 0 to 2; 0 and 4 are refused.
    if (index < 1 || index > long(event->items.size())) return -1719; // bad index
    const auto& item = event->items[size_t(index - 1)];
    if (desiredType != NQPCode("****") && desiredType != item.first) return kNQPAECoercionFail;
    // A short buffer is no error: a 10-byte item with maxSize 4 copies 4 bytes, gives 10 in
    // actualSize and returns 0. The caller has to compare the sizes to notice the cut, and may
    // pass a null buffer just to learn the size.
    size_t n = std::min(maxSize, item.second.size());
    if (buffer && n) std::memcpy(buffer, item.second.data(), n);
    if (actualSize) *actualSize = item.second.size();
    return 0;
}

void NQP_AEPutParam(NQPAppleEvent* event, uint32_t keyword, uint32_t type, const void* data, size_t size)
{
    if (!event) return;
    // Null data stores an empty value whatever size says.
    std::string bytes(static_cast<const char*>(data), data ? size : 0);
    // Replacing in place keeps one entry per keyword, which lets NQP_AEGetParam stop at its first
    // match.
    for (auto& p : event->params)
        if (p.first == keyword) {
            p.second = {type, bytes};
            return;
        }
    event->params.push_back({keyword, {type, bytes}});
}

int16_t NQP_AEGetParam(const NQPAppleEvent* event, uint32_t keyword, uint32_t desiredType, void* buffer,
                       size_t maxSize, size_t* actualSize)
{
    if (!event) return kNQPAEDescNotFound;
    for (const auto& p : event->params) {
        if (p.first != keyword) continue;
        // A keyword that is present with another type is a coercion failure, not a missing
        // parameter.
        if (desiredType != NQPCode("****") && desiredType != p.second.first) return kNQPAECoercionFail;
        size_t n = std::min(maxSize, p.second.second.size());
        if (buffer && n) std::memcpy(buffer, p.second.second.data(), n);
        if (actualSize) *actualSize = p.second.second.size();
        return 0;
    }
    return kNQPAEDescNotFound;
}

void NQP_AESetTarget(NQPAppleEvent* event, uint32_t signature, int32_t pid)
{
    if (!event) return;
    event->targetSignature = signature;
    event->targetPid = pid;
}

void NQP_AEGetTarget(const NQPAppleEvent* event, uint32_t* signature, int32_t* pid)
{
    if (signature) *signature = event ? event->targetSignature : 0;
    if (pid) *pid = event ? event->targetPid : 0;
}

// Takes ownership: the caller must not dispose of the event or use it afterwards, since processing
// the queue entry deletes it.
void NQP_AEPost(NQPAppleEvent* event)
{
    if (!event) return;
    uint32_t ref = nextRef++;
    queued[ref] = event;
    NQPEvent e{};
    e.eventClass = kNQPClassAppleEvent;
    e.kind = kNQPAppleEventKind;
    e.what = kNQPHighLevelEvt;
    e.message = event->eventClass;
    // The ID is split over the two halves of the point: 0x71756974 gives v = 0x7175 and h =
    // 0x6974. The halves are signed, so joining them again needs a cast to 16 unsigned bits first;
    // aeID holds the ID whole.
    e.where.v = int16_t(event->eventID >> 16);
    e.where.h = int16_t(event->eventID & 0xFFFF);
    e.aeClass = event->eventClass;
    e.aeID = event->eventID;
    e.aeRef = ref;
    NQP_PostEvent(e);
}

int16_t NQP_AESend(const NQPAppleEvent* event)
{
    if (!event) return -50;
    NQPAEHandlerProc proc = nullptr;
    intptr_t refCon = 0;
    // Any status but 0 means no handler was found, and the caller gets kNQPAEEventNotHandled
    // instead of the table's own code.
    if (NQP_AEGetEventHandler(event->eventClass, event->eventID, &proc, &refCon))
        return kNQPAEEventNotHandled;
    // The reply lives on this stack frame and is dropped on return, so a handler must not keep its
    // address and nothing it writes there reaches the sender.
    NQPAppleEvent reply{0, 0, false, {}};
    return proc(event, &reply, refCon);
}

int16_t NQP_AEProcessQueued(uint32_t ref)
{
    auto it = queued.find(ref);
    if (it == queued.end()) return kNQPAEEventNotHandled;
    NQPAppleEvent* event = it->second;
    // Taken out before the handler runs: a handler that processes the queue itself cannot run this
    // event twice, and one that posts events may change the map freely. A second call with the
    // same ref gives kNQPAEEventNotHandled.
    queued.erase(it);
    int16_t status = NQP_AESend(event);
    // Released whatever the handler returned, so handlers must copy what they want to keep.
    delete event;
    return status;
}

int16_t NQP_AEInteractWithUser()
{
    return NQP_HasApplication() ? 0 : kNQPAENoUserInteraction;
}

void NQPI_PostQuitEvent()
{
    // The event has a direct object with no items, so a handler counting them gets 0 and no error.
    NQP_AEPost(NQP_AECreateEvent(NQPCode("aevt"), NQPCode("quit")));
}

namespace {
// Posting a quit event does not look at this flag; whoever turns a key into a quit has to ask for
// it.
bool answeringQuit = false;
}

void NQP_SetAnsweringQuit(bool answering)
{
    answeringQuit = answering;
}

bool NQP_AnsweringQuit()
{
    return answeringQuit;
}
