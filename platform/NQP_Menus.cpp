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

#include "NQP_Internal.h"
#include "NQP_Menus.h"

struct NQPMenuItem
{
    std::string text; // Mac Roman, no metacharacters
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    unsigned char cmd = 0;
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

uint32_t NQP_MenuKey(unsigned char character, uint16_t modifiers)
{
    if (!(modifiers & kNQPCmdKey) || !character) return 0;
    auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    for (NQPMenu* m : menuBar) {
        if (!m->enabled) continue;
        for (size_t i = 0; i < m->items.size(); ++i) {
            const NQPMenuItem& it = m->items[i];
            if (it.cmd && it.enabled && !it.separator && upper(it.cmd) == upper(character))
                return (uint32_t(uint16_t(m->id)) << 16) | uint32_t(i + 1);
        }
    }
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

static void FillMenu(QMenu* qm, NQPMenu* m)
{
    for (size_t i = 0; i < m->items.size(); ++i) {
        const NQPMenuItem& it = m->items[i];
        if (it.separator) {
            qm->addSeparator();
            continue;
        }
        QString text = ForQt(it.text);
        if (it.cmd)
            text += QStringLiteral("\tCtrl+") + QChar(it.cmd >= 'a' && it.cmd <= 'z' ? it.cmd - 32 : it.cmd);
        QAction* a = qm->addAction(text);
        a->setEnabled(it.enabled && m->enabled);
        if (it.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        int16_t id = m->id, item = int16_t(i + 1);
        QObject::connect(a, &QAction::triggered, [id, item] { Choose(id, item); });
    }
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
