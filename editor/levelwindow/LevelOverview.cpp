#include "LevelOverview.h"

#include <algorithm>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelKeyboard.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "MenuTable.h"
#include "NQ_GraphicUtils.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_SkyDraw.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_MacRoman.h"
#include "NQ_Windows.h"
#include "NQP_Accessible.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Window.h"

namespace {

NQPWindow* overviewWIND = nullptr;
// What the window shows now: the editor's picture (by address, only compared)
// and the view framed on it.
const LevelEditor* drawnEditor = nullptr;
Rect drawnFrame{0, 0, 0, 0};

constexpr UInt16 kFrameColour = 0x7FE0; // yellow, clear of most skies and pieces

constexpr UInt16 kNotAsked = 0xFFFF;

// Whether two windows' contents, each with a title bar's room above it, meet.
bool WindowsMeet(const NQPWindow* a, const NQPWindow* b)
{
    constexpr int kTitleBar = 32;
    const NQPRect r = NQP_GetWindowContentBounds(a), s = NQP_GetWindowContentBounds(b);
    return r.left < s.right && s.left < r.right && r.top - kTitleBar < s.bottom &&
           s.top - kTitleBar < r.bottom;
}

// Beside the level window, wholly on the screen and clear of its menu bar:
// where it first stood, a larger level's overview grew past the screen's edge.
// The pieces palette opens at that place too: where it stands there, the
// overview goes beside the palette rather than over it.
void PlaceOverview(const LevelEditor& editor)
{
    if (!overviewWIND || !editor.window) return;
    NQP_PlaceBeside(overviewWIND, PlatformWindow(editor.window));
    NQPWindow* palette = psetWIND ? PlatformWindow(psetWIND) : nullptr;
    if (palette && NQP_IsWindowVisible(palette) && WindowsMeet(overviewWIND, palette))
        NQP_PlaceBeside(overviewWIND, palette);
}

// View > Overview's check mark follows whether the overview shows.
void ShowOverviewCheck()
{
    if (MenuRef view = GetMenuHandle(MenuOf(MenuCommand::kOverview)))
        CheckMenuItem(view, ItemOf(MenuCommand::kOverview), OverviewShown());
}

// The average of a piece's shown pixels; the key colour where none shows, and
// for no piece or one that is never drawn.
UInt16 PieceAverage(Level* level, UInt16 piece)
{
    UInt16 colour = kKeyColor16;
    const SInt8 slot = piece < level->psetTable.Size() ? level->psetTable[piece] : -1;
    PieceSet* set = slot >= 0 && slot < level->NumPieceSets() ? level->pset[UInt32(slot)] : nullptr;
    if (piece != 0 && piece < level->propTable.Size() && level->propTable[piece] != 0 && set && set->pmap &&
        GetPixDepth(set->pmap) == 16) {
        const Rect source = set->PieceRect(set->LocalPiece(piece));
        const Rect pict = GetPixBounds(set->pmap);
        const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(set->pmap));
        const SInt32 rowBytes = GetPixRowBytes(set->pmap) & 0x7FFF;
        SInt32 red = 0, green = 0, blue = 0, shown = 0;
        for (SInt32 y = std::max(source.top, pict.top); base && y < std::min(source.bottom, pict.bottom);
             ++y) {
            const UInt16* row = reinterpret_cast<const UInt16*>(base + (y - pict.top) * rowBytes);
            for (SInt32 x = std::max(source.left, pict.left); x < std::min(source.right, pict.right); ++x) {
                const UInt16 p = row[x - pict.left] & 0x7FFF;
                if (p == kKeyColor16) continue;
                red += (p >> 10) & 31;
                green += (p >> 5) & 31;
                blue += p & 31;
                ++shown;
            }
        }
        if (shown > 0) {
            colour = UInt16(((red / shown) << 10) | ((green / shown) << 5) | (blue / shown));
            // An average that happens to be the key colour still shows.
            if (colour == kKeyColor16) colour = kKeyColor16 - 1;
        }
    }
    return colour;
}

// PieceAverage, each piece's kept in the overview once asked.
UInt16 PieceColour(LevelOverview& overview, Level* level, UInt16 piece)
{
    if (piece >= overview.colours.size()) overview.colours.resize(size_t(piece) + 1, kNotAsked);
    UInt16& known = overview.colours[piece];
    if (known == kNotAsked) known = PieceAverage(level, piece);
    return known;
}

// The sky behind the cells: the sky picture's pixel at a cell's top-left, the
// picture repeated as the view repeats it.
struct Sky
{
    const UInt8* base = nullptr;
    SInt32 rowBytes = 0, width = 0, height = 0, pieceW = 0, pieceH = 0;

    explicit Sky(const Level* level)
    {
        if (!level->backPmap || GetPixDepth(level->backPmap) != 16) return;
        SkyRepeatSize(*level, &width, &height);
        rowBytes = GetPixRowBytes(level->backPmap) & 0x7FFF;
        pieceW = level->pieceWidth;
        pieceH = level->pieceHeight;
        if (width > 0 && height > 0) base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(level->backPmap));
    }
    UInt16 At(SInt32 column, SInt32 row) const
    {
        if (!base) return 0;
        const UInt16* line = reinterpret_cast<const UInt16*>(base + row * pieceH % height * rowBytes);
        return line[column * pieceW % width] & 0x7FFF;
    }
};

