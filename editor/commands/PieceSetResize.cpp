/*
 * Resizes the current piece set, either from a modal window or straight to a given size. Both
 * entry points put the new size into psetRESIZE, where ResizeSet reads it. In the window the size
 * gives the thumb and the thumb gives the bounds; a drag runs the other way, from the thumb to the
 * size and the number fields. ResizeSet then writes the set's files and sweeps the levels inside
 * one transaction, and reads the open levels again. Pointers to a set or level taken before that
 * must not be used after it.
 */
#include "PieceSetResize.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Globals.h"
#include "LevelEditorApp.h"
#include "LevelTerrain.h"
#include "LevelsSweep.h"
#include "LevelsTransaction.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "PieceSetDialogs.h"
#include "PieceSetWindows.h"
#include "BuiltInSets.h"

// The window's handlers and ResizeSet all work on this one state. A null window in it makes the
// mouse and focus handlers pass events on untouched.
PsetResize psetRESIZE;

namespace {

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// The number field handlers are given pointers to these, so they live outside RunResizeWindow's
// stack frame. Each opening of the window fills them again.
NumberParams widthLimits, heightLimits;

void SetFieldNumber(ControlRef field, SInt32 n)
{
    Str31 text;
    NQ_NumToString(n, text);
    SetControlText(field, text);
}

// The field's number put back into 1..maximum and written back.
SInt32 ConstrainedField(ControlRef field, SInt32 maximum)
{
    Str255 text;
    GetControlText(field, text);
    SInt32 n = 0;
    // An empty field leaves n at 0, which the clamp turns into 1; 25 typed as the width becomes
    // 20. The result therefore fits the UInt8 sizes it is stored in.
    if (text[0]) NQ_StringToNum(text, &n);
    n = std::clamp<SInt32>(n, 1, maximum);
    SetFieldNumber(field, n);
    return n;
}

} // namespace

// Places the thumb from width, height and area, which must be set first. With the area at (8, 8),
// a size of 5 x 3 puts left at 8 + 4 * 13 = 60 and top at 8 + 2 * 13 = 34, so right is 73 and
// bottom 47.
void PsetResize::SetThumb()
{
    thumb.left = SInt16(area.left + (width - 1) * kResizeCell);
    thumb.top = SInt16(area.top + (height - 1) * kResizeCell);
    thumb.right = SInt16(thumb.left + kResizeCell);
    thumb.bottom = SInt16(thumb.top + kResizeCell);
}

// Reads the thumb's far corner, so the thumb must be placed first. The thumb of a 5 x 3 size ends
// at (73, 47), which gives bounds 65 pixels wide and 39 high, exactly 5 and 3 cells.
void PsetResize::SetBounds()
{
    bounds = Rect{area.top, area.left, thumb.bottom, thumb.right};
}

// Paints the whole area into previewPMAP and copies it to the window in one go, so the steps in
// between don't show. Later steps paint over earlier ones, so their order matters: background,
// white bounds, picture, grid lines, frame, thumb. The caller's port is put back before the copy.
void PsetResize::Draw()
{
    if (!previewPMAP) return;
    PushPort();
    PixMaps::SetPort_(previewPMAP, nullptr);
    PenNormal();
    RGBForeColor(&gridColor);
    PaintRect(&area);
    RGBBackColor(&kWhite);
    EraseRect(&bounds);
    // Drawn into start and not into bounds, so the picture keeps its scale while the size changes:
    // a larger size shows white cells beside it, a smaller one leaves the part to be cut outside
    // the frame.
    DrawSetPicture(set, &start, &kBlack);
    // DrawSetPicture left the foreground black, so the grid colour has to be set again before the
    // lines.
    RGBForeColor(&gridColor);
    const SInt16 columns = SInt16((bounds.right - bounds.left) / kResizeCell);
    const SInt16 rows = SInt16((bounds.bottom - bounds.top) / kResizeCell);
    // The right and bottom edges of a Rect lie outside it, hence the - 1 where the lines end: the
    // last pixel drawn is still inside the bounds.
    const SInt16 high = SInt16(bounds.bottom - bounds.top), wide = SInt16(bounds.right - bounds.left);
    for (SInt16 i = 0; i < columns; ++i) {
        MoveTo(SInt16(bounds.left + i * kResizeCell), bounds.top);
        LineTo(SInt16(bounds.left + i * kResizeCell), SInt16(bounds.top + high - 1));
    }
    for (SInt16 i = 0; i < rows; ++i) {
        MoveTo(bounds.left, SInt16(bounds.top + i * kResizeCell));
        LineTo(SInt16(bounds.left + wide - 1), SInt16(bounds.top + i * kResizeCell));
    }
    RGBForeColor(&kBlack);
    FrameRect(&bounds);
    PaintRect(&thumb);
    PopPort();
    CopyAreaToWindow(window, portPixMap, &area);
}

