#include "PieceParams.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_Dialogs.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "PieceParamsShared.h"
#include "PieceUsage.h"

TimingVars timingVars;
GeneratorVars generVars;
LaserVars laserVars;
ExitVars exitVars;

namespace {

UInt8 guiSKILL = 0;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Level* CurrentLevel()
{
    return levelEDIT ? levelEDIT->level : nullptr;
}

// A key that names a cell as the tree writes it ("%d": digits, no sign, no
// leading zero); -1 for anything else.
long CellOfKey(const PlistTag* tag)
{
    const unsigned char* k = tag->name;
    const int n = k[0];
    if (n == 0 || n > 10 || (n > 1 && k[1] == '0')) return -1;
    long long v = 0;
    for (int i = 1; i <= n; ++i) {
        if (k[i] < '0' || k[i] > '9') return -1;
        v = v * 10 + (k[i] - '0');
    }
    return v > std::numeric_limits<SInt32>::max() ? -1 : long(v);
}

bool IsDictionary(const PlistTag* tag)
{
    return tag->type[0] == 4 && std::memcmp(tag->type + 1, "dict", 4) == 0;
}

// Dictionaries dropped while a ParamsBatch is held: out of the index, still
// in their list until the batch ends.
int batchDEPTH = 0;
std::unordered_set<const PlistTag*> batchGONE;
LevelEditor* batchEDITOR = nullptr;

// The index made again from the list: each cell's first dictionary, as a
// search of the list finds it.
void Reindex(LevelEditor& editor)
{
    CellParamsIndex& index = editor.paramsIndex;
    PlistTag* root = editor.level ? editor.level->pieceParams : nullptr;
    index.byCell.clear();
    index.root = root;
    index.children = root ? root->NumChildren() : 0;
    index.duplicates = false;
    if (!root) return;
    index.byCell.reserve(index.children);
    for (UInt32 i = 0; i < index.children; ++i) {
        PlistTag* child = root->GetChild(i);
        if (!IsDictionary(child) || batchGONE.count(child)) continue;
        const long cell = CellOfKey(child);
        if (cell >= 0 && !index.byCell.try_emplace(SInt32(cell), child).second) index.duplicates = true;
    }
}

// The editor's index, made again when its list is another one (a level read
// again) or changed length without it.
CellParamsIndex& IndexOf(LevelEditor& editor)
{
    CellParamsIndex& index = editor.paramsIndex;
    PlistTag* root = editor.level ? editor.level->pieceParams : nullptr;
    if (index.root != root || (root && index.children != root->NumChildren())) Reindex(editor);
    return index;
}

void SetFlag(LevelEditor& editor, long cell, bool on)
{
    if (cell >= 0 && UInt32(cell) < editor.hasParams.Size()) editor.hasParams[UInt32(cell)] = on ? 1 : 0;
}

// The cell's dictionary as it is before a change: the open step keeps it.
void Record(LevelEditor& editor, long cell)
{
    if (editor.history.Recording()) editor.history.RecordParams(cell, CellParamsOf(editor, cell));
}

// The cell's dictionary made, appended to the list (the index knows it has none).
PlistTag* AddCell(LevelEditor& editor, long cell)
{
    Level* level = editor.level;
    if (!level->pieceParams) {
        level->pieceParams = new PlistTag;
        level->pieceParams->SetTagName("Piece Params");
    }
    CellParamsIndex& index = IndexOf(editor);
    PlistTag* dict = level->pieceParams->AppendDictionary(std::to_string(cell).c_str());
    if (!dict) return nullptr;
    index.byCell[SInt32(cell)] = dict;
    index.children = level->pieceParams->NumChildren();
    return dict;
}

// The cell's dictionary dropped: true when it had one.
bool DropCell(LevelEditor& editor, long cell)
{
    CellParamsIndex& index = IndexOf(editor);
    auto found = index.byCell.find(SInt32(cell));
    if (found == index.byCell.end()) return false;
    PlistTag* dict = found->second;
    index.byCell.erase(found);
    if (batchDEPTH > 0 && batchEDITOR == &editor) {
        batchGONE.insert(dict);
    } else {
        dict->Delete();
        index.children = index.root->NumChildren();
    }
    // A second dictionary of the key (a file may hold one) is the cell's now,
    // as a search of the list would find it.
    if (index.duplicates) {
        const std::string key = std::to_string(cell);
        for (UInt32 i = 0; i < index.root->NumChildren(); ++i) {
            PlistTag* child = index.root->GetChild(i);
            if (IsDictionary(child) && !batchGONE.count(child) && child->GetName() == key) {
                index.byCell[SInt32(cell)] = child;
                return true;
            }
        }
    }
    return true;
}

} // namespace

