// The menu model and the menu bars that show it.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QSet>
#include <QStandardItemModel>
#include <QMenuBar>
#include <QBoxLayout>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Internal.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

struct NQPMenuItem
{
    std::string text; // Mac Roman, no metacharacters
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    unsigned char mark = 0;
    unsigned char cmd = 0;
    uint8_t modifiers = 0;     // kNQPMenu...Modifier
    uint8_t virtualKey = 0xFF; // a physical key in place of `cmd`
    int16_t submenu = 0;
    bool operator==(const NQPMenuItem&) const = default;
};

struct NQPMenu
{
    int16_t id;
    uint32_t serial = 0; // never reused, unlike an address
    std::string title;
    bool enabled = true;
    std::vector<NQPMenuItem> items;
};

namespace {
// Menus live until the program ends; so do these lists, which are never
// destroyed (the menus they hold would otherwise be lost as the program exits).
std::vector<NQPMenu*>& menuBar = *new std::vector<NQPMenu*>; // in bar order
// In the menu list but not the bar: pop-ups, submenus.
std::vector<NQPMenu*>& hierMenus = *new std::vector<NQPMenu*>;
std::vector<NQPMenu*>& allMenus = *new std::vector<NQPMenu*>;
std::string lettersTaken; // upper case: read with Option outside the menus
uint32_t nextSerial = 1;
uint32_t generation = 1;
// A choice keeps the window whose bar it was made in (0: none, as for an
// item chosen by a test).
struct Choice
{
    int16_t menu, item;
    uint32_t window;
};
std::deque<Choice> choices;
NQPMacRomanToUTF8Proc converter = nullptr;
NQPMenuWindowProc windowProc = nullptr;

// Every change counts: the bars and the pop-ups showing menus look again at
// the next pump. A change that changes nothing is not one.
void Changed()
{
    ++generation;
}

template <class T> void Set(T& field, const T& value)
{
    if (field == value) return;
    field = value;
    Changed();
}

bool Valid(const NQPMenu* m, int item)
{
    return m && item >= 1 && item <= int(m->items.size());
}

QString ToQt(const std::string& bytes)
{
    if (converter) {
        std::string out(bytes.size() * 3 + 1, '\0');
        int n = converter(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), out.data(),
                          int(out.size()));
        if (n >= 0) return QString::fromUtf8(out.data(), n);
    }
    QString s;
    for (unsigned char c : bytes)
        s += c < 0x80 ? QChar(c) : QChar('?');
    return s;
}

// '&' marks a mnemonic in the toolkit; our texts have none.
QString ForQt(const std::string& bytes)
{
    return ToQt(bytes).replace('&', "&&");
}
} // namespace

void NQP_SetMacRomanConverter(NQPMacRomanToUTF8Proc proc)
{
    Set(converter, proc);
}

uint32_t NQPI_MenuGeneration()
{
    return generation;
}

uint32_t NQP_TestMenuChanges()
{
    return generation;
}

NQPMenu* NQP_NewMenu(int16_t id, const unsigned char* title, int titleLength)
{
    auto* m = new NQPMenu;
    m->id = id;
    m->serial = nextSerial++;
    if (title && titleLength > 0) m->title.assign(reinterpret_cast<const char*>(title), size_t(titleLength));
    allMenus.push_back(m);
    return m;
}

void NQP_DisposeMenu(NQPMenu* menu)
{
    if (!menu) return;
    menuBar.erase(std::remove(menuBar.begin(), menuBar.end(), menu), menuBar.end());
    hierMenus.erase(std::remove(hierMenus.begin(), hierMenus.end(), menu), hierMenus.end());
    allMenus.erase(std::remove(allMenus.begin(), allMenus.end(), menu), allMenus.end());
    delete menu;
    Changed();
}

void NQP_InsertMenu(NQPMenu* menu, int16_t beforeID)
{
    if (!menu || std::find(menuBar.begin(), menuBar.end(), menu) != menuBar.end() ||
        std::find(hierMenus.begin(), hierMenus.end(), menu) != hierMenus.end())
        return;
    if (beforeID == kNQPHierMenu) {
        hierMenus.push_back(menu);
        Changed();
        return;
    }
    auto at = std::find_if(menuBar.begin(), menuBar.end(), [&](NQPMenu* m) { return m->id == beforeID; });
    menuBar.insert(beforeID ? at : menuBar.end(), menu);
    Changed();
}

