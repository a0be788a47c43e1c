#include "LevelHistory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "AppSlots.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelZoom.h"
#include "MenuTable.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_PLISTs.h"
#include "NQ_PixMaps.h"
#include "NQ_Ports.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "NQP_Window.h"
#include "PieceParams.h"
#include "PieceSetUndo.h"

// ---- what a step holds ----------------------------------------------------------------------

namespace {

// A parameter dictionary owned by a step; null stands for none.
struct TreeFree
{
    void operator()(PlistTag* tag) const
    {
        if (!tag) return;
        tag->DeleteChildren();
        delete tag;
    }
};
using Tree = std::unique_ptr<PlistTag, TreeFree>;

Tree CopyTree(PlistTag* tag)
{
    if (!tag) return nullptr;
    Tree copy(new PlistTag);
    tag->CopyTo(copy.get());
    return copy;
}

std::string TextOf(const unsigned char* t)
{
    return t ? std::string(reinterpret_cast<const char*>(t + 1), t[0]) : std::string();
}

// A tree as text, to tell whether two differ.
void Print(PlistTag* tag, std::string& out)
{
    out += TextOf(tag->type);
    out += '\x1F';
    out += TextOf(tag->name);
    out += '\x1F';
    out += TextOf(tag->value);
    if (tag->data && tag->dataSize > 0)
        out.append(reinterpret_cast<const char*>(tag->data), size_t(tag->dataSize));
    out += '{';
    for (UInt32 i = 0; i < tag->NumChildren(); ++i)
        Print(tag->GetChild(i), out);
    out += '}';
}

std::string Printed(PlistTag* tag)
{
    std::string out;
    if (tag) Print(tag, out);
    return out;
}

std::vector<std::string> Names(Array<Str31>& list)
{
    std::vector<std::string> names;
    for (UInt32 i = 0; i < list.Size(); ++i)
        names.push_back(TextOf(list[i]));
    return names;
}

void PutNames(Array<Str31>& list, const std::vector<std::string>& names)
{
    list.ManualInit(UInt32(names.size()));
    for (UInt32 i = 0; i < names.size(); ++i)
        CopyString(PStr(names[i].c_str()), list[i]);
}

std::string SetNames(Level* level)
{
    std::string all;
    for (SInt16 i = 0; i < level->numPieceSets && UInt32(i) < level->psetName.Size(); ++i)
        all += TextOf(level->psetName[UInt32(i)]) + '\x1F';
    return all;
}

struct ParamChange
{
    std::string key;
    long cell = -1; // the cell the key names; -1 for a key that names none
    Tree before, after;
};

} // namespace

// The level's settings as a step began: what it changed is kept at its end.
struct LevelSettingsCopy
{
    std::vector<std::string> doors, sides;
    Point origin{0, 0};
    std::string sky, sets;

    explicit LevelSettingsCopy(Level* level)
        : doors(Names(level->doorExit)), sides(Names(level->sideExit)), origin(level->resizeOrigin),
          sky(TextOf(level->skyMap.name)), sets(SetNames(level))
    {
    }
};

struct LevelStep
{
    std::string name;
    UInt64 serial = 0; // the state it leads to, for Mark
    // The cells it changed and their pieces before and after.
    std::vector<UInt32> where;
    std::vector<UInt16> before, after;
    // Their columns and rows (half-open) and the lowest layer among them: a
    // window whose view misses the box, or whose cache lies under the
    // layer, has nothing of the step to draw there.
    SInt32 boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
    SInt8 lowLayer = 0;
    UInt16 layers = 0; // bit n: layer n
    // A resize: the rectangle the level was cut to, its size before, and the
    // pieces of the cells the cut took away.
    bool resized = false;
    SInt16 left = 0, top = 0, right = 0, bottom = 0, oldWidth = 0, oldHeight = 0;
    std::vector<UInt32> lostWhere;
    std::vector<UInt16> lostPiece;
    // Settings, each only when it changed.
    bool exits = false;
    std::vector<std::string> doorsBefore, doorsAfter, sidesBefore, sidesAfter;
    bool origin = false;
    Point originBefore{0, 0}, originAfter{0, 0};
    bool sky = false;
    std::string skyBefore, skyAfter;
    std::vector<ParamChange> params;
    size_t paramBytes = 0;

