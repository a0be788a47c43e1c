// Dialog windows, controls, the modal loop, keyboard focus, timers and the
// test responder. A dialog is a platform window whose content widget holds
// the controls as child widgets at absolute places; the embedding of controls
// is our own tree, the widgets all sit directly on the content.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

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

namespace {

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
};

std::map<const NQPWindow*, DialogRec*> dialogs;
std::unordered_map<uint32_t, NQPControl*> controls;
std::unordered_set<const NQPControl*> aliveControls;
uint32_t nextControl = 1;
// Set while a key is delivered to a field by its standard handler, so the
// field's filter lets that one through.
QObject* deliveringTo = nullptr;
std::vector<std::pair<void (*)(void*), void*>>* afterKey = nullptr;

DialogRec* Rec(const NQPWindow* w)
{
    auto it = dialogs.find(w);
    return it == dialogs.end() ? nullptr : it->second;
}

// A stale reference is recognised without reading through it.
NQPControl* Live(const NQPControl* c)
{
    return c && aliveControls.count(c) ? const_cast<NQPControl*>(c) : nullptr;
}

bool IsField(const NQPControl* c)
{
    return c && (c->kind == kNQPEditText || c->kind == kNQPPasswordText);
}

QLineEdit* FieldWidget(const NQPControl* c)
{
    return IsField(c) ? qobject_cast<QLineEdit*>(c->widget.data()) : nullptr;
}

// Multi-line text: plain text views and rich-text controls.
bool IsTextView(const NQPControl* c)
{
    return c && (c->kind == kNQPTextView || c->kind == kNQPRichText);
}

// The controls the keyboard can work: Tab reaches them.
bool TakesTab(const NQPControl* c)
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

QPlainTextEdit* PlainWidget(const NQPControl* c)
{
    return c && c->kind == kNQPTextView ? qobject_cast<QPlainTextEdit*>(c->widget.data()) : nullptr;
}

QTextEdit* RichWidget(const NQPControl* c)
{
    return c && c->kind == kNQPRichText ? qobject_cast<QTextEdit*>(c->widget.data()) : nullptr;
}

// The document and cursor of either kind of text view.
QTextDocument* TextDocument(const NQPControl* c)
{
    if (QPlainTextEdit* p = PlainWidget(c)) return p->document();
    if (QTextEdit* r = RichWidget(c)) return r->document();
    return nullptr;
}

QTextCursor TextCursor(const NQPControl* c)
{
    if (QPlainTextEdit* p = PlainWidget(c)) return p->textCursor();
    if (QTextEdit* r = RichWidget(c)) return r->textCursor();
    return QTextCursor();
}

void SetTextCursor(NQPControl* c, const QTextCursor& cursor)
{
    if (QPlainTextEdit* p = PlainWidget(c)) p->setTextCursor(cursor);
    if (QTextEdit* r = RichWidget(c)) r->setTextCursor(cursor);
}

QRect ToQRect(NQPRect r)
{
    return QRect(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

// ---- responder ---------------------------------------------------------------

struct Responder
{
    bool on = false;
    std::vector<NQPResponse> queue; // front first
    std::vector<NQPDialogRecord> records;
    void (*failure)(const char*) = nullptr;
};

Responder& R()
{
    static Responder r;
    return r;
}

void CollectTexts(NQPControl* c, std::vector<std::string>& out)
{
    for (NQPControl* k : c->children) {
        if (k->kind == kNQPStaticText) out.push_back(k->title);
        CollectTexts(k, out);
    }
}

NQPDialogRecord MakeRecord(DialogRec* d)
{
    NQPDialogRecord r;
    r.name = d->name;
    r.title = NQP_WindowTitle(d->window);
    CollectTexts(d->root, r.texts);
    NQPRect b = NQP_GetWindowPortBounds(d->window);
    r.width = b.right - b.left;
    r.height = b.bottom - b.top;
    r.sheet = d->sheet;
    r.clipped = NQP_TestTextsNotShownWhole(d->window);
    r.broken = NQP_TestTextsWithBrokenWords(d->window);
    r.clippedButtons = NQP_TestButtonsNotShownWhole(d->window);
    r.unnamed = NQP_TestControlsWithoutNames(d->window);
    r.cutTitle = NQP_TestTitleCutShort(d->window);
    return r;
}

// A recorded dialog that cuts a text short fails the test that showed it.
void ReportClipped(const NQPDialogRecord& rec)
{
    if (!R().failure) return;
    if (!rec.cutTitle.empty()) {
        const std::string msg =
            "dialog \"" + rec.name + "\" is titled by a phrase cut short: " + rec.cutTitle;
        R().failure(msg.c_str());
    }
    if (rec.clipped.empty()) return;
    const std::string msg = "dialog \"" + rec.name + "\" does not show its text whole: " + rec.clipped[0];
    R().failure(msg.c_str());
}

// ---- events -------------------------------------------------------------------

void RunAfterKey(std::vector<std::pair<void (*)(void*), void*>>& list)
{
    for (auto& [proc, data] : list)
        proc(data);
    list.clear();
}

// Sends the dialog's queued input to its handlers; other windows keep their
// updates and activations for the main pass, their input goes (the dialog is modal).
void DispatchQueued(NQPWindow* w, std::vector<NQPEvent>& kept)
{
    NQPEvent e;
    while (NQP_NextEvent(&e)) {
        const bool input = e.eventClass == kNQPClassKeyboard || e.eventClass == kNQPClassMouse;
        if (e.window == w && input) {
            std::vector<std::pair<void (*)(void*), void*>> list;
            auto* saved = afterKey;
            afterKey = &list;
            NQP_DispatchEvent(&e);
            afterKey = saved;
            RunAfterKey(list);
        } else if (!input || e.window == nullptr) {
            kept.push_back(e);
        }
    }
}

QKeyEvent MakeKeyEvent(QEvent::Type type, int charCode, uint32_t unicode, uint16_t mods)
{
    Qt::KeyboardModifiers qm;
    if (mods & kNQPCmdKey) qm |= Qt::ControlModifier;
    if (mods & kNQPShiftKey) qm |= Qt::ShiftModifier;
    if (mods & kNQPOptionKey) qm |= Qt::AltModifier;
    if (mods & kNQPControlKey) qm |= Qt::MetaModifier;
    int key = 0;
    QString text;
    switch (charCode) {
    case 8:
        key = Qt::Key_Backspace;
        break;
    case 127:
        key = Qt::Key_Delete;
        break;
    case 28:
        key = Qt::Key_Left;
        break;
    case 29:
        key = Qt::Key_Right;
        break;
    case 30:
        key = Qt::Key_Up;
        break;
    case 31:
        key = Qt::Key_Down;
        break;
    case 1:
        key = Qt::Key_Home;
        break;
    case 4:
        key = Qt::Key_End;
        break;
    case 9:
        key = Qt::Key_Tab;
        break;
    case 13:
        key = Qt::Key_Return;
        break;
    case 3:
        key = Qt::Key_Enter;
        qm |= Qt::KeypadModifier;
        break;
    case 27:
        key = Qt::Key_Escape;
        break;
    case 11:
        key = Qt::Key_PageUp;
        break;
    case 12:
        key = Qt::Key_PageDown;
        break;
    default: {
        const char32_t u = unicode ? unicode : char32_t(charCode);
        QChar ch = QChar(char16_t(u));
        key = ch.toUpper().unicode();
        if (!(qm & Qt::ControlModifier)) text = QString(ch);
        break;
    }
    }
    return QKeyEvent(type, key, qm, text);
}

// The controls Tab reaches, in reading order: rows from the top (a control
// whose top is above the middle of the row's first joins that row), each
// from the left.
std::vector<NQPControl*> TabOrder(DialogRec* d)
{
    std::vector<NQPControl*> all;
    std::function<void(NQPControl*)> walk = [&](NQPControl* x) {
        for (NQPControl* k : x->children) {
            if (TakesTab(k) && NQP_IsControlShown(k) && k->active && k->widget && k->widget->isEnabled())
                all.push_back(k);
            walk(k);
        }
    };
    walk(d->root);
    std::stable_sort(all.begin(), all.end(),
                     [](const NQPControl* a, const NQPControl* b) { return a->rect.top < b->rect.top; });
    std::vector<NQPControl*> ordered;
    for (size_t i = 0; i < all.size();) {
        const int middle = (all[i]->rect.top + all[i]->rect.bottom) / 2;
        size_t end = i + 1;
        while (end < all.size() && all[end]->rect.top < middle)
            ++end;
        std::stable_sort(
            all.begin() + long(i), all.begin() + long(end),
            [](const NQPControl* a, const NQPControl* b) { return a->rect.left < b->rect.left; });
        ordered.insert(ordered.end(), all.begin() + long(i), all.begin() + long(end));
        i = end;
    }
    return ordered;
}

// Tab (Shift: back) moves the focus to the next control in reading order; a
// field's text is selected whole as it takes the focus. A text view keeps its
// Tab.
int32_t DialogTab(NQPTarget*, const NQPEvent* e, void* data)
{
    if ((e->message & 0xFF) != 9) return kNQPEventNotHandled;
    DialogRec* d = Rec(static_cast<NQPWindow*>(data));
    if (!d || IsTextView(d->focus)) return kNQPEventNotHandled;
    const std::vector<NQPControl*> order = TabOrder(d);
    if (order.empty()) return 0;
    const auto it = std::find(order.begin(), order.end(), d->focus);
    const size_t n = order.size();
    size_t next = 0;
    if (it != order.end()) {
        const size_t i = size_t(it - order.begin());
        next = (e->modifiers & kNQPShiftKey) ? (i + n - 1) % n : (i + 1) % n;
    } else if (e->modifiers & kNQPShiftKey) {
        next = n - 1;
    }
    NQP_SetKeyboardFocus(d->window, order[next]);
    if (IsField(order[next])) NQP_SelectControlText(order[next], 0, 32767);
    return 0;
}

// Ends a key handed to a widget there: one the widget does not take would go
// on to its parents, up to the window's content, which queues it again, and
// the queue hands it to the widget again, for ever.
class KeyEnd : public QObject
{
  public:
    KeyEnd(const QEvent* key, QWidget* to) : key(key), to(to) {}

  protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev != key || !to || obj == to) return false;
        auto* parent = qobject_cast<QWidget*>(obj);
        return parent && parent->isAncestorOf(to);
    }

  private:
    const QEvent* key;
    QPointer<QWidget> to;
};

// Hands a key the queue brought to a control's widget, once.
void ForwardKey(QWidget* w, int ch, const NQPEvent* e)
{
    QKeyEvent k = MakeKeyEvent(QEvent::KeyPress, ch, e->unicode, e->modifiers);
    KeyEnd end(&k, w);
    qApp->installEventFilter(&end);
    QObject* saved = deliveringTo;
    deliveringTo = w;
    QCoreApplication::sendEvent(w, &k);
    deliveringTo = saved;
    qApp->removeEventFilter(&end);
}

// Keys on a control other than a field or a text view, when nobody else took
// them: Space presses a button, the arrow keys work lists, pop-ups, sliders,
// tabs and little arrows. Return and Escape are the dialog's (its default and
// cancel buttons).
int32_t OtherControlKey(NQPControl* c, int ch, const NQPEvent* e)
{
    QWidget* w = c->widget;
    if (!w || !w->isEnabled()) return kNQPEventNotHandled;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (ch != ' ') return kNQPEventNotHandled;
        b->click();
        return 0;
    }
    if (c->kind == kNQPLittleArrows) {
        if (ch != 30 && ch != 31) return kNQPEventNotHandled;
        for (auto* arrow : w->findChildren<QToolButton*>())
            if (arrow->arrowType() == (ch == 30 ? Qt::UpArrow : Qt::DownArrow)) arrow->click();
        return 0;
    }
    const bool moves = ch == 28 || ch == 29 || ch == 30 || ch == 31 || ch == 1 || ch == 4 || ch == 11 ||
                       ch == 12 || (ch == ' ' && c->kind == kNQPPopup);
    if (!moves) return kNQPEventNotHandled;
    ForwardKey(w, ch, e);
    return 0;
}

