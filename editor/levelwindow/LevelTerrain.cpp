/*
 * Paints terrain into a level by the marks that say which terrain lies where on a set's pieces.
 * TerrainsOf reads a set's marks on first use, holds them by folder and set name, and reads them
 * again when the file changed on disk. Edits change the held marks first, and SaveSetTerrains then
 * writes them out. PaintTerrain goes through its refusals before it opens a step, then lets a
 * TerrainPainter choose the pieces. Cells that took only a nearest match are listed in the editor,
 * to be framed and told of, until ForgetNearestCells clears the list.
 */
#include "LevelTerrain.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelFill.h"
#include "LevelHistory.h"
#include "LevelView.h"
#include "MenuTable.h"
#include "PieceParams.h"
#include "StrokePath.h"
#include "NQ_Dialogs.h"
#include "NQ_EventHandler.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Report.h"
#include "NQ_Windows.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Window.h"

bool terrainTOOL = false;
// Counts from 1, so terrain n is terrains[n - 1]. The one choice serves every set and can exceed
// the current set's count; the code that uses it then falls back to the first terrain.
UInt8 terrainCHOSEN = 1;

namespace {

// What is held for one set. The default, read still false, means the file was never looked at,
// which is not the same as a set with no marks.
struct HeldTerrains
{
    TerrainSet marks;
    bool read = false;
    // The file did not read: it stays until marks are saved over it.
    bool damaged = false;
};
// By the set's folder and name.
std::map<std::string, HeldTerrains> heldTERRAINS;

std::string SetName(PieceSet* set)
{
    // The name is a Pascal string: its first byte is the length and the text starts at the second,
    // with no closing zero to rely on.
    return std::string(reinterpret_cast<const char*>(set->name) + 1, set->name[0]);
}

// The marks held of a set are found by its folder and name.
std::string HeldKey(PieceSet* set, const std::string& folder)
{
    return folder + "/" + SetName(set);
}

// Whether another program (a pull, a checkout) wrote or removed the set's
// marks file since this one last read or saved it.
bool ChangedOnDisk(PieceSet* set, const std::string& folder)
{
    std::string path;
    if (!JoinPathName(folder, TerrainsFileName(SetName(set)).c_str(), &path)) return false;
    FileSeen seen;
    // A file never seen counts as changed only if it exists now; a set that had no marks file and
    // still has none is unchanged.
    if (!LastSeenOf(path, &seen)) return access(path.c_str(), F_OK) == 0;
    return !StillAsSeen(path, seen);
}

// Both texts may hold ^0, so the caller sets the name with ParamText_ just before.
void Say(const std::string& message, const std::string& info)
{
    AlertDialog(message.c_str(), info.c_str(), "OK");
}

bool Erasing(const LevelEditor& editor)
{
    return TerrainErases(editor);
}

// What in a set's marks does not match the set, said as the marks are read:
// nothing else would say why those marks paint nothing. The marks are kept.
// Marks of pieces past the set's last are no fault here: a set made smaller
// keeps them for when it grows again, and the Terrain tool says so when they
// are all it has.
void SayFaults(PieceSet* set, const std::vector<TerrainSet::Fault>& all)
{
    using K = TerrainSet::FaultKind;
    std::vector<TerrainSet::Fault> faults;
    for (const TerrainSet::Fault& f : all)
        if (f.kind != K::kPastTheSet) faults.push_back(f);
    if (faults.empty()) return;
    std::string which;
    // Indexed by the fault's kind, so the kinds that pass the filter above must have values below
    // 3; a new kind needs a larger array.
    bool named[3] = {false, false, false};
    // Every fault marks its kind, but only the first three are spelled out. Five faults give three
    // texts parted by semicolons and then "; and 2 more", while the advice below still covers all
    // five.
    for (size_t i = 0; i < faults.size(); ++i) {
        named[size_t(faults[i].kind)] = true;
        if (i < 3) which += (i ? "; " : "") + faults[i].text;
    }
    if (faults.size() > 3) which += "; and " + std::to_string(faults.size() - 3) + " more";
    std::string ways;
    if (named[size_t(K::kNamedTwice)])
        ways += " Rename one of the two in Piece Sets > Tools > Terrains and save.";
    if (named[size_t(K::kUnnamedTerrain)])
        ways +=
            " Add the terrain the marks name in Piece Sets > Tools > Terrains, or mark those pieces again.";
    // Whole, however many: longer than an alert's Mac Roman text holds.
    AlertDialogUTF8(
        "The terrain marks of the piece set \"" + MacRomanToUTF8(SetName(set)) +
            "\" do not all match the set; the rest were read.",
        "Its file \"" + MacRomanToUTF8(TerrainsFileName(SetName(set))) + "\": " + which + "." + ways, "OK");
}

// Whether the Terrain tool can place no piece of the set's marks: true after
// saying why and what to do.
bool RefusedUnpaintable(LevelEditor& editor, PieceSet* set, const TerrainSet& marks)
{
    const std::string folder = SetFolderOf(editor, set);
    // Looked up with find, not [], so that asking makes no empty entry for a set whose marks were
    // never read.
    const auto held = heldTERRAINS.find(HeldKey(set, folder));
    const TerrainsPaintable why = WhyTerrainsUnpaintable(marks, *editor.level, *set);
    using W = TerrainsUnpaintable;
    // Marks that can paint pass here even while the damaged flag is set; the flag only chooses the
    // wording once painting is refused.
    if (why.why == W::kPaintable) return false;
    const std::string file = "\"" + MacRomanToUTF8(TerrainsFileName(SetName(set))) + "\"";
    const std::string piece = std::to_string(why.piece);
    ParamText_(set->name, PStr(""), PStr(""), PStr(""));
    // Asked before the empty case: a file that did not read would otherwise be told of as a set
    // that has no marks yet.
    if (held != heldTERRAINS.end() && held->second.damaged)
        Say("The terrain marks of the piece set \"^0\" did not read, so the Terrain tool has none to paint "
            "with.",
            "Mend its file " + file +
                " by hand, or mark the set again in Piece Sets > Tools > Terrains and "
                "save over it.");
    else if (why.why == W::kNoTerrains && marks.Empty())
        Say("The piece set \"^0\" has no terrain marks yet.",
            "Name its terrains and mark its pieces in Piece Sets > Tools > Terrains.");
    else if (why.why == W::kNoTerrains)
        Say("The terrain marks of the piece set \"^0\" name no terrain.",
            "Name a terrain in Piece Sets > Tools > Terrains (type it in the Name field, then Add) and mark "
            "the pieces with it.");
    else if (why.why == W::kNoMarks)
        Say("The piece set \"^0\" names terrains but marks none of its pieces.",
            "Mark its pieces in Piece Sets > Tools > Terrains: click a corner, an edge or the middle of a "
            "piece.");
    else if (why.why == W::kPastTheSet)
        Say("The terrain marks of the piece set \"^0\" mark only pieces past its last: piece " + piece +
                " and on, where the set has " + std::to_string(set->numPieces) + " pieces.",
            "They may be another set's, or the set's own before it lost pieces. Mark its own pieces in "
            "Piece Sets > Tools > Terrains.");
    else if (why.why == W::kNumberedZero)
        Say("The only piece the piece set \"^0\" marks is its first, numbered 0, which no cell can hold.",
            "Mark its other pieces in Piece Sets > Tools > Terrains.");
    else
        Say("No piece the piece set \"^0\" marks can be placed: " +
                std::string(why.count == 1 ? "the marked piece " + piece + " has"
                                           : "its " + std::to_string(why.count) + " marked pieces (piece " +
                                                 piece + " the first) have") +
                " draw property 0, which the stamp and the Terrain tool never place.",
            "Pick them in the palette and give them a draw property in Piece Sets > Tools > Set Property; a "
            "new set's pieces have none until given one.");
    return true;
}

} // namespace

