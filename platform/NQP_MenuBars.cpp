// The menu bar service: each window's bar made of the toolkit's menus from
// the model (NQP_Menus.cpp) as it is for that window, the menus every bar
// shares, the titles' letters and the keys that open a bar, the pop-up menus
// and the pop-up controls filled from a menu.
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Internal.h"
#include "NQP_MenuInternal.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

namespace {
// The submenu an item shows: one that exists and is not the menu itself,
// at most four levels down.
const NQPMenu* ShownSubmenu(const NQPMenu* m, const NQPMenuItem& it, int depth)
{
    if (!it.submenu || it.separator || depth >= 4) return nullptr;
    const NQPMenu* sub = NQP_GetMenuHandle(it.submenu);
    return sub != m ? sub : nullptr;
}

// The item's key as the toolkit's key sequence, where the toolkit shows it
// exactly as our text: a screen reader then hears it as the item's key
// binding, apart from its name. Empty where the toolkit would show it
// otherwise (the key stays in the text after a tab).
QKeySequence Binding(const NQPMenuItem& it)
{
    const QString key = NQPI_MenuItemKeyText(it);
    if (key.isEmpty()) return {};
    const QKeySequence seq = QKeySequence::fromString(key, QKeySequence::PortableText);
    return seq.count() == 1 && seq.toString(QKeySequence::NativeText) == key ? seq : QKeySequence();
}

// Our own table takes keys from the queue: a binding given to the toolkit
// only shows and names the key, and this keeps the toolkit from ever taking
// it as a shortcut. Asked first whether a key is a shortcut, a widget of our
// windows or menus that says it wants the key as a key press gets it as it
// would without any binding.
class BindingsKeepKeys : public QObject
{
  public:
    QSet<QKeyCombination> keys;

  protected:
    bool eventFilter(QObject* object, QEvent* ev) override
    {
        if (ev->type() != QEvent::ShortcutOverride) return false;
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget) return false;
        const QWidget* top = widget->window();
        const bool ours = qobject_cast<const QMenu*>(top) || top->property("nqpWindow").toBool();
        if (ours && keys.contains(static_cast<QKeyEvent*>(ev)->keyCombination())) ev->accept();
        return false;
    }
};

BindingsKeepKeys& Bindings()
{
    static BindingsKeepKeys* filter = [] {
        auto* f = new BindingsKeepKeys;
        QCoreApplication::instance()->installEventFilter(f);
        return f;
    }();
    return *filter;
}

void Bind(QAction* a, const QKeySequence& binding)
{
    if (a->shortcut() == binding) return;
    if (!binding.isEmpty()) Bindings().keys.insert(binding[0]);
    a->setShortcutContext(Qt::WidgetShortcut);
    a->setShortcutVisibleInContextMenu(true);
    a->setShortcut(binding);
}

// The key is shown as the action's binding, or as text where the toolkit
// cannot show it as ours.
QString ActionText(const NQPMenuItem& it)
{
    QString text = NQPI_MenuTextShown(it.text);
    if (it.mark) text = NQPI_MenuText(std::string(1, char(it.mark))) + QChar(' ') + text;
    // A blank at the end shows nothing, and a screen reader would say it.
    while (text.endsWith(QChar(' ')))
        text.chop(1);
    const QString key = NQPI_MenuItemKeyText(it);
    if (!key.isEmpty() && Binding(it).isEmpty()) text += QChar('\t') + key;
    return text;
}

// Brings a widget to its item, setting only what differs.
void ShowItem(QAction* a, const NQPMenu* m, const NQPMenuItem& it)
{
    const QString text = ActionText(it);
    if (a->text() != text) a->setText(text);
    Bind(a, Binding(it));
    const bool enabled = it.enabled && m->enabled;
    if (a->isEnabled() != enabled) a->setEnabled(enabled);
    if (a->isCheckable() != it.checked) a->setCheckable(it.checked);
    if (a->isChecked() != it.checked) a->setChecked(it.checked);
}

void ShowSubmenu(QMenu* qs, const NQPMenu* m, const NQPMenuItem& it, const NQPMenu* sub)
{
    const QString title = NQPI_MenuTextShown(it.text);
    if (qs->title() != title) qs->setTitle(title);
    const bool enabled = it.enabled && m->enabled && sub->enabled;
    if (qs->isEnabled() != enabled) qs->setEnabled(enabled);
}

void ShowMenu(QMenu* qm, const QString& title, bool enabled)
{
    if (qm->title() != title) qm->setTitle(title);
    if (qm->isEnabled() != enabled) qm->setEnabled(enabled);
}

