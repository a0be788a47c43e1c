/*
 * Runs a modal window for editing the animation links and delays of the current piece set over a
 * picture of that set. Opening copies each piece's link and delay into tables in one global
 * record, and the mouse handler, timer, buttons and drawing all work on that record. A plain drag
 * selects a block of pieces, while a drag with Control alone links one piece to another. The set
 * itself changes when the window closes with Save, so Cancel drops the edits. The record is filled
 * before the handlers are installed, and they are removed before its window and set are cleared.
 */
#include "PieceSetAnimation.h"

#include <algorithm>
#include <vector>

#include "Globals.h"
#include "LevelEditorApp.h"
#include "LevelsSweep.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_Window.h"
#include "PieceSetDialogs.h"
#include "PieceSetWindows.h"
#include "BuiltInSets.h"

// Outlives the window, so the selection of one opening is still there at the next.
PsetAnimation psetAnimation;
// The first of the installed mouse handlers while the modal loop runs, null otherwise.
NQPHandler* animationMouseHandlerUPP = nullptr;

namespace {

// Links on pieces of this layer or a lower one bring up the warning when the window is saved.
constexpr SInt8 kItemsLayer = 4;
// The modifiers compared on a press: Control must be the sole one of these held to start a link.
constexpr UInt16 kModifierKeys = cmdKey | shiftKey | optionKey | controlKey;
const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// Takes the smaller of the two table sizes, so an index below it is valid in both.
UInt32 PieceCount(const PsetAnimation& a)
{
    return std::min(a.animTable.Size(), a.animDelay.Size());
}

// Turns a local piece number into its window cell. With 10 columns, piece 23 lies in column 3 (23
// % 10) and row 2 (23 / 10). The count is held to at least 1 so that an empty set cannot divide by
// zero.
Rect CellOf(const PsetAnimation& a, UInt32 piece)
{
    const SInt16 columns = SInt16(std::max<SInt32>(1, a.columns));
    const SInt16 left = SInt16(a.area.left + SInt32(piece % UInt32(columns)) * kAnimationCell);
    const SInt16 top = SInt16(a.area.top + SInt32(piece / UInt32(columns)) * kAnimationCell);
    return Rect{top, left, SInt16(top + kAnimationCell), SInt16(left + kAnimationCell)};
}

Point CentreOf(const Rect& cell)
{
    return Point{SInt16(cell.top + kAnimationCell / 2), SInt16(cell.left + kAnimationCell / 2)};
}

// The cell under a window point, the point first kept inside the area.
Rect CellAt(const PsetAnimation& a, SInt16 h, SInt16 v)
{
    // The right and bottom edges lie outside the area, hence the - 1: a point on the edge itself
    // would otherwise give a cell beyond the last one.
    const SInt32 ch = std::clamp<SInt32>(h, a.area.left, a.area.right - 1);
    const SInt32 cv = std::clamp<SInt32>(v, a.area.top, a.area.bottom - 1);
    // The integer division drops the offset within the cell, which snaps the point to the cell's
    // top-left corner.
    const SInt16 left = SInt16(a.area.left + (ch - a.area.left) / kAnimationCell * kAnimationCell);
    const SInt16 top = SInt16(a.area.top + (cv - a.area.top) / kAnimationCell * kAnimationCell);
    return Rect{top, left, SInt16(top + kAnimationCell), SInt16(left + kAnimationCell)};
}

// The reverse of CellOf, read from the rectangle's top-left corner, so a selection of several
// cells gives its top-left piece. With 10 columns, row 2 and column 3 give 23. The column count
// comes from the level editor when there is one.
UInt16 IndexOf(const PsetAnimation& a, const Rect& cell)
{
    const SInt32 columns = levelEDIT ? levelEDIT->PiecesH() : a.columns;
    return UInt16((cell.top - a.area.top) / kAnimationCell * columns +
                  (cell.left - a.area.left) / kAnimationCell);
}

void ShowDelay(const PsetAnimation& a)
{
    if (!a.delayText) return;
    // The table holds char, so the cast is needed to read a delay such as 200 back as 200 and not
    // as a negative number. A piece beyond the table shows 0.
    const UInt8 delay = a.selectedPiece < a.animDelay.Size() ? UInt8(a.animDelay[a.selectedPiece]) : 0;
    Str31 text;
    NQ_NumToString(delay, text);
    SetControlText(a.delayText, text);
    SelectControlText(a.delayText, 0, 32767);
}

// The pieces of the selection, row by row: whole cells inside the set only.
std::vector<UInt16> SelectedPieces(const PsetAnimation& a)
{
    std::vector<UInt16> pieces;
    Rect sel;
    // Clips the selection to the area; when nothing is left, the list is empty and the commands
    // that use it change no piece.
    if (!SectRect(&a.selection, &a.area, &sel)) return pieces;
    const SInt32 columns = a.columns;
    const SInt32 firstColumn = (sel.left - a.area.left) / kAnimationCell;
    const SInt32 firstRow = (sel.top - a.area.top) / kAnimationCell;
    const SInt32 wide = (sel.right - sel.left) / kAnimationCell,
                 high = (sel.bottom - sel.top) / kAnimationCell;
    for (SInt32 r = 0; r < high; ++r)
        for (SInt32 c = 0; c < wide; ++c) {
            // With 10 columns and a selection starting at row 2, column 3, the cell at r = 1, c =
            // 1 is (2 + 1) * 10 + 3 + 1 = 34.
            const SInt32 piece = (firstRow + r) * columns + firstColumn + c;
            // The grid can have more cells than the tables have entries, so this test keeps the
            // callers' indexing within both tables.
            if (piece >= 0 && UInt32(piece) < PieceCount(a)) pieces.push_back(UInt16(piece));
        }
    return pieces;
}

// Gives null without an editor or level, or when the editor's set index is out of range. The
// dialog calls it again after saving, because the earlier pointer may no longer hold.
PieceSet* CurrentSet()
{
    LevelEditor* editor = levelEDIT;
    if (!editor || !editor->level || editor->curPset < 0 || editor->curPset >= editor->level->NumPieceSets())
        return nullptr;
    return editor->level->pset[UInt32(editor->curPset)];
}

} // namespace