// The editor may be null: the tool is still turned over and its menu item marked, and only the
// reading of the marks is left out.
void Menu_TerrainTool(LevelEditor* editor)
{
    terrainTOOL = !terrainTOOL;
    SetMarkItems(kLayerMenuID, MenuMark::kTerrainTool, terrainTOOL ? 0 : -1);
    // The set's marks held, so that the frame shows the terrain's colour.
    if (PieceSet* set = terrainTOOL && editor && editor->level ? CurrentSetOf(*editor) : nullptr)
        TerrainsOf(set, SetFolderOf(*editor, set));
}

bool TerrainErases(const LevelEditor& editor)
{
    // Only the eraser the designer chose: a brush a layer's choice or a set's
    // emptied still paints the terrain chosen.
    return editor.eraserChosen && editor.BrushErases();
}

bool PaintsTerrain(const LevelEditor& editor)
{
    return terrainTOOL && editor.tool == 0;
}

// Looks only at marks already held and never reads the file, so no alert can come up from here. It
// gives false, with the colour untouched, while erasing or when no terrain is held.
bool TerrainFrameColour(LevelEditor& editor, RGBColor* colour)
{
    PieceSet* set = CurrentSetOf(editor);
    if (!set || Erasing(editor)) return false;
    const auto held = heldTERRAINS.find(HeldKey(set, SetFolderOf(editor, set)));
    if (held == heldTERRAINS.end() || !held->second.read) return false;
    const std::vector<TerrainKind>& terrains = held->second.marks.terrains;
    if (terrains.empty()) return false;
    // A choice past the set's terrains shows the first one, as PaintTerrain would paint it, but
    // the choice itself is not changed here. The 8-bit parts are widened by 257, so that 255
    // becomes 65535 and 0 stays 0.
    const TerrainKind& k =
        terrains[terrainCHOSEN >= 1 && terrainCHOSEN <= terrains.size() ? terrainCHOSEN - 1 : 0];
    *colour = RGBColor{UInt16(k.red * 257), UInt16(k.green * 257), UInt16(k.blue * 257)};
    return true;
}