// The default behaviour of a control when no handler took the event: a field
// edits its text.
int32_t ControlStandard(NQPTarget*, const NQPEvent* e, void* data)
{
    NQPControl* c = Live(static_cast<NQPControl*>(data));
    if (!c || e->eventClass != kNQPClassKeyboard) return kNQPEventNotHandled;
    if (e->kind != kNQPRawKeyDown && e->kind != kNQPRawKeyRepeat) return kNQPEventNotHandled;
    const int ch = int(e->message & 0xFF);
    if (IsTextView(c) && c->widget) {
        ForwardKey(c->widget, ch, e);
        return 0;
    }
    QLineEdit* edit = FieldWidget(c);
    if (!edit) return OtherControlKey(c, ch, e);
    ForwardKey(edit, ch, e);
    return 0;
}

void SetFocusTo(DialogRec* d, NQPControl* c);

// Watches field widgets: keys go through the window's queue and handlers
// first; focus moves made by clicks become our focus changes.
class FieldWatcher : public QObject
{
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        auto* widget = qobject_cast<QWidget*>(obj);
        NQPControl* c =
            widget ? Live(static_cast<NQPControl*>(widget->property("nqpControl").value<void*>())) : nullptr;
        if (!c) return false;
        switch (ev->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (obj == deliveringTo) return false;
            DialogRec* d = Rec(c->window);
            if (!d || !d->content) return false;
            if (d->focus != c) SetFocusTo(d, c);
            QCoreApplication::sendEvent(d->content, ev);
            // Outside a modal loop nothing else takes the dialog's queue.
            if (!d->loopDepth) {
                std::vector<NQPEvent> kept;
                DispatchQueued(c->window, kept);
                for (auto& e : kept)
                    NQP_PostEvent(e);
            }
            return true;
        }
        case QEvent::ShortcutOverride:
            ev->accept();
            return true;
        case QEvent::FocusIn: {
            DialogRec* d = Rec(c->window);
            if (d && d->focus != c) SetFocusTo(d, c);
            return false;
        }
        default:
            return false;
        }
    }
};

FieldWatcher* Watcher()
{
    static FieldWatcher* w = new FieldWatcher;
    return w;
}

NQPEvent ControlEvent(NQPControl* c, uint32_t kind, int16_t part)
{
    NQPEvent e{};
    e.eventClass = kNQPClassControl;
    e.kind = kind;
    e.when = NQP_TickCount();
    e.window = c->window;
    e.message = c->number;
    e.part = part;
    e.modifiers = NQP_CurrentModifiers();
    e.hasModifiers = true;
    return e;
}

void SendFocusEvent(NQPControl* c, int16_t part)
{
    if (!Live(c)) return;
    NQPEvent e = ControlEvent(c, kNQPControlSetFocusPart, part);
    NQP_SendEvent(c->target, &e);
}

void SetFocusTo(DialogRec* d, NQPControl* c)
{
    if (d->focus == c) return;
    NQPControl* old = d->focus;
    d->focus = c;
    NQPI_SetFocusTarget(NQP_GetWindowTarget(d->window), c ? c->target : nullptr);
    if (old) SendFocusEvent(old, 0);
    if (c && d->focus == c) {
        SendFocusEvent(c, 1);
        if (c->widget) c->widget->setFocus(Qt::OtherFocusReason);
    } else if (!c && d->content) {
        d->content->setFocus(Qt::OtherFocusReason);
    }
}

void UpdateShown(NQPControl* c)
{
    const bool shown = NQP_IsControlShown(c);
    if (c->widget && c->kind != kNQPRootControl) c->widget->setVisible(shown);
    for (NQPControl* k : c->children)
        UpdateShown(k);
}

void SyncWidgetValue(NQPControl* c);

// A pop-up showing a menu takes the menu's items again whenever the model
// changed since it last looked; a disposed menu leaves the items as they were.
void SyncPopupMenu(NQPControl* c)
{
    auto* box = c ? qobject_cast<QComboBox*>(c->widget.data()) : nullptr;
    if (!box || !c->menu) return;
    if (NQPI_MenuSerial(c->menu) != c->menuSerial) {
        c->menu = nullptr;
        return;
    }
    if (c->menuGeneration == NQPI_MenuGeneration()) return;
    c->menuGeneration = NQPI_MenuGeneration();
    NQPI_FillComboFromMenu(box, c->menu);
    SyncWidgetValue(c);
}

class MenuPopup : public QComboBox
{
  public:
    using QComboBox::QComboBox;
    void showPopup() override
    {
        SyncPopupMenu(Live(static_cast<NQPControl*>(property("nqpControl").value<void*>())));
        QComboBox::showPopup();
    }
};

void Hit(NQPControl* c, int16_t part)
{
    if (!Live(c)) return;
    NQP_SendControlHit(c, part);
}

void ConnectSignals(NQPControl* c)
{
    QWidget* w = c->widget;
    const uint32_t number = c->number;
    auto live = [number]() -> NQPControl* {
        auto it = controls.find(number);
        return it == controls.end() ? nullptr : it->second;
    };
    switch (c->kind) {
    case kNQPPushButton:
    case kNQPRoundButton:
    case kNQPBevelButton:
        QObject::connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, [live] {
            if (NQPControl* x = live()) Hit(x, 10);
        });
        break;
    case kNQPCheckBox:
    case kNQPDisclosure:
        QObject::connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, [live](bool checked) {
            if (NQPControl* x = live()) {
                x->value = checked ? 1 : 0;
                Hit(x, 11);
            }
        });
        break;
    case kNQPCheckGroupBox:
        QObject::connect(static_cast<QGroupBox*>(w), &QGroupBox::clicked, [live](bool checked) {
            if (NQPControl* x = live()) {
                x->value = checked ? 1 : 0;
                Hit(x, 11);
            }
        });
        break;
    case kNQPRadioButton:
        QObject::connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, [live] {
            NQPControl* x = live();
            if (!x) return;
            x->value = 1;
            if (x->parent && x->parent->kind == kNQPRadioGroup) {
                NQPControl* g = x->parent;
                int index = 0;
                for (NQPControl* k : g->children) {
                    if (k->kind != kNQPRadioButton) continue;
                    ++index;
                    if (k == x)
                        g->value = index;
                    else
                        k->value = 0;
                }
                SyncWidgetValue(g);
                Hit(g, 11);
            } else {
                Hit(x, 11);
            }
        });
        break;
    case kNQPPopup:
        QObject::connect(static_cast<QComboBox*>(w), QOverload<int>::of(&QComboBox::activated),
                         [live](int i) {
                             if (NQPControl* x = live()) {
                                 x->value = i + 1;
                                 Hit(x, 1);
                             }
                         });
        break;
    case kNQPListBox: {
        auto* list = static_cast<QListWidget*>(w);
        QObject::connect(list, &QListWidget::currentRowChanged, [live](int row) {
            if (NQPControl* x = live()) {
                x->value = row + 1;
                Hit(x, kNQPListSelectionPart);
            }
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, [live, list](QListWidgetItem* item) {
            NQPControl* x = live();
            if (!x || !item) return;
            x->value = list->row(item) + 1;
            Hit(x, kNQPListDoubleClickPart);
        });
        break;
    }
    case kNQPLittleArrows: {
        const QList<QToolButton*> arrows =
            w->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
        for (QToolButton* b : arrows) {
            const int16_t part = b->arrowType() == Qt::UpArrow ? kNQPArrowUpPart : kNQPArrowDownPart;
            QObject::connect(b, &QToolButton::clicked, [live, part] {
                if (NQPControl* x = live()) Hit(x, part);
            });
        }
        break;
    }
    case kNQPSlider:
        QObject::connect(static_cast<QSlider*>(w), &QSlider::valueChanged, [live](int v) {
            if (NQPControl* x = live()) {
                x->value = v;
                Hit(x, 129);
            }
        });
        break;
    case kNQPTabs:
        QObject::connect(static_cast<QTabBar*>(w), &QTabBar::tabBarClicked, [live](int i) {
            if (NQPControl* x = live()) {
                if (i < 0) return;
                x->value = i + 1;
                SyncWidgetValue(x);
                Hit(x, int16_t(i + 1));
            }
        });
        break;
    default:
        break;
    }
}

void SyncWidgetValue(NQPControl* c)
{
    QWidget* w = c->widget;
    if (!w) return;
    const QSignalBlocker block(w);
    switch (c->kind) {
    case kNQPCheckBox:
    case kNQPDisclosure:
        static_cast<QAbstractButton*>(w)->setChecked(c->value != 0);
        if (c->kind == kNQPDisclosure)
            static_cast<QToolButton*>(w)->setArrowType(c->value ? Qt::DownArrow : Qt::RightArrow);
        break;
    case kNQPCheckGroupBox:
        static_cast<QGroupBox*>(w)->setChecked(c->value != 0);
        break;
    case kNQPRadioButton:
        static_cast<QAbstractButton*>(w)->setChecked(c->value != 0);
        break;
    case kNQPRadioGroup: {
        int index = 0;
        for (NQPControl* k : c->children) {
            if (k->kind != kNQPRadioButton) continue;
            ++index;
            k->value = index == c->value ? 1 : 0;
            if (k->widget) {
                const QSignalBlocker b2(k->widget);
                static_cast<QAbstractButton*>(k->widget.data())->setChecked(k->value != 0);
            }
        }
        // An exclusive group cannot show none checked: lift exclusivity for that.
        if (c->group) {
            c->group->setExclusive(false);
            for (NQPControl* k : c->children)
                if (k->kind == kNQPRadioButton && k->widget && !k->value)
                    static_cast<QAbstractButton*>(k->widget.data())->setChecked(false);
            c->group->setExclusive(true);
        }
        break;
    }
    case kNQPPopup:
        static_cast<QComboBox*>(w)->setCurrentIndex(c->value - 1);
        break;
    case kNQPListBox:
        static_cast<QListWidget*>(w)->setCurrentRow(c->value - 1);
        break;
    case kNQPProgressBar: {
        auto* p = static_cast<QProgressBar*>(w);
        if (c->indeterminate) {
            p->setRange(0, 0);
        } else {
            p->setRange(c->minimum, std::max(c->minimum, c->maximum));
            p->setValue(c->value);
        }
        break;
    }
    case kNQPSlider: {
        auto* s = static_cast<QSlider*>(w);
        s->setRange(c->minimum, std::max(c->minimum, c->maximum));
        s->setValue(c->value);
        break;
    }
    case kNQPTabs:
        static_cast<QTabBar*>(w)->setCurrentIndex(c->value - 1);
        break;
    default:
        break;
    }
}

void ApplyIcon(NQPControl* c)
{
    QWidget* w = c->widget;
    if (!w) return;
    QIcon icon = c->icon ? c->icon->icon : QIcon();
    const QSize size(std::max(1, c->rect.right - c->rect.left), std::max(1, c->rect.bottom - c->rect.top));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setIcon(icon);
        QSize room = size - QSize(4, 4);
        // A titled bevel button keeps a line under its icon for the title.
        auto* tool = qobject_cast<QToolButton*>(w);
        if (tool && !tool->text().isEmpty() && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) {
            room.setHeight(room.height() - tool->fontMetrics().height());
            const int side = std::max(1, std::min(room.width(), room.height()));
            room = QSize(side, side);
        }
        b->setIconSize(room);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(size));
    }
}

