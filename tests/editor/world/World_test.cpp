// View > World on levels files made to hold a world: the levels laid out as
// their exits say, read back from the window and from what a reader finds;
// the faults drawn and listed, an entry opening its level at the exit; a
// level dragged, kept in the places file and taken back by Undo; a new level
// beside another linked both ways and one Undo taking it back; the exported
// picture against the window's pixels; the keys alone.
#include <QAccessible>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <QCursor>
#include <QPaintEvent>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <tuple>
#include <sys/resource.h>

#include "MenuTable.h"
#include "NQP_Accessible.h"
#include "NQ_MacRoman.h"
#include "NQ_Audio.h"
#include "NQ_World.h"
#include "ResponderActions.h"
#include "LaunchScreen.h"
#include "LevelFilesOnDisk.h"
#include "LevelZoom.h"
#include "WorldWindow.h"
#include "editor/LevelWindowKit.h"
#include "HostileFiles.h"

using namespace editortest;

namespace {

namespace fs = std::filesystem;

struct Exit
{
    int slot;
    const char* to;
};
struct LevelSpec
{
    const char* name;
    std::vector<Exit> exits;
    std::vector<Exit> doors = {};
    SInt16 width = 20, height = 14;
};

void SetName(Array<Str31>& exits, int slot, const char* to)
{
    if (exits.Size() < 8) {
        Array<Str31> grown(8, "exits");
        for (UInt32 i = 0; i < 8; ++i) {
            grown[i][0] = 0;
            if (i < exits.Size()) std::memcpy(grown[i], exits[i], sizeof(Str31));
        }
        exits = std::move(grown);
    }
    CopyCString(to, exits[UInt32(slot)]);
}

class WorldWindowTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        CloseAllLevelWindows();
        CloseWorld();
        PassesUntilQuiet();
    }

    // A levels file of its own holding `levels`, opened by the program's own
    // command, `start` its start level.
    void MakeWorldFile(const std::string& stem, const std::vector<LevelSpec>& levels, const char* start)
    {
        const std::string folder = levelsFOLD + "/" + stem + ".tnhlevels";
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(levelsFOLD + "/" + kSampleLevelsFile + "/Options.txt", folder + "/Options.txt");
        // The sample's start level is not one of this file's yet: the open says so.
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        ASSERT_TRUE(Menu_OpenLevelsFile(stem.c_str()));
        NQP_ResponderClear();
        for (const LevelSpec& spec : levels)
            WriteLevel(levelsFILE, spec);
        CopyCString(start, filePREFS.startLevel);
        ASSERT_EQ(WriteFileOptions(), 0);
    }

    // The level `spec` written into `folder` under the open levels file's key.
    static void WriteLevel(const std::string& folder, const LevelSpec& spec)
    {
        Level scratch;
        CopyCString(spec.name, scratch.name);
        scratch.Init(spec.width, spec.height, 9, 0);
        scratch.AddPieceSet("Basic Stamps");
        scratch.AddPieceSet("Basic Stuff");
        scratch.SetCryptKey(filePREFS.cryptKey);
        scratch.compressed = 0;
        for (int slot = 0; slot < 8; ++slot) {
            SetName(scratch.sideExit, slot, "");
            SetName(scratch.doorExit, slot, "");
        }
        for (const Exit& e : spec.exits)
            SetName(scratch.sideExit, e.slot, e.to);
        for (const Exit& e : spec.doors)
            SetName(scratch.doorExit, e.slot, e.to);
        ASSERT_EQ(scratch.Save(folder), 0) << spec.name;
        scratch.Dispose();
    }

    // View > World chosen from the menu bar: the world window shown, else null.
    NQPWindow* ShowWorld()
    {
        ChooseAndDispatch(kViewMenuID, ItemOf(MenuCommand::kWorld));
        PassesUntilQuiet();
        for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
            if (IsWorldWindow(EngineWindow(w)) && NQP_IsWindowVisible(w)) {
                // The keyboard comes to it as the toolkit activates it.
                for (int i = 0; i < 200 && !WorldHoldsKeyboard(); ++i)
                    Passes(1);
                return w;
            }
        return nullptr;
    }

    // The part a reader finds for a level (its name first), else null.
    static const NQPAccessiblePart* PartOf(NQPWindow* world, const std::string& name)
    {
        for (const NQPAccessiblePart& p : NQP_AccessibleParts(world))
            if (p.name.rfind(name + ",", 0) == 0) return &p;
        return nullptr;
    }
    // The line under the map, above the list, as a reader hears it.
    static std::string HeadLine(NQPWindow* world)
    {
        for (const NQPAccessiblePart& p : NQP_AccessibleParts(world))
            if (p.role == kNQPPartText) return p.text;
        return "(no line under the map)";
    }
    static std::vector<const NQPAccessiblePart*> Entries(NQPWindow* world)
    {
        std::vector<const NQPAccessiblePart*> entries;
        for (const NQPAccessiblePart& p : NQP_AccessibleParts(world))
            if (p.name.rfind("Fault: ", 0) == 0 || p.name.rfind("Meant: ", 0) == 0) entries.push_back(&p);
        return entries;
    }

    static UInt32 Pixel(NQPWindow* w, int h, int v)
    {
        const NQPPixMap& map = NQP_GetWindowPort(w)->pixMap;
        return reinterpret_cast<const UInt32*>(static_cast<const UInt8*>(map.baseAddr) +
                                               v * (map.rowBytes & 0x7FFF))[h] |
               0xFF000000;
    }

    // The light pixels of the rectangle [h0, h1) x [v0, v1) of the window: a name's text.
    static int LightPixels(NQPWindow* w, int h0, int v0, int h1, int v1)
    {
        int light = 0;
        for (int v = v0; v < v1; ++v)
            for (int h = h0; h < h1; ++h) {
                const UInt32 p = Pixel(w, h, v);
                light += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
            }
        return light;
    }

    static void Click(NQPWindow* w, QPoint at)
    {
        QWidget* content = NQP_WindowContentWidget(w);
        ASSERT_TRUE(PressThenScriptedRelease(content, QPointF(at)));
        PassesUntilQuiet();
    }

    static void Key(NQPWindow* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        TapKey(EngineWindow(w), key, mods);
        PassesUntilQuiet();
    }

    // A menu's key typed on a window as the keyboard gives it: the key with its letter.
    static void MenuKey(NQPWindow* w, int key, const char* letter, Qt::KeyboardModifiers mods)
    {
        QWidget* content = NQP_WindowContentWidget(w);
        QKeyEvent press(QEvent::KeyPress, key, mods, letter);
        QCoreApplication::sendEvent(content, &press);
        PassesUntilTaken(kNQPKeyDownEvt);
        QKeyEvent release(QEvent::KeyRelease, key, mods, letter);
        QCoreApplication::sendEvent(content, &release);
        PassesUntilTaken(kNQPKeyUpEvt);
        PassesUntilQuiet();
    }

    // The Edit menu's Undo item: its words, and whether it can be chosen.
    static std::string UndoItem()
    {
        MenuRef menu = GetMenuHandle(kEditMenuID);
        if (!menu) return "(no Edit menu)";
        Str255 text;
        GetMenuItemText(menu, ItemOf(MenuCommand::kUndo), text);
        return PStrToUTF8(text) + (IsMenuItemEnabled(menu, ItemOf(MenuCommand::kUndo)) ? "" : " (dimmed)");
    }

    // The keyboard given to the world, as F6 or a click gives it.
    static bool GiveWorldKeyboard(NQPWindow* world)
    {
        NQP_SetWindowTakesKeyboard(world, true);
        for (int i = 0; i < 200 && !WorldHoldsKeyboard(); ++i)
            Passes(1);
        return WorldHoldsKeyboard();
    }

    static std::string CurrentLevel()
    {
        return levelEDIT ? PStrToUTF8(levelEDIT->level->name) : std::string();
    }

    // The exits of a level of the open levels file as its file holds them.
    static WorldLevel OnDisk(const std::string& name)
    {
        WorldLevel l;
        EXPECT_EQ(ReadWorldLevel(levelsFILE, name, filePREFS.cryptKey, &l), 0) << name;
        return l;
    }
};

// Where each level stands against the first, in cells: a reader's part's
// corner over the first's width in cells gives it, whatever the scale.
struct Place
{
    const char* level;
    int x, y;
};

