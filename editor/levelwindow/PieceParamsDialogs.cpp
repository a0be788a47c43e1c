// The timing, generator, laser, option, platform and note dialogs of the
// piece parameters. Each edits one cell's dictionary; the dispatch tidies the
// dictionary afterwards, so a dialog may create what it does not fill.
#include <cmath>
#include <cstring>
#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQP_Dialog.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "PieceParams.h"
#include "PieceParamsShared.h"

namespace params {

namespace {

// Walks the control tree depth first and writes each static text's own words back to it. The
// dialogs that use ParamText_ call this after it, so the labels are set again once the substitutes
// are in place.
void FixLabelsIn(ControlRef parent)
{
    NQPControl* p = PlatformControl(parent);
    const int n = NQP_CountSubControls(p);
    for (int i = 1; i <= n; ++i) {
        ControlRef c = EngineControl(NQP_IndexedSubControl(p, i));
        if (GetControlKind(c) == kNQPStaticText) {
            Str255 t;
            GetControlText(c, t);
            SetControlText(c, t);
        }
        // Groups and tab panes hold labels of their own, so the walk goes into each child, whether
        // or not it is a text itself.
        FixLabelsIn(c);
    }
}

} // namespace

// A null return has already been reported to the user; the dialogs then leave without marking the
// level changed.
WindowRef LoadWindow(const char* name)
{
    WindowRef w = GetNibWindow(plistNIB, name);
    if (!w) AlertDialog("CreateWindowFromNib() failed.", long(-25), "OK");
    return w;
}

// Runs the window over the level editor's own window when there is one, and returns the command
// that ended it. The callers act on "ok  " and "clea"; another command leaves the stored values
// alone.
UInt32 Run(WindowRef window)
{
    return RunStandardDialog(window, levelEDIT ? levelEDIT->window : nullptr, 0);
}

void FixLabels(WindowRef window)
{
    FixLabelsIn(GetRootControl(window));
}

// Opens the dialog on the skill tab used last. With a firstField signature the field of that skill
// gets the focus with its text selected; 0 leaves the focus alone, as the option and platform
// dialogs want. Returns null when the window has no tabs, which KeepTab accepts.
ControlRef SetupTabs(WindowRef window, OSType firstField)
{
    ControlRef tabs = GetControlBySignature(window, FourCC("skil"), 0);
    if (!tabs) return nullptr;
    InstallTabsControlHandler(tabs);
    // Skills count from 0 and tabs from 1: skill 2, Advanced, is tab 3.
    PostControlClickEvent(tabs, char(GetGuiSkill() + 1));
    if (firstField) {
        // The skill is taken from the tab control and not from GetGuiSkill, so the focus goes by
        // what the control reports.
        const SInt32 skill = GetControlValue(tabs) - 1;
        if (ControlRef field = GetControlBySignature(window, firstField, skill)) {
            SelectControlText(field, 0, 32767);
            SetKeyboardFocus(window, field);
        }
    }
    return tabs;
}

// Remembers the chosen tab for the next parameter dialog, after Cancel too. It reads the control,
// so it has to run before the window is disposed of.
void KeepTab(ControlRef tabs)
{
    if (tabs) SetGuiSkill(UInt8(GetControlValue(tabs) - 1));
}

// Sets a popup's range to its items, with 0 kept as the value for "no item". A popup that stood
// below 1 moves to its first item, so callers set a stored value after this call, not before.
void FitPopup(ControlRef popup)
{
    if (!popup) return;
    SetControlMinimum(popup, 0);
    const SInt16 items = SInt16(NQP_CountControlItems(PlatformControl(popup)));
    SetControlMaximum(popup, items);
    if (GetControlValue(popup) < 1 && items > 0) SetControlValue(popup, 1);
}

// NaN stands for a value that is not set and shows as an empty field; ReadReal turns the empty
// field back into it. Other values show with two decimals.
void ShowReal(ControlRef field, double value)
{
    if (!field) return;
    Str255 t;
    t[0] = 0;
    if (!std::isnan(value)) DoubleToPString(value, 2, t);
    SetControlText(field, t);
}

// The counterpart of ReadCount: a negative count means not set and shows as an empty field, while
// 0 is a real count and shows as a digit.
void ShowCount(ControlRef field, long value)
{
    if (!field) return;
    Str255 t;
    t[0] = 0;
    if (value >= 0) NQ_NumToString(SInt32(value), t);
    SetControlText(field, t);
}

// Copies a field's text into a Str31, so `text` needs room for 32 bytes. A longer text is cut: 40
// characters typed leave the first 31. A null field reads as empty.
void ReadText(ControlRef field, unsigned char* text)
{
    text[0] = 0;
    if (!field) return;
    Str255 t;
    GetControlText(field, t);
    const UInt8 n = t[0] > 31 ? 31 : t[0];
    text[0] = n;
    std::memcpy(text + 1, t + 1, n);
}

// An empty or absent field gives NaN and not 0, so that a delay of 0 and a delay left out stay
// different.
double ReadReal(ControlRef field, unsigned char* text)
{
    ReadText(field, text);
    if (text[0] == 0) return NotSet();
    double v = 0;
    PStringToDouble(text, &v);
    return v;
}

// An empty or absent field gives -1, which the callers treat in their own ways: GeneratorDialog
// makes it 0, MultiGeneratorDialog removes the key.
long ReadCount(ControlRef field, unsigned char* text)
{
    ReadText(field, text);
    if (text[0] == 0) return -1;
    SInt32 n = 0;
    NQ_StringToNum(text, &n);
    return n;
}

} // namespace params

