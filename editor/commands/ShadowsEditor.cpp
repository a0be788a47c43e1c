// The shadows and alpha editor: the brush's pieces beside their shadows or
// their alpha image, each replaceable by pasting, written back on Save.
#include "ShadowsEditor.h"
#include "FilterColors.h"
#include "MasksDialog.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "Clipboard.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_GraphicUtils.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Sprites.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "PieceSetDialogs.h"
#include "Preview.h"
#include "SkyMaps.h"
#include "BuiltInSets.h"

// Opens a modal dialog with two image wells, the brush's pieces on the left and their shadows or
// alpha on the right, and writes the result back into the piece set. PieceShadowsDialog fills the
// shared work maps, makes a picture from them for each well and runs the loop, while
// PieceShadowsHandler turns keys and button hits into copy, paste, invert and preview steps. A
// change goes into a work map first and then into a new picture, which the well shows and Save
// draws from. previewPMAP is the scratch map for these steps, so its content lasts only until the
// next one. piecesRect is the rectangle in the work maps and also the place in the set's own map.
// SaveEffects must run before DisposeEditor, which kills the pictures.
ControlRef shadowsWell = nullptr, focusWellRef = nullptr;
// 0 is the pieces well, 1 the shadows or alpha well. DisposeEditor leaves it alone, so the next
// opening starts on the well used last.
UInt8 whichWell = 0;
// Owned here and swapped through Replace. piecesPict also serves as the way back when a paste into
// the pieces is abandoned.
PicHandle piecesPict = nullptr, shadowsPict = nullptr;
ControlRef previewCheck = nullptr;
PieceSet* editEffectsPset = nullptr;
UInt8 effectsCanEdit = 0;
EventHandlerProcPtr pieceShadowsHandlerUPP = PieceShadowsHandler;

namespace {

constexpr SInt16 kMinWell = 196;
constexpr SInt16 kCell = 32;
constexpr SInt16 kImageWellProc = 176, kPushButtonProc = 368, kCheckBoxProc = 369, kStaticTextProc = 288,
                 kSmallBevelProc = 32;
constexpr UInt16 kVirtualF3 = 99, kVirtualF4 = 118;

ControlRef okButton = nullptr, cancelButton = nullptr;

// Kills the picture held before taking over the new one; a null second argument just releases it.
// Passing the handle already held would leave a dead one in place.
void Replace(PicHandle* picture, PicHandle with)
{
    if (*picture) KillPicture(*picture);
    *picture = with;
}

// Draws into a map, its port current for the call.
template <class F> void InMap(PixMapHandle map, F draw)
{
    PushPort();
    PixMaps::SetPort_(map, nullptr);
    draw();
    PopPort();
}

// DrawPicture scales to the rectangle, so a picture of the same size goes in pixel for pixel.
// Nothing is erased first.
void DrawPictureIn(PixMapHandle map, PicHandle picture, const Rect& rect)
{
    InMap(map, [&] { DrawPicture(picture, &rect); });
}

// Copies a rectangle between maps with the destination's port current, so a
// dithered copy takes the plain black-on-white colours.
void CopyRect(PixMapHandle src, PixMapHandle dst, const Rect& rect, SInt16 mode)
{
    InMap(dst, [&] { CopyBits(src, dst, &rect, &rect, mode, nullptr); });
}

// Inverts the colours of a rectangle of a 16- or 32-bit map.
void InvertColors(PixMapHandle map, const Rect& rect)
{
    // Rows and columns are counted from the base address, so the map's bounds must start at 0, 0.
    // A map of another depth is left as it is.
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(map));
    const SInt32 row = GetPixRowBytes(map);
    const Rect bounds = GetPixBounds(map);
    Rect r;
    if (!base || !SectRect(&rect, &bounds, &r)) return;
    const SInt16 depth = GetPixDepth(map);
    for (SInt32 v = r.top; v < r.bottom; ++v)
        for (SInt32 h = r.left; h < r.right; ++h) {
            if (depth == 16) {
                // Flips the fifteen colour bits and keeps the top one: white 0x7FFF becomes 0x0000
                // and red 0x7C00 becomes 0x03FF. A second pass restores the pixel.
                auto* p = reinterpret_cast<UInt16*>(base + v * row) + h;
                *p = UInt16(*p ^ 0x7FFF);
            } else if (depth == 32) {
                auto* p = reinterpret_cast<UInt32*>(base + v * row) + h;
                *p ^= 0x00FFFFFFu;
            }
        }
}