TEST_F(WorldWindowTest, AGridARingAndAChainAreLaidOutAsTheirExitsSay)
{
    // Slots: 0 left, 1 right, 2 top, 3 bottom.
    struct Case
    {
        const char* file;
        std::vector<LevelSpec> levels;
        std::vector<Place> places; // the first level at 0, 0
    } cases[] = {
        {"World Grid",
         {{"Grid A", {{1, "Grid B"}, {3, "Grid C"}}},
          {"Grid B", {{0, "Grid A"}, {3, "Grid D"}}},
          {"Grid C", {{2, "Grid A"}, {1, "Grid D"}}},
          {"Grid D", {{2, "Grid B"}, {0, "Grid C"}}}},
         {{"Grid A", 0, 0}, {"Grid B", 20, 0}, {"Grid C", 0, 14}, {"Grid D", 20, 14}}},
        {"World Ring",
         {{"Ring A", {{1, "Ring B"}, {3, "Ring D"}}},
          {"Ring B", {{0, "Ring A"}, {3, "Ring C"}}},
          {"Ring C", {{2, "Ring B"}, {0, "Ring D"}}},
          {"Ring D", {{1, "Ring C"}, {2, "Ring A"}}}},
         {{"Ring A", 0, 0}, {"Ring B", 20, 0}, {"Ring C", 20, 14}, {"Ring D", 0, 14}}},
        {"World Chain",
         {{"Chain A", {{3, "Chain B"}}},
          {"Chain B", {{2, "Chain A"}, {1, "Chain C"}}},
          {"Chain C", {{0, "Chain B"}, {1, "Chain D"}}},
          {"Chain D", {{0, "Chain C"}}}},
         {{"Chain A", 0, 0}, {"Chain B", 0, 14}, {"Chain C", 20, 14}, {"Chain D", 40, 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MakeWorldFile(c.file, c.levels, c.levels[0].name);
        NQPWindow* world = ShowWorld();
        ASSERT_NE(world, nullptr) << "View > World showed no world";
        const NQPAccessiblePart* first = PartOf(world, c.places[0].level);
        ASSERT_NE(first, nullptr);
        const int cellW = (first->bounds.right - first->bounds.left) / 20;
        ASSERT_GT(cellW, 0);
        EXPECT_EQ(first->bounds.bottom - first->bounds.top, 14 * cellW) << "a level is not drawn to its size";
        for (const Place& p : c.places) {
            const NQPAccessiblePart* part = PartOf(world, p.level);
            ASSERT_NE(part, nullptr) << p.level;
            EXPECT_EQ(part->bounds.left - first->bounds.left, p.x * cellW) << p.level;
            EXPECT_EQ(part->bounds.top - first->bounds.top, p.y * cellW) << p.level;
            // The window shows the level there: its picture's sky inside its frame.
            const int h = (part->bounds.left + part->bounds.right) / 2,
                      v = (part->bounds.top + part->bounds.bottom) / 2;
            EXPECT_EQ(Pixel(world, h, v), 0xFF8CA8C8u) << p.level << ": no picture in its place";
        }
        // A reader finds the same: a window named for the levels file whose
        // parts are its levels, each heard with its exits, and no fault.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(NQP_WindowContentWidget(world));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), std::string("World of ") + c.file);
        EXPECT_NE(face->text(QAccessible::Description).toStdString().find("4 levels, 0 faults"),
                  std::string::npos)
            << face->text(QAccessible::Description).toStdString();
        int heard = 0;
        for (int k = 0; k < face->childCount(); ++k)
            if (QAccessibleInterface* child = face->child(k))
                for (const Place& p : c.places)
                    if (child->text(QAccessible::Name).toStdString().rfind(std::string(p.level) + ",", 0) ==
                        0)
                        ++heard;
        EXPECT_EQ(heard, 4);
        EXPECT_TRUE(Entries(world).empty());
        CloseWorld();
    }
}

TEST_F(WorldWindowTest, FaultsAreDrawnListedAndOpenTheirLevelAtTheExit)
{
    // Alpha's right exit names a level not in the file; its bottom exit leads
    // to Beta, whose top leads nowhere (one way); Gamma no exit reaches.
    MakeWorldFile("World Faults", {{"Alpha", {{1, "Nowhere"}, {3, "Beta"}}}, {"Beta", {}}, {"Gamma", {}}},
                  "Alpha");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    const std::vector<const NQPAccessiblePart*> entries = Entries(world);
    ASSERT_EQ(entries.size(), 3u);
    std::string all;
    for (const NQPAccessiblePart* e : entries)
        all += e->name + "\n";
    EXPECT_NE(all.find("Nowhere"), std::string::npos) << all;
    EXPECT_NE(all.find("Beta"), std::string::npos) << all;
    EXPECT_NE(all.find("Gamma"), std::string::npos) << all;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(NQP_WindowContentWidget(world));
    ASSERT_NE(face, nullptr);
    EXPECT_NE(face->text(QAccessible::Description).toStdString().find("3 levels, 3 faults"),
              std::string::npos);
    // Alpha heard with its faults.
    const NQPAccessiblePart* alpha = PartOf(world, "Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_NE(alpha->name.find("2 faults"), std::string::npos) << alpha->name;

    // Drawn: a red link from Alpha's right edge, Gamma shaded red.
    const NQPAccessiblePart* gamma = PartOf(world, "Gamma");
    ASSERT_NE(gamma, nullptr);
    const UInt32 shaded = Pixel(world, (gamma->bounds.left + gamma->bounds.right) / 2,
                                (gamma->bounds.top + gamma->bounds.bottom) / 2);
    EXPECT_EQ(shaded, 0xFFB66474u) << "Gamma is not shaded as a level no exit reaches";
    int red = 0;
    for (int h = alpha->bounds.right; h < alpha->bounds.right + 12; ++h)
        for (int v = alpha->bounds.top; v < alpha->bounds.bottom; ++v)
            red += Pixel(world, h, v) == 0xFFE02020u;
    EXPECT_GT(red, 0) << "no red link right of Alpha";

    // The first entry's click opens Alpha at its right exit, the exit's cell selected.
    const NQPAccessiblePart* nowhere = nullptr;
    for (const NQPAccessiblePart* e : entries)
        if (e->name.find("Nowhere") != std::string::npos) nowhere = e;
    ASSERT_NE(nowhere, nullptr);
    ASSERT_GT(nowhere->bounds.bottom, nowhere->bounds.top) << "the entry is not shown in the list";
    Click(world, QPoint((nowhere->bounds.left + nowhere->bounds.right) / 2,
                        (nowhere->bounds.top + nowhere->bounds.bottom) / 2));
    ASSERT_EQ(CurrentLevel(), "Alpha");
    EXPECT_EQ(levelEDIT->selection.left, 19);
    EXPECT_EQ(levelEDIT->selection.top, 7);
    EXPECT_EQ(levelEDIT->selection.right, 20);
    EXPECT_EQ(levelEDIT->selection.bottom, 8);
}

// A press on the level's part, a move `columns` x `rows` cells on and the
// release there, each seen by the drag's own loop.
void DragLevel(NQPWindow* world, const NQPAccessiblePart& part, int cellW, int columns, int rows)
{
    QWidget* content = NQP_WindowContentWidget(world);
    const QPoint from((part.bounds.left + part.bounds.right) / 2, (part.bounds.top + part.bounds.bottom) / 2);
    const QPoint to = from + QPoint(columns * cellW, rows * cellW);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), content->mapToGlobal(QPointF(from)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(content, &press);
    NQP_TestScriptStep([content, to] {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), content->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(content, &move);
    });
    NQP_TestScriptStep([content, to] {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), content->mapToGlobal(QPointF(to)),
                            Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(content, &release);
    });
    for (int i = 0; i < 2000 && NQP_TestScriptPending() > 0; ++i)
        Passes(1);
    ASSERT_EQ(NQP_TestScriptPending(), 0) << "the drag was never followed";
    NQP_TestScriptClear();
    PassesUntilQuiet();
}

TEST_F(WorldWindowTest, ALevelDraggedKeepsItsPlaceOverARestartAndUndoTakesItBack)
{
    MakeWorldFile("World Drag", {{"Left", {{1, "Right"}}}, {"Right", {{0, "Left"}}}, {"Apart", {}}}, "Left");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(WorldHoldsKeyboard());
    const NQPAccessiblePart* apart = PartOf(world, "Apart");
    const NQPAccessiblePart* left = PartOf(world, "Left");
    ASSERT_TRUE(apart && left);
    const int cellW = (left->bounds.right - left->bounds.left) / 20;
    const NQPRect before = apart->bounds;
    WorldPlaces places;
    std::string fault;

    // Dragged, then Edit > Undo with the world holding the keyboard: back
    // where it stood, and no place left in the file.
    DragLevel(world, *apart, cellW, -2, 1);
    apart = PartOf(world, "Apart");
    ASSERT_NE(apart, nullptr);
    EXPECT_EQ(apart->bounds.left - before.left, -2 * cellW);
    EXPECT_EQ(apart->bounds.top - before.top, cellW);
    ASSERT_EQ(LoadWorldPlaces(levelsFILE, &places, &fault), 0) << fault;
    EXPECT_EQ(places.places.count("Apart"), 1u);
    ASSERT_TRUE(WorldHoldsKeyboard());
    ChooseAndDispatch(kEditMenuID, ItemOf(MenuCommand::kUndo));
    PassesUntilQuiet();
    apart = PartOf(world, "Apart");
    ASSERT_NE(apart, nullptr);
    EXPECT_EQ(apart->bounds.left, before.left) << "Undo left the level where it was dragged";
    EXPECT_EQ(apart->bounds.top, before.top);
    places = WorldPlaces{};
    ASSERT_EQ(LoadWorldPlaces(levelsFILE, &places, &fault), 0) << fault;
    EXPECT_EQ(places.places.count("Apart"), 0u) << "Undo left the place in the file";

    // Dragged three cells right and two down: kept in the places file, and a
    // world read afresh (as at the next start) and shown again stands it there.
    DragLevel(world, *apart, cellW, 3, 2);
    apart = PartOf(world, "Apart");
    ASSERT_NE(apart, nullptr);
    EXPECT_EQ(apart->bounds.left - before.left, 3 * cellW);
    EXPECT_EQ(apart->bounds.top - before.top, 2 * cellW);
    ASSERT_EQ(LoadWorldPlaces(levelsFILE, &places, &fault), 0) << fault;
    ASSERT_EQ(places.places.count("Apart"), 1u);
    const WorldPlace kept = places.places["Apart"];
    CloseWorld();
    World fresh;
    ASSERT_EQ(ReadWorld(levelsFILE, filePREFS.cryptKey, "Left", &fresh), 0);
    EXPECT_EQ(fresh.at[size_t(fresh.Find("Apart"))], kept);
    world = ShowWorld();
    ASSERT_NE(world, nullptr);
    apart = PartOf(world, "Apart");
    left = PartOf(world, "Left");
    ASSERT_TRUE(apart && left);
    const int cell = (left->bounds.right - left->bounds.left) / 20;
    EXPECT_EQ((apart->bounds.left - left->bounds.left) / cell, kept.x) << "the shown world lost the place";
    EXPECT_EQ((apart->bounds.top - left->bounds.top) / cell, kept.y);
}

// The groups apart from the start level's stand in a row below it; one
// dragged along the row moves alone, the others staying where they stood.
TEST_F(WorldWindowTest, AGroupDraggedAlongTheRowMovesNoOtherGroup)
{
    // Slots: 0 left, 1 right, 2 top, 3 bottom. The chain's group first in
    // the row (the folder's order), the ring's after it.
    MakeWorldFile("World Row",
                  {{"Start", {}},
                   {"Ring A", {{1, "Ring B"}}},
                   {"Ring B", {{0, "Ring A"}}},
                   {"Chain A", {{3, "Chain B"}}},
                   {"Chain B", {{2, "Chain A"}}}},
                  "Start");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    const NQPAccessiblePart* start = PartOf(world, "Start");
    const NQPAccessiblePart* ring = PartOf(world, "Ring A");
    ASSERT_TRUE(start && ring && PartOf(world, "Chain A") && PartOf(world, "Chain B"));
    const int cellW = (start->bounds.right - start->bounds.left) / 20;
    const NQPRect ringAt = ring->bounds, chainA = PartOf(world, "Chain A")->bounds,
                  chainB = PartOf(world, "Chain B")->bounds;
    // Below the start level and a gap of four cells, the chain from its left edge.
    ASSERT_EQ(chainA.top - start->bounds.top, 18 * cellW);
    ASSERT_EQ(chainA.left, start->bounds.left);
    ASSERT_EQ(ringAt.left - start->bounds.left, 24 * cellW);

    DragLevel(world, *ring, cellW, 20, 0);
    ring = PartOf(world, "Ring A");
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->bounds.left - ringAt.left, 20 * cellW) << "the drag did not move the ring";
    EXPECT_EQ(PartOf(world, "Ring B")->bounds.left - ring->bounds.left, 20 * cellW);
    const NQPRect chainANow = PartOf(world, "Chain A")->bounds, chainBNow = PartOf(world, "Chain B")->bounds;
    EXPECT_EQ(std::make_pair(chainANow.left, chainANow.top), std::make_pair(chainA.left, chainA.top))
        << "the ring's drag moved the chain";
    EXPECT_EQ(std::make_pair(chainBNow.left, chainBNow.top), std::make_pair(chainB.left, chainB.top));
}

// The line under the map says what was just done, and names the level
// chosen again once another is chosen or the world is shown afresh; a places
// file that cannot be used is said there as the world shows.
TEST_F(WorldWindowTest, TheLineUnderTheMapNamesTheLevelChosenAfterAMoveAndSaysADamagedPlacesFile)
{
    MakeWorldFile("World Line", {{"West", {{1, "East"}}}, {"East", {{0, "West"}}}}, "West");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(WorldHoldsKeyboard());
    EXPECT_EQ(HeadLine(world), "Chosen: West. No faults in the world of World Line.");
    Key(world, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(HeadLine(world), "West moved to 0, -1.");
    Key(world, Qt::Key_Right);
    EXPECT_EQ(HeadLine(world), "Chosen: East. No faults in the world of World Line.")
        << "the line still says the move once another level is chosen";
    Key(world, Qt::Key_Up, Qt::AltModifier);
    CloseWorld();
    PassesUntilQuiet();
    world = ShowWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(HeadLine(world).rfind("Chosen: West. ", 0), 0u)
        << HeadLine(world) << ": the world shown afresh still says the move made before";

    // Cut short, as a copy broken off halfway leaves it.
    CloseWorld();
    {
        std::ofstream damaged(levelsFILE + "/World.places", std::ios::trunc);
        damaged << "<dict><key>Version</key><integer>1</integer><key>Places</key><dict><key>West</key>";
    }
    world = ShowWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(HeadLine(world).rfind("The places file \"World.places\" cannot be used: ", 0), 0u)
        << HeadLine(world);
}

// Another program takes a level's file away (git, a shell's mv) or puts one
// in while the world shows: within a few seconds the level leaves the world
// (the exit that named it now names a level not in the file) or joins it.
TEST_F(WorldWindowTest, ALevelFileTakenAwayOrPutInByAnotherProgramLeavesOrJoinsTheWorld)
{
    MakeWorldFile("World Files", {{"Home", {{3, "Cave"}}}, {"Cave", {{2, "Home"}}}}, "Home");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(PartOf(world, "Cave"), nullptr);
    const std::string cave = levelsFILE + "/Cave.plist", aside = levelsFOLD + "/Cave.plist.aside";
    fs::rename(cave, aside);
    auto waitFor = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            Passes(1);
            QThread::msleep(10);
        }
        return done();
    };
    EXPECT_TRUE(waitFor([&] { return PartOf(world, "Cave") == nullptr; }))
        << "Cave's file was taken away and Cave is still in the world: " << PartOf(world, "Cave")->name;
    const std::vector<const NQPAccessiblePart*> entries = Entries(world);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(
        entries[0]->name,
        "Fault: The first bottom exit of \"Home\" leads to \"Cave\", which is not a level of the file.");

    // Put in under another name: a level of the world, apart from Home.
    fs::rename(aside, levelsFILE + "/Cellar.plist");
    EXPECT_TRUE(waitFor([&] { return PartOf(world, "Cellar") != nullptr; }))
        << "a level's file was put in and the world does not show it";
    ASSERT_NE(PartOf(world, "Home"), nullptr);
    EXPECT_EQ(HeadLine(world).rfind("Chosen: Home. ", 0), 0u) << HeadLine(world);
}