// Starts with no window and no set: until the dialog fills them, Draw returns at once and the
// mouse handler leaves its events unhandled.
PsetAnimation::PsetAnimation()
    : area{}, start{}, selection{}, pictureTint{50000, 50000, 50000}, backwardColor{55000, 10000, 10000},
      forwardColor{10000, 10000, 50000}, frame(0), columns(0), rows(0), set(nullptr), window(nullptr),
      portPixMap(nullptr), delayText(nullptr), anchorCentre{}, currentCentre{}, selectedPiece(0),
      hoveredPiece(0), anchorCell{}, currentCell{}, pressed(0), linking(0)
{
}

void PsetAnimation::Draw()
{
    // The timer and the mouse handler both end up here, so a missing window or offscreen map has
    // to end the call quietly.
    if (!previewPMAP || !window) return;
    PushPort();
    // Everything is drawn into the offscreen map and copied to the window in one step at the end,
    // so half-drawn frames don't show.
    PixMaps::SetPort_(previewPMAP, nullptr);
    PenNormal();
    RGBBackColor(&kWhite);
    EraseRect(&area);
    DrawSetPicture(set, &start, &pictureTint);

    const UInt32 count = PieceCount(*this);
    PenSize(2, 2);
    for (UInt32 i = 0; i < count; ++i) {
        if (animTable[i] == 0 || !set) continue;
        // The table holds global piece numbers, while cells are found by local number.
        const UInt16 target = set->LocalPiece(animTable[i]);
        // A target outside the set (another set's piece) has no cell here.
        if (target >= count) continue;
        // A link to a later piece takes the forward colour, any other the backward one: 3 to 7 is
        // forward, 7 to 3 backward, and a piece linked to itself also counts as backward.
        RGBForeColor(i < target ? &forwardColor : &backwardColor);
        const Rect from = CellOf(*this, i);
        FrameRect(&from);
        const Point a = CentreOf(from), b = CentreOf(CellOf(*this, target));
        MoveTo(a.h, a.v);
        LineTo(b.h, b.v);
        // The dot, 8 pixels across, marks the target's end of the line and so shows the link's
        // direction.
        const Rect dot{SInt16(b.v - 4), SInt16(b.h - 4), SInt16(b.v + 4), SInt16(b.h + 4)};
        PaintOval(&dot);
    }

    const bool dragLink = pressed && linking;
    PenPat(&grayPATT);
    PenMode(patXor);
    // The selection frame blinks with the counter: white for frames 0 to 4, black for 5 to 10.
    // During a link drag it stays black.
    RGBForeColor(frame < 5 && !dragLink ? &kWhite : &kBlack);
    FrameRect(&selection);
    PenNormal();
    // The link being dragged is not in the table yet, so it is drawn separately from the anchor to
    // the cell under the mouse.
    if (dragLink) {
        PenSize(2, 2);
        RGBForeColor(&kBlack);
        MoveTo(anchorCentre.h, anchorCentre.v);
        LineTo(currentCentre.h, currentCentre.v);
        const Rect dot{SInt16(currentCentre.v - 4), SInt16(currentCentre.h - 4), SInt16(currentCentre.v + 4),
                       SInt16(currentCentre.h + 4)};
        PaintOval(&dot);
        PenNormal();
    }
    PopPort();
    CopyAreaToWindow(window, portPixMap, &area);
}

