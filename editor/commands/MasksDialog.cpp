// The masks dialog: the mask sheet in a grid of 24-pixel cells, where a click
// chooses the mask of the brush's pieces.
#include "MasksDialog.h"
#include "ShadowsEditor.h"

#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Window.h"

// Shows the mask sheet at three quarters of its size in a modal window and lets a click pick one
// mask. Menu_EditMasks starts PieceMasksDialog with the brush's first piece; the dialog builds the
// window, draws the sheet and waits in a modal loop, while PieceMasksDialogHandler turns clicks
// into mask numbers. They share curPieceMask and pieceMasksRect, so two of these dialogs cannot
// run at once. The pick reaches the level's mask table only after the dialog has ended with 'ok
// '.
WindowRef pieceMasksDlog = nullptr;
Rect pieceMasksRect = {60, 12, 420, 492};
UInt16 curPieceMask = 0;

namespace {

constexpr SInt16 kWidth = 504, kHeight = 480;
constexpr SInt16 kGridCell = 24, kSheetCell = 32, kSheetColumns = 20, kMasks = 300;
constexpr SInt16 kImageWellProc = 176, kStaticTextProc = 288, kUserPaneProc = 256;

// The type is unsigned, so one upper bound is enough; 0xFFFF fails it and so serves as "no cell".
bool OnSheet(UInt16 mask)
{
    return mask < kMasks;
}

// Masks run row by row, 20 to a row: mask 43 is row 2, column 3, so its cell starts at left 12 +
// 72 = 84, top 60 + 48 = 108.
Rect GridCell(UInt16 mask)
{
    const SInt16 left = SInt16(pieceMasksRect.left + (mask % kSheetColumns) * kGridCell);
    const SInt16 top = SInt16(pieceMasksRect.top + (mask / kSheetColumns) * kGridCell);
    return Rect{top, left, SInt16(top + kGridCell), SInt16(left + kGridCell)};
}

// Null when no editor, level or info pixmap is there; callers must test it before drawing.
PixMapHandle MaskSheet()
{
    LevelEditor* editor = levelEDIT;
    if (!editor || !editor->level || editor->level->infoPmap.Size() == 0) return nullptr;
    return editor->level->infoPmap[0];
}

const PixMap* WindowMap(WindowRef window)
{
    return &NQP_GetWindowPort(PlatformWindow(window))->pixMap;
}

void FrameCell(WindowRef window, UInt16 mask)
{
    if (!OnSheet(mask)) return;
    Rect cell = GridCell(mask);
    PushPort();
    SetPort_Window(window);
    PenPat(&grayPATT);
    FrameRect(&cell);
    PenNormal();
    PopPort();
    FlushWindow(window, &cell);
}

// The cell as the sheet shows it, without a frame.
void UnframeCell(WindowRef window, UInt16 mask)
{
    PixMapHandle sheet = MaskSheet();
    if (!OnSheet(mask) || !sheet || !tempPMAP) return;
    // Source cells are 32 pixels, not 24: mask 43 is read from left 96, top 64.
    const SInt16 left = SInt16((mask % kSheetColumns) * kSheetCell),
                 top = SInt16((mask / kSheetColumns) * kSheetCell);
    const Rect from{top, left, SInt16(top + kSheetCell), SInt16(left + kSheetCell)};
    const Rect temp{0, 0, kSheetCell, kSheetCell};
    PushPort();
    PixMaps::SetPort_(tempPMAP, nullptr);
    // The dithered copy is made at full size first and only then shrunk to 24 pixels, the same two
    // steps as in DrawSheet, so a restored cell matches its neighbours. This overwrites the top
    // left 32 by 32 pixels of the shared tempPMAP.
    CopyBits(sheet, tempPMAP, &from, &temp, ditherCopy, nullptr);
    PopPort();
    Rect cell = GridCell(mask);
    CopyBits(*tempPMAP, WindowMap(window), &temp, &cell, srcCopy, nullptr);
    FlushWindow(window, &cell);
}

void DrawSheet(WindowRef window)
{
    PixMapHandle sheet = MaskSheet();
    if (!sheet || !previewPMAP) return;
    const Rect all = GetPixBounds(sheet);
    PushPort();
    PixMaps::SetPort_(previewPMAP, nullptr);
    CopyBits(sheet, previewPMAP, &all, &all, ditherCopy, nullptr);
    CopyBits(*previewPMAP, WindowMap(window), &all, &pieceMasksRect, srcCopy, nullptr);
    SetPort_Window(window);
    Rect outline = pieceMasksRect;
    // A negative inset grows the outline by one pixel, which keeps it off the cells, so redrawing
    // an edge cell does not erase it.
    InsetRect(&outline, -1, -1);
    FrameRect(&outline);
    PopPort();
    FlushWindow(window, nullptr);
}

} // namespace

