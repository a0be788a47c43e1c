#include "PieceCommands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelFiles.h"
#include "LevelsSweep.h"
#include "LevelsTransaction.h"
#include "LevelView.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "PieceSetDialogs.h"
#include "PieceUsage.h"
#include "BuiltInSets.h"
#include "MenuTable.h"

void (*customStairsHOOK)(CustomStairsWrite) = nullptr;

namespace {

constexpr SInt16 kCell = 24;               // a piece in the piece-set window
constexpr unsigned char kLayerMark = 0xA5; // the Mac Roman bullet
constexpr OSType kOK = FourCC("ok  ");

// The pieces selected in the piece-set window: a block of local indices.
struct Selection
{
    PieceSet* set = nullptr;
    UInt16 first = 0;
    SInt32 columns = 0, rows = 0;

    // The local index at (column, row), or -1 outside the set's grid.
    SInt32 Piece(SInt32 column, SInt32 row) const
    {
        const SInt32 across = set->piecesH;
        if (across <= 0 || first % across + column >= across) return -1;
        const SInt32 k = first + column + row * across;
        return k < set->NumPieces() && k < SInt32(set->piece.Size()) ? k : -1;
    }
    template <class F> void ForEach(F&& f) const
    {
        for (SInt32 row = 0; row < rows; ++row)
            for (SInt32 column = 0; column < columns; ++column)
                if (const SInt32 k = Piece(column, row); k >= 0) f(UInt16(k));
    }
};

PieceSet* CurrentSet()
{
    Level* level = levelEDIT ? levelEDIT->level : nullptr;
    if (!level || levelEDIT->curPset < 0 || levelEDIT->curPset >= level->NumPieceSets()) return nullptr;
    return level->pset[UInt32(levelEDIT->curPset)];
}

// The requirements of every command here: a level editor with a brush and a
// palette selection, the palette window open. Otherwise nothing happens.
bool Ready(Selection* selection)
{
    if (!levelEDIT || !psetWIND || levelEDIT->firstChosen == 0xFFFF || levelEDIT->pieceBuff.Size() == 0 ||
        levelEDIT->pieceBuff[0] == 0)
        return false;
    PieceSet* set = CurrentSet();
    if (!set) return false;
    const Rect& r = levelEDIT->chosenRect;
    selection->set = set;
    selection->first = levelEDIT->firstChosen;
    // The block never reaches past the set's grid.
    const SInt32 across = std::max<SInt32>(set->piecesH, 1);
    selection->columns =
        std::clamp<SInt32>((r.right - r.left) / kCell, 0, across - selection->first % across);
    selection->rows = std::clamp<SInt32>((r.bottom - r.top) / kCell, 0,
                                         std::max<SInt32>(set->piecesV - selection->first / across, 0));
    return true;
}

// Keeps the current port for the length of a command, whatever way it ends.
class PortKeeper
{
  public:
    PortKeeper() { PushPort(); }
    ~PortKeeper() { PopPort(); }
    PortKeeper(const PortKeeper&) = delete;
    PortKeeper& operator=(const PortKeeper&) = delete;
};

// The item chosen in a pop-up menu opened at the mouse, 0 for none.
SInt16 PopUpAtMouse(MenuRef popup)
{
    const Point mouse = GetGlobalMouse();
    return SInt16(PopUpMenuSelect(popup, mouse.v, mouse.h, 0) & 0xFFFF);
}

void InvalidatePalette()
{
    if (!psetWIND) return;
    const Rect whole = GetPortRect(psetWIND);
    InvalWindowRect(psetWIND, whole);
}

bool SameName(const unsigned char* a, const unsigned char* b)
{
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

// Writes the set's property list; a failure is reported as every failed set write is.
bool SaveSetTables(PieceSet* set)
{
    return CheckPieceSetWrite(set->Save(levelsFILE), set->name) == 0;
}

void Hook(CustomStairsWrite write)
{
    if (customStairsHOOK) customStairsHOOK(write);
}

// Moves every placement of the selected pieces in one level from each
// piece's present layer to `newLayer`. A level without either layer keeps
// its cells.
void MoveToLayer(Level& level, const Selection& sel, SInt8 newLayer)
{
    const SInt8 layers = level.NumLayers();
    if (newLayer >= layers) return;
    // Per global number: the present layer of a selected piece, -1 for others.
    std::vector<SInt8> layerOf(65536, -1);
    bool onLayer[128] = {};
    sel.ForEach([&](UInt16 k) {
        const UInt16 g = sel.set->GlobalPiece(k);
        const SInt8 from = sel.set->Layer(k);
        if (g == 0 || from < 0 || from >= layers) return;
        layerOf[g] = from;
        onLayer[from] = true;
    });
    const SInt32 cells = level.NumPieces();
    for (SInt8 from = 0; from < layers; ++from) {
        if (!onLayer[from]) continue;
        for (SInt32 cell = 0; cell < cells; ++cell) {
            const UInt16 g = level.GetPiece(from, cell);
            if (g == 0 || layerOf[g] != from) continue;
            level.SetPiece(from, cell, 0);
            level.SetPiece(newLayer, cell, g);
        }
    }
}

// SaveOpenLevels with asking; the save prompt closes the palette window,
// which the commands here still need afterwards.
bool SaveChangedLevels()
{
    const bool paletteOpen = psetWIND != nullptr;
    const bool saved = SaveOpenLevels(1) != 0;
    if (saved && paletteOpen && !psetWIND) OpenPieceSetWindow();
    return saved;
}

// The slot of the level whose set is named `name`, byte for byte; -1 for none.
SInt8 SlotNamed(Level& level, const unsigned char* name)
{
    for (SInt8 slot = 0; slot < level.NumPieceSets(); ++slot) {
        Str31 slotName = {0};
        level.GetPieceSetName(slot, slotName);
        if (SameName(slotName, name)) return slot;
    }
    return -1;
}

} // namespace

// ---- Set Layer and Set Property ----------------------------------------------------------

bool Menu_SetPieceLayer(SInt8 layer, UInt8 confirm)
{
    Selection sel;
    if (!Ready(&sel)) return false;
    if (CheckBuiltInModify(sel.set)) return false;
    MenuRef popup = GetMenuHandle(kLayerPopupID);
    if (!popup) return false;

    PortKeeper port;
    SetPort_Window(psetWIND);
    // Every layer that one of the selected pieces is on is marked.
    const SInt16 items = SInt16(CountMenuItems(popup));
    for (SInt16 item = 1; item <= items; ++item)
        SetItemMark(popup, item, 0);
    const SInt8 layers = levelEDIT->level->NumLayers();
    sel.ForEach([&](UInt16 k) {
        const SInt8 on = sel.set->Layer(k);
        if (on >= 0 && on < layers) SetItemMark(popup, LayerPopupItem(on), kLayerMark);
    });

    const SInt16 item = layer >= 0 ? LayerPopupItem(layer) : PopUpAtMouse(popup);
    if (item <= 0) return false;
    const SInt8 newLayer = SInt8(LayerOfPopupItem(item));

    if (confirm) {
        dlogPARAMS.extraWidth = 64;
        dlogPARAMS.extraHeight = 20;
        dlogPARAMS.iconID = 2;
        dlogPARAMS.SetOKString("Assign");
        if (ConfirmDialog(
                "Assigning a new layer to the selected pieces will affect all levels in this file.  "
                "Pieces on the new layer may be overwritten and the changes are irreversable!  Are "
                "you sure you want to proceed?",
                0) != kOK)
            return false;
    }
    if (!SaveChangedLevels()) return false;

    LevelsTransaction change("Set Layer");
    SweptLevels swept;
    OpenProgressDialog("Set Layer", 0, "Building level list\xC9");
    const unsigned char* setName = sel.set->name;
    SweepOutcome outcome =
        SweepLevelsFile({"Updating level:\r\"^0\"", false}, [&](Level& level, const std::string&) {
            if (SlotNamed(level, setName) < 0) return SweepStep::kKeep;
            MoveToLayer(level, sel, newLayer);
            return SweepStep::kSave;
        });
    // A step that fails undoes every level; memory then shows the files again.
    auto fail = [&] {
        change.Finish(false);
        UpdateOpenLevels(1, nullptr);
        CloseProgressDialog();
        ReportSweepOutcome(outcome);
        return false;
    };
    if (!outcome.Done()) return fail();

    UpdateProgressDialog("Setting layer\xC9", -1);
    sel.ForEach([&](UInt16 k) { sel.set->piece[k].layer = newLayer; });
    if (!SaveSetTables(sel.set)) return fail();
    // The last look: a level another program changed meanwhile undoes it all.
    if (!swept.Unchanged(&outcome)) return fail();

    InvalidatePalette();
    Menu_SelectLayer(newLayer, false);
    levelEDIT->FillBuffer(&levelEDIT->chosenRect);
    InvalidatePalette();

    change.Finish(true);
    UpdateProgressDialog("Updating open levels\xC9", 0);
    UpdateOpenLevels(1, nullptr);
    CloseProgressDialog();
    ReportSweepOutcome(outcome);
    return true;
}

void Menu_SetPieceProp()
{
    Selection sel;
    if (!Ready(&sel)) return;
    if (CheckBuiltInModify(sel.set)) return;
    MenuRef popup = GetMenuHandle(kPropertyPopupID);
    if (!popup) return;

    PortKeeper port;
    SetPort_Window(psetWIND);
    switch (PopUpAtMouse(popup)) {
    case 1:
        levelEDIT->SetPieceProp(-1, 1);
        break;
    case 3:
        levelEDIT->SetPieceProp(9, 1);
        break;
    case 4:
        levelEDIT->SetPieceProp(8, 1);
        break;
    default:
        break;
    }
}

// ---- "X" Pieces and animation clearing -------------------------------------------------

namespace {

// What "X" Pieces and animation clearing do before changing anything: the
// changed open levels offered for saving, then the built-in guard.
bool ReadyToChange(Selection* sel)
{
    if (!Ready(sel)) return false;
    if (!SaveChangedLevels()) return false;
    // Saving may have read the levels again: the set is looked up anew.
    if (!Ready(sel)) return false;
    return !CheckBuiltInModify(sel->set);
}

} // namespace

bool Menu_ClearAnimation(unsigned char confirm)
{
    Selection sel;
    if (!ReadyToChange(&sel)) return false;
    if (confirm) {
        dlogPARAMS.SetOKString("Clear");
        if (ConfirmDialog("Are you sure you want to clear the animation for the selected pieces?", 0) != kOK)
            return false;
    }
    sel.ForEach([&](UInt16 k) {
        sel.set->piece[k].anim = 0;
        sel.set->piece[k].animDelay = 0;
    });
    return SaveSetTables(sel.set);
}

void Menu_XPieces()
{
    Selection sel;
    if (!ReadyToChange(&sel)) return;
    dlogPARAMS.SetOKString("\"X\"");
    if (ConfirmDialog(
            "Are you sure you want to \"X\" the selected pieces in the set?  Changes cannot be undone!", 0) !=
        kOK)
        return;
    // The wiped pieces' terrain marks go with their art, in the command's change.
    const SweepOutcome outcome =
        levelEDIT->XPieces(char(levelEDIT->curPset), sel.first, UInt8(sel.columns), UInt8(sel.rows), 1, true);
    // A sweep that changed nothing or stopped on a failed save ends it here.
    if (!outcome.Done()) return;
    if (!Menu_ClearAnimation(0)) return;
    if (levelEDIT) levelEDIT->ClearBuffer();
}

// ---- Check Usage -------------------------------------------------------------------------

void CountPlacedPieces(Level& level, const std::vector<UInt16>& pieceTable, std::vector<UInt32>* counts)
{
    counts->assign(pieceTable.size(), 0);
    // Per global number: its first entry in pieceTable + 1, 0 for none.
    std::vector<UInt16> entryOf(65536, 0);
    for (size_t i = pieceTable.size(); i-- > 0;)
        if (pieceTable[i] != 0) entryOf[pieceTable[i]] = UInt16(i + 1);
    const SInt32 cells = level.NumPieces();
    for (SInt8 layer = 0; layer < level.NumLayers(); ++layer)
        for (SInt32 cell = 0; cell < cells; ++cell)
            if (const UInt16 entry = entryOf[level.GetPiece(layer, cell)]) ++(*counts)[entry - 1];
    // Entries that repeat a number share its count.
    for (size_t i = 0; i < pieceTable.size(); ++i)
        if (pieceTable[i] != 0) (*counts)[i] = (*counts)[entryOf[pieceTable[i]] - 1];
}

void FindPlacedPieces(Level& level, const std::vector<UInt16>& pieceTable, std::vector<UInt8>* found)
{
    found->assign(pieceTable.size(), 0);
    // Per global number: its first entry in pieceTable + 1, 0 for none.
    std::vector<UInt16> entryOf(65536, 0);
    size_t wanted = 0;
    for (size_t i = pieceTable.size(); i-- > 0;)
        if (pieceTable[i] != 0) entryOf[pieceTable[i]] = UInt16(i + 1);
    for (size_t i = 0; i < pieceTable.size(); ++i)
        if (pieceTable[i] != 0 && entryOf[pieceTable[i]] == i + 1) ++wanted;
    const SInt32 cells = level.NumPieces();
    for (SInt8 layer = 0; layer < level.NumLayers() && wanted > 0; ++layer)
        for (SInt32 cell = 0; cell < cells; ++cell) {
            const UInt16 entry = entryOf[level.GetPiece(layer, cell)];
            if (entry == 0 || (*found)[entry - 1]) continue;
            (*found)[entry - 1] = 1;
            if (--wanted == 0) break;
        }
    // Entries that repeat a number share its answer.
    for (size_t i = 0; i < pieceTable.size(); ++i)
        if (pieceTable[i] != 0) (*found)[i] = (*found)[entryOf[pieceTable[i]] - 1];
}

Level& LevelAsShown(Level& saved, const std::string& name)
{
    Str255 levelName;
    CToPStr(name.c_str(), levelName);
    L_WindowData* open = LevelWindowRecord(WindowOfLevel(levelName));
    return open ? open->windLevel : saved;
}

void Menu_CheckUsage()
{
    Selection sel;
    if (!Ready(&sel)) return;
    OpenProgressDialog("Check Usage", 1, "");
    UpdateProgressDialog("Building level list\xC9", -1);
    UpdateProgressDialog("Processing pieces\xC9", -1);
    std::vector<UInt16> pieceTable;
    // Each piece as the palette names it (Mac Roman, as the alert reads it), for the list at the end.
    std::vector<std::string> pieceNames;
    for (SInt32 row = 0; row < sel.rows; ++row)
        for (SInt32 column = 0; column < sel.columns; ++column) {
            const SInt32 k = sel.Piece(column, row);
            pieceTable.push_back(k >= 0 ? sel.set->GlobalPiece(UInt16(k)) : 0);
            UTF8ToMacRoman(Capitalized(PieceName(sel.set, k)), pieceNames.emplace_back());
        }
    Str31 setName;
    CopyString(sel.set->name, setName);
    bool anyUsed = false;
    std::vector<UInt32> found;
    // Per selected piece: the levels that place it, with how many times.
    std::vector<std::string> placedIn(pieceTable.size());
    const SweepOutcome outcome =
        SweepLevelsFile({"Checking level:\r\"^0\"", false, true}, [&](Level& saved, const std::string& name) {
            Str255 levelName;
            CToPStr(name.c_str(), levelName);
            Level& level = LevelAsShown(saved, name);
            if (!level.HasPieceSet(setName)) return SweepStep::kKeep;
            CountPlacedPieces(level, pieceTable, &found);
            for (size_t i = 0; i < pieceTable.size(); ++i)
                if (found[i])
                    placedIn[i] +=
                        (placedIn[i].empty() ? "" : ", ") + ("\"" + name + "\" ") + std::to_string(found[i]);
            for (size_t i = 0; i < pieceTable.size(); ++i) {
                if (!found[i]) continue;
                anyUsed = true;
                ParamText_(levelName, nullptr, nullptr, nullptr);
                if (PieceUsageDialog(pieceTable[i], nullptr, 0) != kOK) return SweepStep::kStop;
            }
            SystemIdle();
            return SweepStep::kKeep;
        });
    // The progress window goes before the answer shows: nothing is left behind it.
    CloseProgressDialog();
    const bool finished = outcome.end != SweepEnd::kStopped && outcome.end != SweepEnd::kUnlisted;
    if (finished && !anyUsed) AlertDialog("None of the selected pieces are being used.", "", "OK");
    if (finished && anyUsed) {
        // Every level each piece is placed in, with how many times, one piece a line.
        std::string list;
        for (size_t i = 0; i < pieceTable.size(); ++i)
            if (!placedIn[i].empty() && std::find(pieceTable.begin(), pieceTable.begin() + ptrdiff_t(i),
                                                  pieceTable[i]) == pieceTable.begin() + ptrdiff_t(i))
                list += (list.empty() ? "" : "\r") + pieceNames[i] + ": " + placedIn[i] + ".";
        AlertDialog("The selected pieces are placed in these levels, with how many times:", list.c_str(),
                    "OK");
    }
    ReportSweepOutcome(outcome);
}

// ---- Custom Stairs -----------------------------------------------------------------------

namespace {

// The mask of each stair piece, row by row.
constexpr SInt16 kStairMasks[3][8] = {{247, 248, 247, 248, 249, 250, 249, 250},
                                      {265, 266, 267, 0, 0, 270, 271, 272},
                                      {285, 0, 250, 0, 0, 247, 0, 292}};

} // namespace

void Menu_CustomStairs()
{
    if (!levelEDIT || !levelEDIT->level || !psetWIND) return;
    PieceSet* set = CurrentSet();
    if (!set) return;
    if (CheckBuiltInModify(set)) {
        Beep();
        AlertDialog("This function cannot be used on built-in piece sets.", "", "OK");
        return;
    }
    const Rect sel = levelEDIT->chosenRect;
    const SInt32 overW = sel.right - sel.left - 8 * kCell, overH = sel.bottom - sel.top - 3 * kCell;
    const SInt32 across = set->piecesH;
    const SInt32 left = sel.left / kCell, top = sel.top / kCell;
    // The 24 pieces must lie inside the set's grid.
    const bool fits = across > 0 && left >= 0 && top >= 0 && left + 8 <= across && top + 3 <= set->piecesV &&
                      (top + 2) * across + left + 7 < set->NumPieces();
    if (overW < 0 || overW >= kCell || overH < 0 || overH >= kCell || !fits) {
        AlertDialog("Building custom stairs requires a selection in your piece set equal to 8 x 3 pieces.",
                    "", "OK");
        return;
    }
    dlogPARAMS.iconID = 2;
    if (ConfirmDialog("The selected pieces will be erased and converted to custom stairs.", 0) != kOK) return;
    // The changed open levels are offered now, so that a Cancel leaves
    // nothing written.
    if (!SaveChangedLevels()) return;
    set = CurrentSet();
    if (!set) return;
    const UInt16 first = UInt16(left + top * across);

    // The stair picture over the selected pieces.
    const Rect at = set->PieceRect(first);
    const Rect placed = PlacePNG_Point(ResourcePath("Graphics/Custom Stairs.png").c_str(), set->PixMap(),
                                       at.left, at.top, nullptr);
    if (placed.right <= placed.left) return;
    Hook(kStairsPictureWrite);
    if (CheckPieceSetWrite(set->SavePict(levelsFILE), set->name) != 0) return;

    Level* level = levelEDIT->level;
    for (SInt32 r = 0; r < 3; ++r)
        for (SInt32 c = 0; c < 8; ++c) {
            const UInt16 k = UInt16(first + c + r * across);
            set->piece[k].mask = kStairMasks[r][c];
            const UInt16 g = set->GlobalPiece(k);
            if (g < level->maskTable.Size()) level->maskTable[g] = kStairMasks[r][c];
        }

    Hook(kStairsPropertyWrite);
    if (!levelEDIT->SetPieceProp(-1, 1)) return;
    Hook(kStairsLayerWrite);
    if (!Menu_SetPieceLayer(4, 0)) return;
    Hook(kStairsFinalWrite);
    if (PieceSet* now = CurrentSet()) SaveSetTables(now);
}
