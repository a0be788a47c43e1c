#include "FindPiece.h"

#include <algorithm>
#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelHistory.h"
#include "LevelKeyboard.h"
#include "LevelRegion.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "PieceParams.h"
#include "MenuTable.h"
#include "NQ_Dialogs.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"

namespace {

// The piece Find Piece looks for; 0 for none.
UInt16 PieceToFind(LevelEditor& editor)
{
    if (editor.pieceBuff.Size() > 0 && editor.pieceBuff[0] > 0) return UInt16(editor.pieceBuff[0]);
    SInt32 column = 0, row = 0;
    editor.FrameCell(&column, &row);
    if (!editor.InLevel(column, row)) return 0;
    return (*editor.level)(SInt16(column), SInt16(row), editor.layer);
}

// Centres the view on the placement `index` of `found`, as near as the
// level's edges allow, puts the cell cursor on it, and keeps which of them
// it is while the level stays as counted.
void ShowPlacement(LevelEditor& editor, const std::vector<PiecePlacement>& found, size_t index)
{
    const PiecePlacement& at = found[index];
    editor.foundOrdinal = SInt32(index + 1);
    editor.foundTotal = SInt32(found.size());
    editor.foundGeneration = editor.editGeneration;
    Level* level = editor.level;
    editor.foundLayer = at.layer;
    editor.foundCell = at.cell;
    const SInt32 column = at.cell % level->sizeX, row = at.cell / level->sizeX;
    CentreViewOnCell(editor, column, row);
    editor.cursorColumn = column;
    editor.cursorRow = row;
    if (editor.keyboardMode) MoveCursor(editor, column, row);
}

// Of placements in reading order (not none), the index of the first past
// `shown` (step 1), or of the last before it (step -1), round the level's end.
size_t NextPlacement(const std::vector<PiecePlacement>& found, const PiecePlacement& shown, int step)
{
    auto after = [&](const PiecePlacement& p) {
        return p.cell != shown.cell ? p.cell > shown.cell : p.layer > shown.layer;
    };
    const auto next = std::find_if(found.begin(), found.end(), after);
    size_t index = 0;
    if (step > 0) {
        index = next == found.end() ? 0 : size_t(next - found.begin());
    } else {
        auto before = next;
        if (before != found.begin() && *(before - 1) == shown) --before;
        index = before == found.begin() ? found.size() - 1 : size_t(before - found.begin()) - 1;
    }
    return index;
}

constexpr SInt8 kStampsLayer = 8;

// Whether the cell's parameters go when its piece becomes `to`: they stay
// only for a marker of the same kind, whose dialog reads them alike.
bool DropsParams(const LevelEditor& editor, SInt32 cell, UInt16 to)
{
    if (UInt32(cell) >= editor.hasParams.Size() || !editor.hasParams[UInt32(cell)]) return false;
    const int kind = MarkerKind((*editor.level)(SInt16(cell % editor.level->sizeX),
                                                SInt16(cell / editor.level->sizeX), kStampsLayer));
    return kind < 0 || kind != MarkerKind(to);
}

// What the question adds about the parameters replacing `cells` drops; `by`
// names the answer that drops them where only one does.
std::string DroppedParamsText(const LevelEditor& editor, const std::vector<PiecePlacement>& cells, UInt16 to,
                              const char* by)
{
    const auto n = std::count_if(cells.begin(), cells.end(), [&](const PiecePlacement& p) {
        return p.layer == kStampsLayer && DropsParams(editor, p.cell, to);
    });
    if (n == 0) return "";
    return " The parameters of " + std::to_string(n) + (n == 1 ? " cell are" : " cells are") + " dropped" +
           by + ".";
}

// A piece's name as an alert's parameter text: Mac Roman, as alerts read it.
struct NameText
{
    Str255 text = {0};
    explicit NameText(const std::string& utf8) { UTF8ToPStr(utf8, text); }
    operator const unsigned char*() const { return text; }
};

// The found piece by its name, opening a sentence.
NameText FoundName(LevelEditor& editor, UInt16 piece)
{
    return NameText(Capitalized(PieceName(*editor.level, piece)));
}

} // namespace

std::vector<PiecePlacement> PlacementsOf(Level& level, UInt16 piece)
{
    std::vector<PiecePlacement> found;
    if (piece == 0) return found;
    const SInt32 cells = level.NumPieces();
    const SInt8 layers = level.NumLayers();
    for (SInt32 cell = 0; cell < cells; ++cell)
        for (SInt8 l = 0; l < layers; ++l)
            if (level.piece[UInt32(l)][UInt32(cell)] == piece) found.push_back({l, cell});
    return found;
}

