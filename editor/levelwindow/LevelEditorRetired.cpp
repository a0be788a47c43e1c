// The level editor's dialogs of an earlier design: the piece-set list with
// ten rows, the new-piece-set and new-level dialogs of resource-based files,
// and the folder count made for them.
#include "LevelEditorRetired.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "MenuIDs.h"

// Keeps the choices of the piece-set dialog apart from its controls. Rows 0 to count - 1 are in
// use, chosen holds a 1-based menu item for each of them or 0 for none, and psetUsed marks the
// items that some row holds. A hit goes through PieceSetsDialogHandler, which changes this state
// and then redraws boxes, pop-ups and menus from it; ConfigurePieceSets_OLD fills the state before
// the dialog runs and turns it into set names after Save. A swapRow of -1 means that no row is
// waiting for a swap partner.
PsetVars::PsetVars() : check{}, popup{}, swap{}, menu{}, chosen{}, count(0), swapRow(-1) {}

// CountPieceSets reads folders through this pointer, so a function put here must keep readdir's
// contract: null at the end with errno left alone, null with errno set on a failure.
ReadDirProc countReadDirPROC = readdir;

namespace {

// The last character is the row digit: adding the row number to the code gives 'chk3' for row 3,
// and the handler takes it apart again.
constexpr OSType kCheckCommand = FourCC("chk0"), kPopupCommand = FourCC("pop0"),
                 kSwapCommand = FourCC("swp0");

// Items count from 1 while the vector counts from 0. Item 0, which stands for no choice, fails the
// range test, so callers may pass it and may index psetUsed with item - 1 after a true result.
bool Selectable(const PsetVars& v, SInt16 item)
{
    return item >= 1 && size_t(item) <= v.selectable.size() && v.selectable[size_t(item - 1)];
}

void SetActive(ControlRef control, bool on)
{
    if (on)
        EnableControl(control);
    else
        DisableControl(control);
}

// The rows' controls as the count gives them: the rows with sets have their
// boxes on, only the last of them can be turned off (a level keeps at least
// one set), and the next row's box can add one; every other control of the
// rows from the count on is off.
void UpdateRows(PsetVars& v)
{
    for (SInt8 r = 0; r < kOldPsetRows; ++r) {
        const bool holds = r < v.count;
        SetControlValue(v.check[r], holds ? 1 : 0);
        // With a count of 3, box 2 can be turned off and box 3 turned on. With a count of 1, box 0
        // is locked and only box 1 responds. This keeps the rows in use contiguous from the top.
        SetActive(v.check[r], (holds && r == v.count - 1 && v.count > 1) || r == v.count);
        SetActive(v.popup[r], holds);
        SetActive(v.swap[r], holds);
        SetControlValue(v.popup[r], holds ? v.chosen[r] : 0);
        // The waiting row's button keeps the value SwapRow gave it; the others are cleared, which
        // also puts out both buttons once a swap is done.
        if (r != v.swapRow) SetControlValue(v.swap[r], 0);
    }
}

// A set chosen in one row cannot be chosen in another row's menu.
void UpdateMenus(PsetVars& v)
{
    const SInt16 items = SInt16(v.selectable.size());
    for (SInt8 r = 0; r < kOldPsetRows; ++r)
        for (SInt16 i = 1; i <= items; ++i) {
            // Selectable comes first because it also guards the index into psetUsed. A row's own
            // set is marked used too, so it needs the second test to stay enabled in its own menu.
            const bool free = Selectable(v, i) && (!v.psetUsed[UInt32(i - 1)] || v.chosen[r] == i);
            if (free)
                EnableMenuItem(v.menu[r], i);
            else
                DisableMenuItem(v.menu[r], i);
        }
}

// An item of 0 is ignored, so a row without a set can be released like any other.
void Use(PsetVars& v, SInt16 item, UInt8 used)
{
    if (item >= 1 && UInt32(item) <= v.psetUsed.Size()) v.psetUsed[UInt32(item - 1)] = used;
}

// The control has already changed its value when this runs. A change that fits neither branch
// leaves the state alone, and the handler's UpdateRows then sets the box back.
void CheckRow(PsetVars& v, SInt8 row)
{
    const bool on = GetControlValue(v.check[row]) != 0;
    if (on && row == v.count && v.count < kOldPsetRows) {
        // A newly added row takes the first selectable set that no other row holds, so two rows
        // never start with the same one.
        SInt16 item = 0;
        for (SInt16 i = 1; i <= SInt16(v.selectable.size()) && !item; ++i)
            if (Selectable(v, i) && !v.psetUsed[UInt32(i - 1)]) item = i;
        if (!item) {
            Beep(); // every set is chosen already
        } else {
            v.chosen[row] = item;
            Use(v, item, 1);
            v.count++;
        }
    } else if (!on && row == v.count - 1 && v.count > 1) {
        Use(v, v.chosen[row], 0);
        v.chosen[row] = 0;
        v.count--;
        // A removed row must not stay the waiting one, or the next swap press would exchange a set
        // with a row outside the count.
        if (v.swapRow == row) v.swapRow = -1;
    }
}

// A refused choice changes nothing here; UpdateRows then returns the pop-up to the row's old item.
void ChooseInRow(PsetVars& v, SInt8 row)
{
    const SInt16 item = GetControlValue(v.popup[row]);
    if (row >= v.count || item == v.chosen[row]) return;
    // A set another row holds, or no set at all, cannot be taken.
    if (!Selectable(v, item) || v.psetUsed[UInt32(item - 1)]) return;
    // The old set is released before chosen is overwritten, since chosen is the only record of
    // which mark to clear.
    Use(v, v.chosen[row], 0);
    v.chosen[row] = item;
    Use(v, item, 1);
}

// The first press marks a row as waiting. A second press on another row exchanges the two sets,
// and on the same row it just cancels. The used marks need no change, because both sets stay in
// use.
void SwapRow(PsetVars& v, SInt8 row)
{
    if (row >= v.count) return;
    if (v.swapRow < 0) {
        v.swapRow = row;
        SetControlValue(v.swap[row], 1);
        return;
    }
    if (v.swapRow != row) std::swap(v.chosen[v.swapRow], v.chosen[row]);
    v.swapRow = -1;
}

// Menu `id` with the items of `from`: names set literally, separators and
// disabled items kept.
MenuRef CopyMenu(MenuRef from, SInt16 id)
{
    MenuRef menu = NewMenu(id, PStr(""));
    const SInt16 n = SInt16(CountMenuItems(from));
    // Each source item adds exactly one item, separators included, so an item number means the
    // same set in every row's menu. Swapping item numbers between rows and testing them against
    // one selectable list depend on this.
    for (SInt16 i = 1; i <= n; ++i) {
        if (NQP_IsMenuItemSeparator(from, i)) {
            AppendMenuItem(menu, PStr("-"));
            continue;
        }
        Str255 text;
        GetMenuItemText(from, i, text);
        const SInt16 item = AppendMenuItem(menu, PStr("x"));
        SetMenuItemText(menu, item, text);
        if (!IsMenuItemEnabled(from, i)) DisableMenuItem(menu, item);
    }
    InsertMenu(menu, hierMenu);
    return menu;
}

// Clearing each reference makes a repeated call harmless, so this can run both before the menus
// are built and after the dialog ends.
void DisposeMenus(PsetVars& v)
{
    for (SInt8 r = 0; r < kOldPsetRows; ++r) {
        if (v.menu[r]) DisposePopupMenu(v.menu[r], SInt16(kOldPsetFirstPopupID + r));
        v.menu[r] = nullptr;
    }
}

} // namespace

