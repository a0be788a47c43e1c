// The list of the places a merge of a level left in conflict: written beside
// the level file by the levels' merge for git (tools/), read by the editor,
// which marks the places until the level is saved.
#pragma once

#include "NQ_Types.h"

#include <string>
#include <vector>

// The list's file name is the level file's with this ending, which no level has.
extern const char kConflictListSuffix[]; // ".conflicts"
// Its first line: a file that begins with it is the merge's own list, which a
// later merge or a save of the level may remove.
extern const char kConflictListMarker[];

// A layer as the editor's Layer menu names it: "Scenery", ... "Stamps";
// "layer 12" past the game's nine.
std::string LevelLayerName(int layer);

// A cell of a layer the list names.
struct ConflictCell
{
    SInt16 layer;
    SInt32 column, row;
    bool operator==(const ConflictCell&) const = default;
};

// The cells of a list's text, from its lines "<layer> at <column>,<row>:
// ..." in their order; its other lines (parameters, fields) name no cell of
// a layer. False, and no cell, for a text that does not begin with the marker.
bool ReadConflictCells(const std::string& text, std::vector<ConflictCell>* cells);

// The places of a list's text that are not cells of a layer ("size", "piece
// sets", "sky map", "params at 4,4", a cell a resize cut away), each as its
// line names it before ": base", in their order; none for a text that does
// not begin with the marker.
std::vector<std::string> ReadConflictPlaces(const std::string& text);

// The piece ours holds at each cell the list's text names, as its line gives
// its number ("... (pieces 0, 798, 799)", or "..., ours 798, ..."), in the
// order of ReadConflictCells; -1 for a line that gives none (a protected
// level's list).
std::vector<long> ReadConflictOurs(const std::string& text);