void NQP_DeleteMenu(int16_t id)
{
    auto same = [&](NQPMenu* m) { return m->id == id; };
    const size_t before = menuBar.size() + hierMenus.size();
    menuBar.erase(std::remove_if(menuBar.begin(), menuBar.end(), same), menuBar.end());
    hierMenus.erase(std::remove_if(hierMenus.begin(), hierMenus.end(), same), hierMenus.end());
    if (menuBar.size() + hierMenus.size() != before) Changed();
}

NQPMenu* NQP_GetMenuHandle(int16_t id)
{
    for (NQPMenu* m : menuBar)
        if (m->id == id) return m;
    for (NQPMenu* m : hierMenus)
        if (m->id == id) return m;
    return nullptr;
}

int NQP_GetMenuTitle(const NQPMenu* menu, unsigned char* text)
{
    if (!menu) return -1;
    const int n = int(std::min<size_t>(menu->title.size(), 255));
    if (text) std::copy(menu->title.begin(), menu->title.begin() + n, text);
    return n;
}

int16_t NQP_GetMenuID(const NQPMenu* menu)
{
    return menu ? menu->id : 0;
}

void NQP_ClearMenuBar()
{
    if (menuBar.empty() && hierMenus.empty()) return;
    menuBar.clear();
    hierMenus.clear();
    Changed();
}

void NQP_InsertMenuItemText(NQPMenu* menu, const unsigned char* text, int length, int afterItem)
{
    if (!menu) return;
    NQPMenuItem item;
    for (int i = 0; i < length; ++i) {
        unsigned char c = text[i];
        if (c == '(') {
            item.enabled = false;
        } else if (c == '/' && i + 1 < length) {
            item.cmd = text[++i];
        } else {
            item.text += char(c);
        }
    }
    if (item.text == "-") item.separator = true;
    int at = std::clamp(afterItem, 0, int(menu->items.size()));
    menu->items.insert(menu->items.begin() + at, item);
    Changed();
}

void NQP_DeleteMenuItem(NQPMenu* menu, int item)
{
    if (!Valid(menu, item)) return;
    menu->items.erase(menu->items.begin() + (item - 1));
    Changed();
}

int NQP_CountMenuItems(const NQPMenu* menu)
{
    return menu ? int(menu->items.size()) : 0;
}

void NQP_SetMenuItemText(NQPMenu* menu, int item, const unsigned char* text, int length)
{
    if (!Valid(menu, item)) return;
    Set(menu->items[item - 1].text,
        std::string(reinterpret_cast<const char*>(text), size_t(std::max(length, 0))));
}

int NQP_GetMenuItemText(const NQPMenu* menu, int item, unsigned char* text)
{
    if (!Valid(menu, item)) return -1;
    const std::string& s = menu->items[item - 1].text;
    int n = int(std::min<size_t>(s.size(), 255));
    std::copy(s.begin(), s.begin() + n, text);
    return n;
}

bool NQP_IsMenuItemSeparator(const NQPMenu* menu, int item)
{
    return Valid(menu, item) && menu->items[item - 1].separator;
}

void NQP_EnableMenuItem(NQPMenu* menu, int item, bool enable)
{
    if (menu && item == 0)
        Set(menu->enabled, enable);
    else if (Valid(menu, item))
        Set(menu->items[item - 1].enabled, enable);
}

bool NQP_IsMenuItemEnabled(const NQPMenu* menu, int item)
{
    if (menu && item == 0) return menu->enabled;
    return Valid(menu, item) && menu->enabled && menu->items[item - 1].enabled;
}

void NQP_CheckMenuItem(NQPMenu* menu, int item, bool checked)
{
    if (!Valid(menu, item)) return;
    Set(menu->items[item - 1].checked, checked);
}

bool NQP_IsMenuItemChecked(const NQPMenu* menu, int item)
{
    return Valid(menu, item) && menu->items[item - 1].checked;
}

void NQP_SetItemMark(NQPMenu* menu, int item, unsigned char mark)
{
    if (!Valid(menu, item)) return;
    Set(menu->items[item - 1].mark, mark);
}

unsigned char NQP_GetItemMark(const NQPMenu* menu, int item)
{
    return Valid(menu, item) ? menu->items[item - 1].mark : 0;
}

void NQP_SetItemCmd(NQPMenu* menu, int item, unsigned char key)
{
    if (!Valid(menu, item)) return;
    Set(menu->items[item - 1].cmd, key);
}

unsigned char NQP_GetItemCmd(const NQPMenu* menu, int item)
{
    return Valid(menu, item) ? menu->items[item - 1].cmd : 0;
}

