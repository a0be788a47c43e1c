// The stamp buffer, picking up and stamping.
#include <algorithm>
#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelMenus.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "NQ_BasicUtils.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_PLISTs.h"
#include "NQ_ProgramUtils.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "PieceParams.h"
#include "MenuTable.h"

UInt8 pieceEditMODE = 0;

namespace {

constexpr SInt16 kCell = 32;
constexpr long kEmpty = -2;

// The piece set of the level that holds a global piece; null when none is loaded.
PieceSet* SetOfPiece(Level* level, UInt16 g)
{
    if (!level || g == 0) return nullptr;
    const SInt8 slot = level->psetTable[g];
    if (slot < 0 || slot >= level->NumPieceSets()) return nullptr;
    PieceSet* set = level->pset[UInt32(slot)];
    if (!set) return nullptr;
    // Global numbers are a sheet row in the high byte and a column in the low
    // byte: the set covers piecesH columns and piecesV rows from its base.
    const int row = (g >> 8) - (set->BasePiece() >> 8), col = (g & 0xFF) - (set->BasePiece() & 0xFF);
    if (row < 0 || col < 0 || row >= set->PiecesV() || col >= set->PiecesH()) return nullptr;
    return set;
}

void InvalPalette(const Rect& r)
{
    if (!psetWIND || EmptyRect(&r)) return;
    InvalWindowRect(psetWIND, r);
}

} // namespace

void ClearPickupPlist()
{
    if (!pickupPlist) return;
    pickupPlist->DeleteChildren();
    delete pickupPlist;
    pickupPlist = nullptr;
}

void LevelEditor::ClearBuffer()
{
    EndRandomChoice();
    for (UInt32 i = 0; i < pieceBuff.Size(); ++i)
        pieceBuff[i] = 0;
    NullChosen();
    ClearPickupPlist();
    eraserChosen = false;
}

void LevelEditor::ChooseEraser()
{
    ClearBuffer();
    eraserChosen = true;
}

bool LevelEditor::BrushErases() const
{
    for (SInt32 r = 0; r < buffH; ++r)
        for (SInt32 c = 0; c < buffW; ++c)
            if (pieceBuff[UInt32(c + r * 20)] != 0) return false;
    return true;
}

std::vector<Rect> LevelEditor::OutlinedCells() const
{
    if (EmptyRect(&chosenRect)) return {};
    PieceSet* set =
        level && curPset >= 0 && curPset < level->NumPieceSets() ? level->pset[UInt32(curPset)] : nullptr;
    if (randomBrush.Empty() || !set || set->PiecesH() <= 0) return {chosenRect};
    // The selection too, where it is not one of them (the palette's highlight moved on).
    std::vector<Rect> cells{chosenRect};
    for (UInt16 piece : randomBrush.pieces) {
        const UInt16 k = set->LocalPiece(piece);
        if (SInt32(k) >= set->NumPieces() || set->GlobalPiece(k) != piece) continue;
        const Rect cell = PaletteCellRect(k % set->PiecesH(), k / set->PiecesH());
        if (cell.left != chosenRect.left || cell.top != chosenRect.top || cell.right != chosenRect.right ||
            cell.bottom != chosenRect.bottom)
            cells.push_back(cell);
    }
    return cells;
}

void LevelEditor::InvalOutline()
{
    for (const Rect& cell : OutlinedCells())
        InvalPalette(cell);
}

void LevelEditor::EndRandomChoice()
{
    if (randomBrush.Empty()) return;
    InvalOutline();
    randomBrush.Clear();
}

void LevelEditor::NullChosen()
{
    InvalOutline();
    chosenRect = Rect{0, 0, 0, 0};
    firstChosen = 0xFFFF;
    ShowPieceSetTools();
}

void LevelEditor::SelectLayer(SInt8 newLayer)
{
    layer = newLayer;
    Menu_SelectLayer(newLayer, true);
    ClearBuffer();
}

void LevelEditor::SetBufferSize(UInt8 w, UInt8 h)
{
    if (w < 1 || w > 20 || h < 1 || h > 15) return;
    buffW = SInt8(w);
    buffH = SInt8(h);
    buffCount = SInt16(w * h);
    for (UInt32 r = 0; r < h; ++r)
        for (UInt32 c = 0; c < w; ++c)
            if (pieceBuff[c + r * 20] == 0) pieceBuff[c + r * 20] = kEmpty;
}