bool PreviewOn()
{
    return previewCheck && GetControlValue(previewCheck) != 0;
}

void ShowPieces()
{
    if (PreviewOn())
        UpdatePreview(true);
    else
        SetControlPict(piecesWell, piecesPict);
}

// A pasted picture must cover the working rectangle exactly.
bool FitsPieces(PicHandle picture)
{
    // Only width and height are compared, not position: with a 96 by 64 working rectangle, a 96 by
    // 65 picture is refused with a beep and a message that gives the wanted size.
    const Rect frame = QDGetPictureBounds(picture);
    const SInt16 w = SInt16(piecesRect.right - piecesRect.left),
                 h = SInt16(piecesRect.bottom - piecesRect.top);
    if (frame.right - frame.left == w && frame.bottom - frame.top == h) return true;
    Beep();
    AlertDialog("The picture does not match the dimensions of the pieces.",
                static_cast<const char*>(Str("(%d x %d)", w, h)), "OK");
    return false;
}

// The clipboard's picture when it fits the pieces (the caller kills it), else null.
PicHandle PastedPicture()
{
    PicHandle picture = PastePicture();
    if (picture && !FitsPieces(picture)) {
        // The caller gets null and so could not release a refused picture itself.
        KillPicture(picture);
        picture = nullptr;
    }
    return picture;
}

// The shadows image of the right well from originalPMAP: recoloured to the
// shadow hue and dithered onto the shadow colours.
void ShadowsFromOriginal()
{
    // originalPMAP is only read here, so a later Invert starts from the colours as pasted and not
    // from their dithered copy.
    CopyThroughTable(originalPMAP, previewPMAP, piecesRect, allShadowsTABLE);
    CopyRect(previewPMAP, shadowsPMAP, piecesRect, ditherCopy);
}

// The shadow colours, then white in every other entry: the right well's
// image keeps white where there is no shadow (the game's table has no white
// of its own, and an 8-bit map's unused entries would read as black).
CTabHandle ShadowsWithWhite()
{
    static CTabHandle table = nullptr;
    // The table is built once and kept for later openings. Until shadowsCLUT exists the result is
    // null and nothing is cached, so the next call tries again.
    if (table || !shadowsCLUT) return table ? table : shadowsCLUT;
    table = NewCTab(256);
    if (!table) return shadowsCLUT;
    // ctSize is the entry count less one: a ctSize of 15 gives 16 shadow colours in entries 0 to
    // 15 and white from 16 on. The cap at 255 keeps entry 255 white even when the shadow table is
    // full.
    const SInt16 shadows = SInt16(std::min<int>((*shadowsCLUT)->ctSize + 1, 255));
    for (SInt16 i = 0; i <= (*table)->ctSize; ++i) {
        (*table)->ctTable[i].value = i;
        (*table)->ctTable[i].rgb =
            i < shadows ? (*shadowsCLUT)->ctTable[i].rgb : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    }
    return table;
}

// With the preview off the left well shows piecesPict, which a change of shadows does not touch,
// so only a visible preview has to be redone.
void ShowShadows()
{
    SetControlPict(shadowsWell, shadowsPict);
    if (PreviewOn()) UpdatePreview(true);
}

