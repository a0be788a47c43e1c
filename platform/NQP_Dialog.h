// Dialog windows and their controls: modal loops on the one thread, sheets as
// window-modal dialogs, controls at absolute rectangles with command IDs and
// (signature, id) pairs, keyboard focus, timers inside the modal loop, nib
// windows read from Designer .ui files, and a scripted responder for tests.
// Texts are UTF-8 here; the engine converts from and to Mac Roman.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NQP_Events.h"
#include "NQP_Types.h"

struct NQPControl;
struct NQPTimer;
struct NQPIcon;

// Control kinds, as a control reports them.
enum : uint32_t {
    kNQPRootControl = NQPCode("root"),
    kNQPPushButton = NQPCode("push"),
    kNQPRoundButton = NQPCode("rndb"),
    kNQPBevelButton = NQPCode("bevl"),
    kNQPCheckBox = NQPCode("cbox"),
    kNQPRadioButton = NQPCode("rdio"),
    kNQPRadioGroup = NQPCode("rgrp"),
    kNQPDisclosure = NQPCode("dtri"),
    kNQPEditText = NQPCode("etxt"),
    kNQPPasswordText = NQPCode("pwtx"),
    kNQPStaticText = NQPCode("stxt"),
    kNQPIconControl = NQPCode("icon"),
    kNQPPicture = NQPCode("pict"),
    kNQPImageWell = NQPCode("well"),
    kNQPPopup = NQPCode("popb"),
    kNQPListBox = NQPCode("lbox"),
    kNQPProgressBar = NQPCode("prgb"),
    kNQPSlider = NQPCode("sldr"),
    kNQPTabs = NQPCode("tabs"),
    kNQPGroupBox = NQPCode("grpb"),
    kNQPCheckGroupBox = NQPCode("cgrp"),
    kNQPUserPane = NQPCode("upan"),
    kNQPTextView = NQPCode("txtv"), // multi-line plain text
    kNQPRichText = NQPCode("rtxt"), // multi-line styled text

    // An up and a down arrow (nib kind "arrows").
    kNQPLittleArrows = NQPCode("larr"),
};

// Control events sent to a control's target: a hit (message = the control's
// number, part = the part hit), a draw (sent by image wells once they have
// painted themselves, so a handler can draw over them) and a keyboard-focus
// change. A mouse-down in a dialog that no handler takes becomes a hit (part
// kNQPContentHitPart, where and local the mouse's) on the image well, or the
// user pane with a command, under it.
enum : uint32_t {
    kNQPControlHit = 1,
    kNQPControlDraw = 4,
    kNQPControlSetFocusPart = 7,
};

// Parts of hits beyond a button's 10: a list box's changed selection is part 1
// and a double-clicked row part 25 (after the selection's hit); little arrows
// report their up arrow as part 20 and their down arrow as part 21.
enum : int16_t {
    kNQPContentHitPart = 10,
    kNQPListSelectionPart = 1,
    kNQPListDoubleClickPart = 25,
    kNQPArrowUpPart = 20,
    kNQPArrowDownPart = 21,
};

// ---- dialog windows -----------------------------------------------------------

// The name of the command running now ("New Level"; empty: none): a dialog
// shown without a title of its own takes it, else the first sentence of its
// message when that is short, else its kind.
void NQP_SetCommandTitle(const char* utf8);
std::string NQP_CommandTitle();
// For its lifetime, names the command of a run that no menu chose (the close
// box, a quit from the desktop) unless a menu's command is running already.
class NQPCommandTitleScope
{
  public:
    explicit NQPCommandTitleScope(const char* utf8) : saved(NQP_CommandTitle())
    {
        if (saved.empty()) NQP_SetCommandTitle(utf8);
    }
    ~NQPCommandTitleScope() { NQP_SetCommandTitle(saved.c_str()); }
    NQPCommandTitleScope(const NQPCommandTitleScope&) = delete;
    NQPCommandTitleScope& operator=(const NQPCommandTitleScope&) = delete;

  private:
    std::string saved;
};
// Titles an alert: by the command running now, else by its message's first
// sentence when that is short, else by its kind ("Alert", "Question"). Never
// by a phrase cut in the middle.
void NQP_TitleDialogByText(NQPWindow* window);
// Whether the dialog is an alert (titled by NQP_TitleDialogByText).
bool NQP_IsAlertWindow(const NQPWindow* window);

