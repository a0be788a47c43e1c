// A level window whose file another program changes on disk (a pull, a
// merge, another editor's save): as the editor comes to the front, or within
// its look every two seconds, a level without unsaved changes shows the new
// version; one with changes keeps them and says so once, and its save asks
// as before; a file removed or that does not read leaves the level as it was.
#include "editor/ondisk/OnDiskKit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

#include "LevelFilesOnDisk.h"
#include "MenuTable.h"
#include "NQ_LevelConflicts.h"
#include "NQP_App.h"

namespace editortest {
namespace {

std::string LevelFile(const std::string& name)
{
    return LevelsFilePath(kSampleStem) + "/" + name + ".plist";
}

// The ways another program puts new bytes in a level's place.
void ReplaceByRename(const std::string& path, const std::string& bytes)
{
    // As git checks a file out: a new file, renamed over the old.
    const std::string temp = path + ".new~";
    WriteFile(temp, bytes);
    fs::rename(temp, path);
}

// Runs git in the levels file, as a designer does; whether it ran.
bool Git(const std::string& commands)
{
    const std::string git =
        "GIT_CONFIG_NOSYSTEM=1 git -c user.name=Designer -c user.email=designer@example.com ";
    std::string line = "cd '" + LevelsFilePath(kSampleStem) + "'";
    std::stringstream each(commands);
    for (std::string command; std::getline(each, command, ';');)
        line += " && " + git + command;
    return std::system((line + " > /dev/null 2>&1").c_str()) == 0;
}

void RewriteInPlace(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
}

// Every layer's pieces of a level file, layer after layer, as read by the
// property-list reader alone; empty when it does not read.
std::vector<UInt16> PiecesOnDisk(const std::string& path)
{
    UnrecordedReads look;
    FILE* file = OpenFile(path.c_str(), "rb");
    if (!file) return {};
    PlistTag root;
    bool whole = false;
    const short read = root.LoadFile(file, &whole);
    CloseFile(&file);
    UInt8* block = nullptr;
    long length = 0;
    std::vector<UInt16> pieces;
    if (read == 0 && whole && root.GetData("Pieces", &block, &length, 1, nullptr) == 0)
        for (long i = 0; i + 1 < length; i += 2)
            pieces.push_back(UInt16((block[i] << 8) | block[i + 1]));
    delete[] block;
    root.DeleteChildren();
    return pieces;
}

std::vector<UInt16> PiecesInWindow(WindowRef window)
{
    const Level& level = RecordOfWindow(window)->windLevel;
    std::vector<UInt16> pieces;
    for (SInt32 l = 0; l < level.numLayers; ++l)
        for (SInt32 cell = 0; cell < SInt32(level.sizeX) * level.sizeY; ++cell)
            pieces.push_back(level.piece[UInt32(l)][UInt32(cell)]);
    return pieces;
}

// The view's pixels as the window shows them.
std::vector<UInt16> ViewPixels(WindowRef window)
{
    const Rect view = RecordOfWindow(window)->windLevel.destRect;
    std::vector<UInt16> pixels;
    for (int v = view.top; v < view.bottom; ++v)
        for (int h = view.left; h < view.right; ++h)
            pixels.push_back(WindowPixel(window, h, v) & 0x7FFF);
    return pixels;
}

std::string StatusStrip(WindowRef window)
{
    QAccessibleInterface* bar = LevelStatusBar(window);
    return bar ? bar->text(QAccessible::Name).toStdString() : std::string("(no status bar)");
}

LevelEditor& EditorOf(WindowRef window)
{
    return RecordOfWindow(window)->windEditor;
}

constexpr const char* kReloaded = "Reloaded: its file was changed on disk.";
constexpr const char* kChangesKept = "The level \"Garden Path\" was changed on disk by another program.";
constexpr const char* kUnread = "The level \"Garden Path\" was changed on disk, but its file cannot be read.";
constexpr const char* kRemoved =
    "The file of the level \"Garden Path\" was removed from the levels file by another program.";
constexpr const char* kSaveQuestion =
    "\"Garden Path.plist\" was changed on disk since you opened it. Replace it with your version?";

class FileChangedUnderWindow : public OnDisk
{
  protected:
    void SetUp() override
    {
        OnDisk::SetUp();
        NQP_TestSetApplicationActive(true);
        ASSERT_TRUE(Menu_OpenLevelsFile(kSampleStem));
    }
    void TearDown() override
    {
        NQP_TestSetApplicationActive(true);
        OnDisk::TearDown();
    }
    // The designer leaves the editor for another program, which does
    // `meanwhile`, and comes back to it.
    static void AwayWhile(const std::function<void()>& meanwhile)
    {
        NQP_TestSetApplicationActive(false);
        Passes(2);
        meanwhile();
        Passes(2);
        NQP_TestSetApplicationActive(true);
        PassesUntilQuiet();
        Passes(2);
    }
    // A layer of the level that holds pieces, chosen in the Layer menu, then
    // cleared with Clear Layer: a change of the designer's, one step.
    static void ClearALayer(WindowRef window)
    {
        const Level& level = RecordOfWindow(window)->windLevel;
        SInt8 full = -1;
        for (SInt8 l = 0; l < level.numLayers && full < 0; ++l)
            for (SInt32 cell = 0; cell < SInt32(level.sizeX) * level.sizeY && full < 0; ++cell)
                if (level.piece[UInt32(l)][UInt32(cell)] != 0) full = l;
        ASSERT_GE(full, 0) << "the level holds no piece";
        const MenuCommand layer = CommandAfter(MenuCommand::kScenery, full);
        ChooseAndDispatch(MenuOf(layer), ItemOf(layer), 2);
        ASSERT_EQ(EditorOf(window).layer, full);
        Press("ok  ");
        ChooseAndDispatch(MenuOf(MenuCommand::kClearLayer), ItemOf(MenuCommand::kClearLayer), 2);
        ASSERT_EQ(EditorOf(window).history.UndoName(), "Clear Layer");
        ASSERT_EQ(EditorOf(window).changed, 1);
    }
    static void Choose(MenuCommand command) { ChooseAndDispatch(MenuOf(command), ItemOf(command), 2); }
};

// An unchanged level whose file another program replaced shows the new
// version as the editor comes back to the front: its cells, its view, words
// in its status strip that a reader is told; the steps of the old version
// (a Redo that would paint them) are gone.
TEST_F(FileChangedUnderWindow, AnUnchangedLevelShowsTheNewVersionAsTheEditorComesBack)
{
    struct Case
    {
        const char* what;
        std::function<void()> prepare; // before the window opens
        std::function<void()> change;
        int pieceAt4; // layer 0, cell 4 in the new version; -1: the piece the other editor stamped
    };
    SecondEditor second;
    // What the other editor stamps: a piece the level has elsewhere in its first layer.
    UInt16 stamped = 0;
    const std::string shed = ReadFile(LevelFile("Garden Shed"));
    const std::vector<UInt16> shedPieces = PiecesOnDisk(LevelFile("Garden Shed"));
    ASSERT_FALSE(shedPieces.empty());
    const Case cases[] = {
        {"replaced by a new file, as git checks one out",
         {},
         [&] { ReplaceByRename(GardenPath(), shed); },
         shedPieces[4]},
        {"rewritten in place", {}, [&] { RewriteInPlace(GardenPath(), shed); }, shedPieces[4]},
        {"pulled with git: the other branch's version merged",
         [&] {
             ASSERT_TRUE(Git("init -q;add 'Garden Path.plist';commit -q -m ours;checkout -q -b theirs"));
             WriteFile(GardenPath(), shed);
             ASSERT_TRUE(Git("commit -q -a -m theirs;checkout -q -"));
             ASSERT_EQ(PiecesOnDisk(GardenPath()),
                       PiecesOnDisk(OnDiskEnvironment::Pristine() + "/" + kSampleStem +
                                    ".tnhlevels/Garden Path.plist"));
         },
         [&] { EXPECT_TRUE(Git("merge -q --ff-only theirs")); }, shedPieces[4]},
        {"saved by another editor",
         {},
         [&] {
             second.Start("open Sample Adventure anyway;level Garden Path;stamp 4 " +
                          std::to_string(stamped) + ";save none;quit");
             EXPECT_EQ(second.Finish(), 0) << second.Dialogs();
             EXPECT_EQ(second.Results(), "open 1\nlevel 1\nsave 1\n");
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.prepare) c.prepare();
        WindowRef w = OpenLevelWindow("Garden Path");
        ASSERT_NE(w, nullptr);
        PassesUntilQuiet();
        const std::vector<UInt16> before = PiecesInWindow(w);
        const std::vector<UInt16> shownBefore = ViewPixels(w);
        for (SInt32 cell = 0; cell < 20 * 14 && !stamped; ++cell)
            if (before[UInt32(cell)] != 0 && before[UInt32(cell)] != before[4])
                stamped = before[UInt32(cell)];
        ASSERT_NE(stamped, 0);
        // A step taken back: the level is as saved, with a Redo of the old version.
        ClearALayer(w);
        Choose(MenuCommand::kUndo);
        ASSERT_EQ(EditorOf(w).changed, 0);
        ASSERT_EQ(EditorOf(w).history.RedoName(), "Clear Layer");
        ASSERT_EQ(PiecesInWindow(w), before);

        NQP_ResponderClear();
        AwayWhile(c.change);
        const std::vector<UInt16> onDisk = PiecesOnDisk(GardenPath());
        ASSERT_FALSE(onDisk.empty());
        ASSERT_NE(onDisk, before) << "the other program changed nothing";
        EXPECT_EQ(onDisk[4], c.pieceAt4 < 0 ? stamped : UInt16(c.pieceAt4));
        EXPECT_EQ(PiecesInWindow(w), onDisk);
        EXPECT_EQ(EditorOf(w).changed, 0);
        EXPECT_EQ(EditorOf(w).history.RedoName(), "");
        EXPECT_EQ(EditorOf(w).history.UndoName(), "");
        EXPECT_NE(StatusStrip(w).find(kReloaded), std::string::npos) << StatusStrip(w);
        EXPECT_NE(ViewTold(w).find(kReloaded), std::string::npos) << ViewTold(w);
        EXPECT_EQ(NQP_ResponderRecords().size(), 0u) << ::testing::PrintToString(DialogTexts());
        // The view shows the new version as a window opened on it now does.
        const std::vector<UInt16> shown = ViewPixels(w);
        EXPECT_NE(shown, shownBefore);
        WindowRef fresh = OpenLevelWindow("Garden Path");
        ASSERT_NE(fresh, nullptr);
        PassesUntilQuiet();
        EXPECT_EQ(shown, ViewPixels(fresh));
        // Nothing was written over the other program's file.
        EXPECT_EQ(PiecesOnDisk(GardenPath()), onDisk);
    }
}

// Without leaving the editor: the look every two seconds finds the change.
TEST_F(FileChangedUnderWindow, TheLookOnTheClockFindsAChangeWhileTheEditorStaysInFront)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    PassesUntilQuiet();
    ReplaceByRename(GardenPath(), ReadFile(LevelFile("Garden Shed")));
    const std::vector<UInt16> onDisk = PiecesOnDisk(GardenPath());
    const long long until = SteadyMs() + 15000;
    while (PiecesInWindow(w) != onDisk && SteadyMs() < until) {
        Passes(1);
        NQP_WaitNextTick();
    }
    ASSERT_EQ(PiecesInWindow(w), onDisk) << "the new version was not shown within 15 s";
    Passes(2);
    EXPECT_NE(StatusStrip(w).find(kReloaded), std::string::npos) << StatusStrip(w);
}

// A level with unsaved changes is never replaced: the designer is told once,
// however often the editor comes back, and the save asks before it replaces
// the other program's file, as it did before.
TEST_F(FileChangedUnderWindow, ALevelWithUnsavedChangesIsKeptAndTheDesignerToldOnce)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    PassesUntilQuiet();
    ClearALayer(w);
    const std::vector<UInt16> ours = PiecesInWindow(w);
    const std::string theirs = ReadFile(LevelFile("Garden Shed"));
    NQP_ResponderClear();
    Press("ok  ");
    AwayWhile([&] { ReplaceByRename(GardenPath(), theirs); });
    EXPECT_EQ(DialogsSayingBoth(kChangesKept, "Your unsaved changes are kept"), 1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(PiecesInWindow(w), ours);
    EXPECT_EQ(EditorOf(w).changed, 1);
    EXPECT_EQ(EditorOf(w).history.UndoName(), "Clear Layer");
    EXPECT_NE(StatusStrip(w).find("Its file was changed on disk: your unsaved changes are kept."),
              std::string::npos)
        << StatusStrip(w);
    // Told once: coming back again, or the clock's look, says no more.
    AwayWhile([] {});
    const long long until = SteadyMs() + 2500;
    while (SteadyMs() < until) {
        Passes(1);
        NQP_WaitNextTick();
    }
    EXPECT_EQ(DialogsSaying(kChangesKept), 1);
    EXPECT_EQ(ReadFile(GardenPath()), theirs);

    // Save asks; Cancel (its default) leaves their file.
    NQP_ResponderClear();
    Press("ok  ");
    ReturnKey();
    Choose(MenuCommand::kSave);
    EXPECT_EQ(DialogsSaying(kSaveQuestion), 1) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(ReadFile(GardenPath()), theirs);
    EXPECT_EQ(EditorOf(w).changed, 1);
    // Replace writes ours.
    NQP_ResponderClear();
    Press("ok  ");
    Press("ok  ");
    Choose(MenuCommand::kSave);
    EXPECT_EQ(DialogsSaying(kSaveQuestion), 1) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(EditorOf(w).changed, 0);
    EXPECT_EQ(PiecesOnDisk(GardenPath()), ours);
    // Saved, the level follows its file again: the next change is shown.
    NQP_ResponderClear();
    AwayWhile([&] { ReplaceByRename(GardenPath(), theirs); });
    EXPECT_EQ(PiecesInWindow(w), PiecesOnDisk(LevelFile("Garden Shed")));
    EXPECT_EQ(NQP_ResponderRecords().size(), 0u) << ::testing::PrintToString(DialogTexts());
}

// A file that does not read, or that was removed, leaves the window's level
// as it was, said once; the level's save asks before it replaces a file it
// could not read, and writes a removed one again. A version that reads,
// coming later, is shown.
TEST_F(FileChangedUnderWindow, AFileThatDoesNotReadOrWasRemovedLeavesTheLevelAsItWas)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string& original)> change;
        const char* told;
        const char* why; // the alert's second line begins so
        bool saveAsks;
    };
    const Case cases[] = {
        {"damaged: not a level", [](const std::string&) { ReplaceByRename(GardenPath(), "not a level\n"); },
         kUnread, "Its file is damaged", true},
        {"cut short, as a write still under way leaves it",
         [](const std::string& original) {
             RewriteInPlace(GardenPath(), original.substr(0, original.size() / 2));
         },
         kUnread, "Its file ends before its last value", true},
        {"removed", [](const std::string&) { fs::remove(GardenPath()); }, kRemoved,
         "The level is kept in its window", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::string original = ReadFile(GardenPath());
        WindowRef w = OpenLevelWindow("Garden Path");
        ASSERT_NE(w, nullptr);
        PassesUntilQuiet();
        const std::vector<UInt16> before = PiecesInWindow(w);
        const std::vector<UInt16> shownBefore = ViewPixels(w);
        NQP_ResponderClear();
        Press("ok  ");
        AwayWhile([&] { c.change(original); });
        EXPECT_EQ(DialogsSayingBoth(c.told, c.why), 1) << ::testing::PrintToString(DialogTexts());
        EXPECT_EQ(PiecesInWindow(w), before);
        EXPECT_EQ(ViewPixels(w), shownBefore);
        EXPECT_EQ(EditorOf(w).changed, 0);
        const std::string onDisk = fs::exists(GardenPath()) ? ReadFile(GardenPath()) : "(none)";
        // Said once.
        AwayWhile([] {});
        EXPECT_EQ(DialogsSaying(c.told), 1);
        EXPECT_EQ(fs::exists(GardenPath()) ? ReadFile(GardenPath()) : "(none)", onDisk);

        // A change of the designer's, saved: over a file that did not read
        // the save asks first; a removed one is written again.
        ClearALayer(w);
        const std::vector<UInt16> ours = PiecesInWindow(w);
        NQP_ResponderClear();
        Press("ok  ");
        if (c.saveAsks) Press("ok  ");
        Choose(MenuCommand::kSave);
        EXPECT_EQ(DialogsSaying(kSaveQuestion), c.saveAsks ? 1 : 0)
            << ::testing::PrintToString(DialogTexts());
        EXPECT_EQ(PiecesOnDisk(GardenPath()), ours);
        EXPECT_EQ(EditorOf(w).changed, 0);
    }

    // Damaged, then a version that reads: it is shown.
    SetUp();
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    PassesUntilQuiet();
    Press("ok  ");
    AwayWhile([] { RewriteInPlace(GardenPath(), "<plist>"); });
    EXPECT_EQ(DialogsSaying(kUnread), 1);
    AwayWhile([&] { ReplaceByRename(GardenPath(), ReadFile(LevelFile("Garden Shed"))); });
    EXPECT_EQ(PiecesInWindow(w), PiecesOnDisk(LevelFile("Garden Shed")));
    EXPECT_NE(StatusStrip(w).find(kReloaded), std::string::npos) << StatusStrip(w);
}