SInt8 LevelEditor::LayerOfPiece(UInt16 piece)
{
    PieceSet* set = SetOfPiece(level, piece);
    return set ? set->Layer(set->LocalPiece(piece)) : SInt8(-1);
}

void LevelEditor::SetBuffer(UInt8 col, UInt8 row, long piece)
{
    if (col > 19 || row > 14) return;
    EndRandomChoice();
    eraserChosen = false;
    if (piece >= 1) {
        PieceSet* set = SetOfPiece(level, UInt16(piece));
        // A piece of no loaded set cannot be stamped: the entry stays empty.
        if (!set) {
            pieceBuff[UInt32(col + row * 20)] = kEmpty;
            return;
        }
        const SInt8 pieceLayer = set->Layer(set->LocalPiece(UInt16(piece)));
        if (pieceLayer != layer) SelectLayer(pieceLayer);
    }
    pieceBuff[UInt32(col + row * 20)] = piece;
}

void LevelEditor::FillBuffer(Rect* sel)
{
    if (!sel || !level) return;
    PieceSet* set = curPset >= 0 && curPset < level->NumPieceSets() ? level->pset[UInt32(curPset)] : nullptr;
    const SInt32 columns = PiecesH();
    if (!set || columns <= 0) return;
    EndRandomChoice();
    eraserChosen = false;
    firstChosen = UInt16(sel->left / smallEditSIZE + columns * (sel->top / smallEditSIZE));
    // The brush holds at most 20 x 15 pieces, whatever the set's size.
    const SInt32 w = std::min<SInt32>(20, (sel->right - sel->left) / smallEditSIZE);
    const SInt32 h = std::min<SInt32>(15, (sel->bottom - sel->top) / smallEditSIZE);
    if (w < 1 || h < 1) return;
    for (SInt32 i = 0; i < h; ++i)
        for (SInt32 j = 0; j < w; ++j) {
            const SInt32 k = j + firstChosen + i * columns;
            long v = kEmpty;
            if (k >= 0 && k < set->NumPieces() && set->Layer(UInt16(k)) == layer)
                v = set->GlobalPiece(UInt16(k));
            pieceBuff[UInt32(j + i * 20)] = v;
        }
    buffW = SInt8(w);
    buffH = SInt8(h);
    buffCount = SInt16(w * h);
}

Rect LevelEditor::GetPiecesRect()
{
    rectW = SInt16(buffW * kCell);
    rectH = SInt16(buffH * kCell);
    Rect r{0, 0, 0, 0};
    if (!level) return r;
    Rect source{0, 0, 0, 0};
    const long first = pieceBuff[0];
    if (PieceSet* own = first >= 1 ? SetOfPiece(level, UInt16(first)) : nullptr) {
        source = own->PieceRect(own->LocalPiece(UInt16(first)));
    } else {
        // Entry 0 holds no piece (an eraser, or a selection that starts on
        // another layer): the selection's first piece places the rectangle.
        PieceSet* set =
            curPset >= 0 && curPset < level->NumPieceSets() ? level->pset[UInt32(curPset)] : nullptr;
        if (!set || firstChosen == 0xFFFF || firstChosen >= UInt32(set->NumPieces())) return r;
        source = set->PieceRect(firstChosen);
    }
    r.top = source.top;
    r.left = source.left;
    r.bottom = SInt16(r.top + buffH * kCell);
    r.right = SInt16(r.left + buffW * kCell);
    return r;
}

void LevelEditor::FrameCell(SInt32* column, SInt32* row)
{
    ViewOf(*this).CellAt(frame.left, frame.top, column, row);
}

SInt32 LevelEditor::GetSinglePieceNum()
{
    SInt32 column = 0, row = 0;
    FrameCell(&column, &row);
    return row * (level ? level->sizeX : 0) + column;
}

UInt16 LevelEditor::GetSinglePieceVal()
{
    if (!level || level->NumLayers() < 9) return 0;
    SInt32 column = 0, row = 0;
    FrameCell(&column, &row);
    // Outside the level there is nothing to read.
    if (!InLevel(column, row)) return 0;
    return (*level)(SInt16(column), SInt16(row), 8);
}

void LevelEditor::DrawOutline()
{
    for (Rect cell : OutlinedCells()) {
        const SInt32 w = (cell.right - cell.left) / smallEditSIZE;
        const SInt32 h = (cell.bottom - cell.top) / smallEditSIZE;
        PenSize(w == clipWIDTH ? 3 : 1, h == clipHEIGHT ? 3 : 1);
        PenMode(srcXor);
        FrameRect(&cell);
        PenNormal();
    }
}

