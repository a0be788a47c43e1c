#include "ViewWords.h"

#include <utility>

#include "LevelEditor.h"
#include "LevelKeyboard.h"
#include "LevelRegion.h"
#include "LevelTerrain.h"
#include "LevelTool.h"
#include "LevelTools.h"
#include "LevelView.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Windows.h"
#include "RandomBrush.h"

namespace {

std::string CellWords(SInt32 column, SInt32 row)
{
    return std::to_string(column) + ", " + std::to_string(row);
}

// The cell the status tells of: the cursor's in keyboard mode, else the
// pointer's; false when none is shown or it lies outside the level. The
// cursor's cell is taken as it is: below a pixel a cell, a point would stand
// for several.
bool StatusCell(const LevelEditor& editor, const LevelView& view, bool cellShown, SInt32* column, SInt32* row)
{
    if (!cellShown) return false;
    if (view.keyboard) {
        *column = view.cursorColumn;
        *row = view.cursorRow;
    } else {
        const Point at = WindowMouse(editor.window);
        view.CellAt(at.h, at.v, column, row);
    }
    return *column >= 0 && *row >= 0 && *column < view.columns && *row < view.rows;
}

std::string SizeWords(SInt32 width, SInt32 height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// The tool a press takes, as the tool names itself (the stamp's and the
// Terrain tool's with their fill mode).
std::string ToolWords(const LevelEditor& editor)
{
    return ToolOf(editor).Words(editor);
}

// What a press (Space, in keyboard mode) does now: the tool, or the carried
// block it puts down.
std::string PressWords(const LevelEditor& editor)
{
    if (editor.carrying && editor.carriedBlock)
        return "carrying " + SizeWords(editor.carriedBlock->width, editor.carriedBlock->height) + " cells";
    // A press that erases is said before it: the stamp erases with a brush
    // that holds no piece (E chose the eraser, or the Layer menu emptied the
    // brush); the Terrain tool only with the eraser chosen.
    const bool erasing = editor.tool == 0 && editor.randomBrush.Empty() && editor.BrushErases() &&
                         (editor.eraserChosen || !terrainTOOL);
    // Space held paints as the arrows move the cursor, till it is let go.
    return "tool: " + ToolWords(editor) + (erasing ? ", erasing" : "") +
           (editor.stroke.ByKeys() ? ", Space held: the arrows paint" : "");
}

// The brush in words: its one piece, or its size and first piece; a random
// brush's choice with each piece's weight.
std::string BrushWords(const LevelEditor& editor)
{
    Level& level = *editor.level;
    const RandomBrush& random = editor.randomBrush;
    if (!random.Empty()) {
        std::string words = "a random choice of " + std::to_string(random.pieces.size()) + " pieces: ";
        for (size_t i = 0; i < random.pieces.size(); ++i) {
            const UInt16 piece = random.pieces[i];
            words += (i ? ", or " : "") + PieceWords(level, piece, PieceLayer(level, piece));
            if (random.weights[i] > 1) words += " (weight " + std::to_string(random.weights[i]) + ")";
        }
        return words;
    }
    if (editor.eraserChosen && editor.BrushErases()) return "eraser";
    const long first = editor.pieceBuff.Size() > 0 ? editor.pieceBuff[0] : 0;
    if (first <= 0 || first > 0xFFFF) return "empty";
    const UInt16 piece = UInt16(first);
    const std::string words = PieceWords(level, piece, PieceLayer(level, piece));
    if (editor.buffW <= 1 && editor.buffH <= 1) return words;
    return SizeWords(editor.buffW, editor.buffH) + " from " + words;
}

std::string EdgeWords(UInt8 edges)
{
    std::string sides;
    const std::pair<UInt8, const char*> names[] = {
        {kEdgeLeft, "left"}, {kEdgeRight, "right"}, {kEdgeTop, "top"}, {kEdgeBottom, "bottom"}};
    SInt32 count = 0;
    for (const auto& [bit, name] : names)
        if (edges & bit) sides += std::string(count++ ? " and " : "") + name;
    return "at the level's " + sides + (count > 1 ? " edges" : " edge");
}

} // namespace

std::string StatusLine(const LevelEditor& editor, bool cellShown)
{
    Level* level = editor.level;
    if (!level) return {};
    const LevelView view = ViewOf(editor);
    std::string s = view.divisor > 1 ? "1/" + std::to_string(view.divisor) : "1:1";
    s += ", layer " + LayerTitle(editor.layer);
    if ((editor.hiddenLayers >> editor.layer) & 1) s += " (hidden)";
    if ((editor.lockedLayers >> editor.layer) & 1) s += " (locked)";
    s += "; " + PressWords(editor);
    SInt32 column = 0, row = 0;
    if (!StatusCell(editor, view, cellShown, &column, &row)) return s;
    // Rooms are 20 x 14 cells, as the room grid frames them.
    s += std::string(view.keyboard ? "; cursor" : "; pointer") + " at cell " + CellWords(column, row) +
         " in room " + CellWords(column / 20, row / 14);
    if (const UInt16 piece = (*level)(SInt16(column), SInt16(row), editor.layer))
        return s + ": " + PieceWords(*level, piece, editor.layer);
    // What is seen there instead: the piece drawn on top.
    for (SInt8 l = SInt8(level->NumLayers() - 1); l >= 0; --l)
        if (const UInt16 piece = (*level)(SInt16(column), SInt16(row), l))
            return s + ": none on this layer; top: " + PieceWords(*level, piece, l);
    return s + ": empty";
}

std::string ViewStatus(const LevelEditor& editor, bool cellShown, const std::string& line)
{
    Level* level = editor.level;
    if (!level) return {};
    const LevelView view = ViewOf(editor);
    std::string s = line;
    // What the view shows, so that a scroll is told too.
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    if (lastColumn >= firstColumn && lastRow >= firstRow)
        s += "; showing cells " + CellWords(firstColumn, firstRow) + " to " + CellWords(lastColumn, lastRow);
    // A layer key hides any layer, not only the current one.
    std::string hidden;
    for (SInt32 l = 0; l < level->NumLayers(); ++l)
        if (l != editor.layer && ((editor.hiddenLayers >> l) & 1))
            hidden += (hidden.empty() ? "" : ", ") + LayerTitle(l);
    if (!hidden.empty()) s += "; hidden: " + hidden;
    if (editor.dimOtherLayers) s += "; other layers dimmed";
    SInt32 column = 0, row = 0;
    if (StatusCell(editor, view, cellShown, &column, &row)) {
        std::string pieces;
        SInt32 count = 0;
        for (SInt8 l = SInt8(level->NumLayers() - 1); l >= 0; --l)
            if (const UInt16 piece = (*level)(SInt16(column), SInt16(row), l))
                pieces += (count++ ? "; " : "") + PieceWords(*level, piece, l);
        if (count > 1) s += "; every piece there: " + pieces;
    }
    if (view.keyboard && editor.edgesReached) s += "; " + EdgeWords(editor.edgesReached);
    s += "; brush: " + BrushWords(editor);
    // The palette's set, told as it changes whether or not the palette is out.
    if (editor.curPset >= 0 && editor.curPset < level->NumPieceSets()) {
        Str31 name;
        level->GetPieceSetName(editor.curPset, name);
        s += "; pieces from " + PStrToUTF8(name) + ", set " + std::to_string(editor.curPset + 1) + " of " +
             std::to_string(level->NumPieceSets());
        if (editor.setStepPast) s += editor.setStepPast < 0 ? ", no set before it" : ", no set after it";
    }
    const CellRect& sel = editor.selection;
    if (!sel.Empty())
        s += "; selected cells " + CellWords(sel.left, sel.top) + " to " +
             CellWords(sel.right - 1, sel.bottom - 1) + " (" + SizeWords(sel.Width(), sel.Height()) + ")";
    // The count holds while the level is as it was counted.
    if (editor.foundPiece != 0 && editor.foundTotal > 0 && editor.foundGeneration == editor.editGeneration &&
        editor.foundCell >= 0 && level->sizeX > 0)
        s += "; placement " + std::to_string(editor.foundOrdinal) + " of " +
             std::to_string(editor.foundTotal) + " of " +
             PieceWords(*level, editor.foundPiece, editor.foundLayer) + " at cell " +
             CellWords(editor.foundCell % level->sizeX, editor.foundCell / level->sizeX);
    return s;
}