using namespace params;

namespace {

// Indexed by the delay's number from 0, in step with the `values` and `labels` arrays of
// RunTiming. The first key carries no number, so a one-delay dialog and the first delay of the
// others share it.
constexpr const char* kSecondKeys[3] = {"Delay", "Delay2", "Delay3"};

// A field filter from 0 up to `maximum`. allowEmpty decides whether the designer may leave the
// field blank, which the readers above report as not set.
NumberParams MakeParams(float maximum, bool allowEmpty)
{
    NumberParams p;
    p.minimum = 0;
    p.maximum = maximum;
    p.allowEmpty = allowEmpty ? 1 : 0;
    p.decimals = 2;
    return p;
}

// The field filters keep pointers to these for as long as a dialog runs.
NumberParams delayPARAMS = MakeParams(99.99f, true);
// Same range as the delays, but a laser value may not be left empty.
NumberParams laserPARAMS = MakeParams(99.99f, false);
// One digit, 0 to 9, and not empty: the plain generator stores a count for each skill it edits.
NumberParams countPARAMS = MakeParams(9, false);
// 0 to 99, or empty, since the multi-generator can leave its counts and "Ropes" out of the
// dictionary.
NumberParams multiPARAMS = MakeParams(99, true);

// Null and the empty Pascal string both count as no text, so a caller may pass either for "no
// option".
bool HasText(const unsigned char* text)
{
    return text && text[0] != 0;
}

void SetTitle(ControlRef control, const unsigned char* title)
{
    if (control) NQP_SetControlTitle(PlatformControl(control), PStrToUTF8(title).c_str());
}

void SetTitle(ControlRef control, const char* title)
{
    // PStr yields a Pascal string, so this calls the overload above and not itself.
    SetTitle(control, PStr(title));
}

// `name` followed by "(s)", as a Str255.
void Plural(const unsigned char* name, unsigned char* out)
{
    CopyString(name ? name : PStr(""), out);
    // Leaves room for the three added characters: a name of 254 is cut to 252, and 252 + 3 is 255,
    // the most a length byte can hold.
    if (out[0] > 252) out[0] = 252;
    // Byte 0 is the length, so the text ends at out[out[0]]. A name of 3 characters gets "(s)" in
    // bytes 4 to 6 and the new length 6.
    std::memcpy(out + out[0] + 1, "(s)", 3);
    out[0] = UInt8(out[0] + 3);
}

// Looks the key up by type as well as name: an entry of the same name but another type stays. A
// missing key is no error.
void RemoveKey(PlistTag* dict, const char* type, const char* key)
{
    if (PlistTag* t = dict->FindTag(type, key, 0)) t->Delete();
}

// `signature` is a four-character code written as a string. For controls repeated on the skill
// tabs `id` is the skill, 0 to 2.
ControlRef Find(WindowRef w, const char* signature, SInt32 id)
{
    return GetControlBySignature(w, params::Code(signature), id);
}

// A number field of the window, found, given its key filter and showing the
// value; null when the window has none.
ControlRef RealField(WindowRef w, const char* signature, SInt32 id, NumberParams* filter, double value)
{
    ControlRef field = Find(w, signature, id);
    if (!field) return nullptr;
    InstallRealNumberFieldHandler(field, filter);
    ShowReal(field, value);
    return field;
}

// RealField for whole numbers: a negative value leaves the field empty. The filter is held by
// pointer, so it must outlive the window.
ControlRef CountField(WindowRef w, const char* signature, SInt32 id, NumberParams* filter, long value)
{
    ControlRef field = Find(w, signature, id);
    if (!field) return nullptr;
    InstallNumberFieldHandler(field, filter);
    ShowCount(field, value);
    return field;
}

// The three timing dialogs: `delays` fields per skill.
void RunTiming(long cell, const char* nib, int delays, const unsigned char* const labels[3], char first,
               const unsigned char* option)
{
    // Checked before the dictionary is looked up or created, and before the skill is used as an
    // array index.
    if (first < 0 || first > 2) return;
    TimingVars& v = timingVars;
    // The record is shared by the three timing dialogs and outlives them, so it is set up afresh
    // before this cell's values are read into it.
    v.Setup(first);
    PlistTag* cellDict = CellDictionary(cell, true);
    if (!cellDict) return;
    PlistTag* cat = cellDict->FindDictionary("Timing", 1);
    // Delay first, skill second: values[1][2] is the Advanced "Delay2". The fields and texts of
    // the record are indexed the other way round, [skill][delay].
    double* values[3] = {v.delay1, v.delay2, v.delay3};
    // Skills below `first` are neither read here nor written on OK; their tabs are disabled.
    for (int j = first; j <= 2; ++j)
        if (PlistTag* s = cat->FindDictionary(SkillKey(j), 0))
            for (int k = 0; k < delays; ++k)
                s->GetRealNumber(kSecondKeys[k], &values[k][j], 0);
    const bool hasOption = HasText(option);
    if (hasOption) cat->GetBoolean("Option", &v.option, 0);

    WindowRef w = LoadWindow(nib);
    if (!w) return;
    v.window = w;
    DisableSkillTabs(w, first);
    const char* const sigs1[1] = {"dlay"};
    const char* const sigs3[3] = {"dla1", "dla2", "dla3"};
    // The one-delay window names its field differently from the others. Within a signature the
    // control's id is the skill.
    const char* const* sigs = delays == 1 ? sigs1 : sigs3;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < delays; ++k)
            v.field[j][k] = RealField(w, sigs[k], j, &delayPARAMS, values[k][j]);
    // The one-delay window has a text control per skill that takes the label directly; the others
    // get their labels through ParamText_.
    if (delays == 1) {
        for (int j = 0; j < 3; ++j)
            if (ControlRef t = Find(w, "text", j)) SetControlText(t, labels[0]);
    } else {
        ParamText_(labels[0], labels[1], delays > 2 ? labels[2] : nullptr, nullptr);
    }
    ControlRef optionBox = Find(w, "gopt", 0);
    if (hasOption && optionBox) {
        SetTitle(optionBox, option);
        SetControlValue(optionBox, v.option);
    }
    FixLabels(w);
    // Each skill's tab holds fields labelled alike: a reader hears the skill too.
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < delays; ++k)
            if (v.field[j][k] && labels[k] && HasText(labels[k])) {
                // A first delay labelled "Open" on the first tab is heard as "Open, Beginner".
                const std::string heard = PStrToUTF8(labels[k]) + ", " + SkillKey(j);
                NQP_SetControlAccessibleName(PlatformControl(v.field[j][k]), heard.c_str());
            }
    ControlRef tabs = SetupTabs(w, params::Code(sigs[0]));
    const UInt32 command = Run(w);
    KeepTab(tabs);

    // The controls are read while the window still exists; it is disposed of only at the end,
    // whichever command closed it.
    if (command == FourCC("ok  ")) {
        // Without the checkbox there is nothing to read, so a stored "Option" is left as it is.
        if (hasOption && optionBox) cat->SetBoolean("Option", GetControlValue(optionBox) ? 1 : 0);
        for (int j = first; j <= 2; ++j) {
            bool any = false;
            for (int k = 0; k < delays; ++k) {
                values[k][j] = ReadReal(v.field[j][k], v.text[j][k]);
                any = any || !std::isnan(values[k][j]);
            }
            if (!any) {
                // A skill with all its delays empty loses its dictionary. If just one is filled
                // in, the dictionary stays and the delays left empty are passed on as NaN.
                cat->DeleteTag(SkillKey(j));
                continue;
            }
            PlistTag* s = cat->FindDictionary(SkillKey(j), 1);
            for (int k = 0; k < delays; ++k)
                s->SetRealNumber(kSecondKeys[k], values[k][j], 2);
        }
        MarkChanged();
    } else if (command == FourCC("clea")) {
        // Clear drops the whole category: the delays of the skills below `first` and the "Option"
        // value go with it.
        cellDict->DeleteTag("Timing");
        MarkChanged();
    }
    DisposeWindow(w);
}

