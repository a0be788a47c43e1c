/*
 * Builds and runs the shell's standard dialogs on the platform's windows and controls, together
 * with the control setters and getters they share. A caller sets options in dlogPARAMS and calls a
 * dialog, which copies them, lays out its controls with the position helpers, grows the window to
 * its texts, runs it modally and disposes of it. The answer is the four-character command of a
 * button, or an item number where a classic event filter drives the loop. Engine strings are Mac
 * Roman and are converted to UTF-8 on their way to the platform, and back when a field is read.
 */
#include "NQ_Dialogs.h"

#include "NQ_BasicUtils.h"
#include "NQ_DataUtils.h"
#include "NQ_Globals.h"
#include "NQ_MacRoman.h"
#include "NQ_Startup.h"
#include "NQ_StringUtils.h"

#include "NQ_Engine.h"
#include "NQ_Windows.h"
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "NQ_CarbonText.h"
#include "NQ_Menus.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PixMaps.h"

#include "NQP_Alert.h"
#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

// Options for the next standard dialog. A dialog that uses them takes a copy before it runs,
// because a report raised in the meantime ends in ShowReport, which resets this global.
DialogParams dlogPARAMS;

DialogParams::DialogParams()
{
    Reset();
}

void DialogParams::Reset()
{
    extraWidth = 0;
    extraHeight = 0;
    buttonShift = 0;
    iconID = -1;
    shortInput = 0;
    iconCode = FourCC("????");
    showCancel = 1;
    CopyCString("OK", okTitle);
    CopyCString("Cancel", cancelTitle);
    ClearString(thirdTitle);
    numbersOnly = 0;
    minValue = 0;
    maxValue = 32767;
    lettersOnly = 0;
    customFlag = 0;
    parentWindow = nullptr;
    useSheet = 0;
    bevelEndsDialog = 1;
    cancelIsDefault = 0;
}

// A null title leaves the present one in place, so a caller can pass on an optional title
// untested.
void DialogParams::SetOKString(const char* title)
{
    if (title) CopyString(PStr(title), okTitle);
}

// Texts reach the toolkit as UTF-8.
static void ShowAlertUTF8(const std::string& message, const std::string& detail, const char* button, int icon)
{
    std::string b = button ? MacRomanToUTF8(button) : std::string();
    NQP_Alert(message.c_str(), detail.c_str(), b.c_str(), icon);
}

static void ShowAlert(const unsigned char* message, const unsigned char* detail, const char* button, int icon)
{
    ShowAlertUTF8(PStrToUTF8(message), PStrToUTF8(detail), button, icon);
}

static void AlertWindow(const std::string& message, const std::string& detail, const char* button);
static void ErrorWindow(const std::string& text, const std::string& detail);

// The shell's reporter: the standard dialog windows, with the options of the
// next dialog applied and then reset.
static void ShowReport(const std::string& message, const std::string& detail, const char* button, bool error)
{
    if (error) Beep();
    // Without the toolkit (engine tests) the texts go to standard error.
    if (NQP_HasApplication()) {
        if (error)
            ErrorWindow(message, detail);
        else
            AlertWindow(message, detail, button);
    } else {
        // A chosen iconID replaces the standard caution or note icon here as well; -1 is its unset
        // value.
        int standard = error ? int(kNQPAlertCaution) : int(kNQPAlertNote);
        ShowAlertUTF8(message, detail, button, dlogPARAMS.iconID == -1 ? standard : int(dlogPARAMS.iconID));
    }
    // Options last for one report, whether it was shown in a window or written out.
    dlogPARAMS.Reset();
}

static void EndProgram()
{
    Shutdown(0);
}

void InstallDialogReporter()
{
    // Static, so that the table still exists after this call returns; SetReporter is given its
    // address.
    static const Reporter dialogs = {ShowReport, EndProgram};
    SetReporter(&dialogs);
}

// The program's name reaches the desktop (menus, window titles, the desktop file).
static void PassApplicationName()
{
    NQP_SetApplicationName(PStrToUTF8(APPL.name).c_str());
}

// Any program that links the dialogs reports through them from its start, and
// gives the desktop its name.
[[maybe_unused]] static const bool dialogReporterInstalled = (InstallDialogReporter(), true);
// The variable exists for its initialiser: the comma expression sets ApplNameProc while statics
// are being initialised and then yields true.
[[maybe_unused]] static const bool applicationNamePassed = (ApplNameProc = PassApplicationName, true);

// ---- layout rules ------------------------------------------------------------------

ControlParams ctrlPARAMS;

ControlParams::ControlParams()
{
    Reset();
}