PlistTag* CellParamsOf(LevelEditor& editor, long cell)
{
    if (!editor.level || cell < 0) return nullptr;
    CellParamsIndex& index = IndexOf(editor);
    auto found = index.byCell.find(SInt32(cell));
    return found == index.byCell.end() ? nullptr : found->second;
}

void PutCellParams(LevelEditor& editor, long cell, PlistTag* params)
{
    if (!editor.level || cell < 0) return;
    DropCell(editor, cell);
    PlistTag* dict = params ? AddCell(editor, cell) : nullptr;
    if (dict) {
        params->CopyTo(dict);
        dict->SetTagName(std::to_string(cell).c_str());
    }
    SetFlag(editor, cell, dict != nullptr);
}

ParamsBatch::ParamsBatch()
{
    if (batchDEPTH++ == 0) batchEDITOR = levelEDIT;
}

ParamsBatch::~ParamsBatch()
{
    if (--batchDEPTH > 0) return;
    LevelEditor* editor = batchEDITOR;
    batchEDITOR = nullptr;
    if (batchGONE.empty()) return;
    std::unordered_set<const PlistTag*> gone;
    gone.swap(batchGONE);
    if (!editor || !editor->level || !editor->level->pieceParams) return;
    PlistTag* root = editor->level->pieceParams;
    const bool indexed =
        editor->paramsIndex.root == root && editor->paramsIndex.children == root->NumChildren();
    root->DeleteChildren(gone);
    if (indexed) editor->paramsIndex.children = root->NumChildren();
}

UInt8 GetGuiSkill()
{
    return guiSKILL;
}

void SetGuiSkill(UInt8 skill)
{
    guiSKILL = skill > 2 ? 2 : skill;
}

namespace params {

std::string CellKey(long cell)
{
    return std::to_string(cell);
}

PlistTag* CellDictionary(long cell, bool create)
{
    if (!CurrentLevel() || cell < 0) return nullptr;
    // The caller may change what it is given: the open step keeps it as it was.
    Record(*levelEDIT, cell);
    PlistTag* dict = CellParamsOf(*levelEDIT, cell);
    return dict || !create ? dict : AddCell(*levelEDIT, cell);
}

const char* SkillKey(int skill)
{
    static const char* const names[3] = {"Beginner", "Intermediate", "Advanced"};
    return skill >= 0 && skill <= 2 ? names[skill] : "";
}

void MarkChanged()
{
    if (levelEDIT) levelEDIT->LevelChanged();
}

double NotSet()
{
    return kNaN;
}

OSType Code(const char* text)
{
    OSType c = 0;
    for (int i = 0; i < 4; ++i)
        c = (c << 8) | UInt8(text && std::strlen(text) > size_t(i) ? text[i] : ' ');
    return c;
}

} // namespace params

// ---- the store ------------------------------------------------------------------------------

// One walk over the root's children: the tree is searched once, not once per
// cell (a level holds up to 700,000 cells); the index is made in the same walk.
void CheckPlistTags()
{
    if (!levelEDIT || !levelEDIT->level) return;
    Array<unsigned char>& flags = levelEDIT->hasParams;
    if (flags.Size() != 0) std::memset(flags.data, 0, flags.Size());
    Reindex(*levelEDIT);
    for (const auto& [cell, dict] : levelEDIT->paramsIndex.byCell)
        SetFlag(*levelEDIT, cell, true);
}

void ClearOldPlistTags() {}

