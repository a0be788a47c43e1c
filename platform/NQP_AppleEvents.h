// Apple events: a handler table keyed by (class, id), events made by the
// program's quit sources and passed through the queue as high-level events.
#pragma once

#include <cstdint>
#include <cstddef>

struct NQPAppleEvent;
typedef int16_t (*NQPAEHandlerProc)(const NQPAppleEvent* event, NQPAppleEvent* reply, intptr_t refCon);

enum : int16_t {
    kNQPAECoercionFail = -1700,
    kNQPAEDescNotFound = -1701,
    kNQPAEEventNotHandled = -1708,
    kNQPAENoUserInteraction = -1713,
    kNQPAEHandlerNotFound = -1717,
};

// Whether Apple events are available (always here).
bool NQP_AppleEventsAvailable();
int16_t NQP_AEGetEventHandler(uint32_t eventClass, uint32_t eventID, NQPAEHandlerProc* proc,
                              intptr_t* refCon);
int16_t NQP_AEInstallEventHandler(uint32_t eventClass, uint32_t eventID, NQPAEHandlerProc proc,
                                  intptr_t refCon);

// An event with a direct-object list of items, each a type and bytes.
NQPAppleEvent* NQP_AECreateEvent(uint32_t eventClass, uint32_t eventID);
void NQP_AEAddItem(NQPAppleEvent* event, uint32_t type, const void* data, size_t size);
// Makes the event lack its direct object (a malformed event).
void NQP_AERemoveDirectObject(NQPAppleEvent* event);
void NQP_AEDisposeEvent(NQPAppleEvent* event);
uint32_t NQP_AEEventClass(const NQPAppleEvent* event);
uint32_t NQP_AEEventID(const NQPAppleEvent* event);

// The direct object as a list: its item count, or kNQPAEDescNotFound.
int16_t NQP_AECountItems(const NQPAppleEvent* event, long* count);
// Item `index` (1-based) as `desiredType` ('****' takes any): copies at most
// `maxSize` bytes and gives the item's real size in `actualSize`.
int16_t NQP_AEGetNthItem(const NQPAppleEvent* event, long index, uint32_t desiredType, void* buffer,
                         size_t maxSize, size_t* actualSize);

// Keyed parameters beside the direct object: one value per keyword, a later
// put replacing it. Getting gives kNQPAEDescNotFound for a missing keyword.
void NQP_AEPutParam(NQPAppleEvent* event, uint32_t keyword, uint32_t type, const void* data, size_t size);
int16_t NQP_AEGetParam(const NQPAppleEvent* event, uint32_t keyword, uint32_t desiredType, void* buffer,
                       size_t maxSize, size_t* actualSize);
// The application an event is addressed to: a signature, or a process id (0: none).
void NQP_AESetTarget(NQPAppleEvent* event, uint32_t signature, int32_t pid);
void NQP_AEGetTarget(const NQPAppleEvent* event, uint32_t* signature, int32_t* pid);

// Queues the event as a high-level event (the queue owns it).
void NQP_AEPost(NQPAppleEvent* event);
// Runs the installed handler of a queued event once and releases the event;
// kNQPAEEventNotHandled when no handler is installed.
int16_t NQP_AEProcessQueued(uint32_t ref);
// Runs the installed handler of an event the caller keeps.
int16_t NQP_AESend(const NQPAppleEvent* event);
// Whether the user may be asked now: 0, or kNQPAENoUserInteraction.
int16_t NQP_AEInteractWithUser();