// The picture goes into piecesPMAP at once, then its shadow colours are looked for; if there are
// some, the user chooses to filter them, split them into the right well, clear them or abandon the
// paste. piecesPict is replaced only at the end, so until then it still holds the last accepted
// pieces.
void PasteIntoPieces()
{
    PicHandle picture = PastedPicture();
    if (!picture) return;
    InMap(piecesPMAP, [&] {
        EraseRect(&piecesRect);
        DrawPicture(picture, &piecesRect);
    });
    KillPicture(picture);
    // Leaves just the shadow colours in the scratch map, which is what CheckShadowColors has to
    // look at. The split below reuses this result.
    CopyThroughTable(piecesPMAP, previewPMAP, piecesRect, justShadowsTABLE);
    if (CheckShadowColors(previewPMAP, &piecesRect)) {
        const OSType answer = FilterPasteDialog();
        if (answer == FourCC("ok  ")) {
            // Each table pass goes from one map to another, so the result lands in the scratch map
            // and is copied back.
            CopyThroughTable(piecesPMAP, previewPMAP, piecesRect, filterTABLE);
            CopyRect(previewPMAP, piecesPMAP, piecesRect, srcCopy);
        } else if (answer == FourCC("cut ")) {
            // The shadows must be taken out of previewPMAP before the next pass overwrites it with
            // the pieces without shadows.
            CopyRect(previewPMAP, shadowsPMAP, piecesRect, srcCopy);
            CopyThroughTable(piecesPMAP, previewPMAP, piecesRect, noShadowsTABLE);
            CopyRect(previewPMAP, piecesPMAP, piecesRect, srcCopy);
            // Invert works from originalPMAP: it must hold the split shadows too.
            CopyRect(shadowsPMAP, originalPMAP, piecesRect, srcCopy);
            Replace(&shadowsPict, MakePicture(shadowsPMAP, &piecesRect));
            // Sets the control directly instead of calling ShowShadows, because piecesPict is
            // still the old one; ShowPieces at the end redoes a visible preview once both pictures
            // are new.
            SetControlPict(shadowsWell, shadowsPict);
        } else if (answer == FourCC("clea")) {
            CopyThroughTable(piecesPMAP, previewPMAP, piecesRect, noShadowsTABLE);
            CopyRect(previewPMAP, piecesPMAP, piecesRect, srcCopy);
        } else {
            // Abandoned: the pieces go back to what the well shows.
            DrawPictureIn(piecesPMAP, piecesPict, piecesRect);
            ShowPieces();
            return;
        }
    }
    Replace(&piecesPict, MakePicture(piecesPMAP, &piecesRect));
    ShowPieces();
}

// Alpha goes through alphaPMAP and is dithered from there; shadows go into originalPMAP and
// through ShadowsFromOriginal. Either way shadowsPMAP and shadowsPict end up with the same image.
void PasteIntoShadows()
{
    PicHandle picture = PastedPicture();
    if (!picture) return;
    if (editAlphaMode) {
        DrawPictureIn(alphaPMAP, picture, piecesRect);
        CopyRect(alphaPMAP, previewPMAP, piecesRect, ditherCopy);
        Replace(&shadowsPict, MakePicture(previewPMAP, &piecesRect));
        // Keeps shadowsPMAP in step with the picture, since Invert in alpha mode starts from that
        // map.
        CopyRect(previewPMAP, shadowsPMAP, piecesRect, srcCopy);
    } else {
        DrawPictureIn(originalPMAP, picture, piecesRect);
        ShadowsFromOriginal();
        Replace(&shadowsPict, MakePicture(shadowsPMAP, &piecesRect));
    }
    KillPicture(picture);
    ShowShadows();
}

// Alpha is inverted by way of alphaPMAP and copied back to shadowsPMAP. Shadows are inverted in
// originalPMAP itself and then recoloured and dithered again, so pressing Invert twice returns to
// the same source colours.
void InvertShadows()
{
    if (!shadowsPict) return;
    if (editAlphaMode) {
        CopyRect(shadowsPMAP, alphaPMAP, piecesRect, srcCopy);
        InvertColors(alphaPMAP, piecesRect);
        CopyRect(alphaPMAP, shadowsPMAP, piecesRect, srcCopy);
    } else {
        InvertColors(originalPMAP, piecesRect);
        ShadowsFromOriginal();
    }
    Replace(&shadowsPict, MakePicture(shadowsPMAP, &piecesRect));
    ShowShadows();
}

// Copies what the well shows, so with the preview on the left well gives previewPict. There is no
// check for a built-in set, as copying changes nothing in it.
void CopyFocusedWell()
{
    CheckWhichWell();
    if (whichWell == 1)
        CopyPicture(shadowsPict);
    else
        CopyPicture(PreviewOn() ? previewPict : piecesPict);
}

void PasteFocusedWell()
{
    CheckWhichWell();
    if (CheckBuiltInModify(editEffectsPset)) return;
    if (whichWell == 1)
        PasteIntoShadows();
    else
        PasteIntoPieces();
}