// Black on white at size 12. Font 0 stands for no choice: SetControlFont then keeps the font
// already recorded for the control.
void ControlParams::Reset()
{
    style.flags = 0xFF;
    style.font = 0;
    style.size = 12;
    style.style = 0;
    style.mode = 0;
    style.just = 0;
    style.foreColor = RGBColor{0, 0, 0};
    style.backColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

static SInt16 WidthOf(const Rect* r)
{
    return SInt16(r->right - r->left);
}
static SInt16 HeightOf(const Rect* r)
{
    return SInt16(r->bottom - r->top);
}

// Slot n counts from the right edge. Buttons are 70 by 20, 82 apart, and 20 away from the right
// and bottom edges. In a window of 360 by 120, slot 0 runs from 270 to 340 and slot 1 from 188 to
// 258, both from 80 down to 100.
Rect ButtonPosition_Dlog(const Rect* rect, SInt8 n)
{
    const SInt16 w = WidthOf(rect), h = HeightOf(rect);
    return Rect{SInt16(h - 40), SInt16(w - 90 - 82 * n), SInt16(h - 20), SInt16(w - 20 - 82 * n)};
}

// The same row of slots with a free button width and margin and a gap of 12. Width 70 and margin
// 20 give exactly the places of ButtonPosition_Dlog.
Rect ButtonPosition_Wind(const Rect* rect, SInt16 n, SInt16 width, SInt16 margin)
{
    const SInt16 w = WidthOf(rect), h = HeightOf(rect);
    return Rect{SInt16(h - margin - 20), SInt16(w - margin - width - (width + 12) * n), SInt16(h - margin),
                SInt16(w - margin - (width + 12) * n)};
}

Rect IconPosition()
{
    return Rect{10, 20, 42, 52};
}

// Starts right of the icon, which ends at 52, and stops 7 above the standard buttons: the bottom
// is height - 47 and the buttons begin at height - 40.
Rect TextPosition(const Rect* rect)
{
    return Rect{10, 75, SInt16(HeightOf(rect) - 47), SInt16(WidthOf(rect) - 23)};
}

// One line, 16 high, level with the buttons. It ends at width - 92, which is 2 short of the left
// edge of button slot 0.
Rect InfoPosition(const Rect* rect)
{
    return Rect{SInt16(HeightOf(rect) - 28), 75, SInt16(HeightOf(rect) - 12), SInt16(WidthOf(rect) - 92)};
}

// Gives a 12 by 12 box near the bottom left corner. It also leaves that size in the globals rectW
// and rectH, so a call overwrites whatever they held.
Rect FoldDownPosition(const Rect* rect)
{
    const SInt16 h = HeightOf(rect);
    Rect r{SInt16(h - 56), 8, SInt16(h - 44), 20};
    rectW = 12;
    rectH = 12;
    return r;
}

// Centres the dialog over the main window when that is visible, otherwise on the main screen, then
// lifts it by a third. On a screen of 1440 by 900 at (0, 0) a dialog of 360 by 120 gets left 540
// and top 450 - 60 + 20 = 410, lifted by (410 - 20) / 3 = 130 to 280. extraHeight counts for the
// centring but is not part of the rectangle returned.
Rect DlogPosition(short width, short height, short extraHeight)
{
    long left, top;
    if (mainWIND && NQP_IsWindowVisible(PlatformWindow(mainWIND))) {
        Rect p = GetPortRect(mainWIND);
        left = p.left + (p.right - p.left) / 2 - width / 2;
        top = p.top + (p.bottom - p.top) / 2 - (height + extraHeight) / 2;
        // The lift is taken in the window's own coordinates, before its screen position is added.
        // After the addition it would depend on where the window stands on the screen.
        top = top - top / 3;
        NQPRect g = NQP_GetWindowContentBounds(PlatformWindow(mainWIND));
        left += g.left;
        top += g.top;
    } else {
        NQPRect b = NQP_MainDevice()->bounds;
        left = b.left + (b.right - b.left) / 2 - width / 2;
        top = b.top + (b.bottom - b.top) / 2 - (height + extraHeight) / 2 + 20;
        top = top - (top - 20) / 3;
    }
    return Rect{SInt16(top), SInt16(left), SInt16(top + height), SInt16(left + width)};
}

// Follows the placing rule of DlogPosition for a window that already exists, using its present
// size. A dialog of 360 by 120 over a parent of 900 by 600 goes to left 270 and top 240 - 80 =
// 160, counted from the parent's content corner. Nothing moves when either window is null.
void CenterDialogInWindow(WindowRef dialog, WindowRef parent)
{
    if (!dialog || !parent) return;
    Rect p = GetPortRect(parent);
    Rect d = GetPortRect(dialog);
    long left = p.left + (p.right - p.left) / 2 - (d.right - d.left) / 2;
    long top = p.top + (p.bottom - p.top) / 2 - (d.bottom - d.top) / 2;
    top = top - top / 3;
    PushPort();
    SetPort_(parent, nullptr);
    NQPRect g = NQP_GetWindowContentBounds(PlatformWindow(parent));
    PopPort();
    NQP_MoveWindow(PlatformWindow(dialog), SInt16(left + g.left), SInt16(top + g.top));
}

// Null when there is no rectangle or the platform makes no window. The caller owns the result and
// disposes of it, after reading any answers out of its fields.
WindowRef NewStandardDialog(Rect* rect, const unsigned char* title, unsigned char sheet)
{
    if (!rect) return nullptr;
    NQPWindow* w = NQP_NewDialogWindow(rect->left, rect->top, WidthOf(rect), HeightOf(rect), sheet != 0);
    if (!w) return nullptr;
    NQP_SetWindowTitle(w, PStrToUTF8(title).c_str());
    return EngineWindow(w);
}

// Translates the classic control numbers that callers pass into platform kinds, so 368 is a push
// button, 288 a static text and 272 an edit field. A number not listed becomes a user pane without
// any report, so a new number has to be added here first.
static UInt32 KindOfProc(short procID)
{
    switch (procID) {
    case 32:
    case 33:
        return kNQPBevelButton;
    case 48:
        return kNQPSlider;
    case 64:
    case 66:
        return kNQPDisclosure;
    case 80:
        return kNQPProgressBar;
    case 96:
        return kNQPLittleArrows;
    case 128:
    case 129:
        return kNQPTabs;
    case 160:
        return kNQPGroupBox;
    case 161:
        return kNQPCheckGroupBox;
    case 176:
        return kNQPImageWell;
    case 272:
    case 912:
        return kNQPEditText;
    case 274:
    case 914:
        return kNQPPasswordText;
    case 288:
        return kNQPStaticText;
    case 304:
        return kNQPPicture;
    case 320:
    case 321:
    case 325:
        return kNQPIconControl;
    case 352:
        return kNQPListBox;
    case 368:
        return kNQPPushButton;
    case 369:
    case 371:
        return kNQPCheckBox;
    case 370:
        return kNQPRadioButton;
    case 400:
    case 1008:
        return kNQPPopup;
    case 416:
        return kNQPRadioGroup;
    default:
        return kNQPUserPane;
    }
}

// The icon of a resource ID: the bundle's "Icons/<id>.png" when there is one.
static NQPIcon* IconOfID(short resID)
{
    // Stays empty without a resources folder, which leaves the platform only the number to go by.
    // The caller releases the icon it gets.
    std::string path;
    if (!resourcesFOLD.empty()) path = ResourcePath("Icons/" + std::to_string(resID) + ".png");
    return NQP_GetIcon(resID, path.c_str());
}

// Makes one control from a classic procID. The rectangle is in and out: it may be widened to fit
// the title, and the caller can read the new right edge. For procID 320 and 321 the value is the
// resource ID of the icon to show. Text kinds are made empty and get their title afterwards
// through SetControlText.
ControlRef NewDialogControl(WindowRef window, Rect* rect, short procID, const unsigned char* title,
                            short value, short minimum, short maximum)
{
    if (!window || !rect) return nullptr;
    const Byte empty[1] = {0};
    if (!title) title = empty;
    // Check boxes and radio buttons always fit their titles; a static text
    // does when made 16 high and 0 wide.
    const bool box = procID >= 369 && procID <= 371;
    if (box || (procID == 288 && HeightOf(rect) == 16 && rect->right == rect->left)) {
        // The title is measured in the default text settings, and the pair of push and pop gives
        // the port its own settings back. Each push needs its pop, since a full stack is fatal. A
        // check box whose title measures 60 becomes 60 + 12 + 16 = 88 wide, while a static text
        // gets 72.
        PushTextParams();
        DefaultTextParams();
        rect->right = SInt16(rect->left + TextRunWidth(title + 1, title[0]) + 12 + (box ? 16 : 0));
        PopTextParams();
    }
    // These kinds are only on or off, so the range passed in is replaced by 0 to 1.
    if (procID == 64 || procID == 66 || procID == 161 || (procID >= 368 && procID <= 371)) {
        minimum = 0;
        maximum = 1;
    }
    const std::string t = PStrToUTF8(title);
    const UInt32 kind = KindOfProc(procID);
    NQPControl* c = NQP_NewControl(
        PlatformWindow(window), nullptr, kind, NQPRect{rect->top, rect->left, rect->bottom, rect->right},
        kind == kNQPEditText || kind == kNQPPasswordText || kind == kNQPStaticText ? "" : t.c_str(), value,
        minimum, maximum);
    ControlRef control = EngineControl(c);
    if (!c) return nullptr;
    if (procID == 320 || procID == 321) {
        NQPIcon* icon = IconOfID(value);
        NQP_SetControlIcon(c, icon);
        NQP_ReleaseIcon(icon);
    }
    // Goes through SetControlText so that a static text gets its "^0".."^3" filled in and a field
    // its text literally, by the same rules as later changes.
    if (procID == 272 || procID == 288 || procID == 274 || procID == 912 || procID == 914)
        SetControlText(control, title);
    if (procID == 400) NQP_SetControlValue(c, value);
    return control;
}

// ---- appearance setters ------------------------------------------------------------

// A setter on a control that is gone reports as the system did.
static bool SetterOK(ControlRef control, const char* message)
{
    if (NQP_IsControl(PlatformControl(control))) return true;
    ErrorDialog(message, short(-30580), 0, 0); // errUnknownControl
    return false;
}

// Sends the whole recorded style at once. Colour channels are cut from 16 to 8 bits, so (0xFFFF,
// 0x8000, 0) becomes 0xFF8000. The colour goes along only on request; otherwise null is passed in
// its place. A justification other than 1 and -1 is sent as 0.
static void ApplyFont(ControlRef control, const ControlFontStyleRec& s, bool withColor)
{
    const uint32_t rgb = (uint32_t(s.foreColor.red >> 8) << 16) | (uint32_t(s.foreColor.green >> 8) << 8) |
                         uint32_t(s.foreColor.blue >> 8);
    const int just = s.just == 1 ? 1 : s.just == -1 ? -1 : 0;
    NQP_SetControlFontStyle(PlatformControl(control), s.size, s.style, just, withColor ? &rgb : nullptr);
}

static ControlFontStyleRec& FontOf(ControlRef control)
{
    // Each control keeps the style last set through these calls, under its
    // number (never reused, unlike an address).
    static std::map<UInt32, ControlFontStyleRec> styles;
    const UInt32 number = NQP_ControlNumber(PlatformControl(control));
    auto it = styles.find(number);
    if (it != styles.end()) return it->second;
    ControlParams fresh;
    // A fresh record has size 0 in place of the 12 from Reset, so that setting just the face of a
    // control does not impose a size of 12 on it as well.
    fresh.style.size = 0;
    // The reference stays good while other controls are added, as a std::map does not move its
    // elements.
    return styles.emplace(number, fresh.style).first->second;
}

// Changes one part of the control's record and sends the whole record again. That is why a face
// set here does not undo an earlier size or justification; the setters for those work the same
// way.
void SetControlFontFace(ControlRef control, SInt16 face)
{
    if (!control || !SetterOK(control, "SetControlFontFace() failed.")) return;
    FontOf(control).style = face;
    ApplyFont(control, FontOf(control), false);
}

void SetControlFontJustification(ControlRef control, SInt16 just)
{
    if (!control || !SetterOK(control, "SetControlFontJustification() failed.")) return;
    FontOf(control).just = just;
    ApplyFont(control, FontOf(control), false);
}

void SetControlFontSize(ControlRef control, SInt16 size)
{
    if (!control || !SetterOK(control, "SetControlFontSize() failed.")) return;
    FontOf(control).size = size;
    ApplyFont(control, FontOf(control), false);
}

// Besides SetControlFont this is the setter that sends the colour; those for face, size and
// justification record nothing about it and leave it out.
void SetControlFontColor(ControlRef control, RGBColor color)
{
    if (!control || !SetterOK(control, "SetControlFontColor() failed.")) return;
    FontOf(control).foreColor = color;
    ApplyFont(control, FontOf(control), true);
}

// Applies the whole of ctrlPARAMS to the control in one go.
void SetControlFont(ControlRef control)
{
    if (control && SetterOK(control, "SetControlFont() failed.")) {
        ControlFontStyleRec& s = FontOf(control);
        s.style = ctrlPARAMS.style.style;
        s.size = ctrlPARAMS.style.size;
        s.foreColor = ctrlPARAMS.style.foreColor;
        s.just = ctrlPARAMS.style.just;
        if (ctrlPARAMS.style.font != 0) s.font = ctrlPARAMS.style.font;
        ApplyFont(control, s, true);
    }
    // Reset even when the control was null or gone, so that options meant for it do not reach the
    // next control.
    ctrlPARAMS.Reset();
}

// Shared body of the plain icon setters. The message names the public setter, so that a report
// shows which call failed. The icon is released here once the control has been given it.
static void SetIconContent(ControlRef control, SInt16 resID, const char* message)
{
    if (!control || !SetterOK(control, message)) return;
    NQPIcon* icon = IconOfID(resID);
    NQP_SetControlIcon(PlatformControl(control), icon);
    NQP_ReleaseIcon(icon);
}

void SetControlIconSuite(ControlRef control, SInt16 resID)
{
    SetIconContent(control, resID, "SetControlIconSuite() failed.");
}
void SetControlCIcon(ControlRef control, SInt16 resID)
{
    SetIconContent(control, resID, "SetControlCIcon() failed.");
}
void SetBevelButton_icns(ControlRef control, SInt16 resID)
{
    if (!control || !SetterOK(control, "SetBevelButton_icns() failed.")) return;
    // An icon file that cannot be read leaves the button as it was.
    NQPIcon* icon = IconOfID(resID);
    // IconOfID answers with a default icon when there is no readable picture, so the test for
    // failure is on the icon and not on null. The icon has to be released on this path too.
    if (NQP_IconIsDefault(icon)) {
        NQP_ReleaseIcon(icon);
        ErrorDialog("GetIconSuite() failed.", short(-192), 0, 0);       // resNotFound
        ErrorDialog("SetBevelButton_icns() failed.", short(-50), 0, 0); // no suite to set
        return;
    }
    NQP_SetControlIcon(PlatformControl(control), icon);
    NQP_ReleaseIcon(icon);
}
void SetBevelButton_ics8(ControlRef control, SInt16 resID)
{
    SetIconContent(control, resID, "SetBevelButton_ics8() failed.");
}

// One setting of a bevel button's icon and title placement; other controls
// keep no such setting and report it.
template <class Change> static void ChangeButtonLayout(ControlRef control, const char* message, Change change)
{
    if (!control || !SetterOK(control, message)) return;
    NQPButtonLayout layout;
    if (!NQP_GetButtonLayout(PlatformControl(control), &layout)) {
        ErrorDialog(message, short(-30581), 0, 0); // errDataNotSupported
        return;
    }
    // The layout is read, changed in one place and written back whole, so the settings made by the
    // other placement calls survive.
    change(layout);
    NQP_SetButtonLayout(PlatformControl(control), layout);
}

void SetIconAlignment(ControlRef control, SInt16 alignment)
{
    ChangeButtonLayout(control, "SetIconAlignment() failed.",
                       [&](NQPButtonLayout& l) { l.iconAlignment = alignment; });
}
void SetIconOffset(ControlRef control, SInt16 h, SInt16 v)
{
    ChangeButtonLayout(control, "SetIconOffset() failed.", [&](NQPButtonLayout& l) {
        l.iconH = h;
        l.iconV = v;
    });
}
void SetTextOffset(ControlRef control, SInt16 offset)
{
    ChangeButtonLayout(control, "SetTextOffset() failed.",
                       [&](NQPButtonLayout& l) { l.textOffset = offset; });
}
void SetTextPlacement(ControlRef control, SInt16 placement)
{
    ChangeButtonLayout(control, "SetTextPlacement() failed.",
                       [&](NQPButtonLayout& l) { l.textPlacement = placement; });
}
// Works through the recorded font justification and not through the button layout. It therefore
// does not require a control that keeps a layout, and a later SetControlFontJustification replaces
// what was set here.
void SetTextAlignment(ControlRef control, SInt16 alignment)
{
    if (!control || !SetterOK(control, "SetTextAlignment() failed.")) return;
    FontOf(control).just = alignment == 1 ? -1 : alignment == 0 ? 1 : 0;
    ApplyFont(control, FontOf(control), false);
}

// ---- control utilities ---------------------------------------------------------------

// The "^0".."^3" of ParamText_, every occurrence, within 255 characters.
static void SubstituteParams(const unsigned char* in, unsigned char* out)
{
    // With "Map 3" as parameter 0, "Delete ^0?" becomes "Delete Map 3?". A caret at the end, or
    // before anything but 0 to 3, is copied as it stands. Inserted text is not scanned again, so a
    // caret inside a parameter stays a caret.
    std::string r;
    for (int i = 1; i <= in[0]; ++i) {
        if (in[i] == '^' && i < in[0] && in[i + 1] >= '0' && in[i + 1] <= '3') {
            const unsigned char* p = ParamTextValue(in[i + 1] - '0');
            r.append(reinterpret_cast<const char*>(p + 1), p[0]);
            ++i;
        } else {
            r.push_back(char(in[i]));
        }
    }
    // The length has to fit the single length byte of a Pascal string; 256 would be stored as 0.
    if (r.size() > 255) r.resize(255);
    out[0] = UInt8(r.size());
    std::memcpy(out + 1, r.data(), r.size());
}

// Toolkit text to Mac Roman, at most 255 characters. A character Mac Roman
// lacks reads as '?': a dialog refuses such text at its OK button (see
// DialogFieldsStorable), so only a reading made while typing sees one, and
// there every character counts.
static void ToPStr255(const std::string& utf8, unsigned char* out)
{
    std::string roman;
    if (!UTF8ToMacRoman(utf8, roman)) roman = UTF8ToMacRomanShown(utf8);
    // Mac Roman uses one byte for a character, so cutting by bytes cannot split one.
    const size_t n = std::min<size_t>(roman.size(), 255);
    out[0] = UInt8(n);
    std::memcpy(out + 1, roman.data(), n);
}

// A null text empties the control. Only a static text has its "^0".."^3" replaced; in any other
// control they are kept literally, so a name that contains "^1" is shown as it is. A control that
// is gone is reported and nothing else happens.
void SetControlText(ControlRef control, const unsigned char* text)
{
    NQPControl* c = PlatformControl(control);
    if (!NQP_IsControl(c)) {
        ErrorDialog("SetControlText() failed.", short(-30580), 0, 0);
        return;
    }
    Str255 t;
    const Byte empty[1] = {0};
    if (!text) text = empty;
    if (NQP_ControlKind(c) == kNQPStaticText)
        SubstituteParams(text, t);
    else
        CopyString255(text, t);
    NQP_SetControlText(c, PStrToUTF8(t).c_str());
    NQP_DrawControl(c);
}

// The buffer needs room for 256 bytes, the length byte included. When the control is gone the text
// comes back empty and the error is reported, so the caller has a valid string either way.
void GetControlText(ControlRef control, unsigned char* text)
{
    if (!text) return;
    NQPControl* c = PlatformControl(control);
    if (!NQP_IsControl(c)) {
        text[0] = 0;
        ErrorDialog("GetControlText() failed.", short(-30580), 0, 0);
        return;
    }
    ToPStr255(NQP_ControlText(c), text);
}

void GetPasswordText(ControlRef control, unsigned char* text)
{
    GetControlText(control, text);
}

long GetControlTextAsNumber(ControlRef control)
{
    Str255 t;
    GetControlText(control, t);
    SInt32 n = 0;
    NQ_StringToNum(t, &n);
    return n;
}

namespace {
// The first field under `parent`, depth first, whose text holds a character
// the files cannot store; that character into `character`. A field only the
// window's own buttons take is theirs to refuse.
NQPControl* UnstorableField(NQPControl* parent, std::string* character)
{
    // Sub-controls are numbered from 1. A control is tested before the controls inside it, and the
    // call for the inner ones fills the same `character`, so the field returned and the character
    // always belong together.
    const int n = NQP_CountSubControls(parent);
    for (int i = 1; i <= n; ++i) {
        NQPControl* c = NQP_IndexedSubControl(parent, i);
        const UInt32 kind = NQP_ControlKind(c);
        if ((kind == kNQPEditText || kind == kNQPPasswordText) && !NQP_IsFieldKeptByButtons(c)) {
            *character = FirstUnstorableCharacter(NQP_ControlText(c));
            if (!character->empty()) return c;
        }
        if (NQPControl* inner = UnstorableField(c, character)) return inner;
    }
    return nullptr;
}
} // namespace

// To be asked before a dialog accepts its OK. True means that the fields tested can be stored.
// Otherwise the user has been told which character is at fault and the field has the focus again,
// so the caller should keep the dialog open, as the password handlers do by clearing their
// command.
bool DialogFieldsStorable(WindowRef dialog)
{
    ControlRef root = dialog ? GetRootControl(dialog) : nullptr;
    std::string character;
    NQPControl* field = root ? UnstorableField(PlatformControl(root), &character) : nullptr;
    if (!field) return true;
    // A password is not shown; a name is, as it was typed, isolated between
    // U+2068 and U+2069: a name in a right-to-left script would otherwise
    // lay the whole sentence out right to left.
    const std::string because = " cannot be used: the files cannot store the character \"" + character +
                                "\".  Please use other characters.";
    const std::string message =
        NQP_ControlKind(field) == kNQPPasswordText
            ? "The password" + because
            : "\"\xE2\x81\xA8" + std::string(NQP_ControlText(field)) + "\xE2\x81\xA9\"" + because;
    Beep();
    dlogPARAMS.iconID = 0;
    dlogPARAMS.parentWindow = dialog;
    dlogPARAMS.useSheet = 1;
    AlertDialogUTF8(message, "", "OK");
    // The field keeps what was typed, selected for typing over.
    SetKeyboardFocus(dialog, EngineControl(field));
    SelectControlText(EngineControl(field), 0, 32767);
    return false;
}

// A button accepts when its command is 'ok  ', or when it is the default button and its command is
// not 'not!'. The second test matters for questions where Cancel is the default: pressing Return
// there must not count as accepting.
bool AcceptsDialog(ControlRef button)
{
    NQPControl* c = PlatformControl(button);
    if (!c) return false;
    const UInt32 command = NQP_ControlCommand(c);
    return command == FourCC("ok  ") || (command != FourCC("not!") && NQP_ControlIsDefault(c));
}

// The dialogs here pass 0 to 32767 to select the whole text and 0 to 0 to put the caret at its
// start. A control that is gone gives an error code without a report.
OSStatus SelectControlText(ControlRef control, short start, short end)
{
    NQPControl* c = PlatformControl(control);
    if (!NQP_IsControl(c)) return -30580;
    NQP_SelectControlText(c, start, end);
    return noErr;
}

void SetControlIconRef(ControlRef control, IconRef icon)
{
    NQP_SetControlIcon(PlatformControl(control), reinterpret_cast<NQPIcon*>(icon));
    NQP_DrawControl(PlatformControl(control));
}

// Declared ahead of its body because GetIconRef looks icons up in it, while the table itself
// stands with RegisterIconCode further down.
static std::map<std::pair<OSType, OSType>, std::string>& RegisteredIcons();

// Looks first among the registered icons, by creator and type, and then for a picture named after
// the type alone. The creator therefore matters only for registered icons. Each icon handed out is
// to be given back with ReleaseIconRef.
OSStatus GetIconRef(SInt16, OSType creator, OSType type, IconRef* icon)
{
    if (!icon) return paramErr;
    auto registered = RegisteredIcons().find({creator, type});
    if (registered != RegisteredIcons().end()) {
        *icon = reinterpret_cast<IconRef>(NQP_GetIcon(-1, registered->second.c_str()));
        return noErr;
    }
    std::string path;
    if (!resourcesFOLD.empty()) {
        // The four bytes of the type, highest first, make the file name: 0x4150504C reads "APPL"
        // and leads to "Icons/APPL.png".
        char code[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
        path = ResourcePath("Icons/" + std::string(code) + ".png");
    }
    // A type with no picture of its own gets a default icon.
    *icon = reinterpret_cast<IconRef>(NQP_GetIcon(type == FourCC("APPL") ? 1 : -1, path.c_str()));
    return noErr;
}

OSStatus ReleaseIconRef(IconRef icon)
{
    if (!icon) return paramErr;
    NQP_ReleaseIcon(reinterpret_cast<NQPIcon*>(icon));
    return noErr;
}

// Asks under the program's own creator code, the one RegisterIconCode files its icons under, so a
// registered icon is found before a picture named after the type.
OSStatus SetControlIconCode(ControlRef control, OSType type)
{
    IconRef icon = nullptr;
    OSStatus err = GetIconRef(0, APPL.creatorCode, type, &icon);
    if (err) {
        ErrorDialog("GetIconRef() failed.", short(err), 0, 1);
        return err;
    }
    SetControlIconRef(control, icon);
    ReleaseIconRef(icon);
    return noErr;
}

OSStatus SetControlPixels(ControlRef control, const UInt32* pixels, SInt32 width, SInt32 height,
                          SInt32 rowBytes)
{
    NQPControl* c = PlatformControl(control);
    if (!NQP_IsControl(c)) return -1;
    NQP_SetControlPicture(c, pixels, width, height, rowBytes);
    return noErr;
}

enum : OSStatus {
    errUnknownControl = -30580,
    errDataNotSupported = -30583,
    resNotFound = -192,
};

// The picture content of a control: its pixels, or nothing for a null picture.
static OSStatus SetPictureContent(ControlRef control, const UInt32* pixels, SInt32 width, SInt32 height)
{
    NQPControl* c = PlatformControl(control);
    if (!NQP_IsControl(c)) return errUnknownControl;
    if (!NQP_ControlTakesPicture(c)) return errDataNotSupported;
    // Rows are packed at 4 bytes a pixel, so a picture 100 wide has 400 bytes to a row.
    NQP_SetControlPicture(c, pixels, width, height, width * 4);
    return noErr;
}

static OSStatus SetPictureContent(ControlRef control, PicHandle picture)
{
    // A handle is a pointer to a pointer, so both levels are tested. No handle, no picture and a
    // picture without pixels all clear the control's content.
    const Picture* p = picture ? *picture : nullptr;
    if (!p || !p->pixels) return SetPictureContent(control, nullptr, 0, 0);
    return SetPictureContent(control, p->pixels, p->width, p->height);
}

OSStatus SetBevelButtonPict(ControlRef control, PicHandle picture)
{
    if (!control) return -1;
    const OSStatus err = SetPictureContent(control, picture);
    if (err == noErr) NQP_DrawControl(PlatformControl(control));
    return err;
}

OSStatus SetControlPict(ControlRef control, PicHandle picture)
{
    if (!control) return -1;
    NQPControl* c = PlatformControl(control);
    const OSStatus err = NQP_ControlKind(c) == kNQPPicture ? SetPictureContent(control, picture)
                                                           : SetBevelButtonPict(control, picture);
    // Only what is on screen is redrawn; a hidden control stays hidden.
    if (err == noErr && NQP_IsControlShown(c) && NQP_IsWindowVisible(NQP_ControlWindow(c))) {
        if (!picture || !*picture) {
            NQP_SetControlVisible(c, false);
            NQP_SetControlVisible(c, true);
        } else {
            NQP_DrawControl(c);
        }
    }
    return noErr;
}

// Loads "Pictures/<id>.png" and puts it on the control. With no resources folder and with a
// picture that cannot be read the answer is the same, resNotFound, and the control keeps what it
// had.
OSStatus SetBevelButtonPictID(ControlRef control, SInt16 resID)
{
    if (!NQP_IsControl(PlatformControl(control))) return errUnknownControl;
    if (resourcesFOLD.empty()) return resNotFound;
    const std::string path = ResourcePath("Pictures/" + std::to_string(resID) + ".png");
    int width = 0, height = 0;
    UInt8* rgba = LoadPNG(path.c_str(), &width, &height, 0, nullptr, nullptr);
    if (!rgba) return resNotFound;
    std::vector<UInt32> pixels(size_t(width) * size_t(height));
    // The alpha byte is dropped: R, G, B of 10 20 30 (hex) become 0x00102030, with the high byte
    // zero.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (UInt32(rgba[4 * i]) << 16) | (UInt32(rgba[4 * i + 1]) << 8) | UInt32(rgba[4 * i + 2]);
    delete[] rgba;
    const OSStatus err = SetPictureContent(control, pixels.data(), width, height);
    if (err == noErr) NQP_DrawControl(PlatformControl(control));
    return err;
}

// The value is set both before and after the limits. If a control holds its value within its
// limits, 50 set while the maximum is still 10 would end as 10; once the maximum is 100 the second
// call puts 50 in.
void SetControlValues(ControlRef control, SInt16 value, SInt16 minimum, SInt16 maximum)
{
    NQPControl* c = PlatformControl(control);
    NQP_SetControlValue(c, value);
    NQP_SetControlMinimum(c, minimum);
    NQP_SetControlMaximum(c, maximum);
    NQP_SetControlValue(c, value);
}

OSStatus SetIndeterminateFlag(ControlRef control, Boolean flag)
{
    NQPControl* c = PlatformControl(control);
    if (!NQP_IsControl(c)) return -30580;
    NQP_SetIndeterminate(c, flag != 0);
    return noErr;
}

OSStatus SetWellDropTarget(ControlRef control, Boolean flag)
{
    NQPControl* c = PlatformControl(control);
    if (!NQP_IsControl(c)) return errUnknownControl;
    // Only an image well carries a drop highlight.
    return NQP_SetWellDropTarget(c, flag != 0) ? OSStatus(noErr) : OSStatus(errDataNotSupported);
}

// A ListHandle is the list box control itself under another type, so it is valid as long as the
// control is and needs no disposal of its own. Once both arguments are there the result is nulled,
// so a later error leaves no stale handle behind.
OSStatus GetListBoxListHandle(ControlRef control, ListHandle* list)
{
    if (!control || !list) return paramErr;
    *list = nullptr;
    NQPControl* c = PlatformControl(control);
    if (!NQP_IsControl(c)) return errUnknownControl;
    if (NQP_ControlKind(c) != kNQPListBox) return errDataNotSupported;
    *list = reinterpret_cast<ListHandle>(c);
    return noErr;
}

// Takes its bounds by value, so the caller's rectangle is not altered. The command lets the box be
// found later by that code.
ListHandle NewListBox(WindowRef window, Rect bounds, UInt32 command)
{
    ControlRef box = NewDialogControl(window, &bounds, 352, PStr(""), 0, 0, 0);
    if (!box) return nullptr;
    SetControlCommandID(box, command);
    ListHandle list = nullptr;
    GetListBoxListHandle(box, &list);
    return list;
}

// Turns the handle back into its control and checks the kind. For anything but a list box it gives
// null, and the row calls then do nothing or answer with 0 or an empty text.
static NQPControl* ListControl(ListHandle list)
{
    NQPControl* c = reinterpret_cast<NQPControl*>(list);
    return NQP_ControlKind(c) == kNQPListBox ? c : nullptr;
}

SInt16 CountListRows(ListHandle list)
{
    NQPControl* c = ListControl(list);
    // Held to 32767, the largest SInt16; 40000 rows would otherwise come out negative.
    return c ? SInt16(std::min(NQP_CountControlItems(c), 32767)) : SInt16(0);
}

void GetListRowText(ListHandle list, SInt16 row, unsigned char* text)
{
    if (!text) return;
    text[0] = 0;
    if (NQPControl* c = ListControl(list)) ToPStr255(NQP_ControlItem(c, row), text);
}

void AppendListRow(ListHandle list, const unsigned char* text)
{
    if (NQPControl* c = ListControl(list)) NQP_AppendControlItem(c, PStrToUTF8(text).c_str());
}

void DeleteListRow(ListHandle list, SInt16 row)
{
    if (NQPControl* c = ListControl(list)) NQP_RemoveControlItem(c, row);
}

void SetListRowText(ListHandle list, SInt16 row, const unsigned char* text)
{
    if (NQPControl* c = ListControl(list)) NQP_SetControlItem(c, row, PStrToUTF8(text).c_str());
}

SInt16 GetListSelection(ListHandle list)
{
    NQPControl* c = ListControl(list);
    return c ? SInt16(NQP_ControlValue(c)) : SInt16(0);
}

// Takes 0 up to the number of rows. Any other row is ignored and leaves the selection as it was.
void SelectListRow(ListHandle list, SInt16 row)
{
    NQPControl* c = ListControl(list);
    if (c && row >= 0 && row <= NQP_CountControlItems(c)) NQP_SetControlValue(c, row);
}

// The menu leaves the menu list by its ID before it is freed, so the list is not left holding a
// menu that no longer exists.
void DisposePopupMenu(MenuRef menu, short id)
{
    DeleteMenu(id);
    if (menu) DisposeMenu(menu);
}

void OffsetControl(ControlRef control, SInt16 dh, SInt16 dv)
{
    NQPControl* c = PlatformControl(control);
    if (!NQP_IsControl(c)) return;
    NQPRect r = NQP_ControlBounds(c);
    NQP_SetControlBounds(
        c, NQPRect{SInt16(r.top + dv), SInt16(r.left + dh), SInt16(r.bottom + dv), SInt16(r.right + dh)});
}

// Appends a size in K, or in M from 1048576 bytes on, with one decimal that is cut and not
// rounded. 1536 bytes give "1.5 K", 500 give "0.4 K", and 1500000 give "1.4 M": one whole unit and
// 451424 over, which is 4 tenths.
void AddBytesToString(long bytes, unsigned char* text)
{
    if (!text) return;
    const bool mega = bytes >= 1048576;
    const long unit = mega ? 1048576 : 1024;
    const long whole = bytes / unit;
    const long tenth = (bytes % unit) * 10 / unit;
    AddString(PStr(Str("%ld.%ld %s", whole, tenth, mega ? "M" : "K")), text);
}

// ---- standard dialogs ---------------------------------------------------------------

static Rect LocalRect(short width, short height)
{
    // A Rect is written top, left, bottom, right, so the height comes before the width. The
    // position helpers expect the window in these local coordinates, from (0, 0).
    return Rect{0, 0, height, width};
}

static ControlRef AddButton(WindowRef w, Rect r, const unsigned char* title)
{
    return NewDialogControl(w, &r, 368, title, 0, 0, 1);
}

// For Mac Roman Pascal strings: the text passes through SetControlText and is held to 255
// characters after its parameters are put in. AddTextUTF8 is the way for anything longer.
static void AddText(WindowRef w, Rect r, const unsigned char* text)
{
    NewDialogControl(w, &r, 288, text, 0, 0, 0);
}

// The icon of AlertDialog and ConfirmDialog: the program's icon of a type, or a resource ID.
static void AddAlertIcon(WindowRef w, OSType iconCode, SInt16 iconID)
{
    Rect r = IconPosition();
    // A program icon, given by its code, goes before the resource ID. With neither set, the ID -1
    // turns into icon 1.
    if (iconCode != FourCC("????")) {
        ControlRef c = NewDialogControl(w, &r, 325, nullptr, 0, 0, 0);
        SetControlIconCode(c, iconCode);
    } else {
        NewDialogControl(w, &r, 321, nullptr, iconID == -1 ? 1 : iconID, 0, 0);
    }
}

// Works like SubstituteParams but on UTF-8 and without the limit of 255. Looking at single bytes
// is enough, since in UTF-8 '^' and the digits do not occur inside a longer character.
std::string SubstituteParamTextUTF8(const std::string& text)
{
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
            shown += PStrToUTF8(ParamTextValue(text[i + 1] - '0'));
            ++i;
        } else {
            shown.push_back(text[i]);
        }
    }
    return shown;
}

