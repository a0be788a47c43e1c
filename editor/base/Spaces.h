// Drop spaces: rectangles of a window that each hold a dropped file and its
// icon. A space is filled through the setter event the editor sends to
// itself, which runs when the main loop's pass takes it from the queue.
// Spaces are numbered from 1; 0 means none.
#pragma once

#include "FinderStuff.h"
#include "NQ_AppleEvents.h"
#include "NQ_FileClass.h"
#include "NQ_ArrayClass.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Types.h"

// The setter event: class 'core', ID 'setd'; the window's ID ('wind', 'long'),
// the space ('indx', 'shor') and the file ('data', 'fsrf') as parameters.
constexpr OSType kSpaceSetterClass = FourCC("core");
constexpr OSType kSpaceSetterID = FourCC("setd");

enum : OSErr { kNoSuchSpaceErr = -1728 }; // no such object

// Gives the window `count` empty spaces at the rectangles (window
// coordinates), replacing the ones it had; a count of 0 takes them away.
// Installs the setter event's handler. paramErr for a null window, a
// negative count or missing rectangles.
OSErr InitSpaces(WindowRef window, const Rect* rects, SInt16 count);
// Space `index` of the window now holds the file, with the icons when given
// (none when null).
OSErr SetSpaceIndex(WindowRef window, SInt16 index, const FSRef* file, const IconSuite* icons);
OSErr GetSpaceRect(WindowRef window, SInt16 index, Rect* rect);
// fnfErr when the space holds no file.
OSErr GetSpaceSpec(WindowRef window, SInt16 index, FSRef* file);
// resNotFound (-192) when the space holds no icon.
OSErr GetSpaceIconSuite(WindowRef window, SInt16 index, IconSuite* icons);
// The space under a window point; 0 when there is none.
SInt16 WhichSpace(WindowRef window, Point where);
// Posts the setter event for the space to the editor itself: 0, or the
// error of a window, space or file that is not there.
OSErr SendSetterToSelf(WindowRef window, SInt16 index, const FSRef* file);
// The setter event's handler: the file into the space, with the icons the
// file manager gives (none here).
OSErr DoAESetSpace(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);

// The drop targets of a window whose reference constant holds this record:
// the controls that take dropped files, in registration order, and the one
// highlighted during a drag.
struct WindowDragData
{
    Array<ControlRef> dropTargets;
    ControlRef currentDropTarget = nullptr;
};
// Appends the control to the window's drop targets unless it is there
// already; nothing for a window without the record.
void SetDropTargetControl(ControlRef control, WindowRef window);
// The first drop target whose bounds hold the window point; null when none.
ControlRef CheckDropTargetControl(WindowRef window, Point where);