// Another designer's places come in by git while the world shows (the
// places file written anew by another program): the world stands the level
// there, and a level moved next keeps both places in the file, asking
// nothing.
TEST_F(WorldWindowTest, PlacesAnotherProgramWritesAreFollowedAndKeptByTheNextMove)
{
    MakeWorldFile("World Pulled", {{"Left", {{1, "Right"}}}, {"Right", {{0, "Left"}}}, {"Apart", {}}},
                  "Left");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    const NQPAccessiblePart* left = PartOf(world, "Left");
    ASSERT_NE(left, nullptr);
    const int cellW = (left->bounds.right - left->bounds.left) / 20;
    const NQPRect leftAt = left->bounds;
    WorldPlaces pulled;
    pulled.places["Apart"] = WorldPlace{50, -20};
    {
        std::ofstream file(levelsFILE + "/World.places", std::ios::trunc);
        file << WorldPlacesText(pulled);
    }
    auto apartStandsThere = [&] {
        const NQPAccessiblePart* apart = PartOf(world, "Apart");
        left = PartOf(world, "Left");
        return apart && left && apart->bounds.left - left->bounds.left == 50 * cellW &&
               apart->bounds.top - left->bounds.top == -20 * cellW;
    };
    for (int i = 0; i < 400 && !apartStandsThere(); ++i) {
        Passes(1);
        QThread::msleep(10);
    }
    EXPECT_TRUE(apartStandsThere()) << "the world does not stand Apart where the places file now puts it";
    EXPECT_EQ(PartOf(world, "Left")->bounds.left, leftAt.left) << "the world's view moved";

    // Left moved a cell up by its keys: both places kept, no question asked.
    ASSERT_TRUE(GiveWorldKeyboard(world));
    Key(world, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(HeadLine(world), "Left moved to 0, -1.");
    WorldPlaces kept;
    std::string fault;
    ASSERT_EQ(LoadWorldPlaces(levelsFILE, &kept, &fault), 0) << fault;
    EXPECT_EQ(kept.places.count("Apart"), 1u) << "the move lost the place another program wrote";
    EXPECT_EQ(kept.places.count("Left"), 1u) << "the move was not kept";
}

// A move whose level another program moved since (a git pull): Undo asks
// before it writes over that place, naming the level and where it stands;
// declined, the other program's place stays.
TEST_F(WorldWindowTest, UndoAsksBeforeItWritesOverAPlaceAnotherProgramSetSince)
{
    MakeWorldFile("World Pulled Since", {{"Left", {{1, "Right"}}}, {"Right", {{0, "Left"}}}}, "Left");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    Key(world, Qt::Key_Up, Qt::AltModifier);
    ASSERT_EQ(HeadLine(world), "Left moved to 0, -1.");
    WorldPlaces pulled;
    pulled.places["Left"] = WorldPlace{7, 9};
    {
        std::ofstream file(levelsFILE + "/World.places", std::ios::trunc);
        file << WorldPlacesText(pulled);
    }
    for (int i = 0; i < 400 && HeadLine(world) == "Left moved to 0, -1."; ++i) {
        Passes(1);
        QThread::msleep(10);
    }
    ASSERT_NE(HeadLine(world), "Left moved to 0, -1.") << "the world never read the places file again";
    auto placed = [] {
        WorldPlaces places;
        std::string fault;
        EXPECT_EQ(LoadWorldPlaces(levelsFILE, &places, &fault), 0) << fault;
        return places.places;
    };
    const std::string question =
        "Another program has moved \"Left\" since its move, to 7, 9. Undo Move Level "
        "writes over that place. Take the move back?";
    ASSERT_TRUE(GiveWorldKeyboard(world));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    MenuKey(world, Qt::Key_Z, "z", Qt::ControlModifier);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the Undo asked nothing";
    EXPECT_EQ(DialogsSaying(question), 1) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(placed(), (std::map<std::string, WorldPlace>{{"Left", {7, 9}}}))
        << "the other program's place went";
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    MenuKey(world, Qt::Key_Z, "z", Qt::ControlModifier);
    EXPECT_EQ(DialogsSaying(question), 2);
    EXPECT_TRUE(placed().empty()) << "the move was not taken back when asked to";
}

TEST_F(WorldWindowTest, ANewLevelBesideAnotherIsLinkedBothWaysAndOneUndoTakesItBack)
{
    MakeWorldFile("World Beside", {{"Home", {{3, "Cellar"}}}, {"Cellar", {{2, "Home"}}}}, "Home");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(WorldHoldsKeyboard());
    const NQPAccessiblePart* home = PartOf(world, "Home");
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(home->focused) << "the start level is not the one chosen";
    // N, then Right: the name asked, typed, and the level made to Home's right.
    // While the name is asked the line under the map no longer asks for a side.
    static std::string lineAsked;
    lineAsked.clear();
    NQP_ResponderQueue(act::Call([](NQPWindow*) {
        for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
            if (IsWorldWindow(EngineWindow(w))) lineAsked = HeadLine(w);
    }));
    NQP_ResponderQueue(act::SetText(FourCC("inpu"), "East Field"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Key(world, Qt::Key_N);
    EXPECT_EQ(HeadLine(world), "A new level beside Home: an arrow chooses its side, Escape makes none.");
    Key(world, Qt::Key_Right);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "no name was asked";
    EXPECT_EQ(lineAsked, "Chosen: Home. No faults in the world of World Beside.");
    ASSERT_TRUE(fs::exists(levelsFILE + "/East Field.plist"));
    const WorldLevel made = OnDisk("East Field");
    EXPECT_EQ(made.sizeX, 20);
    EXPECT_EQ(made.sizeY, 14);
    EXPECT_EQ(made.sideExits[kWorldLeft], "Home") << "the new level does not lead back";
    EXPECT_EQ(OnDisk("Home").sideExits[kWorldRight], "East Field") << "Home does not lead to the new level";
    EXPECT_EQ(OnDisk("Home").sideExits[kWorldBottom], "Cellar");
    ASSERT_EQ(CurrentLevel(), "East Field") << "the new level was not opened";
    const NQPAccessiblePart* east = PartOf(world, "East Field");
    home = PartOf(world, "Home");
    ASSERT_TRUE(east && home);
    EXPECT_EQ(east->bounds.left, home->bounds.right);
    EXPECT_EQ(east->bounds.top, home->bounds.top);

    // One Undo in the world: the level gone, its window too, Home's exit as it was.
    ASSERT_TRUE(GiveWorldKeyboard(world));
    ChooseAndDispatch(kEditMenuID, ItemOf(MenuCommand::kUndo));
    PassesUntilQuiet();
    EXPECT_FALSE(fs::exists(levelsFILE + "/East Field.plist"));
    EXPECT_EQ(OnDisk("Home").sideExits[kWorldRight], "");
    EXPECT_EQ(OnDisk("Home").sideExits[kWorldBottom], "Cellar");
    EXPECT_NE(CurrentLevel(), "East Field");
    EXPECT_EQ(PartOf(world, "East Field"), nullptr);

    // A side that leads somewhere already is refused, and nothing is made.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ASSERT_TRUE(GiveWorldKeyboard(world));
    Key(world, Qt::Key_N);
    Key(world, Qt::Key_Down);
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_GE(DialogsSaying("The bottom side of \"Home\" already leads to \"Cellar\"."), 1);
    int levels = 0;
    for (const auto& e : fs::directory_iterator(levelsFILE))
        levels += e.path().extension() == ".plist";
    EXPECT_EQ(levels, 2);
}

// The world's history is the levels file's: the world hidden by its key
// and shown again still takes back its steps. From the level window New
// Level Beside opened, the world's key brings the world forward with the
// keyboard, and the world's Undo takes the level back, by keys alone.
TEST_F(WorldWindowTest, TheWorldsKeyBringsItForwardWithItsHistoryAndUndoTakesANewLevelBack)
{
    MakeWorldFile("World History", {{"Home", {{3, "Cellar"}}}, {"Cellar", {{2, "Home"}}}}, "Home");
    // A designer at work in a level's window.
    ASSERT_NE(OpenLevelWindow("Cellar"), nullptr);
    PassesUntilQuiet();
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(WorldHoldsKeyboard());
    auto placed = [] {
        WorldPlaces places;
        std::string fault;
        EXPECT_EQ(LoadWorldPlaces(levelsFILE, &places, &fault), 0) << fault;
        return places.places;
    };
    Key(world, Qt::Key_Down, Qt::AltModifier);
    ASSERT_EQ(HeadLine(world), "Home moved to 0, 1.");
    ASSERT_EQ(placed(), (std::map<std::string, WorldPlace>{{"Home", {0, 1}}}));

    // The world's key where the world holds the keyboard hides it; typed
    // again in the level's window, it shows the world with its step.
    MenuKey(world, Qt::Key_W, "W", Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(WorldShown()) << "the world's key did not hide the world that held the keyboard";
    ASSERT_EQ(CurrentLevel(), "Cellar");
    MenuKey(PlatformWindow(levelEDIT->window), Qt::Key_W, "W", Qt::ControlModifier | Qt::ShiftModifier);
    for (int i = 0; i < 200 && !WorldHoldsKeyboard(); ++i)
        Passes(1);
    ASSERT_TRUE(WorldHoldsKeyboard()) << "the world shown again does not hold the keyboard";
    Passes(2);
    EXPECT_EQ(UndoItem(), "Undo Move Level") << "the world shown again lost its history";
    ChooseAndDispatch(kEditMenuID, ItemOf(MenuCommand::kUndo));
    PassesUntilQuiet();
    EXPECT_EQ(HeadLine(world), "The move of \"Home\" was taken back.");
    EXPECT_TRUE(placed().empty()) << "Undo did not take the move back";

    // N, then Right: the new level's window takes the keyboard.
    NQP_ResponderQueue(act::SetText(FourCC("inpu"), "East Field"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Key(world, Qt::Key_N);
    Key(world, Qt::Key_Right);
    ASSERT_EQ(CurrentLevel(), "East Field") << "the new level was not opened";
    ASSERT_TRUE(fs::exists(levelsFILE + "/East Field.plist"));
    for (int i = 0; i < 200 && WorldHoldsKeyboard(); ++i)
        Passes(1);
    ASSERT_FALSE(WorldHoldsKeyboard()) << "the new level's window did not take the keyboard";
    // The world's key in the new level's window: the world comes forward with the keyboard, still shown.
    MenuKey(PlatformWindow(levelEDIT->window), Qt::Key_W, "W", Qt::ControlModifier | Qt::ShiftModifier);
    for (int i = 0; i < 200 && !WorldHoldsKeyboard(); ++i)
        Passes(1);
    ASSERT_TRUE(WorldShown()) << "the world's key hid a world that did not hold the keyboard";
    ASSERT_TRUE(WorldHoldsKeyboard()) << "the world's key did not give the world the keyboard";
    EXPECT_EQ(NQP_FrontWindow(), world) << "the world is not in front";
    Passes(2);
    EXPECT_EQ(UndoItem(), "Undo New Level Beside");
    // Ctrl+Z in the world: the level gone, and Home's exit to it.
    MenuKey(world, Qt::Key_Z, "z", Qt::ControlModifier);
    EXPECT_FALSE(fs::exists(levelsFILE + "/East Field.plist")) << "Ctrl+Z did not take the new level back";
    EXPECT_EQ(OnDisk("Home").sideExits[kWorldRight], "");
    EXPECT_EQ(PartOf(world, "East Field"), nullptr);
}

// Two cells of pieces stamped by clicks in the current level window (the
// hero's start, which a save needs, and a piece of its layer), and File >
// Save: the level's file holds work saved since it was made.
void StampTwoCellsAndSave()
{
    LevelEditor* editor = levelEDIT;
    ASSERT_NE(editor, nullptr);
    const UInt16 piece = APieceOfTheLayer(*editor);
    ASSERT_NE(piece, 0);
    const SInt8 layer = editor->layer;
    QWidget* content = NQP_WindowContentWidget(PlatformWindow(editor->window));
    constexpr UInt16 kHeroStart = 3603;
    for (const auto& [stamp, onLayer, at] :
         {std::tuple{kHeroStart, SInt8(8), QPointF(3 * 32 + 5, 2 * 32 + 5)},
          std::tuple{piece, layer, QPointF(6 * 32 + 5, 4 * 32 + 5)}}) {
        editor->SelectLayer(onLayer);
        editor->ClearBuffer();
        editor->SetBufferSize(1, 1);
        editor->pieceBuff[0] = long(stamp);
        QuickClick(content, at);
        PassesUntilQuiet();
    }
    ASSERT_TRUE(editor->changed) << "the clicks stamped nothing";
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(kFileMenuID, ItemOf(MenuCommand::kSave), 2);
    PassesUntilQuiet();
    NQP_ResponderClear();
    ASSERT_FALSE(levelEDIT->changed) << "File > Save did not save: "
                                     << ::testing::PrintToString(DialogTexts());
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A new level painted and saved, then a move: Undo takes the move back, and
// the next Undo asks before it deletes the level, naming it and what would
// go; declined, nothing changes. Taken back, Redo (Ctrl+Shift+Z) puts the
// level back byte for byte with its neighbour's exit, and then the move.
TEST_F(WorldWindowTest, AnUndoThatWouldDeleteWorkSavedSinceAsksFirstAndRedoPutsItBack)
{
    MakeWorldFile("World Since", {{"Home", {{3, "Cellar"}}}, {"Cellar", {{2, "Home"}}}}, "Home");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    NQP_ResponderQueue(act::SetText(FourCC("inpu"), "East Field"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Key(world, Qt::Key_N);
    Key(world, Qt::Key_Right);
    ASSERT_EQ(CurrentLevel(), "East Field") << "the new level was not opened";
    const std::string path = levelsFILE + "/East Field.plist";
    const std::string made = Bytes(path);
    StampTwoCellsAndSave();
    const std::string saved = Bytes(path);
    ASSERT_NE(saved, made) << "the save wrote nothing new";
    auto placed = [] {
        WorldPlaces places;
        std::string fault;
        EXPECT_EQ(LoadWorldPlaces(levelsFILE, &places, &fault), 0) << fault;
        return places.places;
    };

    ASSERT_TRUE(GiveWorldKeyboard(world));
    Key(world, Qt::Key_Left);
    Key(world, Qt::Key_Down, Qt::AltModifier);
    ASSERT_EQ(HeadLine(world), "Home moved to 0, 1.");
    MenuKey(world, Qt::Key_Z, "z", Qt::ControlModifier);
    ASSERT_EQ(HeadLine(world), "The move of \"Home\" was taken back.");
    ASSERT_TRUE(placed().empty());

    // The next Undo asks, naming the level and what would go; Cancel keeps it all.
    const std::string question =
        "Undo New Level Beside deletes the level \"East Field\", saved since it was made: "
        "2 cells of pieces and every other change saved in it would go. Redo puts it "
        "back while the editor stays open. Delete it?";
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    MenuKey(world, Qt::Key_Z, "z", Qt::ControlModifier);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the Undo asked nothing";
    EXPECT_EQ(DialogsSaying(question), 1) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(Bytes(path), saved) << "the declined Undo changed the level's file";
    EXPECT_EQ(OnDisk("Home").sideExits[kWorldRight], "East Field");
    EXPECT_NE(PartOf(world, "East Field"), nullptr);
    Passes(2);
    EXPECT_EQ(UndoItem(), "Undo New Level Beside") << "the declined step left the history";

    // Asked again and answered Delete: the level gone, Home's exit cleared.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    MenuKey(world, Qt::Key_Z, "z", Qt::ControlModifier);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the Undo asked nothing";
    EXPECT_EQ(DialogsSaying(question), 2);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(OnDisk("Home").sideExits[kWorldRight], "");
    EXPECT_EQ(HeadLine(world),
              "The level \"East Field\" made beside \"Home\" was taken back. Redo puts it back.");

    // Redo by its key: the level as it was saved, and Home's exit to it.
    Passes(2);
    EXPECT_TRUE(WorldHoldsKeyboard()) << "the world lost the keyboard to the Undo";
    MenuRef edit = GetMenuHandle(kEditMenuID);
    Str255 redo;
    GetMenuItemText(edit, ItemOf(MenuCommand::kRedo), redo);
    EXPECT_EQ(PStrToUTF8(redo), "Redo New Level Beside");
    EXPECT_TRUE(IsMenuItemEnabled(edit, ItemOf(MenuCommand::kRedo)));
    MenuKey(world, Qt::Key_Z, "Z", Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(fs::exists(path)) << "Redo did not put the level back";
    EXPECT_EQ(Bytes(path), saved) << "the level put back is not the one saved";
    EXPECT_EQ(OnDisk("Home").sideExits[kWorldRight], "East Field");
    EXPECT_NE(PartOf(world, "East Field"), nullptr);
    // And the move after it.
    ChooseAndDispatch(kEditMenuID, ItemOf(MenuCommand::kRedo));
    PassesUntilQuiet();
    EXPECT_EQ(placed(), (std::map<std::string, WorldPlace>{{"Home", {0, 1}}}));
    // Put back, the level asks again before an Undo deletes it.
    ChooseAndDispatch(kEditMenuID, ItemOf(MenuCommand::kUndo));
    PassesUntilQuiet();
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    ChooseAndDispatch(kEditMenuID, ItemOf(MenuCommand::kUndo));
    PassesUntilQuiet();
    EXPECT_EQ(DialogsSaying(question), 3);
    EXPECT_EQ(Bytes(path), saved);
}

// A new level renamed in its window (its neighbour's exit following): the
// world's steps follow it, so Undo takes back the renamed level, and the
// move before it stays within reach.
TEST_F(WorldWindowTest, TheWorldsStepsFollowALevelRenamedInItsWindow)
{
    MakeWorldFile("World Renamed", {{"Home", {{3, "Cellar"}}}, {"Cellar", {{2, "Home"}}}}, "Home");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    Key(world, Qt::Key_Down, Qt::AltModifier);
    ASSERT_EQ(HeadLine(world), "Home moved to 0, 1.");
    NQP_ResponderQueue(act::SetText(FourCC("inpu"), "East Field"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Key(world, Qt::Key_N);
    Key(world, Qt::Key_Right);
    ASSERT_EQ(CurrentLevel(), "East Field");
    // Level > Rename Level in the new level's window; Home's exit follows.
    NQP_ResponderQueue(act::SetText(FourCC("inpu"), "Far East"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(kLevelMenuID, ItemOf(MenuCommand::kRenameLevel), 2);
    PassesUntilQuiet();
    EXPECT_EQ(NQP_ResponderPending(), 0);
    ASSERT_TRUE(fs::exists(levelsFILE + "/Far East.plist")) << "the level was not renamed";
    ASSERT_EQ(OnDisk("Home").sideExits[kWorldRight], "Far East");

    ASSERT_TRUE(GiveWorldKeyboard(world));
    Passes(2);
    EXPECT_EQ(UndoItem(), "Undo New Level Beside");
    MenuKey(world, Qt::Key_Z, "z", Qt::ControlModifier);
    EXPECT_FALSE(fs::exists(levelsFILE + "/Far East.plist")) << "Undo did not take back the renamed level";
    EXPECT_EQ(OnDisk("Home").sideExits[kWorldRight], "");
    EXPECT_EQ(HeadLine(world),
              "The level \"Far East\" made beside \"Home\" was taken back. Redo puts it back.");
    EXPECT_EQ(DialogsSaying("could not finish"), 0) << ::testing::PrintToString(DialogTexts());
    // The move before it is still within reach.
    MenuKey(world, Qt::Key_Z, "z", Qt::ControlModifier);
    EXPECT_EQ(HeadLine(world), "The move of \"Home\" was taken back.");
    WorldPlaces places;
    std::string fault;
    ASSERT_EQ(LoadWorldPlaces(levelsFILE, &places, &fault), 0) << fault;
    EXPECT_TRUE(places.places.empty()) << "the move was not taken back";
}

// A level window left open on a level whose file another program removed
// holds its name: New Level Beside refuses it in words, and makes nothing.
TEST_F(WorldWindowTest, ANameHeldByAnOpenLevelWindowIsRefusedForANewLevel)
{
    MakeWorldFile("World Held", {{"Home", {}}, {"Attic", {}}}, "Home");
    ASSERT_NE(OpenLevelWindow("Attic"), nullptr);
    PassesUntilQuiet();
    fs::remove(levelsFILE + "/Attic.plist");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(GiveWorldKeyboard(world));
    NQP_ResponderQueue(act::SetText(FourCC("inpu"), "Attic"));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    Key(world, Qt::Key_N);
    Key(world, Qt::Key_Right);
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(
        DialogsSaying("A window still shows a level named \"Attic,\" whose file was removed.  Close that "
                      "window, or choose a different name."),
        1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_FALSE(fs::exists(levelsFILE + "/Attic.plist")) << "a new level took the held name";
    EXPECT_EQ(OnDisk("Home").sideExits[kWorldRight], "");
}

// With no level window open, Ctrl+W in the world hides it; the world's
// title follows Open Levels to another levels file.
TEST_F(WorldWindowTest, CtrlWHidesTheWorldWithNoLevelWindowAndItsTitleFollowsTheLevelsFile)
{
    MakeWorldFile("World First", {{"Home", {}}}, "Home");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(NQP_WindowFrameWidget(world)->windowTitle().toStdString(), "World of World First");
    MakeWorldFile("World Second", {{"Yard", {}}}, "Yard");
    PassesUntilQuiet();
    ASSERT_TRUE(WorldShown());
    EXPECT_NE(PartOf(world, "Yard"), nullptr) << "the world did not follow the levels file";
    EXPECT_EQ(NQP_WindowFrameWidget(world)->windowTitle().toStdString(), "World of World Second");
    ASSERT_EQ(levelEDIT, nullptr);
    ASSERT_TRUE(GiveWorldKeyboard(world));
    Passes(2);
    MenuKey(world, Qt::Key_W, "w", Qt::ControlModifier);
    EXPECT_FALSE(WorldShown()) << "Ctrl+W did not hide the world";
}

// A places file this user cannot read (mode 0200) is never written over: the
// world says so and how to mend it, a move is kept here and said kept; once
// the file can be read, the next move writes its places and the kept one.
TEST_F(WorldWindowTest, APlacesFileThatCannotBeReadIsNeverWrittenOverAndTheMovesWaitForIt)
{
    MakeWorldFile("World Unreadable", {{"Home", {}}, {"Yard", {}}}, "Home");
    WorldPlaces theirs;
    theirs.places["Yard"] = {60, 5};
    ASSERT_EQ(SaveWorldPlaces(levelsFILE, theirs), 0);
    const std::string path = levelsFILE + "/World.places";
    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    hostile::ModesHold modes;
    ASSERT_TRUE(hostile::ModesHold::Holds(levelsFILE)) << "a file of mode 0200 could still be read";
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(WorldHoldsKeyboard());
    EXPECT_EQ(
        HeadLine(world),
        "The places file \"World.places\" cannot be read: it could not be opened: Permission denied. The "
        "world is laid out from its exits alone, and places set by hand are kept here, not written, until "
        "it can be read: give it read permission (chmod u+r), or take it away.");
    Key(world, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(
        HeadLine(world),
        "Home moved to 0, 1. The places file \"World.places\" cannot be read, so the place is kept here, "
        "not written, until it can be: give it read permission (chmod u+r), or take it away.");
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{}) << "the kept move was refused";
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    {
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text)
            << "the places file was written over";
    }
    // Readable again: the next move writes the file's places with both moves.
    Key(world, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(HeadLine(world), "Home moved to 1, 1.");
    WorldPlaces kept;
    std::string fault;
    ASSERT_EQ(LoadWorldPlaces(levelsFILE, &kept, &fault), 0) << fault;
    EXPECT_EQ(kept.places, (std::map<std::string, WorldPlace>{{"Home", {1, 1}}, {"Yard", {60, 5}}}));
}

// A level's arrows go along its second exit of a side too, to the level it
// leads to, though another level lies nearer that way.
TEST_F(WorldWindowTest, TheArrowsGoAlongASidesSecondExitPastANearerLevel)
{
    // Slots: 5 the second right, 4 the second left, 7 the second bottom, 6 the second top.
    MakeWorldFile("World Second Exits",
                  {{"Hub", {{5, "Far East"}, {7, "Far South"}}},
                   {"Far East", {{4, "Hub"}}},
                   {"Far South", {{6, "Hub"}}},
                   {"Near East", {}},
                   {"Near South", {}}},
                  "Hub");
    // The far ones placed by hand well away, the near ones close by.
    WorldPlaces places;
    places.places["Hub"] = {0, 0};
    places.places["Far East"] = {200, 0};
    places.places["Near East"] = {30, 0};
    places.places["Far South"] = {0, 200};
    places.places["Near South"] = {0, 20};
    ASSERT_EQ(SaveWorldPlaces(levelsFILE, places), 0);
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(WorldHoldsKeyboard());
    auto focused = [&] {
        for (const NQPAccessiblePart& p : NQP_AccessibleParts(world))
            if (p.focused) return p.name.substr(0, p.name.find(','));
        return std::string("(none)");
    };
    ASSERT_EQ(focused(), "Hub");
    Key(world, Qt::Key_Right);
    EXPECT_EQ(focused(), "Far East") << "Right did not follow Hub's second right exit";
    Key(world, Qt::Key_Left);
    EXPECT_EQ(focused(), "Hub") << "Left did not follow Far East's second left exit back";
    Key(world, Qt::Key_Down);
    EXPECT_EQ(focused(), "Far South") << "Down did not follow Hub's second bottom exit";
}

// A places file with one entry that cannot be read: the world uses every
// other place and says the bad one; the next move keeps them all and first
// keeps the file aside, naming the copy. A move whose write fails (past a
// file-size limit) is said, and the level stays where it stood.
TEST_F(WorldWindowTest, ADamagedPlacesFileKeepsItsGoodPlacesAtTheNextMoveAndAFailedWriteIsSaid)
{
    MakeWorldFile("World Damaged",
                  {{"Left", {{1, "Right"}}}, {"Right", {{0, "Left"}}}, {"Apart", {}}, {"Lone", {}}}, "Left");
    const std::string damaged = "<plist><dict><key>Version</key><integer>1</integer><key>Places</key><dict>"
                                "<key>Apart</key><dict><key>X</key><integer>70</integer>"
                                "<key>Y</key><integer>-30</integer></dict>"
                                "<key>Lone</key><dict><key>X</key><integer>5</integer>"
                                "<key>Y</key><integer>99999999</integer></dict>"
                                "</dict></dict></plist>";
    {
        std::ofstream file(levelsFILE + "/World.places", std::ios::trunc);
        file << damaged;
    }
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(WorldHoldsKeyboard());
    EXPECT_EQ(
        HeadLine(world),
        "The places file \"World.places\" has entries that cannot be used: the place of \"Lone\" is not "
        "an X and a Y within 1000000 cells. Its other places are used; before a place set by hand "
        "writes the file anew, it is kept as \"World.places.damaged\".");
    const NQPAccessiblePart* left = PartOf(world, "Left");
    const NQPAccessiblePart* apart = PartOf(world, "Apart");
    ASSERT_TRUE(left && apart);
    const int cellW = (left->bounds.right - left->bounds.left) / 20;
    EXPECT_EQ((apart->bounds.left - left->bounds.left) / cellW, 70) << "the good place was not used";
    EXPECT_EQ((apart->bounds.top - left->bounds.top) / cellW, -30);

    // Left moved a cell up: Apart's place kept beside it, the file as it was kept aside and named.
    Key(world, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(HeadLine(world), "Left moved to 0, -1. The places file as it was, with what could not be read, "
                               "is kept as \"World.places.damaged\".");
    WorldPlaces kept;
    std::string fault;
    ASSERT_EQ(LoadWorldPlaces(levelsFILE, &kept, &fault), 0) << fault;
    EXPECT_EQ(kept.places, (std::map<std::string, WorldPlace>{{"Apart", {70, -30}}, {"Left", {0, -1}}}))
        << "the move dropped a place the designer set";
    std::ifstream aside(levelsFILE + "/World.places.damaged");
    EXPECT_TRUE(aside.good()) << "the damaged file was not kept aside";
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), damaged);

    // The next write fails past a file-size limit: said, the level where it stood, the file as it was.
    std::ifstream was(levelsFILE + "/World.places");
    const std::string old((std::istreambuf_iterator<char>(was)), {});
    left = PartOf(world, "Left");
    const NQPRect leftAt = left->bounds;
    hostile::FileSizeLimit limit(32);
    ASSERT_TRUE(limit.Set());
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Key(world, Qt::Key_Down, Qt::AltModifier);
    limit.Lift();
    EXPECT_EQ(NQP_ResponderPending(), 0) << "the failed write was not said";
    EXPECT_GE(DialogsSaying("The places of the world cannot be kept."), 1);
    EXPECT_EQ(PartOf(world, "Left")->bounds.top, leftAt.top)
        << "the level moved though its place was not kept";
    EXPECT_EQ(HeadLine(world).find("Left moved to 0, 0."), std::string::npos) << HeadLine(world);
    std::ifstream now(levelsFILE + "/World.places");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), old);
}

TEST_F(WorldWindowTest, TheExportedPictureIsWhatTheWindowShows)
{
    MakeWorldFile("World Picture",
                  {{"North", {{3, "South"}}, {{0, "East"}}},
                   {"South", {{2, "North"}, {1, "East"}}},
                   {"East", {{0, "South"}, {1, "Missing"}}}},
                  "North");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    const std::string path = LevelWindowEnvironment::BuildDir() + "/world-picture.png";
    fs::remove(path);
    NQP_ResponderQueue(act::Choose(path));
    ChooseAndDispatch(kFileMenuID, ItemOf(MenuCommand::kExportWorld));
    PassesUntilQuiet();
    EXPECT_EQ(NQP_ResponderPending(), 0);
    QImage picture(QString::fromStdString(path));
    ASSERT_FALSE(picture.isNull()) << "no picture at " << path;
    // The window shows the whole world at the scale of the picture; the
    // chosen level's frame is the window's alone.
    const NQPAccessiblePart* chosen = PartOf(world, "North");
    ASSERT_NE(chosen, nullptr);
    const NQPRect bounds = NQP_GetWindowPortBounds(world);
    int compared = 0, differ = 0;
    for (int v = 0; v < picture.height() && v < bounds.bottom - bounds.top; ++v)
        for (int h = 0; h < picture.width() && h < bounds.right - bounds.left; ++h) {
            if (h >= chosen->bounds.left - 3 && h < chosen->bounds.right + 3 && v >= chosen->bounds.top - 3 &&
                v < chosen->bounds.bottom + 3)
                continue;
            ++compared;
            differ += (picture.pixel(h, v) | 0xFF000000) != Pixel(world, h, v);
        }
    EXPECT_GT(compared, 10000);
    EXPECT_EQ(differ, 0) << "of " << compared << " pixels";
}

// Each level's name written at its top-left corner on a dark band: the sky
// of a level without pieces darkened three parts of four under it, the text
// light. A level too narrow for its name shows it shortened with an
// ellipsis, inside its frame; one too low for a line shows none.
constexpr UInt32 kSky = 0xFF8CA8C8u, kBandOverSky = 0xFF323B45u, kFrame = 0xFF101010u;

TEST_F(WorldWindowTest, EachLevelsNameIsWrittenInItsPlaceShortenedOrLeftOutWhereItDoesNotFit)
{
    // A grid of four rooms, a narrow level right of North East, a ledge a cell
    // high below South West. Slots: 0 left, 1 right, 2 top, 3 bottom.
    MakeWorldFile("World Names",
                  {{"North West", {{1, "North East"}, {3, "South West"}}},
                   {"North East", {{0, "North West"}, {3, "South East"}, {1, "Narrow Passage"}}},
                   {"South West", {{2, "North West"}, {1, "South East"}, {3, "Ledge"}}},
                   {"South East", {{2, "North East"}, {0, "South West"}}},
                   {"Narrow Passage", {{0, "North East"}}, {}, 6, 14},
                   {"Ledge", {{2, "South West"}}, {}, 20, 1}},
                  "North West");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(WorldHoldsKeyboard());
    const Place rooms[] = {
        {"North West", 0, 0}, {"North East", 20, 0}, {"South West", 0, 14}, {"South East", 20, 14}};
    // The rooms named at the whole world's scale, and at half of it (-).
    double wholeCell = 0;
    for (const bool zoomedOut : {false, true}) {
        if (zoomedOut) Key(world, Qt::Key_Minus);
        const NQPAccessiblePart* first = PartOf(world, "North West");
        ASSERT_NE(first, nullptr);
        const NQPRect origin = first->bounds;
        const double cell = (origin.right - origin.left) / 20.0;
        ASSERT_GE(cell, 5) << "the world is drawn too small to hold a name";
        if (zoomedOut) {
            ASSERT_EQ(cell, wholeCell / 2) << "- did not zoom out";
        }
        wholeCell = cell;
        for (const Place& p : rooms) {
            SCOPED_TRACE(std::string(p.level) + (zoomedOut ? ", zoomed out" : ""));
            const NQPAccessiblePart* part = PartOf(world, p.level);
            ASSERT_NE(part, nullptr);
            const int left = origin.left + int(p.x * cell), top = origin.top + int(p.y * cell);
            ASSERT_EQ(part->bounds.left, left);
            ASSERT_EQ(part->bounds.top, top);
            // The band's margin before the text (past the chosen level's frame,
            // which lies over its neighbours' edges), and its text.
            EXPECT_EQ(Pixel(world, left + 2, top + 2), kBandOverSky) << "no band at the level's corner";
            EXPECT_EQ(Pixel(world, left + 2, top + 14), kBandOverSky);
            EXPECT_GT(LightPixels(world, left + 1, top + 1, left + 60, top + 16), 20)
                << "no name on the band";
            // Under the band, and far right of it, the level's sky again.
            EXPECT_EQ(Pixel(world, left + 2, top + 16), kSky);
            EXPECT_EQ(Pixel(world, left + int(19 * cell), top + 3), kSky) << "the band runs across the level";
        }
    }
    Key(world, Qt::Key_W); // the whole world again
    const NQPAccessiblePart* first = PartOf(world, "North West");
    ASSERT_NE(first, nullptr);
    const NQPRect origin = first->bounds;
    const int cellW = (origin.right - origin.left) / 20;

    // The narrow level: the band within its frame, ending in an ellipsis
    // (dots on the baseline, nothing over them), the frame untouched.
    const NQPAccessiblePart* narrow = PartOf(world, "Narrow Passage");
    ASSERT_NE(narrow, nullptr);
    const NQPRect n = narrow->bounds;
    ASSERT_EQ(n.left, origin.left + 40 * cellW);
    ASSERT_EQ(n.top, origin.top);
    ASSERT_LT(n.right - n.left, 80) << "the narrow level shows wide enough for its whole name";
    EXPECT_EQ(Pixel(world, n.left + 1, n.top + 1), kBandOverSky) << "no band at the narrow level's corner";
    for (int v = n.top + 1; v < n.top + 16; ++v)
        EXPECT_EQ(Pixel(world, n.right - 1, v), kFrame)
            << "the name runs over the frame at row " << v - n.top;
    int end = n.left + 1; // the band's last column
    while (end + 1 < n.right - 1 && Pixel(world, end + 1, n.top + 1) == kBandOverSky)
        ++end;
    ASSERT_GT(end, n.left + 16);
    // The last eight columns of text before the band's margin of three.
    EXPECT_EQ(LightPixels(world, end - 10, n.top + 1, end - 2, n.top + 8), 0)
        << "the name is cut off, not shortened with an ellipsis";
    EXPECT_GT(LightPixels(world, end - 10, n.top + 9, end - 2, n.top + 13), 0) << "no ellipsis";

    // The ledge, a cell high: no room for a line, no name.
    const NQPAccessiblePart* ledge = PartOf(world, "Ledge");
    ASSERT_NE(ledge, nullptr);
    const NQPRect l = ledge->bounds;
    ASSERT_EQ(l.left, origin.left);
    ASSERT_EQ(l.top, origin.top + 28 * cellW);
    ASSERT_LT(l.bottom - l.top, 15);
    for (int v = l.top + 1; v < l.bottom - 1; ++v)
        for (int h = l.left + 1; h < l.left + 60; ++h)
            ASSERT_EQ(Pixel(world, h, v), kSky)
                << "a name on a level too low for it, at " << h - l.left << "," << v - l.top;

    // The list's head names the level chosen: it reads otherwise once another is chosen.
    const NQPRect bounds = NQP_GetWindowPortBounds(world);
    auto head = [&] {
        // The list's hundred pixels under the map; its head the first line.
        std::vector<UInt32> pixels;
        const int listTop = bounds.bottom - bounds.top - 100;
        for (int v = listTop + 2; v < listTop + 18; ++v)
            for (int h = 0; h < bounds.right - bounds.left; ++h)
                pixels.push_back(Pixel(world, h, v));
        return pixels;
    };
    const std::vector<UInt32> before = head();
    const NQPAccessiblePart* southEast = PartOf(world, "South East");
    Click(world, QPoint(southEast->bounds.left + 3 * cellW, southEast->bounds.top + 3 * cellW));
    ASSERT_TRUE(PartOf(world, "South East")->checked) << "the click chose no level";
    EXPECT_NE(head(), before) << "the list's head does not name the level chosen";
}

TEST_F(WorldWindowTest, TheKeysAloneGoAlongTheExitsOpenALevelAndAReaderHearsIt)
{
    MakeWorldFile("World Keys",
                  {{"Keys A", {{1, "Keys B"}}},
                   {"Keys B", {{0, "Keys A"}, {3, "Keys C"}}},
                   {"Keys C", {{2, "Keys B"}}, {{0, "Keys A"}}}},
                  "Keys A");
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(WorldHoldsKeyboard()) << "the world does not take the keyboard as it shows";
    auto focused = [&] {
        for (const NQPAccessiblePart& p : NQP_AccessibleParts(world))
            if (p.focused) return p.name;
        return std::string();
    };
    EXPECT_EQ(focused().rfind("Keys A, 20 by 14 cells, the start level; the first right exit to Keys B", 0),
              0u)
        << focused();
    Key(world, Qt::Key_Right);
    EXPECT_EQ(focused().rfind("Keys B,", 0), 0u) << focused();
    Key(world, Qt::Key_Down);
    EXPECT_EQ(focused().rfind("Keys C,", 0), 0u) << focused();
    EXPECT_NE(focused().find("door 1 to Keys A"), std::string::npos) << focused();
    Key(world, Qt::Key_Up);
    EXPECT_EQ(focused().rfind("Keys B,", 0), 0u) << focused();
    Key(world, Qt::Key_Return);
    EXPECT_EQ(CurrentLevel(), "Keys B") << "Return did not open the level chosen";
    // The world follows the open level: it is heard open in the current window.
    PassesUntilQuiet();
    const NQPAccessiblePart* b = PartOf(world, "Keys B");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->name.find("open in the current window"), std::string::npos) << b->name;
    EXPECT_EQ(Pixel(world, b->bounds.left - 1, (b->bounds.top + b->bounds.bottom) / 2) & 0xFFFFFF00u,
              0xFFFFE000u)
        << "the current level is not framed";
}

// A level open in a window and changed there is marked unsaved in its place
// and drawn anew from its window; its save takes the mark away.
TEST_F(WorldWindowTest, ALevelChangedInItsWindowIsMarkedUntilItIsSaved)
{
    MakeWorldFile("World Saved", {{"Plain", {}}}, "Plain");
    // The sample's Garden Path beside it, under the same key: a level with pieces.
    fs::copy_file(levelsFOLD + "/" + kSampleLevelsFile + "/Garden Path.plist",
                  levelsFILE + "/Garden Path.plist");
    fs::copy(levelsFOLD + "/" + kSampleLevelsFile + "/Piece Sets", levelsFILE + "/Piece Sets",
             fs::copy_options::recursive);
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    const NQPAccessiblePart* part = PartOf(world, "Garden Path");
    ASSERT_NE(part, nullptr);
    const NQPRect place = part->bounds;
    auto corner = [&] { return Pixel(world, place.right - 2, place.top + 1); };
    EXPECT_NE(corner(), 0xFFFF8000u) << "marked unsaved before any change";
    WindowRef window = OpenLevelWindow("Garden Path");
    ASSERT_NE(window, nullptr);
    PassesUntilQuiet();
    // Layer > Clear Layer on the window's layer, its question answered.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    levelEDIT->SelectLayer(1);
    ChooseAndDispatch(kLayerMenuID, ItemOf(MenuCommand::kClearLayer), 2);
    PassesUntilQuiet();
    ASSERT_TRUE(levelEDIT->changed) << "Clear Layer changed nothing";
    EXPECT_EQ(corner(), 0xFFFF8000u) << "the changed level is not marked unsaved in the world";
    // File > Save asks first; its Save answered.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(kFileMenuID, ItemOf(MenuCommand::kSave), 2);
    PassesUntilQuiet();
    ASSERT_FALSE(levelEDIT->changed) << "File > Save did not save";
    EXPECT_NE(corner(), 0xFFFF8000u) << "the saved level is still marked unsaved";
}

// A level saved in its window while the world shows: its own place (picture,
// name and marks) alone is drawn again and sent, and the map is what a whole
// redraw of the world draws.
TEST_F(WorldWindowTest, ALevelSavedWhileTheWorldShowsIsDrawnAgainInItsOwnPlaceAlone)
{
    MakeWorldFile("World Places", {{"Left", {{1, "Right"}}}, {"Right", {{0, "Left"}}}, {"Apart", {}}},
                  "Left");
    fs::copy_file(levelsFOLD + "/" + kSampleLevelsFile + "/Garden Path.plist",
                  levelsFILE + "/Garden Path.plist");
    fs::copy(levelsFOLD + "/" + kSampleLevelsFile + "/Piece Sets", levelsFILE + "/Piece Sets",
             fs::copy_options::recursive);
    NQPWindow* world = ShowWorld();
    ASSERT_NE(world, nullptr);
    WindowRef window = OpenLevelWindow("Garden Path");
    ASSERT_NE(window, nullptr);
    PassesUntilQuiet();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    levelEDIT->SelectLayer(1);
    ChooseAndDispatch(kLayerMenuID, ItemOf(MenuCommand::kClearLayer), 2);
    PassesUntilQuiet();
    ASSERT_TRUE(levelEDIT->changed) << "Clear Layer changed nothing";
    const NQPAccessiblePart* part = PartOf(world, "Garden Path");
    ASSERT_NE(part, nullptr);
    const NQPRect place = part->bounds;

    // What the world's content is asked to paint from the save on.
    struct Painted : QObject
    {
        QRect sent;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) sent |= static_cast<QPaintEvent*>(e)->rect();
            return false;
        }
    } painted;
    QWidget* content = NQP_WindowContentWidget(world);
    content->installEventFilter(&painted);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(kFileMenuID, ItemOf(MenuCommand::kSave), 2);
    PassesUntilQuiet();
    content->removeEventFilter(&painted);
    ASSERT_FALSE(levelEDIT->changed) << "File > Save did not save";
    ASSERT_FALSE(painted.sent.isEmpty()) << "the saved level's place was not drawn again";
    // Its marks reach a few pixels past its place (the chosen level's frame).
    const QRect reach(place.left - 5, place.top - 5, place.right - place.left + 10,
                      place.bottom - place.top + 10);
    EXPECT_TRUE(reach.contains(painted.sent))
        << "sent (" << painted.sent.x() << ", " << painted.sent.y() << ") " << painted.sent.width() << " x "
        << painted.sent.height() << " beyond the saved level's place (" << place.left << ", " << place.top
        << ") " << place.right - place.left << " x " << place.bottom - place.top;

    // The map as shown, against the world drawn whole again at the same view
    // (the world hidden and shown again).
    const NQPPixMap& map = NQP_GetWindowPort(world)->pixMap;
    const int width = map.bounds.right - map.bounds.left, height = place.bottom + 20;
    std::vector<UInt32> shown;
    for (int v = 0; v < height; ++v)
        for (int h = 0; h < width; ++h)
            shown.push_back(Pixel(world, h, v));
    CloseWorld();
    PassesUntilQuiet();
    ASSERT_EQ(ShowWorld(), world);
    ASSERT_EQ(PartOf(world, "Garden Path")->bounds.left, place.left) << "the world's view changed";
    int differ = 0, firstH = -1, firstV = -1;
    for (int v = 0; v < height; ++v)
        for (int h = 0; h < width; ++h)
            if (shown[size_t(v * width + h)] != Pixel(world, h, v) && differ++ == 0) {
                firstH = h;
                firstV = v;
            }
    EXPECT_EQ(differ, 0) << "pixels differ from a whole redraw, the first at (" << firstH << ", " << firstV
                         << ")";
}

// Left still, the editor sleeps until something comes, rather than waking
// every tick: its wait has no time of its own (a timer of the test's wakes
// it), with the world shown, a level window open, or both. Another
// program's change wakes it all the same: a level file put in joins the
// world; the open level's file written anew is read again into its window
// (a quarter of a second after the notice, a time the sleep must end at).
struct StillCase
{
    const char* name;
    bool world, levelWindow;
    // What the other program does: a level's file put in beside the others,
    // or the open level's file written anew, wider.
    bool rewritesOpenLevel;
};

void PrintTo(const StillCase& c, std::ostream* os)
{
    *os << c.name;
}

class StillEditorTest : public WorldWindowTest, public ::testing::WithParamInterface<StillCase>
{
};

TEST_P(StillEditorTest, SleepsUntilAnotherProgramsChangeWakesIt)
{
    const StillCase& c = GetParam();
    MakeWorldFile("World Still", {{"Home", {{3, "Cave"}}}, {"Cave", {{2, "Home"}}}}, "Home");
    CloseAllLevelWindows();
    NQP_TestSetApplicationActive(true);
    WindowRef level = c.levelWindow ? OpenLevelWindow("Home") : nullptr;
    if (c.levelWindow) {
        ASSERT_NE(level, nullptr);
    }
    NQPWindow* world = c.world ? ShowWorld() : nullptr;
    if (c.world) {
        ASSERT_NE(world, nullptr);
    }
    NQPWindow* woken = world ? world : PlatformWindow(level);
    // The pointer off every window: no frame blinks under it.
    QCursor::setPos(1910, 1070);
    // The launch palette's first button as a press leaves it: darker, which
    // nothing changes with time.
    ASSERT_GT(launchSCREEN.buttons.Size(), 0u);
    struct Pressed
    {
        Pressed() : was(launchSCREEN.buttons[0].flashCount) { launchSCREEN.buttons[0].flashCount = 4; }
        ~Pressed() { launchSCREEN.buttons[0].flashCount = was; }
        UInt8 was;
    } pressed;
    PassesUntilQuiet();
    Passes(4);
    // What the editor still has to do by the clock (the sound device's rest
    // half a second after the last sound, the kept pictures' release, a look
    // at the level files) is done before it is left still: a busy machine
    // gets there later, and its wait would then rightly end at that time.
    const auto settleBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto pending = [] {
        if (TicksUntilAudioDeviceRests() >= 0) return "the sound device's rest";
        if (LayerPicturesDue() != 0) return "the kept pictures' release";
        if (LevelFilesLookDue() != 0) return "a look at the level files";
        return "";
    };
    while (*pending() && std::chrono::steady_clock::now() < settleBy)
        Passes(1);
    ASSERT_STREQ(pending(), "") << "still due after 20 s of passes";
    struct Sleeping
    {
        Sleeping() { LetPassesSleep(true); }
        ~Sleeping() { LetPassesSleep(false); }
    } sleeping;
    // A sleep nothing ends is ended after 20 s by an update of a window, and
    // the case fails saying what it waited for.
    bool waitedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        waitedOut = true;
        NQP_InvalWindowRect(woken, nullptr);
    });
    guard.start(20000);
    bool timerCame = false;
    QTimer::singleShot(200, [&] { timerCame = true; });
    for (int i = 0; i < 600 && !timerCame && !waitedOut; ++i)
        Passes(1);
    ASSERT_FALSE(waitedOut) << "the test's timer did not wake the still editor in 20 s";
    ASSERT_TRUE(timerCame) << "600 passes went by before the test's timer";
    EXPECT_EQ(NQP_TestLastWaitDue(), 0u) << "a still editor's wait ends at a time of its own";

    // Another program changes the levels file, a moment from now.
    const std::string aside = levelsFOLD + "/still-aside";
    fs::remove_all(aside);
    fs::create_directories(aside);
    std::string from = levelsFILE + "/Cave.plist", to = levelsFILE + "/Cellar.plist";
    if (c.rewritesOpenLevel) {
        WriteLevel(aside, {"Home", {{3, "Cave"}}, {}, 24, 14});
        from = aside + "/Home.plist";
        to = levelsFILE + "/Home.plist";
    } else {
        fs::copy_file(from, aside + "/Cellar.plist");
        from = aside + "/Cellar.plist";
    }
    const std::string move = "sleep 0.3; mv '" + from + "' '" + to + "' &";
    ASSERT_EQ(std::system(move.c_str()), 0);
    auto arrived = [&] {
        return c.rewritesOpenLevel ? RecordOfWindow(level)->windLevel.sizeX == 24
                                   : PartOf(world, "Cellar") != nullptr;
    };
    guard.start(20000);
    for (int i = 0; i < 20 && !waitedOut && !arrived(); ++i)
        Passes(1);
    guard.stop();
    EXPECT_FALSE(waitedOut) << "nothing woke the still editor for 20 s after another program's change";
    EXPECT_TRUE(arrived()) << (c.rewritesOpenLevel
                                   ? "the level window does not show the new version of its level's file"
                                   : "the world does not show the level put in");
    fs::remove_all(aside);
}

INSTANTIATE_TEST_SUITE_P(
    WorldWindowTest, StillEditorTest,
    ::testing::Values(StillCase{"TheWorldShownALevelPutIn", true, false, false},
                      StillCase{"TheWorldAndALevelWindowShownALevelPutIn", true, true, false},
                      StillCase{"ALevelWindowOpenItsFileWrittenAnew", false, true, true}),
    [](const ::testing::TestParamInfo<StillCase>& info) { return std::string(info.param.name); });

} // namespace
