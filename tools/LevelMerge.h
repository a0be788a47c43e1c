// The three-way merge of a level for git: the changes two designers made to
// one level since their common version, put together cell by cell.
#pragma once

#include "NQ_LevelConflicts.h"

#include "NQ_Types.h"

#include <optional>
#include <string>
#include <vector>

class Level;
class PieceNames;

// A place both sides changed, each its own way: what and where ("Stamps at
// 12,8", "params at 12,8", "sky map", "side exit 2", "piece sets",
// "size"), and what the base, ours and theirs hold there.
struct LevelConflict
{
    LevelConflict(std::string where, std::string base, std::string ours, std::string theirs);
    // A cell's: the pieces base, ours and theirs hold there (none where a
    // side's grid has no such cell, or there is no base), their numbers the words.
    LevelConflict(std::string where, std::optional<UInt16> base, std::optional<UInt16> ours,
                  std::optional<UInt16> theirs);

    std::string where;
    std::string base, ours, theirs;
    bool cell = false;
    std::optional<UInt16> pieces[3];
};

// Puts into `ours` what `theirs` changed since `base`: each layer's pieces
// cell by cell, the Stamps cells' parameters by cell, the sky map, each exit,
// the piece sets and the size each as one field. A place both changed to
// different values is a conflict, and ours keeps its own there. A grid one
// side resized is found over the base's where its cells agree best (columns
// or rows added or cut at the left or top move the rest); the other side's
// changes move with it, and a change the resize cut away is a conflict, as is
// a resize both made differently (the merged grid is then ours'). Without a
// base (`base` null: both sides added the level) only what both hold alike
// merges, and every other place is a conflict. Gives the conflicts: the
// cells layer by layer and row by row, the cells cut away, the parameters by
// cell, then the other fields.
std::vector<LevelConflict> MergeLevels(Level* base, Level& ours, Level& theirs);

// The conflict list's name and marker are the engine's (NQ_LevelConflicts.h),
// which the editor reads it with.
// The list's text: the marker, a line of what it is, then a line per
// conflict, "<where>: base <b>, ours <o>, theirs <t>"; a cell's pieces named
// by `names` (null: "piece N"), their numbers after the words for the editor
// to read back ("Midground at 5,3: base empty, ours Moss, theirs Stone
// (pieces 0, 798, 799)"). The list of a protected level (`withheld`) names
// only the places, "<where>: base, ours and theirs withheld", and says how to
// read them under the password.
std::string ConflictListText(const std::string& levelPath, const std::vector<LevelConflict>& conflicts,
                             bool withheld = false, PieceNames* names = nullptr);
