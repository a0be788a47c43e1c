// Scripting the file manager: asking it for a file's icons, and copying or
// moving dragged files through it. There is no scriptable file manager on
// this system, so every request sent to it fails with -600 (no such
// process) and changes nothing. The descriptors are Apple-event records:
//
// - an object specifier (class 'obj ') is a chain of items, innermost first:
//   a property ('prop', its four-character code) of what follows, ending in
//   a file ('fsrf', its path) or in nothing (the application itself);
// - a file list (class 'list') holds one 'fsrf' item per file;
// - an icon family holds one item per member, typed by its icon type.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "NQ_AppleEvents.h"
#include "NQ_FileClass.h"
#include "NQ_Types.h"

// An icon family: each member an icon type and its bytes.
struct IconSuite
{
    std::vector<std::pair<OSType, std::string>> members;
};

constexpr OSType kFinderSignature = FourCC("MACS");
constexpr OSType kSpecifierClass = FourCC("obj ");
constexpr OSType kFileListClass = FourCC("list");
constexpr OSType kPropertyItem = FourCC("prop");
constexpr OSType kFileItem = FourCC("fsrf");
constexpr OSType kSelectionProperty = FourCC("sele");
constexpr OSType kIconImageProperty = FourCC("iimg");

enum : OSErr {
    kFinderNotRunningErr = -600, // no such process
    kBadDragFlavorErr = -1852,   // the drop holds no file
    kAEDescNotFoundErr = -1701,
};

// A non-zero result becomes a failure thrown to the function that called
// FailOSErr inside this file's functions; none of them lets it out.
struct OSErrFailure
{
    OSErr err;
};
void FailOSErr(OSErr err);

// The bytes of an icon family member of the type: 'ICN#' 256, 'icl4' 512,
// 'icl8' 1024, 'ics#' 64, 'ics4' 128, 'ics8' 256, 'icm#' 48, 'icm4' 96,
// 'icm8' 192; 0 for any other type.
SInt32 GetSizeFromIconType(OSType type);

// The first file of a file drop's text/uri-list (local "file:" URIs; lines
// starting with '#' are comments). 0; kBadDragFlavorErr when the text names
// no local file; fnfErr when the file named is not there.
OSErr GetDropFSSpec(const char* uriList, FSRef* file);

// Whether the file manager can be scripted: 0, else kFinderNotRunningErr.
OSErr InitFinderAE();

// New specifiers (the caller disposes of them with NQP_AEDisposeEvent).
// `container` null: a property of the application.
OSErr MakePropertySpecifierForSpecifier(OSType property, const AppleEvent* container, AppleEvent** spec);
OSErr MakeSpecifierForSelection(AppleEvent** spec);
// fnfErr for a file that is not there.
OSErr MakeSpecifierForFile(const FSRef* file, AppleEvent** spec);

// The members of the icon family that a record holds, in its order, into
// `suite` (replacing what it held). Items of other types are passed over.
// 0; kAEDescNotFoundErr when it holds no member; paramErr for a member whose
// size is not its type's size (then `suite` is left as it was).
OSErr BuildIconSuiteFromAEDesc(const AppleEvent* desc, IconSuite* suite);

// Appends the file to a file list: fnfErr for a file that is not there.
OSErr AddSpecToDescList(const FSRef* file, AppleEvent* list);
// A new file list of every file of a text/uri-list: as GetDropFSSpec for
// each, kBadDragFlavorErr for a text naming none. *list stays null on failure.
OSErr BuildHFSDescList(const char* uriList, AppleEvent** list);

// A new event addressed to the file manager.
OSErr MakeAppleEvent(OSType eventClass, OSType eventID, AppleEvent** event);
// Sends an event to the application it is addressed to: the file manager is
// not there (kFinderNotRunningErr); another signature goes through the event
// sockets. No reply comes back: `reply` is left as it was.
OSErr SendAppleEvent(const AppleEvent* event, AppleEvent* reply);
// Asks the file manager to copy (or move) the files of the list into the
// folder: kFinderNotRunningErr, nothing copied or moved.
OSErr CloneMoveDescList(const AppleEvent* list, const FSRef* destFolder, Boolean move);

Boolean FinderIsRunning();
Boolean HaveScriptableFinder();
// Asks the file manager for a file's icons: kFinderNotRunningErr, `suite`
// left as it was.
OSErr GetIconSuiteFromFinder(const FSRef* file, IconSuite* suite);
// Copies (or moves) the dropped files into the folder through the file
// manager: kFinderNotRunningErr (or the list's error), nothing changed.
OSErr HandleDragCloneMove(const char* uriList, const FSRef* destFolder, Boolean move);