// A command key by the letter the keyboard layout puts on it, either case.
bool IsKey(const NQPEvent* e, char letter)
{
    // The low byte of the message is the character. For 'c' the second test is 99 - 97 + 65 = 67,
    // which is 'C', so Shift or Caps Lock does not matter; the letter passed in must be lower
    // case.
    const int ch = int(e->message & 0xFF);
    return ch == letter || ch == letter - 'a' + 'A';
}

// The set has an alpha image in its levels file's "Piece Sets" folder.
bool AlphaFileExists(Level* level, PieceSet* set)
{
    // A set named Caves is looked up as "Caves (alpha).png".
    std::string fileName = std::string(Str(set->name)) + " (alpha).png", path;
    if (!JoinPathName(level->customPieceSetsFolder, fileName.c_str(), &path)) return false;
    std::error_code ignored;
    // With an error code, exists answers false instead of throwing, so a file that cannot be
    // examined counts as not there.
    return std::filesystem::exists(path, ignored);
}

// A set whose picture has no alpha map gets an erased one, so Create has one to work in.
void EnsureAlphaMap(PieceSet* set)
{
    if (!set->pmap) return;
    PixMapHandle alpha = GetPixMapAlpha(set->pmap);
    if (!alpha) {
        // The new map is recorded in the set picture's pixmapMAP entry, so a picture without an
        // entry gets none. On this return and a failed creation the set's alpha fields stay as
        // they were.
        auto it = pixmapMAP.find(set->pmap);
        if (it == pixmapMAP.end()) return;
        if (CreatePixMap(8, &alpha, GetPixBounds(set->pmap), 1, 0, 1) != noErr || !alpha) return;
        SetPixMapName(alpha, PStr("alpha"));
        it->second.alpha = alpha;
    }
    // Refreshed for an existing map too, so the set's pointer and row bytes match the map in use.
    set->alphaPmap = alpha;
    set->alphaBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(alpha));
    set->alphaRow = SInt16(GetPixRowBytes(alpha) & 0x7FFF);
}

// Clears the set's whole alpha map, not just the brush's part. The colour table goes in first,
// because erasing an indexed map depends on its colours.
void EraseAlphaMap(PieceSet* set)
{
    EnsureAlphaMap(set);
    if (!set->alphaPmap) return;
    SetPixMapColorTable(set->alphaPmap, alphaCLUT);
    const Rect all = GetPixBounds(set->alphaPmap);
    InMap(set->alphaPmap, [&] { EraseRect(&all); });
}

// Save: the edited pieces and their shadows or alpha into the set's files.
// A failed write (already reported) stops the rest.
void SaveEffects(LevelEditor* editor, bool createAlpha)
{
    PieceSet* set = editEffectsPset;
    const SInt8 slot = editor->curPset;
    if (editAlphaMode) {
        if (createAlpha) {
            EnsureAlphaMap(set);
            set->hasAlpha = 1;
        }
        if (set->alphaPmap) SetPixMapColorTable(set->alphaPmap, alphaCLUT);
        // Drawn at piecesRect, so only the brush's part of the set's picture changes. The picture
        // is saved before the alpha; if the alpha then fails, the picture is already written.
        DrawPictureIn(set->pmap, piecesPict, piecesRect);
        if (editor->SavePieceSetPict(slot) != 0) return;
        if (set->alphaPmap) DrawPictureIn(set->alphaPmap, shadowsPict, piecesRect);
        if (editor->SavePieceSetAlpha(slot) != 0) return;
    } else {
        // Run even when the Preview box is off, so previewPict matches the current wells before it
        // is drawn into the set.
        UpdatePreview(false);
        DrawPictureIn(set->pmap, previewPict, piecesRect);
        if (editor->SavePieceSetPict(slot) != 0) return;
    }
    if (!editor->SetPieceProp(-1, 1)) return;
    if (levelEDIT) levelEDIT->Redraw();
}

// The window goes first, while the pictures its wells show still exist. The controls go with it,
// so their references are only cleared.
void DisposeEditor()
{
    if (pieceMasksDlog) DisposeWindow(pieceMasksDlog);
    pieceMasksDlog = nullptr;
    piecesWell = shadowsWell = focusWellRef = previewCheck = okButton = cancelButton = nullptr;
    Replace(&piecesPict, nullptr);
    Replace(&shadowsPict, nullptr);
    Replace(&previewPict, nullptr);
}

} // namespace

