// Changes to a piece set made through the level editor: X-ing a block of
// pieces, draw properties, the set's files and pictures of its pieces.
#include <cstring>
#include <vector>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelsSweep.h"
#include "LevelTerrain.h"
#include "LevelsTransaction.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Keyboards.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_ReducedPictures.h"
#include "NQ_StringUtils.h"
#include "NQP_Window.h"
#include "BuiltInSets.h"
#include "NQ_Windows.h"

namespace {

constexpr UInt8 kOptionKey = 139;
constexpr SInt16 kCell = 24;       // a palette cell in the piece-set window
constexpr SInt16 kBrushPiece = 32; // a brush piece in the set's picture

PieceSet* SlotSet(Level* level, SInt32 slot)
{
    if (!level || slot < 0 || slot >= level->numPieceSets || UInt32(slot) >= level->pset.Size())
        return nullptr;
    return level->pset[UInt32(slot)];
}

// The layer that X'd pieces get: with Option held, the layer most pieces of
// the set have (the lowest on a tie), else Scenery.
SInt8 XLayer(PieceSet* set)
{
    if (!KeyDown(kOptionKey)) return 0;
    SInt32 counts[9] = {0};
    for (SInt16 i = 0; i < set->NumPieces(); i++) {
        const SInt8 layer = set->piece[UInt32(i)].layer;
        if (layer >= 0 && layer <= 8) counts[layer]++;
    }
    SInt8 best = 0;
    for (SInt8 l = 1; l <= 8; l++)
        if (counts[l] > counts[best]) best = l;
    return best;
}

// The local index of global number n in the set, or -1 when n is none of its pieces.
SInt32 LocalIndexOf(PieceSet* set, UInt16 n)
{
    const SInt32 column = SInt32(n & 0xFF) - SInt32(set->basePiece & 0xFF);
    const SInt32 row = SInt32(n >> 8) - SInt32(set->basePiece >> 8);
    if (column < 0 || column >= set->piecesH || row < 0 || row >= set->piecesV) return -1;
    const SInt32 local = SInt32(set->LocalPiece(n));
    return local < set->NumPieces() && UInt32(local) < set->rect.Size() ? local : -1;
}

} // namespace

SInt32 StripPieces(Level* level, Array<unsigned short>* list)
{
    if (!level || !list || list->Size() == 0) return 0;
    // One mark per global number, so each cell is looked at once.
    std::vector<UInt8> marked(65536, 0);
    for (UInt32 i = 0; i < list->Size(); i++)
        marked[(*list)[i]] = 1;
    marked[0] = 0;
    SInt32 emptied = 0;
    const UInt32 cells = level->numPieces > 0 ? UInt32(level->numPieces) : 0;
    for (SInt16 l = 0; l < level->numLayers && UInt32(l) < level->piece.Size(); l++) {
        Array<UInt16>& layer = level->piece[UInt32(l)];
        const UInt32 n = cells < layer.Size() ? cells : layer.Size();
        UInt16* cell = layer.data;
        for (UInt32 c = 0; c < n; c++)
            if (marked[cell[c]]) {
                cell[c] = 0;
                emptied++;
            }
    }
    if (emptied) level->changed = 1;
    return emptied;
}

