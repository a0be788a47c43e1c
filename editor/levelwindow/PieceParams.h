// The piece parameter store: the "Piece Params" dictionaries of a level, one
// per cell that has settings, and the level editor's per-cell flags; the
// dispatch from a marker piece to its dialog, and the parameter dialogs.
//
// The tree: "Piece Params" / the cell index ("%d") / the kind ("Timing",
// "Generator", "Lasers", "Platform", "Note" or an option dialog's title) /
// "Beginner", "Intermediate" or "Advanced" / the values. The game reads it:
// its keys, nesting and value types never change.
#pragma once

#include "NQ_InterfaceBuilder.h"
#include "NQ_Types.h"

class PlistTag;
class Level;
class LevelEditor;

// Sets every cell's flag of the current editor's hasParams to whether the
// level holds a dictionary for that cell.
void CheckPlistTags();
// The hook run before a level is saved or the preview copy is written.
void ClearOldPlistTags();
// Tidies the cell's dictionary (empty parts removed, the dictionary itself
// when nothing is left) and sets its hasParams flag to whether it remains.
void CheckPieceHasParams(long cell);
// The cell's dictionary receives a deep copy of the children of `params`.
void SetPieceParams(long cell, PlistTag* params);
// Deletes the cell's dictionary: true when there was one.
bool ClearPlistTags(long cell);
// The cell's dictionary in the editor's level, found by its index; null when
// the cell has none.
PlistTag* CellParamsOf(LevelEditor& editor, long cell);
// Puts `params` (a copy of it; null: none) as the cell's dictionary, with its
// flag, as a step put back does: no step records it.
void PutCellParams(LevelEditor& editor, long cell, PlistTag* params);
// While one is held, dictionaries ClearPlistTags drops leave the index at once
// and the list together when the outermost ends: a fill, a paste or an undo
// that drops thousands passes over the list once, not once for each.
class ParamsBatch
{
  public:
    ParamsBatch();
    ~ParamsBatch();
    ParamsBatch(const ParamsBatch&) = delete;
    ParamsBatch& operator=(const ParamsBatch&) = delete;
};
// Re-keys every cell dictionary after the current level was resized from
// oldWidth x oldHeight cells; `offset` is the old column (h) and row (v) that
// became the first ones. Dictionaries whose cell was cut away, or whose key
// does not name a cell of the old level, are dropped.
void UpdatePlistTags(unsigned short oldWidth, Point offset, unsigned short oldHeight);

// "Beginner" (0), "Intermediate" (1) or "Advanced" (2) into a Str31; any other
// skill is reported and leaves the name alone.
void GetSkillString(char skill, unsigned char* name);
// Disables the tab panes ('skil', 1 .. firstSkill) of the skills below firstSkill.
void DisableSkillTabs(WindowRef window, char firstSkill);
// A control's text colour, right-justified; a null control is ignored.
void MySetControlColor(ControlRef control, RGBColor colour);

// ---- the dialogs' working records (values per skill: Beginner, Intermediate, Advanced) ----

struct TimingVars
{
    double delay1[3], delay2[3], delay3[3]; // NaN: not set
    SInt8 firstSkill;
    UInt8 option;
    WindowRef window;
    ControlRef tabs;
    ControlRef field[3][3]; // [skill][first, second, third delay]
    Str31 text[3][3];       // the fields' texts as read, bounded to 31 characters

    void Setup(char first);
};

struct GeneratorVars
{
    SInt8 firstSkill;
    SInt32 count;
    SInt32 direction;
    SInt32 ropes[3]; // per skill: the creatures counted, Setup's default count
    UInt8 option;
    double minDelay[3], maxDelay[3];
    SInt32 ropeCount; // the multi-generator's "Ropes": -1 when not set
    WindowRef window;
    ControlRef tabs;
    ControlRef countField[3], minField[3], maxField[3], ropeField, dirPopup;
    Str31 text[3][3];
    Str31 ropeText;

    void Setup(char first, char defaultCount);
};

struct LaserVars
{
    double space[3], delay[3];
    SInt32 order[3][6];
    SInt8 firstSkill;
    WindowRef window;
    ControlRef tabs;
    ControlRef spaceField[3], delayField[3], orderPopup[3][6];
    Str31 text[3][2];

    void Setup(char first);
};

struct ExitVars
{
    WindowRef window;
    SInt16 slot; // the slot being linked, 0-15
    ControlRef name[16], radio[16];
    ControlRef link, expand, ok, cancel, clear;
    MenuRef menu;
    RGBColor linkColour;
    OSType result;
};

extern TimingVars timingVars;
extern GeneratorVars generVars;
extern LaserVars laserVars;
extern ExitVars exitVars;
// The skill tab the next parameter dialog opens on.
UInt8 GetGuiSkill();
void SetGuiSkill(UInt8 skill);

// ---- the dispatch and the dialogs --------------------------------------------------------

// The parameter dialog of the Stamps-layer piece of a cell.
void EditPieceParams(long cell, UInt16 piece);
// Which parameter dialog a marker piece opens: markers of one kind keep each
// other's parameters; -1 for a piece without parameters.
int MarkerKind(UInt16 piece);

void TimingDialog(long cell, const unsigned char* label, char firstSkill);
void Timing2Dialog(long cell, const unsigned char* label1, const unsigned char* label2, char firstSkill);
void Timing3Dialog(long cell, const unsigned char* label1, const unsigned char* label2,
                   const unsigned char* label3, char firstSkill, const unsigned char* option);
void GeneratorDialog(long cell, const unsigned char* name, char firstSkill, const unsigned char* option);
void MultiGeneratorDialog(long cell, const unsigned char* name, const unsigned char* label1,
                          const unsigned char* label2, char firstSkill, const unsigned char* option);
void LaserTimerDialog(long cell, char firstSkill);

void BasicOptionDialog(long cell, const char* title, const char* label);
void BasicOption2Dialog(long cell, const char* title, const char* label1, const char* label2);
void OptionDialog(long cell, const char* title, const char* label);
void PlatformDialog(long cell);
void NoteTextDialog(long cell);

// Links the level's sixteen exits to levels of the open levels file, as a
// sheet of `parent`: true when it ended with OK (the caller marks the level
// changed). With readOnly the OK button is disabled.
Boolean SetExitsDialog(Level* level, unsigned char readOnly, WindowRef parent);
OSStatus ExitsDialogHandler(NQPTarget* target, const NQPEvent* event, void* userData);