int32_t DialogMouseDown(NQPTarget*, const NQPEvent* e, void* data);

// The widget of the control whose kNQPControlDraw is being sent, while it is.
QWidget* drawingWidget = nullptr;
int focusRings = 0;

// An image well: after painting itself it sends its control a draw event, so
// handlers installed on it draw over it.
class WellLabel : public QLabel
{
  public:
    explicit WellLabel(QWidget* parent) : QLabel(parent) {}

  protected:
    void paintEvent(QPaintEvent* ev) override
    {
        QLabel::paintEvent(ev);
        NQPControl* c = Live(static_cast<NQPControl*>(property("nqpControl").value<void*>()));
        if (!c || !c->target) return;
        QWidget* saved = drawingWidget;
        drawingWidget = this;
        NQPEvent e = ControlEvent(c, kNQPControlDraw, 0);
        NQP_SendEvent(c->target, &e);
        drawingWidget = saved;
    }
};

// A bevel button: the toolkit's own layout of icon and title until one is
// set; then the panel is the style's and the icon and title go where the
// layout puts them inside it.
class BevelButton : public QToolButton
{
  public:
    explicit BevelButton(QWidget* parent) : QToolButton(parent) {}

  protected:
    void paintEvent(QPaintEvent* ev) override
    {
        const NQPControl* c = Live(static_cast<NQPControl*>(property("nqpControl").value<void*>()));
        if (!c || !c->laidOut) {
            QToolButton::paintEvent(ev);
            return;
        }
        QPainter p(this);
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        opt.text.clear();
        opt.icon = QIcon();
        style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, this);
        DrawContent(p, *c, opt.state);
    }

  private:
    void DrawContent(QPainter& p, const NQPControl& c, QStyle::State state)
    {
        constexpr int kGap = 2;
        const NQPButtonLayout& l = c.layout;
        const QRect r = rect().adjusted(2, 2, -2, -2);
        const QString title = text();
        const QFontMetrics fm = fontMetrics();
        const QSize textSize = title.isEmpty() ? QSize() : QSize(fm.horizontalAdvance(title), fm.height());
        const bool beside = l.textPlacement == 1 || l.textPlacement == 2;
        const bool above = l.textPlacement == 4;

        // The icon: as large as the room the title leaves, at most its own size.
        QRect icon;
        QPixmap pixmap;
        if (!this->icon().isNull()) {
            QSize room = r.size();
            if (beside)
                room.rwidth() -= textSize.isEmpty() ? 0 : textSize.width() + kGap;
            else
                room.rheight() -= textSize.height();
            const int side = std::max(1, std::min({room.width(), room.height(), iconSize().width()}));
            const QIcon::Mode mode = !(state & QStyle::State_Enabled) ? QIcon::Disabled : QIcon::Normal;
            pixmap = this->icon().pixmap(QSize(side, side), devicePixelRatio(), mode);
            const QSize size = pixmap.deviceIndependentSize().toSize();
            // Aligned to its edges and moved from them by the offset; centred
            // with the title as one block otherwise.
            const int a = l.iconAlignment;
            const bool left = a == -1 || a == 1 || a == 5 || a == 6, right = a == 2 || a == 7 || a == 8;
            const bool top = a == 3 || a == 5 || a == 7, bottom = a == 4 || a == 6 || a == 8;
            const int blockW = size.width() + (beside && !textSize.isEmpty() ? kGap + textSize.width() : 0);
            const int blockH = size.height() + (beside ? 0 : textSize.height());
            int x = left    ? r.left() + l.iconH
                    : right ? r.right() + 1 - size.width() - l.iconH
                            : r.left() + (r.width() - blockW) / 2 +
                                  (l.textPlacement == 2 ? blockW - size.width() : 0);
            int y = top      ? r.top() + l.iconV
                    : bottom ? r.bottom() + 1 - size.height() - l.iconV
                             : r.top() + (r.height() - blockH) / 2 + (above ? blockH - size.height() : 0);
            icon = QRect(QPoint(x, y), size);
            p.drawPixmap(icon.topLeft(), pixmap);
        }
        if (title.isEmpty()) return;

        // The title beside, above or below the icon (below it when placed
        // normally), flush as its justification says, moved from that edge by
        // the text offset.
        QRect area = r;
        Qt::Alignment vertical = Qt::AlignVCenter;
        // A centred title beside a centred icon keeps to it, as one block.
        const bool block =
            c.justification == 1 && (l.iconAlignment == 0 || l.iconAlignment == 3 || l.iconAlignment == 4);
        if (!icon.isNull()) {
            if (l.textPlacement == 1) {
                area.setLeft(icon.right() + 1 + kGap);
                if (block) area.setWidth(textSize.width());
            } else if (l.textPlacement == 2) {
                area.setRight(icon.left() - 1 - kGap);
                if (block) area.setLeft(area.right() + 1 - textSize.width());
            } else if (above) {
                area.setBottom(icon.top() - 1);
                vertical = Qt::AlignBottom;
            } else {
                area.setTop(icon.bottom() + 1);
                vertical = Qt::AlignTop;
            }
        }
        Qt::Alignment horizontal = Qt::AlignHCenter;
        if (c.justification == 0) {
            horizontal = Qt::AlignLeft;
            area.setLeft(area.left() + l.textOffset);
        } else if (c.justification == -1) {
            horizontal = Qt::AlignRight;
            area.setRight(area.right() - l.textOffset);
        }
        p.setPen(palette().color(state & QStyle::State_Enabled ? QPalette::Active : QPalette::Disabled,
                                 QPalette::ButtonText));
        p.drawText(area, int(horizontal | vertical) | Qt::TextSingleLine, title);
    }
};

QWidget* MakeWidget(NQPControl* c, QWidget* content, const QString& title)
{
    QWidget* w = nullptr;
    switch (c->kind) {
    case kNQPPushButton:
    case kNQPRoundButton: {
        auto* b = new QPushButton(title, content);
        w = b;
        break;
    }
    case kNQPBevelButton: {
        auto* b = new BevelButton(content);
        b->setText(title);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        w = b;
        break;
    }
    case kNQPCheckBox:
        w = new QCheckBox(title, content);
        break;
    case kNQPRadioButton:
        w = new QRadioButton(title, content);
        break;
    case kNQPDisclosure: {
        auto* b = new QToolButton(content);
        b->setCheckable(true);
        b->setArrowType(Qt::RightArrow);
        b->setAutoRaise(true);
        w = b;
        break;
    }
    case kNQPEditText:
    case kNQPPasswordText: {
        auto* e = new QLineEdit(content);
        if (c->kind == kNQPPasswordText) e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(32767);
        e->installEventFilter(Watcher());
        w = e;
        break;
    }
    case kNQPStaticText: {
        auto* l = new QLabel(content);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setTextFormat(Qt::PlainText);
        l->setText(title);
        w = l;
        break;
    }
    case kNQPIconControl:
    case kNQPPicture: {
        auto* l = new QLabel(content);
        l->setAlignment(Qt::AlignCenter);
        l->setScaledContents(c->kind == kNQPPicture);
        w = l;
        break;
    }
    case kNQPImageWell: {
        auto* l = new WellLabel(content);
        l->setFrameStyle(QFrame::Box | QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        w = l;
        break;
    }
    case kNQPPopup:
        w = new MenuPopup(content);
        break;
    case kNQPTextView: {
        auto* t = new QPlainTextEdit(content);
        t->installEventFilter(Watcher());
        w = t;
        break;
    }
    case kNQPRichText: {
        auto* t = new QTextEdit(content);
        t->setAcceptRichText(true);
        t->installEventFilter(Watcher());
        w = t;
        break;
    }
    case kNQPListBox:
        w = new QListWidget(content);
        break;
    case kNQPLittleArrows: {
        // Two stacked arrow buttons sharing the control's rectangle.
        w = new QWidget(content);
        const int width = std::max(1, c->rect.right - c->rect.left);
        const int height = std::max(2, c->rect.bottom - c->rect.top);
        for (int i = 0; i < 2; ++i) {
            auto* b = new QToolButton(w);
            b->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
            b->setFocusPolicy(Qt::NoFocus);
            b->setAutoRepeat(true);
            b->setGeometry(0, i * (height / 2), width, i == 0 ? height / 2 : height - height / 2);
        }
        break;
    }
    case kNQPProgressBar: {
        auto* p = new QProgressBar(content);
        p->setTextVisible(false);
        w = p;
        break;
    }
    case kNQPSlider:
        w = new QSlider(Qt::Horizontal, content);
        break;
    case kNQPTabs: {
        auto* t = new QTabBar(content);
        t->setDrawBase(true);
        w = t;
        break;
    }
    case kNQPGroupBox:
    case kNQPCheckGroupBox: {
        auto* g = new QGroupBox(title, content);
        if (c->kind == kNQPCheckGroupBox) g->setCheckable(true);
        w = g;
        break;
    }
    case kNQPRadioGroup:
    case kNQPUserPane:
    default:
        w = new QWidget(content);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        break;
    }
    if (TakesTab(c)) {
        // Tab reaches it; a click leaves the focus where it was (in a field).
        if (!IsField(c) && !IsTextView(c) && c->kind != kNQPListBox) w->setFocusPolicy(Qt::TabFocus);
        // Its keys go through the window's queue and handlers as a field's do.
        if (!IsField(c) && !IsTextView(c)) w->installEventFilter(Watcher());
    } else {
        w->setFocusPolicy(Qt::NoFocus);
    }
    w->setProperty("nqpControl", QVariant::fromValue(static_cast<void*>(c)));
    w->setGeometry(ToQRect(c->rect));
    return w;
}

void DestroyControlTree(NQPControl* c)
{
    for (NQPControl* k : c->children)
        DestroyControlTree(k);
    c->children.clear();
    NQP_DisposeTarget(c->target);
    if (c->icon) NQP_ReleaseIcon(c->icon);
    controls.erase(c->number);
    aliveControls.erase(c);
    delete c;
}

void DialogGone(const NQPWindow* w)
{
    DialogRec* d = Rec(w);
    if (!d) return;
    dialogs.erase(w);
    d->quit = true;
    DestroyControlTree(d->root);
    if (!d->loopDepth) delete d;
    // A record still in a loop is freed when that loop ends.
}

void Perform(NQPWindow* window, const NQPResponse& a);
NQPControl* FindControl(NQPControl* c, const NQPResponse& a);

} // namespace

// ---- dialog windows -------------------------------------------------------------

namespace {
// The content shows the theme's window colour behind the controls.
void PaintBackground(NQPWindow* w)
{
    NQPPort* port = NQP_GetWindowPort(w);
    if (!port) return;
    const QColor bg = QApplication::palette().color(QPalette::Window);
    const uint32_t px =
        0xFF000000u | (uint32_t(bg.red()) << 16) | (uint32_t(bg.green()) << 8) | uint32_t(bg.blue());
    const NQPPixMap& pm = port->pixMap;
    for (int y = 0; y < pm.bounds.bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<char*>(pm.baseAddr) + y * pm.rowBytes);
        std::fill(row, row + pm.bounds.right, px);
    }
    NQP_FlushWindow(w, nullptr);
}
} // namespace

