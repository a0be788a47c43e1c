// The exits dialog: a sheet on a level window that links the level's eight
// side exits and eight doors to levels of the open levels file.
#include <algorithm>
#include <cstring>
#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "NQ_BasicUtils.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "PieceParams.h"
#include "PieceParamsShared.h"
#include "TNHLevelExtra.h"
#include "MenuIDs.h"

namespace {

constexpr SInt16 kExpandBy = 122;
constexpr SInt16 kWidth = 393, kShortHeight = 232, kTallHeight = kShortHeight + kExpandBy;
constexpr SInt16 kNameWidth = 96; // the nib's width of a name

// How much wider than the nib's each column of names is: side exits, doors.
SInt16 widened[2] = {0, 0};

// Whether the second exits show: the nib's window is laid out with them.
bool expanded = true;

// Controls of the slots in slot order: side exits 0-3, doors 0-3, side exits 4-7, doors 4-7.
const char* const kNameCommands[16] = {"txl1", "txr1", "txt1", "txb1", "txd1", "txd2", "txd3", "txd4",
                                       "txl2", "txr2", "txt2", "txb2", "txd5", "txd6", "txd7", "txd8"};
const char* const kRadioCommands[16] = {"rdl1", "rdr1", "rdt1", "rdb1", "rdd1", "rdd2", "rdd3", "rdd4",
                                        "rdl2", "rdr2", "rdt2", "rdb2", "rdd5", "rdd6", "rdd7", "rdd8"};

// The level file of a linked name exists in the open levels file. A name that
// cannot be a file name (it holds '/') is never probed: it shows as missing.
bool LevelFileExists(const unsigned char* name)
{
    if (levelsFILE.empty()) return false;
    std::string file(reinterpret_cast<const char*>(name) + 1, name[0]);
    file += ".plist";
    std::string path;
    if (!JoinPathName(levelsFILE, reinterpret_cast<const unsigned char*>(file.data()), file.size(), &path))
        return false;
    return FileExists(path.c_str());
}

void ShowNoLink(ControlRef text)
{
    SetControlText(text, kNoExitName);
    MySetControlColor(text, blackRGB);
}

// The popup on the item showing the slot's text, or "none" for no link.
void PointPopupAt(SInt16 slot)
{
    Str255 text;
    GetControlText(exitVars.name[slot], text);
    SInt16 item = 1;
    if (!EqualStr(text, kNoExitName)) item = FindMenuItemByText(exitVars.menu, text, 1);
    SetControlValue(exitVars.link, item < 0 ? 0 : item);
}

void ShowSecondExits(bool show)
{
    for (int slot = 8; slot < 16; ++slot) {
        if (show) {
            ShowControl(exitVars.name[slot]);
            ShowControl(exitVars.radio[slot]);
        } else {
            HideControl(exitVars.name[slot]);
            HideControl(exitVars.radio[slot]);
        }
    }
}

void MoveAndWiden(ControlRef control, SInt16 dh, SInt16 dw)
{
    NQPControl* c = PlatformControl(control);
    NQPRect r = NQP_ControlBounds(c);
    r.left = SInt16(r.left + dh);
    r.right = SInt16(r.right + dh + dw);
    NQP_SetControlBounds(c, r);
}

// Widens each column of names to its widest name, so that a level name of 31
// wide letters shows whole: the doors' column, the pop-up, Clear, Cancel and
// OK move or widen with it, and so does the window. Names that fit the nib's
// widths give the nib's layout back. The window stays within the screen:
// there the wider column gives way first, and a name it cannot hold shows
// with its middle elided (whole as its tool tip).
void FitNameColumns()
{
    ExitVars& v = exitVars;
    SInt16 want[2] = {0, 0};
    for (int slot = 0; slot < 16; ++slot) {
        NQPControl* name = PlatformControl(v.name[slot]);
        const int more = NQP_ControlTextWidth(name, NQP_ControlText(name).c_str()) - kNameWidth;
        SInt16& column = want[(slot & 4) ? 1 : 0];
        column = SInt16(std::max<int>(column, more));
    }
    const NQPRect screen = NQP_MainDevice()->bounds;
    const SInt16 room = SInt16(std::max(0, screen.right - screen.left - 80 - kWidth));
    if (want[0] + want[1] > room) {
        const int wide = want[1] > want[0] ? 1 : 0;
        if (want[1 - wide] > room / 2) want[1 - wide] = SInt16(room / 2);
        want[wide] = SInt16(room - want[1 - wide]);
    }
    const SInt16 sides = SInt16(want[0] - widened[0]), doors = SInt16(want[1] - widened[1]);
    if (!sides && !doors) return;
    for (int slot = 0; slot < 16; ++slot)
        if (slot & 4) {
            MoveAndWiden(v.radio[slot], sides, 0);
            MoveAndWiden(v.name[slot], sides, doors);
        } else {
            MoveAndWiden(v.name[slot], 0, sides);
        }
    const SInt16 both = SInt16(sides + doors);
    MoveAndWiden(v.link, 0, both);
    MoveAndWiden(v.clear, both, 0);
    MoveAndWiden(v.cancel, both, 0);
    MoveAndWiden(v.ok, both, 0);
    widened[0] = want[0];
    widened[1] = want[1];
    SizeWindow(v.window, SInt16(kWidth + want[0] + want[1]), expanded ? kTallHeight : kShortHeight, 1);
}

SInt16 SlotOfRadio(ControlRef control)
{
    for (SInt16 slot = 0; slot < 16; ++slot)
        if (exitVars.radio[slot] == control) return slot;
    return -1;
}

// Makes an exit array hold at least 8 names: the slots read and write 0-7.
void FillExits(Array<Str31>& exits, const char* name)
{
    const UInt32 had = exits.Size();
    if (had >= 8) return;
    Array<Str31> grown(8, name);
    for (UInt32 i = 0; i < 8; ++i)
        if (i < had)
            std::memcpy(grown[i], exits[i], sizeof(Str31));
        else
            grown[i][0] = 0;
    exits = std::move(grown);
}

unsigned char* ExitOfSlot(Level* level, int slot)
{
    const int i = slot & 3;
    const bool door = (slot & 4) != 0;
    const bool second = slot >= 8;
    return door ? level->doorExit[UInt32(i + (second ? 4 : 0))]
                : level->sideExit[UInt32(i + (second ? 4 : 0))];
}

// A reader hears each exit's radio with the level shown beside it, and after
// the pop-up's label the exit it links.
void TellLinks()
{
    ExitVars& v = exitVars;
    for (int slot = 0; slot < 16; ++slot) {
        std::string shown = NQP_ControlText(PlatformControl(v.name[slot]));
        shown.erase(0, shown.find_first_not_of(' '));
        const std::string exit = NQP_ControlTitle(PlatformControl(v.radio[slot]));
        const std::string heard = exit + ", " + (shown.empty() || shown == "-" ? "no link" : shown);
        NQP_SetControlAccessibleName(PlatformControl(v.radio[slot]), heard.c_str());
    }
    const std::string link = "links " + NQP_ControlTitle(PlatformControl(v.radio[v.slot]));
    NQP_SetControlAccessibleDescription(PlatformControl(v.link), link.c_str());
}

// Why the level chosen in the pop-up was not linked: its name is longer
// than an exit holds. The editor opens no level of such a name (Rename Level
// cannot reach it): its file is renamed outside, as the list of levels says.
void TellNameTooLongToLink(const unsigned char* name)
{
    const std::string shown = MacRomanToUTF8(name + 1, name[0]);
    dlogPARAMS.parentWindow = exitVars.window;
    dlogPARAMS.useSheet = 1;
    AlertDialogUTF8("The level \"" + shown +
                        "\" cannot be linked: an exit holds a level name of at most 31 "
                        "characters, and this one has " +
                        std::to_string(name[0]) + ". Rename its file \"" + shown +
                        ".plist\" in the levels file's folder to 31 characters or fewer, then link it again.",
                    "", "OK");
}

} // namespace

