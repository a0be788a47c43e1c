// Drawing a level window: the level's layers into the window record's build
// map, the parameter icons, the room grid, the copy to the window and the
// brush frame that follows the mouse. The window only ever receives copies of
// the build map; the frame is drawn straight into the window and erased by
// copying the build map back.
#include <algorithm>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_BasicUtils.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Sprites.h"
#include "NQ_SpriteKernels.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "Preferences.h"

// The brush's picked-up parameters, whose mark the brush's frame shows, and
// the scroll position the frame was last placed at.
PlistTag* pickupPlist = nullptr;
SInt16 coordH = 0, coordV = 0;

namespace {

constexpr SInt16 kCell = 32;

void Flush(WindowRef window, const Rect* r)
{
    Rect copy = *r;
    FlushWindow(window, &copy);
}

// Dim Other Layers: the view as drawn without the current layer is veiled,
// and the current layer's pieces drawn over it at full strength; with
// `area`, only its cells, whose pixels are `veiled`.
void DrawOverVeil(LevelEditor& editor, const CellRect* area = nullptr, const Rect* veiled = nullptr)
{
    Level* level = editor.level;
    PixMapHandle dest = level->destPmap;
    if (!dest) return;
    DimRect(*level, veiled ? *veiled : level->destRect);
    if ((editor.hiddenLayers >> editor.layer) & 1) return;
    const LevelView view = ViewOf(editor);
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    if (area) {
        firstColumn = std::max(firstColumn, area->left);
        firstRow = std::max(firstRow, area->top);
        lastColumn = std::min(lastColumn, area->right - 1);
        lastRow = std::min(lastRow, area->bottom - 1);
    }
    PushPort();
    SetPort_(dest, nullptr);
    for (SInt32 row = firstRow; row <= lastRow; ++row)
        for (SInt32 column = firstColumn; column <= lastColumn; ++column) {
            const UInt16 piece = (*level)(SInt16(column), SInt16(row), editor.layer);
            const SInt8 slot = level->psetTable[piece];
            if (piece == 0 || level->propTable[piece] == 0 || slot < 0 || slot >= level->NumPieceSets())
                continue;
            PieceSet* set = level->pset[UInt32(slot)];
            if (!set) continue;
            Rect source = set->PieceRect(set->LocalPiece(piece));
            Rect cell = view.CellRect(column, row);
            CopyBits(set->pmap, dest, &source, &cell, level->propTable[piece] == 1 ? srcCopy : transparent,
                     nullptr);
        }
    PopPort();
}

// Frames each cell of the view that `marked` gives a colour (column, row;
// null for none); with `area`, only those among its cells (a frame lies
// inside its cell).
template <typename Marked> void FrameMarkedCells(LevelEditor& editor, const CellRect* area, Marked marked)
{
    Level* level = editor.level;
    const LevelView view = ViewOf(editor);
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    if (area) {
        firstColumn = std::max(firstColumn, area->left);
        firstRow = std::max(firstRow, area->top);
        lastColumn = std::min(lastColumn, area->right - 1);
        lastRow = std::min(lastRow, area->bottom - 1);
    }
    PushPort();
    SetPort_(level->destPmap, nullptr);
    const RGBColor black{0, 0, 0};
    PenSize(2, 2);
    for (SInt32 row = firstRow; row <= lastRow; ++row)
        for (SInt32 column = firstColumn; column <= lastColumn; ++column)
            if (const RGBColor* colour = marked(column, row)) {
                Rect cell = view.CellRect(column, row);
                RGBForeColor(colour);
                FrameRect(&cell);
            }
    PenSize(1, 1);
    RGBForeColor(&black);
    PopPort();
}

// The found piece's placements in view are framed while the find is current.
void DrawFoundMarks(LevelEditor& editor, const CellRect* area = nullptr)
{
    Level* level = editor.level;
    if (editor.foundPiece == 0 || !level->destPmap) return;
    static const RGBColor yellow{65535, 65535, 0}, orange{65535, 32768, 0};
    FrameMarkedCells(editor, area, [&](SInt32 column, SInt32 row) -> const RGBColor* {
        for (SInt16 l = 0; l < level->NumLayers(); ++l)
            if (!((editor.hiddenLayers >> l) & 1) &&
                (*level)(SInt16(column), SInt16(row), l) == editor.foundPiece)
                // The placement Find Next brought into view is orange.
                return row * level->sizeX + column == editor.foundCell ? &orange : &yellow;
        return nullptr;
    });
}

// The cells a merge left in conflict are framed in red while the level has them.
void DrawConflictMarks(LevelEditor& editor, const CellRect* area = nullptr)
{
    if (editor.conflicts.empty() || !editor.level->destPmap) return;
    const std::vector<ConflictCell>& conflicts = editor.conflicts; // in reading order
    static const RGBColor red{65535, 0, 0};
    FrameMarkedCells(editor, area, [&](SInt32 column, SInt32 row) -> const RGBColor* {
        const auto at = std::lower_bound(conflicts.begin(), conflicts.end(), std::make_pair(row, column),
                                         [](const ConflictCell& c, const std::pair<SInt32, SInt32>& place) {
                                             return std::make_pair(c.row, c.column) < place;
                                         });
        return at != conflicts.end() && at->row == row && at->column == column ? &red : nullptr;
    });
}

// The cells a terrain stroke or fill gave the nearest piece are framed in
// magenta while they hold it: a cell changed since (by a stroke, an undo)
// loses its frame for good.
void DrawNearestMarks(LevelEditor& editor, const CellRect* area = nullptr)
{
    std::vector<LevelEditor::NearestCell>& cells = editor.nearestCells; // in the order of their cells
    Level* level = editor.level;
    std::erase_if(cells, [&](const LevelEditor::NearestCell& c) {
        return c.layer >= level->NumLayers() || c.cell >= level->NumPieces() ||
               level->piece[UInt32(c.layer)][UInt32(c.cell)] != c.piece;
    });
    if (cells.empty() || !level->destPmap) return;
    static const RGBColor magenta{65535, 0, 65535};
    FrameMarkedCells(editor, area, [&](SInt32 column, SInt32 row) -> const RGBColor* {
        const SInt32 cell = row * level->sizeX + column;
        const auto at =
            std::lower_bound(cells.begin(), cells.end(), cell,
                             [](const LevelEditor::NearestCell& c, SInt32 k) { return c.cell < k; });
        return at != cells.end() && at->cell == cell ? &magenta : nullptr;
    });
}

// A rectangle of the view painted dark, as the view is past the level's edge.
void PaintDark(Level& level, Rect r)
{
    if (!level.destPmap) return;
    PushPort();
    SetPort_(level.destPmap, nullptr);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PaintRect(&r);
    PopPort();
}

// At 1:1, the cells of `area` drawn again a tile each from the level's tile
// cache and the layers above it, their marks over them; *dirty is the
// window's part they cover. False, drawing nothing, where the whole view must
// be drawn: layers shown or hidden since the cache was filled, or cells
// enough that one frame drawn over them all costs less.
bool DrawTiles(LevelEditor& editor, const CellRect& area, Rect* dirty)
{
    Level* level = editor.level;
    const UInt16 leftOut = editor.LayersLeftOut();
    if (!level->destPmap || level->hiddenLayers != leftOut || editor.cacheHidden != leftOut ||
        !level->CoversView())
        return false;
    const LevelView view = ViewOf(editor);
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    const CellRect shown{std::max(firstColumn, area.left), std::max(firstRow, area.top),
                         std::min(lastColumn + 1, area.right), std::min(lastRow + 1, area.bottom)};
    const SInt64 visible = SInt64(lastColumn - firstColumn + 1) * (lastRow - firstRow + 1);
    if (!shown.Empty() && SInt64(shown.Width()) * shown.Height() * 4 > visible) return false;
    // The cells the cache holds beyond the view are filled again too: a
    // scroll takes them as they are.
    const CellRect cached{std::max(area.left, 0), std::max(area.top, 0),
                          std::min<SInt32>(area.right, level->sizeX),
                          std::min<SInt32>(area.bottom, level->sizeY)};
    *dirty = Rect{0, 0, 0, 0};
    Rect slot;
    for (SInt32 row = cached.top; row < cached.bottom; ++row)
        for (SInt32 column = cached.left; column < cached.right; ++column) {
            if (!shown.Holds(column, row)) {
                if (level->GetTempRect(SInt16(column), SInt16(row), &slot))
                    level->UpdatePiece(SInt16(column), SInt16(row), 0);
                continue;
            }
            const Rect tile = level->UpdatePiece(SInt16(column), SInt16(row), 1);
            *dirty = EmptyRect(dirty)
                         ? tile
                         : Rect{std::min(dirty->top, tile.top), std::min(dirty->left, tile.left),
                                std::max(dirty->bottom, tile.bottom), std::max(dirty->right, tile.right)};
        }
    SectRect(dirty, &level->destRect, dirty);
    if (EmptyRect(dirty)) return true;
    if (leftOut != editor.hiddenLayers) DrawOverVeil(editor, &shown, dirty);
    if (PREFS.pieceParams)
        for (SInt32 row = shown.top; row < shown.bottom; ++row)
            for (SInt32 column = shown.left; column < shown.right; ++column) {
                const SInt32 index = column + row * level->sizeX;
                if (UInt32(index) >= editor.hasParams.Size() || !editor.hasParams[UInt32(index)]) continue;
                Rect cell = view.CellRect(column, row);
                editor.DrawPlistIcon(&cell, level->destPmap);
            }
    DrawFoundMarks(editor, &shown);
    DrawConflictMarks(editor, &shown);
    DrawNearestMarks(editor, &shown);
    return true;
}

// The keyboard cursor's frame into the level's destination map, outside the
// cell so that the brush over the cell leaves it seen.
void DrawKeyboardCursor(LevelEditor& editor)
{
    Level* level = editor.level;
    if (!editor.keyboardMode || !level || !level->destPmap) return;
    Rect r = ViewOf(editor).CursorFrame(editor.cursorColumn, editor.cursorRow);
    PushPort();
    SetPort_(level->destPmap, nullptr);
    const RGBColor magenta{65535, 0, 65535}, black{0, 0, 0};
    RGBForeColor(&magenta);
    PenSize(2, 2);
    FrameRect(&r);
    PenNormal();
    RGBForeColor(&black);
    PopPort();
}

// What lies over the cells (the room grid, the selection, the keyboard
// cursor) drawn, then with `send` the view's `part` sent to the window. The
// update this asks of the current window, when it is another or nothing was
// sent, is served with a copy of the build map, never with another redraw of
// the level, so it cannot start a chain.
void FinishView(LevelEditor& editor, Rect part, bool send)
{
    DrawRoomGrid(&editor);
    DrawSelection(editor);
    DrawKeyboardCursor(editor);
    SectRect(&part, &editor.portRect, &part);
    const bool sent = send && editor.window && editor.portBits && editor.level->destPmap && !EmptyRect(&part);
    if (sent) {
        CopyBits(editor.level->destPmap, editor.portBits, &part, &part, srcCopy, nullptr);
        Flush(editor.window, &part);
    }
    if (levelEDIT && levelEDIT->window && !(sent && levelEDIT->window == editor.window)) {
        Rect whole = levelEDIT->portRect;
        InvalWindowRect(levelEDIT->window, whole);
    }
}

} // namespace