NQPWindow* NQP_NewDialogWindow(int16_t left, int16_t top, int16_t width, int16_t height, bool sheet)
{
    NQPWindow* w = NQP_NewWindow(left, top, width, height, 32, 0);
    if (!w) return nullptr;
    // A dialog to the window manager: kept above the window it belongs to,
    // with no maximise or minimise.
    NQP_WindowFrameWidget(w)->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                             Qt::WindowCloseButtonHint);
    auto* d = new DialogRec;
    d->window = w;
    d->sheet = sheet;
    d->content = NQP_WindowContentWidget(w);
    auto* root = new NQPControl;
    root->number = nextControl++;
    root->kind = kNQPRootControl;
    root->window = w;
    root->target = NQP_NewTarget(NQP_GetWindowTarget(w));
    root->rect = NQP_GetWindowPortBounds(w);
    root->widget = d->content;
    controls[root->number] = root;
    aliveControls.insert(root);
    d->root = root;
    dialogs[w] = d;
    QObject::connect(d->content, &QObject::destroyed, [w] { DialogGone(w); });
    NQP_InstallEventHandler(NQP_GetWindowTarget(w), kNQPClassMouse, kNQPMouseDown, DialogMouseDown, w);
    // Installed first, so it runs after every handler the program adds.
    NQP_InstallEventHandler(NQP_GetWindowTarget(w), kNQPClassKeyboard, kNQPRawKeyDown, DialogTab, w);
    NQP_InstallEventHandler(NQP_GetWindowTarget(w), kNQPClassKeyboard, kNQPRawKeyRepeat, DialogTab, w);

    PaintBackground(w);
    return w;
}

void NQP_SizeDialogWindow(NQPWindow* window, int16_t width, int16_t height)
{
    DialogRec* d = Rec(window);
    if (!d) return;
    NQP_SizeWindow(window, width, height);
    d->root->rect = NQP_GetWindowPortBounds(window);
    PaintBackground(window);
}

void NQP_SetDialogResizable(NQPWindow* window)
{
    if (!Rec(window)) return;
    NQPI_SetWindowResizable(window, [](NQPWindow* w) {
        if (DialogRec* d = Rec(w)) {
            d->root->rect = NQP_GetWindowPortBounds(w);
            PaintBackground(w);
        }
    });
}

bool NQP_IsDialogWindow(const NQPWindow* window)
{
    return Rec(window) != nullptr;
}

void NQP_SetDialogName(NQPWindow* window, const char* utf8)
{
    if (DialogRec* d = Rec(window)) d->name = utf8 ? utf8 : "";
}

std::string NQP_DialogName(const NQPWindow* window)
{
    DialogRec* d = Rec(window);
    return d ? d->name : std::string();
}

std::string NQP_WindowTitle(const NQPWindow* window)
{
    QWidget* f = NQP_WindowFrameWidget(const_cast<NQPWindow*>(window));
    return f ? f->windowTitle().toStdString() : std::string();
}

namespace {
std::string commandTitle; // the command running now, for the dialogs it opens

// The longest message sentence that titles a window (a task bar shows less).
constexpr size_t kTitleSentence = 48;

// Where the first sentence of `line` ends: at ".", "?", "!" followed (after
// any closing quotes) by a space or the line's end, or at a ":" ending the
// line. A "." inside a name ("L01.plist") ends nothing.
size_t SentenceEnd(const std::string& line, size_t* quotes)
{
    for (size_t i = 0; i < line.size(); ++i) {
        if (!std::strchr(".?!:", line[i])) continue;
        size_t j = i + 1;
        while (j < line.size() && line[j] == '"')
            ++j;
        if (j == line.size() || (line[i] != ':' && line[j] == ' ')) {
            *quotes = j - i - 1;
            return i;
        }
    }
    *quotes = 0;
    return line.size();
}

bool QuotesBalanced(const std::string& text)
{
    return std::count(text.begin(), text.end(), '"') % 2 == 0;
}

// The first sentence of a message without its closing punctuation, when it
// is short enough to title a window whole; else empty: a title never stops
// in the middle of a phrase, a name or a path.
std::string FirstSentence(const std::string& text)
{
    const std::string line = text.substr(0, text.find_first_of("\r\n"));
    size_t quotes = 0;
    const size_t end = SentenceEnd(line, &quotes);
    std::string sentence = line.substr(0, end) + std::string(quotes, '"');
    while (!sentence.empty() && std::strchr(" ,;", sentence.back()))
        sentence.pop_back();
    if (sentence.empty() || QString::fromStdString(sentence).size() > int(kTitleSentence) ||
        !QuotesBalanced(sentence))
        return "";
    return sentence;
}

// The first sentence of the dialog's first shown text; empty when it has
// none or that sentence is too long for a title.
std::string TextTitle(DialogRec* d)
{
    std::function<const NQPControl*(NQPControl*)> firstText = [&](NQPControl* c) -> const NQPControl* {
        for (NQPControl* k : c->children) {
            if (k->kind == kNQPStaticText && NQP_IsControlShown(k) &&
                !QString::fromStdString(NQP_ControlText(k)).trimmed().isEmpty())
                return k;
            if (const NQPControl* t = firstText(k)) return t;
        }
        return nullptr;
    };
    const NQPControl* text = firstText(d->root);
    return text ? FirstSentence(NQP_ControlText(text)) : std::string();
}

// A dialog the program gave no title is titled with the command that opened
// it, else the first sentence of its message when that is short, else by its
// kind (a question as one: the program's name would tell a window list nothing).
std::string DefaultTitle(DialogRec* d, bool alert)
{
    d->titledByText = false;
    if (!commandTitle.empty()) return commandTitle;
    if (std::string t = TextTitle(d); !t.empty()) {
        d->titledByText = true;
        return t;
    }
    if (alert && d->name.rfind("Confirm", 0) == 0) return "Question";
    return d->name;
}
} // namespace

void NQP_TitleDialogByText(NQPWindow* window)
{
    if (DialogRec* d = Rec(window)) NQP_SetWindowTitle(window, DefaultTitle(d, true).c_str());
}

std::string NQP_TestTitleCutShort(NQPWindow* window)
{
    DialogRec* d = Rec(window);
    if (!d) return "";
    const std::string title = NQP_WindowTitle(window);
    if (!QuotesBalanced(title)) return title;
    if (!d->titledByText) return "";
    // Titled by its message: the title is that message's whole first sentence.
    std::vector<std::string> texts;
    std::function<void(NQPControl*)> collect = [&](NQPControl* c) {
        for (NQPControl* k : c->children) {
            if (k->kind == kNQPStaticText && NQP_IsControlShown(k)) texts.push_back(NQP_ControlText(k));
            collect(k);
        }
    };
    collect(d->root);
    for (const std::string& text : texts) {
        // Whole: the text goes on with the sentence's end, or ends; closing
        // quotes in the title may stand after the dropped "?" or ".".
        size_t tail = title.size();
        while (tail > 0 && title[tail - 1] == '"')
            --tail;
        if (text.compare(0, title.size(), title) == 0) {
            const std::string rest = text.substr(title.size());
            if (rest.empty() || rest[0] == '\r' || rest[0] == '\n') return "";
            if (std::strchr(".?!:", rest[0]) && (rest.size() == 1 || std::strchr(" \"\r\n", rest[1])))
                return "";
        }
        if (tail < title.size() && text.compare(0, tail, title, 0, tail) == 0 && text.size() > tail &&
            std::strchr(".?!", text[tail]) && text.compare(tail + 1, title.size() - tail, title, tail) == 0)
            return "";
    }
    return title;
}

void NQP_SetCommandTitle(const char* utf8)
{
    commandTitle = utf8 ? utf8 : "";
}

std::string NQP_CommandTitle()
{
    return commandTitle;
}

void NQP_ShowDialog(NQPWindow* window, NQPWindow* parent, bool sheet)
{
    QWidget* frame = NQP_WindowFrameWidget(window);
    if (!frame) return;
    if (DialogRec* d = Rec(window); d && frame->windowTitle().trimmed().isEmpty())
        NQP_SetWindowTitle(window, DefaultTitle(d, false).c_str());
    NQP_FitDialogTitle(window);
    NQP_NameDialogControls(window);
    QWidget* parentFrame = NQP_WindowFrameWidget(parent);
    NQPI_MakeModal(window, parent, sheet && parentFrame);
    if (sheet && parentFrame) {
        // A sheet: modal to its parent only, centred over it.
        if (DialogRec* d = Rec(window)) d->sheet = true; // whatever the window was made as
        NQPRect p = NQP_GetWindowContentBounds(parent);
        NQPRect b = NQP_GetWindowPortBounds(window);
        const int w = b.right - b.left, h = b.bottom - b.top;
        NQP_MoveWindow(window, int16_t(p.left + (p.right - p.left - w) / 2),
                       int16_t(p.top + (p.bottom - p.top - h) / 2));
    }
    NQP_ShowWindow(window);
    NQP_SelectWindow(window);
}

namespace {
// A quit signal ends the dialog as its Cancel button would, or closes it
// unanswered when it has none (its caller then takes it as cancelled).
void CancelForQuit(NQPWindow* window, DialogRec* d, std::vector<NQPEvent>& kept)
{
    NQPResponse cancel;
    cancel.command = NQPCode("not!");
    if (NQPControl* c = FindControl(d->root, cancel))
        if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data()); b && b->isEnabled() && c->active)
            b->click();
    DispatchQueued(window, kept);
}
} // namespace

namespace {
int modalLoops = 0;
}

bool NQPI_InModalLoop()
{
    return modalLoops > 0;
}

bool NQP_RunModalLoop(NQPWindow* window)
{
    DialogRec* d = Rec(window);
    if (!d) return true;
    ++modalLoops;
    // A window shown as any other and then run modally joins the modal layer.
    if (QWidget* frame = NQP_WindowFrameWidget(window);
        frame && frame->isVisible() && frame->windowModality() == Qt::NonModal)
        NQPI_MakeModal(window, nullptr, false);
    Responder& r = R();
    const uint32_t quitSignals = NQP_QuitSignalCount();
    ++d->loopDepth;
    d->quit = false;
    bool answered = true;
    std::vector<NQPEvent> kept;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // Offscreen nobody can see or answer a dialog: without a script it is
    // written out and closed at once, as if cancelled, rather than waiting forever.
    if (!r.on && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        const NQPDialogRecord rec = MakeRecord(d);
        std::fprintf(stderr, "%s", rec.name.c_str());
        for (const auto& t : rec.texts)
            std::fprintf(stderr, "\n%s", t.c_str());
        std::fprintf(stderr, "\n[closed: offscreen, nothing to answer it]\n");
        answered = false;
        d->quit = true;
    }
    while (!d->quit) {
        NQPI_ProcessEvents(false);
        NQPI_DrainQuitPipe();
        if (NQP_QuitSignalCount() != quitSignals || NQPI_QuitPending()) {
            CancelForQuit(window, d, kept);
            if (!Rec(window) || d->quit) break;
            answered = false;
            break;
        }
        DispatchQueued(window, kept);
        if (d->quit) break;
        if (r.on) {
            if (r.queue.empty()) {
                if (d->record < 0) {
                    d->record = int(r.records.size());
                    r.records.push_back(MakeRecord(d));
                    ReportClipped(r.records.back());
                }
                NQPDialogRecord& rec = r.records[size_t(d->record)];
                rec.unanswered = true;
                const std::string msg = "dialog \"" + rec.name + "\" opened with no scripted action" +
                                        (rec.texts.empty() ? std::string() : ": " + rec.texts[0]);
                if (r.failure) r.failure(msg.c_str());
                answered = false;
                break;
            }
            NQPResponse action = r.queue.front();
            r.queue.erase(r.queue.begin());
            Perform(window, action);
            DispatchQueued(window, kept);
            continue;
        }
        wake.start(1000 / 60 + 1);
        NQPI_ProcessEvents(true);
    }
    wake.stop();
    --modalLoops;
    for (auto& e : kept)
        NQP_PostEvent(e);
    if (--d->loopDepth == 0 && !Rec(window)) delete d;
    return answered;
}

void NQP_QuitModalLoop(NQPWindow* window)
{
    if (DialogRec* d = Rec(window)) d->quit = true;
}

