// A level window's history: each change the designer made to its level is a
// step that holds only what it changed (the cells with their old and new
// pieces, the old and new values of a setting) and puts either side back.
// The saved state is a point in the history: the level is changed exactly
// when the current step is not the one last saved.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "NQ_Types.h"

class Level;
class LevelEditor;
class PlistTag;
struct LevelStep;
struct LevelSettingsCopy;

class LevelHistory
{
  public:
    // What a window's steps may take before the oldest go.
    static constexpr size_t kBudgetBytes = size_t(64) << 20;

    LevelHistory();
    ~LevelHistory();
    LevelHistory(const LevelHistory&) = delete;
    LevelHistory& operator=(const LevelHistory&) = delete;

    // A step is open: changes go into it.
    bool Recording() const;
    // Opens a step named `name` ("Stamp", "Clear Layer"); a step already open
    // takes the changes instead (a command made of several is one step),
    // except a stroke, which ends first. A stroke is ended by EndStroke.
    void Begin(Level* level, const char* name, bool stroke = false);
    // Ends what Begin opened. A step that changed nothing is dropped; a
    // change the step could not hold (the level marked changed with nothing
    // recorded) ends the history, with no way back to the saved state.
    void End(LevelEditor* editor);
    // Ends an open stroke: nothing when the open step is not a stroke. True
    // when it ended a stroke that changed nothing.
    bool EndStroke(LevelEditor* editor);
    // A cell's piece changing inside the open step.
    void RecordCell(SInt8 layer, UInt32 cell, UInt16 before, UInt16 after);
    // A cell's parameter dictionary (null: none) about to change inside the
    // open step: the first time in a step it is copied, to be put back.
    void RecordParams(long cell, PlistTag* now);
    // Every dictionary of the "Piece Params" list `root` about to change
    // (keys too): the step keeps each key of the list before and after.
    void RecordAllParams(PlistTag* root);
    // The open step is about to record up to `cells` more cells: room is
    // made for them at once, rather than again and again as they come.
    void ExpectCells(size_t cells);
    // The level about to be cut to the rectangle (left, top, right, bottom) of
    // its cells, as Level::SetLevelCorners does.
    void RecordResize(Level* level, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
    // The level was marked changed: inside a step the step explains it;
    // outside one nothing does, and the history ends.
    void NoteChange();
    // Forgets every step. With keepSaved the current state is the saved one
    // (a level read again); without, the saved state cannot be reached again.
    void Clear(bool keepSaved);
    // The current state is the one on disk.
    void MarkSaved();
    bool AtSaved() const;

    // The names of the steps Undo and Redo would take; empty when none.
    std::string UndoName() const;
    std::string RedoName() const;
    // Puts the level back one step, or forward one: false when there is none.
    bool Undo(LevelEditor* editor);
    bool Redo(LevelEditor* editor);

    size_t Steps() const { return steps.size(); }
    size_t Bytes() const { return bytes; }
    // What the steps may take, kBudgetBytes unless set; the newest step is
    // always kept.
    void SetBudget(size_t budgetBytes) { budget = budgetBytes; }

    // A state of the level in the history, to ask later what changed since.
    UInt64 Mark() const;
    // The serial of the last step in the level (not undone); 0 when none.
    UInt64 LastStepSerial() const;
    // The cells (layer above the cell's index, as PackedCell) whose pieces may
    // differ between the marked state and now, each once. False when the
    // history cannot say: the mark's state is gone (cleared, dropped by the
    // budget, or a branch left after an undo), a step between them changed
    // more than cells (settings, the level's size), or they are over `most`.
    bool CellsChangedSince(UInt64 mark, size_t most, std::vector<UInt32>* cells) const;
    // The cells the open step changed (packed) with the pieces they had
    // before it, as the last closed step left them; empty when none is open.
    std::unordered_map<UInt32, UInt16> OpenStepBefore() const;

  private:
    void Apply(LevelEditor* editor, LevelStep& step, bool forward);
    void Push(std::unique_ptr<LevelStep> step);

    std::deque<std::unique_ptr<LevelStep>> steps;
    size_t current = 0;    // steps[0 .. current) are in the level
    long long dropped = 0; // steps the budget dropped from the front
    long long savedAt = 0; // dropped + current when last saved; -1 never again
    size_t bytes = 0;
    size_t budget = kBudgetBytes;
    UInt64 frontSerial = 0; // the state before steps[0]
    std::unique_ptr<LevelStep> open;
    std::unique_ptr<LevelSettingsCopy> openBefore;
    std::unordered_map<UInt32, size_t> openCells;       // packed cell -> its entry in the open step
    std::unordered_map<std::string, size_t> openParams; // a key -> its entry in the open step's params
    bool openAllParams = false;                         // every key of the list may have changed (a resize)
    int depth = 0;
    bool openStroke = false;
    bool openNoted = false;   // the level was marked changed inside the open step
    bool openTouched = false; // the open step recorded a change, even one undone within it
};

// Calls `hook` (null: none) as each step is about to open with no step open,
// the level as the steps closed before it left it.
void SetStepOpeningHook(void (*hook)(const LevelHistory& history));

// A cell of a layer in one word: the layer above the cell's index (a level
// has at most 1024 x 1024 cells and 127 layers).
constexpr UInt32 PackedCell(SInt8 layer, UInt32 cell)
{
    return (UInt32(UInt8(layer)) << 24) | (cell & 0xFFFFFF);
}
constexpr SInt8 PackedLayer(UInt32 packed)
{
    return SInt8(packed >> 24);
}
constexpr SInt32 PackedIndex(UInt32 packed)
{
    return SInt32(packed & 0xFFFFFF);
}

// The one place a level window's cell changes: the history records it, then
// the level takes it. Cells outside the level are left alone.
void SetLevelCell(LevelEditor* editor, SInt8 layer, SInt32 cell, UInt16 value);

// A step over the lifetime of the scope: a command's changes are one step.
class LevelStepScope
{
  public:
    LevelStepScope(LevelEditor* editor, const char* name);
    ~LevelStepScope();
    LevelStepScope(const LevelStepScope&) = delete;
    LevelStepScope& operator=(const LevelStepScope&) = delete;

  private:
    LevelEditor* editor;
};

// A serial later than every step taken so far: the place in Undo's order of
// a change made outside the level windows' histories (a set's picture).
UInt64 TakeHistorySerial();

// Edit > Undo and Edit > Redo on the current level window's level; Undo
// takes back first a change to a set's files made after every step of every
// open level window that is still in its level.
void Menu_Undo();
void Menu_Redo();
// Undo and Redo name the editor's steps, disabled when it has none (or for
// no editor).
void UpdateUndoItems(LevelEditor* editor);