// A layer's cells from..end - 1 laid over a line: where a cell's piece has a
// colour (`known`), the colour, with no branch on it. The first cell whose
// piece's colour is not yet asked, or `end`.
SInt32 LayColours(const UInt16* __restrict cells, const UInt16* __restrict known, UInt16* __restrict line,
                  SInt32 from, SInt32 end)
{
    for (SInt32 k = from; k < end; ++k) {
        const UInt16 c = known[cells[k]];
        if (c == kNotAsked) [[unlikely]]
            return k;
        const UInt16 shows = UInt16(-UInt16(c != kKeyColor16));
        line[k] = UInt16((c & shows) | (line[k] & ~shows));
    }
    return end;
}

// The sky's colours where a line shows no piece.
[[gnu::noinline]] void SkyUnder(const UInt16* __restrict sky, UInt16* __restrict line, SInt32 count)
{
    for (SInt32 k = 0; k < count; ++k) {
        const UInt16 none = UInt16(-UInt16(line[k] == kKeyColor16));
        line[k] = UInt16((sky[k] & none) | (line[k] & ~none));
    }
}

// The view below a pixel a cell, cell by cell: the colour of each cell's
// topmost shown piece or of the sky, and that piece's layer (kSkyShows for
// none), for the level last drawn so, with the pieces' colours found for it.
constexpr UInt8 kSkyShows = 0xFF;
struct CellColours
{
    const Level* level = nullptr;
    SInt32 columns = 0, rows = 0;
    UInt16 hidden = 0;
    LevelOverview pieces;
    std::vector<UInt16> colour;
    std::vector<UInt8> top;
};

CellColours& KeptCellColours()
{
    static CellColours kept;
    return kept;
}

// The cells of the layers of `shown`, topmost first.
std::vector<const UInt16*> ShownLayers(Level* level, UInt16 shown)
{
    std::vector<const UInt16*> layers;
    const UInt32 cells =
        UInt32(std::max<SInt32>(0, level->sizeX)) * UInt32(std::max<SInt32>(0, level->sizeY));
    for (SInt16 layer = SInt16(level->NumLayers() - 1); layer >= 0; --layer)
        if (((shown >> layer) & 1) && cells > 0 && level->piece[UInt32(layer)].Size() >= cells)
            layers.push_back(&level->piece[UInt32(layer)][0]);
    return layers;
}

std::vector<const UInt16*> ShownLayers(const LevelEditor& editor)
{
    return ShownLayers(editor.level, UInt16(~editor.hiddenLayers));
}

// Raw pointers throughout: a large level's open paints every cell of every layer.
void PaintCell(LevelEditor& editor, const std::vector<const UInt16*>& layers, const Sky& sky, SInt32 index)
{
    LevelOverview& overview = editor.overview;
    const UInt16* const* layer = layers.data();
    const size_t count = layers.size();
    // The conflicts are in reading order, the order of their cells.
    if (!editor.conflicts.empty()) {
        const SInt32 columns = overview.columns;
        const auto at = std::lower_bound(
            editor.conflicts.begin(), editor.conflicts.end(), index,
            [columns](const ConflictCell& c, SInt32 i) { return c.row * columns + c.column < i; });
        if (at != editor.conflicts.end() && at->row * columns + at->column == index) {
            overview.pixels.data()[index] = kOverviewConflictColour;
            return;
        }
    }
    if (const UInt16 found = overview.found)
        for (size_t k = 0; k < count; ++k)
            if (layer[k][index] == found) {
                overview.pixels.data()[index] = kOverviewFoundColour;
                return;
            }
    UInt16 colour = kKeyColor16;
    for (size_t k = 0; k < count && colour == kKeyColor16; ++k) {
        const UInt16 piece = layer[k][index];
        if (piece == 0) continue;
        const UInt16* known = overview.colours.data();
        colour = piece < overview.colours.size() && known[piece] != kNotAsked
                     ? known[piece]
                     : PieceColour(overview, editor.level, piece);
    }
    if (colour == kKeyColor16) colour = sky.At(index % overview.columns, index / overview.columns);
    overview.pixels.data()[index] = colour;
}

// Cells to a pixel of the window, across and down: one, or as many as keep a
// large level's picture within a third of the screen's width and half its
// height, where it leaves the level window and its menu bar room.
SInt32 OverviewStep(const LevelOverview& overview)
{
    const NQPDevice* device = NQP_MainDevice();
    const SInt32 width = device ? device->bounds.right - device->bounds.left : 1024;
    const SInt32 height = device ? device->bounds.bottom - device->bounds.top : 768;
    const SInt32 roomH = std::max<SInt32>(160, width / 3), roomV = std::max<SInt32>(120, height / 2);
    SInt32 step = 1;
    while ((overview.columns + step - 1) / step > roomH || (overview.rows + step - 1) / step > roomV)
        ++step;
    return step;
}