void CheckPieceHasParams(long cell)
{
    if (!levelEDIT || !levelEDIT->level || cell < 0) return;
    PlistTag* dict = CellParamsOf(*levelEDIT, cell);
    if (dict) {
        Record(*levelEDIT, cell);
        dict->Cleanup();
        if (dict->NumChildren() == 0) {
            DropCell(*levelEDIT, cell);
            dict = nullptr;
        }
    }
    SetFlag(*levelEDIT, cell, dict != nullptr);
}

void SetPieceParams(long cell, PlistTag* params)
{
    if (!levelEDIT || !levelEDIT->level || !params || cell < 0) return;
    if (!levelEDIT->level->pieceParams) return;
    Record(*levelEDIT, cell);
    PlistTag* dict = CellParamsOf(*levelEDIT, cell);
    if (!dict) dict = AddCell(*levelEDIT, cell);
    if (!dict) return;
    // The copy takes the source's key too: the cell's own name is put back.
    params->CopyTo(dict);
    dict->SetTagName(params::CellKey(cell).c_str());
    CheckPieceHasParams(cell);
}

bool ClearPlistTags(long cell)
{
    if (!levelEDIT || !levelEDIT->level || cell < 0) return false;
    Record(*levelEDIT, cell);
    const bool had = DropCell(*levelEDIT, cell);
    SetFlag(*levelEDIT, cell, false);
    return had;
}

// Each dictionary is re-keyed once from its old key only, so new keys that
// equal old ones cause no confusion. A key that is not a cell of the old level
// ("x", "-3", or beyond its last cell) is dropped: read as a number it would
// land on some real cell of the resized level.
void UpdatePlistTags(unsigned short oldWidth, Point offset, unsigned short oldHeight)
{
    Level* level = CurrentLevel();
    if (!level || !level->pieceParams) return;
    PlistTag* root = level->pieceParams;
    const long oldCells = long(oldWidth) * long(oldHeight);
    const long newWidth = level->sizeX, newHeight = level->sizeY;
    // Every key may change: the open step keeps the whole list as it was.
    if (levelEDIT->history.Recording()) levelEDIT->history.RecordAllParams(root);
    std::vector<PlistTag*> dropped;
    const UInt32 n = root->NumChildren();
    for (UInt32 i = 0; i < n; ++i) {
        PlistTag* child = root->GetChild(i);
        const long old = CellOfKey(child);
        if (old < 0 || old >= oldCells || oldWidth == 0) {
            dropped.push_back(child);
            continue;
        }
        const long column = old % oldWidth - offset.h;
        const long row = old / oldWidth - offset.v;
        if (column < 0 || column >= newWidth || row < 0 || row >= newHeight) {
            dropped.push_back(child);
            continue;
        }
        child->SetTagName(params::CellKey(row * newWidth + column).c_str());
    }
    for (PlistTag* tag : dropped)
        tag->Delete();
    // The keys changed under the index: it is made again when next asked.
    levelEDIT->paramsIndex.root = nullptr;
}

// ---- shared by the dialogs -----------------------------------------------------------------

void GetSkillString(char skill, unsigned char* name)
{
    if (skill < 0 || skill > 2) {
        AlertDialog("Unknown skill level.", "GetSkillString()", "OK");
        return;
    }
    CopyCString(params::SkillKey(skill), name);
}

void DisableSkillTabs(WindowRef window, char firstSkill)
{
    // The tab itself too: a skill the piece cannot have is never offered.
    ControlRef tabs = GetControlBySignature(window, FourCC("skil"), 0);
    for (SInt32 pane = 1; pane <= firstSkill && pane <= 3; ++pane) {
        if (ControlRef c = GetControlBySignature(window, FourCC("skil"), pane)) DisableControl(c);
        if (tabs) NQP_SetControlItemEnabled(PlatformControl(tabs), int(pane), false);
    }
}

void MySetControlColor(ControlRef control, RGBColor colour)
{
    if (!control) return;
    if (!NQP_IsControl(PlatformControl(control))) {
        ErrorDialog("SetControlFontColor() failed.", short(-30580), 0, 0);
        return;
    }
    SetControlFontJustification(control, -1);
    SetControlFontColor(control, colour);
}

