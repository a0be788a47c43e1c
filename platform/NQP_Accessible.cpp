// The windows as a screen reader hears them. The toolkit hears a plain widget
// as a "filler": a window's frame is heard here as a frame, a dialog or an
// alert by what it is, a level window's content as a canvas named by its
// window and its status strip as a status bar, and a palette's content as a panel whose drawn parts are
// children of their own that can be pressed.
#include "NQP_Accessible.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Internal.h"
#include "NQP_WindowWidgets.h"

namespace {

// The drawn parts a window publishes, and the ids of their faces (0: none
// made yet), by window.
struct Published
{
    std::vector<NQPAccessiblePart> parts;
    std::vector<unsigned> faces;
};
std::map<const NQPWindow*, Published> published;

const std::vector<NQPAccessiblePart>& PartsOf(const NQPWindow* w)
{
    static const std::vector<NQPAccessiblePart> none;
    const auto at = published.find(w);
    return at == published.end() ? none : at->second.parts;
}

// A level window's content: a window with the menus that is no palette.
bool IsDocumentView(const NQPWindow* w)
{
    return w && w->menuBar && !(w->flags & kNQPWindowFloating);
}

class FrameFace : public QAccessibleWidget
{
  public:
    explicit FrameFace(FrameWidget* frame) : QAccessibleWidget(frame, QAccessible::Window), frame(frame) {}
    QAccessible::Role role() const override
    {
        const NQPWindow* w = Live(frame->owner);
        if (w && NQP_IsAlertWindow(w)) return QAccessible::AlertMessage;
        if (w && NQP_IsDialogWindow(w)) return QAccessible::Dialog;
        return QAccessible::Window;
    }