    bool Empty() const { return where.empty() && !resized && !exits && !origin && !sky && params.empty(); }
    bool CellsOnly() const { return !resized && !exits && !origin && !sky && params.empty(); }
    size_t Bytes() const
    {
        size_t n = sizeof(LevelStep) + name.capacity() + where.capacity() * sizeof(UInt32) +
                   (before.capacity() + after.capacity()) * sizeof(UInt16) +
                   lostWhere.capacity() * sizeof(UInt32) + lostPiece.capacity() * sizeof(UInt16) + paramBytes;
        for (const auto* list : {&doorsBefore, &doorsAfter, &sidesBefore, &sidesAfter})
            n += list->size() * 32;
        return n + skyBefore.size() + skyAfter.size();
    }
};

// ---- the history ----------------------------------------------------------------------------

namespace {
// Set while a step is put back: the commands it calls mark the level changed.
bool applyingSTEP = false;
// The last serial given to a step or a cleared history, in any window: a
// mark names one state of one history.
UInt64 historySERIALS = 0;
// Told of each step about to open with none open.
void (*stepOPENING)(const LevelHistory&) = nullptr;
} // namespace

void SetStepOpeningHook(void (*hook)(const LevelHistory& history))
{
    stepOPENING = hook;
}

LevelHistory::LevelHistory() : frontSerial(++historySERIALS) {}
LevelHistory::~LevelHistory() = default;

bool LevelHistory::Recording() const
{
    return open != nullptr;
}

void LevelHistory::Begin(Level* level, const char* name, bool stroke)
{
    if (!level) return;
    if (open) {
        if (!openStroke) {
            ++depth;
            return;
        }
        // A stroke whose release never came to the editor ends here.
        End(levelEDIT && levelEDIT->level == level ? levelEDIT : nullptr);
    }
    if (stepOPENING) stepOPENING(*this);
    open = std::make_unique<LevelStep>();
    open->name = name ? name : "";
    openBefore = std::make_unique<LevelSettingsCopy>(level);
    openCells.clear();
    openParams.clear();
    openAllParams = false;
    depth = 1;
    openStroke = stroke;
    openNoted = openTouched = false;
}

bool LevelHistory::EndStroke(LevelEditor* editor)
{
    if (!open || !openStroke) return false;
    const bool changedNothing = !openTouched && !openNoted;
    End(editor);
    return changedNothing;
}

void LevelHistory::RecordCell(SInt8 layer, UInt32 cell, UInt16 before, UInt16 after)
{
    if (!open || applyingSTEP) return;
    openTouched = true;
    const UInt32 packed = PackedCell(layer, cell);
    // A stroke passes over its cells again and again: it keeps one entry a
    // cell. A command changes each cell once, and its entries are put back
    // in reverse order, so it needs no index of them.
    if (openStroke) {
        auto [found, added] = openCells.try_emplace(packed, open->where.size());
        if (!added) {
            open->after[found->second] = after;
            return;
        }
    }
    open->where.push_back(packed);
    open->before.push_back(before);
    open->after.push_back(after);
}

void LevelHistory::RecordParams(long cell, PlistTag* now)
{
    if (!open || applyingSTEP) return;
    openTouched = true;
    const std::string key = std::to_string(cell);
    if (!openParams.try_emplace(key, open->params.size()).second) return;
    ParamChange c;
    c.key = key;
    c.cell = cell;
    c.before = CopyTree(now);
    open->params.push_back(std::move(c));
}

void LevelHistory::RecordAllParams(PlistTag* root)
{
    if (!open || applyingSTEP || !root) return;
    openTouched = true;
    openAllParams = true;
    for (UInt32 i = 0; i < root->NumChildren(); ++i) {
        PlistTag* child = root->GetChild(i);
        const std::string key = TextOf(child->name);
        if (!openParams.try_emplace(key, open->params.size()).second) continue;
        ParamChange c;
        c.key = key;
        c.before = CopyTree(child);
        open->params.push_back(std::move(c));
    }
}

void LevelHistory::ExpectCells(size_t cells)
{
    if (!open || applyingSTEP) return;
    open->where.reserve(open->where.size() + cells);
    open->before.reserve(open->before.size() + cells);
    open->after.reserve(open->after.size() + cells);
}