// A hidden dialog window whose content is `width` x `height`, at the global
// point (left, top). A sheet is shown window-modal over its parent.
NQPWindow* NQP_NewDialogWindow(int16_t left, int16_t top, int16_t width, int16_t height, bool sheet);
bool NQP_IsDialogWindow(const NQPWindow* window);
// The name the window was made under (a nib window's name), for records and tests.
void NQP_SetDialogName(NQPWindow* window, const char* utf8);
std::string NQP_DialogName(const NQPWindow* window);
std::string NQP_WindowTitle(const NQPWindow* window);
// Shows the dialog; a sheet becomes window-modal over `parent`.
void NQP_ShowDialog(NQPWindow* window, NQPWindow* parent, bool sheet);

// F1 in a dialog, which no control of it takes: `help` is called with the
// dialog (to show the manual at its page).
void NQP_SetDialogHelpKey(void (*help)(NQPWindow* dialog));
// Runs the window's modal loop until NQP_QuitModalLoop. Gives false when the
// test responder closed the dialog because nothing answered it.
bool NQP_RunModalLoop(NQPWindow* window);
void NQP_QuitModalLoop(NQPWindow* window);
bool NQP_InModalLoop(const NQPWindow* window);
// Sends the input queued for a modeless dialog that a long work keeps up (the
// progress window, whose work pumps the events itself) to its handlers, as a
// modal loop sends a dialog's: Tab moves the keyboard between its controls,
// Space and Return press the button it is on. Other windows' input stays
// queued, in its order.
void NQP_DispatchDialogInput(NQPWindow* window);

// ---- controls ---------------------------------------------------------------

// A control of `kind` at the window-local rectangle, embedded in `parent`
// (null: the window's root control).
NQPControl* NQP_NewControl(NQPWindow* window, NQPControl* parent, uint32_t kind, NQPRect rect,
                           const char* title, int32_t value, int32_t minimum, int32_t maximum);
void NQP_DisposeControl(NQPControl* control);
bool NQP_IsControl(const NQPControl* control);
NQPControl* NQP_ControlFromNumber(uint32_t number);
uint32_t NQP_ControlNumber(const NQPControl* control);
NQPWindow* NQP_ControlWindow(const NQPControl* control);
NQPTarget* NQP_ControlTarget(NQPControl* control);
uint32_t NQP_ControlKind(const NQPControl* control);
// The control a control-class event names.
NQPControl* NQP_EventControl(const NQPEvent* event);

NQPControl* NQP_RootControl(NQPWindow* window);
// -1 when the control cannot hold others.
int NQP_CountSubControls(const NQPControl* control);
NQPControl* NQP_IndexedSubControl(const NQPControl* control, int index); // 1-based
NQPControl* NQP_ControlParent(const NQPControl* control);

void NQP_SetControlCommand(NQPControl* control, uint32_t command);
uint32_t NQP_ControlCommand(const NQPControl* control);
void NQP_SetControlID(NQPControl* control, uint32_t signature, int32_t id);
void NQP_GetControlID(const NQPControl* control, uint32_t* signature, int32_t* id);
void NQP_SetControlRefCon(NQPControl* control, void* refCon);
void* NQP_ControlRefCon(const NQPControl* control);

int32_t NQP_ControlValue(const NQPControl* control);
int32_t NQP_ControlMinimum(const NQPControl* control);
int32_t NQP_ControlMaximum(const NQPControl* control);
void NQP_SetControlValue(NQPControl* control, int32_t value);
void NQP_SetControlMinimum(NQPControl* control, int32_t value);
void NQP_SetControlMaximum(NQPControl* control, int32_t value);

// The title of buttons and boxes; the text of fields and static texts.
void NQP_SetControlTitle(NQPControl* control, const char* utf8);
std::string NQP_ControlTitle(const NQPControl* control);
// What a reader hears a control that shows no words of its own (a picture)
// called: what it shows, in words.
void NQP_SetControlAccessibleName(NQPControl* control, const char* utf8);
// What a reader hears after a control's name and role: what it acts on.
void NQP_SetControlAccessibleDescription(NQPControl* control, const char* utf8);
void NQP_SetControlText(NQPControl* control, const char* utf8);
std::string NQP_ControlText(const NQPControl* control);
// Most characters an edit field takes by any way in (0: no limit).
void NQP_SetFieldMaxLength(NQPControl* control, int length);
void NQP_SelectControlText(NQPControl* control, int start, int end);
void NQP_GetControlSelection(const NQPControl* control, int* start, int* end);
// The width a static text's frame needs to show `utf8` on one line in the
// text's own font (0 for other controls).
int NQP_ControlTextWidth(const NQPControl* control, const char* utf8);
// Keeps a static text to one line: a text wider than its frame shows with its
// middle elided and whole as the text's tool tip. NQP_ControlText stays whole.
// A push button's title wider than the button shows with its end elided, whole
// as its tool tip; the button keeps its width.
void NQP_SetControlTextElided(NQPControl* control, bool elided);

