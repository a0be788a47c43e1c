// Paste: the clipboard's block of pieces moved over the palette selection,
// with every placement of those pieces in the open levels file renumbered.
//
// The destination is written before anything of the source is touched, so a
// paste stopped by a failed write leaves every level pointing at pieces whose
// art is on disk: first the destination's art and tables, then the levels'
// numbers, then the clearing of the source block.
#include "MovePieces.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Clipboard.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelTerrain.h"
#include "LevelsSweep.h"
#include "LevelsTransaction.h"
#include "NQP_Clipboard.h"
#include "NQP_Window.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "PieceFlavor.h"
#include "PieceSetDialogs.h"
#include "BuiltInSets.h"
#include "Pictures.h"

namespace {

std::string SetNameText(const unsigned char* name)
{
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

bool SameName(const unsigned char* a, const unsigned char* b)
{
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

// The set's property list, a failure reported: 0 when written.
SInt16 SaveSetTables(PieceSet* set)
{
    return CheckPieceSetWrite(set->Save(levelsFILE), set->name);
}

// Every cell of the level, layer by layer.
template <class F> void ForEachCell(Level& level, F f)
{
    const UInt32 cells = level.numPieces > 0 ? UInt32(level.numPieces) : 0;
    for (SInt16 l = 0; l < level.numLayers && UInt32(l) < level.piece.Size(); l++) {
        Array<UInt16>& layer = level.piece[UInt32(l)];
        const UInt32 n = std::min(cells, layer.Size());
        for (UInt32 c = 0; c < n; c++)
            f(layer.data[c]);
    }
}

// For each source number the index i of the first entry that has it, -1 for
// none: each cell is then looked up once. Empty cells (0) never move.
std::vector<SInt32> SourceIndex(const std::vector<UInt16>& srce)
{
    std::vector<SInt32> index(65536, -1);
    for (size_t i = srce.size(); i-- > 0;)
        index[srce[i]] = SInt32(i);
    index[0] = -1;
    return index;
}

// The rectangle of a block in a set's grid, in columns and rows.
struct GridRect
{
    SInt32 left, top, right, bottom;
    bool Empty() const { return right <= left || bottom <= top; }
};

// The parts of the source block that the destination does not cover: none
// when they coincide, the whole block when they do not meet, otherwise the
// source rows the destination does not reach, then the source columns
// beside it in the remaining rows.
std::vector<GridRect> PartsOutside(const GridRect& s, const GridRect& d)
{
    const SInt32 top = std::max(s.top, d.top), bottom = std::min(s.bottom, d.bottom);
    const SInt32 left = std::max(s.left, d.left), right = std::min(s.right, d.right);
    if (top >= bottom || left >= right) return {s};
    std::vector<GridRect> parts;
    // The blocks are the same size, so what lies outside is one band each way.
    const GridRect rowsOut =
        s.top < top ? GridRect{s.left, s.top, s.right, top} : GridRect{s.left, bottom, s.right, s.bottom};
    if (!rowsOut.Empty()) parts.push_back(rowsOut);
    const GridRect columnsOut =
        s.left < left ? GridRect{s.left, top, left, bottom} : GridRect{right, top, s.right, bottom};
    if (!columnsOut.Empty()) parts.push_back(columnsOut);
    return parts;
}

// Makes the set an erased alpha map of its picture's size, when it has none.
bool GiveSetAlphaMap(PieceSet* set)
{
    if (set->alphaPmap) return true;
    if (!set->pmap) return false;
    auto info = pixmapMAP.find(set->pmap);
    if (info == pixmapMAP.end()) return false;
    PixMapHandle alpha = nullptr;
    if (CreatePixMap(8, &alpha, GetPixBounds(set->pmap), 0, 0, 1) != 0 || !alpha) return false;
    info->second.alpha = alpha;
    set->alphaPmap = alpha;
    set->alphaBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(alpha));
    set->alphaRow = SInt16(GetPixRowBytes(alpha) & 0x7FFF);
    return true;
}

void EraseAlphaMap(PieceSet* set)
{
    SetPixMapColorTable(set->alphaPmap, alphaCLUT);
    const Rect all = GetPixBounds(set->alphaPmap);
    PushPort();
    PixMaps::SetPort_(set->alphaPmap, nullptr);
    EraseRect(&all);
    PopPort();
}

// The flavour's picture drawn over the block rectangle of the set (only the
// part both cover, never scaled).
void DrawBlockPicture(const PieceFlavor& f, PieceSet* set, const Rect& block)
{
    const SInt32 w = std::min<SInt32>(f.picWidth, block.right - block.left);
    const SInt32 h = std::min<SInt32>(f.picHeight, block.bottom - block.top);
    if (w <= 0 || h <= 0) return;
    Picture pic{Rect{0, 0, SInt16(h), SInt16(w)}, w, h, new UInt32[size_t(w) * size_t(h)]};
    for (SInt32 y = 0; y < h; ++y)
        std::copy_n(f.picture.begin() + size_t(y) * size_t(f.picWidth), w,
                    pic.pixels + size_t(y) * size_t(w));
    PicPtr ptr = &pic;
    const Rect r{block.top, block.left, SInt16(block.top + h), SInt16(block.left + w)};
    DrawPicture_Fix(&ptr, &r, set->pmap, srcCopy);
    delete[] pic.pixels;
}

void DrawBlockAlpha(const PieceFlavor& f, PieceSet* set, const Rect& block)
{
    PixMapHandle map = set->alphaPmap;
    const Rect bounds = GetPixBounds(map);
    Rect r;
    SectRect(&block, &bounds, &r);
    const SInt32 w = std::min<SInt32>(f.alphaWidth, r.right - r.left);
    const SInt32 h = std::min<SInt32>(f.alphaHeight, r.bottom - r.top);
    if (w <= 0 || h <= 0 || r.left != block.left || r.top != block.top) return;
    SetPixMapColorTable(map, alphaCLUT);
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(map));
    const SInt32 rowBytes = GetPixRowBytes(map) & 0x3FFF;
    for (SInt32 y = 0; y < h; ++y)
        std::copy_n(f.alpha.begin() + size_t(y) * size_t(f.alphaWidth), w,
                    base + size_t(r.top - bounds.top + y) * size_t(rowBytes) + size_t(r.left - bounds.left));
}

// The clipboard's tables over the destination block, array by array.
void WriteTables(const PieceFlavor& f, PieceSet* set, Level* level, const std::vector<UInt16>& dest,
                 const std::vector<UInt16>& local)
{
    const size_t n = f.Count();
    for (size_t i = 0; i < n; ++i) {
        set->piece[local[i]].mask = SInt16(f.masks[i]);
        level->maskTable[dest[i]] = SInt16(f.masks[i]);
    }
    for (size_t i = 0; i < n; ++i) {
        set->piece[local[i]].prop = SInt16(f.props[i]);
        level->propTable[dest[i]] = SInt8(f.props[i]);
    }
    for (size_t i = 0; i < n; ++i)
        set->piece[local[i]].layer = SInt8(f.layers[i]);
    for (size_t i = 0; i < n; ++i)
        if (f.links[i] != 0) set->piece[local[i]].anim = UInt16(dest[i] + f.links[i]);
    for (size_t i = 0; i < n; ++i)
        set->piece[local[i]].animDelay = SInt8(f.delays[i]);
}

void EndProgress()
{
    CloseProgressDialog();
    SetApplCursor();
}

// The limit check: false (after the alert) when a level that places moved
// pieces would need the destination set as an eleventh set.
bool LevelsTakeDestination(const PieceFlavor& f, const std::vector<SInt32>& index,
                           const unsigned char* destName, SweepOutcome* outcome)
{
    std::string refused;
    SweepOptions options;
    options.levelText = "Checking Piece Sets\xC9";
    options.loadGraphics = false;
    *outcome = SweepLevelsFile(options, [&](Level& level, const std::string& name) {
        if (!level.HasPieceSet(f.setName) || level.HasPieceSet(destName) ||
            level.numPieceSets < kMaxLevelPieceSets)
            return SweepStep::kKeep;
        bool places = false;
        ForEachCell(level, [&](UInt16& cell) { places = places || index[cell] >= 0; });
        if (!places) return SweepStep::kKeep;
        refused = name;
        return SweepStep::kStop;
    });
    if (refused.empty()) return true;
    CloseProgressDialog();
    Beep();
    dlogPARAMS.extraWidth = 24;
    dlogPARAMS.extraHeight = 16;
    dlogPARAMS.iconID = 0;
    Str255 level;
    CopyCString255(refused.c_str(), level);
    ParamText_(destName, level, nullptr, nullptr);
    AlertDialog(
        "The piece set \"^0\" cannot be added to the level \"^1\" because it would exceed the maximum "
        "number of piece sets.  You must remove at least one piece set from the level before pasting.",
        "", "OK");
    SetApplCursor();
    return false;
}

} // namespace

