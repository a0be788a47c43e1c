// The options of the standard dialogs and the failure reports.
#pragma once

#include "NQ_InterfaceBuilder.h"
#include "NQ_Report.h"
#include "NQ_Types.h"

#include <string>

struct Picture;
typedef Picture* PicPtr;
typedef PicPtr* PicHandle;
// A list handle is the shell's list-box model: rows of Mac Roman text.
typedef struct OpaqueListRef* ListHandle;

// The options of the next standard dialog: set by a caller right before one
// dialog and reset when that dialog ends, so a setting applies exactly once.
class DialogParams
{
  public:
    SInt16 extraWidth;
    SInt16 extraHeight;
    SInt16 buttonShift;
    SInt16 iconID; // -1: the dialog's own icon (0 stop, 1 note, 2 caution)
    Boolean shortInput;
    OSType iconCode; // not '????': the program's icon of this type
    Boolean showCancel;
    Str31 okTitle;
    Str31 cancelTitle;
    Str31 thirdTitle;
    Boolean numbersOnly;
    SInt16 minValue;
    SInt16 maxValue;
    Boolean lettersOnly;
    Boolean customFlag;
    WindowRef parentWindow;
    Boolean useSheet;
    Boolean bevelEndsDialog;
    // ConfirmDialog: Return answers Cancel, for a question whose OK loses something.
    Boolean cancelIsDefault;

    DialogParams();
    void Reset();
    // A title over 31 characters leaves okTitle as it was.
    void SetOKString(const char* title);
};

extern DialogParams dlogPARAMS;
// Installs the standard dialog windows as the reporter of failures (done at
// start-up, and as soon as a program that links the dialogs starts).
void InstallDialogReporter();
// A static text's UTF-8 with each "^0".."^3" replaced by its ParamText_ text.
std::string SubstituteParamTextUTF8(const std::string& text);

// ---- layout and the control builder ------------------------------------------

struct ControlFontStyleRec
{
    SInt16 flags, font, size, style, mode, just;
    RGBColor foreColor, backColor;
};

// The pending style of SetControlFont: filled by a caller, reset by the call.
class ControlParams
{
  public:
    ControlFontStyleRec style;
    ControlParams();
    void Reset();
};
extern ControlParams ctrlPARAMS;

Rect ButtonPosition_Dlog(const Rect* rect, SInt8 n);
Rect ButtonPosition_Wind(const Rect* rect, SInt16 n, SInt16 width, SInt16 margin);
Rect IconPosition();
Rect TextPosition(const Rect* rect);
Rect InfoPosition(const Rect* rect);
Rect FoldDownPosition(const Rect* rect);
Rect DlogPosition(short width, short height, short extraHeight);
void CenterDialogInWindow(WindowRef dialog, WindowRef parent);
WindowRef NewStandardDialog(Rect* rect, const unsigned char* title, unsigned char sheet);
ControlRef NewDialogControl(WindowRef window, Rect* rect, short procID, const unsigned char* title,
                            short value, short minimum, short maximum);

void SetControlFontFace(ControlRef control, SInt16 face);
void SetControlFontJustification(ControlRef control, SInt16 just);
void SetControlFontSize(ControlRef control, SInt16 size);
void SetControlFontColor(ControlRef control, RGBColor color);
void SetControlFont(ControlRef control);
void SetControlIconSuite(ControlRef control, SInt16 resID);
void SetControlCIcon(ControlRef control, SInt16 resID);
void SetBevelButton_icns(ControlRef control, SInt16 resID);
void SetBevelButton_ics8(ControlRef control, SInt16 resID);
void SetIconAlignment(ControlRef control, SInt16 alignment);
void SetIconOffset(ControlRef control, SInt16 h, SInt16 v);
void SetTextOffset(ControlRef control, SInt16 offset);
void SetTextPlacement(ControlRef control, SInt16 placement);
void SetTextAlignment(ControlRef control, SInt16 alignment);

// ---- standard dialogs -----------------------------------------------------------

void OpenALRequiredAlert();
// Where the sound library is there but no device opens: the editor goes on silent.
void NoSoundDeviceAlert();
OSType ConfirmDialog(const char* message, char mode);
OSType ConfirmDontDialog(const unsigned char* message, const unsigned char* buttonTitle, SInt16 iconID,
                         Byte showCancel, Byte showDont);