UInt16 LevelEditor::LayersLeftOut() const
{
    const bool dimming = dimOtherLayers && layer >= 0 && layer < 9;
    return UInt16(hiddenLayers | (dimming ? 1u << layer : 0u));
}

void LevelEditor::DrawWindow(UInt8 toWindow)
{
    if (!level) return;
    const UInt16 leftOut = viewDivisor > 1 ? hiddenLayers : LayersLeftOut();
    level->hiddenLayers = leftOut;
    if (viewDivisor == 1 && leftOut != cacheHidden) level->PrepareTempPmap(1);
    cacheHidden = leftOut;
    if (viewDivisor > 1) {
        // Past the level's edge the view is dark.
        PaintDark(*level, level->destRect);
        SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
        ViewOf(*this).VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
        DrawReducedCells(*this, firstColumn, firstRow, lastColumn, lastRow);
    } else {
        for (SInt16 l = 0; l < 9; ++l)
            level->Draw(l);
        if (leftOut != hiddenLayers) DrawOverVeil(*this);
    }

    if (PREFS.pieceParams && level->destPmap && viewDivisor == 1) {
        const LevelView view = ViewOf(*this);
        SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
        view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
        for (SInt32 row = firstRow; row <= lastRow; ++row)
            for (SInt32 column = firstColumn; column <= lastColumn; ++column) {
                const SInt32 index = column + row * level->sizeX;
                if (UInt32(index) >= hasParams.Size() || !hasParams[UInt32(index)]) continue;
                Rect cell = view.CellRect(column, row);
                DrawPlistIcon(&cell, level->destPmap);
            }
    }
    DrawFoundMarks(*this);
    DrawConflictMarks(*this);
    DrawNearestMarks(*this);
    FinishView(*this, portRect, toWindow);
}