// The colour of a window pixel standing for `step` x `step` cells from
// (column, row): the cells' average, the picture's own where a pixel is a
// cell; the mark where a cell of them holds the found piece.
UInt16 BlockColour(const LevelOverview& overview, SInt32 column, SInt32 row, SInt32 step)
{
    const UInt16* pixels = overview.pixels.data();
    if (step == 1) return pixels[size_t(row) * size_t(overview.columns) + size_t(column)];
    UInt32 r = 0, g = 0, b = 0, n = 0;
    for (SInt32 y = row; y < std::min(row + step, overview.rows); ++y)
        for (SInt32 x = column; x < std::min(column + step, overview.columns); ++x) {
            const UInt16 c = pixels[size_t(y) * size_t(overview.columns) + size_t(x)];
            if (overview.found != 0 && c == kOverviewFoundColour) return c;
            if (overview.conflicts != 0 && c == kOverviewConflictColour) return c;
            r += (c >> 10) & 0x1F, g += (c >> 5) & 0x1F, b += c & 0x1F, ++n;
        }
    return n == 0 ? 0 : UInt16(((r / n) << 10) | ((g / n) << 5) | (b / n));
}

// The view's cells on the window's picture: the frame drawn round them.
Rect ViewFrame(const LevelEditor& editor)
{
    const LevelView view = ViewOf(editor);
    if (view.pieceW <= 0 || view.pieceH <= 0) return Rect{0, 0, 0, 0};
    const SInt32 step = OverviewStep(editor.overview), cellW = view.pieceW * step, cellH = view.pieceH * step;
    return Rect{SInt16(view.y / cellH), SInt16(view.x / cellW),
                SInt16((view.y + view.LevelHeight() + cellH - 1) / cellH),
                SInt16((view.x + view.LevelWidth() + cellW - 1) / cellW)};
}

// Whose overview it is, and what of the level the view shows, for a reader:
// the window's title says only "Overview".
void NameOverview(const LevelEditor& editor)
{
    if (!overviewWIND || !editor.level) return;
    NQP_SetAccessibleName(overviewWIND, ("Overview of " + PStrToUTF8(editor.level->name)).c_str());
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    ViewOf(editor).VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    const std::string shown = "The view shows cells " + std::to_string(firstColumn) + ", " +
                              std::to_string(firstRow) + " to " + std::to_string(lastColumn) + ", " +
                              std::to_string(lastRow) + " of " + std::to_string(editor.level->sizeX) +
                              " by " + std::to_string(editor.level->sizeY) +
                              "; the arrows move it, Shift a room at a time";
    NQP_SetAccessibleDescription(overviewWIND, shown.c_str());
}

void DrawOverviewWindow(const LevelEditor& editor)
{
    const LevelOverview& overview = editor.overview;
    if (!overviewWIND || !overview.built) return;
    const SInt32 step = OverviewStep(overview);
    const SInt32 columns = (overview.columns + step - 1) / step, rows = (overview.rows + step - 1) / step;
    const NQPRect bounds = NQP_GetWindowPortBounds(overviewWIND);
    if (bounds.right - bounds.left != columns || bounds.bottom - bounds.top != rows) {
        NQP_SizeWindow(overviewWIND, int16_t(columns), int16_t(rows));
        PlaceOverview(editor);
    }
    NQPPort* port = NQP_GetWindowPort(overviewWIND);
    if (!port || !port->pixMap.baseAddr || port->pixMap.pixelSize != 16) return;
    const NQPPixMap& map = port->pixMap;
    const SInt32 width = std::min<SInt32>(columns, map.bounds.right - map.bounds.left);
    const SInt32 height = std::min<SInt32>(rows, map.bounds.bottom - map.bounds.top);
    UInt8* base = static_cast<UInt8*>(map.baseAddr);
    const SInt32 rowBytes = map.rowBytes & 0x7FFF;
    for (SInt32 y = 0; y < height; ++y) {
        UInt16* line = reinterpret_cast<UInt16*>(base + y * rowBytes);
        for (SInt32 x = 0; x < width; ++x)
            line[x] = BlockColour(overview, x * step, y * step, step);
    }
    const Rect frame = ViewFrame(editor);
    auto plot = [&](SInt32 h, SInt32 v) {
        if (h >= 0 && h < width && v >= 0 && v < height)
            reinterpret_cast<UInt16*>(base + v * rowBytes)[h] = kFrameColour;
    };
    for (SInt32 h = frame.left; h < frame.right; ++h) {
        plot(h, frame.top);
        plot(h, frame.bottom - 1);
    }
    for (SInt32 v = frame.top; v < frame.bottom; ++v) {
        plot(frame.left, v);
        plot(frame.right - 1, v);
    }
    NQP_FlushWindow(overviewWIND, nullptr);
    NameOverview(editor);
    drawnEditor = &editor;
    drawnFrame = frame;
}