OSType InputDialog(const unsigned char* prompt, unsigned char* text);
OSType InputDialog(const char* prompt, std::string* text);

// ---- control utilities ----------------------------------------------------------

// Texts of static texts take the "^0".."^3" parameters of ParamText_ as they are set.
void SetControlText(ControlRef control, const unsigned char* text);
void GetControlText(ControlRef control, unsigned char* text);
void GetPasswordText(ControlRef control, unsigned char* text);
long GetControlTextAsNumber(ControlRef control);
// Whether every text field of the dialog holds only characters the files can
// store; if not, an alert over the dialog names the first such character (and
// quotes the field, unless it holds a password), and the field keeps its text
// and the focus. The buttons that accept a dialog ask it first.
bool DialogFieldsStorable(WindowRef dialog);
// A button that accepts its dialog: OK, or the default button other than Cancel.
bool AcceptsDialog(ControlRef button);
OSStatus SelectControlText(ControlRef control, short start, short end);
void SetControlIconRef(ControlRef control, IconRef icon);
OSStatus SetControlIconCode(ControlRef control, OSType type);
OSStatus SetControlPixels(ControlRef control, const UInt32* pixels, SInt32 width, SInt32 height,
                          SInt32 rowBytes);
// A picture control takes the picture itself; any other control goes through
// SetBevelButtonPict. -1 for a null control, otherwise 0 (even when the
// control refused the picture). A null picture clears the control.
OSStatus SetControlPict(ControlRef control, PicHandle picture);
// -1 for a null control, errDataNotSupported for a control that shows no
// pictures, else 0.
OSStatus SetBevelButtonPict(ControlRef control, PicHandle picture);
// The picture resource `resID`: the bundle's "Pictures/<id>.png"; resNotFound
// when there is none.
OSStatus SetBevelButtonPictID(ControlRef control, SInt16 resID);
void SetControlValues(ControlRef control, SInt16 value, SInt16 minimum, SInt16 maximum);
OSStatus SetIndeterminateFlag(ControlRef control, Boolean flag);
OSStatus SetWellDropTarget(ControlRef control, Boolean flag);
// paramErr for a null control or a null `list` (the control is not looked
// at); errDataNotSupported for a control that is not a list box.
OSStatus GetListBoxListHandle(ControlRef control, ListHandle* list);
// A list box of `bounds` in the window that hits with `command`; null when
// it could not be made.
ListHandle NewListBox(WindowRef window, Rect bounds, UInt32 command);
// The rows of a list (1-based) as Mac Roman text.
SInt16 CountListRows(ListHandle list);
void GetListRowText(ListHandle list, SInt16 row, unsigned char* text);
void AppendListRow(ListHandle list, const unsigned char* text);
// Takes a row out, or replaces its text; rows outside the list do nothing.
void DeleteListRow(ListHandle list, SInt16 row);
void SetListRowText(ListHandle list, SInt16 row, const unsigned char* text);
// The selected row, 0 for none; selecting (0: none) sends no hit.
SInt16 GetListSelection(ListHandle list);
void SelectListRow(ListHandle list, SInt16 row);
// Takes the menu with `id` out of the menu list, then disposes of `menu`
// (a null menu only takes the id out).
void DisposePopupMenu(MenuRef menu, short id);
void OffsetControl(ControlRef control, SInt16 dh, SInt16 dv);
// The icon of the program's creator and a type: the bundle's "Icons/<type>.png",
// else a default icon. Released with ReleaseIconRef.
OSStatus GetIconRef(SInt16 volume, OSType creator, OSType type, IconRef* icon);
OSStatus ReleaseIconRef(IconRef icon);
// Appends a size in kilobytes or megabytes with one decimal: "12.5 K".
void AddBytesToString(long bytes, unsigned char* text);
OSType ConfirmDialog3(const unsigned char* message, const unsigned char* buttonTitle);
// Makes the icon resource `resID` ("Icons/<id>.png" of the bundle) the icon
// GetIconRef gives for the program's creator and `type`; resNotFound without it.
OSStatus RegisterIconCode(OSType type, SInt16 resID);
// A pop-up control at (h, v) of the dialog over menu `menuID` (from the menu
// list), titled `title` or, when that is empty, with the menu's own title.
ControlRef CreatePopupMenu(WindowRef dialog, SInt16 menuID, SInt16 h, SInt16 v, const unsigned char* title);
// An event handler that ends the modal loop of the window of a push button hit.
OSStatus ModalDialogHandler(NQPTarget* target, const NQPEvent* event, void* userData);