void TimingVars::Setup(char first)
{
    if (first < 0 || first > 2) return;
    for (int j = 0; j < 3; ++j)
        delay1[j] = delay2[j] = delay3[j] = kNaN;
    firstSkill = first;
    option = 0;
    if (guiSKILL < UInt8(first)) guiSKILL = UInt8(first);
}

void GeneratorVars::Setup(char first, char defaultCount)
{
    if (first < 0 || first > 2) return;
    firstSkill = first;
    count = 2;
    direction = -1;
    for (int j = 0; j < 3; ++j) {
        ropes[j] = defaultCount;
        minDelay[j] = maxDelay[j] = kNaN;
    }
    option = 0;
    ropeCount = -1;
    if (guiSKILL < UInt8(first)) guiSKILL = UInt8(first);
}

void LaserVars::Setup(char first)
{
    if (first < 0 || first > 2) return;
    for (int j = 0; j < 3; ++j) {
        space[j] = delay[j] = kNaN;
        for (int k = 0; k < 6; ++k)
            order[j][k] = k + 1;
    }
    space[0] = 0.88;
    delay[0] = 6.0;
    firstSkill = first;
    if (guiSKILL < UInt8(first)) guiSKILL = UInt8(first);
}

// ---- the dispatch ----------------------------------------------------------------------------