void NQP_SetMenuItemModifiers(NQPMenu* menu, int item, uint8_t modifiers)
{
    if (!Valid(menu, item)) return;
    Set(menu->items[item - 1].modifiers, modifiers);
}

uint8_t NQP_GetMenuItemModifiers(const NQPMenu* menu, int item)
{
    return Valid(menu, item) ? menu->items[item - 1].modifiers : 0;
}

void NQP_SetMenuItemVirtualKey(NQPMenu* menu, int item, uint8_t keyCode)
{
    if (!Valid(menu, item)) return;
    Set(menu->items[item - 1].virtualKey, keyCode);
}

uint8_t NQP_GetMenuItemVirtualKey(const NQPMenu* menu, int item)
{
    return Valid(menu, item) ? menu->items[item - 1].virtualKey : 0xFF;
}

void NQP_SetMenuItemSubmenu(NQPMenu* menu, int item, int16_t submenuID)
{
    if (!Valid(menu, item)) return;
    Set(menu->items[item - 1].submenu, submenuID);
}

int16_t NQP_GetMenuItemSubmenu(const NQPMenu* menu, int item)
{
    return Valid(menu, item) ? menu->items[item - 1].submenu : 0;
}

namespace {
unsigned char Upper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

bool IsLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// The keypad's digit keys, by their Mac key codes.
bool IsKeypadDigit(uint8_t keyCode)
{
    return (keyCode >= 82 && keyCode <= 89) || keyCode == 91 || keyCode == 92;
}

QString KeyName(uint8_t keyCode)
{
    switch (keyCode) {
    case 36:
        return QStringLiteral("Return");
    case 48:
        return QStringLiteral("Tab");
    case 49:
        return QStringLiteral("Space");
    case 51:
        return QStringLiteral("Backspace");
    case 53:
        return QStringLiteral("Esc");
    case 117:
        return QStringLiteral("Del");
    default:
        return QStringLiteral("Key %1").arg(keyCode);
    }
}

QString KeyText(const NQPMenuItem& it)
{
    QString key;
    if (it.virtualKey != 0xFF)
        key = KeyName(it.virtualKey);
    else if (it.cmd == 8)
        key = QStringLiteral("Backspace");
    else if (it.cmd)
        key = ToQt(std::string(1, char(Upper(it.cmd))));
    else
        return {};
    QString prefix;
    if (!(it.modifiers & kNQPMenuNoCommandModifier)) prefix += QStringLiteral("Ctrl+");
    if (it.modifiers & kNQPMenuShiftModifier) prefix += QStringLiteral("Shift+");
    return prefix + key;
}

bool KeyMatches(const NQPMenuItem& it, unsigned char character, uint16_t modifiers, uint8_t keyCode)
{
    const bool command = modifiers & kNQPCmdKey, shift = modifiers & kNQPShiftKey;
    if (command == bool(it.modifiers & kNQPMenuNoCommandModifier)) return false;
    const bool wantShift = it.modifiers & kNQPMenuShiftModifier;
    if (it.virtualKey != 0xFF) return keyCode == it.virtualKey && shift == wantShift;
    if (!it.cmd || !character) return false;
    if (IsLetter(it.cmd)) return Upper(character) == Upper(it.cmd) && shift == wantShift;
    // With Command, Shift tells a digit's two items apart (Ctrl+4 and
    // Ctrl+Shift+4). A keypad digit takes no Shift: with Num Lock on Shift
    // makes it an arrow, and it stays the digit as it was. Without Command a
    // digit is a digit with or without Shift (French types digits with it).
    if (command && IsDigit(it.cmd))
        return character == it.cmd && (shift && !IsKeypadDigit(keyCode)) == wantShift;
    return character == it.cmd;
}

uint32_t FindKey(const NQPMenu* m, unsigned char character, uint16_t modifiers, uint8_t keyCode, int depth)
{
    if (!m || !m->enabled || depth > 4) return 0;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const NQPMenuItem& it = m->items[i];
        if (!it.enabled || it.separator) continue;
        if (it.submenu) {
            if (uint32_t found =
                    FindKey(NQP_GetMenuHandle(it.submenu), character, modifiers, keyCode, depth + 1))
                return found;
            continue;
        }
        if (KeyMatches(it, character, modifiers, keyCode))
            return (uint32_t(uint16_t(m->id)) << 16) | uint32_t(i + 1);
    }
    return 0;
}
} // namespace