void CentreOnOverviewPoint(SInt32 h, SInt32 v)
{
    LevelEditor* editor = levelEDIT;
    if (!editor || !editor->level || !editor->overview.built) return;
    const SInt32 step = OverviewStep(editor->overview);
    const SInt32 column = std::clamp<SInt32>(h * step + step / 2, 0, editor->overview.columns - 1);
    const SInt32 row = std::clamp<SInt32>(v * step + step / 2, 0, editor->overview.rows - 1);
    CentreViewOnCell(*editor, column, row);
    DrawOverviewWindow(*editor);
}

// Whether only a whole new picture brings the overview up to the level: none
// yet, another level, or another set of shown layers or found piece.
bool NeedsBuild(const LevelEditor& editor)
{
    const LevelOverview& overview = editor.overview;
    const Level* level = editor.level;
    return !overview.built || overview.level != level || overview.hidden != editor.hiddenLayers ||
           overview.found != editor.foundPiece || overview.conflicts != editor.conflicts.size() ||
           overview.columns != level->sizeX || overview.rows != level->sizeY;
}

} // namespace

void BuildOverview(LevelEditor& editor)
{
    LevelOverview& overview = editor.overview;
    Level* level = editor.level;
    overview.colours.clear();
    if (!level || level->sizeX <= 0 || level->sizeY <= 0) {
        overview = LevelOverview{};
        return;
    }
    overview.columns = level->sizeX;
    overview.rows = level->sizeY;
    overview.found = editor.foundPiece;
    overview.conflicts = editor.conflicts.size();
    overview.pixels.assign(size_t(overview.columns) * size_t(overview.rows), 0);
    const std::vector<const UInt16*> layers = ShownLayers(editor);
    const Sky sky(level);
    for (SInt32 index = 0; index < overview.columns * overview.rows; ++index)
        PaintCell(editor, layers, sky, index);
    overview.level = level;
    overview.hidden = editor.hiddenLayers;
    overview.mark = editor.history.Mark();
    overview.built = true;
}

void PaintLevelPicture(Level* level, UInt32 sky, UInt32* pixels)
{
    if (!level || !pixels || level->sizeX <= 0 || level->sizeY <= 0) return;
    const std::vector<const UInt16*> layers = ShownLayers(level, 0xFFFF);
    const size_t cells = size_t(level->sizeX) * size_t(level->sizeY);
    // The widened colour of each piece, found at its first cell: a table of
    // every piece number, kept from one picture to the next with the number
    // of the picture that found it, so that the world's thousands of small
    // levels do not each make and clear one.
    struct Known
    {
        UInt32 picture = 0, colour = 0;
    };
    static thread_local std::vector<Known> wide(65536);
    static thread_local UInt32 pictures = 0;
    if (++pictures == 0) {
        std::fill(wide.begin(), wide.end(), Known{});
        pictures = 1;
    }
    for (size_t i = 0; i < cells; ++i) {
        UInt32 out = sky;
        for (const UInt16* layer : layers) {
            const UInt16 piece = layer[i];
            if (piece == 0) continue;
            Known& known = wide[piece];
            if (known.picture != pictures) {
                const UInt16 c = PieceAverage(level, piece);
                const auto widen = [](UInt32 v) { return (v << 3) | (v >> 2); };
                known.picture = pictures;
                known.colour = c == kKeyColor16 ? 1
                                                : 0xFF000000 | widen((c >> 10) & 31) << 16 |
                                                      widen((c >> 5) & 31) << 8 | widen(c & 31);
            }
            if (known.colour == 1) continue; // shows nothing
            out = known.colour;
            break;
        }
        pixels[i] = out;
    }
}

bool UpdateOverview(LevelEditor& editor)
{
    LevelOverview& overview = editor.overview;
    Level* level = editor.level;
    if (!level) return false;
    if (NeedsBuild(editor)) {
        BuildOverview(editor);
        return true;
    }
    const UInt64 mark = editor.history.Mark();
    if (mark == overview.mark) return false;
    std::vector<UInt32> cells;
    // Past a quarter of the cells, one pass over them all costs less than
    // sorting the changed ones.
    const size_t most = size_t(overview.columns) * size_t(overview.rows) / 4;
    if (!editor.history.CellsChangedSince(overview.mark, most, &cells)) {
        BuildOverview(editor);
        return true;
    }
    const std::vector<const UInt16*> layers = ShownLayers(editor);
    const Sky sky(level);
    for (const UInt32 packed : cells) {
        const SInt32 index = PackedIndex(packed);
        if (index >= 0 && index < overview.columns * overview.rows) PaintCell(editor, layers, sky, index);
    }
    overview.mark = mark;
    return !cells.empty();
}

void OverviewPass(LevelEditor& editor)
{
    if (!editor.level) return;
    // A hidden overview shows nothing: its picture is brought up to the level
    // when it is shown again, not after every change.
    if (&editor != levelEDIT || !overviewWIND || !NQP_IsWindowVisible(overviewWIND)) return;
    const bool changed = UpdateOverview(editor);
    const Rect frame = ViewFrame(editor);
    if (changed || drawnEditor != &editor || frame.left != drawnFrame.left || frame.top != drawnFrame.top ||
        frame.right != drawnFrame.right || frame.bottom != drawnFrame.bottom)
        DrawOverviewWindow(editor);
}