// ---- shared by the piece-art tools --------------------------------------------------------

void CopyThroughTable(PixMapHandle src, PixMapHandle dst, const Rect& rect, const UInt16* table)
{
    // A missing map or table means no copy. The rectangle is clipped to both maps and used
    // unchanged on each side, so pixels change colour but not place.
    if (!src || !dst || !table) return;
    const Rect a = GetPixBounds(src), b = GetPixBounds(dst);
    Rect r;
    if (!SectRect(&rect, &a, &r) || !SectRect(&r, &b, &r)) return;
    CopySprite16(src, dst, nullptr, &r, &r, nullptr, 0, -1, table, nullptr, 0, 0, 0, nullptr);
}

// Null when there is no editor, no level or the chosen slot is out of range, so callers need just
// one check.
PieceSet* CurrentPieceSet(LevelEditor* editor)
{
    if (!editor || !editor->level) return nullptr;
    Level* level = editor->level;
    if (editor->curPset < 0 || editor->curPset >= level->NumPieceSets()) return nullptr;
    return level->pset[UInt32(editor->curPset)];
}

UInt16 BrushFirstPiece(LevelEditor* editor)
{
    if (!editor || editor->pieceBuff.Size() == 0) return 0;
    const long first = editor->pieceBuff[0];
    // A brush value from 1 to 65535 is returned as it is. For others, such as 0 or a negative one,
    // the chosen piece of the current set stands in, turned from a local into a global number; 0
    // means no piece.
    if (first > 0 && first <= 0xFFFF) return UInt16(first);
    PieceSet* set = CurrentPieceSet(editor);
    if (!set || editor->firstChosen == 0xFFFF || editor->firstChosen >= UInt16(set->NumPieces())) return 0;
    return set->GlobalPiece(editor->firstChosen);
}

ControlRef AddSaveCancel(WindowRef window, const Rect& local, bool editable, ControlRef* cancelOut)
{
    Rect ok = ButtonPosition_Dlog(&local, 0);
    ok.left = SInt16(ok.left - 4);
    // This local hides the file's okButton, and cancelButton below does the same, so the caller
    // has to store both results itself.
    ControlRef okButton =
        NewDialogControl(window, &ok, kPushButtonProc, PStr(editable ? "Save" : "OK"), 0, 0, 1);
    SetControlCommandID(okButton, FourCC("ok  "));
    SetDefaultControl(okButton, 1);
    Rect cancel = ButtonPosition_Dlog(&local, 1);
    OffsetRect(&cancel, -4, 0);
    ControlRef cancelButton = NewDialogControl(window, &cancel, kPushButtonProc, PStr("Cancel"), 0, 0, 1);
    SetControlCommandID(cancelButton, FourCC("not!"));
    SetCancelControl(cancelButton, 1);
    // In a view-only dialog Cancel is hidden but still created, so the caller gets a control and
    // not null.
    if (!editable) HideControl(cancelButton);
    if (cancelOut) *cancelOut = cancelButton;
    return okButton;
}

bool PieceArtReady()
{
    LevelEditor* editor = levelEDIT;
    // The order matters: the editor pointer and the buffer size are tested before the first brush
    // entry is read.
    return editor && editor->pieceBuff.Size() > 0 && editor->pieceBuff[0] != 0 &&
           editor->firstChosen != 0xFFFF && psetWIND != nullptr;
}

bool CheckShadowColors(PixMapHandle pixmap, const Rect* rect)
{
    if (!pixmap || !rect) return false;
    const Rect bounds = GetPixBounds(pixmap);
    Rect r;
    if (!SectRect(rect, &bounds, &r)) return false;
    // True unless RectHasColor16 answers 2 for white, 0x7FFF. The map must be 16-bit and already
    // reduced to its shadow colours, or ordinary art would count as well. An empty overlap gives
    // false.
    return RectHasColor16(reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixmap)),
                          short(GetPixRowBytes(pixmap)), &r, 0x7FFF) != 2;
}

void SetControlFontColor_Centered(ControlRef control, RGBColor colour)
{
    if (!NQP_IsControl(PlatformControl(control))) {
        ErrorDialog("SetControlFontColor() failed.", short(-30580), 0, 0);
        return;
    }
    SetControlFontJustification(control, 1);
    SetControlFontColor(control, colour);
}

