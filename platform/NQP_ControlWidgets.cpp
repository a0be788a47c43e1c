// The toolkit widget behind each kind of control: made, kept in step with
// the control's record, and its signals turned into control events.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_DialogInternal.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

void UpdateShown(NQPControl* c)
{
    const bool shown = NQP_IsControlShown(c);
    if (c->widget && c->kind != kNQPRootControl) c->widget->setVisible(shown);
    for (NQPControl* k : c->children)
        UpdateShown(k);
}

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

namespace {

// The press that opened a pop-up's list, by the window system's clock.
struct
{
    bool open = false; // a press opened the list and its release is not yet taken
    quint64 time = 0;
    QPoint at;
} openingPress;

// A click opens the list on its press and leaves it open on its release: the
// toolkit tells the two apart by the time it takes the release, so on a busy
// machine, where the release of a quick click is taken long after the press,
// it chose the item under the pointer and closed the list at once. Here the
// window system's times of the press and the release tell: a release within
// the double-click time of the press, the pointer still where it was, is the
// click's own and leaves the list open; a drag to an item still chooses it.
class ClickThatOpenedList : public QObject
{
  protected:
    bool eventFilter(QObject*, QEvent* ev) override
    {
        if (!openingPress.open) return false;
        if (ev->type() != QEvent::MouseMove && ev->type() != QEvent::MouseButtonRelease) return false;
        const auto* m = static_cast<QMouseEvent*>(ev);
        const bool still = (m->globalPosition().toPoint() - openingPress.at).manhattanLength() <
                           QApplication::startDragDistance();
        if (ev->type() == QEvent::MouseMove) {
            if (!still) openingPress.open = false;
            return false;
        }
        openingPress.open = false;
        // Times wrap at 32 bits.
        const quint32 after = quint32(m->timestamp() - openingPress.time);
        return m->button() == Qt::LeftButton && m->timestamp() && still &&
               after < quint32(QApplication::doubleClickInterval());
    }
};

QObject* ClickWatcher()
{
    static auto* w = new ClickThatOpenedList;
    return w;
}

class MenuPopup : public QComboBox
{
  public:
    using QComboBox::QComboBox;
    void showPopup() override
    {
        SyncPopupMenu(Live(static_cast<NQPControl*>(property("nqpControl").value<void*>())));
        QComboBox::showPopup();
        view()->installEventFilter(ListKeyWatcher());
        // Before the toolkit's own watch of the list: the last one installed is asked first.
        openingPress.open = pressing;
        for (QWidget* w : {view()->parentWidget(), view()->viewport()})
            if (w) w->installEventFilter(ClickWatcher());
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        openingPress.time = e->timestamp();
        openingPress.at = e->globalPosition().toPoint();
        pressing = e->button() == Qt::LeftButton && e->timestamp();
        QComboBox::mousePressEvent(e);
        pressing = false;
    }

  private:
    bool pressing = false;
};

} // namespace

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
        // A tab the keys move to (the arrows, Home, End, Ctrl+Tab) switches
        // its page as a click does; a click's own change was taken above.
        QObject::connect(static_cast<QTabBar*>(w), &QTabBar::currentChanged, [live, w](int i) {
            // The tabs are named by the tab shown: a reader is told the page
            // turned, by a click or by keys, as it is told any name's change.
            QAccessibleEvent named(w, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
            NQPControl* x = live();
            if (!x || i < 0 || x->value == i + 1) return;
            x->value = i + 1;
            Hit(x, int16_t(i + 1));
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

// The widget of the control whose kNQPControlDraw is being sent, while it is.
QWidget* drawingWidget = nullptr;
int focusRings = 0;

namespace {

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

} // namespace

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