void Menu_Overview()
{
    if (overviewWIND && NQP_IsWindowVisible(overviewWIND)) {
        CloseOverview();
        return;
    }
    LevelEditor* editor = levelEDIT;
    if (!editor || !editor->level) return;
    UpdateOverview(*editor);
    if (!overviewWIND) {
        const NQPDevice* device = NQP_MainDevice();
        const int16_t right = device ? device->bounds.right : 1024;
        const SInt32 step = OverviewStep(editor->overview);
        const SInt32 columns = (editor->overview.columns + step - 1) / step,
                     rows = (editor->overview.rows + step - 1) / step;
        overviewWIND =
            NQP_NewWindow(int16_t(std::max<SInt32>(0, right - columns - 16)), 48,
                          int16_t(std::max<SInt32>(1, columns)), int16_t(std::max<SInt32>(1, rows)), 16,
                          kNQPWindowFloating | kNQPWindowHasCloseBox | kNQPWindowTakesFocus);
        if (!overviewWIND) return;
        NQP_SetWindowTitle(overviewWIND, "Overview");
        PlaceOverview(*editor);
    } else if (!NQP_WindowMovedByUser(overviewWIND)) {
        // Shown again: the palette may stand where it stood, or the level window have moved.
        PlaceOverview(*editor);
    }
    DrawOverviewWindow(*editor);
    NQP_ShowWindow(overviewWIND);
    ShowOverviewCheck();
}

bool OverviewShown()
{
    return overviewWIND && NQP_IsWindowVisible(overviewWIND);
}

bool IsOverviewWindow(WindowRef window)
{
    return window && overviewWIND && PlatformWindow(window) == overviewWIND;
}

void OverviewClick(SInt16 h, SInt16 v)
{
    if (!overviewWIND) return;
    CentreOnOverviewPoint(h, v);
    Point last{v, h};
    while (NQP_Button()) {
        const Point m = WindowMouse(EngineWindow(overviewWIND));
        if (m.h != last.h || m.v != last.v) {
            last = m;
            CentreOnOverviewPoint(m.h, m.v);
        }
        SystemIdle();
        NQP_IdleUntilNextTick();
    }
}

void OverviewKeys()
{
    LevelEditor* editor = levelEDIT;
    if (!overviewWIND || !editor || !editor->level || !editor->window) return;
    if (theEVENT.what != keyDown && theEVENT.what != autoKey) return;
    if (PlatformWindow(KeyEventWindow()) != overviewWIND) return;
    constexpr UInt8 kLeft = 123, kRight = 124, kDown = 125, kUp = 126, kEscape = 53, kF6 = 97;
    // Rooms are 20 x 14 cells, as the room grid frames them.
    constexpr SInt32 kRoomColumns = 20, kRoomRows = 14;
    const UInt8 key = UInt8((theEVENT.message >> 8) & 0xFF);
    const UInt16 modifiers = theEVENT.modifiers & (cmdKey | shiftKey | optionKey | controlKey);
    if ((key == kEscape || key == kF6) && modifiers == 0) {
        // The keyboard back to the level window; the overview stays open.
        if (theEVENT.what == keyDown) NQP_SetWindowTakesKeyboard(overviewWIND, false);
        theEVENT.what = nullEvent;
        return;
    }
    if ((key != kLeft && key != kRight && key != kUp && key != kDown) || (modifiers & ~shiftKey)) return;
    theEVENT.what = nullEvent;
    const SInt32 step = modifiers == shiftKey ? 0 : OverviewStep(editor->overview);
    const SInt32 across = step ? step : kRoomColumns, down = step ? step : kRoomRows;
    const SInt32 dx = key == kLeft ? -across : key == kRight ? across : 0;
    const SInt32 dy = key == kUp ? -down : key == kDown ? down : 0;
    const SInt32 pw = editor->level->pieceWidth, ph = editor->level->pieceHeight;
    SInt16 x = 0, y = 0;
    editor->level->GetXY(&x, &y);
    SetViewOrigin(*editor, x + dx * pw, y + dy * ph);
    // The cursor goes with the view, as many cells as it went, and stays
    // on a cell the view shows whole: the next key in the level acts there.
    const LevelView view = ViewOf(*editor);
    const SInt32 firstColumn = (view.x + pw - 1) / pw, firstRow = (view.y + ph - 1) / ph;
    const SInt32 lastColumn = std::max(firstColumn, (view.x + view.LevelWidth()) / pw - 1);
    const SInt32 lastRow = std::max(firstRow, (view.y + view.LevelHeight()) / ph - 1);
    const SInt32 column =
        std::clamp<SInt32>(editor->cursorColumn + (view.x - x) / pw, firstColumn, lastColumn);
    const SInt32 row = std::clamp<SInt32>(editor->cursorRow + (view.y - y) / ph, firstRow, lastRow);
    if (editor->keyboardMode) {
        MoveCursor(*editor, column, row);
    } else {
        editor->cursorColumn = column;
        editor->cursorRow = row;
        editor->DrawWindow(0);
    }
    DrawOverviewWindow(*editor);
}