// The option dialogs that keep one value per skill beside an inner
// dictionary of the same name, read first when present.
PlistTag* ReadSource(PlistTag* skillDict, const char* inner)
{
    // Looks without creating, so a dictionary that has no inner one is read directly and gains
    // nothing from being read.
    PlistTag* d = skillDict->FindDictionary(inner, 0);
    return d ? d : skillDict;
}

} // namespace

void TimingDialog(long cell, const unsigned char* label, char firstSkill)
{
    // The unused labels are null, which RunTiming tests before it builds a field's accessible
    // name.
    const unsigned char* labels[3] = {label, nullptr, nullptr};
    RunTiming(cell, "Timing", 1, labels, firstSkill, nullptr);
}

void Timing2Dialog(long cell, const unsigned char* label1, const unsigned char* label2, char firstSkill)
{
    const unsigned char* labels[3] = {label1, label2, nullptr};
    RunTiming(cell, "Timing 2", 2, labels, firstSkill, nullptr);
}

void Timing3Dialog(long cell, const unsigned char* label1, const unsigned char* label2,
                   const unsigned char* label3, char firstSkill, const unsigned char* option)
{
    const unsigned char* labels[3] = {label1, label2, label3};
    // The window with a checkbox is loaded only when there is an option text to put on it;
    // RunTiming makes the same test before it reads or writes "Option".
    RunTiming(cell, HasText(option) ? "Timing 3 Option" : "Timing 3", 3, labels, firstSkill, option);
}

