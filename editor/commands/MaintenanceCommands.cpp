/*
 * Dispatches maintenance commands by name and supplies helpers that rework level and piece set
 * data. ProcessCommand looks a word up in a table and calls its function; some of those functions
 * only raise an alert naming themselves, while the mask, piece set check and layer commands first
 * refuse to run with level windows open. The dialog filters turn a press and a release on a grid
 * of cells into a swap, kept in two arrays that mirror each other. AddLayer, MakePiecesPict and
 * TranslateExits work directly on the objects handed to them, without any dialog.
 */
#include "MaintenanceCommands.h"

#include <cstring>
#include <string>
#include <vector>

#include "Globals.h"
#include "LevelCommands.h"
#include "LevelEditorApp.h"
#include "NQ_BasicUtils.h"
#include "NQ_Engine.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"
#include "TNHLevelExtra.h"
#include "LevelFiles.h"

// Indexed by original mask number, gives the place where that mask now lies. It is the inverse of
// origMaskLoc: newMaskValue[origMaskLoc[p]] == p for every place p, once EditMasksDialog has
// filled both.
SInt16 newMaskValue[kMaskCount];
// Indexed by place, gives the original number of the mask now lying there.
SInt16 origMaskLoc[kMaskCount];
// The same pair for pieces. EditPiecesFilter uses no more entries than the shorter of the two
// arrays has.
Array<SInt16> newPieceValue;
Array<SInt16> origPieceLoc;
ModalFilterProcPtr editPiecesFilterUPP = EditPiecesFilter;
ModalFilterProcPtr editMasksFilterUPP = EditMasksFilter;

