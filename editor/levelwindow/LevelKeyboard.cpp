#include "LevelKeyboard.h"

#include <algorithm>
#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelFill.h"
#include "LevelHistory.h"
#include "LevelRegion.h"
#include "LevelTool.h"
#include "LevelTools.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "MenuTable.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Keyboards.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"
#include "NQ_Ports.h"
#include "NQ_Windows.h"
#include "NQP_Window.h"
#include "PieceParams.h"
#include "ToolParams.h"

namespace {

constexpr UInt8 kLeft = 123, kRight = 124, kDown = 125, kUp = 126, kEscape = 53;
constexpr UInt16 kModifierKeys = cmdKey | shiftKey | optionKey | controlKey;
// Rooms are 20 x 14 cells, as the room grid frames them.
constexpr SInt32 kRoomColumns = 20, kRoomRows = 14;

// The cells the cursor's frame on a cell lies over, in part or whole.
CellRect CursorFrameCells(const LevelView& view, SInt32 column, SInt32 row)
{
    const Rect r = view.CursorFrame(column, row);
    SInt32 left = 0, top = 0, right = 0, bottom = 0;
    view.CellAt(r.left, r.top, &left, &top);
    view.CellAt(r.right, r.bottom, &right, &bottom);
    return CellRect{left, top, right + 1, bottom + 1};
}

// The editor whose I waits to be let go before the marker's dialog opens.
const LevelEditor* infoAfterKey = nullptr;

bool CursorShown(const LevelEditor& editor)
{
    const LevelView view = ViewOf(editor);
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    return editor.cursorColumn >= firstColumn && editor.cursorColumn <= lastColumn &&
           editor.cursorRow >= firstRow && editor.cursorRow <= lastRow;
}

// The brush frame on the cursor's cell, as the pointer would put it there.
void FrameOnCursor(LevelEditor& editor, bool oneCell)
{
    const Point at = ViewOf(editor).CursorPoint();
    editor.frameHeld = 0;
    editor.SetFrame(0, 0, oneCell ? 1 : 0, &at);
}

// The current layer's cell under the cursor emptied, one step.
void EraseCursorCell(LevelEditor& editor)
{
    Level* level = editor.level;
    const SInt32 column = editor.cursorColumn, row = editor.cursorRow;
    if (!editor.InLevel(column, row) || editor.RefusedByLock("the eraser")) return;
    if ((*level)(SInt16(column), SInt16(row), editor.layer) == 0) {
        const std::string layer = editor.layer >= 0 && editor.layer < 9
                                      ? MenuItemTitle(CommandAfter(MenuCommand::kScenery, editor.layer))
                                      : "current";
        editor.SayRefused(
            "The cell under the cursor holds nothing to erase on the " + layer +
            " layer: move the cursor to a piece of that layer, or choose the layer of the piece.");
        return;
    }
    const SInt32 cell = row * level->sizeX + column;
    {
        LevelStepScope step(&editor, "Erase");
        if (editor.layer == 8 && UInt32(cell) < editor.hasParams.Size() && editor.hasParams[UInt32(cell)])
            ClearPlistTags(cell);
        SetLevelCell(&editor, editor.layer, cell, 0);
        editor.LevelChanged();
    }
    editor.DrawWindow(1);
}

// Space: the tool pressed at the cursor; a stamp's or the Terrain tool's
// stroke goes on over every cell the arrows move the cursor across while
// Space is held, and ends when it is let go.
void PressAtCursor(LevelEditor& editor)
{
    if (editor.carrying) {
        // The carried block lands with its top-left cell on the cursor.
        editor.carrying = false;
        editor.carried = CellRect{};
        editor.carriedBlock = nullptr;
        if (!PasteCellsAt(editor, editor.cursorColumn, editor.cursorRow)) editor.DrawWindow(1);
        return;
    }
    if (editor.tool == 0 && fillMODE == FillMode::kBox && !editor.selection.Empty()) {
        const CellRect& s = editor.selection;
        BoxFill(&editor, s.left, s.top, s.right, s.bottom);
        editor.DrawWindow(1);
        return;
    }
    ToolPress(editor, ViewOf(editor).CursorPoint(), true);
    editor.DrawWindow(1);
}

// An arrow typed with its modifiers: the cursor moves a cell (a room with
// Ctrl), Shift extends the selection from where it began (a room at a time
// with Ctrl), Alt moves the selection and the cursor with it.
void ArrowKey(LevelEditor& editor, UInt8 key, UInt16 modifiers)
{
    const SInt32 dx = key == kLeft ? -1 : key == kRight ? 1 : 0, dy = key == kUp ? -1 : key == kDown ? 1 : 0;
    const SInt32 column = editor.cursorColumn, row = editor.cursorRow;
    if (modifiers == optionKey) {
        if (editor.selection.Empty()) {
            editor.SayRefused("No cells are selected to move: select them first with Shift and the arrows.");
            return;
        }
        if (MoveCells(editor, dx, dy)) MoveCursor(editor, column + dx, row + dy);
        return;
    }
    if (modifiers == shiftKey || modifiers == (shiftKey | cmdKey)) {
        if (editor.anchorColumn < 0 || editor.selection.Empty()) {
            editor.anchorColumn = column;
            editor.anchorRow = row;
        }
        // With Ctrl too, a room at a time.
        const bool rooms = modifiers & cmdKey;
        MoveCursor(editor, column + dx * (rooms ? kRoomColumns : 1), row + dy * (rooms ? kRoomRows : 1));
        SetSelection(editor, CellRect{std::min(editor.anchorColumn, editor.cursorColumn),
                                      std::min(editor.anchorRow, editor.cursorRow),
                                      std::max(editor.anchorColumn, editor.cursorColumn) + 1,
                                      std::max(editor.anchorRow, editor.cursorRow) + 1});
        return;
    }
    editor.anchorColumn = editor.anchorRow = -1;
    if (modifiers == cmdKey)
        MoveCursor(editor, column + dx * kRoomColumns, row + dy * kRoomRows);
    else if (modifiers == 0)
        MoveCursor(editor, column + dx, row + dy);
}

} // namespace