// A field whose text the window's own buttons take (a name Add reads), which
// accepting the window does not store: its text never holds the window open.
void NQP_SetFieldKeptByButtons(NQPControl* control, bool flag);
bool NQP_IsFieldKeptByButtons(const NQPControl* control);

// Inactive controls take no clicks (the highlight of a disabled control).
void NQP_ActivateControl(NQPControl* control, bool active);
bool NQP_IsControlActive(const NQPControl* control);
void NQP_SetControlVisible(NQPControl* control, bool visible);
bool NQP_IsControlVisible(const NQPControl* control);
bool NQP_IsControlShown(const NQPControl* control); // it and every control holding it visible
NQPRect NQP_ControlBounds(const NQPControl* control);
void NQP_SetControlBounds(NQPControl* control, NQPRect rect);
void NQP_DrawControl(NQPControl* control);

void NQP_SetControlDefault(NQPControl* control, bool flag);
void NQP_SetControlCancel(NQPControl* control, bool flag);
bool NQP_ControlIsDefault(const NQPControl* control);
bool NQP_ControlIsCancel(const NQPControl* control);
void NQP_SetIndeterminate(NQPControl* control, bool flag);
bool NQP_IsIndeterminate(const NQPControl* control);
// Font of a control's text: size in pixels (0 keeps), face bits (1 bold, 2 italic,
// 4 underline), justification (0 left/natural, 1 centre, -1 right, 2 full).
void NQP_SetControlFontStyle(NQPControl* control, int size, int face, int justification, const uint32_t* rgb);

// Fields and text views that take no typing; the text can still be set.
void NQP_SetControlReadOnly(NQPControl* control, bool flag);
bool NQP_IsControlReadOnly(const NQPControl* control);
// A text view whose background is see-through (its base colour with alpha 0).
void NQP_SetControlTransparent(NQPControl* control, bool flag);
bool NQP_IsControlTransparent(const NQPControl* control);

// Rich-text controls (kNQPRichText): editing commands, and styles set on the
// selection (without one, on what is typed next).
enum { kNQPRichSelectAll, kNQPRichCopy, kNQPRichCut, kNQPRichPaste };
void NQP_RichTextCommand(NQPControl* control, int command);
// Face 0 is plain; otherwise each face bit given (1 bold, 2 italic,
// 4 underline, 8 outline, 16 shadow, 32 condense, 64 extend) is turned on,
// or off where the selection has it.
void NQP_RichTextFace(NQPControl* control, uint8_t face);
void NQP_RichTextFont(NQPControl* control, const char* family);
void NQP_RichTextSize(NQPControl* control, int pixels);
void NQP_RichTextColour(NQPControl* control, uint32_t rgb);
// Colours the selection (or each word of it) from one xRGB colour to another.
void NQP_RichTextGradient(NQPControl* control, uint32_t from, uint32_t to, bool perWord);
std::string NQP_RichTextHTML(const NQPControl* control);
// Puts the text on the clipboard as rich text and as plain text.
void NQP_RichTextToClipboard(const NQPControl* control);

// A pop-up shows a menu of the menu model (NQP_Menus.h): its items, with
// separators and disabled items in place, taken again whenever the model has
// changed. Null (or a disposed menu) detaches; the items then stay.
void NQP_SetControlMenu(NQPControl* control, NQPMenu* menu);
NQPMenu* NQP_ControlMenu(const NQPControl* control);