void Menu_FindPiece()
{
    if (!levelEDIT || !levelEDIT->level) return;
    LevelEditor& editor = *levelEDIT;
    const UInt16 piece = PieceToFind(editor);
    Str255 levelName = {0};
    editor.level->GetName(levelName);
    if (piece == 0) {
        AlertDialog("There is no piece to find.",
                    "Choose a piece in the palette, or put the brush over a piece of the current layer.",
                    "OK");
        return;
    }
    editor.foundPiece = piece;
    editor.foundLayer = -1;
    editor.foundCell = -1;
    editor.foundTotal = 0;
    const std::vector<PiecePlacement> found = PlacementsOf(*editor.level, piece);
    if (found.empty()) {
        ParamText_(FoundName(editor, piece), levelName, PStr(""), PStr(""));
        AlertDialog("^0 is not placed in the level \"^1\".", "", "OK");
        return;
    }
    std::string perLayer;
    for (SInt8 l = 0; l < editor.level->NumLayers(); ++l) {
        const auto n =
            std::count_if(found.begin(), found.end(), [l](const PiecePlacement& p) { return p.layer == l; });
        if (n == 0) continue;
        perLayer += (perLayer.empty() ? "" : ", ") + LayerTitle(l) + " " + std::to_string(n);
    }
    const std::string total = std::to_string(found.size()) + (found.size() == 1 ? " time" : " times");
    ParamText_(FoundName(editor, piece), levelName, PStr(total.c_str()), PStr(perLayer.c_str()));
    AlertDialog("^0 is placed ^2 in the level \"^1\": ^3.",
                "Find Next and Find Previous bring each placement into view.", "OK");
    ShowPlacement(editor, found, 0);
}

std::vector<PiecePlacement> PlacementsToReplace(Level& level, UInt16 piece, ReplaceScope scope, SInt8 layer,
                                                const CellRect* within)
{
    std::vector<PiecePlacement> found = PlacementsOf(level, piece);
    if (scope == ReplaceScope::kCurrentLayer)
        std::erase_if(found, [layer](const PiecePlacement& p) { return p.layer != layer; });
    if (within && level.sizeX > 0)
        std::erase_if(found, [&](const PiecePlacement& p) {
            return !within->Holds(p.cell % level.sizeX, p.cell / level.sizeX);
        });
    return found;
}

