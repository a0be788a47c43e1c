// Controls: their tree, values, titles, texts and items, and clicks in a
// dialog that hit a well or a pane.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <functional>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_DialogInternal.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

// ---- controls ------------------------------------------------------------------

namespace {

// Answers null for a null control, another kind or a widget that is gone, so callers can pass the
// result of Live straight in. The kind is tested as well as the class because icon controls,
// pictures and image wells are QLabels too.
QLabel* StaticTextLabel(const NQPControl* c)
{
    return c && c->kind == kNQPStaticText ? qobject_cast<QLabel*>(c->widget.data()) : nullptr;
}

int LabelSpare(const QLabel* l)
{
    // The width a label uses up beside its text. ShowLabelText takes it off the control's width
    // and NQP_ControlTextWidth adds it back on, so both must count the same margins: with contents
    // margins of 1 and 1 and a margin of 3 it is 1 + 1 + 6 = 8.
    const QMargins m = l->contentsMargins();
    return m.left() + m.right() + 2 * l->margin();
}

// A static text's text as its label shows it: whole, or kept to one line
// with its middle elided.
void ShowLabelText(NQPControl* c, QLabel* l)
{
    // The record keeps the whole title and the widget alone gets the shortened one, so
    // NQP_ControlTitle still answers in full and a later change of width can elide afresh.
    const QString whole = QString::fromUtf8(c->title.c_str());
    if (!c->elided) {
        l->setText(whole);
        return;
    }
    // A control from 10 to 110 with 8 spare has 92 pixels for its text. A control narrower than
    // its margins gives a negative room, which is raised to 0 below.
    const int room = c->rect.right - c->rect.left - LabelSpare(l);
    const QString shown = QFontMetrics(l->font()).elidedText(whole, Qt::ElideMiddle, std::max(0, room));
    l->setText(shown);
    // Setting an empty tip when the text fits matters as much as setting the whole one: it removes
    // the tip left from a time when the text was cut.
    l->setToolTip(shown == whole ? QString() : whole);
}

// A push button's title, its end elided when it is wider than the button's
// room with a little air; the whole title then as its tool tip.
void ShowButtonText(NQPControl* c, QAbstractButton* b)
{
    const QString whole = QString::fromUtf8(c->title.c_str());
    if (!c->elided) {
        b->setText(whole);
        return;
    }
    // The style is asked how much of the button its frame leaves for contents, so the answer
    // follows the style in use. The rectangle starts at 0, 0 because the width alone is used, and
    // is at least 1 by 1.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.rect = QRect(0, 0, std::max(1, b->width()), std::max(1, b->height()));
    // With 90 pixels of contents the title gets 78; anything longer ends in an ellipsis.
    const int room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width() - 12;
    const QString shown = QFontMetrics(b->font()).elidedText(whole, Qt::ElideRight, std::max(0, room));
    b->setText(shown);
    b->setToolTip(shown == whole ? QString() : whole);
}

} // namespace