// Works on the PsetVars passed as user data. Row hits are fully handled here, while the closing
// buttons end the modal loop and are still reported as not handled, so that other handlers can see
// them.
OSStatus PieceSetsDialogHandler(NQPTarget*, const NQPEvent* event, void* userData)
{
    auto* v = static_cast<PsetVars*>(userData);
    if (!v || !event || event->eventClass != kNQPClassControl || event->kind != kNQPControlHit)
        return eventNotHandledErr;
    NQPControl* control = NQP_EventControl(event);
    const UInt32 command = NQP_ControlCommand(control);
    if (command == FourCC("ok  ") || command == FourCC("not!")) {
        NQP_QuitModalLoop(NQP_ControlWindow(control));
        return eventNotHandledErr;
    }
    // For 'pop3' the low byte is the character '3', which gives row 3, and the masked rest matches
    // kPopupCommand without its digit. A low byte that is no row digit falls out of the range
    // test.
    const SInt32 row = SInt32(command & 0xFF) - '0';
    const UInt32 kind = command & 0xFFFFFF00;
    if (row < 0 || row >= kOldPsetRows) return eventNotHandledErr;
    if (kind == (kCheckCommand & 0xFFFFFF00))
        CheckRow(*v, SInt8(row));
    else if (kind == (kPopupCommand & 0xFFFFFF00))
        ChooseInRow(*v, SInt8(row));
    else if (kind == (kSwapCommand & 0xFFFFFF00))
        SwapRow(*v, SInt8(row));
    else
        return eventNotHandledErr;
    // Both updates also run after a refused action, because the control itself may already show
    // the value that was not accepted.
    UpdateRows(*v);
    UpdateMenus(*v);
    return noErr;
}