int NQP_GetMenuItemKeyText(const NQPMenu* menu, int item, char* text, int size)
{
    if (!Valid(menu, item) || !text || size <= 0) return -1;
    const QByteArray bytes = KeyText(menu->items[item - 1]).toUtf8();
    const int n = std::min<int>(int(bytes.size()), size - 1);
    std::copy(bytes.begin(), bytes.begin() + n, text);
    text[n] = 0;
    return n;
}

uint32_t NQP_MenuKey(unsigned char character, uint16_t modifiers, uint8_t keyCode)
{
    character = NQPI_MenuCharacter(character, keyCode);
    // "+" shares its key with "=" on a US keyboard: typed with Command where a
    // layout gives it a key of its own (German) or on the keypad, it is the
    // "=" item's key too, as desktop programs take Ctrl++ for Ctrl+=.
    if (character == '+' && (modifiers & kNQPCmdKey)) character = '=';
    for (NQPMenu* m : menuBar)
        if (uint32_t found = FindKey(m, character, modifiers, keyCode, 0)) return found;
    return 0;
}

bool NQP_TakeMenuChoice(int16_t* menuID, int16_t* item, NQPWindow** window)
{
    if (choices.empty()) return false;
    const Choice c = choices.front();
    choices.pop_front();
    if (menuID) *menuID = c.menu;
    if (item) *item = c.item;
    if (window) {
        NQPWindow* w = c.window ? NQP_WindowFromID(c.window) : nullptr;
        *window = w && NQP_IsWindowVisible(w) ? w : nullptr;
    }
    return true;
}

bool NQP_MenuChoicePending()
{
    return !choices.empty();
}

// A choice made while a modal dialog is up (a screen reader reaches the bars
// a dialog blocks) is refused: run after the dialog, it would act on what the
// dialog just did.
static void Choose(int16_t id, int16_t item, uint32_t window)
{
    if (id == 0 && item == 0)
        NQPI_PostQuitEvent();
    else if (!NQPI_InModalLoop() && !QApplication::activeModalWidget())
        choices.push_back({id, item, window});
}

void NQP_ChooseMenuItem(int16_t menuID, int16_t item)
{
    Choose(menuID, item, 0);
}

void NQPI_MenuChosenIn(uint32_t windowID)
{
    // A bar tells of a click's or a key's choice in a menu every bar shares
    // just after the item's own signal made it.
    if (!choices.empty() && !choices.back().window) choices.back().window = windowID;
}