void PsetResize::UpdateWidthField()
{
    width = UInt8(ConstrainedField(widthField, kResizeMaxColumns));
    SetThumb();
    SetBounds();
    Draw();
}

void PsetResize::UpdateHeightField()
{
    height = UInt8(ConstrainedField(heightField, kResizeMaxRows));
    SetThumb();
    SetBounds();
    Draw();
}

// Only ends the modal loop. Which button it was is read from dialog.lastCommand in
// RunResizeWindow.
void ResizePieceSetDialogHandler(WindowRef window, UInt32 command, ControlPartCode)
{
    if (command == FourCC("ok  ") || command == FourCC("not!")) QuitAppModalLoopForWindow(window);
}

OSStatus ResizePieceSetMouseHandler(NQPTarget*, const NQPEvent* event, void*)
{
    PsetResize& r = psetRESIZE;
    if (event->eventClass != kNQPClassMouse || !r.window) return eventNotHandledErr;
    const SInt16 h = event->local.h, v = event->local.v;
    switch (event->kind) {
    case kNQPMouseDown:
        // Each press decides the flag anew, so a drag that began off the thumb moves nothing.
        r.dragging = h >= r.thumb.left && h < r.thumb.right && v >= r.thumb.top && v < r.thumb.bottom;
        break;
    case kNQPMouseDragged: {
        if (!r.dragging) break;
        // A mouse outside the area counts as on its nearest pixel. The - 1 keeps the far edge in
        // the last cell: 267 - 8 = 259, and 259 / 13 = 19, the twentieth column.
        const SInt16 ch = SInt16(std::clamp<SInt32>(h, r.area.left, r.area.right - 1));
        const SInt16 cv = SInt16(std::clamp<SInt32>(v, r.area.top, r.area.bottom - 1));
        // The integer division snaps to a cell. A mouse at h = 75 is 67 pixels into the area, 67 /
        // 13 = 5, so the thumb starts 65 pixels in and the width comes out as 6.
        const SInt16 sh = SInt16((ch - r.area.left) / kResizeCell * kResizeCell);
        const SInt16 sv = SInt16((cv - r.area.top) / kResizeCell * kResizeCell);
        r.thumb = Rect{SInt16(r.area.top + sv), SInt16(r.area.left + sh),
                       SInt16(r.area.top + sv + kResizeCell), SInt16(r.area.left + sh + kResizeCell)};
        r.SetBounds();
        r.Draw();
        SystemIdle();
        // The bounds span whole cells here, so the divisions are exact, and the clamping above
        // already keeps the results within 1..20 and 1..15. The fields can be written without
        // ConstrainedField.
        r.width = UInt8((r.bounds.right - r.bounds.left) / kResizeCell);
        r.height = UInt8((r.bounds.bottom - r.bounds.top) / kResizeCell);
        SetFieldNumber(r.widthField, r.width);
        SetFieldNumber(r.heightField, r.height);
        break;
    }
    default:
        break;
    }
    // The standard handling runs once, after this, by the event not being consumed.
    return eventNotHandledErr;
}

// Here userData is the field the handler was installed on, which tells width from height. Digits
// being typed don't change the size until the focus moves.
OSStatus ResizePieceSetFocusHandler(NQPTarget*, const NQPEvent* event, void* userData)
{
    PsetResize& r = psetRESIZE;
    if (event->kind == kNQPControlSetFocusPart && r.window) {
        if (static_cast<ControlRef>(userData) == r.widthField)
            r.UpdateWidthField();
        else
            r.UpdateHeightField();
    }
    return eventNotHandledErr;
}