void LevelEditor::DrawShownLayers(UInt16 wasHidden)
{
    // Dimmed, every cell is veiled again; found placements are framed by
    // the layers shown, and a carried block drawn with them.
    if (!level || viewDivisor == 1 || viewDivisor > kCellPixelDivisor || LayersLeftOut() != hiddenLayers ||
        level->hiddenLayers != wasHidden || cacheHidden != wasHidden || foundPiece != 0 || carrying ||
        !level->destPmap) {
        DrawWindow(1);
        return;
    }
    level->hiddenLayers = cacheHidden = hiddenLayers;
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    ViewOf(*this).VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    // No cell changed since the view was drawn.
    DrawReducedCells(*this, firstColumn, firstRow, lastColumn, lastRow, UInt16(wasHidden ^ hiddenLayers), 0);
    DrawConflictMarks(*this);
    DrawNearestMarks(*this);
    FinishView(*this, portRect, true);
}

void LevelEditor::Redraw()
{
    if (level) level->PrepareTempPmap(1);
    DrawWindow(1);
}

void LevelEditor::DrawCells(const CellRect& area, UInt16 layers, bool piecesAlone)
{
    if (!level) return;
    const CellRect drawn = area.Joined(outlined);
    Rect dirty{0, 0, 0, 0};
    if (viewDivisor == 1) {
        if (!DrawTiles(*this, drawn, &dirty)) {
            Redraw();
            return;
        }
    } else {
        // Layers shown or hidden since the view was drawn change every cell.
        if (level->hiddenLayers != hiddenLayers || cacheHidden != hiddenLayers) {
            DrawWindow(1);
            return;
        }
        const LevelView view = ViewOf(*this);
        SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
        view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
        const CellRect shown{std::max(firstColumn, drawn.left), std::max(firstRow, drawn.top),
                             std::min(lastColumn + 1, drawn.right), std::min(lastRow + 1, drawn.bottom)};
        // The cells' pixels, to the pixel that holds the last cell's last point:
        // below a pixel a cell, a cell's rectangle may be empty.
        const Rect a = view.LevelToWindow(drawn.top * view.pieceH, drawn.left * view.pieceW,
                                          drawn.bottom * view.pieceH - 1, drawn.right * view.pieceW - 1);
        dirty = Rect{a.top, a.left, SInt16(a.bottom + 1), SInt16(a.right + 1)};
        SectRect(&dirty, &portRect, &dirty);
        if (drawn.Empty() || EmptyRect(&dirty) || !level->destPmap) dirty = Rect{0, 0, 0, 0};
        if (!EmptyRect(&dirty)) {
            // An outline that reached past the level's edge lies on the dark
            // around it.
            if (drawn.left < 0 || drawn.top < 0 || drawn.right > level->sizeX || drawn.bottom > level->sizeY)
                PaintDark(*level, dirty);
            if (!shown.Empty()) {
                // Nothing drawn over the cells but what FinishView draws
                // again: only what changed is drawn and sent.
                const bool alone = piecesAlone && outlined.Empty() && foundPiece == 0 && conflicts.empty() &&
                                   nearestCells.empty() && LayersLeftOut() == hiddenLayers;
                Rect changed = dirty;
                DrawReducedCells(*this, shown.left, shown.top, shown.right - 1, shown.bottom - 1, 0, layers,
                                 alone ? &changed : nullptr);
                if (!EmptyRect(&changed)) SectRect(&dirty, &changed, &dirty);
                DrawFoundMarks(*this, &shown);
                DrawConflictMarks(*this, &shown);
                DrawNearestMarks(*this, &shown);
            }
        }
    }
    // What the whole view draws over the cells, in its order: the room grid
    // and the selection are drawn whole, as they cost little and cross the
    // cells' edges.
    FinishView(*this, dirty, true);
}