// A static text in UTF-8, with the "^0".."^3" of ParamText_ put in.
static void AddTextUTF8(WindowRef w, Rect r, const std::string& text)
{
    NQPControl* c = NQP_NewControl(PlatformWindow(w), nullptr, kNQPStaticText,
                                   NQPRect{r.top, r.left, r.bottom, r.right}, "", 0, 0, 0);
    NQP_SetControlText(c, SubstituteParamTextUTF8(text).c_str());
}

// Grows a standard dialog to show its texts whole, up to nearly the screen's
// size. Where it goes is left to the showing, which centres a dialog of its
// new size and keeps it on the screen.
static void FitTexts(WindowRef w)
{
    NQPWindow* pw = PlatformWindow(w);
    const NQPRect before = NQP_GetWindowPortBounds(pw);
    const NQPRect screen = NQP_MainDevice()->bounds;
    // The limits are the screen less 80 across and 100 down, for instance 1360 by 800 on a screen
    // of 1440 by 900. Taking the larger of that and the present size keeps a dialog that is
    // already bigger from getting a limit below its own size.
    const int width = before.right - before.left, height = before.bottom - before.top;
    NQP_FitDialogTexts(pw, std::max(width, screen.right - screen.left - 80),
                       std::max(height, screen.bottom - screen.top - 100));
}