void PieceMasksDialogHandler(WindowRef window, UInt32 command, ControlPartCode)
{
    if (command == FourCC("ok  ") || command == FourCC("not!")) {
        QuitAppModalLoopForWindow(window);
        return;
    }
    if (command != FourCC("mask")) return;
    const Point mouse = WindowMouse(window);
    const SInt32 row = (mouse.v - pieceMasksRect.top) / kGridCell;
    const SInt32 column = (mouse.h - pieceMasksRect.left) / kGridCell;
    // The top and left tests are needed because division truncates toward zero: a click 5 pixels
    // above the grid would still give row 0. Without the column test, column 20 would count as the
    // first mask of the next row.
    if (mouse.v < pieceMasksRect.top || mouse.h < pieceMasksRect.left || column >= kSheetColumns ||
        row * kSheetColumns + column >= kMasks)
        return;
    // The old cell must be restored while curPieceMask still holds its number.
    UnframeCell(window, curPieceMask);
    curPieceMask = UInt16(row * kSheetColumns + column);
    if (LevelEditor* editor = levelEDIT)
        PlaySound_Editor(&editor->resizeSnd, NextChan_Editor(), nullptr, 1, 1, 0);
    FrameCell(window, curPieceMask);
}

OSType PieceMasksDialog(SInt32 piece, SInt16* maskOut, UInt8 multiple, const unsigned char* prompt)
{
    LevelEditor* editor = levelEDIT;
    PieceSet* set = CurrentPieceSet(editor);
    if (!set) return FourCC("not!");
    Level* level = editor->level;
    const bool editable = !set->builtIn;
    const Boolean wasVisible = cursorVIS;
    if (piece < 0) piece = set->GlobalPiece(editor->firstChosen);

    // With piece 57 and several pieces selected, the standard prompt reads "Set mask for piece #57
    // (multiple pieces) to:".
    ParamText_(PStr(std::to_string(piece).c_str()), PStr(multiple ? " (multiple pieces)" : ""), nullptr,
               nullptr);
    const char* standard = editable ? "Set mask for piece #^0^1 to:" : "View mask for piece #^0^1:";

    Rect bounds = DlogPosition(kWidth, kHeight, 0);
    pieceMasksDlog = NewStandardDialog(&bounds, PStr(""), 0);
    if (!pieceMasksDlog) return FourCC("not!");
    WindowRef w = pieceMasksDlog;
    NQP_SetDialogName(PlatformWindow(w), "Piece Masks");
    const Rect local{0, 0, kHeight, kWidth};

    AddSaveCancel(w, local, editable, nullptr);

    Rect wellRect = IconPosition();
    wellRect.right = SInt16(wellRect.right + 8);
    wellRect.bottom = SInt16(wellRect.bottom + 8);
    ControlRef well = NewDialogControl(w, &wellRect, kImageWellProc, PStr(""), 0, 0, 0);
    PicHandle piecePict = nullptr;
    editor->MakePiecesPict(piece, &piecePict);
    SetControlPict(well, piecePict);

    Rect textRect = TextPosition(&local);
    OffsetRect(&textRect, 4, 0);
    textRect.bottom = SInt16(textRect.top + 16);
    NewDialogControl(w, &textRect, kStaticTextProc, prompt && prompt[0] ? prompt : PStr(standard), 0, 0, 0);

    // Set before the pane is made, because the pane, the drawing and the handler's hit test all
    // measure from this rectangle; 480 by 360 gives 20 columns and 15 rows, the 300 masks.
    pieceMasksRect = Rect{60, 12, 60 + 360, 12 + 480};
    Rect grid = pieceMasksRect;
    ControlRef pane = NewDialogControl(w, &grid, kUserPaneProc, PStr(""), 0, 0, 0);
    // On a built-in set the pane gets no command, so clicks on the grid change nothing.
    if (editable) SetControlCommandID(pane, FourCC("mask"));

    DialogHandler handler;
    handler.customProc = PieceMasksDialogHandler;
    const OSStatus installed = InstallCustomDialogHandler(&handler, w);
    OSType result = FourCC("not!");
    if (installed != noErr) {
        AlertDialog("InstallWindowEventHandler() failed.", long(installed), "OK");
    } else {
        NQP_ShowDialog(PlatformWindow(w), nullptr, false);
        // The sheet comes before the frame, since its copy covers the whole grid.
        DrawSheet(w);
        // A mask outside the sheet has no cell to frame.
        const UInt32 global = UInt32(piece) & 0xFFFF;
        curPieceMask = global < level->maskTable.Size() ? UInt16(level->maskTable[global]) : UInt16(0xFFFF);
        FrameCell(w, curPieceMask);
        SetCCursor(nullptr);
        if (!cursorVIS) ShowCursor();
        // Drops mouse and key events still queued, so that input made before the window appeared
        // does not act on it.
        NQP_FlushEvents(kMouseAndKeyEvents);
        RunAppModalLoopForWindow(w);
        // Any other last command counts as a cancel, and maskOut then keeps the caller's value.
        result = handler.lastCommand == FourCC("ok  ") ? FourCC("ok  ") : FourCC("not!");
        if (result == FourCC("ok  ") && editable && maskOut) *maskOut = SInt16(curPieceMask);
    }
    handler.Dispose();
    DisposeWindow(w);
    pieceMasksDlog = nullptr;
    // Released only after the window is gone, because the image well was given this picture.
    if (piecePict) KillPicture(piecePict);
    NQP_FlushEvents(kMouseAndKeyEvents);
    // Hides the cursor again if it was hidden on entry, undoing the ShowCursor above.
    if (!wasVisible) HideCursor();
    return result;
}

