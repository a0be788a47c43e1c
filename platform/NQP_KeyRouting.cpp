// The path of a key: the toolkit's key on a window's content made a queue
// entry (at the end), Tab between a dialog's controls, the one place a queued
// key is handed to a control's widget, and the watcher that sends keys typed
// into a widget through the window's queue first.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_DialogInternal.h"
#include "NQP_Internal.h"
#include "NQP_Keys.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "NQP_WindowWidgets.h"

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

namespace {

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

} // namespace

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

// A key the queue brings to a dialog while one of its pop-ups shows its list
// was typed before the list opened (Space, Down and Return typed together):
// it is the list's, as it would have been a moment later. The list takes it
// as the toolkit hands it a key, shortcut check first: Return chooses the
// item, Escape closes the list, the arrows move in it; the dialog never sees it.
bool KeyToOpenList(const NQPEvent& e)
{
    if (e.eventClass != kNQPClassKeyboard || e.kind == kNQPRawKeyModifiersChanged) return false;
    QWidget* list = QApplication::activePopupWidget();
    auto* box = list ? qobject_cast<QComboBox*>(list->parentWidget()) : nullptr;
    NQPControl* c =
        box ? Live(static_cast<NQPControl*>(box->property("nqpControl").value<void*>())) : nullptr;
    if (!c || c->window != e.window) return false;
    QWidget* to = list->focusWidget() ? list->focusWidget() : list;
    const int ch = int(e.message & 0xFF);
    if (e.kind == kNQPRawKeyUp) {
        QKeyEvent release = MakeKeyEvent(QEvent::KeyRelease, ch, e.unicode, e.modifiers);
        QCoreApplication::sendEvent(to, &release);
        return true;
    }
    QKeyEvent check = MakeKeyEvent(QEvent::ShortcutOverride, ch, e.unicode, e.modifiers);
    check.ignore();
    QCoreApplication::sendEvent(to, &check);
    QKeyEvent press = MakeKeyEvent(QEvent::KeyPress, ch, e.unicode, e.modifiers);
    QCoreApplication::sendEvent(to, &press);
    return true;
}

// A button the designer tabbed to is the one Return means, as on every
// desktop; with the focus elsewhere Return stays the default button's.
bool ReturnToFocusedButton(const NQPEvent& e)
{
    if (e.eventClass != kNQPClassKeyboard || e.kind != kNQPRawKeyDown) return false;
    const int ch = int(e.message & 0xFF);
    if ((ch != 13 && ch != 3) || (e.modifiers & kNQPCmdKey)) return false;
    DialogRec* d = Rec(e.window);
    NQPControl* c = d ? Live(d->focus) : nullptr;
    if (!c || c->kind != kNQPPushButton || !c->active) return false;
    auto* b = qobject_cast<QAbstractButton*>(c->widget);
    if (!b || !b->isEnabled() || !b->isVisible()) return false;
    b->click();
    return true;
}

namespace {

// The key that closed a pop-up's open list. The toolkit's list chooses its
// item on Return's shortcut check and closes, and the key itself then goes
// on to the window that had the keyboard, where the pop-up would hand it to
// the dialog's default button: it ends at the pop-up.
struct
{
    int key = 0;
    quint64 time = 0;
} listClosingKey;

bool ClosesList(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

class ListKeys : public QObject
{
  protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() != QEvent::ShortcutOverride) return false;
        auto* view = qobject_cast<QWidget*>(obj);
        const auto* key = static_cast<QKeyEvent*>(ev);
        if (view && view->window()->isVisible() && ClosesList(key->key()))
            listClosingKey = {key->key(), key->timestamp()};
        return false;
    }
};

// The press of the key that just closed a list, arriving at its pop-up.
bool KeyOfClosedList(QObject* obj, const QKeyEvent* ev)
{
    if (ev->type() != QEvent::KeyPress || !qobject_cast<QComboBox*>(obj) || !listClosingKey.key) return false;
    const bool same = ev->key() == listClosingKey.key && ev->timestamp() == listClosingKey.time;
    listClosingKey = {};
    return same;
}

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
            if (KeyOfClosedList(obj, static_cast<QKeyEvent*>(ev))) return true;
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

} // namespace

QObject* Watcher()
{
    static FieldWatcher* w = new FieldWatcher;
    return w;
}

QObject* ListKeyWatcher()
{
    static ListKeys* w = new ListKeys;
    return w;
}

// ---- from the window system to the queue -----------------------------------

