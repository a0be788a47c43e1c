// The menu model and the menu bars that show it.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QStandardItemModel>
#include <QMenuBar>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "NQP_Dialog.h"
#include "NQP_Internal.h"
#include "NQP_Menus.h"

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
uint32_t nextSerial = 1;
uint32_t generation = 1;
std::deque<std::pair<int16_t, int16_t>> choices;
NQPMacRomanToUTF8Proc converter = nullptr;

void Changed()
{
    ++generation;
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
    converter = proc;
    Changed();
}

uint32_t NQPI_MenuGeneration()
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
    menuBar.erase(std::remove_if(menuBar.begin(), menuBar.end(), same), menuBar.end());
    hierMenus.erase(std::remove_if(hierMenus.begin(), hierMenus.end(), same), hierMenus.end());
    Changed();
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
    menu->items[item - 1].text.assign(reinterpret_cast<const char*>(text), size_t(std::max(length, 0)));
    Changed();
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
        menu->enabled = enable;
    else if (Valid(menu, item))
        menu->items[item - 1].enabled = enable;
    else
        return;
    Changed();
}

bool NQP_IsMenuItemEnabled(const NQPMenu* menu, int item)
{
    if (menu && item == 0) return menu->enabled;
    return Valid(menu, item) && menu->enabled && menu->items[item - 1].enabled;
}

void NQP_CheckMenuItem(NQPMenu* menu, int item, bool checked)
{
    if (!Valid(menu, item)) return;
    menu->items[item - 1].checked = checked;
    Changed();
}

bool NQP_IsMenuItemChecked(const NQPMenu* menu, int item)
{
    return Valid(menu, item) && menu->items[item - 1].checked;
}

void NQP_SetItemMark(NQPMenu* menu, int item, unsigned char mark)
{
    if (!Valid(menu, item)) return;
    menu->items[item - 1].mark = mark;
    Changed();
}

unsigned char NQP_GetItemMark(const NQPMenu* menu, int item)
{
    return Valid(menu, item) ? menu->items[item - 1].mark : 0;
}

void NQP_SetItemCmd(NQPMenu* menu, int item, unsigned char key)
{
    if (!Valid(menu, item)) return;
    menu->items[item - 1].cmd = key;
    Changed();
}

unsigned char NQP_GetItemCmd(const NQPMenu* menu, int item)
{
    return Valid(menu, item) ? menu->items[item - 1].cmd : 0;
}

void NQP_SetMenuItemModifiers(NQPMenu* menu, int item, uint8_t modifiers)
{
    if (!Valid(menu, item)) return;
    menu->items[item - 1].modifiers = modifiers;
    Changed();
}

uint8_t NQP_GetMenuItemModifiers(const NQPMenu* menu, int item)
{
    return Valid(menu, item) ? menu->items[item - 1].modifiers : 0;
}

void NQP_SetMenuItemVirtualKey(NQPMenu* menu, int item, uint8_t keyCode)
{
    if (!Valid(menu, item)) return;
    menu->items[item - 1].virtualKey = keyCode;
    Changed();
}

uint8_t NQP_GetMenuItemVirtualKey(const NQPMenu* menu, int item)
{
    return Valid(menu, item) ? menu->items[item - 1].virtualKey : 0xFF;
}

void NQP_SetMenuItemSubmenu(NQPMenu* menu, int item, int16_t submenuID)
{
    if (!Valid(menu, item)) return;
    menu->items[item - 1].submenu = submenuID;
    Changed();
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
    for (NQPMenu* m : menuBar)
        if (uint32_t found = FindKey(m, character, modifiers, keyCode, 0)) return found;
    return 0;
}

bool NQP_TakeMenuChoice(int16_t* menuID, int16_t* item)
{
    if (choices.empty()) return false;
    if (menuID) *menuID = choices.front().first;
    if (item) *item = choices.front().second;
    choices.pop_front();
    return true;
}

static void Choose(int16_t id, int16_t item)
{
    if (id == 0 && item == 0)
        NQPI_PostQuitEvent();
    else
        choices.emplace_back(id, item);
}

void NQP_ChooseMenuItem(int16_t menuID, int16_t item)
{
    Choose(menuID, item);
}

// A pop-up's actions carry their item and choose nothing themselves.
static void FillMenu(QMenu* qm, NQPMenu* m, int depth = 0, bool popup = false)
{
    for (size_t i = 0; i < m->items.size(); ++i) {
        const NQPMenuItem& it = m->items[i];
        if (it.separator) {
            qm->addSeparator();
            continue;
        }
        const bool enabled = it.enabled && m->enabled;
        if (it.submenu) {
            NQPMenu* sub = NQP_GetMenuHandle(it.submenu);
            if (sub && sub != m && depth < 4) {
                QMenu* qs = qm->addMenu(ForQt(it.text));
                qs->setEnabled(enabled && sub->enabled);
                FillMenu(qs, sub, depth + 1, popup);
                continue;
            }
        }
        // The key is shown as text only: our own table takes keys from the queue.
        QString text = ForQt(it.text);
        if (it.mark) text = ToQt(std::string(1, char(it.mark))) + QChar(' ') + text;
        const QString key = KeyText(it);
        if (!key.isEmpty()) text += QChar('\t') + key;
        QAction* a = qm->addAction(text);
        a->setEnabled(enabled);
        if (it.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        int16_t id = m->id, item = int16_t(i + 1);
        if (popup) {
            a->setData(int(i + 1));
            continue;
        }
        QObject::connect(a, &QAction::triggered, [id, item] { Choose(id, item); });
    }
}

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
    FillMenu(&qm, menu, 0, true);
    QAction* chosen = qm.exec(QPoint(left, top));
    return chosen ? chosen->data().toInt() : 0;
}

void NQPI_BuildMenuBar(QMenuBar* bar, const char* applicationName)
{
    bar->clear();
    for (QObject* child : bar->children())
        if (auto* old = qobject_cast<QMenu*>(child)) old->deleteLater();
    // The first menu is the program's: menu 128's items, then Quit.
    QMenu* appMenu = new QMenu(QString::fromUtf8(applicationName), bar);
    if (NQPMenu* apple = NQP_GetMenuHandle(128)) {
        FillMenu(appMenu, apple);
        if (!apple->items.empty()) appMenu->addSeparator();
    }
    QAction* quit = appMenu->addAction(QStringLiteral("Quit\tCtrl+Q"));
    QObject::connect(quit, &QAction::triggered, [] { Choose(0, 0); });
    bar->addMenu(appMenu);
    for (NQPMenu* m : menuBar) {
        if (m->id == 128) continue;
        QMenu* qm = new QMenu(ForQt(m->title), bar);
        qm->setEnabled(m->enabled);
        FillMenu(qm, m);
        bar->addMenu(qm);
    }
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