bool KeyboardHere(const LevelEditor& editor)
{
    return editor.keyboardMode && editor.window && NQP_ActiveWindow() == PlatformWindow(editor.window);
}

void SetKeyboardMode(LevelEditor& editor, bool on)
{
    if (!editor.level || editor.keyboardMode == on) return;
    editor.DrawFrame(0);
    editor.keyboardMode = on;
    editor.anchorColumn = editor.anchorRow = -1;
    if (!on) {
        editor.DrawWindow(1);
        return;
    }
    editor.frameHeld = 0;
    if (!CursorShown(editor)) {
        // The cell at the view's centre.
        const LevelView view = ViewOf(editor);
        view.CellAt(view.left + view.width / 2, view.top + view.height / 2, &editor.cursorColumn,
                    &editor.cursorRow);
    }
    MoveCursor(editor, editor.cursorColumn, editor.cursorRow);
}

void MoveCursor(LevelEditor& editor, SInt32 column, SInt32 row)
{
    Level* level = editor.level;
    if (!level) return;
    const SInt32 fromColumn = editor.cursorColumn, fromRow = editor.cursorRow;
    const SInt32 lastColumn = std::max<SInt32>(0, level->sizeX - 1),
                 lastRow = std::max<SInt32>(0, level->sizeY - 1);
    editor.cursorColumn = std::clamp<SInt32>(column, 0, lastColumn);
    editor.cursorRow = std::clamp<SInt32>(row, 0, lastRow);
    // A move stopped at the level's edge is told; one that goes nowhere beeps.
    editor.edgesReached = UInt8((column < 0 ? kEdgeLeft : 0) | (column > lastColumn ? kEdgeRight : 0) |
                                (row < 0 ? kEdgeTop : 0) | (row > lastRow ? kEdgeBottom : 0));
    if (editor.edgesReached && editor.cursorColumn == fromColumn && editor.cursorRow == fromRow) Beep();
    // The view scrolls as little as shows the whole cell.
    const LevelView view = ViewOf(editor);
    const SInt32 left = editor.cursorColumn * view.pieceW, top = editor.cursorRow * view.pieceH;
    SInt32 x = view.x, y = view.y;
    if (left < x) x = left;
    if (left + view.pieceW > x + view.LevelWidth()) x = left + view.pieceW - view.LevelWidth();
    if (top < y) y = top;
    if (top + view.pieceH > y + view.LevelHeight()) y = top + view.pieceH - view.LevelHeight();
    if (x != view.x || y != view.y) {
        editor.DrawFrame(0);
        SetViewOrigin(editor, x, y);
        if (editor.viewDivisor == 1) level->PrepareTempPmap(1);
        editor.DrawWindow(1);
    } else {
        // Only the cells under the cursor's old and new frames.
        editor.DrawCells(CursorFrameCells(view, fromColumn, fromRow)
                             .Joined(CursorFrameCells(view, editor.cursorColumn, editor.cursorRow)));
    }
    const LevelTool::Frame frame = ToolOf(editor).FrameShown();
    if (frame != LevelTool::Frame::kNone) FrameOnCursor(editor, frame == LevelTool::Frame::kOneCell);
    FollowCarriedBlock(editor);
}

void LevelKeys(LevelEditor& editor)
{
    // I's dialog opens after the key's own handling, once it is let go:
    // neither its press, its repeat nor its character reaches the new field.
    if (infoAfterKey == &editor && !KeyDown(kInfoKey)) {
        infoAfterKey = nullptr;
        if (editor.level && KeyboardHere(editor)) {
            FrameOnCursor(editor, true);
            OpenParamsAtFrame(editor);
        }
    }
    if (!editor.level || !editor.window || KeyEventWindow() != editor.window) return;
    if (theEVENT.what != keyDown && theEVENT.what != autoKey) return;
    const UInt8 key = UInt8((theEVENT.message >> 8) & 0xFF);
    const UInt16 modifiers = theEVENT.modifiers & kModifierKeys;
    const bool deleteKey = (key == kBackspaceKey || key == kForwardDeleteKey) && modifiers == 0;
    const bool arrow = key == kLeft || key == kRight || key == kUp || key == kDown;
    bool taken = true;
    if (key == kKeyboardModeKey && modifiers == 0) {
        if (theEVENT.what == keyDown) SetKeyboardMode(editor, !editor.keyboardMode);
    } else if (deleteKey && !editor.selection.Empty()) {
        DeleteCells(editor);
    } else if (!editor.keyboardMode) {
        taken = false;
    } else if (key == kEscape) {
        // A selection or a carried block goes first, then the mode.
        if (!DropSelection(editor)) SetKeyboardMode(editor, false);
        editor.anchorColumn = editor.anchorRow = -1;
    } else if (arrow) {
        ArrowKey(editor, key, modifiers);
    } else if (key == kSpaceKey && modifiers == 0) {
        // Space held repeats (a window system may send a repeat as a release
        // and a new press): the stroke it began goes on.
        if (!editor.stroke.ByKeys()) PressAtCursor(editor);
    } else if (key == kInfoKey && modifiers == 0) {
        if (theEVENT.what == keyDown) infoAfterKey = &editor;
    } else if (deleteKey) {
        EraseCursorCell(editor);
    } else {
        taken = false;
    }
    if (taken) theEVENT.what = nullEvent;
}