// A menu's structure as numbers: serials, item counts, separators and
// submenus. Equal shapes are shown by the same widgets.
void Shape(const NQPMenu* m, int depth, std::vector<uint32_t>& out)
{
    out.push_back(m->serial);
    out.push_back(uint32_t(m->items.size()));
    for (const NQPMenuItem& it : m->items) {
        if (it.separator) {
            out.push_back(1);
        } else if (const NQPMenu* sub = ShownSubmenu(m, it, depth)) {
            out.push_back(2);
            Shape(sub, depth + 1, out);
        } else {
            out.push_back(0);
        }
    }
}

// The widgets made for one menu of a bar, each with the item it shows.
struct ShownMenu
{
    std::vector<uint32_t> shape;
    QMenu* qm = nullptr;
    QString title; // what each bar's title entry shows
    bool enabled = true;
    const NQPMenu* menu = nullptr; // null for the program's menu
    struct Item
    {
        QAction* action;
        const NQPMenu* menu;
        size_t index;
        NQPMenuItem shown{}; // what the action last showed, and whether its menu was enabled
        bool menuEnabled = true;
    };
    struct Sub
    {
        QMenu* qm;
        const NQPMenu* menu;
        size_t index;
        const NQPMenu* sub;
    };
    std::vector<Item> items;
    std::vector<Sub> subs;
    bool shared = false; // one of the menus every bar shows, not this bar's own
};

// A pop-up's actions carry their item and choose nothing themselves; a
// bar's choose it in the window `window`.
void Fill(QMenu* qm, const NQPMenu* m, int depth, bool popup, ShownMenu* shown, uint32_t window = 0)
{
    for (size_t i = 0; i < m->items.size(); ++i) {
        const NQPMenuItem& it = m->items[i];
        if (it.separator) {
            qm->addSeparator();
            continue;
        }
        if (const NQPMenu* sub = ShownSubmenu(m, it, depth)) {
            QMenu* qs = qm->addMenu(QString());
            ShowSubmenu(qs, m, it, sub);
            if (shown) shown->subs.push_back({qs, m, i, sub});
            Fill(qs, sub, depth + 1, popup, shown, window);
            continue;
        }
        QAction* a = qm->addAction(QString());
        ShowItem(a, m, it);
        if (shown) shown->items.push_back({a, m, i, it, m->enabled});
        if (popup) {
            a->setData(int(i + 1));
            continue;
        }
        const int16_t id = m->id, item = int16_t(i + 1);
        QObject::connect(a, &QAction::triggered, [id, item, window] {
            // A click toggles a checkable action; the bars show the model's
            // check again at the next pump, whatever the command does.
            NQPI_MenuChanged();
            NQPI_ChooseMenuItem(id, item, window);
        });
    }
}

// The menus one bar shows, in the bar's order, made for the bar's window and
// held by the bar: an item a screen reader presses in a bar, which reaches
// the item's action directly, acts on that bar's window, and each bar shows
// the menus as they are for its window.
class BarMenus : public QObject
{
  public:
    explicit BarMenus(QMenuBar* bar) : QObject(bar) {}
    ~BarMenus() override
    {
        for (ShownMenu& s : menus)
            if (!s.shared) delete s.qm;
    }
    uint32_t generation = 0;
    std::string applicationName;
    std::vector<ShownMenu> menus;
};

// A menu of more items than this (the Level menu of a levels file of
// thousands of levels) is made once and shown by every bar, whose further
// windows would otherwise each cost megabytes: its items show the active
// window's states, and one chosen acts on the window of the bar it was
// chosen in when chosen by a click or the keyboard.
constexpr size_t kSharedItems = 256;

size_t ItemsShown(const NQPMenu* m, int depth)
{
    size_t n = m->items.size();
    for (const NQPMenuItem& it : m->items)
        if (const NQPMenu* sub = ShownSubmenu(m, it, depth)) n += ItemsShown(sub, depth + 1);
    return n;
}

// The menus every bar shows, made from the model as it is for the active window.
struct SharedMenus
{
    uint32_t generation = 0;
    std::vector<ShownMenu> menus;
};

SharedMenus& Shared()
{
    static auto* shared = new SharedMenus;
    return *shared;
}

BarMenus& MenusOf(QMenuBar* bar)
{
    for (QObject* child : bar->children())
        if (auto* held = dynamic_cast<BarMenus*>(child)) return *held;
    return *new BarMenus(bar);
}

