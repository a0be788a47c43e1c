// The editor's command line: --help and --version, and the paths a designer
// names (a levels file, or a level's file inside one), opened as the menus
// open them, or handed to the editor that already runs.
#pragma once

#include <string>
#include <vector>

#include "NQ_Types.h"

// The event that carries one path to a running editor, to the editor's own
// signature: its direct object is the path as 'TEXT' (UTF-8, absolute).
constexpr OSType kOpenPathEventID = FourCC("odoc");
// The event sent after the paths: the running editor comes forward with the
// keyboard in the window it opened. Its direct object is the start-up id
// the desktop gave the second start ('TEXT', maybe empty), which the running
// editor completes.
constexpr OSType kComeForwardEventID = FourCC("frnt");

// Reads argv: -1 when the editor goes on, with the paths named in `paths`;
// else the exit status, after printing the usage (--help: 0; an unknown
// option: 2, on stderr) or the version (--version: 0). Touches no display.
int ReadEditorCommandLine(int argc, char** argv, std::vector<std::string>* paths);

// Makes each relative path whole from the working folder now: the start-up
// changes that folder before the paths are opened. Nothing is checked.
void MakePathsWhole(std::vector<std::string>* paths);

// Hands every path to the editor already listening on the editor's
// signature (the first one started listens; see InitLocalAppleEvents): true
// when each was delivered, and this process has nothing left to do. False
// when none listens, or a path is too long for the message: this editor then
// starts and opens them itself. The running editor then comes forward and
// completes the desktop's start-up notification `startupId` ("": none). One
// editor runs on each display: a start on another display starts its own.
bool HandPathsToRunningEditor(const std::vector<std::string>& paths, const std::string& startupId = "");

// Opens what a path names, as File > Open Levels and the Level menu open it:
// a levels file (a "*.tnhlevels" folder of the game's levels folder), or one
// of its level files ("<level>.plist" inside it), its levels file opened
// first. Anything else is refused with an alert that says so.
void OpenPathFromCommandLine(const std::string& path);

// Listens for the paths another start of the editor hands over, and opens
// each as it arrives; the editor comes forward after them.
void InstallOpenPathHandler();
