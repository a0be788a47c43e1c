// The menu model: the menus and their items, marks, keys and letters, the
// keys that choose items and the choices waiting to be taken. It knows no
// widget; NQP_MenuBars.cpp shows it in the windows' bars and pop-ups.
#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "NQP_Events.h"
#include "NQP_Internal.h"
#include "NQP_MenuInternal.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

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
    case 122:
        return QStringLiteral("F1");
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
    // A keypad digit alone is the level window's layer key, which changes the
    // layer and keeps the brush; the Layer menu's digit empties it.
    if (!command && IsKeypadDigit(keyCode)) return false;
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
    // A sign no item bears, typed where US has another: that one's item.
    if (const unsigned char place = NQPI_MenuPlaceOfSign(character, modifiers, keyCode))
        for (NQPMenu* m : menuBar)
            if (uint32_t found = FindKey(m, place, modifiers, keyCode, 0)) return found;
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
void NQPI_ChooseMenuItem(int16_t id, int16_t item, uint32_t window)
{
    if (id == 0 && item == 0)
        NQPI_PostQuitEvent();
    else if (!NQPI_InModalLoop() && !QGuiApplication::modalWindow())
        choices.push_back({id, item, window});
}

void NQP_ChooseMenuItem(int16_t menuID, int16_t item)
{
    NQPI_ChooseMenuItem(menuID, item, 0);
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

// ---- what the bars read ---------------------------------------------------------------

const std::vector<NQPMenu*>& NQPI_BarMenuList()
{
    return menuBar;
}

void NQPI_MenuChanged()
{
    Changed();
}

QString NQPI_MenuText(const std::string& bytes)
{
    return ToQt(bytes);
}

QString NQPI_MenuTextShown(const std::string& bytes)
{
    return ForQt(bytes);
}

QString NQPI_MenuItemKeyText(const NQPMenuItem& it)
{
    return KeyText(it);
}

namespace {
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

// Where each title gets its letter: every title that can have a letter of
// its own gets one (a title gives way to another that has no other), words'
// first letters before the rest; -1 for none.
std::vector<int> NQPI_MnemonicPlaces(const std::vector<QString>& titles)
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

void NQPI_WithMenusOfWindow(NQPWindow* window, const std::function<void()>& show)
{
    // The bar of a window other than the active one shows the items as the
    // program sets them for that window (its steps, its level's state); the
    // model is the active window's again after.
    std::optional<ModelItems> kept;
    if (windowProc && window && window != NQP_ActiveWindow()) {
        kept.emplace();
        if (!windowProc(window)) kept.reset();
    }
    show();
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