bool GetPieceName(PieceSet* set, SInt32 index, unsigned char* nameOut)
{
    // The name is emptied first, so a caller that ignores the result still has a valid empty
    // string. False means a bad index or a piece without a name.
    nameOut[0] = 0;
    if (!set || index < 0 || index >= set->NumPieces() || UInt32(index) >= set->piece.Size()) return false;
    CopyString(set->piece[UInt32(index)].name, nameOut);
    return nameOut[0] != 0;
}

// ---- the editor --------------------------------------------------------------------------

void CheckWhichWell()
{
    // When the focus is on neither well, whichWell keeps its last value.
    if (focusWellRef && focusWellRef == piecesWell)
        whichWell = 0;
    else if (focusWellRef && focusWellRef == shadowsWell)
        whichWell = 1;
}

// Serves both the keyboard and the control hits of the window. commandOut is the dialog's result
// variable. Keys used here return noErr, others are passed on, and control hits are passed on even
// after they have been acted upon.
OSStatus PieceShadowsHandler(NQPTarget*, const NQPEvent* e, void* commandOut)
{
    if (e->eventClass == kNQPClassKeyboard) {
        if (e->kind != kNQPRawKeyDown && e->kind != kNQPRawKeyRepeat) return eventNotHandledErr;
        CheckWhichWell();
        const int ch = int(e->message & 0xFF);
        const UInt16 mods = e->modifiers & (kNQPCmdKey | kNQPShiftKey | kNQPOptionKey | kNQPControlKey);
        const bool command = (mods & kNQPCmdKey) != 0;
        if (ch == 9) {
            // Tab clicks the other well, so focus moves by the same route as with the mouse.
            PostControlClickEvent(whichWell ? piecesWell : shadowsWell, 0);
        } else if (ch == 13 || ch == 3) {
            // Return, Enter and Escape post clicks on the buttons, so keys and mouse both end in
            // the control-hit branch below.
            PostControlClickEvent(okButton, 1);
        } else if (ch == 27 || (command && ch == '.')) {
            PostControlClickEvent(cancelButton, 1);
        } else if ((command && IsKey(e, 'c')) || (e->keyCode == kVirtualF3 && mods == 0)) {
            // The function keys count only without Command, Shift, Option or Control; the command
            // keys allow further modifiers.
            CopyFocusedWell();
        } else if ((command && IsKey(e, 'v')) || (e->keyCode == kVirtualF4 && mods == 0)) {
            PasteFocusedWell();
        } else {
            return eventNotHandledErr;
        }
        return noErr;
    }
    if (e->eventClass != kNQPClassControl || e->kind != kNQPControlHit) return eventNotHandledErr;
    const UInt32 command = NQP_ControlCommand(NQP_EventControl(e));
    if (command == FourCC("ok  ") || command == FourCC("not!")) {
        // The answer is stored before the loop is told to quit, as the dialog reads it as soon as
        // the loop returns.
        if (commandOut) *static_cast<OSType*>(commandOut) = command;
        QuitAppModalLoopForWindow(pieceMasksDlog);
    } else if (command == FourCC("prev")) {
        ShowPieces();
    } else if (command == FourCC("invr")) {
        InvertShadows();
    }
    return eventNotHandledErr;
}

