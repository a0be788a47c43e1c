// The command dispatch: every menu choice to its command.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

// The per-pass hook's menu step: runs the command of this pass's menu choice.
void CustomMenus();
// Runs the command of one (menu id, item number) pair; pairs without a
// command do nothing.
void DoMenuCommand(SInt16 menu, SInt16 item);

// When set, the dispatch records each command as "Name(arguments)" in this
// list and runs none of them (tests of the routing).
extern std::vector<std::string>* menuCommandLOG;
// When set, every (menu id, item number) pair the dispatch is given.
extern std::vector<std::pair<SInt16, SInt16>>* menuChoiceLOG;
// The launch of a test run; tests put a recorder in its place.
extern OSErr (*testRunPROC)(const unsigned char* levelsFileName, const unsigned char* levelName);