void DrawRoomGrid(LevelEditor* editor)
{
    if (!PREFS.roomGrid || !editor || !editor->level) return;
    Level* level = editor->level;
    if (!level->destPmap) return;
    const LevelView view = ViewOf(*editor);
    PushPort();
    SetPort_(level->destPmap, nullptr);
    const RGBColor red{65535, 0, 0}, black{0, 0, 0};
    RGBForeColor(&red);
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    // Rooms are 20 x 14 cells: only those the view shows are framed.
    for (SInt32 r = firstRow / 14 * 14; r <= lastRow; r += 14)
        for (SInt32 c = firstColumn / 20 * 20; c <= lastColumn; c += 20) {
            Rect room = view.LevelToWindow(r * view.pieceH, c * view.pieceW, (r + 14) * view.pieceH,
                                           (c + 20) * view.pieceW);
            FrameRect(&room);
        }
    RGBForeColor(&black);
    PopPort();
}

void LevelEditor::DrawPlistIcon(Rect* cell, PixMapHandle dest)
{
    if (!cell || !dest) return;
    Rect icon{SInt16(cell->top + 2), SInt16(cell->left + 2),
              SInt16(cell->top + 2 + (dotPICT.bottom - dotPICT.top)),
              SInt16(cell->left + 2 + (dotPICT.right - dotPICT.left))};
    Rect inner = *cell;
    InsetRect(&inner, 2, 2);
    // The cell is veiled: its own pixels at a quarter opacity over themselves.
    VeilRect(dest, inner, level ? level->destRect : GetPixBounds(dest), QuickRGBA16(32, 32, 32, 8));
    if (xPMAP) {
        PushPort();
        SetPort_(dest, nullptr);
        CopyBits(xPMAP, dest, &dotPICT, &icon, transparent, nullptr);
        PopPort();
    }
}