// Items of popups and list boxes.
void NQP_AppendControlItem(NQPControl* control, const char* utf8);
int NQP_CountControlItems(const NQPControl* control);
std::string NQP_ControlItem(const NQPControl* control, int index); // 1-based
// List boxes: a row taken out (a selected row leaves no selection; a selection
// below it follows its row) or its text replaced; out-of-range rows do nothing.
// The value of a list box is its selected row, 0 for none; setting it sends no hit.
void NQP_RemoveControlItem(NQPControl* control, int index);
void NQP_SetControlItem(NQPControl* control, int index, const char* utf8);
// Tabs: one tab (1-based) enabled or disabled; a disabled tab is drawn dimmed
// and takes no click. Out-of-range tabs and other kinds do nothing (false).
void NQP_SetControlItemEnabled(NQPControl* control, int index, bool enabled);
bool NQP_IsControlItemEnabled(const NQPControl* control, int index);

// Icons: the alert icons 0 stop, 1 note, 2 caution; other numbers and the
// program's icons from image files, else a default icon.
NQPIcon* NQP_GetIcon(int iconID, const char* imagePath);
NQPIcon* NQP_RetainIcon(NQPIcon* icon);
void NQP_ReleaseIcon(NQPIcon* icon);
bool NQP_IconIsDefault(const NQPIcon* icon);
void NQP_SetControlIcon(NQPControl* control, NQPIcon* icon);
NQPIcon* NQP_ControlIcon(const NQPControl* control);
// Picture content (32-bit xRGB rows); null pixels clear it.
void NQP_SetControlPicture(NQPControl* control, const uint32_t* pixels, int width, int height, int rowBytes);
bool NQP_ControlHasPicture(const NQPControl* control);
// An image well's drop highlight; false for anything but a live well.
bool NQP_SetWellDropTarget(NQPControl* control, bool on);
bool NQP_IsWellDropTarget(const NQPControl* control);
// Whether the control can show a picture: pictures, wells, icons and buttons.
bool NQP_ControlTakesPicture(const NQPControl* control);

// Sends a control hit through the control's handlers, as a click does.
int32_t NQP_SendControlHit(NQPControl* control, int16_t part);

// A focus ring in the style's highlight colour just inside a window-local
// rectangle of a dialog. It is
// drawn over the control being drawn (inside a kNQPControlDraw handler) and
// is gone when that control paints again; elsewhere nothing is drawn and the
// result is false.
bool NQP_DrawFocusRing(NQPWindow* window, NQPRect rect);
// Focus rings drawn since the count was last cleared (for tests).
int NQP_FocusRingCount();
void NQP_ClearFocusRingCount();

// ---- keyboard focus --------------------------------------------------------------

// Changing the focus sends a focus-change event to the control that loses it
// and to the one that gains it.
void NQP_SetKeyboardFocus(NQPWindow* window, NQPControl* control);
void NQP_ClearKeyboardFocus(NQPWindow* window);
NQPControl* NQP_KeyboardFocus(const NQPWindow* window);
// Runs proc after the key event being sent has reached the field (or was dropped).
void NQP_AfterKey(void (*proc)(void*), void* data);

// ---- timers --------------------------------------------------------------------

typedef void (*NQPTimerProc)(NQPTimer* timer, void* data);
// A repeating timer; a period under one tick fires at most once per tick.
NQPTimer* NQP_InstallTimer(double delaySeconds, double periodSeconds, NQPTimerProc proc, void* data);
// The same for work on the program's own clock that no loop's pass need look
// at: its firing is no input (NQP_DeliveryCount leaves it out), so an idle
// loop stays idle. Every loop serves it: the main loop's wait, every modal
// dialog's and every menu's.
NQPTimer* NQP_InstallQuietTimer(double delaySeconds, double periodSeconds, NQPTimerProc proc, void* data);
void NQP_RemoveTimer(NQPTimer* timer);

// ---- nib windows -----------------------------------------------------------------

// The window `windowName` of the nib folder `nibPath` (a Designer file
// "<windowName>.ui" in it), hidden; null when it cannot be read.
NQPWindow* NQP_NewNibWindow(const char* nibPath, const char* windowName);

// ---- text measuring --------------------------------------------------------------

// Text settings: face bits, font family number (0 the system font), transfer
// mode, size in pixels (0 the font's default, 12).
struct NQPTextParams
{
    int16_t face, font, mode, size;
};
// A store of text settings per port, for builds without the pixel-map layer's own.
NQPTextParams NQP_GetPortTextParams();
void NQP_SetPortTextParams(const NQPTextParams& params);
int16_t NQP_FontNumber(const char* familyUtf8);
// Width of Mac Roman bytes in the given settings.
int NQP_TextWidth(const NQPTextParams& params, const unsigned char* text, int length);
void NQP_FontMetrics(const NQPTextParams& params, int* ascent, int* descent, int* leading);