// An alert: the message, the detail under it, the button under both; the
// window grows to show them whole.
static void AlertWindow(const std::string& message, const std::string& detail, const char* button)
{
    // Copied because the window runs its own event loop, in which another report may reset the
    // global. The reset after this alert is left to ShowReport.
    const DialogParams p = dlogPARAMS;
    const short width = short(360 + p.extraWidth), height = short(120 + p.extraHeight);
    Rect r = DlogPosition(width, height, 0);
    WindowRef w = NewStandardDialog(&r, kEmptyStr, p.useSheet);
    if (!w) return;
    NQP_SetDialogName(PlatformWindow(w), "Alert");
    const Rect local = LocalRect(width, height);
    ControlRef ok = AddButton(w, ButtonPosition_Dlog(&local, 0), PStr(button ? button : "OK"));
    SetDefaultControl(ok, 1);
    AddAlertIcon(w, p.iconCode, p.iconID);
    Rect text = TextPosition(&local);
    // The message line runs from 10 to 26 and the detail, 24 lower, from 34 to 50. Longer texts
    // get their room from FitTexts, which has to come after both are in place.
    text.bottom = SInt16(text.top + 16);
    AddTextUTF8(w, text, message);
    OffsetRect(&text, 0, 24);
    AddTextUTF8(w, text, detail);
    FitTexts(w);
    NQP_TitleDialogByText(PlatformWindow(w));
    RunStandardDialog(w, p.parentWindow, p.useSheet);
    DisposeWindow(w);
}

// Of the options only the icon is used: the size is fixed at 400 by 160, and there is neither a
// parent nor a sheet. The message has two lines, from 10 to 42, and the detail one, from 50 to 66.
static void ErrorWindow(const std::string& text, const std::string& detail)
{
    const DialogParams p = dlogPARAMS;
    Rect r = DlogPosition(400, 160, 0);
    WindowRef w = NewStandardDialog(&r, kEmptyStr, 0);
    if (!w) return;
    NQP_SetDialogName(PlatformWindow(w), "Error");
    const Rect local = LocalRect(400, 160);
    ControlRef ok = AddButton(w, ButtonPosition_Dlog(&local, 0), PStr("OK"));
    SetDefaultControl(ok, 1);
    Rect ir = IconPosition();
    NewDialogControl(w, &ir, 320, nullptr, p.iconID == -1 ? 2 : p.iconID, 0, 0);
    Rect message = TextPosition(&local);
    message.bottom = SInt16(message.top + 32);
    AddTextUTF8(w, message, text);
    OffsetRect(&message, 0, 40);
    message.bottom = SInt16(message.top + 16);
    AddTextUTF8(w, message, detail);
    FitTexts(w);
    NQP_TitleDialogByText(PlatformWindow(w));
    RunStandardDialog(w, nullptr, 0);
    DisposeWindow(w);
}

void OpenALRequiredAlert()
{
    AlertDialog("OpenAL is required for sound playback.", "", "OK");
}

void NoSoundDeviceAlert()
{
    AlertDialog("No sound device could be opened.", "The editor runs without sound.", "OK");
}

// Asks a question and gives the answer of RunStandardDialog. Mode 1 shows OK, Cancel and a third
// button, mode 2 shows OK and the third button without Cancel, and any other mode just OK and
// Cancel. When no window can be made the answer is 'not!', so a caller that acts only on 'ok  '
// does nothing.
OSType ConfirmDialog(const char* message, char mode)
{
    // Without the toolkit nobody can answer: the question is written out and
    // taken as cancelled, so nothing is done unasked.
    if (!NQP_HasApplication()) {
        ShowAlert(PStr(message ? message : ""), kEmptyStr, "Cancel", 2);
        dlogPARAMS.Reset();
        return FourCC("not!");
    }
    const DialogParams p = dlogPARAMS;
    const short width = short(360 + p.extraWidth), height = short(120 + p.extraHeight);
    Rect r = DlogPosition(width, height, 0);
    WindowRef w = NewStandardDialog(&r, kEmptyStr, p.useSheet);
    if (!w) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(w), "Confirm");
    const Rect local = LocalRect(width, height);

    Rect ok = ButtonPosition_Dlog(&local, 0);
    // buttonShift widens OK to the left, and its neighbour moves by the same amount so that the
    // gap of 12 stays. With a shift of 30 in a window 360 wide, OK runs from 240 to 340 and Cancel
    // from 158 to 228. In mode 1 the third button is in slot 3 and keeps its place.
    ok.left = SInt16(ok.left - p.buttonShift);
    // OK gives up being the default only where there is a Cancel button to take over, so
    // cancelIsDefault has no effect in mode 2.
    SetDefaultControl(AddButton(w, ok, p.okTitle), !(p.cancelIsDefault && mode != 2));
    if (mode != 2) {
        Rect cancel = ButtonPosition_Dlog(&local, 1);
        OffsetRect(&cancel, SInt16(-p.buttonShift), 0);
        ControlRef button = AddButton(w, cancel, p.cancelTitle);
        SetCancelControl(button, 1);
        if (p.cancelIsDefault) NQP_SetControlDefault(PlatformControl(button), true);
    }
    if (mode == 1 || mode == 2) {
        Rect third = ButtonPosition_Dlog(&local, mode == 1 ? 3 : 1);
        if (mode == 2) OffsetRect(&third, SInt16(-p.buttonShift), 0);
        const bool titled = p.thirdTitle[0] != 0;
        ControlRef b =
            AddButton(w, third, titled ? p.thirdTitle : static_cast<const unsigned char*>(PStr("No")));
        // A third button with a title of its own answers 'dont'; the plain "No" carries the
        // command 0.
        SetControlCommandID(b, titled ? FourCC("dont") : 0);
    }
    AddAlertIcon(w, p.iconCode, p.iconID);
    // Its parameters put in whole: a question may hold a long one beside its own 255 characters.
    AddTextUTF8(w, TextPosition(&local), PStrToUTF8(PStr(message ? message : "")));
    FitTexts(w);
    NQP_TitleDialogByText(PlatformWindow(w));
    const OSType result = RunStandardDialog(w, p.parentWindow, p.useSheet);
    DisposeWindow(w);
    dlogPARAMS.Reset();
    return result;
}

// A question whose third button takes its title from the first: with "Save" as buttonTitle the
// window offers "Save", "Cancel" and "Don't Save". Cancel and the third button are always made,
// and hidden when not wanted.
OSType ConfirmDontDialog(const unsigned char* message, const unsigned char* buttonTitle, SInt16 iconID,
                         Byte showCancel, Byte showDont)
{
    // The parent and the sheet flag are the only options that count here, so they are saved before
    // the reset. The size is fixed, and message, titles and icon come as arguments.
    const WindowRef parent = dlogPARAMS.parentWindow;
    const Byte sheet = dlogPARAMS.useSheet;
    dlogPARAMS.Reset();
    const Byte empty[1] = {0};
    if (!message) message = empty;
    if (!buttonTitle) buttonTitle = empty;
    if (!NQP_HasApplication()) {
        ShowAlert(message, kEmptyStr, "Cancel", 2);
        return FourCC("not!");
    }
    Rect r = DlogPosition(352, 104, 0);
    OffsetRect(&r, 0, -32);
    WindowRef w = NewStandardDialog(&r, kEmptyStr, sheet);
    if (!w) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(w), "Confirm Don't");
    const Rect local = LocalRect(352, 104);
    SetDefaultControl(AddButton(w, ButtonPosition_Dlog(&local, 0), buttonTitle), 1);
    ControlRef cancel = AddButton(w, ButtonPosition_Dlog(&local, 1), PStr("Cancel"));
    if (showCancel)
        SetCancelControl(cancel, 1);
    else
        HideControl(cancel);
    Str255 dontTitle;
    CopyCString255("Don't ", dontTitle);
    Str255 joined;
    CopyString255(dontTitle, joined);
    // The title is joined in a copy, so that one too long leaves "Don't " on its own. The limit is
    // 31 characters, and as "Don't " takes 6, buttonTitle may have up to 25.
    if (AddString255(buttonTitle, joined) == 0 && joined[0] <= 31) CopyString255(joined, dontTitle);
    // The third button is 24 wider than a standard one to hold its longer title. Beside Cancel it
    // takes slot 3 and grows to the right, from 16 to 110, well clear of Cancel at 180. Without
    // Cancel it takes slot 1 and grows to the left, from 156 to 250.
    Rect third = ButtonPosition_Dlog(&local, showCancel ? 3 : 1);
    if (showCancel)
        third.right = SInt16(third.right + 24);
    else
        third.left = SInt16(third.left - 24);
    ControlRef dont = AddButton(w, third, dontTitle);
    if (showDont)
        SetControlCommandID(dont, FourCC("dont"));
    else
        HideControl(dont);
    Rect ir = IconPosition();
    NewDialogControl(w, &ir, 321, nullptr, iconID, 0, 0);
    AddText(w, TextPosition(&local), message);
    FitTexts(w);
    NQP_TitleDialogByText(PlatformWindow(w));
    const OSType result = RunStandardDialog(w, parent, sheet);
    DisposeWindow(w);
    return result;
}