void PieceSetAnimationEventLoop(EventLoopTimerRef, void*)
{
    PsetAnimation& a = psetAnimation;
    // The counter runs from 0 to 10 and then starts over, 11 ticks for one blink of the selection
    // frame.
    a.frame = a.frame > 9 ? 0 : SInt16(a.frame + 1);
    a.Draw();
}

// Clear and Delay edit the window's tables and leave the modal loop running. Save and Cancel both
// end it; the dialog then tells them apart by the last command.
void PieceSetAnimationDialogHandler(WindowRef window, UInt32 command, ControlPartCode)
{
    if (command == FourCC("clea"))
        ClearPsetAnimation(1);
    else if (command == FourCC("dela"))
        PsetAnimationDelay();
    else if (command == FourCC("ok  ") || command == FourCC("not!"))
        QuitAppModalLoopForWindow(window);
}

OSStatus PieceSetAnimationMouseHandler(NQPTarget*, const NQPEvent* event, void*)
{
    PsetAnimation& a = psetAnimation;
    if (event->eventClass != kNQPClassMouse || !a.window) return eventNotHandledErr;
    const SInt16 h = event->local.h, v = event->local.v;
    // The right and bottom edges count as outside. Events out there are returned as not handled,
    // which lets the window's buttons receive their clicks.
    const bool inside = h >= a.area.left && h < a.area.right && v >= a.area.top && v < a.area.bottom;
    if (!inside) {
        // A release outside ends the press without a link; the standard
        // handling still gets the event.
        if (event->kind == kNQPMouseUp && a.pressed) {
            a.pressed = 0;
            a.linking = 0;
            a.Draw();
        }
        return eventNotHandledErr;
    }
    switch (event->kind) {
    case kNQPMouseDown: {
        a.pressed = 1;
        // Control together with Shift, Option or Command does not match and gives an ordinary
        // selection drag.
        a.linking = (event->modifiers & kModifierKeys) == controlKey;
        if (levelEDIT) PlaySound_Editor(&levelEDIT->resizeSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
        a.anchorCell = CellAt(a, h, v);
        a.anchorCentre = CentreOf(a.anchorCell);
        // Both start on the pressed piece. In a link drag selectedPiece stays there as the source
        // while hoveredPiece follows the mouse.
        a.selectedPiece = a.hoveredPiece = IndexOf(a, a.anchorCell);
        // Gives the link line zero length until the first drag event; otherwise Draw would run it
        // to the end of an earlier drag.
        a.currentCentre = a.anchorCentre;
        a.currentCell = a.anchorCell;
        a.selection = a.anchorCell;
        ShowDelay(a);
        a.Draw();
        break;
    }
    case kNQPMouseDragged:
        // A drag that began outside the area, or whose press has already ended, changes nothing.
        if (!a.pressed) break;
        a.currentCell = CellAt(a, h, v);
        a.currentCentre = CentreOf(a.currentCell);
        a.hoveredPiece = IndexOf(a, a.currentCell);
        a.Draw();
        SystemIdle();
        if (!a.linking) {
            // The smallest rectangle around both cells, so a drag works in every direction. From
            // row 3, column 1 to row 1, column 4 it covers rows 1 to 3 and columns 1 to 4.
            a.selection = Rect{std::min(a.anchorCell.top, a.currentCell.top),
                               std::min(a.anchorCell.left, a.currentCell.left),
                               std::max(a.anchorCell.bottom, a.currentCell.bottom),
                               std::max(a.anchorCell.right, a.currentCell.right)};
            // The primary piece is the block's top-left one, wherever the drag began; its delay is
            // the one shown.
            a.selectedPiece = IndexOf(a, a.selection);
        }
        ShowDelay(a);
        // The new selection shows at once, not at the next tick.
        if (!a.linking) a.Draw();
        break;
    case kNQPMouseUp:
        if (!a.pressed) break;
        a.pressed = 0;
        // Releasing on the source piece makes no link, so a simple Control-click just selects. The
        // target is the piece found by the last press or drag event, as the release does not look
        // it up again.
        if (a.linking && a.hoveredPiece != a.selectedPiece && a.selectedPiece < PieceCount(a) && a.set) {
            // Stored as a global number, the form in which the set keeps its links and which Draw
            // turns back into a local one.
            a.animTable[a.selectedPiece] = a.set->GlobalPiece(a.hoveredPiece);
            // A next Control-drag goes on from here.
            a.selectedPiece = a.hoveredPiece;
            a.selection = CellOf(a, a.hoveredPiece);
            ShowDelay(a);
        }
        a.linking = 0;
        a.Draw();
        break;
    default:
        return eventNotHandledErr;
    }
    return noErr;
}

// Clears links and delays in the window's tables; the set keeps its own until Save. A confirm of 0
// skips the question.
void ClearPsetAnimation(unsigned char confirm)
{
    PsetAnimation& a = psetAnimation;
    if (CheckBuiltInModify(a.set)) return;
    if (confirm) {
        dlogPARAMS.SetOKString("Clear");
        if (ConfirmDialog("Are you sure you want to clear the animation for the selected pieces?", 0) !=
            FourCC("ok  "))
            return;
    }
    for (UInt16 piece : SelectedPieces(a)) {
        // Zero means no link: Draw skips such entries.
        a.animTable[piece] = 0;
        a.animDelay[piece] = 0;
    }
    a.Draw();
}

void PsetAnimationDelay()
{
    PsetAnimation& a = psetAnimation;
    if (CheckBuiltInModify(a.set)) return;
    Str255 text;
    // The prompt starts from the primary piece's delay, but the answer goes to every selected
    // piece.
    NQ_NumToString(a.selectedPiece < a.animDelay.Size() ? UInt8(a.animDelay[a.selectedPiece]) : 0, text);
    dlogPARAMS.numbersOnly = 1;
    if (InputDialog(PStr("Set animation delay:"), text) != FourCC("ok  ")) return;
    SInt32 delay = 0;
    // An empty answer leaves the delay at 0.
    if (text[0]) NQ_StringToNum(text, &delay);
    // The delay is kept in 8 bits.
    delay = std::clamp<SInt32>(delay, 0, 255);
    for (UInt16 piece : SelectedPieces(a))
        a.animDelay[piece] = char(UInt8(delay));
    ShowDelay(a);
    a.Draw();
}

namespace {

// Builds the window's controls; gives the delay text.
ControlRef BuildAnimationWindow(WindowRef w, SInt16 width, SInt16 height)
{
    const Rect local{0, 0, height, width};
    Rect save = ButtonPosition_Dlog(&local, 0);
    save.left = SInt16(save.left - 4);
    SetDefaultControl(NewDialogControl(w, &save, 368, PStr("Save"), 0, 0, 1), 1);
    Rect cancel = ButtonPosition_Dlog(&local, 1);
    OffsetRect(&cancel, -4, 0);
    SetCancelControl(NewDialogControl(w, &cancel, 368, PStr("Cancel"), 0, 0, 1), 1);
    const Rect third = ButtonPosition_Dlog(&local, 2);
    Rect clear{third.top, 20, third.bottom, 90};
    // The command codes given to Clear and Delay are the ones the dialog handler tests for, so
    // both sides must change together.
    SetControlCommandID(NewDialogControl(w, &clear, 368, PStr("Clear"), 0, 0, 1), FourCC("clea"));
    Rect delay{third.top, 102, third.bottom, 172};
    SetControlCommandID(NewDialogControl(w, &delay, 368, PStr("Delay"), 0, 0, 1), FourCC("dela"));
    Rect label{SInt16(third.top + 2), SInt16(delay.left + 120), SInt16(third.top + 18),
               SInt16(delay.left + 184)};
    NewDialogControl(w, &label, 288, PStr("Delay:"), 0, 0, 0);
    Rect value{label.top, SInt16(label.left + 44), SInt16(label.top + 16), SInt16(label.left + 68)};
    // The 0 is a starting text; ShowDelay replaces it through the control returned here.
    ControlRef delayText = NewDialogControl(w, &value, 288, PStr("0"), 0, 0, 0);

    Str255 hint;
    CopyCString255("(Click and drag w/ control key to link piece animations.)", hint);
    const NQPTextParams small{0, 0, 0, 9};
    // Measured at size 9, the size the control is given below, so that the rectangle fits the
    // text. The Pascal string's length byte is skipped.
    const SInt16 hintWidth = SInt16(NQP_TextWidth(small, hint + 1, hint[0]) + 1);
    Rect hintRect{SInt16(height - 72), 12, SInt16(height - 56), SInt16(12 + hintWidth)};
    SetControlFontSize(NewDialogControl(w, &hintRect, 288, hint, 0, 0, 0), 9);
    return delayText;
}

// Step 6: the window's tables into the set, the warning, the set's file.
void ApplyAnimation(PsetAnimation& a)
{
    PieceSet* set = a.set;
    // The set's own piece table also limits the copy, so neither side is indexed past its end.
    const UInt32 count = std::min<UInt32>(PieceCount(a), set->piece.Size());
    bool lowLayerLinks = false;
    for (UInt32 i = 0; i < count; ++i) {
        set->piece[i].anim = a.animTable[i];
        set->piece[i].animDelay = SInt8(a.animDelay[i]);
        // The link is stored whatever the layer; the flag just makes the warning appear once,
        // however many pieces cause it.
        if (a.animTable[i] != 0 && set->piece[i].layer <= kItemsLayer) lowLayerLinks = true;
    }
    if (lowLayerLinks) {
        dlogPARAMS.iconID = 2;
        AlertDialog("For performance reasons, only the \"Secret\", \"Animation\", and \"Foreground\" layers "
                    "support animation.",
                    "", "OK");
    }
    CheckPieceSetWrite(set->Save(levelsFILE), set->name);
}

} // namespace

void PieceSetAnimationDialog()
{
    PieceSet* set = CurrentSet();
    if (!set) return;
    if (CheckBuiltInModify(set)) return;
    // A refused or failed save ends the command before the record is touched.
    if (!SaveOpenLevels(1)) return;
    // Saving can read the open levels again: take the set afresh.
    set = CurrentSet();
    if (!set) return;

    PsetAnimation& a = psetAnimation;
    a.set = set;
    a.columns = UInt8(std::max<SInt16>(0, set->PiecesH()));
    a.rows = UInt8(std::max<SInt16>(0, set->PiecesV()));
    a.pictureTint = RGBColor{50000, 50000, 50000};
    a.backwardColor = RGBColor{55000, 10000, 10000};
    a.forwardColor = RGBColor{10000, 10000, 50000};
    // The grid starts 8 pixels in from the window's top and left, one animation cell per piece.
    a.area = Rect{8, 8, SInt16(8 + a.rows * kAnimationCell), SInt16(8 + a.columns * kAnimationCell)};
    const UInt32 count = UInt32(std::max<SInt32>(0, std::min<SInt32>(set->NumPieces(), set->piece.Size())));
    a.animTable.ManualInit(count);
    a.animTable.SetName("psetAnimation.animTable", -1);
    a.animDelay.ManualInit(count);
    a.animDelay.SetName("psetAnimation.animDelay", -1);
    // The window edits these copies, which is what lets Cancel leave the set as it was.
    for (UInt32 i = 0; i < count; ++i) {
        a.animTable[i] = set->piece[i].anim;
        a.animDelay[i] = char(set->piece[i].animDelay);
    }
    // A selection left by an earlier opening keeps only the cells this set has.
    Rect kept;
    a.selection = SectRect(&a.selection, &a.area, &kept) ? kept : Rect{0, 0, 0, 0};
    a.pressed = a.linking = 0;
    a.frame = 0;

    const SInt16 width = 498, height = 452;
    Rect place = DlogPosition(width, height, 0);
    a.window = NewStandardDialog(&place, PStr("Piece Set Animation"), 0);
    // Nothing has been pushed or installed at this point, so there is nothing to undo.
    if (!a.window) return;
    WindowRef w = a.window;
    NQP_SetDialogName(PlatformWindow(w), "Piece Set Animation");
    a.delayText = BuildAnimationWindow(w, width, height);
    a.selectedPiece = a.hoveredPiece = 0;
    ShowDelay(a);

    // The cursor is made visible for the dialog and hidden again at the end if it was hidden
    // before.
    const Boolean wasVisible = cursorVIS;
    SetCCursor(nullptr);
    if (!cursorVIS) {
        ShowCursor();
        cursorVIS = 1;
    }
    PushPort();
    // Draw copies to the map obtained here, so this has to come before the first Draw.
    a.portPixMap = ShowPieceSetWindow(w);
    a.start = a.area;
    a.Draw();

    DialogHandler dialog;
    dialog.customProc = PieceSetAnimationDialogHandler;
    InstallCustomDialogHandler(&dialog, w);
    const std::vector<NQPHandler*> handlers =
        InstallWindowMouseHandlers(w, PieceSetAnimationMouseHandler, &a);
    animationMouseHandlerUPP = handlers.front();
    WindowEventLoop timer;
    timer.interval = 1e-6;
    InstallWindowEventLoop(timer, w, PieceSetAnimationEventLoop);
    // A loop that ends with an error counts as Cancel, so the tables are not applied.
    if (RunAppModalLoopForWindow(w) != noErr) dialog.lastCommand = FourCC("not!");
    // The timer and mouse handlers go first, as both use the record whose window and set are
    // cleared below.
    RemoveWindowEventLoop(timer);
    for (NQPHandler* h : handlers)
        NQP_RemoveEventHandler(h);
    animationMouseHandlerUPP = nullptr;
    dialog.Dispose();

    // Must come before the set pointer is cleared, since ApplyAnimation writes through it.
    if (dialog.lastCommand == FourCC("ok  ")) ApplyAnimation(a);

    DisposeWindow(w);
    a.window = nullptr;
    a.delayText = nullptr;
    a.portPixMap = nullptr;
    a.set = nullptr;
    a.pressed = a.linking = 0;
    PopPort();
    // Drops clicks and keys still queued from the dialog, so they don't act on the editor's
    // windows.
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    if (!wasVisible && cursorVIS) {
        HideCursor();
        cursorVIS = 0;
    }
}

void Menu_PieceSetAnimation()
{
    PieceSetAnimationDialog();
}
