// Apple events: a handler table keyed by (class, id), events made by the
// program's quit sources and passed through the queue as high-level events.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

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

// ---- events between programs ---------------------------------------------------
// An event addressed to an application signature travels as one message over
// a Unix-domain stream socket, "<folder>/<signature as 8 upper-case hex
// digits>". The folder is $XDG_RUNTIME_DIR/tnh-events, or without that
// variable /tmp/tnh-events-<uid>; it is made with mode 0700 and used only
// while it is a real folder (not a link) of this user with exactly that mode.
// Only peers running as this program's own user are spoken to or heard.
//
// A message: class, ID, the keyword '----', the type 'TEXT' (4 bytes each),
// the parameter's size n as a big-endian 32-bit number, then the n bytes.

enum : int16_t {
    kNQPAENoSuchProcess = -600,     // no listener (or no usable socket folder)
    kNQPAEConnectionInvalid = -609, // the message could not be written
    kNQPAESocketInUse = 1,          // a live process already listens on the socket (not an error)
    kNQPAESocketFailed = -36,       // the socket could not be made or bound
};

enum : size_t {
    kNQPAEMessageHeaderSize = 20,
    kNQPAEMaxParameterSize = 288,
    kNQPAEMaxMessageSize = kNQPAEMessageHeaderSize + kNQPAEMaxParameterSize,
};

enum NQPAEMessageStatus : int {
    kNQPAEMessageBad = -1,     // malformed or over size: drop it
    kNQPAEMessagePartial = 0,  // good so far, more bytes needed
    kNQPAEMessageComplete = 1, // a whole message
};

struct NQPAEMessage
{
    uint32_t eventClass, eventID;
    const uint8_t* parameter; // inside the bytes given
    uint32_t size;
};

// Reads a message from the first `size` bytes received on a connection.
// Bytes after a complete message are not looked at.
NQPAEMessageStatus NQP_AEReadMessage(const uint8_t* bytes, size_t size, NQPAEMessage* message);
// The message of an event whose first direct-object item is 'TEXT' of at most
// kNQPAEMaxParameterSize bytes; its length, or 0 for any other event.
size_t NQP_AEWriteMessage(const NQPAppleEvent* event, uint8_t out[kNQPAEMaxMessageSize]);

// The socket folder (made when `create` and missing) and a signature's socket
// path in UTF-8; false when there is no folder that may be used.
bool NQP_AESocketFolder(std::string* folder, bool create);
bool NQP_AESocketPath(uint32_t signature, std::string* path, bool create);
// A program of which one runs on each display (not one for the whole user):
// the signature's socket is "<signature>-<display>" from then on, the X
// display without its screen ("544E4845-:1"), else the Wayland one. Both the
// listener and its senders say so before they listen or send.
void NQP_AEScopeToDisplay(uint32_t signature);

// Listens on the signature's socket, replacing a stale socket file (one with
// no listener). 0; kNQPAESocketInUse when a live process listens there (this
// program then does not); kNQPAENoSuchProcess without a usable folder;
// kNQPAESocketFailed otherwise. Connections are taken by the pump: each good
// message is posted as a high-level event whose direct object holds one
// 'TEXT' item. The socket file is removed by NQP_AEStopListening and at exit.
int16_t NQP_AEListen(uint32_t signature);
bool NQP_AEIsListening();
void NQP_AEStopListening();
// Takes waiting connections and bytes, without blocking (the pump calls it).
void NQP_AEPollSocket();

// Sends the event (see NQP_AEWriteMessage) to the program listening for
// `signature`; no reply is awaited. While `launchedPid` (a process started
// by NQP_LaunchApplication; 0 for none) is alive and starting up, a connect
// that finds no listener is tried again every 50 ms, idling between tries,
// for at most 30 seconds. 0; kNQPAENoSuchProcess when no listener of this
// user answers; kNQPAEConnectionInvalid when the write fails; -50 for an
// event that has no message form.
int16_t NQP_AESendToSignature(uint32_t signature, const NQPAppleEvent* event, int32_t launchedPid);