void Menu_NextTerrain(LevelEditor* editor)
{
    if (!editor) return;
    PieceSet* set = CurrentSetOf(*editor);
    if (!set) {
        editor->SayRefused("This level has no piece set loaded to take a terrain from: add one with Piece "
                           "Sets > Configure Piece Sets.");
        return;
    }
    TerrainSet* marks = TerrainsOf(set, SetFolderOf(*editor, set));
    if (!marks || marks->terrains.empty()) {
        editor->SayRefused("The piece set \"" + MacRomanToUTF8(SetName(set)) +
                           "\" has no terrain to choose yet: make one in Piece Sets > Tools > Terrains.");
        return;
    }
    // With three terrains the choice goes 1, 2, 3 and back to 1; a choice of 5 left from a larger
    // set also goes to 1.
    terrainCHOSEN = UInt8(terrainCHOSEN >= marks->terrains.size() ? 1 : terrainCHOSEN + 1);
    // Menu_TerrainTool turns the tool over, so it is called only when the tool is off; otherwise
    // choosing the next terrain would switch it off.
    if (!terrainTOOL) Menu_TerrainTool(editor);
}

// Null without a level or with curPset outside the level's sets, so callers test the result before
// they use it.
PieceSet* CurrentSetOf(LevelEditor& editor)
{
    Level* level = editor.level;
    if (!level || editor.curPset < 0 || editor.curPset >= level->numPieceSets) return nullptr;
    return level->pset[UInt32(editor.curPset)];
}

// The set must not be null and the editor must have a level. The folder is part of the key the
// marks are held by, so a built-in and a custom set of one name stay apart when their folders
// differ.
std::string SetFolderOf(LevelEditor& editor, PieceSet* set)
{
    return set->builtIn ? editor.level->basePieceSetsFolder : editor.level->customPieceSetsFolder;
}

// The pointer leads into the held entry, so changes made through it are seen by every later
// caller. It stays good as other sets are added, since a map does not move its entries, but not
// past ForgetTerrains.
TerrainSet* TerrainsOf(PieceSet* set, const std::string& folder)
{
    if (!set) return nullptr;
    HeldTerrains& held = heldTERRAINS[HeldKey(set, folder)];
    if (!held.read || ChangedOnDisk(set, folder)) {
        // Set before the load, so a failed load counts as read too: after it, only what
        // ChangedOnDisk takes for a change brings another load and another alert.
        held.read = true;
        held.damaged = false;
        std::string fault;
        if (LoadTerrains(folder, SetName(set), &held.marks, &fault) != 0) {
            held.damaged = true;
            ParamText_(set->name, PStr(""), PStr(""), PStr(""));
            Say("The terrain marks of the piece set \"^0\" could not be read, so it has no terrains.",
                "Its file \"" + MacRomanToUTF8(TerrainsFileName(SetName(set))) + "\": " + fault +
                    ". The file is left as it is.");
        } else {
            SayFaults(set, held.marks.FaultList(set->numPieces));
        }
    }
    return &held.marks;
}