// `text` holds the first content of the field and receives what was typed, so it needs room for
// 256 bytes. Once the window has run it is rewritten whichever button was pressed, so a caller has
// to look at the answer before using it.
OSType InputDialog(const unsigned char* prompt, unsigned char* text)
{
    if (!text) return FourCC("not!");
    if (!NQP_HasApplication()) {
        ShowAlert(prompt ? prompt : static_cast<const unsigned char*>(kEmptyStr), text, "OK", 1);
        dlogPARAMS.Reset();
        return FourCC("not!");
    }
    const DialogParams p = dlogPARAMS;
    const short width = short(300 + p.extraWidth);
    // A negative extraHeight is ignored, as the prompt and the field need the full 120.
    const short height = short(std::max(120, 120 + p.extraHeight));
    Rect r = DlogPosition(width, height, 0);
    WindowRef w = NewStandardDialog(&r, kEmptyStr, 0);
    if (!w) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(w), "Input");
    const Rect local = LocalRect(width, height);

    // Short and numeric entries take 31 characters, others 255. The field's handlers are given the
    // addresses of limit, numbers and enabler, so these stay in the function's own scope and
    // outlive the window.
    CharLimitParams limit(p.shortInput || p.numbersOnly ? 31 : 255);
    NumberParams numbers;
    numbers.minimum = p.minValue;
    numbers.maximum = p.maxValue;

    ControlRef ok = AddButton(w, ButtonPosition_Dlog(&local, 0), p.okTitle);
    SetDefaultControl(ok, 1);
    ControlRef cancel = AddButton(w, ButtonPosition_Dlog(&local, 1), p.cancelTitle);
    SetCancelControl(cancel, 1);
    if (!p.showCancel) {
        DisableControl(cancel);
        HideControl(cancel);
    }
    Rect ir = IconPosition();
    NewDialogControl(w, &ir, 321, nullptr, 1, 0, 0);
    Rect pr = TextPosition(&local);
    // The prompt gives up its lower 48 to the field. At height 120 the prompt runs from 10 to 25
    // and the field from 41 to 57.
    pr.bottom = SInt16(pr.bottom - 48);
    AddText(w, pr, prompt ? prompt : static_cast<const unsigned char*>(kEmptyStr));
    Rect fr{SInt16(height - 79), 75, SInt16(height - 63), SInt16(width - 23)};
    ControlRef field = NewDialogControl(w, &fr, 272, text, 0, 0, 0);
    SetControlCommandID(field, FourCC("inpu"));

    InstallCharLimitHandler(field, &limit);
    if (p.numbersOnly) InstallNumberFieldHandler(field, &numbers);
    if (p.lettersOnly) InstallLettersOnlyHandler(field);
    ButtonEnabler enabler;
    InstallButtonEnabler(&enabler, ok, field);
    // Sets the first state by hand: with nothing in the field there is nothing to accept yet.
    if (text[0] == 0) DisableControl(ok);

    SetKeyboardFocus(w, field);
    // A text that begins with a dot, such as a bare ".map", gets the caret in front so that a name
    // can be typed before it. Any other text is selected whole for typing over.
    if (text[0] && text[1] == '.')
        SelectControlText(field, 0, 0);
    else
        SelectControlText(field, 0, 32767);

    FitTexts(w);
    const OSType result = RunStandardDialog(w, nullptr, 0);
    // Read while the window still exists, since the field goes with it.
    GetControlText(field, text);
    DisposeWindow(w);
    dlogPARAMS.Reset();
    return result;
}

// Wraps the Pascal version: the text is cut to 255 bytes on the way in and replaced on the way
// out, on Cancel too. With a null `text` the question is still asked and what was typed is
// dropped.
OSType InputDialog(const char* prompt, std::string* text)
{
    Str255 entry;
    entry[0] = 0;
    if (text) {
        const size_t n = std::min<size_t>(text->size(), 255);
        entry[0] = UInt8(n);
        std::memcpy(entry + 1, text->data(), n);
    }
    const OSType result = InputDialog(PStr(prompt ? prompt : ""), entry);
    if (text) text->assign(reinterpret_cast<const char*>(entry + 1), entry[0]);
    return result;
}

// A question with OK and one other button, which answers 'dont'. Without the toolkit, or when no
// window can be made, the answer is 'not!'.
OSType ConfirmDialog3(const unsigned char* message, const unsigned char* buttonTitle)
{
    if (!NQP_HasApplication()) return FourCC("not!");
    Rect r = DlogPosition(400, 160, 0);
    WindowRef w = NewStandardDialog(&r, kEmptyStr, 0);
    if (!w) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(w), "Confirm");
    const Rect local = LocalRect(400, 160);
    SetDefaultControl(AddButton(w, ButtonPosition_Dlog(&local, 0), PStr("OK")), 1);
    Rect second = ButtonPosition_Dlog(&local, 1);
    const Byte empty[1] = {0};
    if (!buttonTitle) buttonTitle = empty;
    PushTextParams();
    DefaultTextParams();
    // The right edge stays and the left one follows the title's width plus 16. In this window slot
    // 1 ends at 298, so a title that measures 100 starts the button at 182.
    second.left = SInt16(second.right - TextRunWidth(buttonTitle + 1, buttonTitle[0]) - 16);
    PopTextParams();
    ControlRef b = AddButton(w, second, buttonTitle);
    SetControlCommandID(b, FourCC("dont"));
    Rect ir = IconPosition();
    NewDialogControl(w, &ir, 320, nullptr, 2, 0, 0);
    AddText(w, TextPosition(&local), message ? message : empty);
    FitTexts(w);
    NQP_TitleDialogByText(PlatformWindow(w));
    const OSType result = RunStandardDialog(w, nullptr, 0);
    DisposeWindow(w);
    return result;
}

// ---- password dialogs ------------------------------------------------------------

static const Byte kPasswordLimit = 31;

// The control-hit and key handlers of a password window, removed again when
// the dialog returns (its record lives on the dialog's stack).
struct PasswordHandlers
{
    NQPHandler* handler[3] = {};

    // Installs all three handlers or none. On failure it removes those already in, disposes of the
    // window itself and gives false, so the caller must return without touching the window again.
    bool Install(WindowRef w, NQPEventHandlerProc hitProc, NQPEventHandlerProc keyProc, void* data)
    {
        NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(w));
        handler[0] = NQP_InstallEventHandler(target, kNQPClassControl, kNQPControlHit, hitProc, data);
        handler[1] = NQP_InstallEventHandler(target, kNQPClassKeyboard, kNQPRawKeyDown, keyProc, data);
        handler[2] = NQP_InstallEventHandler(target, kNQPClassKeyboard, kNQPRawKeyRepeat, keyProc, data);
        if (handler[0] && handler[1] && handler[2]) return true;
        AlertDialog("InstallWindowEventHandler() failed.", long(-1), "OK");
        Remove();
        DisposeWindow(w);
        return false;
    }
    // Each entry is nulled once removed, so a second call does nothing.
    void Remove()
    {
        for (NQPHandler*& h : handler) {
            if (h) NQP_RemoveEventHandler(h);
            h = nullptr;
        }
    }
};

// The record shared by a password window's handlers and the function that runs it. The command
// stays 0 until a button is hit, a wrong password may be given three times, and a null check means
// comparison with expectedText.
PasswordVars::PasswordVars()
    : passField(nullptr), confirmField(nullptr), okButton(nullptr), triesLeft(3), command(0), window(nullptr),
      check(nullptr), checkData(nullptr)
{
    typedText[0] = expectedText[0] = confirmText[0] = 0;
    removeMessage[0] = 0;
}

// A field's text into a Str31; the fields take no more than 31 characters,
// so nothing is lost here.
static void ReadPassword(ControlRef field, unsigned char* out)
{
    Str255 t;
    GetPasswordText(field, t);
    if (t[0] > kPasswordLimit) t[0] = kPasswordLimit;
    // Copies the length byte with the characters, at most 32 bytes, which is the size of a Str31.
    std::memcpy(out, t, size_t(t[0]) + 1);
}

static bool FieldEmpty(ControlRef field)
{
    // Asks the toolkit's own text, so a character that has no place in Mac Roman also counts as
    // something typed.
    return NQP_ControlText(PlatformControl(field)).empty();
}

static void LimitPasswordField(ControlRef field)
{
    NQP_SetFieldMaxLength(PlatformControl(field), kPasswordLimit);
}

// Run through NQP_AfterKey and not straight from the key handler, which sees the key before the
// field has taken it. Called at once, the button would lag one character behind.
static void UpdatePasswordButton(void* data)
{
    auto* v = static_cast<PasswordVars*>(data);
    ReadPassword(v->passField, v->typedText);
    // Set follows what was typed: a password the files cannot store is
    // refused in words when Set is pressed, not by a button that stays off.
    if (!FieldEmpty(v->passField))
        EnableControl(v->okButton);
    else
        DisableControl(v->okButton);
}

// The mismatch sheet of the engine nib; beeps and runs it over `parent`.
static void ShowPasswordWrong(WindowRef parent, const char* text)
{
    // Without this nib window the function returns silently, and the caller goes on as if the
    // notice had been shown. A null `text` keeps the wording of the nib.
    WindowRef wrong = GetNibWindow(NQEngineNIB, "Password Wrong");
    if (!wrong) return;
    if (text) {
        SetControlText(GetControlByCommand(wrong, FourCC("text")), PStr(text));
        // A text of the caller's own gets one more line, 16 high.
        Rect b = GetPortRect(wrong);
        SizeWindow(wrong, SInt16(b.right - b.left), SInt16(b.bottom - b.top + 16), 1);
    }
    Beep();
    RunStandardDialog(wrong, parent, 1);
    HideWindow(wrong);
    DisposeWindow(wrong);
}

// Takes control hits, and keys passed on by PasswordKeyHandler. The command of the last hit is
// kept in the record, where it becomes the dialog's answer once the loop ends. OK ends the loop
// only when the password passes; a wrong one costs a try, and after the third the answer turns
// into 'not!' and the window closes.
static OSStatus PasswordDialogHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* v = static_cast<PasswordVars*>(data);
    if (e->eventClass == kNQPClassKeyboard) {
        NQP_AfterKey(UpdatePasswordButton, v);
        return eventNotHandledErr;
    }
    if (e->eventClass != kNQPClassControl || e->kind != kNQPControlHit) return eventNotHandledErr;
    NQPControl* c = NQP_EventControl(e);
    v->command = NQP_ControlCommand(c);
    if (v->command == FourCC("not!")) {
        QuitAppModalLoopForWindow(v->window);
    } else if (v->command == FourCC("ok  ")) {
        if (!DialogFieldsStorable(v->window)) {
            // Back to 0, so that the refused OK does not stand as the answer. A text that cannot
            // be stored does not cost a try either.
            v->command = 0;
            return noErr;
        }
        // Read again here because a field can also change without a key press, by pasting for
        // instance.
        ReadPassword(v->passField, v->typedText);
        // A check given by the caller takes the place of the comparison with expectedText.
        if (v->check ? v->check(v->typedText, v->checkData) : EqualStr(v->typedText, v->expectedText)) {
            QuitAppModalLoopForWindow(v->window);
        } else {
            ShowPasswordWrong(v->window, nullptr);
            SelectControlText(v->passField, 0, 32767);
            SetKeyboardFocus(v->window, v->passField);
            if (--v->triesLeft == 0) {
                v->command = FourCC("not!");
                QuitAppModalLoopForWindow(v->window);
            }
        }
    }
    return eventNotHandledErr;
}

// Return, Enter and Escape click the buttons; the standard handler does the same.
static OSStatus PasswordKeyHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* v = static_cast<PasswordVars*>(data);
    const int ch = int(e->message & 0xFF);
    ControlRef target = nullptr;
    if (ch == 27) {
        target = GetControlByCommand(v->window, FourCC("not!"));
        // In a window without a cancel button Escape presses OK, so the keyboard can still close
        // it.
        if (!target) target = GetControlByCommand(v->window, FourCC("ok  "));
    } else if (ch == 13 || ch == 3) {
        target = GetControlByCommand(v->window, FourCC("ok  "));
    }
    if (target) {
        // Posted as a click on the button, so Return and Escape go through the same handler, with
        // the same tests, as the mouse does.
        PostControlClickEvent(target, 1);
        return noErr;
    }
    return PasswordDialogHandler(nullptr, e, data);
}