// Builds the record, its event target and its entries in the indexes first, then the widget, its
// signals and its value. The later steps look the control up through those entries, so the order
// matters. Answers null when the window has no dialog record or no content widget.
NQPControl* NQP_NewControl(NQPWindow* window, NQPControl* parent, uint32_t kind, NQPRect rect,
                           const char* title, int32_t value, int32_t minimum, int32_t maximum)
{
    DialogRec* d = Rec(window);
    if (!d || !d->content) return nullptr;
    // A parent that is null, disposed or in another window is replaced by this window's root, so
    // the new control has a parent in its own tree.
    if (!Live(parent) || parent->window != window) parent = d->root;
    auto* c = new NQPControl;
    // Signal handlers and control events carry this number instead of the pointer, and look the
    // control up again when they run.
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
    // The widget's parent is the dialog's content, not the parent control's widget. Widgets of
    // nested controls are therefore siblings sharing one coordinate system, and hiding, moving or
    // deleting one does nothing to its children's; UpdateShown and NQP_DisposeControl walk the
    // tree for that reason.
    c->widget = MakeWidget(c, d->content, QString::fromUtf8(c->title.c_str()));
    if (kind == kNQPRadioGroup) {
        // Qt makes ungrouped radio buttons exclusive by their parent widget, which here is the
        // same for the whole dialog. A button group for each radio group keeps a choice in one
        // from clearing another. It belongs to the group's widget and is deleted with it.
        c->group = new QButtonGroup(c->widget);
        c->group->setExclusive(true);
    }
    if (kind == kNQPRadioButton && parent->kind == kNQPRadioGroup && parent->group)
        parent->group->addButton(static_cast<QAbstractButton*>(c->widget.data()));
    // MakeWidget creates line edits without their title, so their first text is put in here.
    if (kind == kNQPEditText || kind == kNQPPasswordText)
        static_cast<QLineEdit*>(c->widget.data())->setText(QString::fromUtf8(c->title.c_str()));
    // Connecting before the value is set sends no hit, since SyncWidgetValue blocks the widget's
    // signals while it writes.
    ConnectSignals(c);
    SyncWidgetValue(c);
    // A radio button made already on takes over its group. The group's value is the button's place
    // among the radio buttons, counted from 1 and passing over other kinds: if the third is made
    // with value 1, the group becomes 3 and the sync turns the first two off.
    if (kind == kNQPRadioButton && parent->kind == kNQPRadioGroup && value) {
        int index = 0;
        for (NQPControl* k : parent->children)
            if (k->kind == kNQPRadioButton) {
                ++index;
                if (k == c) parent->value = index;
            }
        SyncWidgetValue(parent);
    }
    // Qt leaves a widget added to a window already on screen hidden until it is shown. This shows
    // it, unless the control or one of its ancestors is marked invisible.
    UpdateShown(c);
    return c;
}

// Removes the control with everything below it. The root stays for as long as its dialog does, so
// a call on it does nothing.
void NQP_DisposeControl(NQPControl* control)
{
    NQPControl* c = Live(control);
    if (!c || c->kind == kNQPRootControl) return;
    if (DialogRec* d = Rec(c->window)) {
        // Looks for the focused control anywhere in the subtree, so that the focus is given up
        // while that control still exists and the dialog is not left pointing at a destroyed
        // record.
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
        // A control can be disposed by the handler of its own hit, while its widget is still
        // emitting the signal that led there. Deleting it at once would pull it from under that
        // call, so deletion waits for the event loop and hiding takes it off the screen meanwhile.
        if (x->widget) x->widget->deleteLater(), x->widget->hide();
    };
    dropWidgets(c);
    auto& sib = c->parent->children;
    // The parent must forget the control before its record is destroyed, or walks such as
    // UpdateShown would follow a dangling pointer.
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
    // The message of a control event is the control's number. In other classes of event it means
    // something else, so the class is tested before the lookup.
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
    // Kinds meant to hold others answer 0 when empty, while the rest answer -1 to say they hold
    // none. An empty group box gives 0 and a plain push button -1, but a push button that was made
    // the parent of one control gives 1.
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
    // Indexes count from 1 in the order the controls were made; 0 or anything past the last
    // answers null.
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

void NQP_SetFieldKeptByButtons(NQPControl* control, bool flag)
{
    if (NQPControl* c = Live(control)) c->keptByButtons = flag;
}
bool NQP_IsFieldKeptByButtons(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && c->keptByButtons;
}

int32_t NQP_ControlValue(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    if (!c) return 0;
    // The slider itself is asked because it holds its value inside its range while the record may
    // not. With a value of 80, lowering the maximum from 100 to 50 leaves 80 in the record, but
    // the slider stands at 50 and that is the answer.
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

// Changes the value without sending a hit, because SyncWidgetValue blocks signals. In a list box
// of five rows 9 becomes 5, and 0 selects nothing. A range whose maximum is below its minimum is
// not applied.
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
    // Turning a radio button on is the group's affair: the group's value becomes the button's
    // place, and syncing the group clears the other buttons' values and widgets. Setting a group's
    // own value reaches its buttons through the same sync.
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
// The record's value is left alone here, so limits may be changed one after the other in either
// order. If the minimum passes the maximum for a moment, say 10 over 5, SyncWidgetValue gives
// sliders and progress bars the range 10 to 10.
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

void NQP_SetControlAccessibleName(NQPControl* control, const char* utf8)
{
    NQPControl* c = Live(control);
    const QString name = QString::fromUtf8(utf8 ? utf8 : "");
    // The toolkit tells readers of each setting, the same name too.
    if (c && c->widget && c->widget->accessibleName() != name) c->widget->setAccessibleName(name);
}

void NQP_SetControlAccessibleDescription(NQPControl* control, const char* utf8)
{
    NQPControl* c = Live(control);
    const QString words = QString::fromUtf8(utf8 ? utf8 : "");
    if (c && c->widget && c->widget->accessibleDescription() != words)
        c->widget->setAccessibleDescription(words);
}

void NQP_SetControlTitle(NQPControl* control, const char* utf8)
{
    NQPControl* c = Live(control);
    if (!c) return;
    // The record takes the title whatever the kind. Kinds that match no branch below, such as
    // pop-ups, lists, sliders and tabs, change nothing on screen.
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
        // Qt puts the cursor back at the start and drops the undo history when plain text is set
        // this way.
        p->setPlainText(t);
    } else if (QTextEdit* r = RichWidget(c)) {
        // Even a rich text view takes the title as plain characters, so a tag in it appears as
        // typed.
        r->setPlainText(t);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w))
        ShowButtonText(c, b);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(t);
    else if (QLabel* l = StaticTextLabel(c))
        ShowLabelText(c, l);
}