// Returns the button's command, 0 without an editor, or -1 when the user declines to create an
// alpha image. Setup that fails counts as Cancel.
OSType PieceShadowsDialog(UInt8 alphaMode)
{
    LevelEditor* editor = levelEDIT;
    if (!editor) return 0;
    if (!SaveOpenLevels(1)) return FourCC("not!");
    // Read again because saving the open levels may have changed the current editor.
    editor = levelEDIT;
    PieceSet* set = CurrentPieceSet(editor);
    if (!set || !set->pmap) return FourCC("not!");
    const Boolean wasVisible = cursorVIS;
    effectsCanEdit = set->builtIn ? 0 : 1;
    editEffectsPset = set;
    editAlphaMode = alphaMode ? 1 : 0;

    Str255 caption;
    caption[0] = 0;
    // A caption makes sense for a single piece only; a larger brush leaves it empty.
    if (editor->buffW == 1 && editor->buffH == 1)
        GetPieceName(set, set->LocalPiece(BrushFirstPiece(editor)), caption);

    bool createAlpha = false;
    if (editAlphaMode && effectsCanEdit && !AlphaFileExists(editor->level, set)) {
        ParamText_(set->name, nullptr, nullptr, nullptr);
        dlogPARAMS.SetOKString("Create");
        if (ConfirmDialog("Piece set \"^0\" does not have an alpha image.  Would you like to create one?",
                          0) != FourCC("ok  "))
            return OSType(-1);
        // Just a note for later: the map is erased when the wells are filled, and the file is
        // written on Save.
        createAlpha = true;
    }

    // Layout.
    const SInt16 wellW = std::max<SInt16>(kMinWell, SInt16(kCell * editor->buffW + 8));
    const SInt16 wellH = std::max<SInt16>(kMinWell, SInt16(kCell * editor->buffH + 8));
    // The 36 is three gaps of 12: left of, between and right of the wells. At the minimum size the
    // window is 428 by 280, and the right well runs from 220 to 416.
    const SInt16 width = SInt16(2 * wellW + 36), height = SInt16(wellH + 84);
    Rect bounds = DlogPosition(width, height, 0);
    std::string title =
        std::string(effectsCanEdit ? "Edit" : "View") + (editAlphaMode ? " Piece Alpha" : " Piece Shadows");
    pieceMasksDlog = NewStandardDialog(&bounds, PStr(title.c_str()), 0);
    if (!pieceMasksDlog) return FourCC("not!");
    WindowRef w = pieceMasksDlog;
    NQP_SetDialogName(PlatformWindow(w), "Piece Shadows");
    const Rect local{0, 0, height, width};

    okButton = AddSaveCancel(w, local, effectsCanEdit != 0, &cancelButton);

    Rect wellRect{12, 12, SInt16(12 + wellH), SInt16(12 + wellW)};
    piecesWell = NewDialogControl(w, &wellRect, kImageWellProc, PStr(""), 0, 0, 0);
    Rect captionRect{SInt16(wellRect.bottom + 4), wellRect.left, SInt16(wellRect.bottom + 20),
                     wellRect.right};
    ControlRef captionText = NewDialogControl(w, &captionRect, kStaticTextProc, caption, 0, 0, 0);
    SetControlFontColor_Centered(captionText, blueRGB);
    Rect rightRect = wellRect;
    OffsetRect(&rightRect, SInt16(wellW + 12), 0);
    shadowsWell = NewDialogControl(w, &rightRect, kImageWellProc, PStr(""), 0, 0, 0);
    Rect checkRect{SInt16(wellRect.bottom + 36), 16, SInt16(wellRect.bottom + 54), 16};
    previewCheck = NewDialogControl(w, &checkRect, kCheckBoxProc, PStr("Preview"), 0, 0, 1);
    SetControlCommandID(previewCheck, FourCC("prev"));
    Rect invertRect{checkRect.top, SInt16(16 + 92), SInt16(checkRect.top + 20), SInt16(16 + 92 + 64)};
    ControlRef invert = NewDialogControl(w, &invertRect, kSmallBevelProc, PStr("Invert"), 0, 0, 0);
    SetControlCommandID(invert, FourCC("invr"));

    // Content: the brush's pieces, split from their shadows, or beside their alpha.
    PicHandle brush = nullptr;
    const Rect source = editor->MakePiecesPict(-1, &brush);
    piecesRect = brush ? QDGetPictureBounds(brush) : source;
    InMap(piecesPMAP, [&] {
        EraseRect(&piecesRect);
        if (brush) DrawPicture(brush, &piecesRect);
    });
    if (brush) KillPicture(brush);
    if (!editAlphaMode) {
        SetPixMapColorTable(shadowsPMAP, ShadowsWithWhite());
        // Both table passes read piecesPMAP, so the shadows are moved out first and the pieces are
        // overwritten last.
        CopyThroughTable(piecesPMAP, previewPMAP, piecesRect, justShadowsTABLE);
        CopyRect(previewPMAP, shadowsPMAP, piecesRect, srcCopy);
        CopyThroughTable(piecesPMAP, previewPMAP, piecesRect, noShadowsTABLE);
        CopyRect(previewPMAP, piecesPMAP, piecesRect, srcCopy);
    } else {
        SetPixMapColorTable(shadowsPMAP, alphaCLUT);
        // Must come before MakeAlphaPict, so a new alpha image starts out blank.
        if (createAlpha) EraseAlphaMap(set);
        PicHandle alpha = nullptr;
        editor->MakeAlphaPict(-1, &alpha);
        InMap(shadowsPMAP, [&] {
            EraseRect(&piecesRect);
            if (alpha) DrawPicture(alpha, &piecesRect);
        });
        if (alpha) KillPicture(alpha);
    }
    Replace(&shadowsPict, MakePicture(shadowsPMAP, &piecesRect));
    Replace(&piecesPict, MakePicture(piecesPMAP, &piecesRect));
    SetControlPict(piecesWell, piecesPict);
    SetControlPict(shadowsWell, shadowsPict);
    // Gives Invert a source in shadows mode before anything has been pasted.
    CopyRect(shadowsPMAP, originalPMAP, piecesRect, srcCopy);

    // Handlers: the window's, and the focus ring on each well.
    OSType result = FourCC("not!");
    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(w));
    std::vector<NQPHandler*> handlers;
    bool installed = true;
    // The handlers keep the address of the local result, so they must be removed before this
    // function returns.
    for (UInt32 kind : {UInt32(kNQPRawKeyDown), UInt32(kNQPRawKeyRepeat)})
        handlers.push_back(
            NQP_InstallEventHandler(target, kNQPClassKeyboard, kind, pieceShadowsHandlerUPP, &result));
    handlers.push_back(
        NQP_InstallEventHandler(target, kNQPClassControl, kNQPControlHit, pieceShadowsHandlerUPP, &result));
    for (NQPHandler* h : handlers)
        installed = installed && h;
    if (!installed) AlertDialog("InstallWindowEventHandler() failed.", long(paramErr), "OK");
    for (ControlRef well : {piecesWell, shadowsWell}) {
        if (!installed) break;
        NQPTarget* t = NQP_ControlTarget(PlatformControl(well));
        for (UInt32 kind : {UInt32(kNQPControlDraw), UInt32(kNQPControlHit)}) {
            NQPHandler* h =
                t ? NQP_InstallEventHandler(t, kNQPClassControl, kind, imageWellHandlerUPP, &focusWellRef)
                  : nullptr;
            // Null entries are stored as well; the removal loop skips them.
            handlers.push_back(h);
            if (!h) {
                installed = false;
                AlertDialog("InstallControlEventHandler() failed.", long(paramErr), "OK");
                break;
            }
        }
    }

    if (installed) {
        SetCCursor(nullptr);
        if (!cursorVIS) ShowCursor();
        // Must be set before the dialog is shown, so the focus starts on the well used last.
        focusWellRef = whichWell ? shadowsWell : piecesWell;
        NQP_ShowDialog(PlatformWindow(w), nullptr, false);
        ClearKeyboardFocus(w);
        DrawOneControl(focusWellRef);
        RunAppModalLoopForWindow(w);
        // Records the focused well while the controls still exist, as DisposeEditor clears
        // focusWellRef.
        CheckWhichWell();
        // Saving needs the well pictures and editEffectsPset, both of which are given up below.
        if (result == FourCC("ok  ") && effectsCanEdit) SaveEffects(editor, createAlpha);
    }

    // Drops clicks and keys left over from the dialog, so the windows behind it do not act on
    // them.
    NQP_FlushEvents(kMouseAndKeyEvents);
    // Removed before DisposeEditor, while the window and wells they are attached to still exist.
    for (NQPHandler* h : handlers)
        if (h) NQP_RemoveEventHandler(h);
    DisposeEditor();
    editEffectsPset = nullptr;
    // Puts the cursor back as it was found, since the dialog shows it when it was hidden.
    if (!wasVisible) HideCursor();
    if (!psetWIND) OpenPieceSetWindow();
    return installed ? result : FourCC("not!");
}

// Does nothing unless PieceArtReady finds a chosen piece, a filled brush and the piece set window.
// Menu_EditAlpha has the same condition.
void Menu_EditShadows()
{
    if (PieceArtReady()) PieceShadowsDialog(0);
}

void Menu_EditAlpha()
{
    if (PieceArtReady()) PieceShadowsDialog(1);
}