namespace {

bool In(UInt16 piece, std::initializer_list<UInt16> list)
{
    for (UInt16 p : list)
        if (p == piece) return true;
    return false;
}

// The variants of a marker 256 apart: first skill 0, 1 or 2, else -1.
int Variant(UInt16 piece, UInt16 base)
{
    for (int k = 0; k < 3; ++k)
        if (piece == base + 256 * k) return k;
    return -1;
}

void Exits()
{
    if (SetExitsDialog(levelEDIT->level, 0, levelEDIT->window)) levelEDIT->LevelChanged();
}

// Runs dialog number `n` of the dispatch, or with `kind` only names it.
template <typename F> bool Dispatch(int* kind, int n, F run)
{
    if (kind)
        *kind = n;
    else
        run();
    return true;
}

// Runs the piece's dialog: false when the piece has none. With `kind` the
// dialog is not run; *kind receives its number in the dispatch.
bool RunPieceDialog(long cell, UInt16 p, int* kind = nullptr)
{
    const unsigned char* none = nullptr;
    int k;
    if (p >= 1 && p <= 7) {
        return Dispatch(kind, 0, [&] { TimingDialog(cell, PStr("Release Delay"), 0); });
    } else if (p == 8) {
        return Dispatch(kind, 1, [&] { NoteTextDialog(cell); });
    } else if ((k = Variant(p, 256)) >= 0) {
        return Dispatch(kind, 2, [&] { TimingDialog(cell, PStr("Attack Delay"), char(k)); });
    } else if ((k = Variant(p, 257)) >= 0) {
        return Dispatch(kind, 3, [&] { GeneratorDialog(cell, PStr("Rat"), char(k), none); });
    } else if ((k = Variant(p, 258)) >= 0) {
        return Dispatch(kind, 4, [&] { GeneratorDialog(cell, PStr("Snake"), char(k), none); });
    } else if ((k = Variant(p, 262)) >= 0) {
        return Dispatch(kind, 5, [&] { GeneratorDialog(cell, PStr("Grub"), char(k), none); });
    } else if ((k = Variant(p, 265)) >= 0) {
        return Dispatch(kind, 6, [&] {
            MultiGeneratorDialog(cell, PStr("Rat"), PStr("Min Delay"), PStr("Max Delay"), char(k), none);
        });
    } else if ((k = Variant(p, 266)) >= 0) {
        return Dispatch(kind, 7, [&] {
            MultiGeneratorDialog(cell, PStr("Snake"), PStr("Min Delay"), PStr("Max Delay"), char(k), none);
        });
    } else if ((k = Variant(p, 267)) >= 0) {
        return Dispatch(kind, 8, [&] { GeneratorDialog(cell, PStr("Mutant"), char(k), PStr("Slide-In")); });
    } else if ((k = Variant(p, 268)) >= 0) {
        return Dispatch(kind, 9, [&] { GeneratorDialog(cell, PStr("Guard"), char(k), none); });
    } else if (In(p, {274, 275, 530, 531, 786, 787})) {
        return Dispatch(kind, 10, [&] { OptionDialog(cell, "Bomb Wall", "Enabled"); });
    } else if ((k = Variant(p, 1024)) >= 0) {
        return Dispatch(kind, 11, [&] {
            Timing3Dialog(cell, PStr("Initial Delay"), PStr("Extend For"), PStr("Retract For"), char(k),
                          none);
        });
    } else if ((k = Variant(p, 1025)) >= 0 || (k = Variant(p, 1026)) >= 0) {
        return Dispatch(kind, 12, [&] { TimingDialog(cell, PStr("Drop Delay"), char(k)); });
    } else if (p == 1032 || p == 1543) {
        return Dispatch(kind, 13,
                        [&] { BasicOption2Dialog(cell, "Henchman", "Lob Boulders", "Pass Floors"); });
    } else if (p == 1038) {
        return Dispatch(kind, 14, [&] { BasicOptionDialog(cell, "Flies", "Use Light"); });
    } else if (p == 1299) {
        return Dispatch(kind, 15, [&] { Timing2Dialog(cell, PStr("Min Delay"), PStr("Max Delay"), 0); });
    } else if (p >= 1792 && p <= 1799) {
        return Dispatch(kind, 16, [&] { Exits(); });
    } else if (In(p, {2048, 2049, 2052, 2053})) {
        return Dispatch(kind, 17, [&] { BasicOptionDialog(cell, "Exit Options", "Secret Exit"); });
    } else if (In(p, {2050, 2051, 2054, 2055})) {
        return Dispatch(kind, 18, [&] { Exits(); });
    } else if (In(p, {2304, 2305, 2560, 2561})) {
        return Dispatch(kind, 19, [&] { PlatformDialog(cell); });
    } else if (In(p, {2312, 2313, 2568, 2569, 2824, 2825, 3080, 3081, 3336, 3337})) {
        return Dispatch(kind, 20, [&] { OptionDialog(cell, "Stopper", "Enabled"); });
    } else if ((p >= 2576 && p <= 2579) || (p >= 2832 && p <= 2835) || (p >= 3088 && p <= 3091) ||
               (p >= 3344 && p <= 3347)) {
        return Dispatch(kind, 25, [&] { OptionDialog(cell, "Offset", "Enabled"); });
    } else if (p >= 2826 && p <= 2831) {
        return Dispatch(kind, 21, [&] {
            Timing3Dialog(cell, PStr("Initial Delay"), PStr("Extend For"), PStr("Retract For"), 0,
                          PStr("Small"));
        });
    } else if (p == 3593) {
        return Dispatch(kind, 22, [&] { LaserTimerDialog(cell, 0); });
    } else if (p == 16256 || p == 16257) {
        return Dispatch(kind, 23, [&] {
            Timing3Dialog(cell, PStr("Initial Delay"), PStr("Extend For"), PStr("Retract For"), 1, none);
        });
    } else if (p == 16512 || p == 16513) {
        return Dispatch(kind, 24, [&] {
            Timing3Dialog(cell, PStr("Initial Delay"), PStr("Extend For"), PStr("Retract For"), 2, none);
        });
    }
    return false;
}

} // namespace

int MarkerKind(UInt16 piece)
{
    int kind = -1;
    RunPieceDialog(0, piece, &kind);
    return kind;
}

void EditPieceParams(long cell, UInt16 piece)
{
    if (!levelEDIT || !levelEDIT->level) return;
    if (!RunPieceDialog(cell, piece)) {
        dlogPARAMS.parentWindow = levelEDIT->window;
        PieceUsageDialog(piece, PStr("This piece has no special parameters."), 1);
        dlogPARAMS.parentWindow = nullptr;
        return;
    }
    if (!levelEDIT) return;
    CheckPieceHasParams(cell);
    levelEDIT->DrawWindow(1);
}