void ForgetTerrains()
{
    // Drops marks not yet saved as well, and ends every pointer TerrainsOf gave out; the next use
    // reads the files anew.
    heldTERRAINS.clear();
}

// True when the marks were written or when there was nothing to write over a damaged file. False
// has been explained by an alert, except for a null set, or when the caller passes `declined` and
// finds it true.
bool SaveSetTerrains(PieceSet* set, const std::string& folder, bool* declined)
{
    if (declined) *declined = false;
    if (!set) return false;
    HeldTerrains& held = heldTERRAINS[HeldKey(set, folder)];
    // A set not read yet is read first, so that the empty marks of a new entry are not saved over
    // a file that has some.
    if (!held.read) TerrainsOf(set, folder);
    const TerrainSet* marks = &held.marks;
    // No marks to put in place of a file that did not read: an empty set
    // would remove it, and with it what a designer may still mend by hand.
    if (held.damaged && marks->Empty()) return true;
    // Nor in place of one another program wrote since it was read (a save
    // over it asks first; a removal cannot).
    if (marks->Empty() && ChangedOnDisk(set, folder)) {
        ParamText_(set->name, PStr(""), PStr(""), PStr(""));
        Say("The terrain marks of the piece set \"^0\" were changed on disk since they were read, so their "
            "file was left as it is.",
            "Open the Terrains window again to see them.");
        return false;
    }
    if (SaveTerrains(folder, SetName(set), *marks) == 0) {
        // The file now holds what is in memory, so the earlier failed read no longer matters.
        held.damaged = false;
        // A file removed is no longer one this program saw.
        std::string path;
        if (marks->Empty() && JoinPathName(folder, TerrainsFileName(SetName(set)).c_str(), &path))
            ForgetFileState(path);
        return true;
    }
    // Copied at once, because the calls that build and show the alert may change errno before it
    // is used.
    const int error = errno;
    // Replacing another program's file was declined: no failure of the disk.
    if (error == ECANCELED && declined) {
        *declined = true;
        return false;
    }
    ParamText_(set->name, PStr(""), PStr(""), PStr(""));
    if (error == ECANCELED) {
        Say("The terrain marks of the piece set \"^0\" were not saved: you chose to keep the file another "
            "program changed.",
            "The marks on disk are that program's. Open the Terrains window to see them.");
        return false;
    }
    Say("The terrain marks of the piece set \"^0\" could not be saved.", FileErrorText(error) + ".");
    return false;
}

// Renumbers the marks after a set's width changed. Going from 4 columns to 6, piece 9 (column 1,
// row 2) becomes 2 * 6 + 1 = 13; marks whose column or row no longer exists are dropped.
bool MoveTerrainMarks(PieceSet* set, const std::string& folder, SInt32 oldColumns, SInt32 columns,
                      SInt32 rows)
{
    TerrainSet* marks = TerrainsOf(set, folder);
    if (!marks || marks->marks.empty() || oldColumns <= 0) return true;
    // A piece's place in its set is its row times the columns plus its column.
    std::map<UInt16, PieceMarks> moved;
    // Built in a second map, because a new number can be the old number of a piece still to come:
    // from 4 columns to 6, piece 4 goes to 6 while the old 6 has yet to go to 8.
    for (const auto& [piece, m] : marks->marks) {
        const SInt32 column = piece % oldColumns, row = piece / oldColumns;
        if (column < columns && row < rows) moved[UInt16(row * columns + column)] = m;
    }
    marks->marks = std::move(moved);
    return SaveSetTerrains(set, folder);
}