void Menu_EditMasks()
{
    if (!PieceArtReady()) return;
    LevelEditor* editor = levelEDIT;
    PieceSet* set = CurrentPieceSet(editor);
    if (!set) return;
    const UInt8 multiple = editor->buffW > 1 || editor->buffH > 1;
    SInt16 mask = 0;
    const long first = editor->pieceBuff[0];
    // An empty or out-of-range first cell becomes -1, which makes the dialog use the palette's
    // first chosen piece.
    const SInt32 piece = first > 0 && first <= 0xFFFF ? SInt32(first) : -1;
    // The built-in test matters even after 'ok  ': the dialog leaves mask at 0 for such a set, and
    // the loop would write that 0.
    if (PieceMasksDialog(piece, &mask, multiple, PStr("")) != FourCC("ok  ") || set->builtIn) return;
    Level* level = editor->level;
    for (SInt32 row = 0; row < editor->buffH; ++row)
        for (SInt32 column = 0; column < editor->buffW; ++column) {
            // Rows of the buffer are 20 cells apart whatever the brush's width: row 2, column 3 is
            // cell 43. Empty cells and numbers beyond the mask table are skipped; every other
            // piece gets the same mask.
            const long p = editor->pieceBuff[UInt32(column + row * 20)];
            if (p > 0 && UInt32(p) < level->maskTable.Size()) level->maskTable[UInt32(p)] = mask;
        }
    editor->SavePieceSet();
}