bool NQP_InModalLoop(const NQPWindow* window)
{
    DialogRec* d = Rec(window);
    return d && d->loopDepth > 0;
}

// ---- controls ------------------------------------------------------------------

NQPControl* NQP_NewControl(NQPWindow* window, NQPControl* parent, uint32_t kind, NQPRect rect,
                           const char* title, int32_t value, int32_t minimum, int32_t maximum)
{
    DialogRec* d = Rec(window);
    if (!d || !d->content) return nullptr;
    if (!Live(parent) || parent->window != window) parent = d->root;
    auto* c = new NQPControl;
    c->number = nextControl++;
    c->kind = kind;
    c->window = window;
    c->parent = parent;
    c->rect = rect;
    c->value = value;
    c->minimum = minimum;
    c->maximum = maximum;
    c->title = title ? title : "";
    c->target = NQP_NewTarget(NQP_GetWindowTarget(window));
    NQP_SetStandardHandler(c->target, ControlStandard, c);
    controls[c->number] = c;
    aliveControls.insert(c);
    parent->children.push_back(c);
    c->widget = MakeWidget(c, d->content, QString::fromUtf8(c->title.c_str()));
    if (kind == kNQPRadioGroup) {
        c->group = new QButtonGroup(c->widget);
        c->group->setExclusive(true);
    }
    if (kind == kNQPRadioButton && parent->kind == kNQPRadioGroup && parent->group)
        parent->group->addButton(static_cast<QAbstractButton*>(c->widget.data()));
    if (kind == kNQPEditText || kind == kNQPPasswordText)
        static_cast<QLineEdit*>(c->widget.data())->setText(QString::fromUtf8(c->title.c_str()));
    ConnectSignals(c);
    SyncWidgetValue(c);
    if (kind == kNQPRadioButton && parent->kind == kNQPRadioGroup && value) {
        int index = 0;
        for (NQPControl* k : parent->children)
            if (k->kind == kNQPRadioButton) {
                ++index;
                if (k == c) parent->value = index;
            }
        SyncWidgetValue(parent);
    }
    UpdateShown(c);
    return c;
}

void NQP_DisposeControl(NQPControl* control)
{
    NQPControl* c = Live(control);
    if (!c || c->kind == kNQPRootControl) return;
    if (DialogRec* d = Rec(c->window)) {
        std::function<bool(NQPControl*)> holds = [&](NQPControl* x) {
            if (x == d->focus) return true;
            for (NQPControl* k : x->children)
                if (holds(k)) return true;
            return false;
        };
        if (holds(c)) SetFocusTo(d, nullptr);
    }
    std::function<void(NQPControl*)> dropWidgets = [&](NQPControl* x) {
        for (NQPControl* k : x->children)
            dropWidgets(k);
        if (x->widget) x->widget->deleteLater(), x->widget->hide();
    };
    dropWidgets(c);
    auto& sib = c->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), c), sib.end());
    DestroyControlTree(c);
}

bool NQP_IsControl(const NQPControl* control)
{
    return Live(control) != nullptr;
}

NQPControl* NQP_ControlFromNumber(uint32_t number)
{
    auto it = controls.find(number);
    return it == controls.end() ? nullptr : it->second;
}

uint32_t NQP_ControlNumber(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c ? c->number : 0;
}

NQPWindow* NQP_ControlWindow(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c ? c->window : nullptr;
}

NQPTarget* NQP_ControlTarget(NQPControl* control)
{
    NQPControl* c = Live(control);
    return c ? c->target : nullptr;
}

uint32_t NQP_ControlKind(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c ? c->kind : 0;
}

NQPControl* NQP_EventControl(const NQPEvent* event)
{
    if (!event || event->eventClass != kNQPClassControl) return nullptr;
    return NQP_ControlFromNumber(event->message);
}

NQPControl* NQP_RootControl(NQPWindow* window)
{
    DialogRec* d = Rec(window);
    return d ? d->root : nullptr;
}

int NQP_CountSubControls(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    if (!c) return -1;
    switch (c->kind) {
    case kNQPRootControl:
    case kNQPGroupBox:
    case kNQPCheckGroupBox:
    case kNQPUserPane:
    case kNQPRadioGroup:
    case kNQPTabs:
        return int(c->children.size());
    default:
        return c->children.empty() ? -1 : int(c->children.size());
    }
}

NQPControl* NQP_IndexedSubControl(const NQPControl* control, int index)
{
    const NQPControl* c = Live(control);
    if (!c || index < 1 || index > int(c->children.size())) return nullptr;
    return c->children[size_t(index - 1)];
}

NQPControl* NQP_ControlParent(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c ? c->parent : nullptr;
}

void NQP_SetControlCommand(NQPControl* control, uint32_t command)
{
    if (NQPControl* c = Live(control)) c->command = command;
}
uint32_t NQP_ControlCommand(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c ? c->command : 0;
}
void NQP_SetControlID(NQPControl* control, uint32_t signature, int32_t id)
{
    if (NQPControl* c = Live(control)) {
        c->signature = signature;
        c->id = id;
    }
}
void NQP_GetControlID(const NQPControl* control, uint32_t* signature, int32_t* id)
{
    const NQPControl* c = Live(control);
    if (signature) *signature = c ? c->signature : 0;
    if (id) *id = c ? c->id : 0;
}
void NQP_SetControlRefCon(NQPControl* control, void* refCon)
{
    if (NQPControl* c = Live(control)) c->refCon = refCon;
}
void* NQP_ControlRefCon(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c ? c->refCon : nullptr;
}

int32_t NQP_ControlValue(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    if (!c) return 0;
    if (c->kind == kNQPSlider && c->widget) return static_cast<QSlider*>(c->widget.data())->value();
    return c->value;
}
int32_t NQP_ControlMinimum(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c ? c->minimum : 0;
}
int32_t NQP_ControlMaximum(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c ? c->maximum : 0;
}

void NQP_SetControlValue(NQPControl* control, int32_t value)
{
    NQPControl* c = Live(control);
    if (!c) return;
    // Values stay inside the range, as the toolkit's controls keep them.
    // A list box's value is its selected row, whatever its range says.
    if (c->kind == kNQPListBox)
        value = std::clamp(value, 0, NQP_CountControlItems(c));
    else if (c->kind != kNQPPushButton && c->kind != kNQPRoundButton && c->kind != kNQPBevelButton &&
             c->maximum >= c->minimum)
        value = std::clamp(value, c->minimum, c->maximum);
    c->value = value;
    if (c->kind == kNQPRadioButton && c->parent && c->parent->kind == kNQPRadioGroup && value) {
        int index = 0;
        for (NQPControl* k : c->parent->children)
            if (k->kind == kNQPRadioButton) {
                ++index;
                if (k == c) c->parent->value = index;
            }
        SyncWidgetValue(c->parent);
    }
    SyncWidgetValue(c);
}
void NQP_SetControlMinimum(NQPControl* control, int32_t value)
{
    if (NQPControl* c = Live(control)) {
        c->minimum = value;
        SyncWidgetValue(c);
    }
}
void NQP_SetControlMaximum(NQPControl* control, int32_t value)
{
    if (NQPControl* c = Live(control)) {
        c->maximum = value;
        SyncWidgetValue(c);
    }
}

void NQP_SetControlTitle(NQPControl* control, const char* utf8)
{
    NQPControl* c = Live(control);
    if (!c) return;
    c->title = utf8 ? utf8 : "";
    const QString t = QString::fromUtf8(c->title.c_str());
    QWidget* w = c->widget;
    if (!w) return;
    if (IsField(c)) {
        // Writing back the same text (a repair that changed nothing) keeps the
        // selection; a field whose whole text was selected has its new text
        // selected whole, so a number tidied as the field takes the keyboard
        // ("2.0" to "2") is still replaced by the first key typed.
        auto* e = static_cast<QLineEdit*>(w);
        if (e->text() != t) {
            const bool whole = e->hasSelectedText() && e->selectedText().size() == e->text().size();
            e->setText(t);
            if (whole) e->selectAll();
        }
    } else if (QPlainTextEdit* p = PlainWidget(c)) {
        p->setPlainText(t);
    } else if (QTextEdit* r = RichWidget(c)) {
        r->setPlainText(t);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(t);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(t);
    else if (auto* l = qobject_cast<QLabel*>(w); l && c->kind == kNQPStaticText)
        l->setText(t);
}

std::string NQP_ControlTitle(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    if (!c) return std::string();
    if (QLineEdit* e = FieldWidget(c)) return e->text().toStdString();
    if (QTextDocument* d = TextDocument(c)) return d->toPlainText().toStdString();
    return c->title;
}

void NQP_SetControlText(NQPControl* control, const char* utf8)
{
    NQP_SetControlTitle(control, utf8);
}

std::string NQP_ControlText(const NQPControl* control)
{
    return NQP_ControlTitle(control);
}

void NQP_SetFieldMaxLength(NQPControl* control, int length)
{
    if (QLineEdit* e = FieldWidget(Live(control))) e->setMaxLength(length > 0 ? length : 32767);
}

void NQP_SelectControlText(NQPControl* control, int start, int end)
{
    NQPControl* c = Live(control);
    if (QTextDocument* d = TextDocument(c)) {
        const int n = d->characterCount() - 1; // less the closing paragraph mark
        QTextCursor cursor = TextCursor(c);
        cursor.setPosition(std::clamp(start, 0, n));
        cursor.setPosition(std::clamp(end, std::clamp(start, 0, n), n), QTextCursor::KeepAnchor);
        SetTextCursor(c, cursor);
        return;
    }
    QLineEdit* e = FieldWidget(c);
    if (!e) return;
    const int n = int(e->text().size());
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    if (start == end)
        e->setCursorPosition(start);
    else
        e->setSelection(start, end - start);
}

void NQP_GetControlSelection(const NQPControl* control, int* start, int* end)
{
    QLineEdit* e = FieldWidget(Live(control));
    int s = 0, t = 0;
    if (TextDocument(Live(control))) {
        const QTextCursor cursor = TextCursor(Live(control));
        s = cursor.selectionStart();
        t = cursor.selectionEnd();
    } else if (e) {
        if (e->hasSelectedText()) {
            s = e->selectionStart();
            t = s + int(e->selectedText().size());
        } else {
            s = t = e->cursorPosition();
        }
    }
    if (start) *start = s;
    if (end) *end = t;
}

void NQP_ActivateControl(NQPControl* control, bool active)
{
    NQPControl* c = Live(control);
    if (!c) return;
    c->active = active;
    if (c->widget && c->kind != kNQPRootControl) c->widget->setEnabled(active);
}

bool NQP_IsControlActive(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && c->active;
}

void NQP_SetControlVisible(NQPControl* control, bool visible)
{
    NQPControl* c = Live(control);
    if (!c || c->kind == kNQPRootControl) return;
    c->visible = visible;
    UpdateShown(c);
}

bool NQP_IsControlVisible(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && c->visible;
}

bool NQP_IsControlShown(const NQPControl* control)
{
    for (const NQPControl* c = Live(control); c; c = c->parent)
        if (!c->visible) return false;
    return Live(control) != nullptr;
}

NQPRect NQP_ControlBounds(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c ? c->rect : NQPRect{0, 0, 0, 0};
}

void NQP_SetControlBounds(NQPControl* control, NQPRect rect)
{
    NQPControl* c = Live(control);
    if (!c || c->kind == kNQPRootControl) return;
    c->rect = rect;
    if (c->widget) c->widget->setGeometry(ToQRect(rect));
    if (c->icon) ApplyIcon(c);
}

void NQP_DrawControl(NQPControl* control)
{
    NQPControl* c = Live(control);
    if (c && c->widget) c->widget->update();
}

void NQP_SetControlDefault(NQPControl* control, bool flag)
{
    NQPControl* c = Live(control);
    if (!c) return;
    c->isDefault = flag;
    if (auto* b = qobject_cast<QPushButton*>(c->widget.data())) b->setDefault(flag);
}

void NQP_SetControlCancel(NQPControl* control, bool flag)
{
    if (NQPControl* c = Live(control)) c->isCancel = flag;
}

bool NQP_ControlIsDefault(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && c->isDefault;
}

bool NQP_ControlIsCancel(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && c->isCancel;
}

void NQP_SetIndeterminate(NQPControl* control, bool flag)
{
    NQPControl* c = Live(control);
    if (!c) return;
    c->indeterminate = flag;
    SyncWidgetValue(c);
}

bool NQP_IsIndeterminate(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && c->indeterminate;
}

void NQP_SetControlFontStyle(NQPControl* control, int size, int face, int justification, const uint32_t* rgb)
{
    NQPControl* c = Live(control);
    if (!c || !c->widget) return;
    QWidget* w = c->widget;
    QFont f = w->font();
    if (size > 0) f.setPixelSize(size);
    f.setBold(face & 1);
    f.setItalic(face & 2);
    f.setUnderline(face & 4);
    w->setFont(f);
    c->justification = justification;
    if (c->laidOut) w->update();
    Qt::Alignment a = justification == 1    ? Qt::AlignHCenter
                      : justification == -1 ? Qt::AlignRight
                                            : Qt::AlignLeft;
    if (auto* l = qobject_cast<QLabel*>(w)) l->setAlignment(a | Qt::AlignTop);
    if (justification == 2) a = Qt::AlignJustify;
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setAlignment(a | Qt::AlignVCenter);
    if (QTextDocument* d = TextDocument(c)) {
        QTextOption option = d->defaultTextOption();
        option.setAlignment(a);
        d->setDefaultTextOption(option);
    }
    if (rgb) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, QColor::fromRgb(*rgb & 0xFFFFFF));
        p.setColor(QPalette::ButtonText, QColor::fromRgb(*rgb & 0xFFFFFF));
        p.setColor(QPalette::Text, QColor::fromRgb(*rgb & 0xFFFFFF));
        w->setPalette(p);
    }
}