// The width a static text needs to show the given text without wrapping, with the label's margins
// included so that it can serve as the width of the control. Answers 0 for other kinds and for
// null text.
int NQP_ControlTextWidth(const NQPControl* control, const char* utf8)
{
    const QLabel* l = StaticTextLabel(Live(control));
    if (!l || !utf8) return 0;
    // The huge rectangle keeps lines from being limited by width, and a quarter of INT_MAX leaves
    // room for sums on its edges without overflow. Line breaks still count, so the widest line
    // decides.
    const QRect r = QFontMetrics(l->font()).boundingRect(QRect(0, 0, INT_MAX / 4, INT_MAX / 4),
                                                         int(l->alignment()), QString::fromUtf8(utf8));
    return r.width() + LabelSpare(l);
}

// Works on buttons and static texts; other kinds are left as they are.
void NQP_SetControlTextElided(NQPControl* control, bool elided)
{
    NQPControl* c = Live(control);
    if (auto* b = c ? qobject_cast<QAbstractButton*>(c->widget.data()) : nullptr) {
        if (c->elided == elided) return;
        c->elided = elided;
        // Cleared first because ShowButtonText returns before it touches the tip when eliding is
        // off, and the old tip would stay.
        b->setToolTip(QString());
        ShowButtonText(c, b);
        return;
    }
    QLabel* l = StaticTextLabel(c);
    // A label was found, so the control is known not to be null and can be read without another
    // test.
    if (!l || c->elided == elided) return;
    c->elided = elided;
    // An elided text is measured for one line, so wrapping must be off for it to be drawn as
    // measured.
    l->setWordWrap(!elided);
    l->setToolTip(QString());
    ShowLabelText(c, l);
}

std::string NQP_ControlTitle(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    if (!c) return std::string();
    // Fields and text views are read from their widgets, which hold what the user typed; the
    // record holds the title last set. Other kinds answer from the record, so an elided title
    // comes back whole.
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
    // A length of 0 or less returns the field to the limit MakeWidget gave it. Qt cuts text
    // already in the field down to a shorter limit.
    if (QLineEdit* e = FieldWidget(Live(control))) e->setMaxLength(length > 0 ? length : 32767);
}

