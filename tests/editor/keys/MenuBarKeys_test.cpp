// The menus without a pointer, keys sent by key symbol through the X server:
// F10 and the arrows reach every item of a level window's bar, Return chooses
// it, Escape closes a menu and gives the keyboard back to the level, Alt
// alone opens the first menu and Alt with a title's letter its menu, without
// taking a letter Alt already chose an item by.
#include <set>

#include "KeysKit.h"
#include "LevelEditorApp.h"

using namespace editortest;

namespace {

// Whether a menu of the bar shows now.
bool AnyMenuShown(QMenuBar* bar)
{
    for (QAction* title : bar->actions())
        if (title->menu() && title->menu()->isVisible()) return true;
    return false;
}

// Every command of the command table that stands in the bar or under it.
std::set<MenuCommand> TableCommands()
{
    std::set<MenuCommand> all;
    for (const MenuSpec& m : menutable::kMenus) {
        if (m.id == kLayerPopupID || m.id == kPropertyPopupID) continue;
        for (SInt16 i = 0; i < m.count; ++i)
            if (m.items[i].command != MenuCommand::kNone) all.insert(m.items[i].command);
    }
    return all;
}

// The items of a menu past its fixed ones: levels, piece sets, sky maps,
// levels files.
int ListedItems(SInt16 menu)
{
    MenuRef m = GetMenuHandle(menu);
    int n = 0;
    for (SInt16 item = SInt16(FixedItemCount(menu) + 1); m && item <= SInt16(CountMenuItems(m)); ++item)
        if (!NQP_IsMenuItemSeparator(m, item)) ++n;
    return n;
}

} // namespace