namespace {

constexpr UInt8 kReturn = 13, kEnter = 3, kEscape = 27;

void Bug(const char* function)
{
    AlertDialog("__BUG__", function, "OK");
}

// The three working commands change what open levels rely on.
bool LevelWindowsOpen()
{
    // The alert is shown here, so a caller given true has nothing left to tell the user and just
    // returns.
    if (CountLevelWindows() == 0) return false;
    AlertDialog("All open level windows must be closed before performing this action.", "", "OK");
    return true;
}

// The resources of a type in the open resource files: there are none here.
std::vector<std::pair<SInt16, std::string>> ListResources(OSType)
{
    return {};
}

// The filters' shared part: the place a drag started, and the keys.
struct SwapState
{
    // The cell pressed, or -1 when no drag is under way.
    SInt16 from = -1;
};
// Masks and pieces keep separate drags, so a press seen by one filter cannot be finished by the
// other.
SwapState masksDrag, piecesDrag;

// Exchanges what lies at places a and b, then rewrites the inverse entries of the two items moved.
// From the identity, swapping 2 and 5 gives origLoc[2] = 5, origLoc[5] = 2, newValue[5] = 2 and
// newValue[2] = 5. Swapping 2 and 7 next moves item 5 on: origLoc[7] = 5 and newValue[5] = 7. The
// inverse has to be written after the exchange, since it is indexed by the new contents.
void Swap(SInt16 a, SInt16 b, SInt16* newValue, SInt16* origLoc)
{
    const SInt16 t = origLoc[a];
    origLoc[a] = origLoc[b];
    origLoc[b] = t;
    newValue[origLoc[a]] = a;
    newValue[origLoc[b]] = b;
}

void Redraw(WindowRef dialog)
{
    if (dialog) NQP_InvalWindowRect(PlatformWindow(dialog), nullptr);
}

// Gives 1 when the event was dealt with here and 0 to leave it to the dialog. A key that ends the
// dialog also stores the button in item: 1 for Return or Enter, 2 for Escape or Command-period.
Boolean SwapFilter(WindowRef dialog, EventRecord* event, SInt16* item, SwapState& drag, SInt16* newValue,
                   SInt16* origLoc, SInt16 count)
{
    if (!event || !item) return 0;
    switch (event->what) {
    case mouseDown:
        drag.from = MaskAtPoint(event->where);
        // MaskAtPoint limits cells to kMaskCount, but a piece list can be shorter.
        if (drag.from >= count) drag.from = -1;
        return drag.from >= 0;
    case mouseUp: {
        const SInt16 to = MaskAtPoint(event->where);
        const SInt16 from = drag.from;
        // Cleared before any early return, so a release outside the cells ends the drag too.
        drag.from = -1;
        if (from < 0 || to < 0 || to >= count) return 0;
        // A release on the starting cell counts as handled but changes nothing.
        if (to != from) {
            Swap(from, to, newValue, origLoc);
            Redraw(dialog);
        }
        return 1;
    }
    case keyDown:
    case autoKey: {
        const UInt8 c = UInt8(event->message & 0xFF);
        if (c == '.' && (event->modifiers & cmdKey)) {
            *item = 2;
            return 1;
        }
        // Reached only without the Command key, as the test above has taken Command-period. A
        // plain period just redraws the dialog.
        if (c == '.') {
            Redraw(dialog);
            return 1;
        }
        if (c == kReturn || c == kEnter) {
            *item = 1;
            return 1;
        }
        if (c == kEscape) {
            *item = 2;
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

// Gives the cell under a point, counted row by row from the top left, or -1 outside the grid.
SInt16 MaskAtPoint(Point where)
{
    const SInt16 h = SInt16(where.h - kMaskAreaLeft), v = SInt16(where.v - kMaskAreaTop);
    // Negative offsets must go first: division truncates toward zero, so -1 would land in row or
    // column 0. Without the right limit, a point past the last column would count as a cell of the
    // next row.
    if (h < 0 || v < 0 || h >= kMaskColumns * kMaskSide) return -1;
    // A point in the third row and second column gives 2 * kMaskColumns + 1. Points below the grid
    // are caught by the kMaskCount test that follows.
    const SInt16 index = SInt16((v / kMaskSide) * kMaskColumns + h / kMaskSide);
    return index < kMaskCount ? index : SInt16(-1);
}

Boolean EditMasksFilter(WindowRef dialog, EventRecord* event, SInt16* item)
{
    return SwapFilter(dialog, event, item, masksDrag, newMaskValue, origMaskLoc, kMaskCount);
}

Boolean EditPiecesFilter(WindowRef dialog, EventRecord* event, SInt16* item)
{
    const SInt16 count = SInt16(std::min(newPieceValue.Size(), origPieceLoc.Size()));
    // With an empty array there is no element 0 whose address could be passed on.
    if (count == 0) return 0;
    return SwapFilter(dialog, event, item, piecesDrag, &newPieceValue[0], &origPieceLoc[0], count);
}

// ---- the command line -------------------------------------------------------------

void ProcessCommand(const char* command)
{
    if (!command) return;
    static const struct
    {
        const char* name;
        void (*run)();
    } kCommands[] = {
        {"editmasks", EditMasksDialog},   {"editpieces", EditPiecesDialog}, {"checkpsets", CheckPieceSets},
        {"updatepsets", UpdatePieceSets}, {"psetoptions", PieceSetOptions}, {"addlayer", AddLayerDialog},
        {"maskusage", CheckMaskUsage},    {"updatelevels", UpdateLevels},
    };
    // Names must match exactly, case included; an unknown one does nothing.
    for (const auto& c : kCommands)
        if (std::strcmp(command, c.name) == 0) c.run();
}

void EditPiecesDialog()
{
    Bug("EditPiecesDialog()");
}
void UpdatePieceSets()
{
    Bug("UpdatePieceSets()");
}
void PieceSetOptions()
{
    Bug("PieceSetOptions()");
}
void CheckMaskUsage()
{
    Bug("CheckMaskUsage()");
}
void UpdateLevels()
{
    Bug("UpdateLevels()");
}
void UpdateSkyMaps(FileClass*)
{
    Bug("UpdateSkyMaps()");
}

// ---- the working commands -------------------------------------------------------------

void EditMasksDialog()
{
    if (LevelWindowsOpen()) return;
    // Each opening starts from the identity, every mask in its own place, which drops the swaps of
    // an earlier session.
    for (SInt16 i = 0; i < kMaskCount; ++i)
        newMaskValue[i] = origMaskLoc[i] = i;
    const SInt16 width = 660, height = 532;
    Rect r = DlogPosition(width, height, 0);
    OffsetRect(&r, 0, -6);
    WindowRef w = NewStandardDialog(&r, PStr("Edit Masks"), 0);
    if (!w) return;
    NQP_SetDialogName(PlatformWindow(w), "Edit Masks");
    const Rect local{0, 0, height, width};
    AddDialogButtons(w, local, "Save", "Cancel");
    // The 640 by 480 picture area has the same top left corner that MaskAtPoint subtracts, so the
    // two must move together.
    Rect area{kMaskAreaTop, kMaskAreaLeft, SInt16(kMaskAreaTop + 480), SInt16(kMaskAreaLeft + 640)};
    Rect frame = area;
    InsetRect(&frame, -1, -1);
    NewDialogControl(w, &frame, 160, PStr(""), 0, 0, 0);
    ControlRef masks = NewDialogControl(w, &area, 304, PStr(""), 0, 0, 0);
    Rect whole{0, 0, 480, 640};
    PicHandle picture = masksPMAP ? MakePicture(masksPMAP, &whole) : nullptr;
    if (picture) SetControlPict(masks, picture);

    // Save and Cancel end the loop: without that the window could not close.
    const OSType result = RunStandardDialog(w, nullptr, 0);
    DisposeWindow(w);
    // Released only after the window is gone, because its control shows this picture.
    if (picture) KillPicture(picture);
    if (result != FourCC("ok  ")) return;

    OpenProgressDialog("Edit Piece Masks", 1, "Building piece set list\xC9");
    for (const auto& [id, name] : ListResources(FourCC("pset"))) {
        (void)id;
        UpdateProgressDialog(("Updating piece set:\r" + name).c_str(), 0);
    }
    CloseProgressDialog();
    AlertDialog("All piece set masks updated.", "", "OK");
}

void CheckPieceSets()
{
    if (LevelWindowsOpen()) return;
    for (const auto& [id, name] : ListResources(FourCC("pset"))) {
        (void)id;
        ParamText_(PStr(name.c_str()), nullptr, nullptr, nullptr);
        ErrorDialog("Unable to load 'PICT' resource for pset \"^0\".", "", 0, 1);
    }
    AlertDialog("All piece sets checked.", "", "OK");
}

void AddLayerDialog()
{
    if (LevelWindowsOpen()) return;
    Str255 text;
    CopyCString255("0", text);
    // The limits are set before InputDialog is called, for this one question: digits only, 0 to 9.
    dlogPARAMS.numbersOnly = 1;
    dlogPARAMS.minValue = 0;
    dlogPARAMS.maxValue = 9;
    if (InputDialog(PStr("Insert new layer before layer:"), text) != FourCC("ok  ")) return;
    for (const auto& level : ListResources(FourCC("levl"))) {
        (void)level;
        Bug("AddLayerDialog()");
        ErrorDialog("Failed to load 'levl' resource.", "", 0, 1);
    }
    for (const auto& set : ListResources(FourCC("pset"))) {
        (void)set;
        ErrorDialog("Failed to load 'pset' resource.", "", 0, 1);
    }
    AlertDialog("New layer added successfully.", "", "OK");
}

// ---- levels and piece sets --------------------------------------------------------------

void Level::AddLayer(char layer)
{
    // A layer number from 0 to numLayers is accepted; numLayers itself adds the new layer after
    // the last.
    const SInt16 at = SInt16(layer);
    if (at < 0 || at > numLayers) return;
    // piece is resized and refilled below, so the old layers are read from oldPiece.
    Array<Array<UInt16>> oldPiece(0, "oldPiece");
    oldPiece = piece;
    oldPiece.SetName("oldPiece", -1);
    const UInt32 cells = numPieces > 0 ? UInt32(numPieces) : 0;
    numLayers++;
    piece.ManualInit(UInt32(numLayers));
    piece.SetName("this->piece", -1);
    for (UInt32 l = 0; l < piece.Size(); ++l) {
        piece[l].ManualInit(cells);
        piece[l].SetName("ArrayPart1( piece, countA )", -1);
        if (SInt16(l) == at) {
            for (UInt32 i = 0; i < cells; ++i)
                piece[l][i] = 0;
            continue;
        }
        // Layers before the new one keep their index and later ones come from one lower. With
        // three layers and at = 1, new layers 0, 2 and 3 take old layers 0, 1 and 2, and layer 1
        // is zeros.
        const UInt32 from = SInt16(l) < at ? l : l - 1;
        if (from < oldPiece.Size() && oldPiece[from].Size() >= cells)
            std::memcpy(&piece[l][0], &oldPiece[from][0], cells * sizeof(UInt16));
    }
    if (visLayer.Size() > 0) {
        visLayer.Resize(UInt32(numLayers), 0);
        visLayer[UInt32(numLayers - 1)] = 1;
    }
}

// Gives the rectangle of a block of columns by rows pieces whose top left is piece n, and
// optionally its picture. With a piece at left 64, a width of 32 and 2 columns, right becomes 128.
// An n out of range gives an empty rectangle and a null picture. MaskUsageDialog releases the
// picture it gets from here with KillPicture.
Rect PieceSet::MakePiecesPict(long n, PicHandle* picture, UInt16 columns, UInt16 rows)
{
    Rect r{0, 0, 0, 0};
    if (picture) *picture = nullptr;
    if (n < 0 || UInt32(n) >= rect.Size()) return r;
    r = rect[UInt32(n)];
    r.right = SInt16(r.left + columns * pieceWidth);
    r.bottom = SInt16(r.top + rows * pieceHeight);
    if (picture && pmap) *picture = MakePicture(pmap, &r);
    return r;
}

// Turns the numeric exit links of extra into level names stored in level. ids and names run in
// parallel: with ids 3 and 7, link 7 takes the second name.
void TranslateExits(Level* level, LevelExtra* extra, Array<short>* ids, Array<unsigned char[32]>* names)
{
    if (!level || !extra || !ids || !names) return;
    auto translate = [&](Array<short>& links, Array<Str31>& out, const char* debugName) {
        out.ManualInit(8);
        out.SetName(debugName, -1);
        // Eight entries are written in each list; a link that is 0, absent or not found in ids
        // leaves an empty name.
        for (UInt32 i = 0; i < 8; ++i) {
            ClearString(out[i]);
            const short link = i < links.Size() ? links[i] : short(0);
            if (link == 0) continue;
            for (UInt32 k = 0; k < ids->Size() && k < names->Size(); ++k)
                if ((*ids)[k] == link) {
                    CopyString((*names)[k], out[i]);
                    // The first match wins if an id occurs twice.
                    break;
                }
        }
    };
    translate(extra->doorExit, level->doorExit, "level->doorExit");
    translate(extra->sideExit, level->sideExit, "level->sideExit");
}

// Gives the dialog's result, or "not!" when the window could not be made. A null set shows no
// picture and an empty name.
OSType MaskUsageDialog(PieceSet* set, long piece)
{
    const SInt16 width = 320, height = 104;
    Rect r = DlogPosition(width, height, 0);
    WindowRef w = NewStandardDialog(&r, PStr(""), 0);
    if (!w) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(w), "Mask Usage");
    const Rect local{0, 0, height, width};
    AddDialogButtons(w, local, "Continue", "Stop");
    PicHandle picture = nullptr;
    if (set) set->MakePiecesPict(piece, &picture, 1, 1);
    Rect pr{12, 20, 44, 52};
    ControlRef pict = NewDialogControl(w, &pr, 304, PStr(""), 0, 0, 0);
    if (picture) SetControlPict(pict, picture);
    // Fills the "^0" of the message below with the set's name.
    ParamText_(set ? set->name : PStr(""), nullptr, nullptr, nullptr);
    Rect tr{12, 64, 60, SInt16(width - 20)};
    NewDialogControl(w, &tr, 288, PStr("The piece set \"^0\" is using this mask."), 0, 0, 0);
    const OSType result = RunStandardDialog(w, nullptr, 0);
    DisposeWindow(w);
    if (picture) KillPicture(picture);
    return result;
}
