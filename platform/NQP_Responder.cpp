// The scripted dialog responder of tests: records each dialog shown and
// answers it with the next queued response.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_DialogInternal.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

// ---- responder ---------------------------------------------------------------

Responder& R()
{
    // Built on the first call, so code that runs during static initialisation can already use it.
    // Queue, records, failure hook and on switch all live in this one object.
    static Responder r;
    return r;
}

namespace {

// Walks the tree depth first, each control before its children, so texts come out in tree order.
// The title of `c` itself is not taken, and `out` is appended to, not cleared.
void CollectTexts(NQPControl* c, std::vector<std::string>& out)
{
    for (NQPControl* k : c->children) {
        if (k->kind == kNQPStaticText) out.push_back(k->title);
        CollectTexts(k, out);
    }
}

} // namespace

// Takes a snapshot by value: what the dialog does afterwards, such as a changed title or size,
// does not reach the record.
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
    // Of these checks ReportClipped turns two, `clipped` and `cutTitle`, into failures; the others
    // are just kept in the record for a test to look at.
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
    // With no hook set nothing is reported, but the findings are still in the record.
    if (!R().failure) return;
    if (!rec.cutTitle.empty()) {
        const std::string msg =
            "dialog \"" + rec.name + "\" is titled by a phrase cut short: " + rec.cutTitle;
        R().failure(msg.c_str());
    }
    // A dialog with both a cut title and clipped texts calls the hook twice. Just the first
    // clipped text is quoted; the whole list stays in the record.
    if (rec.clipped.empty()) return;
    const std::string msg = "dialog \"" + rec.name + "\" does not show its text whole: " + rec.clipped[0];
    R().failure(msg.c_str());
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
    // Responses are used in the order queued: the choosers below look at the front alone and erase
    // it once it fits.
    R().queue.push_back(response);
}
void NQP_ResponderClear()
{
    // Drops unused responses along with the records; the on switch, the failure hook and any held
    // modifiers stay as they were.
    R().queue.clear();
    R().records.clear();
}
int NQP_ResponderPending()
{
    return int(R().queue.size());
}
const std::vector<NQPDialogRecord>& NQP_ResponderRecords()
{
    // This is the live vector, not a copy: the next dialog recorded may move its elements, so a
    // reference to one record must not be kept across further dialogs.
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
    // A non-zero command decides alone, even when `text` is also set. Callers whose `text` or `id`
    // means something else must blank that field before matching.
    if (a.command) return k->command == a.command;
    // Static texts are passed over, so a label with the same words as a button does not catch the
    // press meant for the button.
    if (!a.text.empty()) return k->kind != kNQPStaticText && k->title == a.text;
    return k->signature == a.signature && k->id == a.id;
}

} // namespace

// Depth first, a parent tested before its children, and the first match wins when several fit. The
// starting control itself is not tested; null means no match, which Perform treats as nothing to
// do.
NQPControl* FindControl(NQPControl* c, const NQPResponse& a)
{
    for (NQPControl* k : c->children) {
        if (Matches(k, a)) return k;
        if (NQPControl* f = FindControl(k, a)) return f;
    }
    return nullptr;
}