// F10, Right to the menu, Down to the item (Right into a submenu), Return:
// each item the bar can choose is chosen once, and together they are every
// command of the command table the level allows and every listed name.
TEST_F(Keys, EveryMenuCommandIsReachedByF10TheArrowsAndReturn)
{
    NQPWindow* level = OpenLevel();
    if (!level) return;
    levelEDIT->LevelChanged(); // Save and Revert to choose
    // The piece-set tools to choose: a piece picked in the palette by keys.
    ASSERT_EQ(Type("F6", Qt::Key_F6), "");
    PassesUntilQuiet();
    ASSERT_NE(psetWIND, nullptr) << "F6 opened no palette";
    ASSERT_TRUE(HoldsKeyboard(PlatformWindow(psetWIND))) << "F6 did not give the palette the keyboard";
    ASSERT_EQ(Type("Right Return", Qt::Key_Return), "");
    PassesUntilQuiet();
    ASSERT_NE(levelEDIT->pieceBuff[0], 0) << "Return in the palette picked no piece";
    ASSERT_EQ(Type("F6", Qt::Key_F6), "");
    PassesUntilQuiet();
    ASSERT_TRUE(HoldsKeyboard(level)) << "F6 did not give the keyboard back to the level";
    Settle();
    QMenuBar* bar = NQP_WindowMenuBar(level);
    ASSERT_NE(bar, nullptr);
    menutest::ChoiceLog log;
    QuitCounter quits;

    // The paths, from the widgets the bar shows: the program's own menu
    // (About, Quit) is left to the engine.
    struct Walk
    {
        std::string keys, what;
    };
    std::vector<Walk> walks;
    const QList<QAction*> titles = bar->actions();
    // Right opens the submenu of the item it finds picked (File's Open
    // Levels); from an item without one it goes on to the next menu.
    std::string toMenu = "F10";
    for (qsizetype t = 1; t < titles.size(); ++t) {
        const std::vector<QAction*> before = Stops(titles[t - 1]->menu());
        toMenu += !before.empty() && before[0]->menu() ? " Right Right" : " Right";
        const std::vector<QAction*> stops = Stops(titles[t]->menu());
        for (size_t i = 0; i < stops.size(); ++i) {
            const std::string toItem = toMenu + Times("Down", i);
            const std::string name = titles[t]->text().toStdString() + " > " + stops[i]->text().toStdString();
            if (!stops[i]->isEnabled()) continue;
            if (QMenu* sub = stops[i]->menu()) {
                const std::vector<QAction*> subStops = Stops(sub);
                for (size_t j = 0; j < subStops.size(); ++j)
                    if (subStops[j]->isEnabled())
                        walks.push_back({toItem + " Right" + Times("Down", j) + " Return",
                                         name + " > " + subStops[j]->text().toStdString()});
                continue;
            }
            walks.push_back({toItem + " Return", name});
        }
    }

    std::set<std::pair<SInt16, SInt16>> chosen;
    for (const Walk& w : walks) {
        log.choices.clear();
        ASSERT_EQ(Type(w.keys, Qt::Key_Return), "") << w.what;
        const bool came = WaitFor(
            [&] {
                Passes(1);
                return !log.choices.empty();
            },
            kAnswerSeconds);
        ASSERT_TRUE(came) << w.what << ": nothing was chosen by " << w.keys;
        PassesUntilQuiet();
        ASSERT_EQ(log.choices.size(), 1u) << w.what << " by " << w.keys;
        EXPECT_TRUE(chosen.insert(log.choices[0]).second)
            << w.what << " chose " << log.choices[0].first << "/" << log.choices[0].second << " again";
        ASSERT_FALSE(AnyMenuShown(bar)) << w.what << ": a menu stayed open";
    }
    EXPECT_EQ(quitRequests, 0);

    // Counted against the command table: what the level allows is reached.
    std::set<MenuCommand> reached;
    std::map<SInt16, int> listed;
    for (const auto& [menu, item] : chosen) {
        if (item > FixedItemCount(menu))
            ++listed[menu];
        else
            reached.insert(CommandAt(menu, item));
    }
    using C = MenuCommand;
    // Nothing to take back or put back; the first of the level's piece sets,
    // a built-in one.
    const std::set<MenuCommand> disabled = {C::kUndo, C::kRedo, C::kPrevPieceSet, C::kResizePieceSet};
    std::set<MenuCommand> expected;
    for (MenuCommand c : TableCommands())
        // An item that holds a submenu opens it: its items are chosen.
        if (!disabled.count(c) && !NQP_GetMenuItemSubmenu(GetMenuHandle(MenuOf(c)), ItemOf(c)))
            expected.insert(c);
    std::string missing, extra;
    for (MenuCommand c : expected)
        if (!reached.count(c)) missing += " \"" + MenuItemTitle(c) + "\"";
    for (MenuCommand c : reached)
        if (!expected.count(c)) extra += " \"" + MenuItemTitle(c) + "\"";
    EXPECT_EQ(missing, "") << "commands no walk reached";
    EXPECT_EQ(extra, "") << "commands reached that the level does not allow";
    for (SInt16 menu : {kLevelMenuID, kPsetsMenuID, kSkyMapMenuID, kLevelFilesMenuID})
        EXPECT_EQ(listed[menu], ListedItems(menu)) << "the names listed in menu " << menu;
    EXPECT_GT(listed[kLevelMenuID], 0) << "the levels file's levels are listed";
}

