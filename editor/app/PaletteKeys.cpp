#include "PaletteKeys.h"

#include <algorithm>

#include "Globals.h"
#include "LevelEditor.h"
#include "RandomBrushPick.h"
#include "LevelEditorApp.h"
#include "LevelMenus.h"
#include "LevelKeyboard.h"
#include "LevelView.h"
#include "MenuTable.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_Ports.h"
#include "NQ_Windows.h"
#include "NQP_Window.h"
#include "ScrollBars.h"
#include "ToolsScreen.h"

namespace {

constexpr UInt8 kLeft = 123, kRight = 124, kDown = 125, kUp = 126, kEscape = 53, kReturn = 36,
                kKeypadEnter = 76, kHome = 115, kEnd = 119, kPageUp = 116, kPageDown = 121;
constexpr UInt16 kModifierKeys = cmdKey | shiftKey | optionKey | controlKey;
// The brush holds no more than 20 x 15 pieces: a block stops there.
constexpr SInt32 kMaxBrushW = 20, kMaxBrushH = 15;

// The palette was given the keyboard by F6 and may take it until it is given back.
bool paletteTakesKeys = false;
// The editor and its set as the last pass left them: a [ or ] whose pass
// left the set as it was found none beyond it.
const LevelEditor* editorSeen = nullptr;
SInt8 setSeen = -1;

// [ or ] typed where the set does not change (its menu item is off at the
// first or the last set): a beep, and the view's words say so.
void TellNoSetBeyond(LevelEditor* editor, UInt16 modifiers, bool setKept)
{
    const char typed = char(theEVENT.message & 0xFF);
    if (theEVENT.what == keyDown) editor->setStepPast = 0;
    if (theEVENT.what != keyDown || (typed != '[' && typed != ']') || (modifiers & ~shiftKey)) return;
    if (!setKept) return;
    const SInt8 step = typed == '[' ? -1 : 1;
    const SInt16 next = SInt16(editor->curPset + step);
    if (next >= 0 && next < editor->level->NumPieceSets()) return;
    editor->setStepPast = step;
    Beep();
}

void GiveKeysBack()
{
    if (psetWIND) NQP_SetWindowTakesKeyboard(PlatformWindow(psetWIND), false);
    paletteTakesKeys = false;
}

PieceSet* CurrentSet(LevelEditor* editor)
{
    Level* level = editor->level;
    if (!level || editor->curPset < 0 || editor->curPset >= level->NumPieceSets()) return nullptr;
    return level->pset[UInt32(editor->curPset)];
}

// The highlighted piece, or the block from the anchor to it, in palette pixels.
Rect HighlightedBlock(const LevelEditor* editor)
{
    const SInt32 c0 = editor->paletteAnchorColumn < 0 ? editor->paletteColumn : editor->paletteAnchorColumn;
    const SInt32 r0 = editor->paletteAnchorRow < 0 ? editor->paletteRow : editor->paletteAnchorRow;
    const Rect a = PaletteCellRect(std::min(c0, editor->paletteColumn), std::min(r0, editor->paletteRow));
    const Rect b = PaletteCellRect(std::max(c0, editor->paletteColumn), std::max(r0, editor->paletteRow));
    return Rect{a.top, a.left, b.bottom, b.right};
}

// The highlight shown as the palette's selection and told to readers.
void ShowHighlight(LevelEditor* editor, PieceSet* set)
{
    // The palette is drawn again whole: the old outline goes with it.
    const Rect whole = GetPortRect(psetWIND);
    InvalWindowRect(psetWIND, whole);
    editor->chosenRect = HighlightedBlock(editor);
    select_frameBlink = 0;
    PublishPaletteParts(set);
}

// The highlight moved a cell (Shift: the block grows from where it began),
// kept on the set's pieces.
void MoveHighlight(LevelEditor* editor, PieceSet* set, UInt8 key, bool grow)
{
    const SInt32 columns = set->PiecesH(), count = set->NumPieces();
    if (columns <= 0 || count <= 0) return;
    if (!grow) {
        editor->paletteAnchorColumn = editor->paletteAnchorRow = -1;
    } else if (editor->paletteAnchorColumn < 0) {
        editor->paletteAnchorColumn = editor->paletteColumn;
        editor->paletteAnchorRow = editor->paletteRow;
    }
    SInt32 column = editor->paletteColumn + (key == kLeft ? -1 : key == kRight ? 1 : 0);
    SInt32 row = editor->paletteRow + (key == kUp ? -1 : key == kDown ? 1 : 0);
    column = std::clamp<SInt32>(column, 0, columns - 1);
    row = std::clamp<SInt32>(row, 0, (count - 1) / columns);
    if (row * columns + column >= count) return;
    if (grow && (std::abs(column - editor->paletteAnchorColumn) >= kMaxBrushW ||
                 std::abs(row - editor->paletteAnchorRow) >= kMaxBrushH))
        return;
    editor->paletteColumn = column;
    editor->paletteRow = row;
    ShowHighlight(editor, set);
}

// Return: the highlighted block into the brush, as a click or a drag makes it.
void PickHighlight(LevelEditor* editor)
{
    const Rect block = HighlightedBlock(editor);
    const SInt32 c0 = editor->paletteAnchorColumn < 0 ? editor->paletteColumn : editor->paletteAnchorColumn;
    const SInt32 r0 = editor->paletteAnchorRow < 0 ? editor->paletteRow : editor->paletteAnchorRow;
    BeginPaletteChoice(editor, PaletteCellRect(c0, r0));
    editor->chosenRect = block;
    editor->FillBuffer(&editor->chosenRect);
    select_frameBlink = 0;
    ShowPieceSetTools();
    PublishPaletteParts(CurrentSet(editor));
}

} // namespace