// The widgets shown with `shape` taken from `old`, if it has them.
bool TakeShown(std::vector<ShownMenu>& old, const std::vector<uint32_t>& shape, std::vector<ShownMenu>& next)
{
    for (ShownMenu& s : old) {
        if (s.qm && !s.shared && s.shape == shape) {
            next.push_back(std::move(s));
            s.qm = nullptr;
            return true;
        }
    }
    return false;
}
} // namespace

int NQP_PopUpMenuSelect(NQPMenu* menu, int16_t top, int16_t left)
{
    if (!menu || NQPI_MenuSerial(menu) == 0) return 0;
    if (NQP_ResponderEnabled()) {
        NQPDialogRecord record;
        record.name = "Pop-up Menu";
        record.title = menu->title;
        for (const NQPMenuItem& it : menu->items)
            record.texts.push_back(it.text);
        int item = 0;
        if (!NQPI_ResponderPopUpMenu(record, &item)) return 0;
        // Only an item a person could pick: enabled, not a separator (0 dismissed it).
        if (item < 1 || item > int(menu->items.size()) || !NQP_IsMenuItemEnabled(menu, item) ||
            menu->items[size_t(item - 1)].separator)
            return 0;
        return item;
    }
    QMenu qm;
    Fill(&qm, menu, 0, true, nullptr);
    QAction* chosen = qm.exec(QPoint(left, top));
    return chosen ? chosen->data().toInt() : 0;
}

namespace {

// The width the bar needs to show every title in one row, as the toolkit lays
// the titles out.
int FullBarWidth(QMenuBar* bar)
{
    QStyle* style = bar->style();
    const int frame = style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, bar);
    const int margin = style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, bar);
    const int spacing = style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, bar);
    int width = 2 * (frame + margin) + spacing;
    for (QAction* a : bar->actions()) {
        if (!a->isVisible()) continue;
        QStyleOptionMenuItem opt;
        opt.initFrom(bar);
        opt.menuItemType = QStyleOptionMenuItem::Normal;
        opt.checkType = QStyleOptionMenuItem::NotCheckable;
        opt.text = a->text();
        const QSize text = bar->fontMetrics().size(Qt::TextShowMnemonic, a->text());
        width += style->sizeFromContents(QStyle::CT_MenuBarItem, &opt, text, bar).width() + spacing;
    }
    return width;
}

// A window is at least as wide as its menu bar, so no title hides behind the
// bar's overflow button: a blank strut under the content, sized to the bar.
void WidenToBar(QMenuBar* bar)
{
    QWidget* frame = bar->parentWidget();
    auto* layout = frame ? qobject_cast<QBoxLayout*>(frame->layout()) : nullptr;
    if (!layout) return;
    QSpacerItem* strut = nullptr;
    for (int i = 0; i < layout->count() && !strut; ++i)
        strut = layout->itemAt(i)->spacerItem();
    if (!strut) {
        strut = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addItem(strut);
    }
    const int width = FullBarWidth(bar);
    if (strut->sizeHint().width() == width) return;
    strut->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->invalidate();
    layout->activate();
}

// Keys on a menu the bar opened: Escape closes it whole and gives the
// keyboard back to the window, rather than leaving the bar holding it.
class BarMenuKeys : public QObject
{
  protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        auto* menu = qobject_cast<QMenu*>(obj);
        if (!menu) return false;
        if (ev->type() == QEvent::Show) {
            // The keyboard is the menu's until it closes: no key stays held.
            NQP_ClearKeyMap();
        } else if (ev->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Escape) {
            menu->hide();
            return true;
        }
        return false;
    }
};

QObject* BarMenuKeysFilter()
{
    static auto* filter = new BarMenuKeys;
    return filter;
}

// Opens a bar's first menu with its first item that can be chosen picked, as
// a title's letter opens its menu.
void OpenFirstMenu(QMenuBar* bar)
{
    for (QAction* title : bar->actions()) {
        if (!title->isVisible() || !title->isEnabled() || !title->menu()) continue;
        bar->setActiveAction(title);
        QMenu* menu = title->menu();
        for (QAction* a : menu->actions())
            if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
                menu->setActiveAction(a);
                break;
            }
        return;
    }
}

// Alt pressed alone: its release opens the menus unless something else was
// pressed, turned or moved meanwhile (Alt is also the hand).
class LoneAlt : public QObject
{
  public:
    QPointer<QMenuBar> bar;
    QPoint pointer;
    void Arm(QMenuBar* b)
    {
        bar = b;
        pointer = QCursor::pos();
        qApp->installEventFilter(this);
    }
    void Disarm()
    {
        bar = nullptr;
        qApp->removeEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* ev) override
    {
        switch (ev->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Alt) break;
            Disarm();
            break;
        case QEvent::MouseMove:
            if (QCursor::pos() != pointer) Disarm();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ApplicationDeactivate:
            Disarm();
            break;
        default:
            break;
        }
        return false;
    }
};

