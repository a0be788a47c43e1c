// What the files of dialogs and controls share: the records behind a
// dialog window and its controls, and the helpers every one of them uses.
#pragma once

#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "NQP_Dialog.h"
#include "NQP_Events.h"

class QButtonGroup;

struct NQPIcon
{
    QIcon icon;
    int refs = 1;
    bool isDefault = false;
};

struct NQPControl
{
    uint32_t number = 0;
    uint32_t kind = 0;
    NQPWindow* window = nullptr;
    NQPControl* parent = nullptr;
    std::vector<NQPControl*> children;
    QPointer<QWidget> widget;
    NQPTarget* target = nullptr;
    uint32_t command = 0, signature = 0;
    int32_t id = 0;
    void* refCon = nullptr;
    int32_t value = 0, minimum = 0, maximum = 0;
    bool active = true, visible = true, isDefault = false, isCancel = false, indeterminate = false;
    bool hasPicture = false;
    bool readOnly = false, transparent = false;
    bool elided = false;        // a static text kept to one line, its middle elided
    bool keptByButtons = false; // a field the window's own buttons take, not its acceptance
    NQPRect rect{};
    NQPIcon* icon = nullptr;
    QButtonGroup* group = nullptr;
    std::string title;
    NQPMenu* menu = nullptr; // a pop-up's menu of the menu model
    uint32_t menuSerial = 0, menuGeneration = 0;
    // A bevel button's own placement of icon and title, once one was set.
    NQPButtonLayout layout;
    bool laidOut = false;
    int justification = 1; // its title's, as NQP_SetControlFontStyle takes it (centred at first)
};

struct DialogRec
{
    NQPWindow* window = nullptr;
    NQPControl* root = nullptr;
    std::string name;
    bool sheet = false;
    NQPControl* focus = nullptr;
    int loopDepth = 0;
    bool quit = false;
    int record = -1; // index of its responder record
    QPointer<QWidget> content;
    bool titledByText = false; // its title is the first sentence of its message
    bool alert = false;        // an alert or a question: a screen reader hears it as one
};

inline std::map<const NQPWindow*, DialogRec*> dialogs;
inline std::unordered_map<uint32_t, NQPControl*> controls;
inline std::unordered_set<const NQPControl*> aliveControls;
inline uint32_t nextControl = 1;
// Set while a key is delivered to a field by its standard handler, so the
// field's filter lets that one through.
inline QObject* deliveringTo = nullptr;
inline std::vector<std::pair<void (*)(void*), void*>>* afterKey = nullptr;

inline DialogRec* Rec(const NQPWindow* w)
{
    auto it = dialogs.find(w);
    return it == dialogs.end() ? nullptr : it->second;
}

// A stale reference is recognised without reading through it.
inline NQPControl* Live(const NQPControl* c)
{
    return c && aliveControls.count(c) ? const_cast<NQPControl*>(c) : nullptr;
}

inline bool IsField(const NQPControl* c)
{
    return c && (c->kind == kNQPEditText || c->kind == kNQPPasswordText);
}

inline QLineEdit* FieldWidget(const NQPControl* c)
{
    return IsField(c) ? qobject_cast<QLineEdit*>(c->widget.data()) : nullptr;
}

// Multi-line text: plain text views and rich-text controls.
inline bool IsTextView(const NQPControl* c)
{
    return c && (c->kind == kNQPTextView || c->kind == kNQPRichText);
}

// The controls the keyboard can work: Tab reaches them.
inline bool TakesTab(const NQPControl* c)
{
    if (!c) return false;
    switch (c->kind) {
    case kNQPEditText:
    case kNQPPasswordText:
    case kNQPTextView:
    case kNQPRichText:
    case kNQPListBox:
    case kNQPPushButton:
    case kNQPRoundButton:
    case kNQPBevelButton:
    case kNQPCheckBox:
    case kNQPRadioButton:
    case kNQPDisclosure:
    case kNQPPopup:
    case kNQPLittleArrows:
    case kNQPSlider:
    case kNQPTabs:
        return true;
    default:
        return false;
    }
}

