// The command dispatch: every menu choice to its command.
#pragma once

// The per-pass hook's menu step: runs the command of this pass's menu choice.
void CustomMenus();

#include "NQ_Types.h"

// Saves the current level: 'ok  ' saved, 'not!' failed or cancelled, 'dont'
// the user chose Don't Save (offered only with offerDont). With ask the
// palette window closes and the question comes first, as a sheet.
OSType Menu_SaveLevel(bool offerDont, bool ask);
// Opens the level named by an item of the Level menu in a new level window.
void Menu_OpenLevel(SInt16 item);

#include <string>
#include <vector>

// Shows a layer as current: its Layer-menu check, the editor's layer, the
// palette redrawn and, when asked, the palette selection cleared.
void Menu_SelectLayer(SInt8 layer, bool clearChosen);
// Sets the layer of the selected pieces (-1: from the layer pop-up).
void Menu_SetPieceLayer(SInt8 layer, UInt8 flag);
// The shadows and alpha editors of the selected pieces.
void Menu_EditShadows();
void Menu_EditAlpha();

// Calls of commands that are not built yet, in order, as "Name(arguments)".
std::vector<std::string>& StandInCalls();
// Asks for a name and creates, lists and opens a new levels file; true when
// a file was created.
bool Menu_NewLevelsFile();
// The New Level dialog.
void Menu_NewLevel();
// Opens the levels file of that name (without extension); true when it is open.
bool Menu_OpenLevelsFile(const char* name);
