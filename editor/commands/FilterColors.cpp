// Colour filtering: shadow colours in the selected pieces' artwork moved to
// nearby ordinary colours, or turned white, and the set's picture saved.
#include "FilterColors.h"
#include "ShadowsEditor.h"

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Levels.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"
#include "PieceSetDialogs.h"
#include "BuiltInSets.h"

namespace {

// Asks what to do with shadow colours and, for the menu command, rewrites the selected part of the
// current set's picture. Both dialogs get their window from NewQuestion, add buttons whose command
// IDs are the answers, and end in RunQuestion. FilterPasteDialog only returns the choice, while
// Menu_FilterColors acts on the one FilterShadowsDialog returns: it maps the pixels through a
// colour table into previewPMAP, copies them back and saves the set.
constexpr SInt16 kWidth = 352, kHeight = 120, kRaise = 32;
constexpr SInt16 kPushButtonProc = 368, kIconProc = 321, kStaticTextProc = 288, kNoteIcon = 1;

ControlRef AddButton(WindowRef w, Rect r, const char* title, OSType command)
{
    ControlRef b = NewDialogControl(w, &r, kPushButtonProc, PStr(title), 0, 0, 1);
    SetControlCommandID(b, command);
    return b;
}

// The untitled question both dialogs ask, with the note icon.
WindowRef NewQuestion(const char* name, const char* text)
{
    Rect bounds = DlogPosition(kWidth, kHeight, 0);
    OffsetRect(&bounds, 0, -kRaise);
    WindowRef w = NewStandardDialog(&bounds, PStr(""), 0);
    if (!w) return nullptr;
    NQP_SetDialogName(PlatformWindow(w), name);
    Rect icon = IconPosition();
    NewDialogControl(w, &icon, kIconProc, nullptr, kNoteIcon, 0, 0);
    // The window's own coordinates, from 0,0; a Rect runs top, left, bottom, right, so the height
    // comes before the width.
    const Rect local{0, 0, kHeight, kWidth};
    Rect textRect = TextPosition(&local);
    NewDialogControl(w, &textRect, kStaticTextProc, PStr(text), 0, 0, 0);
    return w;
}

// Disposes of the window, so neither it nor its controls may be used afterwards. Any result other
// than the three positive answers becomes 'not!'.
OSType RunQuestion(WindowRef w)
{
    const OSType answer = RunStandardDialog(w, nullptr, 0);
    DisposeWindow(w);
    return answer == FourCC("ok  ") || answer == FourCC("cut ") || answer == FourCC("clea") ? answer
                                                                                            : FourCC("not!");
}

} // namespace

OSType FilterPasteDialog()
{
    if (CheckBuiltInModify(CurrentPieceSet(levelEDIT))) return FourCC("not!");
    WindowRef w =
        NewQuestion("Filter Paste", "The image you are pasting contains pixels that map to shadow "
                                    "colors.  Do you want to filter, split, or clear these pixels?");
    if (!w) return FourCC("not!");
    const Rect local{0, 0, kHeight, kWidth};
    SetDefaultControl(AddButton(w, ButtonPosition_Dlog(&local, 0), "Filter", FourCC("ok  ")), 1);
    AddButton(w, ButtonPosition_Dlog(&local, 1), "Split", FourCC("cut "));
    AddButton(w, ButtonPosition_Dlog(&local, 2), "Clear", FourCC("clea"));
    ControlRef cancel = AddButton(w, ButtonPosition_Dlog(&local, 3), "Cancel", FourCC("not!"));
    SetCancelControl(cancel, 1);
    // Hidden, yet still the cancel control: the question shows just the three choices it names.
    HideControl(cancel);
    return RunQuestion(w);
}

OSType FilterShadowsDialog()
{
    if (CheckBuiltInModify(CurrentPieceSet(levelEDIT))) return FourCC("not!");
    WindowRef w = NewQuestion("Filter Shadows",
                              "Are you sure you want to filter all shadow colors from the selected pieces?");
    if (!w) return FourCC("not!");
    const Rect local{0, 0, kHeight, kWidth};
    Rect filter = ButtonPosition_Dlog(&local, 0);
    // Moving the left edge alone widens the button by 12. Clear is shifted whole by the same 12,
    // so its distance from this edge stays as ButtonPosition_Dlog gave it.
    filter.left = SInt16(filter.left - 12);
    SetDefaultControl(AddButton(w, filter, "Filter", FourCC("ok  ")), 1);
    Rect clear = ButtonPosition_Dlog(&local, 1);
    OffsetRect(&clear, -12, 0);
    AddButton(w, clear, "Clear", FourCC("clea"));
    SetCancelControl(AddButton(w, ButtonPosition_Dlog(&local, 3), "Cancel", FourCC("not!")), 1);
    return RunQuestion(w);
}

void Menu_FilterColors()
{
    if (!PieceArtReady()) return;
    LevelEditor* editor = levelEDIT;
    PieceSet* set = CurrentPieceSet(editor);
    if (!set || !set->pmap || CheckBuiltInModify(set)) return;
    const OSType answer = FilterShadowsDialog();
    if (answer != FourCC("ok  ") && answer != FourCC("clea")) return;
    const Rect brush = editor->GetPiecesRect();
    const Rect picture = GetPixBounds(set->pmap);
    Rect r;
    // The brush may reach past the picture, so only the overlap is changed. With no overlap no
    // pixel changes, but the set is still saved.
    if (SectRect(&brush, &picture, &r)) {
        // previewPMAP is the scratch map: the result lands there at the same coordinates,
        // overwriting what it held in r, and CopyBits brings it back. Filter takes filterTABLE,
        // Clear takes noShadowsTABLE.
        CopyThroughTable(set->pmap, previewPMAP, r, answer == FourCC("ok  ") ? filterTABLE : noShadowsTABLE);
        CopyBits(previewPMAP, set->pmap, &r, &r, srcCopy, nullptr);
    }
    if (editor->SavePieceSetPict(editor->curPset) != 0) return;
    if (levelEDIT) levelEDIT->Redraw();
}