void BeginPaletteChoice(LevelEditor* editor, const Rect& first)
{
    PushPort();
    SetPort_Window(psetWIND);
    const SInt16 cell = smallEditSIZE;
    editor->ClearBuffer();
    bool layerChanged = false;
    if (PieceSet* set = CurrentSet(editor)) {
        const SInt32 k = (first.top / cell) * set->PiecesH() + first.left / cell;
        if (k >= 0 && k < set->NumPieces() && set->Layer(UInt16(k)) != editor->layer) {
            Menu_SelectLayer(set->Layer(UInt16(k)), true);
            const Rect whole = GetPortRect(psetWIND);
            InvalWindowRect(psetWIND, whole);
            MyUpdateWindow(psetWIND);
            layerChanged = true;
        }
    }
    if (editor->tool != 0) ToolsWindow::PressArrow();
    PlaySound_Editor(&editor->resizeSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
    if (!layerChanged && !EmptyRect(&editor->chosenRect)) InvalWindowRect(psetWIND, editor->chosenRect);
    editor->chosenRect = first;
    editor->DrawOutline();
    FlushWindow(psetWIND, nullptr);
    PopPort();
}

void PaletteKeys()
{
    LevelEditor* editor = levelEDIT;
    const bool setKept = editor && editor == editorSeen && editor->curPset == setSeen;
    editorSeen = editor;
    setSeen = editor ? editor->curPset : SInt8(-1);
    if (!editor || !editor->level || !editor->window) return;
    if (theEVENT.what != keyDown && theEVENT.what != autoKey) return;
    const UInt8 key = UInt8((theEVENT.message >> 8) & 0xFF);
    const UInt16 modifiers = theEVENT.modifiers & kModifierKeys;
    const WindowRef typedIn = KeyEventWindow();
    const bool inPalette = psetWIND && typedIn == psetWIND;
    if (inPalette || typedIn == editor->window) TellNoSetBeyond(editor, modifiers, setKept);
    // A key typed in the level window while the palette could take the
    // keyboard (the level was clicked): the palette goes back to never taking it.
    if (paletteTakesKeys && (!psetWIND || typedIn == editor->window)) GiveKeysBack();
    bool taken = true;
    if (key == kPaletteKey && modifiers == 0 && typedIn == editor->window) {
        if (theEVENT.what == keyDown) {
            // A level without a set to show says why, though another level's palette is open;
            // that palette never takes the keyboard for it.
            if (!psetWIND || !CurrentSet(editor)) OpenPieceSetWindow();
            if (psetWIND && CurrentSet(editor)) {
                NQP_SetWindowTakesKeyboard(PlatformWindow(psetWIND), true);
                paletteTakesKeys = true;
                if (PieceSet* set = CurrentSet(editor)) {
                    // A highlight left beyond another set's pieces starts again at its first.
                    if (editor->paletteColumn >= set->PiecesH() ||
                        editor->paletteColumn + editor->paletteRow * set->PiecesH() >= set->NumPieces())
                        editor->paletteColumn = editor->paletteRow = 0;
                    editor->paletteAnchorColumn = editor->paletteAnchorRow = -1;
                    ShowHighlight(editor, set);
                }
            }
        }
    } else if (!inPalette) {
        taken = false;
    } else if ((key == kPaletteKey || key == kEscape) && modifiers == 0) {
        if (theEVENT.what == keyDown) {
            GiveKeysBack();
            ActivateWindow(editor->window);
        }
        PublishPaletteParts(CurrentSet(editor));
    } else if ((key == kLeft || key == kRight || key == kUp || key == kDown) &&
               (modifiers == 0 || modifiers == shiftKey)) {
        if (PieceSet* set = CurrentSet(editor)) MoveHighlight(editor, set, key, modifiers == shiftKey);
    } else if ((key == kHome || key == kEnd || key == kPageUp || key == kPageDown) && modifiers == 0) {
        // The first or the last piece; never the level's scroll behind.
        if (PieceSet* set = CurrentSet(editor); set && set->PiecesH() > 0 && set->NumPieces() > 0) {
            const bool first = key == kHome || key == kPageUp;
            const SInt32 index = first ? 0 : set->NumPieces() - 1;
            editor->paletteColumn = index % set->PiecesH();
            editor->paletteRow = index / set->PiecesH();
            editor->paletteAnchorColumn = editor->paletteAnchorRow = -1;
            ShowHighlight(editor, set);
        }
    } else if ((key == kReturn || key == kKeypadEnter) && modifiers == 0) {
        if (theEVENT.what == keyDown) PickHighlight(editor);
    } else if ((key == kReturn || key == kKeypadEnter) && modifiers == cmdKey) {
        // Ctrl+Return: the highlighted piece joins the random brush's choice.
        if (theEVENT.what == keyDown) {
            AddPaletteCellToRandomBrush(*editor, editor->paletteColumn, editor->paletteRow);
            PublishPaletteParts(CurrentSet(editor));
        }
    } else {
        taken = false;
    }
    if (taken) theEVENT.what = nullEvent;
}
