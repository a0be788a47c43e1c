#include "LevelFill.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelTerrain.h"
#include "LevelView.h"
#include "MenuTable.h"
#include "NQ_Dialogs.h"
#include "NQ_EventHandler.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Windows.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "PieceParams.h"

FillMode fillMODE = FillMode::kNone;

namespace {

constexpr const char* kStepName = "Fill";

const char* FillName()
{
    return fillMODE == FillMode::kFlood ? "Flood Fill" : "Box Fill";
}

// What stamping would refuse: a locked layer, or a brush piece that has no
// draw property and so cannot be placed. Says why once.
bool Refused(LevelEditor& editor)
{
    if (editor.RefusedByLock(FillName())) return true;
    Level* level = editor.level;
    for (SInt32 r = 0; r < editor.buffH; ++r)
        for (SInt32 c = 0; c < editor.buffW; ++c) {
            const long v = editor.pieceBuff[UInt32(c + r * 20)];
            if (v < 1 || level->propTable[UInt16(v)] != 0) continue;
            const std::string piece = std::to_string(v);
            ParamText_(PStr(piece.c_str()), PStr(FillName()), PStr(""), PStr(""));
            AlertDialog("The brush holds piece ^0, which has draw property 0 and cannot be placed, so ^1 "
                        "changed nothing.",
                        "Give the piece a draw property with Piece Sets > Tools > Set Property, or choose "
                        "other pieces.",
                        "OK");
            return true;
        }
    return false;
}

SInt32 Wrap(SInt32 value, SInt32 size)
{
    const SInt32 m = value % size;
    return m < 0 ? m + size : m;
}

// Puts the brush, repeated from (originColumn, originRow), on each of the
// `cells` cells `eachCell` visits, as one step. Entries that hold nothing are
// skipped, as a stamp skips them; each repeat's first cell takes picked-up
// parameters.
template <class EachCell>
void PutBrush(LevelEditor& editor, SInt32 originColumn, SInt32 originRow, size_t cells, EachCell eachCell)
{
    Level* level = editor.level;
    const SInt8 layer = editor.layer;
    const SInt32 width = level->sizeX;
    bool anyChange = false;
    CellRect box;
    LevelStepScope step(&editor, kStepName);
    editor.history.ExpectCells(cells);
    // Ended before the step: the step reads the list as the fill left it.
    auto batch = std::make_unique<ParamsBatch>();
    eachCell([&](SInt32 column, SInt32 row) {
        box = box.Joined(CellRect{column, row, column + 1, row + 1});
        const SInt32 c = Wrap(column - originColumn, editor.buffW), r = Wrap(row - originRow, editor.buffH);
        long v = editor.pieceBuff[UInt32(c + r * 20)];
        if (v > 0 && !editor.randomBrush.Empty()) v = editor.randomBrush.Draw();
        if (v < 0) return;
        const SInt32 cell = row * width + column;
        UInt16& slot = level->piece[UInt32(layer)][UInt32(cell)];
        if (slot != UInt16(v)) {
            anyChange = true;
            if (layer == 8 && UInt32(cell) < editor.hasParams.Size() && editor.hasParams[UInt32(cell)])
                ClearPlistTags(cell);
        }
        SetLevelCell(&editor, layer, cell, UInt16(v));
        if (c == 0 && r == 0 && pickupPlist && layer == 8) {
            anyChange = true;
            pickupPlist->SetTagName(std::to_string(cell).c_str());
            SetPieceParams(cell, pickupPlist);
        }
    });
    batch.reset();
    if (!anyChange) {
        editor.SayNothingChanged(FillName());
        return;
    }
    PlaySound_Editor(&editor.editSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
    editor.DrawCells(box);
    // Inside the step: a change marked outside one ends the history.
    editor.LevelChanged();
}

bool Ready(LevelEditor* editor)
{
    return editor && editor->level && editor->layer >= 0 && editor->layer < editor->level->NumLayers() &&
           editor->buffW >= 1 && editor->buffH >= 1;
}

} // namespace

bool BoxFill(LevelEditor* editor, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom)
{
    if (!Ready(editor)) return false;
    Level* level = editor->level;
    const SInt32 l = std::max<SInt32>(left, 0), t = std::max<SInt32>(top, 0);
    const SInt32 rt = std::min<SInt32>(right, level->sizeX), b = std::min<SInt32>(bottom, level->sizeY);
    if (!terrainTOOL && Refused(*editor)) return false;
    if (l >= rt || t >= b) return true;
    if (terrainTOOL) {
        std::vector<SInt32> box;
        for (SInt32 row = t; row < b; ++row)
            for (SInt32 column = l; column < rt; ++column)
                box.push_back(row * level->sizeX + column);
        return TerrainFill(editor, box, FillName());
    }
    PutBrush(*editor, left, top, size_t(rt - l) * size_t(b - t), [&](auto put) {
        for (SInt32 row = t; row < b; ++row)
            for (SInt32 column = l; column < rt; ++column)
                put(column, row);
    });
    return true;
}

bool FloodFill(LevelEditor* editor, SInt32 column, SInt32 row)
{
    if (!Ready(editor) || !editor->InLevel(column, row)) return false;
    if (!terrainTOOL && Refused(*editor)) return false;
    Level* level = editor->level;
    const SInt32 width = level->sizeX, height = level->sizeY;
    const UInt16* cells = &level->piece[UInt32(editor->layer)][0];
    const UInt16 target = cells[row * width + column];
    // The region is found whole before any cell changes: the brush may put
    // the clicked piece back into it.
    std::vector<UInt8> seen(size_t(width) * size_t(height), 0);
    std::vector<SInt32> pending{row * width + column};
    seen[size_t(row * width + column)] = 1;
    size_t count = 0;
    while (!pending.empty()) {
        const SInt32 at = pending.back();
        pending.pop_back();
        ++count;
        const SInt32 x = at % width, y = at / width;
        const SInt32 next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height) continue;
            const SInt32 cell = n[1] * width + n[0];
            if (seen[size_t(cell)] || cells[cell] != target) continue;
            seen[size_t(cell)] = 1;
            pending.push_back(cell);
        }
    }
    // The region in the order of the cells: read off the marks, no sort.
    std::vector<SInt32> region;
    region.reserve(count);
    for (size_t cell = 0; cell < seen.size(); ++cell)
        if (seen[cell]) region.push_back(SInt32(cell));
    if (terrainTOOL) return TerrainFill(editor, region, FillName());
    PutBrush(*editor, column, row, region.size(), [&](auto put) {
        for (SInt32 cell : region)
            put(cell % width, cell / width);
    });
    return true;
}