// Lets the user pick, add, remove and reorder the level's sets, and reloads them when Save is
// pressed. The return value is the command that closed the dialog, or 'not!' when it could not be
// shown.
OSType LevelEditor::ConfigurePieceSets_OLD()
{
    if (!level) return FourCC("not!");
    PsetVars& v = psetVars;
    const short width = 320, height = 344;
    Rect r = DlogPosition(width, height, 0);
    OffsetRect(&r, 0, -32);
    WindowRef w = NewStandardDialog(&r, PStr(""), 0);
    if (!w) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(w), "Pset Dialog");
    const Rect local{0, 0, height, width};

    SetDefaultControl(NewDialogControl(w, &(r = ButtonPosition_Dlog(&local, 0)), 368, PStr("Save"), 0, 0, 1),
                      1);
    SetCancelControl(NewDialogControl(w, &(r = ButtonPosition_Dlog(&local, 1)), 368, PStr("Cancel"), 0, 0, 1),
                     1);
    ParamText_(level->name, nullptr, nullptr, nullptr);
    Rect tr{12, 20, 28, SInt16(width - 20)};
    NewDialogControl(w, &tr, 288, PStr("Level \"^0\":"), 0, 0, 0);

    // Every set on disk in menu 1000; the other rows' menus are its copies.
    DisposeMenus(v);
    // NewLevelDialog2 uses this menu ID as well, so a menu still installed under it is taken out
    // first.
    DeleteMenu(kOldPsetFirstPopupID);
    v.menu[0] = NewMenu(kOldPsetFirstPopupID, PStr(""));
    BuildPieceSetsPopup(v.menu[0], 1);
    InsertMenu(v.menu[0], hierMenu);
    for (SInt8 row = 1; row < kOldPsetRows; ++row) {
        DeleteMenu(SInt16(kOldPsetFirstPopupID + row));
        v.menu[row] = CopyMenu(v.menu[0], SInt16(kOldPsetFirstPopupID + row));
    }
    const SInt16 items = SInt16(CountMenuItems(v.menu[0]));
    // This must be recorded before UpdateMenus runs: from then on a disabled item may just be a
    // set that another row holds, and the menu can no longer tell the two cases apart.
    v.selectable.assign(size_t(items), 0);
    for (SInt16 i = 1; i <= items; ++i)
        v.selectable[size_t(i - 1)] =
            !NQP_IsMenuItemSeparator(v.menu[0], i) && IsMenuItemEnabled(v.menu[0], i);
    v.psetUsed.ManualInit(UInt32(items));
    v.psetUsed.SetName("psetVars.psetUsed", -1);

    // The level's sets, in its order; one that is not on disk leaves its row empty.
    v.count = SInt8(std::min<SInt16>(std::max<SInt16>(level->NumPieceSets(), 0), kOldPsetRows));
    v.swapRow = -1;
    for (SInt8 row = 0; row < kOldPsetRows; ++row) {
        v.chosen[row] = 0;
        if (row < v.count && UInt32(row) < level->psetName.Size()) {
            const SInt16 item = FindMenuItemByText(v.menu[0], level->psetName[UInt32(row)], 1);
            // If the level names the same set twice, only the first row gets it; the later row
            // stays at 0.
            if (Selectable(v, item) && !v.psetUsed[UInt32(item - 1)]) {
                v.chosen[row] = item;
                Use(v, item, 1);
            }
        }
        // Rows are 26 apart: row 0 starts at 40 and row 9 at 274, which ends above the bottom of
        // the 344-high window.
        const SInt16 top = SInt16(40 + 26 * row);
        Rect cr{top, 20, SInt16(top + 18), 0};
        v.check[row] = NewDialogControl(w, &cr, 369, PStr(("Pset " + std::to_string(row)).c_str()), 0, 0, 1);
        SetControlCommandID(v.check[row], kCheckCommand + UInt32(row));
        Rect pr{SInt16(top - 1), 92, SInt16(top + 19), 236};
        v.popup[row] = NewDialogControl(w, &pr, 1008, PStr(""), 0, 0, 0);
        SetControlPopupMenuHandle_(v.popup[row], v.menu[row]);
        SetControlCommandID(v.popup[row], kPopupCommand + UInt32(row));
        Rect sr{SInt16(top - 1), 244, SInt16(top + 19), 300};
        v.swap[row] = NewDialogControl(w, &sr, 32, PStr("swap"), 0, 0, 1);
        SetControlCommandID(v.swap[row], kSwapCommand + UInt32(row));
    }
    UpdateRows(v);
    UpdateMenus(v);

    NQPHandler* handler = NQP_InstallEventHandler(NQP_GetWindowTarget(PlatformWindow(w)), kNQPClassControl,
                                                  kNQPControlHit, pieceSetsDialogHandlerUPP, &v);
    if (!handler) {
        AlertDialog("InstallWindowEventHandler() failed.", long(paramErr), "OK");
        DisposeWindow(w);
        // This early exit has to release the same things as the normal end: window, menus and used
        // marks.
        DisposeMenus(v);
        v.psetUsed.Dispose();
        return FourCC("not!");
    }
    // The swap buttons keep the dialog open.
    dlogPARAMS.bevelEndsDialog = 0;
    const OSType result = RunStandardDialog(w, nullptr, 0);
    // The handler holds a pointer to psetVars and to controls of this window, so it is removed
    // before either is taken apart.
    NQP_RemoveEventHandler(handler);

    if (result == FourCC("ok  ")) {
        Array<Str31> names(UInt32(v.count), "psetName");
        SInt8 n = 0;
        for (SInt8 row = 0; row < v.count; ++row) {
            // Rows without a set are closed up: chosen values 4, 0, 2 give two names and n = 2, in
            // row order. The array may thus be longer than n, and n is what counts.
            if (!v.chosen[row]) continue;
            Str255 text;
            GetMenuItemText(v.menu[row], v.chosen[row], text);
            CopyString(text, names[UInt32(n++)]);
        }
        // The new names were copied from the menus above, so they do not depend on the sets being
        // disposed of here.
        level->DisposePieceSets();
        if (ReInitPieceSets(n, names) != kPieceSetsLoadFailed) {
            // A slot that is gone cannot stay the current one.
            if (curPset >= level->NumPieceSets()) ChoosePieceSet(SInt8(level->NumPieceSets() - 1), 1);
            // The level is marked as changed and redrawn only when the new sets did not fail to
            // load.
            LevelChanged();
            Redraw();
        }
    }
    // The window goes before the menus because its pop-up controls still refer to them.
    DisposeWindow(w);
    DisposeMenus(v);
    v.psetUsed.Dispose();
    return result;
}