// ---- file dialogs ----------------------------------------------------------------
// Under the responder they take a kNQPRespondChoose action instead of showing.

// A save-file dialog with `defaultName` in the folder saved into last (else
// the pictures folder, else home); false when cancelled.
bool NQP_SaveFileDialog(const char* message, const char* defaultName, std::string* path);
// An open-file dialog titled `title`, opening at `folder`, that lists the
// folders (so that they can be opened) and the files `show` admits (every
// file without it); one file is chosen. false when cancelled. Under the
// responder it takes the choose action, recorded as "Open File" with the title
// and folder; a file `show` hides cannot be chosen and counts as Cancel.
bool NQP_OpenFileDialog(const char* title, const char* folder, bool (*show)(const char* path, void* data),
                        void* data, std::string* path);

// ---- bevel buttons ------------------------------------------------------------

// Where a bevel button draws its icon and its title. Until one is set the
// toolkit lays them out (the title under the icon, centred).
struct NQPButtonLayout
{
    // 0 centred (with the title as one block), 1 left, 2 right, 3 top,
    // 4 bottom, 5 top left, 6 bottom left, 7 top right, 8 bottom right; -1 left.
    int iconAlignment = 0;
    int iconH = 0, iconV = 0; // the icon's distance from the edges it is aligned to
    // The title's distance from the edge its justification makes it flush
    // with (none when centred).
    int textOffset = 0;
    // 0 and -1 below the icon, 1 right of it, 2 left of it, 3 below, 4 above.
    int textPlacement = 0;
};
// false for anything but a live bevel button.
bool NQP_GetButtonLayout(const NQPControl* control, NQPButtonLayout* layout);
bool NQP_SetButtonLayout(NQPControl* control, const NQPButtonLayout& layout);

// ---- scripted responder (tests) -------------------------------------------------

enum NQPResponseKind {
    kNQPRespondType,    // text typed into the focused field as key presses
    kNQPRespondKey,     // one key: Mac character code in `key`, modifiers
    kNQPRespondPaste,   // text pasted into the focused field
    kNQPRespondSetText, // the text of the field with `command`
    kNQPRespondToggle,  // clicks the control with `command` (else the title `text`, else (signature, id))
    kNQPRespondPress,   // the same; a tab control takes the tab numbered `item` (without it, `id`)
    kNQPRespondFocus,   // moves the focus to the field with `command`
    kNQPRespondWait,    // lets the loop run for `milliseconds`
    kNQPRespondGrab,    // saves the dialog's picture to `text` (a PNG path)
    kNQPRespondCall,    // calls `proc` with the dialog
    kNQPRespondChoose,  // answers a file dialog with the path `text` (empty: Cancel)
    kNQPRespondPopup,   // chooses item `item` (from 1) of the pop-up found as for a press

    // List boxes and little arrows, by `command`: a row selected as a click
    // selects it (`id`, 0 for none), a row double-clicked, the part `id` of
    // little arrows pressed (20 up, 21 down).
    kNQPRespondSelectRow,
    kNQPRespondDoubleClick,
    kNQPRespondArrow,

    // The mouse in the dialog's content, at the window point (`h`, `v`), with
    // `modifiers` held: the button pressed there, the pointer dragged there
    // with the button down, the button released there. As real input, each
    // reaches the window's handlers and then its standard handling; a press
    // on a control goes to the control, and the drags and the release that
    // follow go where the press went.
    kNQPRespondMouseDown,
    kNQPRespondMouseDrag,
    kNQPRespondMouseUp,
    // Modifier keys held down (`modifiers`, Mac bits) until the next such
    // action: the key map and the modifiers read them, as a person holding
    // Option, say. 0 releases every one.
    kNQPRespondHoldModifiers,
    // A pop-up menu at the mouse (NQP_PopUpMenuSelect): item `item` (from 1)
    // picked, 0 dismisses it.
    kNQPRespondMenuPopup,
};

