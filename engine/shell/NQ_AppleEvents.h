// The framework's Apple-event handlers: each turns its event into a flag or
// a hook call, then passes the event on to the handler installed before it.
#pragma once

#include "NQ_PlatformTypes.h"
#include "NQP_AppleEvents.h"

typedef NQPAppleEvent AppleEvent;

void InitAppleEvents();

OSErr AEOpenHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
OSErr AEOpenDocHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
OSErr AEPrintHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
OSErr AEQuitHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
OSErr AEShowPreferences(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
OSErr AEGetURL(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
OSErr AESimpleHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);

// For a null event sets the sleep time to 0; handles nothing.
Byte idleProc(EventRecord* event, long* sleepTime, void** mouseRgn);
