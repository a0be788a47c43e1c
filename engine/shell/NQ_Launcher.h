// Reaching other programs: launching an application, finding a running one,
// opening files, folders and web addresses through the desktop.
//
// No script or command line is ever built from a path, a name or an address:
// items go to the desktop as URLs and programs start from an argument vector.
// The scripting entry points remain for their callers but run nothing.
#pragma once

#include "NQ_FileClass.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

struct NQPAppleEvent;

// Frees a descriptor's data (an 'fsrf' or 'fss ' reference; other types own no data here) and makes it null.
void AEDisposeDesc(AEDesc* desc);
enum : SInt16 { procNotFound = -600 };

// Launches the application file (an executable, or a "<name>.app" folder that
// runs Contents/MacOS/<name>) and stores its process in `psn` when given.
// 0; -43 when the file names nothing (or the app folder lacks its
// executable) and -50 when it is not a regular executable file, launching
// nothing. A process launched earlier from the same executable that still
// runs is given back with 0 instead of starting a second one.
short LaunchApp(FileClass* file, ProcessSerialNumber* psn);
// The program's own process for its own creator code; -600 (psn unchanged)
// for any other code.
short GetProcessSerialNumber(OSType creator, ProcessSerialNumber* psn);
// Brings a process forward: for the program itself, raises and activates its
// front window. Other programs' windows are the desktop's to raise; asking
// for one is best effort and gives 0 when the process is ours and running.
OSErr SetFrontProcess(const ProcessSerialNumber* psn);

// There is no script interpreter: these run nothing and give -50, the result
// descriptor (when given) left null. InitAppleScript gives 0 (not open).
Byte InitAppleScript();
void DisposeAppleScript();
OSStatus RunAppleScript(const char* text);
OSStatus LowRunAppleScript(const void* text, long length, AEDesc* result);
OSStatus ExecuteAppleScriptEvent(const void* text, long length, const void* event, AEDesc* result);

// Opens the item at a POSIX path as a double-click would (a folder in the file
// manager, a file in its application). 0, -43 when nothing is there, or the
// desktop's refusal (-10814).
OSStatus OpenInFinder(const char* path);
OSStatus OpenInFinder(FileClass* file);
// Shows the item selected in its folder in the file manager; opens the folder
// alone when no file manager answers. -43 when nothing is there.
OSStatus RevealInFinder(const char* path);
OSStatus RevealInFinder(FileClass* file);
OSStatus RevealInFinder(FSRef* ref);
// A designer's command to see a folder (a path in UTF-8): opened as
// OpenInFinder opens it, or an alert that names the folder and says why
// nothing shows it. Gives what OpenInFinder gave.
OSStatus ShowFolderOrSay(const char* path);

// Opens an absolute address (Mac Roman text) in the desktop's browser,
// whatever browser is named. -50, opening nothing, when it is not a valid
// absolute URL.
OSStatus LaunchURL(const char* url, const Str255 browser);

// A small dialog: the message, the address as a link (a click opens it with
// LaunchURL) and one default button titled `buttonTitle`. Takes the parent
// and sheet flag of dlogPARAMS; gives the command of the button pressed.
OSType LaunchURLDialog(const Str255 message, const Str255 url, const Str255 buttonTitle, short iconID);

// Searches that find nothing on this system.
OSErr LaunchControlPanelByCreator(OSType creator);
OSErr LaunchAppByCreator(short volume, long folder, OSType creator, OSType type);
OSErr LaunchPreferencePane(const Str255 identifier);
OSErr LaunchApplicationByCreator(OSType creator, OSType type);
OSErr LaunchLocalApp(const Str255 name, Boolean flag);

// ---- protocol helpers --------------------------------------------------------------
// The handler of a protocol (a URL scheme) is the desktop's default for
// "x-scheme-handler/<protocol>" in $XDG_CONFIG_HOME/mimeapps.list. Its name is
// the desktop-file id; its creator is the signature of the "*.app" folder the
// desktop file's program lies in, else '????'.

enum : OSStatus { icPrefNotFoundErr = -666 };

// The handler's name (a Str63) and creator: 0; -666 when the protocol has
// none; -50 for a protocol that is not a URL scheme; -1 for a mimeapps.list
// that does not parse or a name with no Mac Roman form.
OSStatus GetProtocolHelperApp(const char* protocol, unsigned char* name, OSType* creator);
// Makes the application the handler, writing only when the protocol has none
// or one of another creator. A null name means the program's name, creator 0
// its creator code; for the program itself the name is that of the running
// process. ".desktop" is added to a name without it. 0; -50 for a protocol or
// name that cannot be stored; -1 (the file left as it is) for a mimeapps.list
// that does not parse or cannot be written.
OSStatus SetProtocolHelperApp(const char* protocol, const unsigned char* name, OSType creator);
// Removes the handler: 0, -666 when there is none, -50 and -1 as above.
OSStatus RemoveProtocolHelper(const char* protocol);

// An open-URL event for a browser: class 'mos!' and ID 'ourl' for the creator
// 'MOS!', else 'WWW!' and 'OURL'; addressed to `target` when given, else to
// the creator; the address (Mac Roman) as UTF-8 text in the direct object and
// `flag` as the long parameter 'WIND'. The caller disposes of the event
// (NQP_AEDisposeEvent). 0, or -50 for a null address or event pointer.
OSErr MakeOpenURLEvent(const char* url, NQPAppleEvent** event, OSType creator,
                       const ProcessSerialNumber* target, long flag);
// Asks the application of that creator to quit (SIGTERM), without waiting.
// Only processes of this user, and never this program itself, are asked.
// 0; -600 when no such process runs; -1 when the signal cannot be sent.
OSErr QuitApplicationByCreator(OSType creator);