void Menu_PastePieces()
{
    if (!PieceCommandReady()) {
        Beep();
        AlertDialog("No pieces are picked in the palette to paste over: click or drag over the pieces to "
                    "replace first.",
                    "", "OK");
        return;
    }
    LevelEditor* editor = levelEDIT;
    Level* level = editor->level;
    const SInt8 destSlot = editor->curPset;
    PieceSet* destSet = level->pset[UInt32(destSlot)];
    if (CheckBuiltInModify(destSet)) return;

    PieceFlavor f;
    std::string source;
    bool offered = false;
    if (!ReadClipboardPieces(&f, &source, &offered)) {
        if (!offered) return;
        // Anything under the type that does not read as a whole block is refused.
        clipWIDTH = clipHEIGHT = 0;
        ErrorDialog("Couldn't read scrap data.", short(-2), 0, 0);
        return;
    }
    if (f.columns != UInt8(editor->buffW) || f.rows != UInt8(editor->buffH)) {
        Beep();
        Str255 columns, rows;
        CopyCString255(std::to_string(f.columns).c_str(), columns);
        CopyCString255(std::to_string(f.rows).c_str(), rows);
        ParamText_(columns, rows, nullptr, nullptr);
        AlertDialog("The dimensions of the selection do not match the clipboard contents.",
                    "Clipboard: ^0 x ^1", "OK");
        return;
    }
    const UInt16 destFirst = editor->firstChosen;
    if (!PieceBlockInGrid(destSet, destFirst, f.columns, f.rows)) {
        Beep();
        return;
    }
    if (f.hasAlpha && !destSet->hasAlpha) {
        Str255 name;
        CopyString(destSet->name, name);
        ParamText_(name, nullptr, nullptr, nullptr);
        dlogPARAMS.SetOKString("Create");
        if (ConfirmDialog("Piece set \"^0\" does not have an alpha image.  Would you like to create one?",
                          0) != FourCC("ok  "))
            return;
    }
    if (!SaveOpenLevels(1)) return;

    Str31 destName;
    CopyString(destSet->name, destName);
    // A block from another levels file is a copy: that file's levels and sets are not ours to change.
    const bool sameFile = ClipboardFromOpenLevelsFile(source);

    OpenProgressDialog("Move Pieces", 1, "");
    UpdateProgressDialog("Building level list\xC9", -1);
    UpdateProgressDialog("Processing pieces\xC9", -1);
    const size_t n = f.Count();
    const std::vector<UInt16>& srce = f.globals;
    std::vector<UInt16> dest(n), destLocal(n);
    for (size_t i = 0; i < n; ++i) {
        destLocal[i] = UInt16(destFirst + i % f.columns + (i / f.columns) * UInt32(destSet->piecesH));
        dest[i] = destSet->GlobalPiece(destLocal[i]);
    }
    const std::vector<SInt32> index = SourceIndex(srce);

    UpdateProgressDialog("Checking Piece Sets\xC9", -1);
    // What every sweep below reads of the levels stays as it read it, to the commit.
    SweptLevels swept;
    SweepOutcome checked;
    if (sameFile && !SameName(f.setName, destName) && !LevelsTakeDestination(f, index, destName, &checked))
        return;
    // A level that could not be checked could not be followed either.
    if (checked.end != SweepEnd::kDone) {
        EndProgress();
        ReportSweepOutcome(checked);
        return;
    }

    // Every file below changes as one: the set's, the levels' and the source set's.
    LevelsTransaction change("Paste Pieces");
    // A step that fails undoes them all; memory then shows the files again.
    auto fail = [&change] {
        change.Finish(false);
        ForgetTerrains();
        UpdateOpenLevels(1, "");
        EndProgress();
    };
    // 1. The destination: its art, alpha and tables, and the set's files.
    UpdateProgressDialog("Processing tables\xC9", -1);
    WriteTables(f, destSet, level, dest, destLocal);
    const std::string updating = "Updating piece set:\r\"" + SetNameText(destName) + "\"";
    UpdateProgressDialog(updating.c_str(), -1);
    const Rect block = PieceBlockRect(destSet, destFirst, f.columns, f.rows);
    DrawBlockPicture(f, destSet, block);
    if (f.hasAlpha) {
        const bool made = destSet->alphaPmap != nullptr;
        if (GiveSetAlphaMap(destSet)) {
            if (!made || !destSet->hasAlpha) EraseAlphaMap(destSet);
            DrawBlockAlpha(f, destSet, block);
            destSet->hasAlpha = 1;
        }
    }
    UpdateProgressDialog("Saving piece set graphics\xC9", -1);
    SInt16 written = editor->SavePieceSetPict(destSlot);
    if (written == 0 && f.hasAlpha) written = editor->SavePieceSetAlpha(destSlot);
    if (written == 0) written = SaveSetTables(destSet);
    if (written != 0) {
        fail();
        return;
    }

    // 2. The placements in the levels, now that the destination's art is on disk.
    SweepOutcome renumbered;
    renumbered.end = SweepEnd::kStopped;
    if (sameFile) {
        SweepOptions options;
        options.levelText = "Updating level:\r\"^0\"";
        options.loadGraphics = false;
        renumbered = SweepLevelsFile(options, [&](Level& swept, const std::string&) {
            if (!swept.HasPieceSet(f.setName)) return SweepStep::kKeep;
            bool changed = false;
            ForEachCell(swept, [&](UInt16& cell) {
                const SInt32 i = index[cell];
                if (i < 0 || cell == dest[size_t(i)]) return;
                cell = dest[size_t(i)];
                changed = true;
            });
            if (!changed) return SweepStep::kKeep;
            if (!swept.HasPieceSet(destName)) swept.AddPieceSet(Str(destName));
            return SweepStep::kSave;
        });
        if (!renumbered.Done()) {
            fail();
            ReportSweepOutcome(renumbered);
            return;
        }
    }

    // 3. The source block, only when every level was read and it is still the block that was copied.
    UpdateProgressDialog("Clearing original pieces\xC9", -1);
    SInt8 srceSlot = -1;
    for (SInt16 s = 0; s < level->numPieceSets && srceSlot < 0; s++)
        if (UInt32(s) < level->pset.Size() && level->pset[UInt32(s)] &&
            SameName(level->psetName[UInt32(s)], f.setName))
            srceSlot = SInt8(s);
    PieceSet* srceSet = srceSlot >= 0 ? level->pset[UInt32(srceSlot)] : nullptr;
    const UInt16 srceFirst = srceSet ? srceSet->LocalPiece(srce[0]) : 0;
    const bool clear = sameFile && renumbered.Done() && renumbered.passedOver.empty() && srceSet &&
                       PieceBlockInGrid(srceSet, srceFirst, f.columns, f.rows) &&
                       srceSet->GlobalPiece(srceFirst) == srce[0];
    if (clear) {
        const SInt32 across = srceSet->piecesH;
        const GridRect s{srceFirst % across, srceFirst / across, srceFirst % across + f.columns,
                         srceFirst / across + f.rows};
        const GridRect d{destFirst % across, destFirst / across, destFirst % across + f.columns,
                         destFirst / across + f.rows};
        const std::vector<GridRect> parts =
            srceSet == destSet ? PartsOutside(s, d) : std::vector<GridRect>{s};
        for (const GridRect& p : parts) {
            const SweepOutcome xed = editor->XPieces(srceSlot, UInt16(p.left + p.top * across),
                                                     UInt8(p.right - p.left), UInt8(p.bottom - p.top), 0);
            if (!xed.Done()) {
                fail();
                ReportSweepOutcome(xed);
                return;
            }
        }
        if (!parts.empty()) {
            for (const GridRect& p : parts)
                for (SInt32 r = p.top; r < p.bottom; ++r)
                    for (SInt32 c = p.left; c < p.right; ++c) {
                        Piece& piece = srceSet->piece[UInt32(c + r * across)];
                        piece.anim = 0;
                        piece.animDelay = 0;
                    }
            if (SaveSetTables(srceSet) != 0) {
                fail();
                return;
            }
        }
    }

    // 4. The pieces' terrain marks go with them; those of the pieces cleared go.
    {
        std::vector<UInt16> from, cleared;
        if (sameFile && srceSet)
            for (UInt16 global : srce)
                from.push_back(srceSet->LocalPiece(global));
        if (clear) {
            const SInt32 across = srceSet->piecesH;
            for (SInt32 i = 0; i < SInt32(n); ++i) {
                const UInt16 k = UInt16(srceFirst + i % f.columns + (i / f.columns) * across);
                if (srceSet != destSet || std::find(destLocal.begin(), destLocal.end(), k) == destLocal.end())
                    cleared.push_back(k);
            }
        }
        if (!MoveMarksOfPastedPieces(sameFile ? srceSet : nullptr,
                                     srceSet ? SetFolderOf(*editor, srceSet) : std::string(), from, cleared,
                                     destSet, SetFolderOf(*editor, destSet), destLocal)) {
            fail();
            return;
        }
    }

    // The last look: a level another program changed meanwhile undoes it all.
    SweepOutcome last;
    if (!swept.Unchanged(&last)) {
        fail();
        ReportSweepOutcome(last);
        return;
    }
    const SInt8 firstLayer = destSet->piece[destLocal[0]].layer;
    if (firstLayer != editor->layer) Menu_SelectLayer(firstLayer, false);
    change.Finish(true);
    // The marks held are read again from their files as they now stand.
    ForgetTerrains();
    UpdateProgressDialog("Updating open levels\xC9", -1);
    UpdateOpenLevels(1, "");
    if (levelEDIT) levelEDIT->FillBuffer(&levelEDIT->chosenRect);
    NQP_ClipboardClear();
    CheckClipboardPieces();
    if (psetWIND) {
        const Rect whole = GetPortRect(psetWIND);
        InvalWindowRect(psetWIND, whole);
    }
    EndProgress();
    if (sameFile) ReportSweepOutcome(renumbered);
}