void CloseOverview()
{
    if (overviewWIND) {
        // The keyboard goes back to the level window, not to whatever lies below.
        if (NQP_WindowHoldsKeyboard(overviewWIND)) NQP_SetWindowTakesKeyboard(overviewWIND, false);
        NQP_HideWindow(overviewWIND);
    }
    ShowOverviewCheck();
}

bool OverviewHoldsKeyboard()
{
    return overviewWIND && NQP_WindowHoldsKeyboard(overviewWIND);
}

void OverviewLevelClosing(const LevelEditor& editor, bool lastWindow)
{
    // The next pass shows the level window then current, whatever its address.
    if (drawnEditor == &editor) drawnEditor = nullptr;
    if (lastWindow) CloseOverview();
    // The view's colours of the level's cells go with it.
    if (KeptCellColours().level == editor.level) KeptCellColours() = CellColours{};
}

void PaintCellBlocks(LevelEditor& editor, UInt16 layerMask, bool withSky, const SInt32* columnAt,
                     SInt32 across, const SInt32* rowAt, SInt32 down, UInt8* dest, SInt32 destRowBytes)
{
    Level* level = editor.level;
    if (!level || level->sizeX <= 0 || level->sizeY <= 0 || across <= 0 || down <= 0) return;
    const std::vector<const UInt16*> layers = ShownLayers(level, UInt16(layerMask & ~editor.hiddenLayers));
    const Sky sky(level);
    // The colours are asked afresh at each draw: the overview's own may be
    // older than a piece set's picture.
    LevelOverview colours;
    colours.colours.assign(size_t(1) << 16, kNotAsked);
    const UInt16 found = withSky ? editor.foundPiece : 0;
    const SInt32 first = columnAt[0], count = columnAt[across] - first;
    if (count <= 0) return;
    // A row of cells at a time, each layer from the lowest up over it: the
    // loops take no branch on what the cells hold, as a draw at a pixel a
    // cell does. Each cell's colour then goes to its pixel's sums.
    std::vector<UInt16> line(static_cast<size_t>(count));
    std::vector<SInt32> pixelOf(static_cast<size_t>(count));
    for (SInt32 i = 0; i < across; ++i)
        for (SInt32 column = columnAt[i]; column < columnAt[i + 1]; ++column)
            pixelOf[size_t(column - first)] = i;
    struct Sums
    {
        UInt32 r, g, b, n;
        bool found;
    };
    std::vector<Sums> sums(static_cast<size_t>(across));
    // The sky's pixel for each column, worked out once rather than at each cell.
    std::vector<SInt32> skyColumn(static_cast<size_t>(count), 0);
    std::vector<UInt16> skyColours(static_cast<size_t>(count), 0);
    if (sky.base)
        for (SInt32 k = 0; k < count; ++k)
            skyColumn[size_t(k)] = (first + k) * sky.pieceW % sky.width;
    for (SInt32 j = 0; j < down; ++j) {
        std::fill(sums.begin(), sums.end(), Sums{0, 0, 0, 0, false});
        for (SInt32 row = rowAt[j]; row < rowAt[j + 1]; ++row) {
            std::fill(line.begin(), line.end(), kKeyColor16);
            const size_t at = size_t(row) * size_t(level->sizeX) + size_t(first);
            for (size_t l = layers.size(); l-- > 0;) {
                const UInt16* cells = layers[l] + at;
                const UInt16* known = colours.colours.data();
                for (SInt32 run = NextRunWithPieces(cells, 0, count); run < count;
                     run = NextRunWithPieces(cells, run + kCellRun, count)) {
                    const SInt32 end = std::min(count, run + kCellRun);
                    for (SInt32 k = run; (k = LayColours(cells, known, line.data(), k, end)) < end;)
                        PieceColour(colours, level, cells[k]);
                }
            }
            const UInt16* skyLine =
                sky.base
                    ? reinterpret_cast<const UInt16*>(sky.base + row * sky.pieceH % sky.height * sky.rowBytes)
                    : nullptr;
            if (withSky && !found) {
                // Every cell counts, the sky's colour where no piece shows:
                // each pixel's cells lie side by side.
                for (SInt32 k = 0; k < count; ++k)
                    skyColours[size_t(k)] = skyLine ? skyLine[skyColumn[size_t(k)]] & 0x7FFF : 0;
                SkyUnder(skyColours.data(), line.data(), count);
                for (SInt32 i = 0; i < across; ++i) {
                    Sums& sum = sums[size_t(i)];
                    for (SInt32 k = columnAt[i] - first; k < columnAt[i + 1] - first; ++k) {
                        const UInt16 c = line[size_t(k)];
                        sum.r += (c >> 10) & 0x1F, sum.g += (c >> 5) & 0x1F, sum.b += c & 0x1F;
                    }
                    sum.n += UInt32(columnAt[i + 1] - columnAt[i]);
                }
                continue;
            }
            for (SInt32 k = 0; k < count; ++k) {
                Sums& sum = sums[size_t(pixelOf[size_t(k)])];
                if (found)
                    for (const UInt16* layer : layers)
                        sum.found = sum.found || layer[at + size_t(k)] == found;
                UInt16 c = line[size_t(k)];
                if (c == kKeyColor16) {
                    if (!withSky) continue;
                    c = skyLine ? skyLine[skyColumn[size_t(k)]] & 0x7FFF : 0;
                }
                sum.r += (c >> 10) & 0x1F, sum.g += (c >> 5) & 0x1F, sum.b += c & 0x1F, ++sum.n;
            }
        }
        UInt16* out = reinterpret_cast<UInt16*>(dest + j * destRowBytes);
        for (SInt32 i = 0; i < across; ++i) {
            const Sums& sum = sums[size_t(i)];
            if (sum.found)
                out[i] = kOverviewFoundColour;
            else if (sum.n > 0)
                out[i] = UInt16(((sum.r / sum.n) << 10) | ((sum.g / sum.n) << 5) | (sum.b / sum.n));
        }
    }
}