// Positions count the characters of the QString, not UTF-8 bytes, and are pulled into the text. In
// a text of 10, 3 to 99 selects 3 to 10, while 4 to 2 becomes a bare insertion point at 4.
void NQP_SelectControlText(NQPControl* control, int start, int end)
{
    NQPControl* c = Live(control);
    if (QTextDocument* d = TextDocument(c)) {
        const int n = d->characterCount() - 1; // less the closing paragraph mark
        QTextCursor cursor = TextCursor(c);
        cursor.setPosition(std::clamp(start, 0, n));
        // Moving with the anchor kept stretches the selection from the start set just before. The
        // cursor is a local value, so nothing shows until SetTextCursor hands it back.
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

// Answers the two ends of the selection, equal when there is just an insertion point, and 0 and 0
// for a control without editable text. Either pointer may be null.
void NQP_GetControlSelection(const NQPControl* control, int* start, int* end)
{
    QLineEdit* e = FieldWidget(Live(control));
    int s = 0, t = 0;
    if (TextDocument(Live(control))) {
        const QTextCursor cursor = TextCursor(Live(control));
        s = cursor.selectionStart();
        t = cursor.selectionEnd();
    } else if (e) {
        // QLineEdit gives -1 as the start when nothing is selected, so the cursor position is used
        // then. With "lo" selected in "hello" the answer is 3 and 5.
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
    // Acts on this control's own widget. The setting is not handed down to children here, unlike
    // visibility, which UpdateShown carries through the subtree.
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
    // This is the control's own wish, and children keep theirs. Hiding a pane hides what it holds,
    // and showing it again brings back just those children that were not hidden themselves.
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
    // Shown means that the control and each ancestor up to the root are visible, whereas
    // NQP_IsControlVisible asks about the control's own flag.
    for (const NQPControl* c = Live(control); c; c = c->parent)
        if (!c->visible) return false;
    // The loop also ends at once for a control that is not live, so that case has to be told apart
    // here.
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
    // Recorded first, since ApplyIcon and ShowLabelText take their sizes from the record. Children
    // are not moved along: their rectangles are measured from the content, not from this control.
    c->rect = rect;
    if (c->widget) c->widget->setGeometry(ToQRect(rect));
    if (c->icon) ApplyIcon(c);
    if (QLabel* l = StaticTextLabel(c); l && c->elided) ShowLabelText(c, l);
}

void NQP_DrawControl(NQPControl* control)
{
    NQPControl* c = Live(control);
    // Asks Qt for a repaint, which comes later through the event loop and not before this returns.
    if (c && c->widget) c->widget->update();
}

void NQP_SetControlDefault(NQPControl* control, bool flag)
{
    NQPControl* c = Live(control);
    if (!c) return;
    // Other controls marked as default keep their flag; a caller moving the default must clear the
    // old one.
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
    // The value and limits stay in the record while the bar runs without an end, so clearing the
    // flag brings the bar back to where it stood.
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
    // A size of 0 or less keeps the present one. The face is a set of bits, 1 bold, 2 italic and 4
    // underlined, so 5 is bold and underlined, and a bit that is absent turns its style off.
    if (size > 0) f.setPixelSize(size);
    f.setBold(face & 1);
    f.setItalic(face & 2);
    f.setUnderline(face & 4);
    w->setFont(f);
    c->justification = justification;
    // A bevel button with a layout reads the justification as it paints, so it has to be drawn
    // again.
    if (c->laidOut) w->update();
    Qt::Alignment a = justification == 1    ? Qt::AlignHCenter
                      : justification == -1 ? Qt::AlignRight
                                            : Qt::AlignLeft;
    // Labels are aligned before justified text is considered: a justification of 2 leaves them
    // flush left, and just fields and text views get the justified setting.
    if (auto* l = qobject_cast<QLabel*>(w)) l->setAlignment(a | Qt::AlignTop);
    if (justification == 2) a = Qt::AlignJustify;
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setAlignment(a | Qt::AlignVCenter);
    if (QTextDocument* d = TextDocument(c)) {
        QTextOption option = d->defaultTextOption();
        option.setAlignment(a);
        d->setDefaultTextOption(option);
    }
    // Null leaves the present colours alone. The low three bytes are red, green and blue, and the
    // colour goes to three roles because labels, buttons and text fields each draw with a
    // different one.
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
    // Qt makes the first item of an empty pop-up or tab bar current by itself, and the signal from
    // a tab bar would pass for a click on the tab.
    const QSignalBlocker block(c->widget);
    if (auto* b = qobject_cast<QComboBox*>(c->widget.data()))
        b->addItem(t);
    else if (auto* l = qobject_cast<QListWidget*>(c->widget.data()))
        l->addItem(t);
    else if (auto* t2 = qobject_cast<QTabBar*>(c->widget.data()))
        t2->addTab(t);
    // Puts the widget back on the recorded value after Qt's own choice. It also lets a value wait
    // for its item: a pop-up made with value 3 shows that choice once the third item is appended.
    SyncWidgetValue(c);
}

int NQP_CountControlItems(const NQPControl* control)
{
    NQPControl* c = Live(control);
    // A pop-up fed by a menu may be out of date, so it takes the menu's items first; counting can
    // therefore refill the widget.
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
    // A list answers a null item for a row it lacks, which must be tested, while pop-ups and tab
    // bars answer an empty text by themselves.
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
    // Keeps the value on the same row as rows close up: with row 4 selected, removing row 2 makes
    // it 3, removing row 4 makes it 0, and removing row 5 changes nothing.
    if (c->value == index)
        c->value = 0;
    else if (c->value > index)
        --c->value;
    // Taking an item out of the list hands over its ownership, so it is deleted here. Qt may pick
    // a new current row meanwhile, which the sync then overrides.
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
    // Signals are not blocked here. Disabling the current tab makes Qt move to another enabled
    // one, and the handler for that change records the new value and sends a hit.
    t->setTabEnabled(index - 1, enabled);
}

bool NQP_IsControlItemEnabled(const NQPControl* control, int index)
{
    const NQPControl* c = Live(control);
    auto* t = c ? qobject_cast<QTabBar*>(c->widget.data()) : nullptr;
    return t && index >= 1 && index <= t->count() && t->isTabEnabled(index - 1);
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
    // The serial identifies the menu from now on: when it no longer matches, the menu was disposed
    // and its pointer must not be used.
    c->menuSerial = NQPI_MenuSerial(menu);
    // The generation is one count for all menus, so a value left from an earlier menu could make
    // SyncPopupMenu take the new one's items as already read.
    c->menuGeneration = 0;
    // A serial of 0 means there is no menu to follow, and the pop-up is emptied. A menu disposed
    // later is treated differently: its items stay.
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
    // Nothing is read from the control after the send, as a handler may have disposed it.
    return NQP_SendEvent(c->target, &e);
}

namespace {

// The last-made shown, active control under a window-local point that takes
// clicks as hits: an image well, or a user pane that has a command.
NQPControl* ClickTarget(NQPControl* c, NQPPoint p)
{
    // Going backwards tries the control made last first, which is the one lying on top where two
    // overlap.
    for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) {
        NQPControl* k = *it;
        // A hidden or inactive control takes its whole subtree out of the search.
        if (!NQP_IsControlShown(k) || !k->active) continue;
        // Children come before their parent, and are tried even when the point lies outside the
        // parent's rectangle.
        if (NQPControl* inner = ClickTarget(k, p)) return inner;
        const bool takes = k->kind == kNQPImageWell || (k->kind == kNQPUserPane && k->command != 0);
        // Left and top edges belong to the control, right and bottom do not: one from 10 to 20
        // takes 10 to 19, so neighbours sharing an edge never both claim a point.
        if (takes && p.h >= k->rect.left && p.h < k->rect.right && p.v >= k->rect.top && p.v < k->rect.bottom)
            return k;
    }
    return nullptr;
}

} // namespace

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
    // The place and modifiers of the press go along, so a handler can tell where in the well or
    // pane it fell.
    hit.where = e->where;
    hit.local = e->local;
    hit.modifiers = e->modifiers;
    // The answer to the hit is not looked at: once a target was found the press counts as taken,
    // whether or not a handler dealt with the hit.
    NQP_SendEvent(c->target, &hit);
    return 0;
}

bool NQP_DrawFocusRing(NQPWindow* window, NQPRect rect)
{
    DialogRec* d = Rec(window);
    QWidget* w = drawingWidget;
    // Qt allows painting on a widget during its paint event, and drawingWidget is set just while
    // an image well sends its draw event. The well must also lie directly in this window's
    // content, because its position is used below to turn the rectangle into its own coordinates:
    // a left edge of 120 on a well at 100 becomes 20.
    if (!d || !w || !d->content || w->parentWidget() != d->content.data()) return false;
    // The style's focus colour as a plain frame: the style's own primitive
    // tints what it encloses, which would change the well's picture.
    const QRect r = ToQRect(rect).translated(-w->pos());
    QPainter painter(w);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(w->palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // A pen 2 wide covers one pixel to each side of its line, so the frame is drawn one pixel in:
    // for a width of 40 the line runs from 1 to 39 and the stroke fills 0 to 40, none of it cut
    // off at the edge.
    painter.drawRect(r.adjusted(1, 1, -1, -1));
    // Counts rings that were drawn; calls refused above leave the count alone.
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