void GeneratorDialog(long cell, const unsigned char* name, char firstSkill, const unsigned char* option)
{
    if (firstSkill < 0 || firstSkill > 2) return;
    GeneratorVars& v = generVars;
    // The default count is 1: a skill with nothing stored starts with 1 in its field, and OK then
    // stores that 1.
    v.Setup(firstSkill, 1);
    PlistTag* cellDict = CellDictionary(cell, true);
    if (!cellDict) return;
    PlistTag* cat = cellDict->FindDictionary("Generator", 1);
    const bool hasOption = HasText(option);
    if (hasOption) cat->GetBoolean("Option", &v.option, 0);
    for (int j = firstSkill; j <= 2; ++j)
        if (PlistTag* s = cat->FindDictionary(SkillKey(j), 0)) {
            // Read through a long because GetNumber takes one; it starts from Setup's default.
            long n = v.ropes[j];
            s->GetNumber("Count", &n, 0);
            v.ropes[j] = SInt32(n);
        }

    WindowRef w = LoadWindow(hasOption ? "Generator Global Option" : "Generator");
    if (!w) return;
    v.window = w;
    // Disabled tabs still get their fields filled below, with Setup's values, since the stored
    // ones are read from firstSkill on.
    DisableSkillTabs(w, firstSkill);
    Str255 plural;
    // The name becomes the first substitute for the window's labels, so this comes before
    // FixLabels.
    Plural(name, plural);
    ParamText_(plural, nullptr, nullptr, nullptr);
    for (int j = 0; j < 3; ++j)
        v.countField[j] = CountField(w, "coun", j, &countPARAMS, v.ropes[j]);
    ControlRef optionBox = Find(w, "gopt", 0);
    if (hasOption && optionBox) {
        SetTitle(optionBox, option);
        SetControlValue(optionBox, v.option);
    }
    FixLabels(w);
    ControlRef tabs = SetupTabs(w, FourCC("coun"));
    const UInt32 command = Run(w);
    KeepTab(tabs);

    if (command == FourCC("ok  ")) {
        if (hasOption && optionBox) cat->SetBoolean("Option", GetControlValue(optionBox) ? 1 : 0);
        for (int j = firstSkill; j <= 2; ++j) {
            long n = ReadCount(v.countField[j], v.text[j][0]);
            // An empty or absent field counts as 0 here, so "Count" is written for each edited
            // skill. The multi-generator removes the key instead.
            if (n < 0) n = 0;
            cat->FindDictionary(SkillKey(j), 1)->SetNumber("Count", n);
        }
        MarkChanged();
    } else if (command == FourCC("clea")) {
        cellDict->DeleteTag("Generator");
        MarkChanged();
    }
    DisposeWindow(w);
}