struct NQPResponse
{
    NQPResponseKind kind;
    std::string text;
    uint32_t command = 0;
    uint32_t signature = 0;
    int32_t id = 0;
    int32_t item = 0; // a tab or pop-up item, from 1: apart from `id`, which may find the control
    int key = 0;
    uint16_t modifiers = 0;
    int16_t h = 0, v = 0; // a window point, for the mouse actions
    int milliseconds = 0;
    void (*proc)(NQPWindow*) = nullptr;
};

struct NQPDialogRecord
{
    std::string name;
    std::string title;
    std::vector<std::string> texts; // static texts in creation order
    int width = 0, height = 0;      // content size
    bool sheet = false;
    bool unanswered = false;
    std::string folder, selection; // an item chooser's start folder and pre-selected item
    // Static texts the shown window does not show whole (cut off by their frame
    // or by the window), measured when the record is made.
    std::vector<std::string> clipped;
    // Texts with a word broken inside, and button titles cut off.
    std::vector<std::string> broken, clippedButtons;
    // Shown controls without a name for a screen reader.
    std::vector<std::string> unnamed;
    // The title, when it stops in the middle of a phrase, a name or a path.
    std::string cutTitle;
};

// While on, every modal loop takes its actions from the queue, one per pass;
// a dialog that finds the queue empty is recorded, reported through the
// failure hook and closed at once. A dialog recorded with a text it does not
// show whole is reported through the failure hook too.
void NQP_ResponderEnable(bool on);
bool NQP_ResponderEnabled();
void NQP_ResponderQueue(const NQPResponse& response);
void NQP_ResponderClear();
int NQP_ResponderPending();
const std::vector<NQPDialogRecord>& NQP_ResponderRecords();
void NQP_ResponderSetFailureHook(void (*hook)(const char* message));
// For file dialogs: takes a kNQPRespondChoose action and gives its path
// (false for Cancel); anything else is recorded as unanswered under `name`.
bool NQPI_ResponderChoose(const char* name, std::string* path);
// The same, recorded with the dialog's title and start folder.
bool NQPI_ResponderChoose(const NQPDialogRecord& record, std::string* path);
// For item choosers: takes a kNQPRespondChoose action (its path; empty is
// Cancel) or Return (kNQPRespondKey 13: the pre-selected item of `record`,
// false when there is none); anything else is recorded as unanswered.
bool NQPI_ResponderChooseItem(NQPDialogRecord record, std::string* path);

// For pop-up menus at the mouse: takes a kNQPRespondMenuPopup action and
// gives its item (0: dismissed); anything else is recorded as unanswered
// and gives false. The record's texts are the menu's items.
bool NQPI_ResponderPopUpMenu(NQPDialogRecord record, int* item);

// Resizes a dialog window's content; the background is painted again.
void NQP_SizeDialogWindow(NQPWindow* window, int16_t width, int16_t height);

// Grows a dialog so that each of its static texts shows whole, wrapped in its
// frame's width: a word wider than its frame widens the window when the
// window can then hold it (controls in its right half move with the right
// edge, those across the middle stretch), a longer word breaks anywhere;
// a text taller than its frame grows down and pushes down every control that
// starts below its top. The window stays within maxWidth x maxHeight: past
// that the tallest text gives up the excess and scrolls. The window keeps its
// top left corner.
void NQP_FitDialogTexts(NQPWindow* window, int maxWidth, int maxHeight);

// The width a window needs to show its whole title beside the window
// manager's buttons on its title bar.
int NQP_TitleBarWidth(NQPWindow* window);

// Widens a dialog narrower than NQP_TitleBarWidth to it, its contents
// centred in the new width. NQP_ShowDialog does this once the title is set.
void NQP_FitDialogTitle(NQPWindow* window);
// Gives every control of the dialog that has no title of its own the name a
// screen reader says: its label's text, else what it is and where.
void NQP_NameDialogControls(NQPWindow* window);

// A dialog window the user can resize. Each new size the window system
// gives it is first sent to the window as a 'wind' bounds-changing event
// (kNQPWindowBoundsChanging); during it NQP_GetChangingBounds gives the new
// and the previous bounds (global content rectangles) and a handler may
// correct the new ones with NQP_SetChangingBounds. The window then takes the
// corrected bounds (its frame follows) and its background is painted again.
void NQP_SetDialogResizable(NQPWindow* window);
bool NQP_GetChangingBounds(NQPWindow* window, NQPRect* current, NQPRect* previous);
void NQP_SetChangingBounds(NQPWindow* window, NQPRect bounds);