namespace {

// Builds the window and runs it: true when it ended with Save.
bool RunResizeWindow()
{
    // The caller must have filled set, area, width and height, and disposes of the window
    // afterwards, whatever the result.
    PsetResize& r = psetRESIZE;
    const SInt16 width = 276, height = 248;
    Rect place = DlogPosition(width, height, 0);
    r.window = NewStandardDialog(&place, PStr(""), 0);
    if (!r.window) return false;
    WindowRef w = r.window;
    NQP_SetDialogName(PlatformWindow(w), "Resize Piece Set");
    const Rect local{0, 0, height, width};

    Rect save = ButtonPosition_Dlog(&local, 0);
    OffsetRect(&save, 8, 6);
    save.left = SInt16(save.left - 4);
    SetDefaultControl(NewDialogControl(w, &save, 368, PStr("Save"), 0, 0, 1), 1);
    Rect cancel = ButtonPosition_Dlog(&local, 1);
    OffsetRect(&cancel, 8 - 4, 6);
    SetCancelControl(NewDialogControl(w, &cancel, 368, PStr("Cancel"), 0, 0, 1), 1);

    // Placed from the area's bottom edge, 203: the fields span 217 to 233 down the window, with
    // the width at 12..36, the X at 48..64 and the height at 68..92.
    Rect widthRect{SInt16(r.area.bottom + 14), 12, SInt16(r.area.bottom + 30), 36};
    Rect xRect{widthRect.top, SInt16(widthRect.left + 36), widthRect.bottom, SInt16(widthRect.left + 52)};
    Rect heightRect{widthRect.top, SInt16(xRect.left + 20), widthRect.bottom, SInt16(xRect.left + 44)};
    r.widthField = NewDialogControl(w, &widthRect, 272, PStr(""), 0, 0, 0);
    NewDialogControl(w, &xRect, 288, PStr("X"), 0, 0, 0);
    r.heightField = NewDialogControl(w, &heightRect, 272, PStr(""), 0, 0, 0);
    widthLimits = NumberParams();
    widthLimits.minimum = 1;
    widthLimits.maximum = kResizeMaxColumns;
    heightLimits = widthLimits;
    heightLimits.maximum = kResizeMaxRows;
    InstallNumberFieldHandler(r.widthField, &widthLimits);
    InstallNumberFieldHandler(r.heightField, &heightLimits);
    SetFieldNumber(r.widthField, r.width);
    SetFieldNumber(r.heightField, r.height);

    DialogHandler dialog;
    dialog.customProc = ResizePieceSetDialogHandler;
    InstallCustomDialogHandler(&dialog, w);
    std::vector<NQPHandler*> handlers = InstallWindowMouseHandlers(w, ResizePieceSetMouseHandler, &r);
    handlers.push_back(NQP_InstallEventHandler(NQP_GetWindowTarget(PlatformWindow(w)), kNQPClassKeyboard,
                                               kNQPRawKeyDown, ResizePieceSetMouseHandler, &r));
    // Each field is passed as its own handler's userData, which ResizePieceSetFocusHandler
    // compares with widthField.
    for (ControlRef field : {r.widthField, r.heightField})
        handlers.push_back(NQP_InstallEventHandler(NQP_ControlTarget(PlatformControl(field)),
                                                   kNQPClassControl, kNQPControlSetFocusPart,
                                                   ResizePieceSetFocusHandler, field));

    SetCCursor(nullptr);
    if (!cursorVIS) {
        ShowCursor();
        cursorVIS = 1;
    }
    // Needed before the first Draw, because CopyAreaToWindow does nothing without the port's pixel
    // map.
    r.portPixMap = ShowPieceSetWindow(w);
    r.SetThumb();
    r.SetBounds();
    // Taken once, while the bounds still match the size the window opened with. Setting it again
    // later would stretch the picture to the new size.
    r.start = r.bounds;
    r.Draw();
    SelectControlText(r.widthField, 0, 32767);
    SetKeyboardFocus(w, r.widthField);

    // A loop that fails counts as Cancel, so nothing is resized.
    if (RunAppModalLoopForWindow(w) != noErr) dialog.lastCommand = FourCC("not!");
    // Losing the focus commits what was typed into the field that held it.
    ClearKeyboardFocus(w);
    // Removed only after the focus is cleared, because the focus handler is what takes over the
    // number typed last.
    for (NQPHandler* h : handlers)
        NQP_RemoveEventHandler(h);
    dialog.Dispose();
    return dialog.lastCommand == FourCC("ok  ");
}

// Step 5 to 8 of a confirmed resize, under the progress window; stops at the
// first write that fails, which has been reported.
void ResizeSet(PieceSet* set, UInt8 strip)
{
    PsetResize& r = psetRESIZE;
    LevelEditor* editor = levelEDIT;
    const char slot = char(editor->curPset);
    // The old grid has to be read before set->Resize; the steps below need it to tell which
    // columns and rows are new.
    const SInt16 oldH = set->PiecesH(), oldV = set->PiecesV();
    OpenProgressDialog("Resize Piece Set", 1, "Processing pieces\xC9");
    LevelsTransaction change("Resize Piece Set");
    SweptLevels swept;
    // The last sweep's outcome, or the last look's: what the designer is told.
    SweepOutcome last;
    // Every step from here on runs only while the ones before it succeeded, and the final value
    // decides how the transaction ends.
    bool written = false;
    set->Resize(r.width, r.height, editor->level);
    if (CheckPieceSetWrite(set->Save(levelsFILE), set->name) == 0 && editor->SavePieceSetPict(slot) == 0 &&
        editor->SavePieceSetAlpha(slot) == 0)
        written = true;
    // The pieces' terrain marks go with them to their places in the new grid.
    if (written) written = MoveTerrainMarks(set, SetFolderOf(*editor, set), oldH, r.width, r.height);
    // New columns go first, as a block over the full new height, then new rows over the full new
    // width. Growing 10 x 8 to 12 x 9 passes start 10 with 2 x 9 pieces, then start 8 * 12 = 96
    // with 12 x 1. The second start counts in the new width, since the set already has its new
    // grid.
    if (written && r.width > oldH) {
        last = editor->XPieces(slot, UInt16(oldH), UInt8(r.width - oldH), r.height, 0);
        written = last.Done();
    }
    if (written && r.height > oldV) {
        last = editor->XPieces(slot, UInt16(oldV * r.width), r.width, UInt8(r.height - oldV), 0);
        written = last.Done();
    }
    if (written && strip) {
        UpdateProgressDialog("Building level list\xC9", -1);
        Str31 name;
        CopyString(set->name, name);
        SweepOptions options;
        options.levelText = "Removing lost pieces:\r\"^0\"";
        options.loadGraphics = false;
        last = SweepLevelsFile(options, [&name](Level& level, const std::string&) {
            // Each level swept is its own Level object, so the set is looked for by name, not by
            // this function's pointer. A level without the set is not rewritten.
            if (!level.HasPieceSet(name)) return SweepStep::kKeep;
            level.CheckPieceRanges(0);
            return SweepStep::kSave;
        });
        written = last.Done();
    }
    // The last look: a level another program changed meanwhile undoes it all.
    if (written) written = swept.Unchanged(&last);
    // The transaction ends before anything is read again, so ForgetTerrains and UpdateOpenLevels
    // meet the files in their final state, whether the change was kept or not.
    change.Finish(written);
    // The marks held are read again from their file as it now stands.
    ForgetTerrains();
    ReportSweepOutcome(last);
    // The open levels are read again whatever happened, so that memory shows
    // what the files hold.
    UpdateProgressDialog("Updating open levels\xC9", -1);
    UpdateOpenLevels(1, nullptr);
    CloseProgressDialog();
}

// The palette sized to the set's new grid of columns x rows pieces.
void SizePalette(UInt8 columns, UInt8 rows)
{
    if (!psetWIND) return;
    SizeWindow(psetWIND, SInt16(columns * smallEditSIZE), SInt16(rows * smallEditSIZE), true);
    InvalWindowRect(psetWIND, Rect{0, 0, SInt16(rows * smallEditSIZE), SInt16(columns * smallEditSIZE)});
}

} // namespace