void MultiGeneratorDialog(long cell, const unsigned char* name, const unsigned char* label1,
                          const unsigned char* label2, char firstSkill, const unsigned char* option)
{
    if (firstSkill < 0 || firstSkill > 2) return;
    GeneratorVars& v = generVars;
    // A default of -1 means not set: a skill without a stored count opens with an empty field
    // rather than the plain generator's 1.
    v.Setup(firstSkill, char(-1));
    PlistTag* cellDict = CellDictionary(cell, true);
    if (!cellDict) return;
    PlistTag* cat = cellDict->FindDictionary("Generator", 1);
    long direction = 0, ropes = -1;
    // GetNumber returns null when the key is missing, which tells a missing "Direction" from a
    // stored one.
    const bool storedDirection = cat->GetNumber("Direction", &direction, 0) != nullptr;
    if (storedDirection) v.direction = SInt32(direction);
    if (cat->GetNumber("Ropes", &ropes, 0)) v.ropeCount = SInt32(ropes);
    const bool hasOption = HasText(option);
    if (hasOption) cat->GetBoolean("Option", &v.option, 0);
    for (int j = firstSkill; j <= 2; ++j)
        if (PlistTag* s = cat->FindDictionary(SkillKey(j), 0)) {
            long n = v.ropes[j];
            s->GetNumber("Count", &n, 0);
            v.ropes[j] = SInt32(n);
            s->GetRealNumber("Min Delay", &v.minDelay[j], 0);
            s->GetRealNumber("Max Delay", &v.maxDelay[j], 0);
        }

    WindowRef w = LoadWindow("Multi-Generator");
    if (!w) return;
    v.window = w;
    DisableSkillTabs(w, firstSkill);
    Str255 plural;
    Plural(name, plural);
    ParamText_(plural, label1, label2, nullptr);
    v.dirPopup = Find(w, "dirn", 0);
    FitPopup(v.dirPopup);
    // The stored direction is centred on 0 and the popup's items count from 1: -1 is item 1, 0 is
    // item 2 and 1 is item 3. A missing direction also shows item 2. FitPopup has to set the range
    // first.
    if (v.dirPopup) SetControlValue(v.dirPopup, SInt16(storedDirection ? direction + 2 : 2));
    v.ropeField = CountField(w, "rope", 0, &multiPARAMS, v.ropeCount);
    for (int j = 0; j < 3; ++j) {
        v.countField[j] = CountField(w, "coun", j, &multiPARAMS, v.ropes[j]);
        v.minField[j] = RealField(w, "dla1", j, &delayPARAMS, v.minDelay[j]);
        v.maxField[j] = RealField(w, "dla2", j, &delayPARAMS, v.maxDelay[j]);
    }
    ControlRef optionBox = Find(w, "gopt", 0);
    if (optionBox) {
        if (hasOption) {
            SetTitle(optionBox, option);
            SetControlValue(optionBox, v.option);
        } else {
            // One window serves the generators with and without an option, so the checkbox is
            // hidden when there is no text for it.
            HideControl(optionBox);
        }
    }
    FixLabels(w);
    ControlRef tabs = SetupTabs(w, FourCC("coun"));
    const UInt32 command = Run(w);
    KeepTab(tabs);

    if (command == FourCC("ok  ")) {
        // The reverse of the step above: item 3 gives 1 and item 1 gives -1. Item 2 gives 0, which
        // is kept as a missing key and not as a stored 0.
        const long dir = v.dirPopup ? GetControlValue(v.dirPopup) - 2 : 0;
        if (dir == 0)
            RemoveKey(cat, "integer", "Direction");
        else
            cat->SetNumber("Direction", dir);
        const long r = ReadCount(v.ropeField, v.ropeText);
        // Both an empty field and 0 remove "Ropes", so a 0 typed here is an empty field when the
        // dialog opens again.
        if (r <= 0)
            RemoveKey(cat, "integer", "Ropes");
        else
            cat->SetNumber("Ropes", r);
        if (hasOption && optionBox) cat->SetBoolean("Option", GetControlValue(optionBox) ? 1 : 0);
        for (int j = firstSkill; j <= 2; ++j) {
            PlistTag* s = cat->FindDictionary(SkillKey(j), 1);
            const long n = ReadCount(v.countField[j], v.text[j][0]);
            // Unlike "Ropes", a count of 0 is stored; only an empty field removes the key.
            if (n < 0)
                RemoveKey(s, "integer", "Count");
            else
                s->SetNumber("Count", n);
            s->SetRealNumber("Min Delay", ReadReal(v.minField[j], v.text[j][1]), 2);
            s->SetRealNumber("Max Delay", ReadReal(v.maxField[j], v.text[j][2]), 2);
        }
        MarkChanged();
    } else if (command == FourCC("clea")) {
        cellDict->DeleteTag("Generator");
        MarkChanged();
    }
    DisposeWindow(w);
}