void LevelEditor::DrawFrame(char mode)
{
    if (!window || !portBits || !level) return;
    L_WindowData* data = static_cast<L_WindowData*>(NQP_GetWindowRefCon(PlatformWindow(window)));
    PixMapHandle build = data ? data->buildPmap : level->destPmap;
    if (mode == 0) {
        if (EmptyRect(&prevFrame)) return;
        CopyBits(build, portBits, &prevFrame, &prevFrame, srcCopy, nullptr);
        Flush(window, &prevFrame);
        return;
    }
    if (mode != 1 && mode != 2) return;
    PushPort();
    SetPort_Window(window);
    PieceSet* current =
        curPset >= 0 && curPset < level->NumPieceSets() ? level->pset[UInt32(curPset)] : nullptr;
    // Below a pixel a cell the frame holds no brush: it frames the view a press brings.
    // The Terrain tool places none of the brush's pieces: its frame shows the
    // level's cell, framed in the terrain's colour.
    const bool brush = showBrush && !terrainFrame && viewDivisor <= kCellPixelDivisor;
    if (brush && current) {
        for (SInt32 r = 0; r < buffH; ++r) {
            for (SInt32 c = 0; c < buffW; ++c) {
                const long v = pieceBuff[UInt32(c + r * 20)];
                Rect cell = cellRects[c][r];
                if (v == 0) {
                    EraseRect(&cell);
                } else if (v < 0) {
                    CopyBits(build, portBits, &cell, &cell, srcCopy, portRgn);
                } else {
                    const UInt16 g = UInt16(v);
                    const SInt8 slot = level->psetTable[g];
                    PieceSet* set =
                        slot >= 0 && slot < level->NumPieceSets() ? level->pset[UInt32(slot)] : nullptr;
                    const SInt8 prop = level->propTable[g];
                    if (prop == 0 || !set) {
                        Rect x{0, 0, kCell, kCell};
                        CopyBits(xPMAP, portBits, &x, &cell, srcCopy, portRgn);
                    } else {
                        Rect source = set->PieceRect(set->LocalPiece(g));
                        if (prop == 7 || prop == 8 || prop == 9) {
                            Rect t{0, 0, kCell, kCell};
                            PushPort();
                            SetPort_(tempPMAP, nullptr);
                            EraseRect(&t);
                            PopPort();
                            CopyScaleSpriteRGB(set->pmap, tempPMAP, nullptr, &source, &t, nullptr, kModeCopy,
                                               -1, nullptr, nullptr, 0, 0, 0, nullptr, set->alphaPmap,
                                               nullptr);
                            CopyBits(tempPMAP, portBits, &t, &cell, srcCopy, portRgn);
                        } else {
                            CopyBits(set->pmap, portBits, &source, &cell, srcCopy, portRgn);
                        }
                    }
                }
                if (c == 0 && r == 0 && pickupPlist)
                    DrawPlistIcon(&cell, GetPortPixMap(NQP_GetWindowPort(PlatformWindow(window))));
            }
        }
    } else if (!brush) {
        CopyBits(build, portBits, &frame, &frame, srcCopy, portRgn);
    }
    if (mode == 2) {
        const bool coloured = terrainFrame && terrainColoured && viewDivisor <= kCellPixelDivisor;
        const RGBColor black{0, 0, 0};
        if (!coloured) PenPat(&grayPATT);
        RGBForeColor(coloured ? &terrainColour : &black);
        // The window's map is the port rectangle, so the frame is clipped to it.
        FrameRect(&frame);
        PenNormal();
    }
    PopPort();
    Flush(window, &frame);
}