// The password dialog run with `v`'s expected password or check.
static OSType RunPasswordDialog(const unsigned char* message, PasswordVars& v)
{
    WindowRef w = GetNibWindow(NQEngineNIB, "Password");
    if (!w) {
        dlogPARAMS.Reset();
        return FourCC("not!");
    }
    // The flag is 1 while the dialog runs, as the user needs the pointer, and goes back to 0 at
    // the end only if it was 0 before.
    const Boolean wasVisible = cursorVIS;
    v.window = w;
    PasswordHandlers handlers;
    if (!handlers.Install(w, PasswordDialogHandler, PasswordKeyHandler, &v)) return 0;
    v.okButton = GetControlByCommand(w, FourCC("ok  "));
    v.passField = GetControlByCommand(w, FourCC("pass"));
    LimitPasswordField(v.passField);
    CharLimitParams limit(kPasswordLimit);
    InstallCharLimitHandler(v.passField, &limit);
    SetControlText(GetControlByCommand(w, FourCC("text")), message);

    cursorVIS = 1;
    PushPort();
    SetPort_(w, nullptr);
    FixParamText(w);
    NQP_ShowDialog(PlatformWindow(w), nullptr, false);
    SelectControlText(v.passField, 0, 32767);
    SetKeyboardFocus(w, v.passField);
    ReadPassword(v.passField, v.typedText);
    if (FieldEmpty(v.passField)) DisableControl(v.okButton);

    // A loop that reports false ended without an answer and counts as cancelled, whatever the last
    // command was.
    if (!NQP_RunModalLoop(PlatformWindow(w))) v.command = FourCC("not!");

    // The handlers go before the window they are attached to. They hold the address of `v`, which
    // belongs to the caller and ends with its function.
    handlers.Remove();
    PopPort();
    DisposeWindow(w);
    if (!wasVisible) cursorVIS = 0;
    dlogPARAMS.Reset();
    return v.command;
}

// Has no check of its own, so EqualStr compares what was typed with `password`. The answer is 'ok
// ' only after a match.
OSType PasswordDialog(const unsigned char* message, const unsigned char* password)
{
    PasswordVars v;
    if (password) CopyString(password, v.expectedText);
    return RunPasswordDialog(message, v);
}

// Lets the caller's function decide whether a password passes, with `data` handed through to it.
// `typed` may be null; otherwise it receives the accepted password, or an empty string for any
// other answer, and needs room for 31 characters and the length byte.
OSType PasswordDialogChecked(const unsigned char* message,
                             bool (*check)(const unsigned char* typed, void* data), void* data,
                             unsigned char* typed)
{
    PasswordVars v;
    v.check = check;
    v.checkData = data;
    const OSType command = RunPasswordDialog(message, v);
    if (typed) CopyString(command == FourCC("ok  ") ? v.typedText : PStr(""), typed);
    // Clears the record's copy of the password, so that it does not linger on the stack after the
    // return.
    SecureZero(v.typedText, sizeof v.typedText);
    return command;
}

// Set needs something in both fields. Whether they agree is tested when Set is pressed, so the
// user is told about a mismatch in words and does not face a dimmed button.
static void UpdateNewPasswordButton(void* data)
{
    auto* v = static_cast<PasswordVars*>(data);
    ReadPassword(v->passField, v->typedText);
    ReadPassword(v->confirmField, v->confirmText);
    if (!FieldEmpty(v->passField) && !FieldEmpty(v->confirmField))
        EnableControl(v->okButton);
    else
        DisableControl(v->okButton);
}

// Serves as both the hit and the key handler and tells them apart by the event class. Return,
// Enter and Escape become clicks on the buttons; other keys refresh the Set button once the field
// has taken them. A mismatch of the two fields leads back to the first one, without any count of
// tries.
static OSStatus NewPasswordDialogHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* v = static_cast<PasswordVars*>(data);
    if (e->eventClass == kNQPClassKeyboard) {
        const int ch = int(e->message & 0xFF);
        ControlRef target = nullptr;
        if (ch == 27) {
            target = GetControlByCommand(v->window, FourCC("not!"));
            if (!target) target = GetControlByCommand(v->window, FourCC("ok  "));
        } else if (ch == 13 || ch == 3) {
            target = GetControlByCommand(v->window, FourCC("ok  "));
        }
        if (target) {
            PostControlClickEvent(target, 1);
            return noErr;
        }
        NQP_AfterKey(UpdateNewPasswordButton, v);
        return eventNotHandledErr;
    }
    if (e->eventClass != kNQPClassControl || e->kind != kNQPControlHit) return eventNotHandledErr;
    v->command = NQP_ControlCommand(NQP_EventControl(e));
    if (v->command == FourCC("clea")) {
        const std::string remove(reinterpret_cast<const char*>(v->removeMessage + 1), v->removeMessage[0]);
        // Removing a password ends as 'ok  ' with an empty text, so the caller sees it as a new
        // password of length 0. Unless the user confirms, the dialog simply goes on.
        if (ConfirmDialog(remove.c_str(), 0) == FourCC("ok  ")) {
            v->typedText[0] = 0;
            v->confirmText[0] = 0;
            v->command = FourCC("ok  ");
            QuitAppModalLoopForWindow(v->window);
        }
    } else if (v->command == FourCC("not!")) {
        QuitAppModalLoopForWindow(v->window);
    } else if (v->command == FourCC("ok  ")) {
        if (!DialogFieldsStorable(v->window)) {
            v->command = 0;
            return noErr;
        }
        ReadPassword(v->passField, v->typedText);
        ReadPassword(v->confirmField, v->confirmText);
        if (EqualStr(v->typedText, v->confirmText)) {
            QuitAppModalLoopForWindow(v->window);
        } else {
            ShowPasswordWrong(v->window,
                              "The passwords do not match.  Please check your typing and try again.");
            SelectControlText(v->passField, 0, 32767);
            SetKeyboardFocus(v->window, v->passField);
        }
    }
    return eventNotHandledErr;
}

// Asks for a new password twice. `password` is in and out: a non-empty one makes the None button
// usable, and at the end it receives the typed text. That happens whichever button closed the
// window, so the caller has to look at the answer before using it.
OSType NewPasswordDialog(const unsigned char* message, unsigned char* password,
                         const unsigned char* removeMessage)
{
    if (!password) return FourCC("not!");
    const Byte empty[1] = {0};
    if (!message) message = empty;
    const DialogParams p = dlogPARAMS;
    const short width = short(312 + p.extraWidth);
    // The two fields take 88 more than the base of 96, which a negative extraHeight cannot lower.
    // Without extra height the window is 184 high.
    const short height = short(std::max(96, 96 + p.extraHeight) + 88);
    Rect r = DlogPosition(width, height, 0);
    WindowRef w = NewStandardDialog(&r, PStr("Password"), 0);
    if (!w) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(w), "New Password");
    const Boolean wasVisible = cursorVIS;
    PasswordVars v;
    v.window = w;
    PasswordHandlers handlers;
    if (!handlers.Install(w, NewPasswordDialogHandler, NewPasswordDialogHandler, &v)) return 0;
    CopyString255(removeMessage ? removeMessage : empty, v.removeMessage);
    const Rect local = LocalRect(width, height);
    v.okButton = AddButton(w, ButtonPosition_Dlog(&local, 0), PStr("Set"));
    SetDefaultControl(v.okButton, 1);
    ControlRef cancel = AddButton(w, ButtonPosition_Dlog(&local, 1), PStr("Cancel"));
    if (p.showCancel) {
        SetCancelControl(cancel, 1);
    } else {
        DisableControl(cancel);
        HideControl(cancel);
    }
    Rect ir = IconPosition();
    NewDialogControl(w, &ir, 321, nullptr, 1, 0, 0);
    Rect tr = TextPosition(&local);
    tr.bottom = SInt16(height - 120);
    AddText(w, tr, message);
    // Rows are placed from the bottom, so extra height goes to the message. In a window 184 high
    // the message ends at 64, the fields run from 72 to 88 and from 104 to 120, and the buttons
    // start at 144.
    Rect f1{SInt16(height - 112), tr.left, SInt16(height - 96), tr.right};
    Rect f2{SInt16(height - 80), tr.left, SInt16(height - 64), tr.right};
    v.passField = NewDialogControl(w, &f1, 914, nullptr, 0, 0, 0);
    v.confirmField = NewDialogControl(w, &f2, 914, nullptr, 0, 0, 0);
    CharLimitParams limit1(kPasswordLimit), limit2(kPasswordLimit);
    for (ControlRef f : {v.passField, v.confirmField})
        LimitPasswordField(f);
    InstallCharLimitHandler(v.passField, &limit1);
    InstallCharLimitHandler(v.confirmField, &limit2);
    Rect slot2 = ButtonPosition_Dlog(&local, 2);
    // None stands in the row of the other buttons but at the left edge, from 20 to 90, with their
    // width of 70.
    Rect none{slot2.top, 20, slot2.bottom, 90};
    ControlRef noneButton = AddButton(w, none, PStr("None"));
    // With no password set there is nothing to remove, so the button is dimmed and gets no
    // command.
    if (password[0] == 0)
        DisableControl(noneButton);
    else
        SetControlCommandID(noneButton, FourCC("clea"));

    cursorVIS = 1;
    // Both fields start empty; UpdateNewPasswordButton turns Set on once each holds something.
    DisableControl(v.okButton);
    PushPort();
    SetPort_(w, nullptr);
    NQP_ShowDialog(PlatformWindow(w), nullptr, false);
    SelectControlText(v.passField, 0, 32767);
    SetKeyboardFocus(w, v.passField);

    if (!NQP_RunModalLoop(PlatformWindow(w))) v.command = FourCC("not!");

    CopyString(v.typedText, password);
    handlers.Remove();
    PopPort();
    DisposeWindow(w);
    if (!wasVisible) cursorVIS = 0;
    dlogPARAMS.Reset();
    return v.command;
}

// ---- icons registered from resources ------------------------------------------------

// Icons registered by creator and type: the icon file each stands for.
static std::map<std::pair<OSType, OSType>, std::string>& RegisteredIcons()
{
    // Static inside the function, so the table is built at the first use, even if that comes from
    // the initialiser of another static.
    static std::map<std::pair<OSType, OSType>, std::string> icons;
    return icons;
}

namespace {
// The current resource file: the bundle's resources folder, where each
// resource is a file named by its ID.
std::string CurrentResourcePath(const std::string& relative)
{
    // An empty string stands for having no resources folder; RegisterIconCode takes it as not
    // found.
    return resourcesFOLD.empty() ? std::string() : ResourcePath(relative);
}
} // namespace

// Files the picture's path under the program's creator code and the given type, where GetIconRef
// looks first. Registering a type again replaces its path. The file has to exist now, or the
// answer is resNotFound and the table stays as it was.
OSStatus RegisterIconCode(OSType type, SInt16 resID)
{
    const std::string path = CurrentResourcePath("Icons/" + std::to_string(resID) + ".png");
    // With an error_code the file test reports trouble by answering false and does not throw.
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return resNotFound;
    RegisteredIcons()[{APPL.creatorCode, type}] = path;
    return noErr;
}

// ---- pop-up controls ------------------------------------------------------------------

ControlRef CreatePopupMenu(WindowRef dialog, SInt16 menuID, SInt16 h, SInt16 v, const unsigned char* title)
{
    // A pop-up with its title to the left. The title is the one given, else the menu's own, else
    // none, in which case the pop-up starts at h itself.
    if (!NQP_IsDialogWindow(PlatformWindow(dialog))) return nullptr;
    MenuRef menu = GetMenuHandle(menuID);
    Str255 text;
    text[0] = 0;
    if (title && title[0])
        CopyString255(title, text);
    else if (menu)
        text[0] = UInt8(std::max(0, NQP_GetMenuTitle(menu, text + 1)));
    PushTextParams();
    DefaultTextParams();
    // The title gets 8 more as a gap, and the pop-up the widest item plus 40, at least 40. A title
    // measuring 50 and a widest item of 90 put the pop-up at h + 58 with a width of 130.
    const SInt16 titleWidth = text[0] ? SInt16(TextRunWidth(text + 1, text[0]) + 8) : SInt16(0);
    SInt16 itemWidth = 40;
    for (SInt16 i = 1; i <= SInt16(CountMenuItems(menu)); ++i) {
        Str255 item;
        GetMenuItemText(menu, i, item);
        itemWidth = std::max<SInt16>(itemWidth, SInt16(TextRunWidth(item + 1, item[0]) + 40));
    }
    PopTextParams();
    if (text[0]) {
        Rect tr{SInt16(v + 2), h, SInt16(v + 18), SInt16(h + titleWidth)};
        NewDialogControl(dialog, &tr, 288, text, 0, 0, 0);
    }
    Rect pr{v, SInt16(h + titleWidth), SInt16(v + 20), SInt16(h + titleWidth + itemWidth)};
    ControlRef popup = NewDialogControl(dialog, &pr, 1008, text, 0, 0, 0);
    if (!popup) return nullptr;
    if (menu) {
        SetControlPopupMenuHandle_(popup, menu);
        // Starts on the first item, provided the menu has one.
        if (CountMenuItems(menu)) SetControlValue(popup, 1);
    }
    return popup;
}

// ---- the modal-dialog handler ----------------------------------------------------------