void Menu_ReplacePiece()
{
    if (!levelEDIT || !levelEDIT->level) return;
    LevelEditor& editor = *levelEDIT;
    Level* level = editor.level;
    const UInt16 from = editor.foundPiece;
    if (from == 0) {
        AlertDialog("There is no piece to replace.", "Find Piece chooses the piece Replace Piece replaces.",
                    "OK");
        return;
    }
    const long to = editor.pieceBuff.Size() > 0 ? editor.pieceBuff[0] : 0;
    const SInt8 layer = editor.layer;
    const std::string layerName = LayerTitle(layer);
    if (to <= 0 || level->propTable[UInt16(to)] == 0) {
        AlertDialog("The brush's first piece cannot replace a piece.",
                    "Choose a piece that is drawn in the palette first.", "OK");
        return;
    }
    Str255 levelName = {0};
    level->GetName(levelName);
    // A selection made in the window bounds both scopes.
    const CellRect* within = editor.selection.Empty() ? nullptr : &editor.selection;
    const std::vector<PiecePlacement> everywhere =
        PlacementsToReplace(*level, from, ReplaceScope::kEveryLayer, layer, within);
    const std::vector<PiecePlacement> here =
        PlacementsToReplace(*level, from, ReplaceScope::kCurrentLayer, layer, within);
    if (everywhere.empty()) {
        ParamText_(FoundName(editor, from), levelName, PStr(""), PStr(""));
        if (within)
            AlertDialog("^0 is not placed inside the selection.",
                        "Escape drops the selection, so that Replace Piece looks in the whole level.", "OK");
        else
            AlertDialog("^0 is not placed in the level \"^1\".", "", "OK");
        return;
    }
    auto cellsText = [](size_t n) { return std::to_string(n) + (n == 1 ? " cell" : " cells"); };
    // A scope is offered where the new piece belongs to the layer it lands on
    // (on every layer: the old piece's own) and no layer it changes is locked.
    auto lockedAmong = [&](const std::vector<PiecePlacement>& cells) -> SInt8 {
        for (const PiecePlacement& p : cells)
            if ((editor.lockedLayers >> p.layer) & 1) return p.layer;
        return -1;
    };
    const SInt8 toLayer = editor.LayerOfPiece(UInt16(to));
    const bool elsewhere = everywhere.size() > here.size();
    const bool hereFits = !here.empty() && toLayer == layer && lockedAmong(here) < 0;
    const bool everyFits = elsewhere && toLayer == editor.LayerOfPiece(from) && lockedAmong(everywhere) < 0;
    if (!hereFits && !everyFits) {
        // Said for the current layer where the piece lies on it.
        const std::vector<PiecePlacement>& cells = here.empty() ? everywhere : here;
        const SInt8 home = here.empty() ? editor.LayerOfPiece(from) : layer;
        if (toLayer != home) {
            ParamText_(FoundName(editor, UInt16(to)), PStr(LayerTitle(home).c_str()), PStr(""), PStr(""));
            AlertDialog("^0 is not a piece of the ^1 layer, so it cannot replace pieces there.", "", "OK");
        } else {
            editor.RefusedByLock("Replace Piece", lockedAmong(cells));
        }
        return;
    }
    // The question: the current layer's placements by Replace, every layer's
    // by Every Layer.
    std::string where = hereFits ? cellsText(here.size()) + " of the " + layerName + " layer" : "";
    if (everyFits) where += (hereFits ? ", or in " : "") + cellsText(everywhere.size()) + " of every layer";
    if (within) where += ", inside the selection";
    // Every layer's cells hold the current layer's: its drops are the most.
    const bool onlyEvery = hereFits && everyFits && layer != kStampsLayer;
    const std::string dropped = DroppedParamsText(editor, everyFits ? everywhere : here, UInt16(to),
                                                  onlyEvery ? " by Every Layer" : "");
    ParamText_(NameText(PieceName(*level, from)), NameText(PieceName(*level, UInt16(to))),
               PStr((where + ".").c_str()), PStr(dropped.c_str()));
    dlogPARAMS.SetOKString(hereFits ? "Replace" : "Every Layer");
    if (hereFits && everyFits) CopyCString("Every Layer", dlogPARAMS.thirdTitle);
    const OSType answer = ConfirmDialog("Replace ^0 with ^1 in ^2^3", hereFits && everyFits ? 1 : 0);
    if (answer != FourCC("ok  ") && answer != FourCC("dont")) return;
    const ReplaceScope scope =
        answer == FourCC("ok  ") && hereFits ? ReplaceScope::kCurrentLayer : ReplaceScope::kEveryLayer;
    const std::vector<PiecePlacement>& cells = scope == ReplaceScope::kCurrentLayer ? here : everywhere;
    {
        LevelStepScope step(&editor, "Replace Piece");
        for (const PiecePlacement& p : cells) {
            if (p.layer == kStampsLayer && DropsParams(editor, p.cell, UInt16(to))) ClearPlistTags(p.cell);
            SetLevelCell(&editor, p.layer, p.cell, UInt16(to));
        }
        editor.Redraw();
        // Inside the step: a change marked outside one ends the history.
        editor.LevelChanged();
    }
    const std::string count = cellsText(cells.size());
    ParamText_(PStr(count.c_str()), FoundName(editor, UInt16(to)), NameText(PieceName(*level, from)),
               PStr(""));
    AlertDialog("Replace Piece changed ^0.",
                "^1 now stands where ^2 stood; Undo Replace Piece puts them back.", "OK");
}

void Menu_FindNext(int step)
{
    if (!levelEDIT || !levelEDIT->level) return;
    LevelEditor& editor = *levelEDIT;
    // Until a piece is found, Find Next visits the cells a merge left in conflict.
    if (editor.foundPiece == 0 && !editor.conflicts.empty()) {
        std::vector<PiecePlacement> cells;
        for (const ConflictCell& c : editor.conflicts)
            cells.push_back({SInt8(c.layer), c.row * editor.level->sizeX + c.column});
        ShowPlacement(editor, cells, NextPlacement(cells, {editor.foundLayer, editor.foundCell}, step));
        return;
    }
    if (editor.foundPiece == 0) {
        Menu_FindPiece();
        return;
    }
    const std::vector<PiecePlacement> found = PlacementsOf(*editor.level, editor.foundPiece);
    if (found.empty()) {
        editor.foundTotal = 0;
        Str255 levelName = {0};
        editor.level->GetName(levelName);
        ParamText_(FoundName(editor, editor.foundPiece), levelName, PStr(""), PStr(""));
        AlertDialog("^0 is not placed in the level \"^1\".", "", "OK");
        return;
    }
    ShowPlacement(editor, found, NextPlacement(found, {editor.foundLayer, editor.foundCell}, step));
}