void Menu_FillMode(FillMode mode)
{
    fillMODE = fillMODE == mode ? FillMode::kNone : mode;
    SetMarkItems(kLayerMenuID, MenuMark::kFillMode, int(fillMODE) - 1);
}

namespace {

// The level's cell under a window point, kept inside the level.
void CellUnder(const LevelEditor& editor, Point at, SInt32* column, SInt32* row)
{
    ViewOf(editor).CellAt(at.h, at.v, column, row);
    *column = std::clamp<SInt32>(*column, 0, std::max<SInt32>(editor.level->sizeX - 1, 0));
    *row = std::clamp<SInt32>(*row, 0, std::max<SInt32>(editor.level->sizeY - 1, 0));
}

// The window's pixels under `shown` put back from the view's build map.
void Unshow(LevelEditor& editor, Rect* shown)
{
    if (EmptyRect(shown)) return;
    L_WindowData* data = static_cast<L_WindowData*>(NQP_GetWindowRefCon(PlatformWindow(editor.window)));
    PixMapHandle build = data ? data->buildPmap : editor.level->destPmap;
    Rect wide = *shown;
    InsetRect(&wide, -1, -1);
    SectRect(&wide, &editor.portRect, &wide);
    if (build && editor.portBits) CopyBits(build, editor.portBits, &wide, &wide, srcCopy, nullptr);
    FlushWindow(editor.window, &wide);
    *shown = Rect{0, 0, 0, 0};
}

} // namespace