OSStatus ModalDialogHandler(NQPTarget*, const NQPEvent* event, void*)
{
    if (!event || event->eventClass != kNQPClassControl || event->kind != kNQPControlHit)
        return eventNotHandledErr;
    NQPControl* c = NQP_EventControl(event);
    // Any push button ends the loop, and which one it was is not recorded here. Hits on other
    // controls are left to the handlers that follow.
    if (NQP_ControlKind(c) != kNQPPushButton) return eventNotHandledErr;
    QuitAppModalLoopForWindow(EngineWindow(NQP_ControlWindow(c)));
    return noErr;
}

// ---- text views -----------------------------------------------------------------------------

enum : OSStatus { wrPermErr = -61 };

// Changes nothing in the view. Its answer tells whether the control is a text view of either kind,
// and the calls below use it as their type test.
OSStatus MakeTextViewOpaque(ControlRef view)
{
    const UInt32 kind = NQP_ControlKind(PlatformControl(view));
    return kind == kNQPTextView || kind == kNQPRichText ? noErr : OSStatus(errUnknownControl);
}

// When the view loses the focus, which arrives as part 0, the selection shrinks to its start, so
// that no highlighted text stays behind. The event is reported as not handled, so the normal focus
// change goes on. userData is the view itself.
OSStatus TextViewEventHandler(NQPTarget*, const NQPEvent* event, void* userData)
{
    if (event && event->eventClass == kNQPClassControl && event->kind == kNQPControlSetFocusPart &&
        event->part == 0) {
        NQPControl* c = static_cast<NQPControl*>(userData);
        int start = 0, end = 0;
        NQP_GetControlSelection(c, &start, &end);
        NQP_SelectControlText(c, start, start);
    }
    return eventNotHandledErr;
}

OSStatus MakeTextViewTransparent(ControlRef view)
{
    NQPControl* c = PlatformControl(view);
    const OSStatus err = MakeTextViewOpaque(view);
    if (err) return err;
    // One focus handler per view, however often it is made transparent.
    static std::map<UInt32, NQPHandler*> installed;
    const UInt32 number = NQP_ControlNumber(c);
    if (!installed.count(number)) {
        NQPHandler* h = NQP_InstallEventHandler(NQP_ControlTarget(c), kNQPClassControl,
                                                kNQPControlSetFocusPart, TextViewEventHandler, c);
        // Nothing is entered in the table on failure, so a later call tries again.
        if (!h) return paramErr;
        installed[number] = h;
    }
    NQP_SetControlTransparent(c, true);
    return noErr;
}

// Runs `change` on the view; a read-only view takes it only when forced, and
// is read-only again afterwards.
template <class Change> static OSStatus ChangeTextView(ControlRef view, Byte force, Change change)
{
    NQPControl* c = PlatformControl(view);
    const OSStatus err = MakeTextViewOpaque(view);
    if (err) return err;
    const bool readOnly = NQP_IsControlReadOnly(c);
    if (readOnly && !force) return wrPermErr;
    if (readOnly) NQP_SetControlReadOnly(c, false);
    change(c);
    // Only a view that was read-only before is locked again; an editable one stays editable.
    if (readOnly) NQP_SetControlReadOnly(c, true);
    return noErr;
}

OSStatus SetTextViewFontJustification(ControlRef view, SInt16 justification, Byte force)
{
    // The text object's values: 0 default, 1 left, 2 right, 4 centre, 8 full.
    const int just = justification == 2 ? -1 : justification == 4 ? 1 : justification == 8 ? 2 : 0;
    return ChangeTextView(view, force,
                          [&](NQPControl* c) { NQP_SetControlFontStyle(c, 0, 0, just, nullptr); });
}

// A negative length means that the text ends with a zero byte; otherwise exactly `length` bytes
// are taken and no zero byte is needed. The text is Mac Roman.
OSStatus SetTextViewText(ControlRef view, const char* text, long length, Byte force)
{
    if (!text) text = "";
    const size_t n = length < 0 ? std::strlen(text) : size_t(length);
    const std::string utf8 = MacRomanToUTF8(reinterpret_cast<const unsigned char*>(text), n);
    return ChangeTextView(view, force, [&](NQPControl* c) { NQP_SetControlText(c, utf8.c_str()); });
}

// Takes a Pascal string and always forces the change, so a read-only view accepts it too.
OSStatus SetTextViewText(ControlRef view, const unsigned char* text)
{
    const Byte empty[1] = {0};
    if (!text) text = empty;
    return SetTextViewText(view, reinterpret_cast<const char*>(text + 1), text[0], 1);
}

// ---- classic modal-dialog filters ---------------------------------------------------------

SInt16 confirmDelay = 0;
// Together with confirmDelay these carry the arguments of ConfirmDialog2 to TimedConfirmFilter,
// whose parameters have no room for them. Two timed dialogs can therefore not run inside one
// another: the inner one would change the outer one's answers.
SInt16 confirmButton = 1;
SInt16 confirmTimeoutButton = 1;

// Dialog items are the window's controls in the order they were made, from 1.
static SInt16 ItemOfControl(WindowRef dialog, NQPControl* control)
{
    // Only controls directly under the root are counted. One that sits inside another control, or
    // in another window, gives 0.
    NQPControl* root = NQP_RootControl(PlatformWindow(dialog));
    const int n = NQP_CountSubControls(root);
    for (int i = 1; i <= n; ++i)
        if (NQP_IndexedSubControl(root, i) == control) return SInt16(i);
    return 0;
}

static NQPControl* ButtonWhere(WindowRef dialog, bool (*test)(const NQPControl*))
{
    NQPControl* root = NQP_RootControl(PlatformWindow(dialog));
    const int n = NQP_CountSubControls(root);
    for (int i = 1; i <= n; ++i)
        if (NQPControl* c = NQP_IndexedSubControl(root, i); test(c)) return c;
    return nullptr;
}

static bool IsKeyDown(const EventRecord* event)
{
    return event->what == keyDown || event->what == autoKey;
}

static bool IsCancelKey(const EventRecord* event)
{
    const UInt8 ch = UInt8(event->message & 0xFF);
    // The low byte of the message is the character, and 27 is Escape.
    return ch == 27 || (ch == '.' && (event->modifiers & cmdKey));
}

// The standard filter: Return and Enter give the default button's item (item
// 1 without one); Esc and Command-period the cancel button's, when it is active.
static Boolean StandardFilter(WindowRef dialog, EventRecord* event, SInt16* item)
{
    if (!IsKeyDown(event)) return false;
    const UInt8 ch = UInt8(event->message & 0xFF);
    NQPControl* button = nullptr;
    if (ch == 13 || ch == 3) {
        button = ButtonWhere(dialog, NQP_ControlIsDefault);
        if (!button) button = NQP_IndexedSubControl(NQP_RootControl(PlatformWindow(dialog)), 1);
    } else if (IsCancelKey(event)) {
        button = ButtonWhere(dialog, NQP_ControlIsCancel);
    }
    // A dimmed button leaves the key unhandled, so Return cannot press an OK that is switched off.
    if (!button || !NQP_IsControlActive(button)) return false;
    *item = ItemOfControl(dialog, button);
    return true;
}

Boolean StandardDialogFilter(WindowRef dialog, EventRecord* event, SInt16* item)
{
    if (!dialog || !event || !item) return false;
    // An update event for another window is not this dialog's to answer.
    if (event->what == updateEvt && EngineWindow(NQP_WindowFromID(event->message)) != dialog) return false;
    PushPort();
    SetPort_(dialog, nullptr);
    const Boolean handled = StandardFilter(dialog, event, item);
    PopPort();
    return handled;
}

// The time is tested before the event, so even a null event can end the dialog, and a key that
// arrives after the delay counts as a timeout. Return and Enter give confirmButton, Escape and
// Command-period the other of items 1 and 2. A delay of 600 ticks is about ten seconds.
Boolean TimedConfirmFilter(WindowRef dialog, EventRecord* event, SInt16* item)
{
    if (!dialog || !event || !item) return false;
    NQPWindow* w = PlatformWindow(dialog);
    const UInt32 now = TickCount();
    // The first call stores its tick in the window's reference value, where 0 means not started. A
    // window run with this filter must not use that value for anything else.
    if (!NQP_GetWindowRefCon(w)) NQP_SetWindowRefCon(w, reinterpret_cast<void*>(uintptr_t(now)));
    const UInt32 start = UInt32(reinterpret_cast<uintptr_t>(NQP_GetWindowRefCon(w)));
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // is 32. A delay of 0 or less ends the dialog at the first call.
    if (now - start >= UInt32(std::max<SInt16>(confirmDelay, 0))) {
        *item = confirmTimeoutButton;
        return true;
    }
    if (!IsKeyDown(event)) return false;
    const UInt8 ch = UInt8(event->message & 0xFF);
    if (ch == 13 || ch == 3) {
        *item = confirmButton;
        return true;
    }
    if (IsCancelKey(event)) {
        // The other of the two buttons.
        *item = confirmButton == 1 ? 2 : 1;
        return true;
    }
    return false;
}

// Return and Enter answer with item 1 whichever button is the default. Every other event is left
// to the dialog.
Boolean DontButtonFilter(WindowRef dialog, EventRecord* event, SInt16* item)
{
    if (!dialog || !event || !item || !IsKeyDown(event)) return false;
    const UInt8 ch = UInt8(event->message & 0xFF);
    if (ch != 13 && ch != 3) return false;
    *item = 1;
    return true;
}

namespace {

// A dialog run the classic way: every event and every tick is offered to the
// filter first; a control hit the filter leaves ends the loop with its item.
struct ClassicLoop
{
    // `item` is the answer so far, and `done` tells that it has been given. Handlers and timer
    // share one such record through their data pointer.
    WindowRef window;
    ModalFilterProcPtr filter;
    SInt16 item = 0;
    bool done = false;

    // The first answer counts. Events that still arrive while the loop winds down are ignored and
    // cannot replace it.
    void End(SInt16 it)
    {
        if (done) return;
        item = it;
        done = true;
        QuitAppModalLoopForWindow(window);
    }
    // True means that the filter answered and the event is used up. Without a filter, or after the
    // end, the event is the caller's to deal with.
    bool Offer(EventRecord* record)
    {
        SInt16 it = 0;
        if (done || !filter || !filter(window, record, &it)) return false;
        End(it);
        return true;
    }
};

EventRecord RecordOf(const NQPEvent* e)
{
    EventRecord r{e->what, e->message, e->when, ToPoint(e->where), e->modifiers};
    // A classic record carries a Mac Roman byte for the key, so a character beyond ASCII has the
    // low byte of its message replaced: U+00E9 becomes 0x8E. One that Mac Roman lacks leaves the
    // message as it came.
    if ((r.what == keyDown || r.what == autoKey) && e->unicode >= 0x80) {
        UInt8 b = 0;
        if (UnicodeToMacRoman(char32_t(e->unicode), &b)) r.message = (r.message & ~0xFFu) | b;
    }
    return r;
}

OSStatus ClassicEvent(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* loop = static_cast<ClassicLoop*>(data);
    if (e->eventClass == kNQPClassControl) {
        NQPControl* c = NQP_EventControl(e);
        // A control hit is shown to the filter as a mouse press at the present mouse position. If
        // the filter leaves it, an active control ends the loop with its item number, while a
        // dimmed one does nothing.
        EventRecord r{mouseDown, 0, e->when, ToPoint(NQP_GlobalMouse()), e->modifiers};
        if (!loop->Offer(&r) && NQP_IsControlActive(c)) loop->End(ItemOfControl(loop->window, c));
        return noErr;
    }
    EventRecord r = RecordOf(e);
    return loop->Offer(&r) ? noErr : OSStatus(eventNotHandledErr);
}

// Offers a null event on each tick, which lets a filter act without the user, as
// TimedConfirmFilter does when its time is up.
void ClassicTick(EventLoopTimerRef, void* data)
{
    auto* loop = static_cast<ClassicLoop*>(data);
    EventRecord r{nullEvent, 0, TickCount(), ToPoint(NQP_GlobalMouse()), NQP_CurrentModifiers()};
    loop->Offer(&r);
}

// Shows the dialog and runs it until the filter or a control hit gives an
// item; 0 when the dialog was closed unanswered.
SInt16 RunClassicDialog(WindowRef dialog, ModalFilterProcPtr filter)
{
    ClassicLoop loop{dialog, filter};
    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(dialog));
    NQPHandler* handlers[] = {
        NQP_InstallEventHandler(target, kNQPClassControl, kNQPControlHit, ClassicEvent, &loop),
        NQP_InstallEventHandler(target, kNQPClassKeyboard, kNQPRawKeyDown, ClassicEvent, &loop),
        NQP_InstallEventHandler(target, kNQPClassKeyboard, kNQPRawKeyRepeat, ClassicEvent, &loop),
        NQP_InstallEventHandler(target, kNQPClassMouse, kNQPMouseDown, ClassicEvent, &loop),
    };
    NQP_ShowDialog(PlatformWindow(dialog), nullptr, false);
    EventRecord first{nullEvent, 0, TickCount(), ToPoint(NQP_GlobalMouse()), NQP_CurrentModifiers()};
    // Offered once before the loop, because the filter may answer straight away, with a delay of 0
    // for example. The quit would then come before there is a loop to end, so both the timer and
    // the loop are skipped.
    loop.Offer(&first);
    NQPTimer* tick = loop.done ? nullptr : NQP_InstallTimer(1.0 / 60, 1.0 / 60, ClassicTick, &loop);
    if (!loop.done) RunAppModalLoopForWindow(dialog);
    NQP_RemoveTimer(tick);
    // The handlers point at the local `loop` record, so they must be gone before it goes out of
    // scope.
    for (NQPHandler* h : handlers)
        NQP_RemoveEventHandler(h);
    return loop.item;
}

} // namespace