void LevelEditor::SendBuilt(Rect r)
{
    if (!window || !portBits || !level || !SectRect(&r, &portRect, &r)) return;
    L_WindowData* data = static_cast<L_WindowData*>(NQP_GetWindowRefCon(PlatformWindow(window)));
    PixMapHandle build = data ? data->buildPmap : level->destPmap;
    CopyBits(build, portBits, &r, &r, srcCopy, nullptr);
    Flush(window, &r);
}

void LevelEditor::HideEditFrame()
{
    DrawFrame(0);
    // Hidden, the frame is not sent again until it is shown.
    prevFrame = Rect{0, 0, 0, 0};
}

Rect LevelEditor::BrushFrameAt(Point local, UInt8 oneCell) const
{
    const LevelView view = ViewOf(*this);
    const SInt32 cellW = view.CellW(), cellH = view.CellH();
    SInt32 column = 0, row = 0;
    view.CellAt(std::clamp<SInt32>(local.h, portRect.left, portRect.right - 1),
                std::clamp<SInt32>(local.v, portRect.top, portRect.bottom - 1), &column, &row);
    // The Terrain tool paints the cell under the pointer, whatever the brush's size.
    if (terrainFrame) oneCell = 1;
    Rect f = view.CellRect(column, row);
    if (!oneCell) {
        f.right = SInt16(f.right + (buffW - 1) * cellW);
        f.bottom = SInt16(f.bottom + (buffH - 1) * cellH);
    }
    // The brush stays over the cells the view shows, and above the level's
    // bottom while the pointer is over the level: below it the frame stays
    // under the pointer, on no cell, never pulled onto the last row.
    SInt32 lastColumn = 0, lastRow = 0;
    view.CellAt(view.left + view.width - 1, view.top + view.height - 1, &lastColumn, &lastRow);
    const Rect lastCell =
        view.CellRect(lastColumn, row < view.rows ? std::min(lastRow, view.rows - 1) : lastRow);
    while (f.right > lastCell.right && f.left > portRect.left - cellW * 20) {
        f.left = SInt16(f.left - cellW);
        f.right = SInt16(f.right - cellW);
    }
    while (f.bottom > lastCell.bottom && f.top > portRect.top - cellH * 15) {
        f.top = SInt16(f.top - cellH);
        f.bottom = SInt16(f.bottom - cellH);
    }
    return f;
}