void LaserTimerDialog(long cell, char firstSkill)
{
    if (firstSkill < 0 || firstSkill > 2) return;
    static const char* const kOrderKeys[6] = {"1st", "2nd", "3rd", "4th", "5th", "6th"};
    // Control signatures need four characters, hence the trailing space that the dictionary keys
    // above do not have.
    static const char* const kOrderSigs[6] = {"1st ", "2nd ", "3rd ", "4th ", "5th ", "6th "};
    LaserVars& v = laserVars;
    v.Setup(firstSkill);
    PlistTag* cellDict = CellDictionary(cell, true);
    if (!cellDict) return;
    PlistTag* cat = cellDict->FindDictionary("Lasers", 1);
    // Skills below firstSkill keep Setup's values in the record and their stored dictionary
    // untouched.
    for (int j = firstSkill; j <= 2; ++j)
        if (PlistTag* s = cat->FindDictionary(SkillKey(j), 0)) {
            s->GetRealNumber("Space", &v.space[j], 0);
            s->GetRealNumber("Delay", &v.delay[j], 0);
            for (int k = 0; k < 6; ++k) {
                long n = v.order[j][k];
                s->GetNumber(kOrderKeys[k], &n, 0);
                v.order[j][k] = SInt32(n);
            }
        }

    WindowRef w = LoadWindow("Lasers");
    if (!w) return;
    v.window = w;
    DisableSkillTabs(w, firstSkill);
    for (int j = 0; j < 3; ++j) {
        v.spaceField[j] = RealField(w, "spac", j, &laserPARAMS, v.space[j]);
        v.delayField[j] = RealField(w, "dlay", j, &laserPARAMS, v.delay[j]);
        for (int k = 0; k < 6; ++k) {
            v.orderPopup[j][k] = Find(w, kOrderSigs[k], j);
            // The range must fit the items before the stored order is set as the popup's value.
            FitPopup(v.orderPopup[j][k]);
            if (v.orderPopup[j][k]) SetControlValue(v.orderPopup[j][k], SInt16(v.order[j][k]));
        }
    }
    FixLabels(w);
    ControlRef tabs = SetupTabs(w, FourCC("spac"));
    const UInt32 command = Run(w);
    KeepTab(tabs);

    if (command == FourCC("ok  ")) {
        for (int j = firstSkill; j <= 2; ++j) {
            PlistTag* s = cat->FindDictionary(SkillKey(j), 1);
            s->SetRealNumber("Space", ReadReal(v.spaceField[j], v.text[j][0]), 2);
            s->SetRealNumber("Delay", ReadReal(v.delayField[j], v.text[j][1]), 2);
            // The item number is stored as it is, counted from 1. Without a popup the place itself
            // is stored: "3rd" gets 3.
            for (int k = 0; k < 6; ++k)
                s->SetNumber(kOrderKeys[k], v.orderPopup[j][k] ? GetControlValue(v.orderPopup[j][k]) : k + 1);
        }
        MarkChanged();
    } else if (command == FourCC("clea")) {
        // Clear removes the spacing, delays and orders of all skills at once, those below
        // firstSkill included.
        cellDict->DeleteTag("Lasers");
        MarkChanged();
    }
    DisposeWindow(w);
}

// ---- option, platform and note dialogs ------------------------------------------------------

namespace {

// Options without skills: the values lie directly in the dictionary named by `title`. Each label
// is both the checkbox's title and the key of its value, so a changed label would no longer find
// what is stored.
void RunBasicOption(long cell, const char* nib, const char* title, const char* const labels[2], int count)
{
    PlistTag* cellDict = CellDictionary(cell, true);
    if (!cellDict || !title) return;
    PlistTag* cat = cellDict->FindDictionary(title, 1);
    WindowRef w = LoadWindow(nib);
    if (!w) return;
    SetWTitle(w, PStr(title));
    ControlRef boxes[2] = {nullptr, nullptr};
    for (int i = 0; i < count; ++i) {
        boxes[i] = Find(w, "optn", i);
        // A window without this checkbox still works; OK then stores the option as off.
        if (!boxes[i]) continue;
        SetTitle(boxes[i], labels[i]);
        unsigned char on = 0;
        cat->GetBoolean(labels[i], &on, 0);
        SetControlValue(boxes[i], on);
    }
    const UInt32 command = Run(w);
    if (command == FourCC("ok  ")) {
        // Bounded by `count` because the one-option dialog passes null as its second label.
        for (int i = 0; i < count; ++i)
            cat->SetBoolean(labels[i], boxes[i] && GetControlValue(boxes[i]) ? 1 : 0);
        MarkChanged();
    } else if (command == FourCC("clea")) {
        // Clear removes only these labels' values, so anything else in the title's dictionary
        // stays. The other dialogs delete their whole category.
        for (int i = 0; i < count; ++i)
            RemoveKey(cat, "boolean", labels[i]);
        MarkChanged();
    }
    DisposeWindow(w);
}

} // namespace

void BasicOptionDialog(long cell, const char* title, const char* label)
{
    const char* labels[2] = {label, nullptr};
    RunBasicOption(cell, "Basic Option", title, labels, 1);
}

void BasicOption2Dialog(long cell, const char* title, const char* label1, const char* label2)
{
    const char* labels[2] = {label1, label2};
    RunBasicOption(cell, "Basic Option 2", title, labels, 2);
}

void OptionDialog(long cell, const char* title, const char* label)
{
    PlistTag* cellDict = CellDictionary(cell, true);
    if (!cellDict || !title || !label) return;
    WindowRef w = LoadWindow("Option");
    if (!w) return;
    SetWTitle(w, PStr(title));
    // The 0 asks for no focus: the tabs hold checkboxes, with no number field to select. No tab is
    // disabled either, as this dialog edits all three skills.
    ControlRef tabs = SetupTabs(w, 0);
    // Made only once the window is loaded, so a failed load leaves no empty category behind.
    PlistTag* cat = cellDict->FindDictionary(title, 1);
    ControlRef boxes[3];
    for (int j = 0; j < 3; ++j) {
        boxes[j] = Find(w, "optn", j);
        PlistTag* s = cat->FindDictionary(SkillKey(j), 1);
        if (!boxes[j]) continue;
        SetTitle(boxes[j], label);
        unsigned char on = 0;
        if (ReadSource(s, label)->GetBoolean(label, &on, 0)) SetControlValue(boxes[j], on);
    }
    const UInt32 command = Run(w);
    KeepTab(tabs);
    if (command == FourCC("ok  ")) {
        for (int j = 0; j < 3; ++j)
            cat->FindDictionary(SkillKey(j), 1)
                ->SetBoolean(label, boxes[j] && GetControlValue(boxes[j]) ? 1 : 0);
        MarkChanged();
    } else if (command == FourCC("clea")) {
        // Deletes the category with its three skills, not just the value named by `label`.
        cellDict->DeleteTag(title);
        MarkChanged();
    }
    DisposeWindow(w);
}