OSStatus ExitsDialogHandler(NQPTarget*, const NQPEvent* event, void*)
{
    ExitVars& v = exitVars;
    if (event->eventClass == kNQPClassKeyboard) {
        const int ch = int(event->message & 0xFF);
        if (ch == 8) PostControlClickEvent(v.clear, 1);
        // Return and Enter answer OK (not while the level is read-only), Escape Cancel.
        ControlRef button = ch == 13 || ch == 3 ? v.ok : ch == 27 ? v.cancel : nullptr;
        if (!button) return eventNotHandledErr;
        PostControlClickEvent(button, 1);
        return noErr;
    }
    if (event->eventClass != kNQPClassControl || event->kind != kNQPControlHit) return eventNotHandledErr;
    ControlRef control = EngineControl(NQP_EventControl(event));
    const UInt32 command = GetControlCommandID(control);
    if (command == FourCC("clea")) {
        ShowNoLink(v.name[v.slot]);
        SetControlValue(v.link, 1);
        FitNameColumns();
    } else if (command == FourCC("link")) {
        const SInt16 item = GetControlValue(v.link);
        if (item < 2) {
            ShowNoLink(v.name[v.slot]);
        } else {
            Str255 text;
            GetMenuItemText(v.menu, item, text);
            // Exit names are Str31: a longer level name cannot be linked.
            if (text[0] > 31) {
                Beep();
                PointPopupAt(v.slot);
                TellNameTooLongToLink(text);
            } else {
                SetControlText(v.name[v.slot], text);
                MySetControlColor(v.name[v.slot], v.linkColour);
            }
        }
        FitNameColumns();
    } else if (command == FourCC("ok  ") || command == FourCC("not!")) {
        v.result = command;
        QuitAppModalLoopForWindow(v.window);
    } else if (command == FourCC("xpnd")) {
        // The window is laid out open; a repeated state changes nothing.
        const bool open = GetControlValue(v.expand) != 0;
        if (open == expanded) return eventNotHandledErr;
        expanded = open;
        const SInt16 width = SInt16(kWidth + widened[0] + widened[1]);
        if (open) {
            OffsetControl(v.ok, 0, kExpandBy);
            OffsetControl(v.cancel, 0, kExpandBy);
            SizeWindow(v.window, width, kTallHeight, 1);
            ShowSecondExits(true);
        } else {
            ShowSecondExits(false);
            OffsetControl(v.ok, 0, -kExpandBy);
            OffsetControl(v.cancel, 0, -kExpandBy);
            SizeWindow(v.window, width, kShortHeight, 1);
        }
    } else if (const SInt16 slot = SlotOfRadio(control); slot >= 0) {
        SetControlValue(v.radio[v.slot], 0);
        v.slot = slot;
        SetControlValue(v.radio[slot], 1);
        PointPopupAt(slot);
    }
    TellLinks();
    return eventNotHandledErr;
}