// Escape closes the menu F10 or a lone Alt opened, and the next key is the
// level's; Alt with a title's letter opens that menu; the letters are the
// titles' own, free of the plain keys Alt chooses items by, one a title.
TEST_F(Keys, AltAndEscapeOpenAndCloseTheMenus)
{
    NQPWindow* level = OpenLevel();
    if (!level) return;
    QMenuBar* bar = NQP_WindowMenuBar(level);
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> titles = bar->actions();

    // Each title has a letter of its own.
    std::set<QChar> letters;
    for (qsizetype t = 0; t < titles.size(); ++t) {
        const QString text = titles[t]->text();
        const qsizetype amp = text.indexOf('&');
        ASSERT_GE(amp, 0) << text.toStdString() << " has no letter";
        const QChar letter = text[amp + 1].toLower();
        EXPECT_TRUE(letters.insert(letter).second) << text.toStdString() << ": its letter is another's";
        EXPECT_EQ(NQP_MenuKey(uchar(letter.unicode()), kNQPOptionKey, 0xFF), 0u)
            << "Alt+" << QString(letter).toStdString() << " already chooses an item";
    }
    EXPECT_EQ(letters.count('u'), 0u) << "Alt+U is the editor's own";

    struct Opening
    {
        std::string keys;
        int last;
        qsizetype title;
    };
    std::vector<Opening> openings = {{"F10", Qt::Key_F10, 0}, {"alt", Qt::Key_Alt, 0}};
    for (qsizetype t = 0; t < titles.size(); ++t) {
        const QString text = titles[t]->text();
        const QString letter = text.mid(text.indexOf('&') + 1, 1).toLower();
        openings.push_back({"alt+" + letter.toStdString(), Qt::Key_Alt, t});
    }
    // The bar's titles and menus are made again whenever a menu's items
    // change: each look reads them from the bar as it is then.
    auto titleText = [&](qsizetype t) {
        const QList<QAction*> now = bar->actions();
        return t < now.size() ? now[t]->text().toStdString() : std::string("a title no longer there");
    };
    auto menuShown = [&](qsizetype t) {
        const QList<QAction*> now = bar->actions();
        return t < now.size() && now[t]->menu() && now[t]->menu()->isVisible();
    };
    menutest::ChoiceLog log;
    for (const Opening& o : openings) {
        ASSERT_EQ(Type(o.keys, o.last), "");
        EXPECT_TRUE(WaitFor([&] { return menuShown(o.title); }, kAnswerSeconds))
            << o.keys << " did not open " << titleText(o.title);
        ASSERT_EQ(Type("Escape", Qt::Key_Escape), "");
        EXPECT_TRUE(WaitFor([&] { return !AnyMenuShown(bar); }, kAnswerSeconds))
            << "Escape did not close the menu " << o.keys << " opened";
        PassesUntilQuiet();
        EXPECT_EQ(bar->activeAction(), nullptr) << "the bar still holds the keyboard after " << o.keys;
        // The level's next key: Ctrl+J is Jump To.
        ASSERT_EQ(Type("ctrl+j", Qt::Key_Control), "");
        PassesUntilQuiet();
        EXPECT_EQ(log.choices, (std::vector<std::pair<SInt16, SInt16>>{
                                   {MenuOf(MenuCommand::kJumpTo), ItemOf(MenuCommand::kJumpTo)}}))
            << "the key after " << o.keys << " and Escape";
        log.choices.clear();
    }
}

namespace {

// The item of `menu` with these words, without the mark of its letter and its keys.
QAction* ItemWithWords(QMenu* menu, const std::string& words)
{
    for (QAction* a : menu ? menu->actions() : QList<QAction*>{}) {
        QString text = a->text().section('\t', 0, 0);
        text.remove('&');
        if (text.toStdString() == words) return a;
    }
    return nullptr;
}

std::string terrainsTitle;

} // namespace