void NQP_SetMenuWindowProc(NQPMenuWindowProc proc)
{
    windowProc = proc;
}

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
    const QString key = KeyText(it);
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
    QString text = ForQt(it.text);
    if (it.mark) text = ToQt(std::string(1, char(it.mark))) + QChar(' ') + text;
    // A blank at the end shows nothing, and a screen reader would say it.
    while (text.endsWith(QChar(' ')))
        text.chop(1);
    const QString key = KeyText(it);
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
    const QString title = ForQt(it.text);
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
            Changed();
            Choose(id, item, window);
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
        if (!Valid(menu, item) || !NQP_IsMenuItemEnabled(menu, item) ||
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

// ---- the bar by the keyboard -------------------------------------------------

// Letters Alt already does something with: an item's plain key (Option
// leaves it the item's) and the letters the program reads itself.
std::array<bool, 26> LettersInUse()
{
    std::array<bool, 26> used{};
    for (unsigned char c : lettersTaken)
        if (IsLetter(c)) used[size_t(Upper(c) - 'A')] = true;
    std::function<void(const NQPMenu*, int)> walk = [&](const NQPMenu* m, int depth) {
        if (!m || depth > 4) return;
        for (const NQPMenuItem& it : m->items) {
            if (it.submenu) walk(NQP_GetMenuHandle(it.submenu), depth + 1);
            if ((it.modifiers & kNQPMenuNoCommandModifier) && it.virtualKey == 0xFF && IsLetter(it.cmd))
                used[size_t(Upper(it.cmd) - 'A')] = true;
        }
    };
    for (const NQPMenu* m : menuBar)
        walk(m, 0);
    return used;
}

bool IsLatinLetter(QChar c)
{
    return c.unicode() < 0x80 && IsLetter(static_cast<unsigned char>(c.unicode()));
}

// Where each title gets its letter: every title that can have a letter of
// its own gets one (a title gives way to another that has no other), words'
// first letters before the rest; -1 for none.
std::vector<int> MnemonicPlaces(const std::vector<QString>& titles)
{
    const std::array<bool, 26> used = LettersInUse();
    std::vector<std::vector<int>> candidates(titles.size());
    for (size_t t = 0; t < titles.size(); ++t) {
        const QString& s = titles[t];
        std::array<bool, 26> seen{};
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < s.size(); ++i) {
                const bool wordStart = i == 0 || s[i - 1] == QChar(' ');
                if (wordStart != (pass == 0) || !IsLatinLetter(s[i])) continue;
                const size_t letter = size_t(s[i].toUpper().unicode() - 'A');
                if (used[letter] || seen[letter]) continue;
                seen[letter] = true;
                candidates[t].push_back(i);
            }
    }
    std::vector<int> places(titles.size(), -1);
    std::array<int, 26> owner;
    owner.fill(-1);
    auto letterAt = [&](size_t t, int i) { return size_t(titles[t][i].toUpper().unicode() - 'A'); };
    std::function<bool(size_t, std::array<bool, 26>&)> take = [&](size_t t, std::array<bool, 26>& tried) {
        for (int i : candidates[t]) {
            const size_t letter = letterAt(t, i);
            if (tried[letter]) continue;
            tried[letter] = true;
            if (owner[letter] < 0 || take(size_t(owner[letter]), tried)) {
                owner[letter] = int(t);
                places[t] = i;
                return true;
            }
        }
        return false;
    };
    for (size_t t = 0; t < titles.size(); ++t) {
        std::array<bool, 26> tried{};
        take(t, tried);
    }
    return places;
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
        QObject::connect(quit, &QAction::triggered, [] { Choose(0, 0, 0); });
        next.push_back(std::move(s));
    }
    std::vector<std::pair<QString, bool>> titles{{QString::fromUtf8(applicationName), true}};
    for (const NQPMenu* m : menuBar) {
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
        titles.emplace_back(ForQt(m->title), m->enabled);
    }
    // Each title reached by Alt and a letter of its own, which "&" marks.
    std::vector<QString> texts;
    for (const auto& title : titles)
        texts.push_back(title.first);
    const std::vector<int> places = MnemonicPlaces(texts);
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
    if (shared.generation == generation) return;
    std::vector<ShownMenu> next;
    std::vector<uint32_t> shape;
    for (const NQPMenu* m : menuBar) {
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
        ShowMenu(s.qm, ForQt(m->title), m->enabled);
        for (ShownMenu::Item& it : s.items) {
            ShowItem(it.action, it.menu, it.menu->items[it.index]);
        }
        for (const ShownMenu::Sub& sub : s.subs)
            ShowSubmenu(sub.qm, sub.menu, sub.menu->items[sub.index], sub.sub);
    }
    for (ShownMenu& s : shared.menus)
        delete s.qm;
    shared.menus = std::move(next);
    shared.generation = generation;
}

// The model's items, kept while the program sets them for another window
// than the active one, and put back after.
struct ModelItems
{
    struct Kept
    {
        NQPMenu* menu;
        std::string title;
        bool enabled;
        std::vector<NQPMenuItem> items;
    };
    std::vector<Kept> menus;
    uint32_t generation;
    ModelItems() : generation(::generation)
    {
        for (NQPMenu* m : allMenus)
            menus.push_back({m, m->title, m->enabled, m->items});
    }
    ~ModelItems()
    {
        for (Kept& k : menus) {
            k.menu->title = std::move(k.title);
            k.menu->enabled = k.enabled;
            k.menu->items = std::move(k.items);
        }
        ::generation = generation;
    }
};

} // namespace

void NQPI_UpdateMenuBar(QMenuBar* bar, const char* applicationName, NQPWindow* window)
{
    BarMenus& menus = MenusOf(bar);
    UpdateSharedMenus();
    const uint32_t shownGeneration = generation;
    {
        // The bar of a window other than the active one shows the items as
        // the program sets them for that window (its steps, its level's
        // state); the model is the active window's again after.
        std::optional<ModelItems> kept;
        if (windowProc && window && window != NQP_ActiveWindow()) {
            kept.emplace();
            if (!windowProc(window)) kept.reset();
        }
        UpdateBarMenus(menus, applicationName, window ? NQP_WindowID(window) : 0, shownGeneration);
    }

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

void NQP_SetMenuLettersTaken(const char* letters)
{
    Set(lettersTaken, std::string(letters ? letters : ""));
}

uint32_t NQPI_MenuSerial(const NQPMenu* menu)
{
    if (!menu || std::find(allMenus.begin(), allMenus.end(), menu) == allMenus.end()) return 0;
    return menu->serial;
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
        box->addItem(ToQt(it.text));
        if (model && (!it.enabled || !m->enabled))
            if (QStandardItem* row = model->item(box->count() - 1)) row->setEnabled(false);
    }
}