Boolean SetExitsDialog(Level* level, unsigned char readOnly, WindowRef parent)
{
    if (!level) return false;
    ExitVars& v = exitVars;
    const Boolean wasVisible = cursorVIS;
    const bool paletteOpen = psetWIND != nullptr;
    v.slot = 2;
    v.linkColour = RGBColor{0, 40000, 0};
    v.result = FourCC("not!");

    v.window = params::LoadWindow("Exits");
    if (!v.window) return false;
    expanded = true;
    widened[0] = widened[1] = 0;
    for (int slot = 0; slot < 16; ++slot) {
        v.name[slot] = GetControlByCommand(v.window, params::Code(kNameCommands[slot]));
        v.radio[slot] = GetControlByCommand(v.window, params::Code(kRadioCommands[slot]));
    }
    v.link = GetControlByCommand(v.window, FourCC("link"));
    v.expand = GetControlByCommand(v.window, FourCC("xpnd"));
    v.ok = GetControlByCommand(v.window, FourCC("ok  "));
    v.cancel = GetControlByCommand(v.window, FourCC("not!"));
    v.clear = GetControlByCommand(v.window, FourCC("clea"));
    for (int slot = 0; slot < 16; ++slot)
        if (!v.name[slot] || !v.radio[slot]) {
            DisposeWindow(v.window);
            AlertDialog("CreateWindowFromNib() failed.", long(-25), "OK");
            return false;
        }
    if (!v.link || !v.expand || !v.ok || !v.cancel || !v.clear) {
        DisposeWindow(v.window);
        AlertDialog("CreateWindowFromNib() failed.", long(-25), "OK");
        return false;
    }

    DisposePopupMenu(GetMenuHandle(kExitLinkPopupID), kExitLinkPopupID);
    v.menu = NewMenu(kExitLinkPopupID, PStr("Link To:"));
    InsertMenu(v.menu, hierMenu);
    AppendMenuItem(v.menu, PStr("none"));
    AppendMenuItem(v.menu, PStr("-"));
    BuildLevelsPopup(v.menu);
    SetControlPopupMenuHandle_(v.link, v.menu);
    SetDefaultControl(v.ok, 1);
    SetCancelControl(v.cancel, 1);
    if (readOnly) DisableControl(v.ok);
    ShowSecondExits(false);

    // A level file may hold fewer exits than the dialog's eight of each.
    FillExits(level->sideExit, "theLevel->sideExit");
    FillExits(level->doorExit, "theLevel->doorExit");

    for (int slot = 0; slot < 16; ++slot) {
        const unsigned char* name = ExitOfSlot(level, slot);
        if (IsExitLink(name)) {
            SetControlText(v.name[slot], name);
            MySetControlColor(v.name[slot], LevelFileExists(name) ? v.linkColour : redRGB);
        } else {
            ShowNoLink(v.name[slot]);
        }
        NQP_SetControlTextElided(PlatformControl(v.name[slot]), true);
    }
    FitNameColumns();
    SetControlValue(v.radio[v.slot], 1);
    PointPopupAt(v.slot);
    TellLinks();

    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(v.window));
    NQPHandler* hits =
        NQP_InstallEventHandler(target, kNQPClassControl, kNQPControlHit, ExitsDialogHandler, nullptr);
    NQPHandler* keys =
        NQP_InstallEventHandler(target, kNQPClassKeyboard, kNQPRawKeyDown, ExitsDialogHandler, nullptr);
    if (!hits || !keys) {
        NQP_RemoveEventHandler(hits);
        NQP_RemoveEventHandler(keys);
        AlertDialog("InstallWindowEventHandler() failed.", long(paramErr), "OK");
        DisposePopupMenu(v.menu, kExitLinkPopupID);
        v.menu = nullptr;
        DisposeWindow(v.window);
        v.window = nullptr;
        return false;
    }

    if (paletteOpen) ClosePieceSetWindow();
    PushPort();
    NQP_FlushEvents(kMouseAndKeyEvents);
    PostControlClickEvent(v.expand, 0);
    NQP_ShowDialog(PlatformWindow(v.window), PlatformWindow(parent), parent != nullptr);
    SetCCursor(nullptr);
    if (!cursorVIS) ShowCursor();

    RunAppModalLoopForWindow(v.window);

    const bool ok = v.result == FourCC("ok  ");
    if (ok) {
        for (int slot = 0; slot < 16; ++slot) {
            Str255 text;
            GetControlText(v.name[slot], text);
            if (text[0] > 31) text[0] = 31;
            CopyString(text, ExitOfSlot(level, slot));
        }
    }

    NQP_FlushEvents(kMouseAndKeyEvents);
    if (!wasVisible) HideCursor();
    PopPort();
    NQP_RemoveEventHandler(hits);
    NQP_RemoveEventHandler(keys);
    HideWindow(v.window);
    if (paletteOpen) OpenPieceSetWindow();
    DisposePopupMenu(v.menu, kExitLinkPopupID);
    v.menu = nullptr;
    DisposeWindow(v.window);
    v.window = nullptr;
    return ok;
}