// Marks follow pasted pieces: from[i] gives its marks to to[i], and the places in `cleared` lose
// theirs. All is worked out on a copy, and the destination is saved before another source set is
// touched.
bool MoveMarksOfPastedPieces(PieceSet* source, const std::string& sourceFolder,
                             const std::vector<UInt16>& from, const std::vector<UInt16>& cleared,
                             PieceSet* dest, const std::string& destFolder, const std::vector<UInt16>& to)
{
    TerrainSet* marks = TerrainsOf(dest, destFolder);
    if (!marks) return true;
    const bool same = source == dest && sourceFolder == destFolder;
    // The source's marks as they were before any of them moved.
    TerrainSet was;
    if (source)
        if (const TerrainSet* s = TerrainsOf(source, sourceFolder)) was = *s;
    TerrainSet result = *marks;
    // Both kinds of place are emptied before any mark is written, so a place that is cleared and
    // also pasted on keeps its new marks. A pasted piece without marks leaves its place unmarked.
    if (same)
        for (UInt16 k : cleared)
            result.marks.erase(k);
    for (UInt16 k : to)
        result.marks.erase(k);
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) {
        const auto found = was.marks.find(from[i]);
        if (found == was.marks.end()) continue;
        PieceMarks m = found->second;
        bool kept = true;
        for (UInt8& v : m.at) {
            // Within one set the terrain numbers already agree. Between sets, any and empty are
            // kept as they are, and the other values are numbers into the source's own list.
            if (same || v == kTerrainAny || v == kTerrainEmpty) continue;
            // A terrain the source does not name says nothing there.
            if (v > was.terrains.size()) {
                v = kTerrainAny;
                continue;
            }
            const TerrainKind& kind = was.terrains[v - 1u];
            // Terrains are matched by name, not by number. Terrain 2 of the source becomes 1 if
            // the destination's first has the same name; if none of its three has it, the terrain
            // is added as number 4.
            auto at = std::find_if(result.terrains.begin(), result.terrains.end(),
                                   [&](const TerrainKind& k) { return k.name == kind.name; });
            if (at == result.terrains.end()) {
                // With the destination's list full, this piece gets no marks at all rather than
                // some of them; the pieces after it are still tried.
                if (result.terrains.size() >= kMaxTerrains) {
                    kept = false;
                    break;
                }
                result.terrains.push_back(kind);
                at = result.terrains.end() - 1;
            }
            v = UInt8(at - result.terrains.begin() + 1);
        }
        if (kept) result.SetMarks(to[i], m);
    }
    if (!(result == *marks)) {
        *marks = result;
        // On a failed save the source keeps its marks, since they are dropped only in the last
        // line. Within one set they were already cleared above, so nothing is left to drop.
        if (!SaveSetTerrains(dest, destFolder)) return false;
    }
    return !source || same || DropTerrainMarks(source, sourceFolder, cleared);
}

bool DropTerrainMarks(PieceSet* set, const std::string& folder, const std::vector<UInt16>& places)
{
    TerrainSet* marks = TerrainsOf(set, folder);
    bool changed = false;
    // The erase stands before `|| changed`, so it runs for every place; the other way round, the
    // first hit would skip the rest.
    for (UInt16 k : places)
        changed = (marks && marks->marks.erase(k) > 0) || changed;
    return !changed || SaveSetTerrains(set, folder);
}