namespace {

// Keys go to the focused control's widget, or to the dialog's content when nothing with a widget
// has the focus. The result can be null, so callers test it.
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
    // The press was handled before sendEvent returned and may have moved the focus, as Tab does,
    // or removed the widget. The target is therefore looked up again, and the release goes to
    // whatever has the focus now.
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

// False means either no scripted choice or a scripted cancel (an empty text); `unanswered` in the
// record tells them apart. `path` is written on success alone.
bool NQPI_ResponderChoose(const NQPDialogRecord& record, std::string* path)
{
    Responder& r = R();
    NQPDialogRecord rec = record;
    // A response of another kind at the front counts as none and stays queued for the dialog it
    // was meant for.
    if (r.queue.empty() || r.queue.front().kind != kNQPRespondChoose) {
        rec.unanswered = true;
        r.records.push_back(rec);
        const std::string msg = "file dialog \"" + rec.name + "\" opened with no scripted choice";
        if (r.failure) r.failure(msg.c_str());
        return false;
    }
    // Copied out first, because the erase destroys the response that holds the text.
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
    // Enter (key 13) also answers a chooser, by accepting the item already selected in it.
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
    // Folder "/a" with selection "b.txt" gives "/a/b.txt". With nothing selected the text stays
    // empty, and Enter then ends as a cancel below.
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
    // The number is handed on unchecked, and the call returns true whatever it is.
    if (item) *item = r.queue.front().item;
    r.queue.erase(r.queue.begin());
    r.records.push_back(rec);
    return true;
}

namespace {

// One record per dialog shown, written when its first action runs.
void RecordOnce(DialogRec* d)
{
    // `record` is the dialog's index in the records, negative until its first action.
    if (d->record >= 0) return;
    // The size before the push is the index the new record is about to get.
    d->record = int(R().records.size());
    R().records.push_back(MakeRecord(d));
    ReportClipped(R().records.back());
}

// Follows Qt's macOS convention, where ControlModifier stands for the Command key and MetaModifier
// for the Control key. Command with Shift thus gives ControlModifier | ShiftModifier.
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

// The response's (h, v) is in the content's coordinates, whichever widget receives the event.
void SendMouse(DialogRec* d, const NQPResponse& a)
{
    QWidget* content = d->content;
    if (!content) return;
    // A press lands on the control under the point, as a person's click does;
    // what the control does not take goes on to the window.
    QWidget* w = content;
    if (a.kind == kNQPRespondMouseDown) {
        // Null when the point lies on bare content, which then takes the press itself.
        QWidget* child = content->childAt(QPoint(a.h, a.v));
        mouseGrabber = child ? child : content;
    }
    // The grabber may have been deleted since the press (the QPointer is then null) or belong to
    // another dialog; in both cases the event falls back to the content.
    if (mouseGrabber && (mouseGrabber == content || content->isAncestorOf(mouseGrabber))) w = mouseGrabber;
    // Cleared after `w` was chosen, so this release still reaches the pressed widget and later
    // moves do not.
    if (a.kind == kNQPRespondMouseUp) mouseGrabber = nullptr;
    // For a child at (20, 30) in the content, a press at (25, 40) arrives as (5, 10).
    const QPointF local(w->mapFrom(content, QPoint(a.h, a.v)));
    const QPointF global(content->mapToGlobal(QPoint(a.h, a.v)));
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    // In Qt `button` is the one that caused the event and `buttons` those down after it: a drag
    // has none and left, a press left and left, a release left and none.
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

// `mods` is the whole set to be held from now on, not a change to it. From Shift held to Command
// and Option, it sends Command down, Shift up, Option down; 0 lets go of all four keys.
void HoldModifiers(DialogRec* d, uint16_t mods)
{
    static const std::pair<uint16_t, int> keys[] = {{kNQPCmdKey, Qt::Key_Control},
                                                    {kNQPShiftKey, Qt::Key_Shift},
                                                    {kNQPOptionKey, Qt::Key_Alt},
                                                    {kNQPControlKey, Qt::Key_Meta}};
    for (const auto& [bit, key] : keys) {
        const bool was = heldModifiers & bit, now = mods & bit;
        if (was == now) continue;
        // Updated before the event is built, so a key's press already carries its own modifier and
        // its release no longer does.
        heldModifiers = uint16_t(now ? heldModifiers | bit : heldModifiers & ~bit);
        QWidget* w = d->content;
        if (!w) continue;
        QKeyEvent ev(now ? QEvent::KeyPress : QEvent::KeyRelease, key, QtModifiers(heldModifiers));
        QCoreApplication::sendEvent(w, &ev);
    }
}

} // namespace

// Carries out one response on an open dialog. Actions run the dialog's own handlers, which may
// close it, so loops look the window up again before touching `d`.
void Perform(NQPWindow* window, const NQPResponse& a)
{
    DialogRec* d = Rec(window);
    if (!d) return;
    // Done before the action, so the record shows the dialog as it opened and not as the response
    // left it.
    RecordOnce(d);
    switch (a.kind) {
    case kNQPRespondType: {
        const QString text = QString::fromUtf8(a.text.c_str());
        for (QChar ch : text) {
            // The previous character may have closed the dialog; the rest of the text is then
            // dropped.
            if (!Rec(window)) return;
            // One press and release per UTF-16 unit. 'a' is sent with character code 97, 'é' with
            // code 0 and its Unicode value 0xE9.
            SendKey(d, ch.unicode() < 0x80 ? ch.unicode() : 0, ch.unicode(), a.modifiers);
            std::vector<NQPEvent> kept;
            // The queue is worked off after each character, so the dialog has dealt with one
            // before the next arrives. Events handed back in `kept` are posted again afterwards,
            // in their order.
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
        // Goes in at the cursor in place of any selection, without key events. When the focus is
        // not on a text field nothing happens.
        if (QLineEdit* e = FieldWidget(d->focus)) e->insert(QString::fromUtf8(a.text.c_str()));
        break;
    case kNQPRespondSetText: {
        NQPResponse byID = a;
        // Here `text` is the new content; left in place, Matches would search for a control with
        // that title.
        byID.text.clear();
        if (NQPControl* c = FindControl(d->root, byID)) NQP_SetControlText(c, a.text.c_str());
        break;
    }
    case kNQPRespondToggle:
    case kNQPRespondPress:
        if (NQPControl* c = FindControl(d->root, a)) {
            // click() does nothing on a disabled button, so no test is needed here as there is for
            // the other kinds.
            if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data()))
                b->click();
            else if (auto* g = qobject_cast<QGroupBox*>(c->widget.data());
                     g && g->isCheckable() && g->isEnabled()) {
                // Changing the check from code does not count as a click in Qt, so the value is
                // stored and the hit made by hand, in that order, for the handler to read the new
                // state.
                g->setChecked(!g->isChecked());
                c->value = g->isChecked();
                Hit(c, 11);
            } else if (auto* t = qobject_cast<QTabBar*>(c->widget.data()); t && t->isEnabled()) {
                // Tabs count from 1, given in `item` or else in `id`: 3 becomes index 2. With
                // neither given the current tab is clicked again.
                const int tab = a.item > 0 ? a.item : a.id;
                const int index = tab > 0 ? tab - 1 : t->currentIndex();
                // As a click: a disabled tab takes none.
                if (t->isTabEnabled(index)) emit t->tabBarClicked(index);
            } else if (c->active && NQP_IsControlShown(c)) {
                // Reached by controls whose widget is none of the kinds above, or that have no
                // widget.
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
            // Items count from 1: item 1 is row 0, and item 0 becomes -1, which is refused below.
            const int i = a.item - 1;
            auto* model = qobject_cast<QStandardItemModel*>(box->model());
            const QStandardItem* item = model ? model->item(i) : nullptr;
            if (i < 0 || i >= box->count() || (item && !item->isEnabled())) break;
            // Setting the index from code does not emit `activated`, which Qt keeps for a person's
            // choice, so it is emitted separately, also when the item was already current.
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
        // Rec is tested before `d->quit`, since `d` must not be read once the window is gone.
        while (clock.elapsed() < a.milliseconds && Rec(window) && !d->quit) {
            // The timer has no handler; its timeout just wakes the blocking call below so that the
            // wait can end. With 150 of 200 ms gone it is set to 50, and never below 1.
            wake.start(std::max<int>(1, int(a.milliseconds - clock.elapsed())));
            NQPI_ProcessEvents(true);
        }
        break;
    }
    case kNQPRespondGrab:
        if (d->content) {
            // Pending events run first, so the picture shows their effects.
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
        // `id` carries the row here, so it is blanked before matching; otherwise it would be
        // compared with the control's own id.
        byCommand.id = 0;
        NQPControl* c = FindControl(d->root, byCommand);
        auto* l = c ? qobject_cast<QListWidget*>(c->widget.data()) : nullptr;
        // A row past the end is ignored. Row 1 is index 0, while row 0 becomes -1, which leaves no
        // current row and gets no double-click.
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
        // `id` names the arrow's part here, so as with list rows it must not take part in finding
        // the control.
        byCommand.id = 0;
        NQPControl* c = FindControl(d->root, byCommand);
        if (c && c->kind == kNQPLittleArrows && c->active && NQP_IsControlShown(c) &&
            (a.id == kNQPArrowUpPart || a.id == kNQPArrowDownPart))
            Hit(c, int16_t(a.id));
        break;
    }
    }
}