SweepOutcome LevelEditor::XPieces(char slot, UInt16 first, UInt8 columns, UInt8 rows, UInt8 showProgress,
                                  bool dropMarks)
{
    SweepOutcome outcome;
    PieceSet* set = SlotSet(level, slot);
    if (!set || set->piecesH <= 0 || SInt32(first % UInt16(set->piecesH)) + columns > set->piecesH ||
        SInt32(first / UInt16(set->piecesH)) + rows > set->piecesV)
        ErrorDialog("The block of pieces does not lie inside its piece set.", "LevelEditor::XPieces()", 0, 1);

    Array<unsigned short> pieceList(UInt32(rows) * columns, "pieceList");
    Str31 setName;
    CopyString(set->name, setName);
    const SInt8 newLayer = XLayer(set);
    const UInt16 across = UInt16(set->piecesH);
    for (UInt8 r = 0; r < rows; r++)
        for (UInt8 c = 0; c < columns; c++)
            pieceList[UInt32(r) * columns + c] = set->GlobalPiece(UInt16(first + c + r * across));

    if (showProgress) OpenProgressDialog("\"X\" Pieces", 0, "");

    // The levels are stripped before the set changes: a levels file that
    // cannot be listed, or a level that cannot be saved, leaves the set as
    // it is in memory and on disk, so no level is left pointing at wiped art.
    UpdateProgressDialog("Stripping pieces from levels\xC9", -1);
    LevelsTransaction change("\"X\" Pieces");
    SweptLevels swept;
    SweepOptions options;
    options.levelText = "Stripping pieces from level:\r\"^0\"";
    options.loadGraphics = false;
    outcome = SweepLevelsFile(options, [&](Level& swept, const std::string&) {
        if (!swept.HasPieceSet(setName)) return SweepStep::kKeep;
        return StripPieces(&swept, &pieceList) ? SweepStep::kSave : SweepStep::kKeep;
    });

    if (outcome.Done()) {
        PixMapHandle picture = level->GetPieceSetPixMap(slot);
        PixMapHandle alpha = picture ? GetPixMapAlpha(picture) : nullptr;
        PushPort();
        if (picture) PixMaps::SetPort_(picture, nullptr);
        for (UInt8 r = 0; r < rows; r++)
            for (UInt8 c = 0; c < columns; c++) {
                const UInt16 k = UInt16(first + c + r * across);
                const UInt16 g = pieceList[UInt32(r) * columns + c];
                const Rect area = set->PieceRect(k);
                if (picture) EraseRect(&area);
                if (set->hasAlpha && alpha) {
                    SetPixMapColorTable(alpha, alphaCLUT);
                    PixMaps::SetPort_(alpha, nullptr);
                    EraseRect(&area);
                    PixMaps::SetPort_(picture, nullptr);
                }
                Piece& p = set->piece[k];
                p.mask = 0;
                level->maskTable[g] = 0;
                p.layer = newLayer;
                p.prop = 0;
                level->propTable[g] = 0;
            }
        PopPort();

        // The set's files go only after every level that named it is written.
        SInt16 written = SavePieceSetPict(slot);
        if (written == 0 && set->hasAlpha) written = SavePieceSetAlpha(slot);
        if (written == 0) written = CheckPieceSetWrite(set->Save(levelsFILE), set->name);
        if (written != 0) outcome.end = SweepEnd::kSaveFailed;
    }
    // The wiped pieces' terrain marks go with their art, in the same change:
    // the set's files and its marks never disagree.
    bool marksDropped = false;
    if (dropMarks && outcome.Done()) {
        std::vector<UInt16> wiped;
        for (UInt8 r = 0; r < rows; r++)
            for (UInt8 c = 0; c < columns; c++)
                wiped.push_back(UInt16(first + c + r * across));
        marksDropped = true;
        if (!DropTerrainMarks(set, SetFolderOf(*this, set), wiped)) outcome.end = SweepEnd::kSaveFailed;
    }
    // The last look: a level another program changed meanwhile undoes it all.
    if (outcome.Done()) swept.Unchanged(&outcome);
    change.Finish(outcome.Done());
    // Taken back, the marks file is as it was: the marks are read from it again.
    if (marksDropped && !outcome.Done()) ForgetTerrains();

    if (showProgress) {
        // Unlisted, nothing on disk changed: the open levels stay as they are.
        if (outcome.end != SweepEnd::kUnlisted) {
            UpdateProgressDialog("Updating open levels\xC9", -1);
            UpdateOpenLevels(1, "");
        }
        CloseProgressDialog();
        ReportSweepOutcome(outcome);
    }
    SystemIdle();
    pieceList.Dispose();
    return outcome;
}

bool LevelEditor::SetPieceProp(SInt16 prop, UInt8 save)
{
    if (!levelEDIT || pieceBuff.Size() == 0 || pieceBuff[0] == 0 || firstChosen == 0xFFFF) {
        AlertDialog("The piece set is not ready for editing.", "LevelEditor::SetPieceProp()", "OK");
        return false;
    }
    PieceSet* set = SlotSet(level, curPset);
    if (!set) {
        AlertDialog("The piece set is not ready for editing.", "LevelEditor::SetPieceProp()", "OK");
        return false;
    }
    if (CheckBuiltInModify(set)) return false;
    if (!SaveOpenLevels(1)) return false;

    const SInt16 across = PiecesH();
    const SInt16 first = SInt16(across * (chosenRect.top / kCell) + chosenRect.left / kCell);
    const SInt16 selRows = SInt16((chosenRect.bottom - chosenRect.top) / kCell);
    const SInt16 selColumns = SInt16((chosenRect.right - chosenRect.left) / kCell);
    for (SInt16 r = 0; r < selRows; r++)
        for (SInt16 c = 0; c < selColumns; c++) {
            const UInt16 k = UInt16(first + c + r * across);
            if (k >= UInt16(set->NumPieces())) continue;
            set->piece[k].prop = prop == -1 ? set->CalcPieceProp(k) : prop;
        }
    level->SyncPropTable(curPset);

    bool written = true;
    if (save) written = CheckPieceSetWrite(set->Save(levelsFILE), set->name) == 0;
    if (psetWIND) {
        const Rect whole = GetPortRect(psetWIND);
        InvalWindowRect(psetWIND, whole);
    }
    if (!written) return false;
    if (save) UpdateOpenLevels(1, "");
    return true;
}