namespace {

// For each key, the US place its last press stands for among menu keys: a
// key that typed a letter of a layout without Latin letters (Greek "ε" at E,
// Russian "х" at "["); 0 for the others.
uint8_t menuPlace[128] = {};

// The last release of a key the toolkit took for a real one. X sends each
// repeat of a held key as a release and a press of the same time; the toolkit
// counts the pair a repeat only when the press is already read as it handles
// the release, so under load some repeats come as new presses, and a held
// command key (Ctrl+Z) would act an uneven number of times. A press of the
// same key at the same time is such a repeat: nobody types two presses in one
// millisecond. Keys made by a program carry no time and are left as they are.
struct
{
    uint32_t scan = 0;
    quint64 time = 0;
} lastRelease;

bool MissedRepeat(const QKeyEvent* ev, bool press)
{
    const uint32_t scan = ev->nativeScanCode();
    if (!scan || !ev->timestamp() || ev->isAutoRepeat()) return false;
    if (!press) {
        lastRelease = {scan, ev->timestamp()};
        return false;
    }
    const bool repeat = lastRelease.scan == scan && lastRelease.time == ev->timestamp();
    lastRelease = {};
    return repeat;
}

// Whether the layout a key was typed on gives Latin letters on the letter
// keys, read from the X server's keyboard map in the layout group the key
// was typed in. Without an X server (or beyond the two groups the server's
// core map holds) a layout counts as Latin.
bool LayoutGivesLatinLetters(const QKeyEvent* ev)
{
    if (!ev->nativeScanCode()) return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn) return true;
    // The layout group is in bits 13-14 of the event's state.
    const uint32_t group = (ev->nativeModifiers() >> 13) & 3;
    if (group > 1) return true;
    // Q to M on a US keyboard, with the signs between them.
    constexpr xcb_keycode_t first = 24, last = 58;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, first, uint8_t(last - first + 1)), nullptr);
    if (!map) return true;
    const unsigned per = map->keysyms_per_keycode, column = group * 2;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    bool latin = false;
    for (unsigned k = 0; k <= unsigned(last - first) && column < per && !latin; ++k) {
        const xcb_keysym_t s = syms[k * per + column];
        latin = (s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z');
    }
    std::free(map);
    return latin;
}

// The US place a key that typed a letter other than ASCII stands for among
// menu keys: on a layout without Latin letters the keys keep their US
// places (plain E is the Eraser under Greek); elsewhere none.
uint8_t MenuPlace(const QKeyEvent* ev, uint8_t mac)
{
    const uint8_t place = NQP_CharForMacKey(mac);
    if (place <= 0x20 || place >= 0x7F) return 0;
    return LayoutGivesLatinLetters(ev) ? 0 : place;
}

// A keypad key's character. With Num Lock off the toolkit gives it as the
// key it then is (arrows, Home, End, Page Up and Down, Delete, Insert) and it
// takes that key's code, so a field edits as with the main keys; keypad 5
// then types nothing. With Num Lock on, the sign at its place.
uint32_t KeypadCharacter(int key, uint8_t mac)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
        return NQP_ControlCodeForMacKey(NQP_MacKeyFromQtKey(key, false));
    case Qt::Key_Clear:
        return 0;
    default:
        return NQP_CharForMacKey(mac);
    }
}

} // namespace