namespace {

// The Box Fill drag under way: its press's cell, the cell the pointer is
// over now and the outline shown between them.
struct BoxDrag
{
    bool on = false;
    SInt32 column0 = 0, row0 = 0, column1 = 0, row1 = 0;
    Rect shown{0, 0, 0, 0};
} boxDRAG;

// The outline of the cells from the press's to the pointer's, the last one taken away.
void OutlineBox(LevelEditor& editor)
{
    PushPort();
    SetPort_Window(editor.window);
    Unshow(editor, &boxDRAG.shown);
    const LevelView view = ViewOf(editor);
    const Rect a =
        view.CellRect(std::min(boxDRAG.column0, boxDRAG.column1), std::min(boxDRAG.row0, boxDRAG.row1));
    const Rect b =
        view.CellRect(std::max(boxDRAG.column0, boxDRAG.column1), std::max(boxDRAG.row0, boxDRAG.row1));
    Rect box{a.top, a.left, b.bottom, b.right};
    SectRect(&box, &editor.portRect, &boxDRAG.shown);
    if (!EmptyRect(&boxDRAG.shown)) {
        PenSize(2, 2);
        PenMode(srcXor);
        FrameRect(&boxDRAG.shown);
        PenNormal();
        FlushWindow(editor.window, &boxDRAG.shown);
    }
    PopPort();
}

// The drag's end: the outline taken away and the stroke that anchored it ended.
void EndBoxDrag(LevelEditor& editor)
{
    boxDRAG.on = false;
    editor.stroke.End();
    PushPort();
    SetPort_Window(editor.window);
    Unshow(editor, &boxDRAG.shown);
    PopPort();
}

} // namespace

bool FillPress(LevelEditor* editor, bool dragged)
{
    if (!Ready(editor) || !editor->window) return false;
    SInt32 column0 = 0, row0 = 0;
    editor->FrameCell(&column0, &row0);
    // A press beyond the level's edge fills nothing, and says so; a box
    // dragged from inside it out stops at the edge.
    if (!editor->InLevel(column0, row0)) {
        editor->SayRefused(std::string(fillMODE == FillMode::kFlood ? "Flood Fill" : "Box Fill") +
                           " fills nothing beyond the level's edge: press on a cell of the level.");
        return false;
    }
    if (fillMODE == FillMode::kFlood) {
        FloodFill(editor, column0, row0);
        return false;
    }
    if (!dragged) {
        BoxFill(editor, column0, row0, column0 + 1, row0 + 1);
        return false;
    }
    // The box is anchored at the press's cell; the passes follow the pointer
    // cell by cell, its release (of this press: a later one queued behind
    // it is a box of its own) fills.
    editor->stroke.Begin(PathCell{column0, row0}, Stroke::By::kPointer);
    boxDRAG = BoxDrag{true, column0, row0, column0, row0, Rect{0, 0, 0, 0}};
    editor->DrawFrame(0);
    OutlineBox(*editor);
    return true;
}

bool BoxFillUnderWay()
{
    return boxDRAG.on;
}

bool FollowBoxFill(LevelEditor* editor)
{
    if (!boxDRAG.on) return false;
    if (!editor->level || !editor->window) {
        boxDRAG.on = false;
        editor->stroke.End();
        return false;
    }
    // Read before the place: the release's own place ends the box, a quick
    // drag's too.
    const bool held = PressHeld() != 0;
    SInt32 column = boxDRAG.column1, row = boxDRAG.row1;
    CellUnder(*editor, GlobalToWindow(editor->window, PressPointer()), &column, &row);
    if (column != boxDRAG.column1 || row != boxDRAG.row1) {
        boxDRAG.column1 = column;
        boxDRAG.row1 = row;
        if (held) OutlineBox(*editor);
    }
    if (held) return true;
    EndBoxDrag(*editor);
    BoxFill(editor, std::min(boxDRAG.column0, boxDRAG.column1), std::min(boxDRAG.row0, boxDRAG.row1),
            std::max(boxDRAG.column0, boxDRAG.column1) + 1, std::max(boxDRAG.row0, boxDRAG.row1) + 1);
    return false;
}

void CancelBoxFill(LevelEditor* editor)
{
    if (boxDRAG.on) EndBoxDrag(*editor);
}