SInt16 LevelEditor::SavePieceSet()
{
    PieceSet* set = SlotSet(level, curPset);
    if (!set) return kLevelsNotFoundErr;
    for (SInt16 i = 0; i < set->NumPieces(); i++)
        set->piece[UInt32(i)].mask = level->maskTable[set->GetPieceFromIndex(i)];
    return CheckPieceSetWrite(set->Save(levelsFILE), set->name);
}

SInt16 LevelEditor::SavePieceSetPict(char slot)
{
    PieceSet* set = SlotSet(level, slot);
    // A set whose picture is not loaded has nothing of it to write.
    SInt16 result = set && set->pmap ? CheckPieceSetWrite(set->SavePict(levelsFILE), set->name) : 0;
    SystemIdle();
    return result;
}

SInt16 LevelEditor::SavePieceSetAlpha(char slot)
{
    PieceSet* set = SlotSet(level, slot);
    SInt16 result = 0;
    if (set && set->hasAlpha && set->alphaPmap)
        result = CheckPieceSetWrite(set->SaveAlpha(levelsFILE), set->name);
    SystemIdle();
    return result;
}

namespace {

// The set and the rectangle of a piece (or with -1 the brush) for the
// picture makers; a null set when the piece's set is not loaded.
PieceSet* PictSource(LevelEditor* editor, long piece, Rect* area)
{
    *area = Rect{0, 0, 0, 0};
    Level* level = editor->level;
    if (!level) return nullptr;
    long n = piece;
    if (piece < 0) n = editor->pieceBuff.Size() ? editor->pieceBuff[0] : -2;
    if (n < 0) {
        PieceSet* current = SlotSet(level, editor->curPset);
        if (!current || editor->firstChosen == 0xFFFF) return nullptr;
        n = current->GlobalPiece(editor->firstChosen);
    }
    if (n < 0 || n > 0xFFFF || level->psetTable.Size() <= UInt32(n)) return nullptr;
    PieceSet* set = SlotSet(level, level->psetTable[UInt32(n)]);
    if (!set) return nullptr;
    const SInt32 local = LocalIndexOf(set, UInt16(n));
    if (local < 0) return nullptr;
    Rect r = set->PieceRect(local);
    if (piece == -1) {
        rectW = SInt16(editor->buffW * kBrushPiece);
        rectH = SInt16(editor->buffH * kBrushPiece);
        r.right = SInt16(r.left + rectW);
        r.bottom = SInt16(r.top + rectH);
    }
    *area = r;
    return set;
}

} // namespace

Rect LevelEditor::MakePiecesPict(long piece, PicHandle* picture)
{
    *picture = nullptr;
    Rect area;
    PieceSet* set = PictSource(this, piece, &area);
    if (!set) return area;
    if (set->pmap && !EmptyRect(&area)) *picture = MakePicture(set->pmap, &area);
    return area;
}

Rect LevelEditor::MakeAlphaPict(long piece, PicHandle* picture)
{
    *picture = nullptr;
    Rect area;
    PieceSet* set = PictSource(this, piece, &area);
    if (!set) return area;
    PixMapHandle alpha = set->pmap ? GetPixMapAlpha(set->pmap) : nullptr;
    if (!alpha) return area;
    SetPixMapColorTable(alpha, alphaCLUT);
    if (build32PMAP) CopyBits(alpha, build32PMAP, &area, &area, 0, nullptr);
    if (!EmptyRect(&area)) *picture = MakePicture(alpha, &area);
    return area;
}

void LevelEditor::DisposeHidden()
{
    if (!level) return;
    for (SInt16 slot = 0; slot < level->numPieceSets; slot++) {
        PieceSet* set = SlotSet(level, slot);
        if (!set || !set->hidden) continue;
        if (set->pmap) {
            // What was made from the map goes with it: another may take its address.
            FreeReducedPictures(set);
            SetPixMapInUse(set->pmap, 0);
            // A map made on demand goes; a map of the fixed pool stays there, free.
            bool pooled = false;
            if (level->pmapsOnDemand)
                for (auto it = level->pmapPool.begin(); it != level->pmapPool.end(); ++it)
                    if (*it == set->pmap) {
                        level->pmapPool.erase(it);
                        pooled = true;
                        break;
                    }
            if (pooled || set->ownPmap) DestroyPixMap(&set->pmap);
            set->pmap = nullptr;
            set->pmapBase = nullptr;
        }
        for (SInt16 i = 0; i < set->NumPieces(); i++)
            level->propTable[set->GetPieceFromIndex(i)] = 0;
    }
}