void LevelEditor::PlaceFrameAtPress(Point press)
{
    if (!level || tool > 2) return;
    frameHeld = 0;
    level->GetXY(&coordH, &coordV);
    SetFrame(coordH, coordV, tool == 2, &press);
}

void LevelEditor::SetFrame(SInt16, SInt16, UInt8 oneCell, const Point* at)
{
    if (!window || !level) return;
    NQPPoint local{0, 0};
    if (at) {
        local = NQPPoint{at->v, at->h};
    } else if (keyboardMode && (!stroke.UnderWay() || stroke.ByKeys())) {
        // A stroke of the pointer's own is drawn where the pointer is, in keyboard mode too.
        const Point cursor = ViewOf(*this).CursorPoint();
        local = NQPPoint{cursor.v, cursor.h};
    } else {
        const Point mouse = GetGlobalMouse();
        local = NQPPoint{mouse.v, mouse.h};
        NQP_GlobalToLocal(PlatformWindow(window), &local);
    }
    if (viewDivisor > kCellPixelDivisor) {
        const Rect f = ActualSizeFrame(*this, local.h, local.v);
        if (f.left == prevFrame.left && f.top == prevFrame.top && f.right == prevFrame.right &&
            f.bottom == prevFrame.bottom)
            return;
        HideEditFrame();
        frame = prevFrame = f;
        if (!EmptyRect(&f)) DrawFrame(2);
        return;
    }
    const LevelView view = ViewOf(*this);
    const SInt32 cellW = view.CellW(), cellH = view.CellH();
    rectW = kCell;
    rectH = kCell;
    Rect f = BrushFrameAt(Point{local.v, local.h}, oneCell);
    // A stroke's frame stands where its brush does: on the row or the column
    // its lock holds it to.
    if (stroke.UnderWay()) {
        PathCell at{0, 0};
        view.CellAt(f.left, f.top, &at.column, &at.row);
        const PathCell held = stroke.Held(at);
        OffsetRect(&f, SInt16((held.column - at.column) * cellW), SInt16((held.row - at.row) * cellH));
    }
    frame = f;
    if (frame.left == prevFrame.left && frame.top == prevFrame.top && frame.right == prevFrame.right &&
        frame.bottom == prevFrame.bottom)
        return;
    if (!EmptyRect(&prevFrame)) DrawFrame(0);
    for (SInt32 c = 0; c < 20; ++c)
        for (SInt32 r = 0; r < 15; ++r)
            cellRects[c][r] = Rect{SInt16(frame.top + cellH * r), SInt16(frame.left + cellW * c),
                                   SInt16(frame.top + cellH * (r + 1)), SInt16(frame.left + cellW * (c + 1))};
    prevFrame =
        Rect{frame.top, frame.left, SInt16(frame.top + buffH * cellH), SInt16(frame.left + buffW * cellW)};
    DrawFrame(2);
}