void LevelHistory::RecordResize(Level* level, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
{
    if (!open || !level || applyingSTEP) return;
    openTouched = true;
    // Cells changed earlier in the same step would move under the cut: the
    // step's cells are then kept by the cut's own record.
    open->where.clear();
    open->before.clear();
    open->after.clear();
    openCells.clear();
    open->resized = true;
    open->left = left;
    open->top = top;
    open->right = right;
    open->bottom = bottom;
    open->oldWidth = level->sizeX;
    open->oldHeight = level->sizeY;
    for (SInt16 l = 0; l < level->numLayers; ++l)
        for (SInt32 y = 0; y < level->sizeY; ++y)
            for (SInt32 x = 0; x < level->sizeX; ++x) {
                if (x >= left && x < right && y >= top && y < bottom) continue;
                const SInt32 cell = y * level->sizeX + x;
                const UInt16 piece = level->piece[UInt32(l)][UInt32(cell)];
                if (piece == 0) continue;
                open->lostWhere.push_back(PackedCell(SInt8(l), UInt32(cell)));
                open->lostPiece.push_back(piece);
            }
}

void LevelHistory::NoteChange()
{
    if (applyingSTEP) return;
    if (open)
        openNoted = true;
    else
        Clear(false);
}

void LevelHistory::End(LevelEditor* editor)
{
    if (!open) return;
    if (--depth > 0) return;
    std::unique_ptr<LevelStep> step = std::move(open);
    std::unique_ptr<LevelSettingsCopy> was = std::move(openBefore);
    openCells.clear();
    openStroke = false;
    Level* level = editor ? editor->level : nullptr;
    if (!level) {
        if (openNoted) Clear(false);
        return;
    }
    // A cell put back to what it was within the step is no change.
    size_t kept = 0;
    for (size_t i = 0; i < step->where.size(); ++i)
        if (step->before[i] != step->after[i]) {
            step->where[kept] = step->where[i];
            step->before[kept] = step->before[i];
            step->after[kept] = step->after[i];
            ++kept;
        }
    step->where.resize(kept);
    step->before.resize(kept);
    step->after.resize(kept);
    step->where.shrink_to_fit();
    step->before.shrink_to_fit();
    step->after.shrink_to_fit();
    if (kept > 0 && level->sizeX > 0) {
        step->boxLeft = step->boxTop = INT32_MAX;
        step->boxRight = step->boxBottom = 0;
        step->lowLayer = INT8_MAX;
        // The cells come mostly row by row: a cell's row is worked out only
        // when it leaves the last one's.
        SInt32 row = -1, rowStart = 0;
        for (UInt32 packed : step->where) {
            const SInt32 index = PackedIndex(packed);
            if (row < 0 || index < rowStart || index - rowStart >= level->sizeX) {
                row = index / level->sizeX;
                rowStart = row * level->sizeX;
            }
            const SInt32 column = index - rowStart;
            step->boxLeft = std::min(step->boxLeft, column);
            step->boxTop = std::min(step->boxTop, row);
            step->boxRight = std::max(step->boxRight, column + 1);
            step->boxBottom = std::max(step->boxBottom, row + 1);
            step->lowLayer = std::min(step->lowLayer, PackedLayer(packed));
            step->layers = UInt16(step->layers | 1u << PackedLayer(packed));
        }
    }

    LevelSettingsCopy now(level);
    // A change of the level's piece sets renumbers what its cells hold: no
    // step can put that back.
    const bool unheld = was->sets != now.sets;
    if (was->doors != now.doors || was->sides != now.sides) {
        step->exits = true;
        step->doorsBefore = was->doors;
        step->doorsAfter = now.doors;
        step->sidesBefore = was->sides;
        step->sidesAfter = now.sides;
    }
    if (was->origin.h != now.origin.h || was->origin.v != now.origin.v) {
        step->origin = true;
        step->originBefore = was->origin;
        step->originAfter = now.origin;
    }
    if (was->sky != now.sky) {
        step->sky = true;
        step->skyBefore = was->sky;
        step->skyAfter = now.sky;
    }
    // Each dictionary the step touched, as it was and as it is now; one put
    // back as it was is no change. After a change of every key (a resize)
    // each key of the list is one.
    std::unordered_map<std::string, PlistTag*> nowByKey;
    if (openAllParams && level->pieceParams) {
        for (UInt32 i = 0; i < level->pieceParams->NumChildren(); ++i) {
            PlistTag* child = level->pieceParams->GetChild(i);
            const std::string key = TextOf(child->name);
            nowByKey.try_emplace(key, child);
            if (openParams.try_emplace(key, step->params.size()).second) {
                ParamChange c;
                c.key = key;
                step->params.push_back(std::move(c));
            }
        }
    }
    openParams.clear();
    size_t changes = 0;
    for (size_t i = 0; i < step->params.size(); ++i) {
        ParamChange& c = step->params[i];
        PlistTag* now = nullptr;
        if (openAllParams) {
            auto found = nowByKey.find(c.key);
            now = found == nowByKey.end() ? nullptr : found->second;
        } else {
            now = CellParamsOf(*editor, c.cell);
        }
        const std::string before = Printed(c.before.get()), after = Printed(now);
        if (before == after) continue;
        // A key that reads as a cell is put back through the cell's index.
        if (c.cell < 0) {
            char* end = nullptr;
            const long cell = std::strtol(c.key.c_str(), &end, 10);
            if (!c.key.empty() && *end == 0 && cell >= 0 && std::to_string(cell) == c.key) c.cell = cell;
        }
        c.after = CopyTree(now);
        step->paramBytes += c.key.size() + before.size() + after.size() + sizeof(ParamChange);
        if (changes != i) step->params[changes] = std::move(c);
        ++changes;
    }
    step->params.resize(changes);
    step->params.shrink_to_fit();
    openAllParams = false;

    if (unheld || (step->Empty() && openNoted && !openTouched)) {
        // The level changed in a way no step holds.
        Clear(false);
        return;
    }
    if (step->Empty()) return;
    Push(std::move(step));
    editor->changed = AtSaved() ? 0 : 1;
    SetRuleItems(kFileMenuID, MenuRule::kLevelChanged, editor->Saveable() && editor == levelEDIT);
    if (editor == levelEDIT) UpdateUndoItems(levelEDIT);
}

void LevelHistory::Push(std::unique_ptr<LevelStep> step)
{
    // The steps that could have been redone go.
    while (steps.size() > current) {
        bytes -= steps.back()->Bytes();
        steps.pop_back();
    }
    if (savedAt > dropped + (long long)current) savedAt = -1;
    bytes += step->Bytes();
    step->serial = ++historySERIALS;
    steps.push_back(std::move(step));
    ++current;
    while (bytes > budget && steps.size() > 1) {
        bytes -= steps.front()->Bytes();
        frontSerial = steps.front()->serial;
        steps.pop_front();
        --current;
        ++dropped;
        if (savedAt >= 0 && savedAt < dropped) savedAt = -1;
    }
}

void LevelHistory::Clear(bool keepSaved)
{
    steps.clear();
    bytes = 0;
    current = 0;
    dropped = 0;
    savedAt = keepSaved ? 0 : -1;
    // No mark made before reaches this state.
    frontSerial = ++historySERIALS;
    open.reset();
    openBefore.reset();
    openCells.clear();
    openParams.clear();
    openAllParams = false;
    depth = 0;
    openStroke = openNoted = openTouched = false;
}

void LevelHistory::MarkSaved()
{
    savedAt = dropped + (long long)current;
}

bool LevelHistory::AtSaved() const
{
    return savedAt == dropped + (long long)current;
}

UInt64 LevelHistory::LastStepSerial() const
{
    return current > 0 ? steps[current - 1]->serial : 0;
}

UInt64 TakeHistorySerial()
{
    return ++historySERIALS;
}

UInt64 LevelHistory::Mark() const
{
    return current > 0 ? steps[current - 1]->serial : frontSerial;
}

bool LevelHistory::CellsChangedSince(UInt64 mark, size_t most, std::vector<UInt32>* cells) const
{
    cells->clear();
    // Serials grow along the steps: the mark's place is found by halves.
    size_t at = 0;
    if (mark != frontSerial) {
        auto found = std::lower_bound(steps.begin(), steps.end(), mark,
                                      [](const auto& step, UInt64 serial) { return step->serial < serial; });
        if (found == steps.end() || (*found)->serial != mark) return false;
        at = size_t(found - steps.begin()) + 1;
    }
    const size_t from = std::min(at, current), to = std::max(at, current);
    size_t count = 0;
    for (size_t i = from; i < to; ++i) {
        if (!steps[i]->CellsOnly()) return false;
        count += steps[i]->where.size();
    }
    if (count > most) return false;
    cells->reserve(count);
    for (size_t i = from; i < to; ++i)
        cells->insert(cells->end(), steps[i]->where.begin(), steps[i]->where.end());
    std::sort(cells->begin(), cells->end());
    cells->erase(std::unique(cells->begin(), cells->end()), cells->end());
    return true;
}

std::unordered_map<UInt32, UInt16> LevelHistory::OpenStepBefore() const
{
    std::unordered_map<UInt32, UInt16> before;
    if (!open) return before;
    before.reserve(open->where.size());
    // A command may change a cell twice: its first entry holds the piece before it.
    for (size_t i = 0; i < open->where.size(); ++i)
        before.try_emplace(open->where[i], open->before[i]);
    return before;
}

std::string LevelHistory::UndoName() const
{
    return current > 0 ? steps[current - 1]->name : std::string();
}

std::string LevelHistory::RedoName() const
{
    return current < steps.size() ? steps[current]->name : std::string();
}

bool LevelHistory::Undo(LevelEditor* editor)
{
    if (!editor || !editor->level) return false;
    if (open) End(editor);
    if (current == 0) return false;
    --current;
    Apply(editor, *steps[current], false);
    return true;
}

bool LevelHistory::Redo(LevelEditor* editor)
{
    if (!editor || !editor->level) return false;
    if (open) End(editor);
    if (current >= steps.size()) return false;
    ++current;
    Apply(editor, *steps[current - 1], true);
    return true;
}

namespace {

// Draws again only the tiles of the window's cache whose cells the step
// changed, each once: the cache fills the others from the level when a
// scroll brings them in. When they are more than a quarter of the cache, one
// frame drawn over them all costs less than a tile each.
void DrawStep(LevelEditor* editor, const LevelStep& step)
{
    Level* level = editor->level;
    if (!editor->window || level->sizeX <= 0 || level->pieceWidth == 0 || level->pieceHeight == 0) return;
    // Zoomed out the cache's tiles are not what the window shows: the step's
    // cells are drawn again from the level (its parameters show no mark there).
    if (editor->viewDivisor > 1) {
        if (step.where.empty())
            editor->DrawWindow(1);
        else
            editor->DrawCells(CellRect{step.boxLeft, step.boxTop, step.boxRight, step.boxBottom}, step.layers,
                              step.params.empty());
        return;
    }
    const SInt32 cols = std::max<SInt32>(level->tempW, 1), rows = std::max<SInt32>(level->tempH, 1);
    const SInt32 firstCol = std::max<SInt32>(level->scrollX, 0) / level->pieceWidth;
    const SInt32 firstRow = std::max<SInt32>(level->scrollY, 0) / level->pieceHeight;
    // A mark for each tile of the cache the step changed, until they are
    // enough for a frame.
    std::vector<UInt8> marked(size_t(cols * rows), 0);
    size_t shown = 0;
    auto frame = [&] { return shown * 4 > marked.size(); };
    auto mark = [&](SInt32 cell) {
        const SInt32 column = cell % level->sizeX - firstCol, row = cell / level->sizeX - firstRow;
        if (column < 0 || column >= cols || row < 0 || row >= rows) return;
        UInt8& m = marked[size_t(row * cols + column)];
        shown += m ? 0 : 1;
        m = 1;
    };
    if (step.boxLeft < firstCol + cols && step.boxRight > firstCol && step.boxTop < firstRow + rows &&
        step.boxBottom > firstRow) {
        // Only cells of the cache's rows are worth a division.
        const SInt32 low = firstRow * level->sizeX, high = (firstRow + rows) * level->sizeX;
        for (size_t i = 0; i < step.where.size() && !frame(); ++i)
            if (PackedIndex(step.where[i]) >= low && PackedIndex(step.where[i]) < high)
                mark(PackedIndex(step.where[i]));
    }
    // The cells whose parameters changed show or lose their mark.
    for (const ParamChange& c : step.params) {
        char* end = nullptr;
        const long cell = std::strtol(c.key.c_str(), &end, 10);
        if (!c.key.empty() && end && *end == 0 && cell >= 0 && cell < level->NumPieces()) mark(SInt32(cell));
    }
    if (frame()) {
        // The cache's tiles are filled again only when it holds a layer the
        // step changed.
        if (!step.where.empty() && step.lowLayer <= level->CachedTopLayer())
            editor->Redraw();
        else
            editor->DrawWindow(1);
        return;
    }
    if (shown == 0) return;
    PushPort();
    SetPort_Window(editor->window);
    Rect dirty{0, 0, 0, 0};
    for (SInt32 r = 0; r < rows; ++r)
        for (SInt32 c = 0; c < cols; ++c) {
            if (!marked[size_t(r * cols + c)]) continue;
            const SInt16 column = SInt16(firstCol + c), row = SInt16(firstRow + r);
            Rect tile = level->UpdatePiece(column, row, 1);
            const UInt32 cell = UInt32(row * level->sizeX + column);
            if (cell < editor->hasParams.Size() && editor->hasParams[cell])
                editor->DrawPlistIcon(&tile, level->destPmap);
            if (EmptyRect(&dirty)) {
                dirty = tile;
            } else {
                dirty.left = std::min(dirty.left, tile.left);
                dirty.top = std::min(dirty.top, tile.top);
                dirty.right = std::max(dirty.right, tile.right);
                dirty.bottom = std::max(dirty.bottom, tile.bottom);
            }
        }
    DrawRoomGrid(editor);
    SectRect(&dirty, &editor->portRect, &dirty);
    if (!EmptyRect(&dirty) && editor->portBits && level->destPmap) {
        CopyBits(level->destPmap, editor->portBits, &dirty, &dirty, srcCopy, nullptr);
        FlushWindow(editor->window, &dirty);
    }
    PopPort();
}

} // namespace

void LevelHistory::Apply(LevelEditor* editor, LevelStep& step, bool forward)
{
    Level* level = editor->level;
    applyingSTEP = true;
    bool whole = false;
    if (step.resized) {
        if (forward) {
            level->SetLevelCorners(step.left, step.top, step.right, step.bottom);
        } else {
            level->SetLevelCorners(SInt16(-step.left), SInt16(-step.top), SInt16(step.oldWidth - step.left),
                                   SInt16(step.oldHeight - step.top));
            for (size_t i = 0; i < step.lostWhere.size(); ++i)
                level->SetPiece(PackedLayer(step.lostWhere[i]), PackedIndex(step.lostWhere[i]),
                                step.lostPiece[i]);
        }
        editor->hasParams.ManualInit(UInt32(level->NumPieces()));
        editor->hasParams.SetName("levelEDIT->hasParams", -1);
        editor->stampChanged.ManualInit(UInt32(level->NumPieces()));
        editor->stampChanged.SetName("levelEDIT->stampChanged", -1);
        // The view stays on the cells it showed, as the resize itself keeps it:
        // the cut moved every cell by its corner.
        SInt16 x = 0, y = 0;
        level->GetXY(&x, &y);
        const SInt32 dx = SInt32(step.left) * level->pieceWidth, dy = SInt32(step.top) * level->pieceHeight;
        const SInt32 nx = forward ? x - dx : x + dx, ny = forward ? y - dy : y + dy;
        SetViewOrigin(*editor, nx, ny);
        whole = true;
    }
    // Straight into the level's layers, never outside them; each layer's
    // cells found once, as a whole layer's step puts back every cell.
    std::vector<UInt16*> layerCells(size_t(std::max<SInt16>(level->numLayers, 0)), nullptr);
    for (size_t l = 0; l < layerCells.size(); ++l)
        if (level->numPieces > 0 && level->piece[UInt32(l)].Size() >= UInt32(level->numPieces))
            layerCells[l] = &level->piece[UInt32(l)][0];
    auto put = [&layerCells, level](UInt32 packed, UInt16 value) {
        const size_t layer = packed >> 24;
        if (layer < layerCells.size() && layerCells[layer] && PackedIndex(packed) < level->numPieces)
            layerCells[layer][PackedIndex(packed)] = value;
    };
    if (forward)
        for (size_t i = 0; i < step.where.size(); ++i)
            put(step.where[i], step.after[i]);
    else
        for (size_t i = step.where.size(); i-- > 0;)
            put(step.where[i], step.before[i]);
    if (step.exits) {
        PutNames(level->doorExit, forward ? step.doorsAfter : step.doorsBefore);
        PutNames(level->sideExit, forward ? step.sidesAfter : step.sidesBefore);
    }
    if (step.origin) level->resizeOrigin = forward ? step.originAfter : step.originBefore;
    // Dictionaries of cells are put back through the cells' index, their
    // flags with them. A resize's or a key that names no cell goes by a
    // search of the list, and the index and flags are made again after.
    bool byCell = !step.resized;
    for (const ParamChange& c : step.params)
        byCell = byCell && c.cell >= 0;
    if (byCell) {
        ParamsBatch batch;
        for (ParamChange& c : step.params)
            PutCellParams(*editor, c.cell, forward ? c.after.get() : c.before.get());
    } else if (!step.params.empty()) {
        if (!level->pieceParams) {
            level->pieceParams = new PlistTag;
            level->pieceParams->SetTagName("Piece Params");
        }
        for (ParamChange& c : step.params) {
            while (level->pieceParams->DeleteTag(c.key.c_str()) == 0) {
            }
            PlistTag* tree = forward ? c.after.get() : c.before.get();
            if (tree) tree->CopyTo(level->pieceParams->FindDictionary(c.key.c_str(), 1));
        }
    }
    if (step.sky) {
        const std::string& name = forward ? step.skyAfter : step.skyBefore;
        Str255 sky;
        CopyString255(PStr(name.c_str()), sky);
        if (appSLOTS.setLevelSkyMap) appSLOTS.setLevelSkyMap(level, sky);
        whole = true;
    }
    if (!byCell) CheckPlistTags();

    if (whole)
        editor->Redraw();
    else
        DrawStep(editor, step);
    applyingSTEP = false;
    ++editor->editGeneration;
    editor->changed = AtSaved() ? 0 : 1;
    if (editor == levelEDIT) {
        SetRuleItems(kFileMenuID, MenuRule::kLevelChanged, editor->Saveable());
        UpdateUndoItems(levelEDIT);
    }
}

// ---- the level's one place of change --------------------------------------------------------

void SetLevelCell(LevelEditor* editor, SInt8 layer, SInt32 cell, UInt16 value)
{
    if (!editor || !editor->level) return;
    Level* level = editor->level;
    if (layer < 0 || layer >= level->numLayers || cell < 0 || cell >= level->numPieces) return;
    UInt16& slot = level->piece[UInt32(layer)][UInt32(cell)];
    if (slot != value) editor->history.RecordCell(layer, UInt32(cell), slot, value);
    slot = value;
}

LevelStepScope::LevelStepScope(LevelEditor* e, const char* name) : editor(e)
{
    if (editor) editor->history.Begin(editor->level, name);
}

LevelStepScope::~LevelStepScope()
{
    if (editor) editor->history.End(editor);
}

// ---- the menu items -------------------------------------------------------------------------

namespace {

// Whether the change to a set's files offered to Undo is the last change of
// all: no open level window holds a step made after it (steps undone since
// are no longer in their levels).
bool PieceSetChangeIsLast()
{
    const UInt64 serial = PieceSetUndoSerial();
    if (serial == 0) return false;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (L_WindowData* data = LevelWindowRecord(EngineWindow(w));
            data && data->windEditor.history.LastStepSerial() > serial)
            return false;
    return true;
}

} // namespace

void Menu_Undo()
{
    if (PieceSetChangeIsLast()) {
        UndoPieceSetChange();
        UpdateUndoItems(levelEDIT);
        return;
    }
    if (levelEDIT) levelEDIT->history.Undo(levelEDIT);
}

void Menu_Redo()
{
    if (levelEDIT) levelEDIT->history.Redo(levelEDIT);
}

void UpdateUndoItems(LevelEditor* editor)
{
    MenuRef menu = GetMenuHandle(kEditMenuID);
    if (!menu) return;
    const std::string undo = PieceSetChangeIsLast() ? PieceSetUndoName()
                             : editor               ? editor->history.UndoName()
                                                    : std::string();
    const std::string redo = editor ? editor->history.RedoName() : std::string();
    SetMenuItemText(menu, ItemOf(MenuCommand::kUndo), PStr(undo.empty() ? "Undo" : ("Undo " + undo).c_str()));
    SetMenuItemText(menu, ItemOf(MenuCommand::kRedo), PStr(redo.empty() ? "Redo" : ("Redo " + redo).c_str()));
    SetRuleItems(kEditMenuID, MenuRule::kCanUndo, !undo.empty());
    SetRuleItems(kEditMenuID, MenuRule::kCanRedo, !redo.empty());
}