void NQP_AppendControlItem(NQPControl* control, const char* utf8)
{
    NQPControl* c = Live(control);
    if (!c || !c->widget) return;
    const QString t = QString::fromUtf8(utf8 ? utf8 : "");
    const QSignalBlocker block(c->widget);
    if (auto* b = qobject_cast<QComboBox*>(c->widget.data()))
        b->addItem(t);
    else if (auto* l = qobject_cast<QListWidget*>(c->widget.data()))
        l->addItem(t);
    else if (auto* t2 = qobject_cast<QTabBar*>(c->widget.data()))
        t2->addTab(t);
    SyncWidgetValue(c);
}

int NQP_CountControlItems(const NQPControl* control)
{
    NQPControl* c = Live(control);
    SyncPopupMenu(c);
    if (!c || !c->widget) return 0;
    if (auto* b = qobject_cast<QComboBox*>(c->widget.data())) return b->count();
    if (auto* l = qobject_cast<QListWidget*>(c->widget.data())) return l->count();
    if (auto* t = qobject_cast<QTabBar*>(c->widget.data())) return t->count();
    return 0;
}

std::string NQP_ControlItem(const NQPControl* control, int index)
{
    NQPControl* c = Live(control);
    SyncPopupMenu(c);
    if (!c || !c->widget || index < 1) return std::string();
    if (auto* b = qobject_cast<QComboBox*>(c->widget.data())) return b->itemText(index - 1).toStdString();
    if (auto* l = qobject_cast<QListWidget*>(c->widget.data()))
        return l->item(index - 1) ? l->item(index - 1)->text().toStdString() : std::string();
    if (auto* t = qobject_cast<QTabBar*>(c->widget.data())) return t->tabText(index - 1).toStdString();
    return std::string();
}

void NQP_RemoveControlItem(NQPControl* control, int index)
{
    NQPControl* c = Live(control);
    if (!c || !c->widget || c->kind != kNQPListBox) return;
    auto* l = qobject_cast<QListWidget*>(c->widget.data());
    if (!l || index < 1 || index > l->count()) return;
    const QSignalBlocker block(l);
    if (c->value == index)
        c->value = 0;
    else if (c->value > index)
        --c->value;
    delete l->takeItem(index - 1);
    SyncWidgetValue(c);
}

void NQP_SetControlItem(NQPControl* control, int index, const char* utf8)
{
    NQPControl* c = Live(control);
    if (!c || !c->widget || c->kind != kNQPListBox) return;
    auto* l = qobject_cast<QListWidget*>(c->widget.data());
    if (!l || index < 1 || index > l->count()) return;
    l->item(index - 1)->setText(QString::fromUtf8(utf8 ? utf8 : ""));
}

void NQP_SetControlItemEnabled(NQPControl* control, int index, bool enabled)
{
    NQPControl* c = Live(control);
    auto* t = c ? qobject_cast<QTabBar*>(c->widget.data()) : nullptr;
    if (!t || index < 1 || index > t->count()) return;
    t->setTabEnabled(index - 1, enabled);
}

bool NQP_IsControlItemEnabled(const NQPControl* control, int index)
{
    const NQPControl* c = Live(control);
    auto* t = c ? qobject_cast<QTabBar*>(c->widget.data()) : nullptr;
    return t && index >= 1 && index <= t->count() && t->isTabEnabled(index - 1);
}

NQPIcon* NQP_GetIcon(int iconID, const char* imagePath)
{
    auto* icon = new NQPIcon;
    if (imagePath && *imagePath) {
        QIcon i(QString::fromUtf8(imagePath));
        if (!i.availableSizes().isEmpty() || !i.pixmap(32, 32).isNull()) icon->icon = i;
    }
    if (icon->icon.isNull() && NQP_HasApplication()) {
        QStyle* s = QApplication::style();
        switch (iconID) {
        case 0:
            icon->icon = s->standardIcon(QStyle::SP_MessageBoxCritical);
            break;
        case 1:
            icon->icon = s->standardIcon(QStyle::SP_MessageBoxInformation);
            break;
        case 2:
            icon->icon = s->standardIcon(QStyle::SP_MessageBoxWarning);
            break;
        default:
            // A missing icon shows a default one rather than stopping the dialog.
            icon->icon = QIcon::fromTheme("application-x-executable", s->standardIcon(QStyle::SP_FileIcon));
            icon->isDefault = true;
            break;
        }
    } else if (icon->icon.isNull()) {
        icon->isDefault = iconID < 0 || iconID > 2;
    }
    return icon;
}

NQPIcon* NQP_RetainIcon(NQPIcon* icon)
{
    if (icon) ++icon->refs;
    return icon;
}

void NQP_ReleaseIcon(NQPIcon* icon)
{
    if (icon && --icon->refs <= 0) delete icon;
}

bool NQP_IconIsDefault(const NQPIcon* icon)
{
    return icon && icon->isDefault;
}

void NQP_SetControlIcon(NQPControl* control, NQPIcon* icon)
{
    NQPControl* c = Live(control);
    if (!c) return;
    NQP_RetainIcon(icon);
    if (c->icon) NQP_ReleaseIcon(c->icon);
    c->icon = icon;
    ApplyIcon(c);
}

bool NQP_GetButtonLayout(const NQPControl* control, NQPButtonLayout* layout)
{
    const NQPControl* c = Live(control);
    if (!c || c->kind != kNQPBevelButton) return false;
    if (layout) *layout = c->layout;
    return true;
}

bool NQP_SetButtonLayout(NQPControl* control, const NQPButtonLayout& layout)
{
    NQPControl* c = Live(control);
    if (!c || c->kind != kNQPBevelButton) return false;
    c->layout = layout;
    c->laidOut = true;
    if (c->widget) c->widget->update();
    return true;
}

NQPIcon* NQP_ControlIcon(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c ? c->icon : nullptr;
}

namespace {

// One pixmap for each picture's pixels, kept in the pixmap cache: the scaled
// copies the toolkit caches for a button's icon are found again the next
// time the same picture is set, instead of piling up until the cache is full.
// A large picture (a well of piece art, redrawn with each edit) is not kept:
// it would stay in the cache long after its dialog closed.
QPixmap SharedPicture(const uint32_t* pixels, int width, int height, int rowBytes)
{
    const QImage img(reinterpret_cast<const uchar*>(pixels), width, height, rowBytes, QImage::Format_RGB32);
    constexpr qint64 kLargestKept = 256 * 1024;
    if (qint64(width) * height * 4 > kLargestKept) return QPixmap::fromImage(img.copy());
    size_t hash = 0;
    for (int y = 0; y < height; ++y)
        hash = qHashBits(img.constScanLine(y), size_t(width) * 4, hash);
    const QString key =
        QStringLiteral("nqp_picture_%1_%2x%3").arg(hash, 16, 16, QLatin1Char('0')).arg(width).arg(height);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm) && pm.toImage().convertToFormat(QImage::Format_RGB32) == img) return pm;
    pm = QPixmap::fromImage(img.copy());
    QPixmapCache::insert(key, pm);
    return pm;
}

} // namespace

void NQP_SetControlPicture(NQPControl* control, const uint32_t* pixels, int width, int height, int rowBytes)
{
    NQPControl* c = Live(control);
    if (!c || !c->widget) return;
    const QPixmap pm =
        pixels && width > 0 && height > 0 ? SharedPicture(pixels, width, height, rowBytes) : QPixmap();
    c->hasPicture = !pm.isNull();
    if (auto* l = qobject_cast<QLabel*>(c->widget.data()))
        l->setPixmap(pm);
    else if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data()))
        b->setIcon(QIcon(pm));
}

void NQP_SetControlReadOnly(NQPControl* control, bool flag)
{
    NQPControl* c = Live(control);
    if (!c) return;
    c->readOnly = flag;
    if (QLineEdit* e = FieldWidget(c)) e->setReadOnly(flag);
    if (QPlainTextEdit* p = PlainWidget(c)) p->setReadOnly(flag);
    if (QTextEdit* r = RichWidget(c)) r->setReadOnly(flag);
}

bool NQP_IsControlReadOnly(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && c->readOnly;
}

void NQP_SetControlTransparent(NQPControl* control, bool flag)
{
    NQPControl* c = Live(control);
    if (!c || !c->widget) return;
    c->transparent = flag;
    QWidget* w = c->widget;
    QWidget* surface = w;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) surface = area->viewport();
    QPalette p = surface->palette();
    QColor base = QApplication::palette().color(QPalette::Base);
    if (flag) base.setAlpha(0);
    p.setColor(QPalette::Base, base);
    surface->setPalette(p);
    surface->setAutoFillBackground(!flag);
    surface->update();
}

bool NQP_IsControlTransparent(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && c->transparent;
}

// ---- rich text -----------------------------------------------------------------

