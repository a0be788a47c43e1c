// The Terrain tool: a press of the stamp tool that paints a terrain of the
// current piece set instead of the brush. The cells under the stroke take the
// terrain and every cell they touch gets the set's piece whose marks match;
// with the eraser the designer chose (E) the stroke takes the terrain away;
// a brush emptied any other way paints the terrain chosen. Box Fill and
// Flood Fill fill with the terrain. Each stroke or fill is one step.
#pragma once

#include "NQ_Terrains.h"
#include "NQ_Types.h"

#include <string>
#include <vector>

class LevelEditor;
class PieceSet;

// Whether a press of the stamp tool paints terrain.
extern bool terrainTOOL;
// The terrain it paints (1 for the set's first).
extern UInt8 terrainCHOSEN;

// Layer > Terrain Tool: on, or off again. The menu's mark follows; the
// editor's current set's marks are read for its brush frame.
void Menu_TerrainTool(LevelEditor* editor);
// Whether the Terrain tool's press erases: the eraser chosen (E) and still in the brush.
bool TerrainErases(const LevelEditor& editor);
// Whether a press in the level window paints terrain: the stamp tool with the Terrain tool on.
bool PaintsTerrain(const LevelEditor& editor);
// The colour of the terrain a press paints, from the marks the editor holds
// for its current set (never read here): false when the press erases, or no
// terrain is held.
bool TerrainFrameColour(LevelEditor& editor, RGBColor* colour);
// Layer > Next Terrain: the current set's next terrain (the tool chosen too).
void Menu_NextTerrain(LevelEditor* editor);

// The marks of a set as the editor holds them, read from beside the set the
// first time (a damaged file is said once and holds no marks); null without a set.
TerrainSet* TerrainsOf(PieceSet* set, const std::string& folder);
// The folder the set of a level's slot lies in.
std::string SetFolderOf(LevelEditor& editor, PieceSet* set);
// The current set of the editor, or null.
PieceSet* CurrentSetOf(LevelEditor& editor);
// The marks read again from their files at the next use (a set renamed, deleted or marked).
void ForgetTerrains();
// Writes a set's marks beside it: false after saying why. A file another
// program changed since it was read is replaced only when the designer says
// so; when the designer keeps that program's file, gives false with
// `*declined` set and says nothing when `declined` is given (its caller
// says what becomes of the marks), else says so.
bool SaveSetTerrains(PieceSet* set, const std::string& folder, bool* declined = nullptr);
// After a set's grid of `oldColumns` columns was resized to `columns` x
// `rows`: each piece's marks moved to the piece's place in the new grid,
// those of a piece cut away dropped, and written beside the set. False after saying why.
bool MoveTerrainMarks(PieceSet* set, const std::string& folder, SInt32 oldColumns, SInt32 columns,
                      SInt32 rows);
// The marks of the set's pieces at `places` dropped (their art wiped) and
// the rest written beside the set: false after saying why.
bool DropTerrainMarks(PieceSet* set, const std::string& folder, const std::vector<UInt16>& places);
// After Paste Pieces moved the pieces at the places `from` of `source` (a set
// of the open levels file; null for pieces of another's) to the places `to`
// of `dest`: their marks go with them (into another set with their terrains,
// matched by name, a terrain the set lacks added to it), the marks of the
// pieces pasted over go, and so do those of the source's pieces cleared
// (`cleared`). Written beside the sets: false after saying why.
bool MoveMarksOfPastedPieces(PieceSet* source, const std::string& sourceFolder,
                             const std::vector<UInt16>& from, const std::vector<UInt16>& cleared,
                             PieceSet* dest, const std::string& destFolder, const std::vector<UInt16>& to);

// The terrain painted over the cells (x + y * width) of the current layer as
// one step named `stepName`: false, after saying why, when refused (a locked
// layer, a set without terrains). `changed`, if given, is set when a cell
// changed or was framed as matching no piece.
bool PaintTerrain(LevelEditor* editor, const std::vector<SInt32>& cells, const char* stepName,
                  bool* changed = nullptr);
// Box Fill's and Flood Fill's cells painted with the terrain, as one step "Fill";
// a fill that changes nothing says so, named `what` ("Box Fill").
bool TerrainFill(LevelEditor* editor, const std::vector<SInt32>& cells, const char* what);
// The frames of the last stroke's or fill's nearest pieces taken away, as a
// new stroke or fill begins.
void ForgetNearestCells(LevelEditor& editor);
// The cells the last stroke or fill could not match: first in the status
// strip, where a reader hears it, until the next press or key.
void SayNearestCells(LevelEditor& editor);
// A beep and the notice for a terrain stroke or fill (`what`) that changed no cell.
void SayTerrainChangedNothing(LevelEditor& editor, const char* what);