bool ConfirmReducePieceSet(const unsigned char* setName, const std::string& lead)
{
    const std::string question =
        "Are you sure you want to reduce the size of the piece set \"^0?\"  Changes can't be undone!";
    // The lead goes in as a parameter: a text holds 255 characters, each parameter as many again.
    Str255 leadText;
    CopyCString255(lead.c_str(), leadText);
    // The set's name is ^0 with or without a lead; the lead is ^1, and the text refers to it only
    // when there is one.
    ParamText_(setName, leadText, nullptr, nullptr);
    dlogPARAMS.iconID = 2;
    dlogPARAMS.SetOKString("Resize");
    return ConfirmDialog((lead.empty() ? question : "^1  " + question).c_str(), 0) == FourCC("ok  ");
}

// Unlike the menu command, this asks nothing, saves no open levels and doesn't check for a
// built-in set, so a caller has to see to those first.
bool ResizeCurrentPieceSet(UInt8 columns, UInt8 rows)
{
    LevelEditor* editor = levelEDIT;
    if (!editor || !editor->level || editor->curPset < 0 || editor->curPset >= editor->level->NumPieceSets())
        return false;
    PieceSet* set = editor->level->pset[UInt32(editor->curPset)];
    if (!set || columns < 1 || rows < 1 || columns > kResizeMaxColumns || rows > kResizeMaxRows) return false;
    Str31 name;
    CopyString(set->name, name);
    // One smaller side is enough: going from 10 x 8 to 12 x 6 adds columns but still loses two
    // rows of pieces.
    const UInt8 strip = columns < set->PiecesH() || rows < set->PiecesV() ? 1 : 0;
    // The brush may hold pieces the smaller set no longer has.
    if (strip) editor->ClearBuffer();
    PsetResize& r = psetRESIZE;
    // Clears the whole state, so window stays null; ResizeSet needs only the width and height from
    // it.
    r = PsetResize();
    r.set = set;
    r.width = columns;
    r.height = rows;
    ResizeSet(set, strip);
    r.set = nullptr;
    // The open levels were read again: the set is looked up afresh.
    editor = levelEDIT;
    PieceSet* now = editor && editor->level ? editor->level->HasPieceSet(name) : nullptr;
    // Success is judged by the set as read back from the files. After a failed write it still has
    // its old grid, which gives false.
    if (!now || now->PiecesH() != columns || now->PiecesV() != rows) return false;
    SizePalette(columns, rows);
    return true;
}