// Asks with a time limit in ticks and gives an item number: 1 for OK, 2 for Cancel,
// `timeoutButton` when the time runs out, and 0 when no window could be made or it was closed
// unanswered. `button` is the item that Return and Enter give.
SInt16 ConfirmDialog2(const unsigned char* message, SInt16 delay, SInt16 button, SInt16 timeoutButton)
{
    confirmDelay = delay;
    confirmButton = button;
    confirmTimeoutButton = timeoutButton;
    const Byte empty[1] = {0};
    if (!message) message = empty;
    // Without the toolkit nobody can answer before the time runs out.
    if (!NQP_HasApplication()) {
        ShowAlert(message, kEmptyStr, "OK", 2);
        return timeoutButton;
    }
    const long length = message[0];
    // From 128 characters on the window grows with the text, without a jump, as 2 * 128 + 96 is
    // 352. A message of 200 gets 496 by 156.
    const short width = length < 128 ? 352 : short(2 * length + 96);
    const short height = length < 128 ? 120 : short((length - 128) / 2 + 120);
    Rect r = DlogPosition(width, height, 0);
    OffsetRect(&r, 0, -32);
    WindowRef w = NewStandardDialog(&r, kEmptyStr, 0);
    if (!w) return 0;
    NQP_SetDialogName(PlatformWindow(w), "Timed Confirm");
    const Rect local = LocalRect(width, height);
    // Made before the other controls, and in this order, because items are numbered by creation:
    // OK has to be 1 and Cancel 2 for the filter's answers to fit.
    SetDefaultControl(AddButton(w, ButtonPosition_Dlog(&local, 0), PStr("OK")), 1);
    AddButton(w, ButtonPosition_Dlog(&local, 1), PStr("Cancel"));
    Rect ir = IconPosition();
    NewDialogControl(w, &ir, 320, nullptr, 2, 0, 0);
    AddText(w, TextPosition(&local), message);
    FitTexts(w);
    NQP_TitleDialogByText(PlatformWindow(w));
    const SInt16 item = RunClassicDialog(w, TimedConfirmFilter);
    DisposeWindow(w);
    return item;
}

// ---- the colour picker ----------------------------------------------------------------------

static WindowRef NewFeaturesDialog(const Rect* bounds, const unsigned char* title)
{
    if (!bounds) return nullptr;
    PushPort();
    if (NQPWindow* front = NQP_FrontWindow()) SetPort_(EngineWindow(front), nullptr);
    // A copy, since NewStandardDialog takes a rectangle it may change and the caller's is const.
    Rect r = *bounds;
    WindowRef w = NewStandardDialog(&r, title ? title : static_cast<const unsigned char*>(kEmptyStr), 0);
    PopPort();
    return w;
}

// The two feature sets differ only in movable-modal handling, which every
// dialog window here has.
WindowRef NewColorDialog_Root(const Rect* bounds, const unsigned char* title)
{
    return NewFeaturesDialog(bounds, title);
}

WindowRef NewColorDialog2(const Rect* bounds, const unsigned char* title)
{
    return NewFeaturesDialog(bounds, title);
}

namespace {

// The grid has 32 by 8 cells of 12, one for each of 256 colours. With the margin of 2 the window
// is 388 wide and the grid ends at 98. The preview box runs from 104 to 128, which makes the
// window 134 high. Everything below is derived from these four numbers.
constexpr SInt16 kColorCell = 12, kColorMargin = 2, kColorColumns = 32, kColorRows = 8;
constexpr SInt16 kColorWidth = kColorMargin * 2 + kColorCell * kColorColumns;
constexpr SInt16 kColorGridBottom = kColorMargin + kColorCell * kColorRows;
constexpr Rect kColorPreview{SInt16(kColorGridBottom + 6), kColorMargin, SInt16(kColorGridBottom + 30),
                             SInt16(kColorMargin + 48)};
constexpr SInt16 kColorHeight = kColorPreview.bottom + 6;

// State shared by the picker's handlers. `marked` is the entry chosen on opening, and `result`
// stays -1 until a colour is picked. `tracking` is true between press and release, so that
// releasing a button pressed before the picker appeared does not choose a colour.
struct ColorPicker
{
    WindowRef window;
    CTabHandle table;
    SInt16 marked;
    SInt16 result = -1;
    bool tracking = false;
};

// Cells run row by row. Index 37 is column 5 of row 1, so its left is 2 + 60 = 62 and its top 2 +
// 12 = 14; CellAt leads from that corner back to 37.
Rect CellRect(SInt16 index)
{
    const SInt16 left = SInt16(kColorMargin + (index % kColorColumns) * kColorCell);
    const SInt16 top = SInt16(kColorMargin + (index / kColorColumns) * kColorCell);
    return Rect{top, left, SInt16(top + kColorCell), SInt16(left + kColorCell)};
}

// The cell under a window point, or -1.
SInt16 CellAt(NQPPoint p)
{
    const int x = p.h - kColorMargin, y = p.v - kColorMargin;
    // Tested before dividing, as -5 / 12 is 0 in C++ and a point left of the grid would otherwise
    // count as column 0.
    if (x < 0 || y < 0 || x >= kColorCell * kColorColumns || y >= kColorCell * kColorRows) return -1;
    return SInt16((y / kColorCell) * kColorColumns + x / kColorCell);
}

RGBColor EntryColor(const ColorPicker& p, SInt16 index)
{
    const ColorTable* t = p.table ? *p.table : nullptr;
    // ctSize is the last valid index and not the number of entries, hence the test with > and not
    // >=. An entry the table lacks shows as black.
    if (!t || index < 0 || index > t->ctSize) return RGBColor{0, 0, 0};
    return t->ctTable[index].rgb;
}

void Paint(const Rect& r, RGBColor colour)
{
    RGBForeColor(&colour);
    PaintRect(&r);
}

void Frame(const Rect& r, RGBColor colour)
{
    RGBForeColor(&colour);
    FrameRect(&r);
}

void DrawCell(const ColorPicker& p, SInt16 index, bool inverted)
{
    RGBColor c = EntryColor(p, index);
    if (inverted) c = RGBColor{UInt16(~c.red), UInt16(~c.green), UInt16(~c.blue)};
    Rect r = CellRect(index);
    // The whole cell is painted dark grey first and then the colour one pixel smaller at the right
    // and bottom, which leaves the grey as grid lines. The marked cell gets a black frame with a
    // white one inside, so that it stands out on light and dark colours alike.
    Paint(r, RGBColor{0x4000, 0x4000, 0x4000});
    Paint(Rect{r.top, r.left, SInt16(r.bottom - 1), SInt16(r.right - 1)}, c);
    if (index == p.marked) {
        Frame(r, RGBColor{0, 0, 0});
        Frame(Rect{SInt16(r.top + 1), SInt16(r.left + 1), SInt16(r.bottom - 1), SInt16(r.right - 1)},
              RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    }
}

// A negative `preview` draws the whole grid and previews the marked entry. Otherwise only the
// preview box is painted, so following the mouse does not redraw 256 cells each time.
void ShowPicker(ColorPicker& p, SInt16 preview)
{
    PushPort();
    SetPort_(p.window, nullptr);
    if (preview < 0) {
        for (SInt16 i = 0; i < kColorColumns * kColorRows; ++i)
            DrawCell(p, i, false);
        preview = p.marked;
    }
    Paint(kColorPreview, EntryColor(p, preview));
    Frame(kColorPreview, RGBColor{0, 0, 0});
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PopPort();
    NQP_FlushWindow(PlatformWindow(p.window), nullptr);
}

// Waits whole ticks through the shell's idle wait; never spins.
void WaitTicks(UInt32 ticks)
{
    const UInt32 end = TickCount() + ticks;
    while (TickCount() < end)
        NQP_WaitNextTick();
}

// Blinks the chosen cell three times, inverted and then normal for 3 ticks each, 18 ticks or about
// 0.3 seconds in all. Each state is flushed before the wait, or it might not reach the screen in
// time.
void Flash(ColorPicker& p, SInt16 index)
{
    for (int i = 0; i < 3; ++i) {
        for (bool inverted : {true, false}) {
            PushPort();
            SetPort_(p.window, nullptr);
            DrawCell(p, index, inverted);
            PopPort();
            NQP_FlushWindow(PlatformWindow(p.window), nullptr);
            WaitTicks(3);
        }
    }
}

// The preview follows the mouse over the grid, with or without a button down. A colour is chosen
// on release and only after a press in this window, so the user can press, drag to another cell
// and let go there. Releasing outside the grid beeps and leaves the picker open.
OSStatus PickerMouse(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* p = static_cast<ColorPicker*>(data);
    const SInt16 cell = CellAt(e->local);
    switch (e->kind) {
    case kNQPMouseDown:
        p->tracking = true;
        if (cell >= 0) ShowPicker(*p, cell);
        break;
    case kNQPMouseMoved:
    case kNQPMouseDragged:
        if (cell >= 0) ShowPicker(*p, cell);
        break;
    case kNQPMouseUp:
        if (!p->tracking) break;
        p->tracking = false;
        if (cell < 0) {
            Beep();
            break;
        }
        Flash(*p, cell);
        p->result = cell;
        QuitAppModalLoopForWindow(p->window);
        break;
    default:
        return eventNotHandledErr;
    }
    return noErr;
}

OSStatus PickerKey(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* p = static_cast<ColorPicker*>(data);
    // Escape cancels; other keys are left to the handlers that follow.
    if ((e->message & 0xFF) != 27) return eventNotHandledErr;
    p->result = -1;
    QuitAppModalLoopForWindow(p->window);
    return noErr;
}

OSStatus PickerHit(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* p = static_cast<ColorPicker*>(data);
    // The Cancel button is known by its command 'not!', and it ends the picker with -1 just as
    // Escape does.
    if (NQP_ControlCommand(NQP_EventControl(e)) != FourCC("not!")) return eventNotHandledErr;
    p->result = -1;
    QuitAppModalLoopForWindow(p->window);
    return noErr;
}

} // namespace

// Gives the chosen index, or -1 when cancelled, when there is no toolkit or when no window could
// be made. `index` is the entry to mark on opening; one outside the grid marks nothing.
SInt16 GetColorDialog(SInt16 index)
{
    if (!NQP_HasApplication()) return -1;
    Rect r = DlogPosition(kColorWidth, kColorHeight, 0);
    WindowRef w = NewColorDialog_Root(&r, PStr("Colors"));
    if (!w) return -1;
    NQP_SetDialogName(PlatformWindow(w), "Color Picker");
    // Without a main colour table a standard one is fetched for the picker and disposed of at the
    // end. mainCLUT itself is only borrowed, which is why `standard` stays null in that case.
    CTabHandle standard = mainCLUT ? nullptr : GetCTable(8);
    ColorPicker picker{w, mainCLUT ? mainCLUT : standard, index};
    Rect cancel{SInt16(kColorPreview.top + 2), SInt16(kColorWidth - kColorMargin - 80),
                SInt16(kColorPreview.top + 22), SInt16(kColorWidth - kColorMargin)};
    SetCancelControl(AddButton(w, cancel, PStr("Cancel")), 1);
    // The grid is drawn before the window is shown, so it does not open blank.
    ShowPicker(picker, -1);
    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(w));
    std::vector<NQPHandler*> handlers;
    for (UInt32 kind : {kNQPMouseDown, kNQPMouseUp, kNQPMouseMoved, kNQPMouseDragged})
        handlers.push_back(NQP_InstallEventHandler(target, kNQPClassMouse, kind, PickerMouse, &picker));
    handlers.push_back(
        NQP_InstallEventHandler(target, kNQPClassKeyboard, kNQPRawKeyDown, PickerKey, &picker));
    handlers.push_back(NQP_InstallEventHandler(target, kNQPClassControl, kNQPControlHit, PickerHit, &picker));
    NQP_ShowDialog(PlatformWindow(w), nullptr, false);
    RunAppModalLoopForWindow(w);
    // The handlers hold the address of the local `picker`, so they are removed before it ends, and
    // before their window is disposed of.
    for (NQPHandler* h : handlers)
        NQP_RemoveEventHandler(h);
    DisposeWindow(w);
    if (standard) DisposeCTable(standard);
    return picker.result;
}