// A merge that leaves conflicts writes the merged level and the list beside
// it: the window shows them as an open of the level does, and loses them
// when a later version comes without a list.
TEST_F(FileChangedUnderWindow, AMergeThatKeptTheLevelsBytesStillShowsItsConflicts)
{
    // Every place both branches changed keeps ours, and nothing else came:
    // git writes the level back just as it was, beside the merge's list.
    const char list[] = "# TarnLevelText merge conflicts\n"
                        "# The merge of \"Garden Path.plist\" found 1 place both sides changed, each its "
                        "own way.\n"
                        "Midground at 5,3: base 798, ours 0, theirs 799\n";
    const std::string original = ReadFile(GardenPath());
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    PassesUntilQuiet();
    ASSERT_TRUE(EditorOf(w).conflicts.empty());
    Press("ok  ");
    AwayWhile([&] {
        WriteFile(GardenPath() + kConflictListSuffix, list);
        ReplaceByRename(GardenPath(), original);
    });
    EXPECT_EQ(DialogsSayingBoth("The level \"Garden Path\" was merged with conflicts.",
                                "1 cell of it holds this branch's pieces"),
              1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(EditorOf(w).conflicts, (std::vector<ConflictCell>{{3, 5, 3}}));
    EXPECT_EQ((WindowPixel(w, 5 * 32, 3 * 32 + 16) & 0x7FFF), 0x7C00) << "the cell is not framed";

    // Looked at again, the same list is not said again.
    NQP_ResponderClear();
    AwayWhile([] {});
    EXPECT_EQ(NQP_ResponderRecords().size(), 0u) << ::testing::PrintToString(DialogTexts());
    fs::remove(GardenPath() + kConflictListSuffix);
}

TEST_F(FileChangedUnderWindow, AMergeWithConflictsIsShownAsAnOpenShowsIt)
{
    const char list[] = "# TarnLevelText merge conflicts\n"
                        "# The merge of \"Garden Path.plist\" found 2 places both sides changed, each its "
                        "own way.\n"
                        "Stamps at 17,12: base 18, ours 0, theirs 2816\n"
                        "Midground at 5,3: base 798, ours 0, theirs 799\n";
    const std::string original = ReadFile(GardenPath());
    // The merged level holds ours' pieces, its bytes laid out anew.
    std::string merged = original;
    const size_t tab = merged.find('\t');
    ASSERT_NE(tab, std::string::npos);
    merged[tab] = ' ';
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    PassesUntilQuiet();
    ASSERT_TRUE(EditorOf(w).conflicts.empty());
    auto framed = [&](int column, int row) {
        return (WindowPixel(w, column * 32, row * 32 + 16) & 0x7FFF) == 0x7C00;
    };
    ASSERT_FALSE(framed(5, 3));
    Press("ok  ");
    AwayWhile([&] {
        WriteFile(GardenPath() + kConflictListSuffix, list);
        ReplaceByRename(GardenPath(), merged);
    });
    EXPECT_EQ(DialogsSayingBoth("The level \"Garden Path\" was merged with conflicts.",
                                "2 cells of it hold this branch's pieces"),
              1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(EditorOf(w).conflicts, (std::vector<ConflictCell>{{3, 5, 3}, {8, 17, 12}}));
    EXPECT_TRUE(framed(5, 3));
    EXPECT_TRUE(framed(17, 12));
    EXPECT_FALSE(framed(6, 3));

    // The conflicts resolved by another program (theirs taken), the list gone.
    NQP_ResponderClear();
    AwayWhile([&] {
        fs::remove(GardenPath() + kConflictListSuffix);
        ReplaceByRename(GardenPath(), ReadFile(LevelFile("Garden Shed")));
    });
    EXPECT_TRUE(EditorOf(w).conflicts.empty());
    EXPECT_FALSE(framed(5, 3));
    EXPECT_FALSE(framed(17, 12));
    EXPECT_EQ(NQP_ResponderRecords().size(), 0u) << ::testing::PrintToString(DialogTexts());
}

// Writes `name`, a copy of the level `source` grown to `width` x `height`
// cells from its top-left corner, its first room's pieces repeated in the
// room at the bottom-right corner, as the editor saves it.
void WriteGrownCopy(const std::string& source, const std::string& name, SInt16 width, SInt16 height)
{
    WindowRef window = OpenLevelWindow(source);
    ASSERT_NE(window, nullptr);
    Level& level = RecordOfWindow(window)->windLevel;
    CopyCString(name.c_str(), level.name);
    level.SetLevelCorners(0, 0, width, height);
    for (SInt16 l = 0; l < level.numLayers; ++l)
        for (SInt16 y = 0; y < 14; ++y)
            for (SInt16 x = 0; x < 20; ++x)
                level(SInt16(width - 20 + x), SInt16(height - 14 + y), l) = level(x, y, l);
    EXPECT_EQ(level.Save(levelsFILE), 0);
    EditorOf(window).changed = 0;
    CloseLevelWindow(window);
}

// A click queued while a look at the changed file is due: the look waits for
// the stroke, which acts on the level the window showed; the look after it
// finds the level changed, keeps it and says so.
TEST_F(FileChangedUnderWindow, APressQueuedWhileALookIsDueActsOnTheLevelAsShown)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    PassesUntilQuiet();
    std::vector<UInt16> expected = PiecesInWindow(w);
    UInt16 piece = 0;
    for (SInt32 cell = 0; cell < 20 * 14 && !piece; ++cell)
        if (expected[UInt32(cell)] != 0 && expected[UInt32(cell)] != expected[4])
            piece = expected[UInt32(cell)];
    ASSERT_NE(piece, 0);
    // The pointer over cell 4 of the first row; a brush of that one piece on the first layer.
    const QPoint at(4 * 32 + 5, 5);
    ContentMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    Passes(2);
    LevelEditor& editor = EditorOf(w);
    editor.layer = 0;
    editor.SetBufferSize(1, 1);
    editor.pieceBuff[0] = piece;
    Passes(2);
    const std::vector<UInt16> theirs = PiecesOnDisk(LevelFile("Garden Shed"));
    ReplaceByRename(GardenPath(), ReadFile(LevelFile("Garden Shed")));
    ASSERT_NE(theirs, expected);
    // The next pass is due to look.
    MakeLevelFilesLookDue();
    NQP_ResponderClear();
    Press("ok  ");
    QuickClick(NQP_WindowContentWidget(PlatformWindow(w)), QPointF(at));
    PassesUntilQuiet();
    Passes(2);
    expected[4] = piece;
    EXPECT_EQ(PiecesInWindow(w), expected) << "the click acted on another version than the one shown";
    EXPECT_EQ(editor.changed, 1);
    EXPECT_EQ(editor.history.UndoName(), "Stamp");
    const long long until = SteadyMs() + 15000;
    while (DialogsSayingBoth(kChangesKept, "Your unsaved changes are kept") == 0 && SteadyMs() < until) {
        Passes(1);
        NQP_WaitNextTick();
    }
    EXPECT_EQ(DialogsSayingBoth(kChangesKept, "Your unsaved changes are kept"), 1)
        << "the look after the stroke did not tell within 15 s: " << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(PiecesInWindow(w), expected);
    EXPECT_EQ(PiecesOnDisk(GardenPath()), theirs) << "their version stays on disk";
    editor.changed = 0;
}

// Two level windows of levels of six rooms by three: only the one whose
// file changed shows another version; the other keeps its steps. The one
// read again shows what the other shows, the same level now, at 1:1 and at
// Whole Level.
TEST_F(FileChangedUnderWindow, OnlyTheWindowWhoseFileChangedIsReadAgain)
{
    for (const bool wholeLevel : {false, true}) {
        SCOPED_TRACE(wholeLevel ? "at Whole Level" : "at 1:1");
        SetUp();
        WriteGrownCopy("Garden Path", "Wide Path", 120, 42);
        WriteGrownCopy("Garden Shed", "Wide Shed", 120, 42);
        WindowRef path = OpenLevelWindow("Wide Path");
        ASSERT_NE(path, nullptr);
        if (wholeLevel) Choose(MenuCommand::kWholeLevel);
        WindowRef shed = OpenLevelWindow("Wide Shed");
        ASSERT_NE(shed, nullptr);
        if (wholeLevel) Choose(MenuCommand::kWholeLevel);
        PassesUntilQuiet();
        ASSERT_EQ(EditorOf(path).viewDivisor, wholeLevel ? EditorOf(shed).viewDivisor : 1);
        ASSERT_EQ(EditorOf(shed).viewDivisor > 1, wholeLevel);
        ASSERT_NE(ViewPixels(path), ViewPixels(shed));
        ClearALayer(shed);
        Choose(MenuCommand::kUndo);
        ASSERT_EQ(EditorOf(shed).history.RedoName(), "Clear Layer");
        const UInt32 shedGeneration = EditorOf(shed).editGeneration;
        NQP_ResponderClear();

        AwayWhile([] { ReplaceByRename(LevelFile("Wide Path"), ReadFile(LevelFile("Wide Shed"))); });
        EXPECT_EQ(PiecesInWindow(path), PiecesInWindow(shed));
        EXPECT_EQ(PiecesInWindow(path), PiecesOnDisk(LevelFile("Wide Shed")));
        EXPECT_EQ(ViewPixels(path), ViewPixels(shed));
        EXPECT_EQ(EditorOf(shed).history.RedoName(), "Clear Layer");
        EXPECT_EQ(EditorOf(shed).editGeneration, shedGeneration);
        EXPECT_EQ(EditorOf(shed).notice, "");
        EXPECT_EQ(EditorOf(path).notice, kReloaded);
        EXPECT_EQ(NQP_ResponderRecords().size(), 0u) << ::testing::PrintToString(DialogTexts());
    }
}

} // namespace
} // namespace editortest