LoneAlt& TheLoneAlt()
{
    static auto* alt = new LoneAlt;
    return *alt;
}

void ShowTitle(ShownMenu& s, const QString& title, bool enabled)
{
    ShowMenu(s.qm, title, enabled);
    s.title = title;
    s.enabled = enabled;
}

// Brings a bar's menus up to the model as it is now, for the bar's window:
// a menu whose structure stayed keeps its widgets, each showing its item;
// the rest are made again. `shownGeneration` is the model's count the bar
// then shows.
void UpdateBarMenus(BarMenus& own, const char* applicationName, uint32_t window, uint32_t shownGeneration)
{
    if (own.generation == shownGeneration && own.applicationName == applicationName) return;
    std::vector<ShownMenu>& old = own.menus;
    std::vector<ShownMenu> next;

    // The first menu is the program's: menu 128's items, then Quit.
    const NQPMenu* apple = NQP_GetMenuHandle(128);
    std::vector<uint32_t> shape{0}; // no menu's serial
    if (apple) Shape(apple, 0, shape);
    if (!TakeShown(old, shape, next)) {
        ShownMenu s;
        s.shape = std::move(shape);
        s.qm = new QMenu;
        if (apple) {
            Fill(s.qm, apple, 0, false, &s, window);
            if (!apple->items.empty()) s.qm->addSeparator();
        }
        s.qm->installEventFilter(BarMenuKeysFilter());
        QAction* quit = s.qm->addAction(QStringLiteral("Quit"));
        Bind(quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
        QObject::connect(quit, &QAction::triggered, [] { NQPI_ChooseMenuItem(0, 0, 0); });
        next.push_back(std::move(s));
    }
    std::vector<std::pair<QString, bool>> titles{{QString::fromUtf8(applicationName), true}};
    for (const NQPMenu* m : NQPI_BarMenuList()) {
        if (m->id == 128) continue;
        shape.clear();
        Shape(m, 0, shape);
        bool shared = false;
        if (ItemsShown(m, 0) > kSharedItems)
            for (const ShownMenu& big : Shared().menus)
                if (!shared && big.shape == shape) {
                    ShownMenu s;
                    s.shape = shape;
                    s.qm = big.qm;
                    s.menu = m;
                    s.shared = shared = true;
                    next.push_back(std::move(s));
                }
        if (!shared && !TakeShown(old, shape, next)) {
            ShownMenu s;
            s.shape = std::move(shape);
            s.qm = new QMenu;
            s.menu = m;
            s.qm->installEventFilter(BarMenuKeysFilter());
            Fill(s.qm, m, 0, false, &s, window);
            next.push_back(std::move(s));
        }
        titles.emplace_back(NQPI_MenuTextShown(m->title), m->enabled);
    }
    // Each title reached by Alt and a letter of its own, which "&" marks.
    std::vector<QString> texts;
    for (const auto& title : titles)
        texts.push_back(title.first);
    const std::vector<int> places = NQPI_MnemonicPlaces(texts);
    for (size_t i = 0; i < next.size(); ++i) {
        if (places[i] >= 0) texts[i].insert(places[i], QChar('&'));
        if (next[i].shared) {
            next[i].title = texts[i];
            next[i].enabled = titles[i].second;
        } else {
            ShowTitle(next[i], texts[i], titles[i].second);
        }
    }
    // Equal shapes mean the same menus and items: each widget shows its
    // item, looked at again only where the item changed.
    for (ShownMenu& s : next) {
        for (ShownMenu::Item& it : s.items) {
            const NQPMenuItem& now = it.menu->items[it.index];
            if (now == it.shown && it.menu->enabled == it.menuEnabled &&
                it.action->isChecked() == now.checked)
                continue;
            ShowItem(it.action, it.menu, now);
            it.shown = now;
            it.menuEnabled = it.menu->enabled;
        }
        for (const ShownMenu::Sub& sub : s.subs)
            ShowSubmenu(sub.qm, sub.menu, sub.menu->items[sub.index], sub.sub);
    }
    // What no bar shows any longer goes now, open or not, leaving every bar
    // with it: the program pumps the toolkit's events itself and never runs
    // its loop, where a deferred deletion would be delivered.
    for (ShownMenu& s : old)
        if (!s.shared) delete s.qm;
    old = std::move(next);
    own.generation = shownGeneration;
    own.applicationName = applicationName;
}

// Brings the menus every bar shares up to the model, as it is for the active
// window.
void UpdateSharedMenus()
{
    SharedMenus& shared = Shared();
    if (shared.generation == NQPI_MenuGeneration()) return;
    std::vector<ShownMenu> next;
    std::vector<uint32_t> shape;
    for (const NQPMenu* m : NQPI_BarMenuList()) {
        if (m->id == 128 || ItemsShown(m, 0) <= kSharedItems) continue;
        shape.clear();
        Shape(m, 0, shape);
        if (!TakeShown(shared.menus, shape, next)) {
            ShownMenu s;
            s.shape = shape;
            s.qm = new QMenu;
            s.menu = m;
            s.qm->installEventFilter(BarMenuKeysFilter());
            Fill(s.qm, m, 0, false, &s, 0);
            next.push_back(std::move(s));
        }
        ShownMenu& s = next.back();
        ShowMenu(s.qm, NQPI_MenuTextShown(m->title), m->enabled);
        for (ShownMenu::Item& it : s.items) {
            ShowItem(it.action, it.menu, it.menu->items[it.index]);
        }
        for (const ShownMenu::Sub& sub : s.subs)
            ShowSubmenu(sub.qm, sub.menu, sub.menu->items[sub.index], sub.sub);
    }
    for (ShownMenu& s : shared.menus)
        delete s.qm;
    shared.menus = std::move(next);
    shared.generation = NQPI_MenuGeneration();
}

} // namespace