namespace {

// A cell's colour found again from the layers of `layers` (a layer's cells,
// null for one not shown) from `layer` down, the sky's where none shows.
void FindCellColour(CellColours& kept, Level* level, const Sky& sky, const UInt16* const* layers,
                    SInt32 layer, SInt32 column, SInt32 row)
{
    const size_t i = size_t(row) * size_t(kept.columns) + size_t(column);
    UInt16* known = kept.pieces.colours.data();
    for (; layer >= 0; --layer) {
        if (!layers[layer]) continue;
        const UInt16 piece = layers[layer][i];
        UInt16 c = known[piece];
        if (c == kNotAsked) [[unlikely]]
            c = PieceColour(kept.pieces, level, piece);
        if (c == kKeyColor16) continue;
        kept.colour[i] = c;
        kept.top[i] = UInt8(layer);
        return;
    }
    kept.colour[i] = sky.At(column, row);
    kept.top[i] = kSkyShows;
}

// A colour's three channels apart in one word, 21 bits each, so that the
// colours of up to 65,535 cells add up without one channel reaching the next.
inline UInt64 SpreadChannels(UInt16 c)
{
    return (UInt64(c & 0x7C00) << 32) | (UInt64(c & 0x03E0) << 16) | UInt64(c & 0x1F);
}

// The average of `n` cells' colours from their spread sum; `inverse` is
// 2^32 / n + 1, which divides each channel's sum (at most 31 n) exactly while
// 31 n^2 stays below 2^32.
inline UInt16 AverageColour(UInt64 sum, UInt32 n, UInt64 inverse)
{
    const UInt64 r = (sum >> 42) & 0x1FFFFF, g = (sum >> 21) & 0x1FFFFF, b = sum & 0x1FFFFF;
    if (n >= 4096) return UInt16(((r / n) << 10) | ((g / n) << 5) | (b / n));
    return UInt16((((r * inverse) >> 32) << 10) | (((g * inverse) >> 32) << 5) | ((b * inverse) >> 32));
}

} // namespace

