/*
 * InitAppleEvents installs one handler for each event and Install keeps whatever handler was there
 * before in a Previous record. When an event arrives, its handler does its own small piece of work
 * and then hands the same event to the saved handler through PassOn, whose result becomes the
 * answer. Quit and preferences events only raise quitEVENT and prefsEVENT, while documents and
 * URLs go to APPL one list item at a time. InitAppleEvents has to run first, because the records
 * PassOn relies on are filled there.
 */
#include "NQ_AppleEvents.h"

#include <cstdio>
#include <cstring>

#include "NQ_Dialogs.h"
#include "NQ_Globals.h"
#include "NQ_ProgramUtils.h"

namespace {
// A null proc means that no handler was installed before ours.
struct Previous
{
    NQPAEHandlerProc proc = nullptr;
    intptr_t refCon = 0;
};
Previous oldAEOpenHandler, oldAEOpenDocHandler, oldAEPrintHandler, oldAEQuitHandler, oldAEShowPreferences,
    oldAEGetURL, oldAESimpleHandler;

typedef Byte (*IdleProcPtr)(EventRecord*, long*, void**);
IdleProcPtr gAEIdleUPP = nullptr;

// One more byte than the longest read, for the terminator.
char myURL[1100 + 1];

// The earlier handler's result replaces ours entirely; standalone counts only when there is none.
// The earlier handler gets its own refCon back, not the 0 that ours is installed with.
OSErr PassOn(const Previous& previous, const AppleEvent* event, AppleEvent* reply, OSErr standalone)
{
    if (previous.proc) return previous.proc(event, reply, previous.refCon);
    return standalone;
}

// The lookup must come before the install, which takes over the entry. A lookup error other than
// "not found" leaves the event without our handler.
void Install(uint32_t eventClass, uint32_t eventID, NQPAEHandlerProc handler, Previous* previous)
{
    OSErr err = NQP_AEGetEventHandler(eventClass, eventID, &previous->proc, &previous->refCon);
    if (err != 0 && err != kNQPAEHandlerNotFound) {
        ErrorDialog("There was a problem with apple events", short(err), 0, 1);
        return;
    }
    // Clears both fields whatever the failed lookup left in them, so PassOn sees a null proc.
    if (err == kNQPAEHandlerNotFound) *previous = Previous{};
    err = NQP_AEInstallEventHandler(eventClass, eventID, handler, 0);
    if (err != 0) ErrorDialog("There was a problem with apple events", short(err), 0, 1);
}

// The direct object as a list: its item count, or a fatal report.
bool CountList(const AppleEvent* event, long* count)
{
    OSErr err = NQP_AECountItems(event, count);
    if (err == kNQPAEDescNotFound) {
        char text[64];
        std::snprintf(text, sizeof text, "(%d)  AEGetParamDesc() failed.", int(err));
        ErrorDialog(text, "", 0, 1);
        return false;
    }
    if (err != 0) {
        ErrorDialog("AECountItems() failed.", "", 0, 1);
        return false;
    }
    return true;
}
} // namespace

OSErr AEOpenHandler(const AppleEvent* event, AppleEvent* reply, intptr_t)
{
    return PassOn(oldAEOpenHandler, event, reply, 0);
}

OSErr AEOpenDocHandler(const AppleEvent* event, AppleEvent* reply, intptr_t)
{
    long count = 0;
    if (!CountList(event, &count)) return 0;
    // Items count from 1, so a count of 3 gives 1, 2 and 3.
    for (long i = 1; i <= count; ++i) {
        // A file specification: volume, parent folder and a Str63 name.
        alignas(8) unsigned char spec[70];
        size_t actual = 0;
        // An item that cannot be had as a file specification is skipped, and the rest are still
        // opened.
        if (NQP_AEGetNthItem(event, i, NQPCode("fss "), spec, sizeof spec, &actual) != 0) continue;
        if (APPL.AE_OpenFile(reinterpret_cast<FSSpec*>(spec)) != 0)
            ErrorDialog("Error opening file.", "AEOpenDocHandler()", 0, 1);
    }
    // Runs once per event, even when the list was empty or some files failed.
    APPL.AE_OpenFilesDone();
    return PassOn(oldAEOpenDocHandler, event, reply, 0);
}

OSErr AEPrintHandler(const AppleEvent* event, AppleEvent* reply, intptr_t)
{
    // With no earlier handler, printing is answered as not handled, where the other handlers
    // answer 0.
    return PassOn(oldAEPrintHandler, event, reply, kNQPAEEventNotHandled);
}

OSErr AEQuitHandler(const AppleEvent* event, AppleEvent* reply, intptr_t)
{
    quitEVENT = 1;
    return PassOn(oldAEQuitHandler, event, reply, 0);
}

OSErr AEShowPreferences(const AppleEvent* event, AppleEvent* reply, intptr_t)
{
    prefsEVENT = 1;
    return PassOn(oldAEShowPreferences, event, reply, 0);
}

OSErr AEGetURL(const AppleEvent* event, AppleEvent* reply, intptr_t)
{
    long count = 0;
    if (!CountList(event, &count)) return 0;
    for (long i = 1; i <= count; ++i) {
        size_t actual = 0;
        // The wildcard type takes the item in whatever type it was sent.
        if (NQP_AEGetNthItem(event, i, NQPCode("****"), myURL, sizeof myURL - 1, &actual) != 0) continue;
        // The item's full size may exceed what was read, so the terminator's place is capped: 20
        // bytes end at index 20, 1500 at index 1100.
        myURL[actual < sizeof myURL - 1 ? actual : sizeof myURL - 1] = 0;
        // The next item overwrites myURL, so text needed after the hook returns must be copied.
        APPL.AE_GetURL(myURL);
    }
    return PassOn(oldAEGetURL, event, reply, 0);
}

OSErr AESimpleHandler(const AppleEvent* event, AppleEvent* reply, intptr_t)
{
    if (NQP_AEInteractWithUser() != kNQPAENoUserInteraction) AlertDialog("", "", "OK");
    return PassOn(oldAESimpleHandler, event, reply, 0);
}

Byte idleProc(EventRecord* event, long* sleepTime, void**)
{
    if (event && event->what == nullEvent && sleepTime) *sleepTime = 0;
    return 0;
}

void InitAppleEvents()
{
    if (!NQP_AppleEventsAvailable()) {
        ErrorDialog("Apple events are not available!", "", 0, 1);
        return;
    }
    const uint32_t aevt = NQPCode("aevt");
    Install(aevt, NQPCode("oapp"), AEOpenHandler, &oldAEOpenHandler);
    // Without the hook, any handler already installed for documents stays in place.
    if (APPL.aeOpenFileHook) Install(aevt, NQPCode("odoc"), AEOpenDocHandler, &oldAEOpenDocHandler);
    Install(aevt, NQPCode("pdoc"), AEPrintHandler, &oldAEPrintHandler);
    Install(aevt, NQPCode("quit"), AEQuitHandler, &oldAEQuitHandler);
    if (OSXMode()) Install(aevt, NQPCode("pref"), AEShowPreferences, &oldAEShowPreferences);
    Install(NQPCode("GURL"), NQPCode("GURL"), AEGetURL, &oldAEGetURL);
    Install(NQPCode("Simp"), NQPCode("SIMP"), AESimpleHandler, &oldAESimpleHandler);
    APPL.InitLocalAppleEvents();
    gAEIdleUPP = idleProc;
}