void Menu_ResizePieceSet()
{
    LevelEditor* editor = levelEDIT;
    if (!editor || !editor->level || editor->curPset < 0 || editor->curPset >= editor->level->NumPieceSets())
        return;
    PieceSet* set = editor->level->pset[UInt32(editor->curPset)];
    if (!set) return;
    // Resizing rewrites the set's files: never those of the game's own sets.
    if (CheckBuiltInModify(set)) return;
    // The resize ends by reading the open levels from their files, so edits not yet saved would be
    // lost.
    if (!SaveOpenLevels(1)) return;
    // Saving can read the open levels again: take the set afresh.
    editor = levelEDIT;
    if (!editor || !editor->level || editor->curPset < 0 || editor->curPset >= editor->level->NumPieceSets())
        return;
    set = editor->level->pset[UInt32(editor->curPset)];
    if (!set) return;

    const Boolean wasVisible = cursorVIS;
    PsetResize& r = psetRESIZE;
    r = PsetResize();
    r.set = set;
    // A set beyond 20 x 15 opens at the limit. Choosing Save then counts as a reduction and asks
    // first, even if nothing was moved.
    r.width = UInt8(std::clamp<SInt32>(set->PiecesH(), 1, kResizeMaxColumns));
    r.height = UInt8(std::clamp<SInt32>(set->PiecesV(), 1, kResizeMaxRows));
    r.gridColor = RGBColor{50000, 50000, 50000};
    // Must be set before RunResizeWindow, which places the fields and the thumb by it. It spans
    // 8..268 across and 8..203 down.
    r.area =
        Rect{8, 8, SInt16(8 + kResizeMaxRows * kResizeCell), SInt16(8 + kResizeMaxColumns * kResizeCell)};

    bool resized = false;
    PushPort();
    if (RunResizeWindow()) {
        UInt8 strip = 0;
        // Growing needs no question. If a reduction is declined, the brush keeps its pieces and
        // the files stay untouched.
        const bool proceed = [&] {
            if (r.width >= set->PiecesH() && r.height >= set->PiecesV()) return true;
            if (!ConfirmReducePieceSet(set->name, "")) return false;
            editor->ClearBuffer();
            strip = 1;
            return true;
        }();
        if (proceed && (r.width != set->PiecesH() || r.height != set->PiecesV())) {
            ResizeSet(set, strip);
            resized = true;
        }
    }
    if (r.window) DisposeWindow(r.window);
    r.window = nullptr;
    r.set = nullptr;
    if (resized) SizePalette(r.width, r.height);
    PopPort();
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    // RunResizeWindow may have shown a hidden cursor; this hides it again.
    if (!wasVisible && cursorVIS) {
        HideCursor();
        cursorVIS = 0;
    }
}