  private:
    FrameWidget* frame;
};

class PartFace;

class ContentFace : public QAccessibleWidget
{
  public:
    explicit ContentFace(ContentWidget* content)
        : QAccessibleWidget(content, QAccessible::Client), content(content)
    {
    }
    NQPWindow* Owner() const { return Live(content->owner); }
    QAccessible::Role role() const override
    {
        const NQPWindow* w = Owner();
        if (IsDocumentView(w)) return QAccessible::Canvas;
        if (w && !PartsOf(w).empty()) return QAccessible::Pane;
        // A drawn picture given a name of its own (the Overview).
        if (w && !content->accessibleName().isEmpty()) return QAccessible::Canvas;
        return QAccessible::Client;
    }
    QString text(QAccessible::Text t) const override
    {
        // A level window's view is named by its level, which titles the window.
        const NQPWindow* w = Owner();
        if (t == QAccessible::Name && IsDocumentView(w) && content->accessibleName().isEmpty())
            return w->frame->windowTitle().trimmed();
        return QAccessibleWidget::text(t);
    }
    int PartCount() const
    {
        const NQPWindow* w = Owner();
        return w ? int(PartsOf(w).size()) : 0;
    }
    int childCount() const override { return QAccessibleWidget::childCount() + PartCount(); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

  private:
    ContentWidget* content;
};

class PartFace : public QAccessibleInterface,
                 public QAccessibleActionInterface,
                 public QAccessibleTextInterface
{
  public:
    PartFace(NQPWindow* w, int index) : owner(w), index(index) {}
    const NQPAccessiblePart* Part() const
    {
        const NQPWindow* w = Live(owner);
        return w && index < int(PartsOf(w).size()) ? &PartsOf(w)[size_t(index)] : nullptr;
    }
    bool isValid() const override { return Part() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        const NQPWindow* w = Live(owner);
        return w ? w->frame->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        const NQPWindow* w = Live(owner);
        return w ? QAccessible::queryAccessibleInterface(w->content) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const NQPAccessiblePart* p = Part();
        return p && t == QAccessible::Name ? QString::fromStdString(p->name) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const NQPAccessiblePart* p = Part();
        if (!p) return QRect();
        const QRect local(p->bounds.left, p->bounds.top, p->bounds.right - p->bounds.left,
                          p->bounds.bottom - p->bounds.top);
        return QRect(owner->content->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        const NQPAccessiblePart* p = Part();
        if (p && p->role == kNQPPartChoice) return QAccessible::RadioButton;
        if (p && p->role == kNQPPartItem) return QAccessible::ListItem;
        if (p && p->role == kNQPPartText) return QAccessible::Document;
        return QAccessible::PushButton;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const NQPAccessiblePart* p = Part();
        if (!p) {
            s.invalid = true;
            return s;
        }
        s.disabled = !p->enabled;
        s.invisible = !owner->frame->isVisible();
        s.checkable = p->role == kNQPPartChoice || p->role == kNQPPartItem;
        s.readOnly = p->role == kNQPPartText;
        s.checked = p->checked;
        if (p->role == kNQPPartItem) s.selectable = true, s.selected = p->checked;
        s.focusable = true;
        s.focused = p->focused && owner->frame->isActiveWindow();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        const NQPAccessiblePart* p = Part();
        if (t == QAccessible::TextInterface && p && p->role == kNQPPartText)
            return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }
    // A text part's words, read whole or in pieces; nothing in them is selected or editable.
    QString Words() const
    {
        const NQPAccessiblePart* p = Part();
        return p ? QString::fromStdString(p->text) : QString();
    }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return Words().mid(start, end - start); }
    int characterCount() const override { return int(Words().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // One run without attributes over the whole text: a reader steps from
    // run to run, and an empty run would never end.
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return QString();
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) NQP_PressAccessiblePart(Live(owner), index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    NQPWindow* owner;
    int index;
};

// The part faces of a window, made when a reader first asks for them and
// registered with the toolkit, which hands out their ids.
QAccessibleInterface* PartFaceOf(NQPWindow* w, int index)
{
    if (!w || index < 0 || index >= int(PartsOf(w).size())) return nullptr;
    Published& p = published[w];
    if (index >= int(p.faces.size())) p.faces.resize(p.parts.size(), 0);
    unsigned& id = p.faces[size_t(index)];
    if (!id) id = QAccessible::registerAccessibleInterface(new PartFace(w, index));
    return QAccessible::accessibleInterface(id);
}

QAccessibleInterface* ContentFace::child(int index) const
{
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    return PartFaceOf(Owner(), index - widgets);
}

int ContentFace::indexOfChild(const QAccessibleInterface* child) const
{
    const auto at = published.find(Owner());
    if (at != published.end() && child) {
        const std::vector<unsigned>& faces = at->second.faces;
        const unsigned id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        const auto found = std::find(faces.begin(), faces.end(), id);
        if (found != faces.end()) return QAccessibleWidget::childCount() + int(found - faces.begin());
    }
    return QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface* ContentFace::childAt(int x, int y) const
{
    NQPWindow* w = Owner();
    if (w)
        for (int i = 0; i < int(PartsOf(w).size()); ++i)
            if (QAccessibleInterface* part = PartFaceOf(w, i); part && part->rect().contains(x, y))
                return part;
    return QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (auto* frame = dynamic_cast<FrameWidget*>(object)) return new FrameFace(frame);
    if (auto* content = dynamic_cast<ContentWidget*>(object)) return new ContentFace(content);
    // Named by its words, which it sets as its name.
    if (auto* status = dynamic_cast<StatusStrip*>(object))
        return new QAccessibleWidget(status, QAccessible::StatusBar);
    return nullptr;
}

// Drops the faces of parts from `from` on: their parts are gone.
void DropFaces(Published& p, size_t from)
{
    for (size_t i = from; i < p.faces.size(); ++i)
        if (p.faces[i]) QAccessible::deleteAccessibleInterface(p.faces[i]);
    if (from < p.faces.size()) p.faces.resize(from);
}

} // namespace

void NQPI_InstallAccessibility()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
}

void NQPI_ForgetAccessibleParts(NQPWindow* window)
{
    const auto at = published.find(window);
    if (at == published.end()) return;
    DropFaces(at->second, 0);
    published.erase(at);
}

void NQP_SetAccessibleParts(NQPWindow* window, const std::vector<NQPAccessiblePart>& parts)
{
    NQPWindow* w = Live(window);
    if (!w || PartsOf(w) == parts) return;
    Published& p = published[w];
    const bool reordered = parts.size() != p.parts.size();
    auto focusOf = [](const std::vector<NQPAccessiblePart>& list) {
        return std::find_if(list.begin(), list.end(), [](const NQPAccessiblePart& a) { return a.focused; }) -
               list.begin();
    };
    const auto focusBefore = focusOf(p.parts), focus = focusOf(parts);
    const bool refocused = focus < std::ptrdiff_t(parts.size()) &&
                           (focus != focusBefore || focus >= std::ptrdiff_t(p.parts.size()) ||
                            p.parts[size_t(focus)].name != parts[size_t(focus)].name);
    DropFaces(p, parts.size());
    const std::vector<NQPAccessiblePart> before = std::move(p.parts);
    p.parts = parts;
    if (reordered && QAccessible::isActive()) {
        QAccessibleEvent changed(w->content, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
    if (!QAccessible::isActive()) return;
    // A reader keeps the names and words it was told: a part it may know (it
    // asked for it, or it has the keyboard) that keeps its place and changes
    // them (a page turned) is told again.
    for (size_t i = 0; i < parts.size() && i < before.size(); ++i) {
        const bool known = (i < p.faces.size() && p.faces[i]) || parts[i].focused;
        QAccessibleInterface* part = known ? PartFaceOf(w, int(i)) : nullptr;
        if (!part) continue;
        if (parts[i].name != before[i].name) {
            QAccessibleEvent named(part, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
        if (parts[i].role == kNQPPartText && parts[i].text != before[i].text) {
            QAccessibleTextUpdateEvent words(part, 0, QString::fromStdString(before[i].text),
                                             QString::fromStdString(parts[i].text));
            QAccessible::updateAccessibility(&words);
        }
    }
    // Only a window that has the keyboard tells whose turn it is: a palette
    // put back beside the level (after a dialog) says nothing.
    if (refocused && w->frame->isActiveWindow())
        if (QAccessibleInterface* part = PartFaceOf(w, int(focus))) {
            QAccessibleEvent focused(part, QAccessible::Focus);
            QAccessible::updateAccessibility(&focused);
        }
}

void NQPI_TellFocusedPart(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    if (!w || !QAccessible::isActive()) return;
    QTimer::singleShot(0, w->content, [w] {
        const std::vector<NQPAccessiblePart>& parts = PartsOf(Live(w));
        const auto focused =
            std::find_if(parts.begin(), parts.end(), [](const NQPAccessiblePart& a) { return a.focused; });
        if (focused == parts.end() || !w->content->hasFocus()) return;
        if (QAccessibleInterface* part = PartFaceOf(w, int(focused - parts.begin()))) {
            QAccessibleEvent told(part, QAccessible::Focus);
            QAccessible::updateAccessibility(&told);
        }
    });
}

const std::vector<NQPAccessiblePart>& NQP_AccessibleParts(const NQPWindow* window)
{
    return PartsOf(Live(window));
}

void NQP_SetAccessibleDescription(NQPWindow* window, const char* text)
{
    NQPWindow* w = Live(window);
    if (!w || !text) return;
    const QString description = QString::fromUtf8(text);
    if (w->content->accessibleDescription() == description) return;
    w->content->setAccessibleDescription(description);
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(w->content, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void NQP_SetAccessibleName(NQPWindow* window, const char* text)
{
    NQPWindow* w = Live(window);
    if (!w || !text) return;
    const QString name = QString::fromUtf8(text);
    if (w->content->accessibleName() == name && w->frame->accessibleName() == name) return;
    // The toolkit tells readers of each change.
    w->frame->setAccessibleName(name);
    w->content->setAccessibleName(name);
}

bool NQP_PressAccessiblePart(NQPWindow* window, int index)
{
    NQPWindow* w = Live(window);
    if (!w || index < 0 || index >= int(PartsOf(w).size())) return false;
    const NQPRect& r = PartsOf(w)[size_t(index)].bounds;
    const QPointF local((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const QPointF global = w->content->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w->content, &press);
    // A palette looks at the button once a pass: the release comes after the
    // pass that took the press, as a hand's would, however busy the program
    // was when the reader pressed.
    auto* wait = new QTimer;
    auto rounds = std::make_shared<int>(0);
    QObject::connect(wait, &QTimer::timeout, [wait, w, local, global, rounds] {
        if (Live(w) && NQP_EventKindQueued(uint16_t(1u << kNQPMouseDownEvt))) return;
        if (++*rounds < 2 && Live(w)) return;
        wait->stop();
        wait->deleteLater();
        if (NQPWindow* still = Live(w)) {
            QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(still->content, &release);
        }
    });
    wait->start(16);
    return true;
}