void PlatformDialog(long cell)
{
    static const char* const kKeys[3] = {"Type", "Speed", "Break"};
    static const char* const kSigs[3] = {"type", "sped", "brek"};
    PlistTag* cellDict = CellDictionary(cell, true);
    if (!cellDict) return;
    WindowRef w = LoadWindow("Platform");
    if (!w) return;
    ControlRef tabs = SetupTabs(w, 0);
    PlistTag* cat = cellDict->FindDictionary("Platform", 1);
    ControlRef popups[3][3], stops[3];
    // A stored text that no item has is kept unless the designer picks an
    // item: the editor must not replace values it does not know.
    Str255 unknown[3][3];
    for (int j = 0; j < 3; ++j) {
        PlistTag* source = ReadSource(cat->FindDictionary(SkillKey(j), 1), "Platform");
        for (int k = 0; k < 3; ++k) {
            // An empty text means that this popup has nothing unknown to put back on OK.
            unknown[j][k][0] = 0;
            popups[j][k] = Find(w, kSigs[k], j);
            // Leaves the popup on its first item, so a key that is not stored shows that item, and
            // OK writes its text.
            FitPopup(popups[j][k]);
            Str255 stored;
            if (!popups[j][k] || !source->GetString255(kKeys[k], stored, 0)) continue;
            // Item texts are UTF-8 while the stored text is a Pascal string, so it is converted
            // before the two are compared.
            const std::string text = PStrToUTF8(stored);
            SInt16 item = 0;
            // Stops at the first item whose text is equal; `item` still 0 at the end means that
            // none matched.
            for (int i = 1; i <= NQP_CountControlItems(PlatformControl(popups[j][k])) && !item; ++i)
                if (NQP_ControlItem(PlatformControl(popups[j][k]), i) == text) item = SInt16(i);
            // With no match the value becomes 0, which FitPopup's minimum allows. That 0 is how OK
            // later tells an untouched unknown text from a chosen item.
            SetControlValue(popups[j][k], item);
            if (!item) CopyString255(stored, unknown[j][k]);
        }
        stops[j] = Find(w, "stop", j);
        unsigned char stop = 0;
        if (stops[j] && source->GetBoolean("Stop", &stop, 0)) SetControlValue(stops[j], stop);
    }
    const UInt32 command = Run(w);
    KeepTab(tabs);
    if (command == FourCC("ok  ")) {
        for (int j = 0; j < 3; ++j) {
            PlistTag* s = cat->FindDictionary(SkillKey(j), 1);
            for (int k = 0; k < 3; ++k) {
                if (!popups[j][k]) continue;
                const SInt16 item = GetControlValue(popups[j][k]);
                if (item < 1) {
                    // If the stored "Type" matched no item and the designer chose none, the value
                    // is still 0 and the text goes back as it was read. Once an item is chosen,
                    // its text replaces it.
                    if (unknown[j][k][0]) s->SetString255(kKeys[k], unknown[j][k]);
                    continue;
                }
                std::string mac;
                // A text that MacRoman cannot express is not written, and the key in this
                // dictionary keeps what it had.
                if (!UTF8ToMacRoman(NQP_ControlItem(PlatformControl(popups[j][k]), item), mac)) continue;
                Str255 text;
                CopyCString255(mac.c_str(), text);
                s->SetString255(kKeys[k], text);
            }
            s->SetBoolean("Stop", stops[j] && GetControlValue(stops[j]) ? 1 : 0);
        }
        MarkChanged();
    } else if (command == FourCC("clea")) {
        cellDict->DeleteTag("Platform");
        MarkChanged();
    }
    DisposeWindow(w);
}