void LevelEditor::PickupPieces()
{
    if (!level) return;
    PlaySound_Editor(&pickupSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
    SInt32 column0 = 0, row0 = 0;
    FrameCell(&column0, &row0);
    const SInt32 cell0 = row0 * level->sizeX + column0;
    ClearPickupPlist();
    EndRandomChoice();
    eraserChosen = false;
    for (SInt32 i = 0; i < buffH; ++i)
        for (SInt32 j = 0; j < buffW; ++j)
            if (InLevel(column0 + j, row0 + i))
                pieceBuff[UInt32(j + i * 20)] = (*level)(SInt16(column0 + j), SInt16(row0 + i), layer);
    // Parameters are read only for a cell of the level.
    if (InLevel(column0, row0) && UInt32(cell0) < hasParams.Size() && hasParams[UInt32(cell0)] &&
        pieceBuff[0] != 0 && layer == 8) {
        if (!level->pieceParams) return;
        if (PlistTag* found = CellParamsOf(*this, cell0)) {
            pickupPlist = new PlistTag;
            found->CopyTo(pickupPlist);
        }
    }
    DrawFrame(2);
    NullChosen();
}

void LevelEditor::ResizeBrushByKeys()
{
    if (keyboardMode) return;
    constexpr UInt8 kLeft = 123, kRight = 124, kUp = 126, kDown = 125;
    struct SizeKey
    {
        UInt8 key;
        bool applies;
        SInt8 dw, dh;
    };
    const SizeKey keys[] = {{kLeft, buffW > 1, -1, 0},
                            {kRight, buffW <= 19, 1, 0},
                            {kUp, buffH > 1, 0, -1},
                            {kDown, buffH <= 13, 0, 1}};
    for (const SizeKey& k : keys) {
        if (!AutoKeyEvent(k.key) || !k.applies) continue;
        PlaySound_Editor(&resizeSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
        NullChosen();
        DrawFrame(0);
        // Each arrow changes its own axis only: a 15-row brush from a palette drag
        // keeps its rows when narrowed.
        if (k.dw) buffW = SInt8(std::min(20, buffW + k.dw));
        if (k.dh) buffH = SInt8(std::min(14, buffH + k.dh));
        buffCount = SInt16(buffW * buffH);
        SetFrame(coordH, coordV, 0);
        DrawFrame(2);
    }
}

void LevelEditor::SayNothingChanged(const char* what, const char* why)
{
    bool emptyBrush = true;
    for (SInt32 r = 0; r < buffH; ++r)
        for (SInt32 c = 0; c < buffW; ++c)
            if (pieceBuff[UInt32(c + r * 20)] > 0) emptyBrush = false;
    SayRefused(std::string(what) + " changed nothing: " +
               (why          ? why
                : emptyBrush ? "the brush is empty, and so were the cells."
                             : "the cells held the brush's pieces already."));
}

void LevelEditor::SayRefused(const std::string& words)
{
    notice = words;
    noticeShown = false;
    Beep();
}

namespace {

// The brush stamped with its first cell at (column0, row0): each cell of the
// level it covers set and drawn; true when one changed.
bool StampBrushAt(LevelEditor& editor, SInt32 column0, SInt32 row0)
{
    Level* level = editor.level;
    const SInt8 layer = editor.layer;
    bool anyChange = false;
    for (SInt32 r = 0; r < editor.buffH; ++r)
        for (SInt32 c = 0; c < editor.buffW; ++c) {
            long v = editor.pieceBuff[UInt32(c + r * 20)];
            if (v != 0 && !editor.randomBrush.Empty()) v = editor.randomBrush.Draw();
            if (v != 0 && level->propTable[UInt16(v)] == 0) continue;
            const SInt32 column = column0 + c, row = row0 + r;
            if (!editor.InLevel(column, row)) continue;
            const SInt32 cell = row * level->sizeX + column;
            const bool params = UInt32(cell) < editor.hasParams.Size() && editor.hasParams[UInt32(cell)];
            if ((*level)(SInt16(column), SInt16(row), layer) != UInt16(v)) {
                anyChange = true;
                if (layer == 8 && params) ClearPlistTags(cell);
            }
            SetLevelCell(&editor, layer, cell, UInt16(v));
            if (c == 0 && r == 0 && pickupPlist) {
                pickupPlist->SetTagName(std::to_string(cell).c_str());
                SetPieceParams(cell, pickupPlist);
            }
            if (editor.viewDivisor > 1) {
                DrawReducedCells(editor, column, row, column, row);
            } else {
                Rect tile = level->UpdatePiece(SInt16(column), SInt16(row), 1);
                if (UInt32(cell) < editor.hasParams.Size() && editor.hasParams[UInt32(cell)])
                    editor.DrawPlistIcon(&tile, level->destPmap);
            }
            DrawRoomGrid(&editor);
        }
    if (layer == 8 && editor.buffW == 1 && editor.buffH == 1 && editor.InLevel(column0, row0)) {
        // The piece stamped there: a random brush's draw, not the one it shows.
        const UInt16 piece = (*level)(SInt16(column0), SInt16(row0), layer);
        if (piece == 8 || piece == 3593) EditPieceParams(row0 * level->sizeX + column0, piece);
    }
    return anyChange;
}

} // namespace

PathCell LevelEditor::StrokeBrushCell(PathCell line) const
{
    const LevelView view = ViewOf(*this);
    const Rect r = view.CellRect(line.column, line.row);
    const Rect f = BrushFrameAt(Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}, 0);
    PathCell cell{0, 0};
    view.CellAt(f.left, f.top, &cell.column, &cell.row);
    return cell;
}

PathCell LevelEditor::CellAtGlobal(Point global) const
{
    const Point local = GlobalToWindow(window, global);
    PathCell cell{0, 0};
    ViewOf(*this).CellAt(local.h, local.v, &cell.column, &cell.row);
    return cell;
}

PathCell LevelEditor::StrokeHere() const
{
    if (stroke.ByKeys()) return PathCell{cursorColumn, cursorRow};
    return CellAtGlobal(PressPointer());
}

namespace {

// The brush stamped at each of the cells, drawn, heard and marked changed.
void StampCells(LevelEditor& editor, const std::vector<PathCell>& cells)
{
    if (cells.empty()) return;
    PushPort();
    SetPort_Window(editor.window);
    bool anyChange = false;
    const LevelView view = ViewOf(editor);
    for (const PathCell& c : cells) {
        if (StampBrushAt(editor, c.column, c.row)) anyChange = true;
        // The brush's cells shown as stamped: the frame, which shows them
        // as it moves on, passes over none of the path's but the last.
        Rect shown = view.CellRect(c.column, c.row);
        shown.right = SInt16(shown.right + (editor.buffW - 1) * view.CellW());
        shown.bottom = SInt16(shown.bottom + (editor.buffH - 1) * view.CellH());
        editor.SendBuilt(shown);
    }
    if (anyChange) {
        PlaySound_Editor(&editor.editSnd, NextChan_Editor(), nullptr, 1.0f, 1.0f, 0);
        editor.LevelChanged();
    }
    editor.DrawFrame(2);
    PopPort();
}

} // namespace

bool LevelEditor::BeginStamp(Stroke::By by)
{
    if (!level || !window) return false;
    // A stroke, press to release, is one step; the press's own cell is its first.
    const bool erasing = BrushErases();
    if (RefusedByLock(erasing ? "the eraser" : "the stamp")) return false;
    history.Begin(level, erasing ? "Erase" : randomBrush.Empty() ? "Stamp" : "Stamp (random)", true);
    PathCell first{0, 0};
    FrameCell(&first.column, &first.row);
    stroke.Begin(first, by);
    pieceEditMODE = 1;
    StampCells(*this, {first});
    return true;
}

void LevelEditor::SetPieces()
{
    // A step ended under the stroke (Undo chosen while the button was down)
    // or another tool taken ends it: nothing more is stamped.
    bool ended = tool != 0 || !history.Recording() || !level || !window;
    if (stroke.UnderWay() && !ended) {
        // Every cell of the path so far, up to its end, is stamped before the stroke can end.
        const std::vector<PathCell> cells =
            stroke.Take([this](Point global) { return CellAtGlobal(global); },
                        [this](PathCell line) { return StrokeBrushCell(line); }, StrokeHere(), &ended);
        StampCells(*this, cells);
    }
    if (ended || !stroke.UnderWay()) {
        pieceEditMODE = 0;
        stroke.End();
        if (history.EndStroke(this)) SayNothingChanged("The stroke");
    }
}