OSType NewPieceSetDialog()
{
    // Sets were once stored as resources beside 'PICT' pictures; the editor
    // keeps no such pictures, so none is ever free.
    const SInt16 freePictures = 0;
    if (freePictures == 0) {
        AlertDialog("There are no free pictures available for creating a new piece set.", "", "OK");
        return FourCC("not!");
    }
    ErrorDialog("UPDATE THIS FIRST!", "NewPieceSetDialog()", 0, 1);
    return FourCC("not!");
}

// Shows the dimensions worked out from the arguments and returns the command that closed the
// dialog. Arguments out of range are brought into range rather than refused.
OSType NewLevelDialog2(short screensH, short screensV, char layers, long extraBytes)
{
    const short width = 392, height = 196;
    Rect r = DlogPosition(width, height, 0);
    WindowRef w = NewStandardDialog(&r, PStr("New Level"), 0);
    if (!w) {
        ErrorDialog("Sorry, a memory error has occured.", "NewLevelDialog2()", 0, 1);
        return FourCC("not!");
    }
    NQP_SetDialogName(PlatformWindow(w), "New Level");
    const Rect local{0, 0, height, width};
    if (screensH < 1) screensH = 1;
    if (screensV < 1) screensV = 1;
    if (layers < 1) layers = 1;
    if (layers > 10) layers = 10;
    if (extraBytes < 0) extraBytes = 0;
    // A 640 x 480 screen holds 20 x 15 pieces of 32 x 32. Two screens by one with 3 layers and no
    // extra bytes give 40 * 15 * 3 * 2 = 3600 bytes, at two bytes per cell.
    const long piecesH = long(screensH) * 20, piecesV = long(screensV) * 15;
    const long bytes = piecesH * piecesV * layers * 2 + extraBytes;

    SetDefaultControl(NewDialogControl(w, &(r = ButtonPosition_Dlog(&local, 0)), 368, PStr("New"), 0, 0, 1),
                      1);
    SetCancelControl(NewDialogControl(w, &(r = ButtonPosition_Dlog(&local, 1)), 368, PStr("Cancel"), 0, 0, 1),
                     1);
    auto text = [w](SInt16 top, SInt16 left, SInt16 right, const std::string& s) {
        Rect tr{top, left, SInt16(top + 16), right};
        NewDialogControl(w, &tr, 288, PStr(s.c_str()), 0, 0, 0);
    };
    text(12, 20, 372, "Create new \"Level\":    ('levl')");
    text(42, 20, 100, "Name:");
    Rect nr{40, 104, 62, 372};
    ControlRef name = NewDialogControl(w, &nr, 272, PStr("untitled"), 0, 0, 0);
    SetControlCommandID(name, FourCC("name"));
    text(72, 20, 100, "Piece Size:");
    text(72, 104, 190, "32 x 32");
    text(72, 200, 280, "Pieces:");
    text(72, 284, 372, std::to_string(piecesH) + " x " + std::to_string(piecesV));
    text(94, 20, 100, "Screen Size:");
    text(94, 104, 190, "640 x 480");
    text(94, 200, 280, "Screens:");
    text(94, 284, 372, std::to_string(screensH) + " x " + std::to_string(screensV));
    text(118, 20, 100, "Layers:");
    DeleteMenu(kOldPsetFirstPopupID);
    MenuRef layerMenu = NewMenu(kOldPsetFirstPopupID, PStr(""));
    // Item numbers equal layer counts, so the clamped layers value can be set directly as the
    // pop-up's value.
    for (int i = 1; i <= 10; ++i)
        AppendMenuItem(layerMenu, PStr(std::to_string(i).c_str()));
    InsertMenu(layerMenu, hierMenu);
    Rect lr{115, 104, 135, 170};
    ControlRef layerPopup = NewDialogControl(w, &lr, 1008, PStr(""), 0, 0, 0);
    SetControlPopupMenuHandle_(layerPopup, layerMenu);
    SetControlValue(layerPopup, layers);
    SetControlCommandID(layerPopup, FourCC("layr"));
    text(118, 200, 280, "Extra Bytes:");
    text(118, 284, 372, std::to_string(extraBytes));
    text(140, 20, 100, "Size:");
    text(140, 104, 280, std::to_string(bytes) + " bytes");
    SetKeyboardFocus(w, name);
    // The large end position selects the whole name, so typing replaces it.
    SelectControlText(name, 0, 32767);

    const OSType result = RunStandardDialog(w, nullptr, 0);
    DisposeWindow(w);
    DisposePopupMenu(layerMenu, kOldPsetFirstPopupID);
    return result;
}

// Counts the entries whose text after the last dot is exactly "plist": "a.b.plist" counts,
// "a.plist.bak" and "a.PLIST" do not. An empty folder gives 0, while -1 means that the folder
// could not be opened or read completely.
SInt16 CountPieceSets(FSRef* folder)
{
    if (!FSRefIsValid(folder)) return -1;
    DIR* dir = opendir(folder->path);
    if (!dir) return -1;
    SInt16 count = 0;
    bool failed = false;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so a value left from an earlier call must be cleared before each read.
        errno = 0;
        struct dirent* entry = countReadDirPROC(dir);
        if (!entry) {
            // The end of the listing, or a folder that could not be read to its end.
            failed = errno != 0;
            break;
        }
        const char* dot = std::strrchr(entry->d_name, '.');
        // The count stops at 32767, the largest SInt16, instead of wrapping to a negative number
        // that would look like a failure.
        if (dot && std::strcmp(dot + 1, "plist") == 0 && count < 32767) count++;
    }
    closedir(dir);
    // A partial count is dropped in favour of -1. The failure was noted before closedir, which may
    // itself change errno.
    return failed ? SInt16(-1) : count;
}