void NQPI_UpdateMenuBar(QMenuBar* bar, const char* applicationName, NQPWindow* window)
{
    BarMenus& menus = MenusOf(bar);
    UpdateSharedMenus();
    const uint32_t shownGeneration = NQPI_MenuGeneration();
    NQPI_WithMenusOfWindow(window, [&] {
        UpdateBarMenus(menus, applicationName, window ? NQP_WindowID(window) : 0, shownGeneration);
    });

    // Each bar has title entries of its own: a screen reader finds one object
    // for each entry, the child of its own bar at that bar's place.
    const QList<QAction*> had = bar->actions();
    QList<QAction*> wanted;
    for (const ShownMenu& s : menus.menus) {
        QAction* title = nullptr;
        for (QAction* a : had)
            if (a->menu() == s.qm && a->parent() == bar) {
                title = a;
                break;
            }
        if (!title) {
            title = new QAction(bar);
            title->setMenu(s.qm);
        }
        if (title->text() != s.title) title->setText(s.title);
        if (title->isEnabled() != s.enabled) title->setEnabled(s.enabled);
        wanted.push_back(title);
    }
    // The bar's titles in order, touched only where they differ (moving an
    // open menu's title closes it).
    if (had != wanted) {
        for (QAction* a : had)
            if (!wanted.contains(a)) {
                bar->removeAction(a);
                if (a->parent() == bar) delete a;
            }
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            const QList<QAction*> now = bar->actions();
            if (i < now.size() && now[i] == wanted[i]) continue;
            bar->insertAction(i < now.size() ? now[i] : nullptr, wanted[i]);
        }
    }
    WidenToBar(bar);
}

bool NQPI_MenuBarKey(QMenuBar* bar, const QKeyEvent* ev, bool press)
{
    LoneAlt& alt = TheLoneAlt();
    if (!bar || !bar->isVisible()) return false;
    const Qt::KeyboardModifiers others =
        ev->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (ev->key() == Qt::Key_F10 && !others && !(ev->modifiers() & Qt::AltModifier)) {
        alt.Disarm();
        if (press && !ev->isAutoRepeat()) OpenFirstMenu(bar);
        return true;
    }
    if (ev->key() != Qt::Key_Alt || others) {
        if (press) alt.Disarm();
        return false;
    }
    if (press) {
        if (!ev->isAutoRepeat()) alt.Arm(bar);
    } else if (alt.bar == bar) {
        alt.Disarm();
        // After the release reached the queue, so that Option is up.
        QTimer::singleShot(0, bar, [bar] { OpenFirstMenu(bar); });
    }
    return false;
}

void NQPI_FillComboFromMenu(QComboBox* box, const NQPMenu* m)
{
    const QSignalBlocker block(box);
    box->clear();
    if (!m) return;
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    for (const NQPMenuItem& it : m->items) {
        if (it.separator) {
            box->insertSeparator(box->count());
            continue;
        }
        box->addItem(NQPI_MenuText(it.text));
        if (model && (!it.enabled || !m->enabled))
            if (QStandardItem* row = model->item(box->count() - 1)) row->setEnabled(false);
    }
}