inline QPlainTextEdit* PlainWidget(const NQPControl* c)
{
    return c && c->kind == kNQPTextView ? qobject_cast<QPlainTextEdit*>(c->widget.data()) : nullptr;
}

inline QTextEdit* RichWidget(const NQPControl* c)
{
    return c && c->kind == kNQPRichText ? qobject_cast<QTextEdit*>(c->widget.data()) : nullptr;
}

// The document and cursor of either kind of text view.
inline QTextDocument* TextDocument(const NQPControl* c)
{
    if (QPlainTextEdit* p = PlainWidget(c)) return p->document();
    if (QTextEdit* r = RichWidget(c)) return r->document();
    return nullptr;
}

inline QTextCursor TextCursor(const NQPControl* c)
{
    if (QPlainTextEdit* p = PlainWidget(c)) return p->textCursor();
    if (QTextEdit* r = RichWidget(c)) return r->textCursor();
    return QTextCursor();
}

inline void SetTextCursor(NQPControl* c, const QTextCursor& cursor)
{
    if (QPlainTextEdit* p = PlainWidget(c)) p->setTextCursor(cursor);
    if (QTextEdit* r = RichWidget(c)) r->setTextCursor(cursor);
}

inline QRect ToQRect(NQPRect r)
{
    return QRect(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

// Dialog windows and focus (NQP_DialogWindows.cpp).
NQPEvent ControlEvent(NQPControl* c, uint32_t kind, int16_t part);
void SetFocusTo(DialogRec* d, NQPControl* c);
void DestroyControlTree(NQPControl* c);
// Sends the dialog's queued input to its handlers (the modal loop's step).
void DispatchQueued(NQPWindow* w, std::vector<NQPEvent>& kept);

// Keys (NQP_KeyRouting.cpp).
QKeyEvent MakeKeyEvent(QEvent::Type type, int charCode, uint32_t unicode, uint16_t mods);
// The controls Tab reaches, in reading order.
std::vector<NQPControl*> TabOrder(DialogRec* d);
int32_t DialogTab(NQPTarget*, const NQPEvent* e, void* data);
int32_t ControlStandard(NQPTarget*, const NQPEvent* e, void* data);
// Hands a queued key of a dialog to the list one of its pop-ups shows, if
// one does; false leaves the key to the dialog.
bool KeyToOpenList(const NQPEvent& e);
// Return or Enter typed while a push button holds a dialog's keyboard focus
// (Tab brought it there) clicks that button; false leaves the key to the
// dialog, whose default button takes it.
bool ReturnToFocusedButton(const NQPEvent& e);
// The filter every field widget has: keys go through the window's queue first.
QObject* Watcher();
// The filter on a pop-up's list, installed as the list opens (ahead of the
// toolkit's own): the key that closes the list ends at the pop-up.
QObject* ListKeyWatcher();

// The widgets behind controls (NQP_ControlWidgets.cpp).
void UpdateShown(NQPControl* c);
void SyncPopupMenu(NQPControl* c);
void SyncWidgetValue(NQPControl* c);
void ConnectSignals(NQPControl* c);
void Hit(NQPControl* c, int16_t part);
void ApplyIcon(NQPControl* c);
QWidget* MakeWidget(NQPControl* c, QWidget* content, const QString& title);
// The widget a focus ring is drawn around, and how many rings were drawn.
extern QWidget* drawingWidget;
extern int focusRings;

// Clicks in a dialog (NQP_Controls.cpp).
int32_t DialogMouseDown(NQPTarget*, const NQPEvent* e, void* data);

// The responder (NQP_Responder.cpp).
struct Responder
{
    bool on = false;
    std::vector<NQPResponse> queue; // front first
    std::vector<NQPDialogRecord> records;
    void (*failure)(const char*) = nullptr;
};
Responder& R();
NQPDialogRecord MakeRecord(DialogRec* d);
void ReportClipped(const NQPDialogRecord& rec);
void Perform(NQPWindow* window, const NQPResponse& a);
NQPControl* FindControl(NQPControl* c, const NQPResponse& a);
