#include "Commands.h"

#include <string>

#include "Globals.h"
#include "LevelEditorApp.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Levels.h"
#include "NQ_StringUtils.h"
#include "LevelEditor.h"
#include "NQP_Window.h"

// Stand-in: the commands arrive with the menu bar.
void CustomMenus() {}

// Stand-in: the question as a sheet, then the level editor's save.
OSType Menu_SaveLevel(bool offerDont, bool ask)
{
    if (!levelEDIT || !levelEDIT->level) return FourCC("not!");
    if (ask) {
        ClosePieceSetWindow();
        Str255 name, file;
        levelEDIT->level->GetName(name);
        std::string stem = levelsFILE.substr(levelsFILE.find_last_of('/') + 1);
        stem = stem.substr(0, stem.find_last_of('.'));
        CopyCString255(stem.c_str(), file);
        ParamText_(name, file, nullptr, nullptr);
        dlogPARAMS.parentWindow = levelEDIT->window;
        dlogPARAMS.useSheet = 1;
        const OSType answer = ConfirmDontDialog(PStr("Save changes to level \"^0\" in file \"^1?\""),
                                                PStr("Save"), 1, 1, offerDont ? 1 : 0);
        if (answer != FourCC("ok  ")) return answer;
    }
    return levelEDIT->SaveLevel() == 0 ? FourCC("ok  ") : FourCC("not!");
}

// Stand-in: opening levels arrives with the level commands.
void Menu_OpenLevel(SInt16) {}

// ---- commands still to come -----------------------------------------------------------

std::vector<std::string>& StandInCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Stand-in: the check mark and the sound come with the level commands.
void Menu_SelectLayer(SInt8 layer, bool clearChosen)
{
    if (!levelEDIT) return;
    levelEDIT->layer = layer;
    if (psetWIND) {
        const Rect whole = GetPortRect(psetWIND);
        NQP_InvalWindowRect(PlatformWindow(psetWIND), reinterpret_cast<const NQPRect*>(&whole));
    }
    if (clearChosen) levelEDIT->NullChosen();
}

// Stand-ins: recorded only.
void Menu_SetPieceLayer(SInt8 layer, UInt8 flag)
{
    StandInCalls().push_back("Menu_SetPieceLayer(" + std::to_string(layer) + ", " + std::to_string(flag) + ")");
}
void Menu_EditShadows()
{
    StandInCalls().push_back("Menu_EditShadows()");
}
void Menu_EditAlpha()
{
    StandInCalls().push_back("Menu_EditAlpha()");
}

// Stand-ins: the levels-file commands arrive with the options and level commands.
bool Menu_NewLevelsFile()
{
    return false;
}
void Menu_NewLevel() {}
bool Menu_OpenLevelsFile(const char*)
{
    return false;
}