// Piece Sets > Tools with no piece picked, as the level opens and after
// Ctrl+digit changes the set: F10, the arrows and Return reach Terrains…,
// which opens the Terrains window of the set now current. The items that
// work on picked pieces are dimmed until a piece is picked in the palette
// (F6, an arrow, Return), and again once the set changes.
TEST_F(Keys, TerrainsIsReachedByKeysWhetherOrNotAPieceIsPicked)
{
    NQPWindow* level = OpenLevel();
    if (!level) return;
    ASSERT_GE(levelEDIT->level->NumPieceSets(), 3) << "Garden Path has too few piece sets";
    QMenuBar* bar = NQP_WindowMenuBar(level);
    ASSERT_NE(bar, nullptr);
    struct Step
    {
        const char* what;
        const char* keys; // typed in the level window; none for a pick in the palette
        SInt8 set;        // the set current after them
        bool picked;
    };
    const Step steps[] = {
        {"as the level opens", "", levelEDIT->curPset, false},
        {"after Ctrl+2", "ctrl+2", 2, false},
        {"after a piece was picked in the palette", nullptr, 2, true},
        {"after Ctrl+1", "ctrl+1", 1, false},
    };
    const std::string pickedItems[] = {"Set Layer…",    "Set Property…", "Edit Masks…",
                                       "Edit Shadows…", "Edit Alpha…",   "Filter Colors…",
                                       "\"X\" Pieces…", "Check Usage…",  "Custom Stairs…"};
    for (const Step& s : steps) {
        if (!s.keys) {
            // F6 to the palette, Right and Return, F6 back.
            ASSERT_EQ(Type("F6", Qt::Key_F6), "");
            PassesUntilQuiet();
            ASSERT_NE(psetWIND, nullptr) << "F6 opened no palette";
            ASSERT_TRUE(HoldsKeyboard(PlatformWindow(psetWIND)))
                << "F6 did not give the palette the keyboard";
            ASSERT_EQ(Type("Right Return", Qt::Key_Return), "");
            PassesUntilQuiet();
            ASSERT_NE(levelEDIT->pieceBuff[0], 0) << "Return in the palette picked no piece";
            ASSERT_EQ(Type("F6", Qt::Key_F6), "");
        } else if (*s.keys) {
            ASSERT_EQ(Type(s.keys, Qt::Key_Control), "") << s.what;
        }
        PassesUntilQuiet();
        ASSERT_EQ(levelEDIT->curPset, s.set) << s.what;
        ASSERT_TRUE(HoldsKeyboard(level)) << s.what << ": the level window does not hold the keyboard";

        QAction* pieceSets = nullptr;
        for (QAction* title : bar->actions())
            if (title->text().remove('&') == "Piece Sets") pieceSets = title;
        ASSERT_NE(pieceSets, nullptr) << "the bar has no Piece Sets";
        QAction* tools = ItemWithWords(pieceSets->menu(), "Tools");
        ASSERT_NE(tools, nullptr) << "Piece Sets has no Tools";
        EXPECT_TRUE(tools->isEnabled()) << s.what << ": Piece Sets > Tools is dimmed";
        for (const std::string& item : pickedItems) {
            QAction* a = ItemWithWords(tools->menu(), item);
            ASSERT_NE(a, nullptr) << item;
            EXPECT_EQ(a->isEnabled(), s.picked) << s.what << ": " << item;
        }

        std::string keys = MenuKeys(level, "Piece Sets", "Tools");
        ASSERT_NE(keys, "") << s.what << ": F10 and the arrows do not reach Piece Sets > Tools";
        keys.erase(keys.size() - std::string(" Return").size());
        const std::vector<QAction*> stops = Stops(tools->menu());
        const auto terrains =
            std::find(stops.begin(), stops.end(), ItemWithWords(tools->menu(), "Terrains…"));
        ASSERT_NE(terrains, stops.end()) << s.what << ": the arrows do not stop at Terrains…";
        keys += " Right" + Times("Down", size_t(terrains - stops.begin())) + " Return";

        terrainsTitle.clear();
        NQP_ResponderClear();
        NQP_ResponderQueue(act::Call([](NQPWindow* w) { terrainsTitle = NQP_WindowTitle(w); }));
        NQP_ResponderQueue(PressCommand(FourCC("not!")));
        ASSERT_EQ(Type(keys, Qt::Key_Return), "") << s.what;
        EXPECT_TRUE(WaitFor(
            [] {
                Passes(1);
                return NQP_ResponderPending() == 0;
            },
            kAnswerSeconds))
            << s.what << ": " << keys << " opened no Terrains window";
        PassesUntilQuiet();
        NQP_ResponderClear();
        const unsigned char* name = levelEDIT->level->psetName[UInt32(s.set)];
        EXPECT_EQ(terrainsTitle,
                  "Terrains of \"" + std::string(reinterpret_cast<const char*>(name + 1), name[0]) + "\"")
            << s.what;
    }
}
