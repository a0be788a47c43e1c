// Installing the sample game for the current user, as a game is installed:
// into "$XDG_DATA_HOME/Tarnhollow Sample" with a desktop entry that leads to
// it, so that the editor finds it the way it finds an installed game.
#pragma once

#include <string>

#include "SampleGame.h"

extern const char kSampleInstallFolderName[]; // "Tarnhollow Sample"
extern const char kSampleDesktopEntryName[];  // "tarnhollow-sample.desktop"

// The desktop entry's Exec value for a program path: quoted, with the
// characters the format reserves escaped.
std::string DesktopExecValue(const std::string& program);

// Installs the sample into `dataHome` (the user's $XDG_DATA_HOME): the game
// when no "Tarnhollow.app" is there yet (items already there are kept, the
// designer's "TNH Custom Levels" above all), else only the game's executable,
// refreshed when `gameProgram` differs from it; then the desktop entry.
// 0, or -1 after a message on standard error. `done` (if given) receives what
// was done, for the program to tell ("" when all was already in place).
int InstallSampleGame(const std::string& dataHome, const SampleKeys& keys, const std::string& gameProgram,
                      std::string* done = nullptr);