namespace {

// A format change applies to the selection, else to what is typed next.
template <class Change> void ChangeFormat(QTextEdit* r, Change change)
{
    QTextCursor cursor = r->textCursor();
    QTextCharFormat format = cursor.charFormat();
    change(format);
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    else
        r->mergeCurrentCharFormat(format);
}

QColor Rgb(uint32_t rgb)
{
    return QColor::fromRgb(0xFF000000u | (rgb & 0xFFFFFF));
}

// Colours each character of [from, to) along a gradient.
void Gradient(QTextDocument* doc, int from, int to, uint32_t a, uint32_t b)
{
    const int n = to - from;
    for (int i = 0; i < n; ++i) {
        const double t = n > 1 ? double(i) / double(n - 1) : 0.0;
        auto mix = [&](int shift) {
            const double x = double((a >> shift) & 0xFF) * (1.0 - t) + double((b >> shift) & 0xFF) * t;
            return uint32_t(std::lround(x)) << shift;
        };
        QTextCursor c(doc);
        c.setPosition(from + i);
        c.setPosition(from + i + 1, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setForeground(Rgb(mix(16) | mix(8) | mix(0)));
        c.mergeCharFormat(f);
    }
}

} // namespace

void NQP_RichTextCommand(NQPControl* control, int command)
{
    QTextEdit* r = RichWidget(Live(control));
    if (!r) return;
    switch (command) {
    case kNQPRichSelectAll:
        r->selectAll();
        break;
    case kNQPRichCopy:
        r->copy();
        break;
    case kNQPRichCut:
        r->cut();
        break;
    case kNQPRichPaste:
        r->paste();
        break;
    default:
        break;
    }
}

void NQP_RichTextFace(NQPControl* control, uint8_t face)
{
    QTextEdit* r = RichWidget(Live(control));
    if (!r) return;
    ChangeFormat(r, [&](QTextCharFormat& f) {
        if (!face) {
            f.setFontWeight(QFont::Normal);
            f.setFontItalic(false);
            f.setFontUnderline(false);
            f.setTextOutline(Qt::NoPen);
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(0);
            return;
        }
        // Each face given is turned on, or off where it already is.
        if (face & 1) f.setFontWeight(f.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        if (face & 2) f.setFontItalic(!f.fontItalic());
        if (face & 4) f.setFontUnderline(!f.fontUnderline());
        const QPen outline(Qt::black, 1), shadow(Qt::gray, 2);
        if (face & 8) f.setTextOutline(f.textOutline() == outline ? QPen(Qt::NoPen) : outline);
        if (face & 16) f.setTextOutline(f.textOutline() == shadow ? QPen(Qt::NoPen) : shadow);
        const double spacing =
            f.fontLetterSpacingType() == QFont::AbsoluteSpacing ? f.fontLetterSpacing() : 0.0;
        if (face & 32) {
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(spacing < 0 ? 0 : -1);
        }
        if (face & 64) {
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(spacing > 0 ? 0 : 1);
        }
    });
}

void NQP_RichTextFont(NQPControl* control, const char* family)
{
    if (QTextEdit* r = RichWidget(Live(control)); r && family && *family) {
        const QString name = QString::fromUtf8(family);
        ChangeFormat(r, [&](QTextCharFormat& f) { f.setFontFamilies({name}); });
    }
}

void NQP_RichTextSize(NQPControl* control, int pixels)
{
    if (QTextEdit* r = RichWidget(Live(control)); r && pixels > 0)
        ChangeFormat(r, [&](QTextCharFormat& f) {
            QFont font = f.font();
            font.setPixelSize(pixels);
            f.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        });
}

void NQP_RichTextColour(NQPControl* control, uint32_t rgb)
{
    if (QTextEdit* r = RichWidget(Live(control)))
        ChangeFormat(r, [&](QTextCharFormat& f) { f.setForeground(Rgb(rgb)); });
}

void NQP_RichTextGradient(NQPControl* control, uint32_t from, uint32_t to, bool perWord)
{
    QTextEdit* r = RichWidget(Live(control));
    if (!r) return;
    const QTextCursor cursor = r->textCursor();
    if (!cursor.hasSelection()) return;
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    QTextDocument* doc = r->document();
    if (!perWord) {
        Gradient(doc, start, end, from, to);
        return;
    }
    // Each word on its own, from the first colour to the second.
    int word = -1;
    for (int i = start; i <= end; ++i) {
        const bool letter = i < end && !doc->characterAt(i).isSpace();
        if (letter && word < 0) word = i;
        if (!letter && word >= 0) {
            Gradient(doc, word, i, from, to);
            word = -1;
        }
    }
}

std::string NQP_RichTextHTML(const NQPControl* control)
{
    QTextEdit* r = RichWidget(Live(control));
    return r ? r->toHtml().toStdString() : std::string();
}

void NQP_RichTextToClipboard(const NQPControl* control)
{
    QTextEdit* r = RichWidget(Live(control));
    if (!r) return;
    auto* data = new QMimeData;
    data->setHtml(r->toHtml());
    data->setText(r->toPlainText());
    QGuiApplication::clipboard()->setMimeData(data);
}

QWidget* NQP_ControlWidget(NQPControl* control)
{
    NQPControl* c = Live(control);
    return c ? c->widget.data() : nullptr;
}

bool NQP_ControlTakesPicture(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    if (!c) return false;
    switch (c->kind) {
    case kNQPPicture:
    case kNQPImageWell:
    case kNQPIconControl:
    case kNQPBevelButton:
    case kNQPPushButton:
    case kNQPRoundButton:
        return true;
    default:
        return false;
    }
}

void NQP_SetControlMenu(NQPControl* control, NQPMenu* menu)
{
    NQPControl* c = Live(control);
    if (!c || c->kind != kNQPPopup) return;
    c->menu = menu;
    c->menuSerial = NQPI_MenuSerial(menu);
    c->menuGeneration = 0;
    if (!c->menuSerial) {
        c->menu = nullptr;
        if (auto* box = qobject_cast<QComboBox*>(c->widget.data())) {
            const QSignalBlocker block(box);
            box->clear();
        }
        return;
    }
    SyncPopupMenu(c);
}

NQPMenu* NQP_ControlMenu(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && NQPI_MenuSerial(c->menu) == c->menuSerial ? c->menu : nullptr;
}

bool NQP_ControlHasPicture(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && c->hasPicture;
}

int32_t NQP_SendControlHit(NQPControl* control, int16_t part)
{
    NQPControl* c = Live(control);
    if (!c) return kNQPEventNotHandled;
    NQPEvent e = ControlEvent(c, kNQPControlHit, part);
    return NQP_SendEvent(c->target, &e);
}

namespace {

// The last-made shown, active control under a window-local point that takes
// clicks as hits: an image well, or a user pane that has a command.
NQPControl* ClickTarget(NQPControl* c, NQPPoint p)
{
    for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) {
        NQPControl* k = *it;
        if (!NQP_IsControlShown(k) || !k->active) continue;
        if (NQPControl* inner = ClickTarget(k, p)) return inner;
        const bool takes = k->kind == kNQPImageWell || (k->kind == kNQPUserPane && k->command != 0);
        if (takes && p.h >= k->rect.left && p.h < k->rect.right && p.v >= k->rect.top && p.v < k->rect.bottom)
            return k;
    }
    return nullptr;
}

// Runs after the dialog's own handlers: a press that none of them took hits
// the well or pane under it.
int32_t DialogMouseDown(NQPTarget*, const NQPEvent* e, void* data)
{
    auto* w = static_cast<NQPWindow*>(data);
    DialogRec* d = Rec(w);
    if (!d || e->part != kNQPInContent) return kNQPEventNotHandled;
    NQPControl* c = ClickTarget(d->root, e->local);
    if (!c) return kNQPEventNotHandled;
    NQPEvent hit = ControlEvent(c, kNQPControlHit, kNQPContentHitPart);
    hit.where = e->where;
    hit.local = e->local;
    hit.modifiers = e->modifiers;
    NQP_SendEvent(c->target, &hit);
    return 0;
}

} // namespace

bool NQP_DrawFocusRing(NQPWindow* window, NQPRect rect)
{
    DialogRec* d = Rec(window);
    QWidget* w = drawingWidget;
    if (!d || !w || !d->content || w->parentWidget() != d->content.data()) return false;
    // The style's focus colour as a plain frame: the style's own primitive
    // tints what it encloses, which would change the well's picture.
    const QRect r = ToQRect(rect).translated(-w->pos());
    QPainter painter(w);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(w->palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(1, 1, -1, -1));
    ++focusRings;
    return true;
}

int NQP_FocusRingCount()
{
    return focusRings;
}

void NQP_ClearFocusRingCount()
{
    focusRings = 0;
}

// ---- keyboard focus -------------------------------------------------------------

void NQP_SetKeyboardFocus(NQPWindow* window, NQPControl* control)
{
    DialogRec* d = Rec(window);
    if (!d) return;
    NQPControl* c = Live(control);
    if (c && c->window != window) return;
    SetFocusTo(d, c);
}

void NQP_ClearKeyboardFocus(NQPWindow* window)
{
    if (DialogRec* d = Rec(window)) SetFocusTo(d, nullptr);
}

NQPControl* NQP_KeyboardFocus(const NQPWindow* window)
{
    DialogRec* d = Rec(window);
    return d ? d->focus : nullptr;
}

void NQP_AfterKey(void (*proc)(void*), void* data)
{
    if (!proc) return;
    if (afterKey)
        afterKey->push_back({proc, data});
    else
        proc(data);
}

// ---- timers ---------------------------------------------------------------------

struct NQPTimer
{
    QTimer* timer = nullptr;
    NQPTimerProc proc = nullptr;
    void* data = nullptr;
};

NQPTimer* NQP_InstallTimer(double delaySeconds, double periodSeconds, NQPTimerProc proc, void* data)
{
    if (!proc || !NQP_HasApplication()) return nullptr;
    auto* t = new NQPTimer;
    t->proc = proc;
    t->data = data;
    t->timer = new QTimer;
    t->timer->setTimerType(Qt::PreciseTimer);
    // Never more often than once per tick: the loop must not spin a core.
    const int tick = 1000 / 60 + 1;
    const int period = std::max(tick, int(std::lround(periodSeconds * 1000.0)));
    const int delay = std::max(0, int(std::lround(delaySeconds * 1000.0)));
    QObject::connect(t->timer, &QTimer::timeout, [t, period] {
        if (t->timer->interval() != period) t->timer->setInterval(period);
        t->proc(t, t->data);
    });
    t->timer->start(delay);
    if (delay == period) t->timer->setInterval(period);
    return t;
}

void NQP_RemoveTimer(NQPTimer* timer)
{
    if (!timer) return;
    timer->timer->stop();
    timer->timer->deleteLater();
    delete timer;
}

// ---- responder ------------------------------------------------------------------

void NQP_ResponderEnable(bool on)
{
    R().on = on;
}
bool NQP_ResponderEnabled()
{
    return R().on;
}
void NQP_ResponderQueue(const NQPResponse& response)
{
    R().queue.push_back(response);
}
void NQP_ResponderClear()
{
    R().queue.clear();
    R().records.clear();
}
int NQP_ResponderPending()
{
    return int(R().queue.size());
}
const std::vector<NQPDialogRecord>& NQP_ResponderRecords()
{
    return R().records;
}
void NQP_ResponderSetFailureHook(void (*hook)(const char*))
{
    R().failure = hook;
}

namespace {

// By command; without one by title (when `text` is given), else by (signature, id).
bool Matches(const NQPControl* k, const NQPResponse& a)
{
    if (a.command) return k->command == a.command;
    if (!a.text.empty()) return k->kind != kNQPStaticText && k->title == a.text;
    return k->signature == a.signature && k->id == a.id;
}

NQPControl* FindControl(NQPControl* c, const NQPResponse& a)
{
    for (NQPControl* k : c->children) {
        if (Matches(k, a)) return k;
        if (NQPControl* f = FindControl(k, a)) return f;
    }
    return nullptr;
}

QWidget* KeyWidget(DialogRec* d)
{
    if (d->focus && d->focus->widget) return d->focus->widget;
    return d->content;
}

void SendKey(DialogRec* d, int charCode, uint32_t unicode, uint16_t mods)
{
    QWidget* w = KeyWidget(d);
    if (!w) return;
    QKeyEvent press = MakeKeyEvent(QEvent::KeyPress, charCode, unicode, mods);
    QCoreApplication::sendEvent(w, &press);
    w = KeyWidget(d);
    if (!w) return;
    QKeyEvent release = MakeKeyEvent(QEvent::KeyRelease, charCode, unicode, mods);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace

bool NQPI_ResponderChoose(const char* name, std::string* path)
{
    NQPDialogRecord rec;
    rec.name = name ? name : "";
    return NQPI_ResponderChoose(rec, path);
}

bool NQPI_ResponderChoose(const NQPDialogRecord& record, std::string* path)
{
    Responder& r = R();
    NQPDialogRecord rec = record;
    if (r.queue.empty() || r.queue.front().kind != kNQPRespondChoose) {
        rec.unanswered = true;
        r.records.push_back(rec);
        const std::string msg = "file dialog \"" + rec.name + "\" opened with no scripted choice";
        if (r.failure) r.failure(msg.c_str());
        return false;
    }
    const std::string chosen = r.queue.front().text;
    r.queue.erase(r.queue.begin());
    r.records.push_back(rec);
    if (chosen.empty()) return false;
    if (path) *path = chosen;
    return true;
}

bool NQPI_ResponderChooseItem(NQPDialogRecord rec, std::string* path)
{
    Responder& r = R();
    const bool choose = !r.queue.empty() && r.queue.front().kind == kNQPRespondChoose;
    const bool enter =
        !r.queue.empty() && r.queue.front().kind == kNQPRespondKey && r.queue.front().key == 13;
    if (!choose && !enter) {
        rec.unanswered = true;
        r.records.push_back(rec);
        const std::string msg = "chooser \"" + rec.title + "\" opened with no scripted choice";
        if (r.failure) r.failure(msg.c_str());
        return false;
    }
    std::string chosen = r.queue.front().text;
    if (enter) chosen = rec.selection.empty() ? std::string() : rec.folder + "/" + rec.selection;
    r.queue.erase(r.queue.begin());
    r.records.push_back(rec);
    if (chosen.empty()) return false;
    if (path) *path = chosen;
    return true;
}

bool NQPI_ResponderPopUpMenu(NQPDialogRecord rec, int* item)
{
    Responder& r = R();
    if (r.queue.empty() || r.queue.front().kind != kNQPRespondMenuPopup) {
        rec.unanswered = true;
        r.records.push_back(rec);
        const std::string msg = "pop-up menu \"" + rec.title + "\" shown with no scripted choice";
        if (r.failure) r.failure(msg.c_str());
        return false;
    }
    if (item) *item = r.queue.front().item;
    r.queue.erase(r.queue.begin());
    r.records.push_back(rec);
    return true;
}

namespace {

// One record per dialog shown, written when its first action runs.
void RecordOnce(DialogRec* d)
{
    if (d->record >= 0) return;
    d->record = int(R().records.size());
    R().records.push_back(MakeRecord(d));
    ReportClipped(R().records.back());
}

Qt::KeyboardModifiers QtModifiers(uint16_t mods)
{
    Qt::KeyboardModifiers qm;
    if (mods & kNQPCmdKey) qm |= Qt::ControlModifier;
    if (mods & kNQPShiftKey) qm |= Qt::ShiftModifier;
    if (mods & kNQPOptionKey) qm |= Qt::AltModifier;
    if (mods & kNQPControlKey) qm |= Qt::MetaModifier;
    return qm;
}

// The modifiers the responder holds down (kNQPRespondHoldModifiers).
uint16_t heldModifiers = 0;

// The widget that took the responder's last press: drags and the release go
// to it, as the toolkit's own grab of the pressed widget does.
QPointer<QWidget> mouseGrabber;

void SendMouse(DialogRec* d, const NQPResponse& a)
{
    QWidget* content = d->content;
    if (!content) return;
    // A press lands on the control under the point, as a person's click does;
    // what the control does not take goes on to the window.
    QWidget* w = content;
    if (a.kind == kNQPRespondMouseDown) {
        QWidget* child = content->childAt(QPoint(a.h, a.v));
        mouseGrabber = child ? child : content;
    }
    if (mouseGrabber && (mouseGrabber == content || content->isAncestorOf(mouseGrabber))) w = mouseGrabber;
    if (a.kind == kNQPRespondMouseUp) mouseGrabber = nullptr;
    const QPointF local(w->mapFrom(content, QPoint(a.h, a.v)));
    const QPointF global(content->mapToGlobal(QPoint(a.h, a.v)));
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons = Qt::LeftButton;
    if (a.kind == kNQPRespondMouseDown) {
        type = QEvent::MouseButtonPress;
        button = Qt::LeftButton;
    } else if (a.kind == kNQPRespondMouseUp) {
        type = QEvent::MouseButtonRelease;
        button = Qt::LeftButton;
        buttons = Qt::NoButton;
    }
    QMouseEvent ev(type, local, global, button, buttons, QtModifiers(a.modifiers | heldModifiers));
    QCoreApplication::sendEvent(w, &ev);
}

void HoldModifiers(DialogRec* d, uint16_t mods)
{
    static const std::pair<uint16_t, int> keys[] = {{kNQPCmdKey, Qt::Key_Control},
                                                    {kNQPShiftKey, Qt::Key_Shift},
                                                    {kNQPOptionKey, Qt::Key_Alt},
                                                    {kNQPControlKey, Qt::Key_Meta}};
    for (const auto& [bit, key] : keys) {
        const bool was = heldModifiers & bit, now = mods & bit;
        if (was == now) continue;
        heldModifiers = uint16_t(now ? heldModifiers | bit : heldModifiers & ~bit);
        QWidget* w = d->content;
        if (!w) continue;
        QKeyEvent ev(now ? QEvent::KeyPress : QEvent::KeyRelease, key, QtModifiers(heldModifiers));
        QCoreApplication::sendEvent(w, &ev);
    }
}

void Perform(NQPWindow* window, const NQPResponse& a)
{
    DialogRec* d = Rec(window);
    if (!d) return;
    RecordOnce(d);
    switch (a.kind) {
    case kNQPRespondType: {
        const QString text = QString::fromUtf8(a.text.c_str());
        for (QChar ch : text) {
            if (!Rec(window)) return;
            SendKey(d, ch.unicode() < 0x80 ? ch.unicode() : 0, ch.unicode(), a.modifiers);
            std::vector<NQPEvent> kept;
            DispatchQueued(window, kept);
            for (auto& e : kept)
                NQP_PostEvent(e);
        }
        break;
    }
    case kNQPRespondKey:
        SendKey(d, a.key, uint32_t(a.key), a.modifiers);
        break;
    case kNQPRespondPaste:
        if (QLineEdit* e = FieldWidget(d->focus)) e->insert(QString::fromUtf8(a.text.c_str()));
        break;
    case kNQPRespondSetText: {
        NQPResponse byID = a;
        byID.text.clear();
        if (NQPControl* c = FindControl(d->root, byID)) NQP_SetControlText(c, a.text.c_str());
        break;
    }
    case kNQPRespondToggle:
    case kNQPRespondPress:
        if (NQPControl* c = FindControl(d->root, a)) {
            if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data()))
                b->click();
            else if (auto* g = qobject_cast<QGroupBox*>(c->widget.data());
                     g && g->isCheckable() && g->isEnabled()) {
                g->setChecked(!g->isChecked());
                c->value = g->isChecked();
                Hit(c, 11);
            } else if (auto* t = qobject_cast<QTabBar*>(c->widget.data()); t && t->isEnabled()) {
                const int tab = a.item > 0 ? a.item : a.id;
                const int index = tab > 0 ? tab - 1 : t->currentIndex();
                // As a click: a disabled tab takes none.
                if (t->isTabEnabled(index)) emit t->tabBarClicked(index);
            } else if (c->active && NQP_IsControlShown(c)) {
                Hit(c, 10);
            }
        }
        break;
    case kNQPRespondPopup:
        // As a person chooses: only an enabled item of an active, shown pop-up.
        if (NQPControl* c = FindControl(d->root, a)) {
            auto* box = qobject_cast<QComboBox*>(c->widget.data());
            if (!box || !c->active || !NQP_IsControlShown(c)) break;
            SyncPopupMenu(c);
            const int i = a.item - 1;
            auto* model = qobject_cast<QStandardItemModel*>(box->model());
            const QStandardItem* item = model ? model->item(i) : nullptr;
            if (i < 0 || i >= box->count() || (item && !item->isEnabled())) break;
            box->setCurrentIndex(i);
            emit box->activated(i);
        }
        break;
    case kNQPRespondFocus:
        if (NQPControl* c = FindControl(d->root, a)) NQP_SetKeyboardFocus(window, c);
        break;
    case kNQPRespondWait: {
        QElapsedTimer clock;
        clock.start();
        QTimer wake;
        wake.setTimerType(Qt::PreciseTimer);
        while (clock.elapsed() < a.milliseconds && Rec(window) && !d->quit) {
            wake.start(std::max<int>(1, int(a.milliseconds - clock.elapsed())));
            NQPI_ProcessEvents(true);
        }
        break;
    }
    case kNQPRespondGrab:
        if (d->content) {
            NQPI_ProcessEvents(false);
            d->content->grab().save(QString::fromUtf8(a.text.c_str()), "PNG");
        }
        break;
    case kNQPRespondCall:
        if (a.proc) a.proc(window);
        break;
    case kNQPRespondChoose:
        break; // meant for a file dialog: nothing to do in this one
    case kNQPRespondMenuPopup:
        break; // meant for a pop-up menu at the mouse
    case kNQPRespondSelectRow:
    case kNQPRespondDoubleClick: {
        NQPResponse byCommand = a;
        byCommand.id = 0;
        NQPControl* c = FindControl(d->root, byCommand);
        auto* l = c ? qobject_cast<QListWidget*>(c->widget.data()) : nullptr;
        if (!l || !c->active || !NQP_IsControlShown(c) || a.id > l->count()) break;
        // As a click: the selection moves (a hit when it changed), then the double-click's own hit.
        l->setCurrentRow(a.id - 1);
        if (a.kind == kNQPRespondDoubleClick && a.id > 0)
            if (QListWidgetItem* item = l->item(a.id - 1)) emit l->itemDoubleClicked(item);
        break;
    }
    case kNQPRespondMouseDown:
    case kNQPRespondMouseDrag:
    case kNQPRespondMouseUp:
        SendMouse(d, a);
        break;
    case kNQPRespondHoldModifiers:
        HoldModifiers(d, a.modifiers);
        break;
    case kNQPRespondArrow: {
        NQPResponse byCommand = a;
        byCommand.id = 0;
        NQPControl* c = FindControl(d->root, byCommand);
        if (c && c->kind == kNQPLittleArrows && c->active && NQP_IsControlShown(c) &&
            (a.id == kNQPArrowUpPart || a.id == kNQPArrowDownPart))
            Hit(c, int16_t(a.id));
        break;
    }
    }
}

} // namespace

// ---- image wells ---------------------------------------------------------------

// A well that a drag would drop on is framed in the highlight colour; the
// state lives on the widget so the well's record needs nothing more.
bool NQP_SetWellDropTarget(NQPControl* control, bool on)
{
    NQPControl* c = Live(control);
    if (!c || c->kind != kNQPImageWell) return false;
    auto* frame = qobject_cast<QLabel*>(c->widget.data());
    if (!frame) return false;
    frame->setProperty("nqpDropTarget", on);
    if (on) {
        QPalette p = frame->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::Highlight));
        frame->setPalette(p);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(2);
    } else {
        frame->setPalette(QPalette());
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        frame->setLineWidth(1);
    }
    frame->update();
    return true;
}

bool NQP_IsWellDropTarget(const NQPControl* control)
{
    NQPControl* c = Live(control);
    return c && c->widget && c->widget->property("nqpDropTarget").toBool();
}