// False means refused. True also covers a paint that altered nothing, which is why `changed` is a
// separate answer; it is only ever set to true here, so the caller starts it at false.
bool PaintTerrain(LevelEditor* editor, const std::vector<SInt32>& cells, const char* stepName, bool* changed)
{
    if (!editor || !editor->level || editor->layer < 0 || editor->layer >= editor->level->NumLayers())
        return false;
    const bool erasing = Erasing(*editor);
    if (editor->RefusedByLock(erasing ? "the Terrain tool's eraser" : "the Terrain tool")) return false;
    PieceSet* set = CurrentSetOf(*editor);
    TerrainSet* marks = set ? TerrainsOf(set, SetFolderOf(*editor, set)) : nullptr;
    if (!set) {
        Say("The level has no piece set to paint with.",
            "Add a piece set to the level in Piece Sets > Configure Piece Sets, then mark its pieces.");
        return false;
    }
    if (!marks || RefusedUnpaintable(*editor, set, *marks)) return false;
    if (terrainCHOSEN > marks->terrains.size()) terrainCHOSEN = 1;
    Level* level = editor->level;
    const SInt8 layer = editor->layer;
    // Opened only after every refusal, so a refused paint begins no step, and all the cells set
    // below belong to this one.
    LevelStepScope step(editor, stepName);
    editor->history.ExpectCells(cells.size() * 2);
    TerrainPainter painter(*level, layer, *set, *marks);
    CellRect box;
    bool anyChange = false, framed = false;
    painter.Paint(
        cells, erasing ? kTerrainEmpty : terrainCHOSEN,
        [&](SInt16 x, SInt16 y, UInt16 piece) {
            const SInt32 cell = SInt32(y) * level->sizeX + x;
            // Parameters belong to the piece being replaced, so they are cleared before the new
            // piece is set. The size test comes first because the cell may lie past the end of
            // hasParams.
            if (layer == 8 && UInt32(cell) < editor->hasParams.Size() && editor->hasParams[UInt32(cell)])
                ClearPlistTags(cell);
            SetLevelCell(editor, layer, cell, piece);
            box = box.Joined(CellRect{x, y, x + 1, y + 1});
            anyChange = true;
        },
        [&](SInt16 x, SInt16 y) {
            const SInt32 cell = SInt32(y) * level->sizeX + x;
            const LevelEditor::NearestCell placed{cell, layer, level->piece[UInt32(layer)][UInt32(cell)]};
            std::vector<LevelEditor::NearestCell>& nearest = editor->nearestCells;
            // The list stays sorted by cell with one entry for each. With 5 and 9 listed, 7 goes
            // in between them, and a second 9 replaces the first. SayNearestCells relies on this
            // order.
            const auto at =
                std::lower_bound(nearest.begin(), nearest.end(), cell,
                                 [](const LevelEditor::NearestCell& c, SInt32 k) { return c.cell < k; });
            if (at != nearest.end() && at->cell == cell)
                *at = placed;
            else
                nearest.insert(at, placed);
            box = box.Joined(CellRect{x, y, x + 1, y + 1});
            framed = true;
        });
    if (!anyChange && !framed) return true;
    if (changed) *changed = true;
    editor->DrawCells(box);
    // Cells that were only framed are redrawn above, but the level counts as changed only when a
    // piece was set.
    if (anyChange) editor->LevelChanged();
    return true;
}

void ForgetNearestCells(LevelEditor& editor)
{
    if (editor.nearestCells.empty()) return;
    const SInt32 width = editor.level->sizeX;
    CellRect box;
    // A cell number is split by the level's width: in a level 100 cells wide, cell 205 is column
    // 5, row 2. The box covers all listed cells and so may take in many between them.
    for (const LevelEditor::NearestCell& c : editor.nearestCells)
        box = box.Joined(CellRect{c.cell % width, c.cell / width, c.cell % width + 1, c.cell / width + 1});
    // Emptied before the redraw, so that the cells are drawn with no nearest entries left; the box
    // was worked out first because it needs them.
    editor.nearestCells.clear();
    editor.DrawCells(box);
}

void SayNearestCells(LevelEditor& editor)
{
    const std::vector<LevelEditor::NearestCell>& cells = editor.nearestCells;
    if (cells.empty()) return;
    // The list is sorted, so its front is the topmost cell and the leftmost of that row; the
    // notice names it and only counts the others.
    const SInt32 first = cells.front().cell, width = editor.level->sizeX;
    const std::string at = std::to_string(first % width) + "," + std::to_string(first / width);
    editor.notice = cells.size() == 1 ? "No piece of the set matches at " + at + ": the nearest was placed."
                                      : "No piece of the set matches at " + at + " and " +
                                            std::to_string(cells.size() - 1) +
                                            (cells.size() == 2 ? " other cell" : " other cells") +
                                            ": the nearest was placed, each framed.";
    editor.noticeShown = false;
}

// The reason given fits painting only, so an erase that changed nothing passes none.
void SayTerrainChangedNothing(LevelEditor& editor, const char* what)
{
    editor.SayNothingChanged(what, Erasing(editor) ? nullptr : "the cells held the terrain already.");
}

bool TerrainFill(LevelEditor* editor, const std::vector<SInt32>& cells, const char* what)
{
    // Frames of an earlier paint go first, so the notice at the end counts only this fill's cells.
    if (editor && editor->level) ForgetNearestCells(*editor);
    bool changed = false;
    const bool done = PaintTerrain(editor, cells, "Fill", &changed);
    // A true result means the editor was not null. A framed cell also counts as changed, so when
    // this message is given the list is empty and SayNearestCells adds nothing to it.
    if (done && !changed) SayTerrainChangedNothing(*editor, what);
    if (done) SayNearestCells(*editor);
    return done;
}