// ---- text views ------------------------------------------------------------------------

OSStatus MakeTextViewOpaque(ControlRef view);
// Gives the view a see-through background and collapses its selection to its
// start whenever it loses the focus (TextViewEventHandler).
OSStatus MakeTextViewTransparent(ControlRef view);
OSStatus TextViewEventHandler(NQPTarget* target, const NQPEvent* event, void* userData);
// Justification 0 default, 1 left, 2 right, 4 centre, 8 full. A read-only view
// changes only when forced (and stays read-only); otherwise wrPermErr (-61).
OSStatus SetTextViewFontJustification(ControlRef view, SInt16 justification, Byte force);
// Replaces all the Mac Roman text; length -1 reads up to the terminating zero.
OSStatus SetTextViewText(ControlRef view, const char* text, long length, Byte force);
OSStatus SetTextViewText(ControlRef view, const unsigned char* text);

// ---- classic modal-dialog filters ------------------------------------------------------

// A filter is offered each event of a classic dialog; true ends the dialog
// with `*item`. Dialog items are the window's controls in creation order, from 1.
typedef Boolean (*ModalFilterProcPtr)(WindowRef dialog, EventRecord* event, SInt16* item);
extern SInt16 confirmDelay;
extern SInt16 confirmButton;
extern SInt16 confirmTimeoutButton;
// Passes over other windows' updates; Return and Enter give the default
// button's item, Esc and Command-period the cancel button's.
Boolean StandardDialogFilter(WindowRef dialog, EventRecord* event, SInt16* item);
// Ends the dialog with confirmTimeoutButton once confirmDelay ticks have passed
// since its first call; Return and Enter give confirmButton, Esc and
// Command-period the other of items 1 and 2.
Boolean TimedConfirmFilter(WindowRef dialog, EventRecord* event, SInt16* item);
// Return and Enter give item 1.
Boolean DontButtonFilter(WindowRef dialog, EventRecord* event, SInt16* item);
// A timed confirmation ("OK" item 1, "Cancel" item 2) run with TimedConfirmFilter;
// gives the item that ended it.
SInt16 ConfirmDialog2(const unsigned char* message, SInt16 delay, SInt16 button, SInt16 timeoutButton);

// ---- the colour picker -----------------------------------------------------------------

WindowRef NewColorDialog_Root(const Rect* bounds, const unsigned char* title);
WindowRef NewColorDialog2(const Rect* bounds, const unsigned char* title);
// Picks an entry of the main colour table from 32 x 8 cells; `index` is
// marked at the start. Gives the entry released on, or -1 (Esc, Cancel).
SInt16 GetColorDialog(SInt16 index);

// ---- password dialogs -----------------------------------------------------------

struct PasswordVars
{
    ControlRef passField;
    ControlRef confirmField;
    ControlRef okButton;
    Str31 typedText;
    Str31 expectedText;
    Str31 confirmText;
    Byte triesLeft;
    OSType command;
    Str255 removeMessage;
    WindowRef window;
    // Instead of expectedText: whether the typed password is the one (it opens what it must).
    bool (*check)(const unsigned char* typed, void* data);
    void* checkData;

    PasswordVars();
};

OSType PasswordDialog(const unsigned char* message, const unsigned char* password);
// The password dialog for a password known only by what it opens: `check`
// says whether the typed one is right; OK gives it in `typed`.
OSType PasswordDialogChecked(const unsigned char* message,
                             bool (*check)(const unsigned char* typed, void* data), void* data,
                             unsigned char* typed);
OSType NewPasswordDialog(const unsigned char* message, unsigned char* password,
                         const unsigned char* removeMessage);