void ContentWidget::Key(QKeyEvent* ev, bool press)
{
    if (owner && NQPI_MenuBarKey(owner->menuBar, ev, press)) return;
    const int key = ev->key();
    const bool repeat = ev->isAutoRepeat() || MissedRepeat(ev, press);
    const uint32_t scan = ev->nativeScanCode();
    const bool keypad = ev->modifiers() & Qt::KeypadModifier;
    uint8_t mac = scan ? NQP_MacKeyFromX11(scan) : uint8_t(kNQPNoKey);
    if (mac == kNQPNoKey) mac = NQP_MacKeyFromQtKey(key, keypad);
    const uint32_t physical =
        scan ? scan : (0x80000000u | uint32_t(key & 0x3FFFFFFF) | (keypad ? 0x40000000u : 0));

    // Caps Lock follows the lock state: the X11 state in a real event is
    // the state before it; a synthetic press toggles.
    if (key == Qt::Key_CapsLock) {
        if (press && !repeat) NQPI_SetCapsLock(scan ? !(ev->nativeModifiers() & 0x2) : !NQPI_CapsLock());
    } else if (scan) {
        NQPI_SetCapsLock(ev->nativeModifiers() & 0x2);
    }

    uint16_t mods = EventModifiers(ev->modifiers());
    uint16_t modBit = 0;
    switch (mac) {
    case 55:
        modBit = kNQPCmdKey;
        break;
    case 56:
        modBit = kNQPShiftKey;
        break;
    case 58:
        modBit = kNQPOptionKey;
        break;
    case 59:
        modBit = kNQPControlKey;
        break;
    default:
        break;
    }
    if (modBit || key == Qt::Key_CapsLock) {
        if (modBit) {
            if (press) {
                NQPI_KeyPressed(physical, mac);
                mods |= modBit;
            } else {
                NQPI_KeyReleased(physical, mac);
                // The same modifier may still be held on the other side.
                if (NQPI_MacKeyHeld(mac))
                    mods |= modBit;
                else
                    mods &= uint16_t(~modBit);
            }
        }
        NQPI_SetModifiers(mods);
        NQPEvent e = BaseEvent(owner, kNQPClassKeyboard, kNQPRawKeyModifiersChanged, kNQPNullEvent);
        e.modifiers = mods;
        NQP_PostEvent(e);
        return;
    }
    NQPI_SetModifiers(mods);
    if (!press && repeat) return; // X11 pairs each repeat with a release
    if (press)
        NQPI_KeyPressed(physical, mac);
    else
        NQPI_KeyReleased(physical, mac);

    uint32_t kind = press ? (repeat ? kNQPRawKeyRepeat : kNQPRawKeyDown) : kNQPRawKeyUp;
    uint16_t what = press ? (repeat ? kNQPAutoKeyEvt : kNQPKeyDownEvt) : kNQPKeyUpEvt;
    NQPEvent e = BaseEvent(owner, kNQPClassKeyboard, kind, what);
    e.modifiers = mods;
    // A key with no Mac counterpart gets the unused code 127, not the A key's 0.
    e.keyCode = mac == kNQPNoKey ? 127 : mac;

    // The character: control codes for non-printing keys (a keypad key by
    // what Num Lock makes it); under Command (where the toolkit gives control
    // characters) the key's own character, as command keys are matched by;
    // else what the toolkit typed. A dead key, or a key that types nothing,
    // has none.
    // Num Lock is the keypad's Clear by its place, but no Escape.
    uint32_t ch = mac < 128 && key != Qt::Key_NumLock ? NQP_ControlCodeForMacKey(mac) : 0;
    const bool keypadKey = mac >= 65 && mac <= 92 && mac != 71 && mac != 76;
    uint8_t place = 0;
    if (!ch) {
        const QString text = ev->text();
        const uint32_t typed = text.isEmpty() ? 0 : text.at(0).unicode();
        if (keypadKey) {
            ch = KeypadCharacter(key, mac);
        } else if (mods & kNQPCmdKey) {
            if (mac < 128) ch = CommandCharacter(ev, mac);
            if (ch >= 'a' && ch <= 'z' && (mods & (kNQPShiftKey | kNQPAlphaLock))) ch -= 32;
        } else if (typed >= 0x20 && typed != 0x7F) {
            ch = typed;
            if (press && typed >= 0x80 && mac < 128) place = MenuPlace(ev, mac);
        }
    }
    if (press && mac < 128) menuPlace[mac] = place;
    e.unicode = ch;
    e.message = (uint32_t(e.keyCode) << 8) | (ch < 0x80 ? ch : 0);
    NQP_PostEvent(e);

    // Ctrl+Q stays a key and also asks to quit, as the Quit item does; not
    // again while the program is asking its quit's questions.
    if (press && !repeat && (ch == 'q' || ch == 'Q') &&
        (mods & (kNQPCmdKey | kNQPOptionKey | kNQPControlKey)) == kNQPCmdKey && !NQP_AnsweringQuit())
        NQPI_PostQuitEvent();
}

// The character of a key pressed with Command: a Latin letter the layout
// puts on the key, as desktop programs match their shortcuts (the toolkit
// gives a letter of another Latin group of the keymap where the current one
// has none). By the key's place on a US keyboard: the digit row, whatever
// sign the layout gives there with or without Shift (French gives "&"
// unshifted, German "§" over 3), so that Shift alone tells Ctrl+4 from
// Ctrl+Shift+4; the letter keys of a layout without Latin letters (Greek
// gives ";" at Q), and keys that have no letter or sign of ASCII (Cyrillic,
// accented letters). A dead key is the sign of its US place too (the German
// circumflex stands where "`" does, and types no "`" of its own).
uint32_t ContentWidget::CommandCharacter(const QKeyEvent* ev, uint8_t mac)
{
    const int key = ev->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return uint32_t('a' + (key - Qt::Key_A));
    const uint32_t place = NQP_CharForMacKey(mac);
    if (place >= '0' && place <= '9') return place;
    if (key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay)
        return place > 0x20 && place < 0x7F ? place : 0;
    // Beyond Unicode the toolkit names keys that type nothing.
    if (key <= 0 || key >= 0x01000000) return 0;
    if (place >= 'a' && place <= 'z' && !LayoutGivesLatinLetters(ev)) return place;
    if (key > 0x20 && key < 0x7F) return uint32_t(key);
    return place;
}

unsigned char NQPI_MenuCharacter(unsigned char character, uint8_t keyCode)
{
    if ((keyCode >= 82 && keyCode <= 89) || keyCode == 91 || keyCode == 92) return NQP_CharForMacKey(keyCode);
    if ((character == 0 || character >= 0x80) && keyCode < 128 && menuPlace[keyCode])
        return menuPlace[keyCode];
    return character;
}

unsigned char NQPI_MenuPlaceOfSign(unsigned char character, uint16_t modifiers, uint8_t keyCode)
{
    // The signs a US keyboard types only with Shift: with Command and no
    // Shift no key of a US keyboard gives them.
    constexpr std::string_view kShiftedSigns = "~!@#$%^&*()_+{}|:\"<>?";
    if ((modifiers & (kNQPCmdKey | kNQPShiftKey)) != kNQPCmdKey || character == 0 ||
        kShiftedSigns.find(char(character)) == std::string_view::npos)
        return 0;
    const unsigned char place = NQP_CharForMacKey(keyCode);
    const bool sign = place > 0x20 && place < 0x7F && !std::isalnum(place);
    return sign && place != character ? place : 0;
}