void PaintKeptCellBlocks(LevelEditor& editor, UInt16 edited, SInt32 firstColumn, SInt32 firstRow,
                         SInt32 lastColumn, SInt32 lastRow, const SInt32* columnAt, SInt32 across,
                         const SInt32* rowAt, SInt32 down, UInt8* dest, SInt32 destRowBytes)
{
    Level* level = editor.level;
    if (!level || level->sizeX <= 0 || level->sizeY <= 0 || across <= 0 || down <= 0) return;
    CellColours& kept = KeptCellColours();
    if (editor.foundPiece != 0) {
        // The found piece's marks: each pixel from its cells, none kept.
        kept = CellColours{};
        PaintCellBlocks(editor, 0xFFFF, true, columnAt, across, rowAt, down, dest, destRowBytes);
        return;
    }
    const Sky sky(level);
    const size_t cells = size_t(level->sizeX) * size_t(level->sizeY);
    // The layers shown that have cells: the others show nothing.
    UInt16 shown = 0;
    for (SInt16 layer = 0; layer < std::min<SInt16>(level->NumLayers(), 16); ++layer)
        if (!((editor.hiddenLayers >> layer) & 1) && level->piece[UInt32(layer)].Size() >= cells)
            shown = UInt16(shown | 1u << layer);
    const bool whole =
        firstColumn <= 0 && firstRow <= 0 && lastColumn >= level->sizeX - 1 && lastRow >= level->sizeY - 1;
    if ((edited == 0xFFFF && whole) || kept.level != level || kept.columns != level->sizeX ||
        kept.rows != level->sizeY || kept.hidden != editor.hiddenLayers) {
        // Every cell: each shown layer from the lowest up laid over the sky.
        kept.level = level;
        kept.columns = level->sizeX;
        kept.rows = level->sizeY;
        kept.hidden = editor.hiddenLayers;
        kept.pieces.colours.assign(size_t(1) << 16, kNotAsked);
        kept.colour.assign(cells, kKeyColor16);
        kept.top.assign(cells, kSkyShows);
        for (SInt16 layer = 0; layer < level->NumLayers(); ++layer) {
            if (!((shown >> layer) & 1)) continue;
            const UInt16* on = &level->piece[UInt32(layer)][0];
            const UInt16* known = kept.pieces.colours.data();
            for (size_t i = 0; i < cells; ++i) {
                UInt16 c = known[on[i]];
                if (c == kNotAsked) [[unlikely]]
                    c = PieceColour(kept.pieces, level, on[i]);
                if (c == kKeyColor16) continue;
                kept.colour[i] = c;
                kept.top[i] = UInt8(layer);
            }
        }
        for (SInt32 row = 0; row < kept.rows; ++row)
            for (SInt32 column = 0; column < kept.columns; ++column) {
                const size_t i = size_t(row) * size_t(kept.columns) + size_t(column);
                if (kept.top[i] == kSkyShows) kept.colour[i] = sky.At(column, row);
            }
    } else {
        // The cells of each edited layer, from the lowest: where a layer
        // above shows nothing changes; where the layer's piece has a colour
        // it shows; where it showed and has none now, the layers under it
        // are looked at.
        firstColumn = std::max<SInt32>(firstColumn, 0);
        firstRow = std::max<SInt32>(firstRow, 0);
        lastColumn = std::min<SInt32>(lastColumn, kept.columns - 1);
        lastRow = std::min<SInt32>(lastRow, kept.rows - 1);
        // The cells of each shown layer, null for the others.
        std::vector<const UInt16*> layers(size_t(std::max<SInt16>(level->NumLayers(), 0)), nullptr);
        for (SInt16 layer = 0; layer < std::min<SInt16>(level->NumLayers(), 16); ++layer)
            if ((shown >> layer) & 1) layers[size_t(layer)] = &level->piece[UInt32(layer)][0];
        // Cells whose changed layers are not known (a frame drawn again):
        // from the topmost layer down.
        for (SInt32 row = firstRow; edited == 0xFFFF && row <= lastRow; ++row)
            for (SInt32 column = firstColumn; column <= lastColumn; ++column)
                FindCellColour(kept, level, sky, layers.data(), level->NumLayers() - 1, column, row);
        const UInt16* const known = kept.pieces.colours.data();
        for (SInt16 layer = 0; edited != 0xFFFF && layer < level->NumLayers(); ++layer) {
            if (!((edited >> layer) & 1) || !((shown >> layer) & 1)) continue;
            const UInt16* on = layers[size_t(layer)];
            // The sky (kSkyShows) wraps to 0, under every layer.
            const UInt8 above = UInt8(layer + 1);
            for (SInt32 row = firstRow; row <= lastRow; ++row) {
                const size_t at = size_t(row) * size_t(kept.columns);
                UInt16* colour = kept.colour.data() + at;
                UInt8* top = kept.top.data() + at;
                const UInt16* cells = on + at;
                for (SInt32 column = firstColumn; column <= lastColumn; ++column) {
                    const UInt8 was = top[column];
                    if (UInt8(was + 1) > above) continue;
                    UInt16 c = known[cells[column]];
                    if (c == kNotAsked) [[unlikely]]
                        c = PieceColour(kept.pieces, level, cells[column]);
                    if (c != kKeyColor16) {
                        colour[column] = c;
                        top[column] = UInt8(layer);
                    } else if (was == layer) {
                        FindCellColour(kept, level, sky, layers.data(), layer - 1, column, row);
                    }
                }
            }
        }
    }
    // Each pixel the average of its cells' colours, channel by channel.
    std::vector<UInt64> sums(static_cast<size_t>(across));
    const UInt16* colours = kept.colour.data();
    for (SInt32 j = 0; j < down; ++j) {
        std::fill(sums.begin(), sums.end(), 0);
        for (SInt32 row = rowAt[j]; row < rowAt[j + 1]; ++row) {
            const UInt16* colour = colours + size_t(row) * size_t(kept.columns);
            for (SInt32 i = 0; i < across; ++i) {
                UInt64 sum = 0;
                for (SInt32 column = columnAt[i]; column < columnAt[i + 1]; ++column)
                    sum += SpreadChannels(colour[column]);
                sums[size_t(i)] += sum;
            }
        }
        UInt16* out = reinterpret_cast<UInt16*>(dest + j * destRowBytes);
        const UInt32 rows = UInt32(rowAt[j + 1] - rowAt[j]);
        UInt32 lastN = 0;
        UInt64 inverse = 0;
        for (SInt32 i = 0; i < across; ++i) {
            const UInt32 n = rows * UInt32(columnAt[i + 1] - columnAt[i]);
            if (n == 0) continue;
            if (n != lastN) {
                lastN = n;
                inverse = (UInt64(1) << 32) / n + 1;
            }
            out[i] = AverageColour(sums[size_t(i)], n, inverse);
        }
    }
}