namespace {

// What a property-list text cannot hold.
bool Unstorable(unsigned char ch)
{
    // The numbers are tab, carriage return and line feed. The angle brackets would be taken for
    // the marks around the text.
    return ch == '<' || ch == '>' || ch == 9 || ch == 13 || ch == 10;
}

// Why a typed character cannot go into the note. The level's file keeps a
// note's text between its < and > marks and up to the end of its line: it
// would read the note back only up to such a character.
std::string NoteRefusal(unsigned char ch)
{
    if (ch == 10)
        return "A note cannot hold a line break: the level's file reads a note only to the end of its line. "
               "Write the note on one line.";
    // The character is put into the sentence as it is, so this suits visible ones; the typing
    // filter calls it only for < and >, and for a line feed it takes the branch above.
    return std::string("A note cannot hold \"") + char(ch) +
           "\": the level's file reads a note only up to a < or a >. Write the note without it.";
}

// The refusal in the words under the field, where the designer looks while
// typing (an alert a key would be in the way), and for a reader with the field.
void TellNoteRefusal(ControlRef field, unsigned char ch)
{
    const std::string words = NoteRefusal(ch);
    WindowRef w = EngineWindow(NQP_ControlWindow(PlatformControl(field)));
    // A window without the line of words is accepted: the refusal then reaches only the field's
    // accessible description.
    if (ControlRef said = w ? GetControlByCommand(w, FourCC("word")) : nullptr)
        NQP_SetControlText(PlatformControl(said), words.c_str());
    NQP_SetControlAccessibleDescription(PlatformControl(field), words.c_str());
}

// The note field: such characters typed are refused with a beep and words
// under the field; pasted ones go at the next focus change, as the other
// field filters repair their text.
OSStatus NoteFieldFilter(NQPTarget*, const NQPEvent* e, void* data)
{
    ControlRef field = static_cast<ControlRef>(data);
    // One handler serves both events. A focus change is only watched and goes on to the other
    // handlers, so the focus still moves.
    if (e->eventClass == kNQPClassControl) {
        if (e->kind == kNQPControlSetFocusPart) {
            // On the typed text: the other characters stay as they are, for
            // OK to refuse one the files cannot store.
            const std::string typed = NQP_ControlText(PlatformControl(field));
            std::string kept;
            // Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all
            // 128 or more, so none equals one of the characters dropped here.
            for (char c : typed)
                if (!Unstorable(UInt8(c))) kept += c;
            // Written back only when something was dropped, so an acceptable text is not set again
            // at each focus change.
            if (kept != typed) NQP_SetControlText(PlatformControl(field), kept.c_str());
        }
        return eventNotHandledErr;
    }
    const unsigned char ch = static_cast<unsigned char>(e->message & 0xFF);
    // Return and Enter end the dialog; Tab moves the focus.
    if (ch == '<' || ch == '>' || ch == 10) {
        Beep();
        TellNoteRefusal(field, ch);
        // Reporting the key as handled keeps it out of the field; other keys go on to the
        // character limit and the field itself.
        return noErr;
    }
    return eventNotHandledErr;
}

// The handler is given a pointer to this, so it lives outside the dialog. 255 is the most a Str255
// can hold.
CharLimitParams noteLIMIT(255);

} // namespace

void NoteTextDialog(long cell)
{
    Str255 note;
    note[0] = 0;
    // Looks without creating: opening the dialog, or cancelling it, leaves a cell without settings
    // as it was.
    if (PlistTag* cellDict = CellDictionary(cell, false)) cellDict->GetString255("Note", note, 0);
    WindowRef w = LoadWindow("Text");
    if (!w) return;
    ControlRef field = GetControlByCommand(w, FourCC("text"));
    if (field) {
        // Starts each dialog with a fresh limit record, since the last one's is reused.
        noteLIMIT = CharLimitParams(255);
        InstallCharLimitHandler(field, &noteLIMIT);
        // Installed last, so it runs first: a pasted text loses what cannot be
        // stored before it is cut to the limit.
        NQPTarget* t = NQP_ControlTarget(PlatformControl(field));
        NQP_InstallEventHandler(t, kNQPClassKeyboard, kNQPRawKeyDown, NoteFieldFilter, field);
        NQP_InstallEventHandler(t, kNQPClassControl, kNQPControlSetFocusPart, NoteFieldFilter, field);
        SetControlText(field, note);
        SelectControlText(field, 0, 32767);
        SetKeyboardFocus(w, field);
    }
    const UInt32 command = Run(w);
    Str255 text;
    text[0] = 0;
    // The text has to be taken before the window goes, as the field goes with it. Whether it is
    // used is decided from the command below.
    if (field) GetControlText(field, text);
    DisposeWindow(w);

    // Only OK and Clear change the note: Cancel keeps it, emptied or not.
    const bool clear = command == FourCC("clea") || (command == FourCC("ok  ") && text[0] == 0);
    // OK on an empty field means the same as Clear, so an empty note is never stored.
    if (clear) {
        PlistTag* cellDict = CellDictionary(cell, false);
        // The level is marked changed only if there was a note to remove; clearing a cell that has
        // none changes nothing.
        if (cellDict && cellDict->FindString("Note", 0)) {
            RemoveKey(cellDict, "string", "Note");
            MarkChanged();
        }
    } else if (command == FourCC("ok  ")) {
        // Only here, with a text to store, may the cell's dictionary be created.
        if (PlistTag* cellDict = CellDictionary(cell, true)) {
            cellDict->SetString255("Note", text);
            MarkChanged();
        }
    }
}
