// File > Export Level as Image and TarnExportLevel on the sample's Garden
// Path (20 x 14 cells of 32 x 32 pixels, its sky map behind) with a piece of
// each drawing mode its sets have put in: the picture against the level
// window's own pixels, sky and all, at every scale, the layers the window
// hides left out, the command line's picture the menu's, and bad input
// refused in words with nothing left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ExportImage.h"
#include "MenuTable.h"
#include "NQ_InterfaceBuilder.h"
#include "Requirements.h"
#include "ResponderActions.h"
#include "editor/LevelWindowKit.h"
#include "editor/export/ExportKit.h"

namespace {
using namespace editortest;
namespace fs = std::filesystem;
using C = MenuCommand;

// A PNG file as its pixels: R, G, B, A.
struct Picture
{
    int width = 0, height = 0;
    std::vector<UInt8> rgba;
    const UInt8* At(int h, int v) const { return rgba.data() + (size_t(v) * size_t(width) + size_t(h)) * 4; }
    bool Shows(int h, int v) const { return At(h, v)[3] == 255; }
    // Whether the pixel is the window's 16-bit colour `shown`, widened.
    bool Is(int h, int v, UInt16 shown) const
    {
        const UInt8* at = At(h, v);
        return at[0] == Widen5((shown >> 10) & 31) && at[1] == Widen5((shown >> 5) & 31) &&
               at[2] == Widen5(shown & 31);
    }
};

// Decoded by the toolkit, as another program reads it: a picture stored
// without alpha is opaque.
Picture ReadPicture(const std::string& path)
{
    Picture p;
    const QImage image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return p;
    p.width = image.width();
    p.height = image.height();
    for (int v = 0; v < p.height; ++v)
        p.rgba.insert(p.rgba.end(), image.constScanLine(v), image.constScanLine(v) + size_t(p.width) * 4);
    return p;
}

// The files a folder holds, by name.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

// TarnExportLevel run as a build script runs it: its exit status and what it said.
struct Ran
{
    int status = -1;
    std::string said;
};

Ran RunTool(const std::string& arguments)
{
    Ran r;
    FILE* pipe = popen((std::string("'") + TARN_EXPORT_LEVEL + "' " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.said.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Quoted(const std::string& s)
{
    return "'" + s + "'";
}

// TarnExportLevel started in a process of its own, its output read through a
// pipe, as a shell starts it: with its files limited to `fileBytes` (`ulimit
// -f`), SIGXFSZ and the interrupts at their defaults whatever the test's are
// (this test program is an editor, which ignores SIGXFSZ, and an ignored
// signal stays ignored across exec), but those in `ignored` ignored, as
// nohup leaves SIGHUP.
struct Started
{
    pid_t pid = -1;
    int out = -1;
};

Started StartTool(const std::vector<std::string>& arguments, rlim_t fileBytes = RLIM_INFINITY,
                  const std::vector<int>& ignored = {})
{
    std::vector<std::string> all = {TARN_EXPORT_LEVEL};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    Started s;
    if (pipe(fds) != 0) return s;
    s.pid = fork();
    if (s.pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = fileBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        for (int s : {SIGXFSZ, SIGINT, SIGTERM, SIGHUP})
            signal(s, SIG_DFL);
        for (int s : ignored)
            signal(s, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    s.out = fds[0];
    return s;
}

// Its status (-1 when a signal ended it, which `signal` then names) and what it said.
struct Ended : Ran
{
    int signal = 0;
};

Ended EndOf(Started s)
{
    Ended r;
    char buffer[512];
    ssize_t n = 0;
    while (s.out >= 0 && (n = read(s.out, buffer, sizeof buffer)) > 0)
        r.said.append(buffer, size_t(n));
    if (s.out >= 0) close(s.out);
    int status = 0;
    if (s.pid > 0 && waitpid(s.pid, &status, 0) == s.pid) {
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return r;
}

// A small file's bytes, the size of a larger one (a picture), or "(none)"
// when nothing is there.
std::string BytesAt(const fs::path& path)
{
    if (!fs::exists(path)) return "(none)";
    const std::string bytes = ReadFile(path.string());
    return bytes.size() < 100 ? bytes : "a file of " + std::to_string(bytes.size()) + " bytes";
}

class Export : public GardenPathWindow
{
  protected:
    void SetUp() override
    {
        GardenPathWindow::SetUp();
        folder = fs::temp_directory_path() / ("tarn-export-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        GardenPathWindow::TearDown();
        fs::remove_all(folder);
        if (madeLongPath) fs::remove(LevelPath("Long Path"));
    }

    void Choose(SInt16 menu, C command) { ChooseAndDispatch(menu, ItemOf(command), 2); }

    // Each pixel of the picture against the window's at the same place: all
    // of the picture shows, the sky where no piece does.
    void CompareWithWindow(const Picture& p)
    {
        PassesUntilQuiet();
        int differing = 0, clear = 0;
        for (int v = 0; v < p.height; ++v)
            for (int h = 0; h < p.width; ++h) {
                clear += !p.Shows(h, v);
                if (!p.Is(h, v, WindowPixel(w, h, v))) {
                    if (++differing <= 5)
                        ADD_FAILURE() << "the picture differs from the window at " << h << ", " << v;
                }
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(clear, 0) << "pixels left clear";
    }

    // A piece of each drawing mode the level's sets have (a shadow, a
    // translucent, an alpha-blended and a keyed one) put into the level: over
    // the ground and over the sky, on a layer the window's tile cache holds
    // and one above it. Gives the modes placed.
    std::vector<int> PutPiecesOfEachMode()
    {
        std::vector<int> placed;
        const std::vector<std::vector<int>> modes = {{3, 4}, {5, 6}, {7, 8, 9}, {2}};
        SInt16 column = 2;
        for (const std::vector<int>& mode : modes) {
            UInt16 found = 0;
            for (UInt32 piece = 1; piece < level->propTable.Size() && !found; ++piece)
                for (int m : mode)
                    if (level->propTable[piece] == m && level->psetTable[piece] >= 0) found = UInt16(piece);
            if (!found) continue;
            placed.push_back(level->propTable[found]);
            for (const auto& [row, layer] : {std::pair<SInt16, SInt16>{13, 6}, {12, 2}, {5, 7}}) {
                (*level)(column, row, layer) = found;
                (*level)(SInt16(column + 1), row, SInt16(layer == 2 ? 3 : layer)) = found;
            }
            column = SInt16(column + 4);
        }
        editor->Redraw();
        return placed;
    }

    // "Wide Path", Garden Path made 45 x 30 cells (1440 x 960 pixels) with
    // no piece, open in a window: its 480 x 360 sky alone.
    void OpenSkyAlone(WindowRef* wide)
    {
        ASSERT_TRUE(WriteGardenPathCopy("Wide Path", 45, 30));
        *wide = OpenLevelWindow("Wide Path");
        ASSERT_NE(*wide, nullptr);
        Level& l = *RecordOfWindow(*wide)->windEditor.level;
        ASSERT_EQ(l.skyMap.skyWidth, 480);
        ASSERT_EQ(l.skyMap.skyHeight, 360);
        for (SInt16 layer = 0; layer < l.NumLayers(); ++layer)
            for (SInt16 y = 0; y < 30; ++y)
                for (SInt16 x = 0; x < 45; ++x)
                    l(x, y, layer) = 0;
    }

    // "Long Path", Garden Path made 400 x 260 cells and saved: 104,000 cells,
    // so that its export shows its progress, a band of rows at a time (260
    // at a pixel a cell, 1:1 pages of 640 x 448 over 12,800 x 8,320 pixels).
    void MakeLongPath()
    {
        madeLongPath = true;
        ASSERT_TRUE(WriteGardenPathCopy("Long Path", 400, 260));
    }

    fs::path folder;
    bool madeLongPath = false;
};

// At every scale, 1:1 to Whole Level (a pixel a cell), the picture is the
// level the window shows at that scale, pixel for pixel, the sky where no
// piece shows and each piece in its drawing mode.
TEST_F(Export, ThePictureIsTheViewsPixelsAtEveryScale)
{
    const std::vector<int> modes = PutPiecesOfEachMode();
    ASSERT_TRUE(std::find_if(modes.begin(), modes.end(), [](int m) { return m == 3 || m == 4; }) !=
                modes.end())
        << "Garden Path's sets hold no shadow piece";
    struct Case
    {
        int item; // in the scale pop-up: 1:1, 1/2, 1/4, 1/8, 1/16, Whole Level
        SInt32 divisor;
        int width, height;
    };
    size_t written = 0;
    for (const Case& c : {Case{1, 1, 640, 448}, Case{2, 2, 320, 224}, Case{3, 4, 160, 112},
                          Case{4, 8, 80, 56}, Case{5, 16, 40, 28}, Case{6, 32, 20, 14}}) {
        SCOPED_TRACE("at 1/" + std::to_string(c.divisor));
        while (editor->viewDivisor < c.divisor)
            Choose(kViewMenuID, C::kZoomOut);
        ASSERT_EQ(editor->viewDivisor, c.divisor);
        ASSERT_EQ(level->scrollX, 0);
        ASSERT_EQ(level->scrollY, 0);
        const std::string path = (folder / ("Garden Path " + std::to_string(c.divisor) + ".png")).string();
        ExportFromMenu(c.item, path);
        const Picture p = ReadPicture(path);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        CompareWithWindow(p);
        EXPECT_EQ(fs::exists(path + ".png"), false);
        ++written;
        EXPECT_EQ(FilesIn(folder).size(), written) << "the picture alone was written";
    }
}

// The layers the window hides through View > Layers are left out: with every
// layer that holds the ground's first cell hidden, that cell is clear, and
// the rest is still the window's.
TEST_F(Export, TheLayersTheWindowHidesAreLeftOut)
{
    const std::string before = (folder / "Shown.png").string();
    ExportFromMenu(1, before);
    std::vector<int> holding;
    for (int l = 0; l < level->NumLayers(); ++l)
        if ((*level)(0, 13, SInt16(l)) != 0) holding.push_back(l);
    ASSERT_FALSE(holding.empty()) << "Garden Path's ground lies in its bottom-left cell";
    for (int l : holding)
        Choose(kShownLayersMenuID, CommandAfter(C::kShowScenery, l));
    for (int l : holding)
        ASSERT_TRUE((editor->hiddenLayers >> l) & 1) << "layer " << l << " hidden";
    const std::string path = (folder / "Hidden.png").string();
    ExportFromMenu(1, path);
    const Picture p = ReadPicture(path), shown = ReadPicture(before);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(shown.width, 640);
    // The window shows the sky where the ground was, and so does the picture.
    CompareWithWindow(p);
    int changed = 0;
    for (int v = 13 * 32; v < 14 * 32; ++v)
        for (int h = 0; h < 32; ++h)
            changed += std::memcmp(shown.At(h, v), p.At(h, v), 4) != 0;
    EXPECT_GT(changed, 0) << "the hidden ground cell is drawn as before";
}

// A level larger than the view is drawn at 1:1 a view's page at a time: the
// sky goes on across the pages' edges as it lies behind the level's first
// page, with no seam where a page was scrolled to, though Garden Path's sky
// scrolls at half and a quarter of the level's speed in the window. On a
// 45 x 30 level with no piece (1440 x 960 pixels, pages of 640 x 448) the
// picture is the 480 x 360 sky picture repeated from the top-left: each of
// its pixels the window's at its place modulo 480 across and 360 down.
TEST_F(Export, TheSkyGoesOnAcrossThePagesOfALargeLevel)
{
    WindowRef wide = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenSkyAlone(&wide));
    LevelEditor& e = RecordOfWindow(wide)->windEditor;
    ASSERT_NE(e.level->skyMap.scrollH, 1.0) << "Garden Sky scrolls at its own speed";
    e.Redraw();
    PassesUntilQuiet();
    const std::string path = (folder / "Wide Path.png").string();
    ExportFromMenu(1, path);
    const Picture p = ReadPicture(path);
    ASSERT_EQ(p.width, 1440);
    ASSERT_EQ(p.height, 960);
    PassesUntilQuiet();
    int differing = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!p.Is(x, y, WindowPixel(wide, x % 480, y % 360)))
                if (++differing <= 3) ADD_FAILURE() << "the sky has a seam at " << x << ", " << y;
        }
    EXPECT_EQ(differing, 0);
}

// Below 1:1 the sky is the 480 x 360 sky picture repeated from the top-left,
// taken every divisor-th pixel: in the window, in the menu's picture and in
// TarnExportLevel's, whatever the size of the view it was drawn for. On a
// 45 x 30 level with no piece, each pixel at (x, y) is the 1:1 window's at
// (x * divisor modulo 480, y * divisor modulo 360); the window's view
// (640 x 448) is no multiple of the sky, so a sky repeated at the view's size
// breaks in the middle of the view at 1/2 and at each room of the picture.
TEST_F(Export, BelowActualSizeTheSkyGoesOnAcrossTheRoomsInTheWindowAndThePictures)
{
    WindowRef wide = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenSkyAlone(&wide));
    LevelEditor& e = RecordOfWindow(wide)->windEditor;
    Level& l = *e.level;
    // Saved as sky alone for the command line, without the hero the game needs.
    levelRequirementsTEST = [](Level*) { return true; };
    const int saved = e.SaveLevel();
    levelRequirementsTEST = nullptr;
    ASSERT_EQ(saved, 0);
    e.Redraw();
    PassesUntilQuiet();
    const int viewW = l.destRect.right - l.destRect.left, viewH = l.destRect.bottom - l.destRect.top;
    ASSERT_EQ(viewW, 640);
    ASSERT_EQ(viewH, 448);
    ASSERT_EQ(e.viewDivisor, 1);
    std::vector<UInt16> sky(480 * 360);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 480; ++x)
            sky[size_t(y * 480 + x)] = WindowPixel(wide, x, y) & 0x7FFF;

    struct Case
    {
        int item; // in the scale pop-up
        const char* scale;
        SInt32 divisor;
        int width, height;
    };
    for (const Case& c :
         {Case{2, "1/2", 2, 720, 480}, Case{3, "1/4", 4, 360, 240}, Case{4, "1/8", 8, 180, 120},
          Case{5, "1/16", 16, 90, 60}, Case{6, "whole", 32, 45, 30}}) {
        SCOPED_TRACE(std::string("at ") + c.scale);
        while (e.viewDivisor < c.divisor)
            Choose(kViewMenuID, C::kZoomOut);
        ASSERT_EQ(e.viewDivisor, c.divisor);
        ASSERT_EQ(l.scrollX, 0);
        ASSERT_EQ(l.scrollY, 0);
        PassesUntilQuiet();
        auto expected = [&](int x, int y) {
            return sky[size_t((y * c.divisor % 360) * 480 + x * c.divisor % 480)];
        };
        int differing = 0;
        for (int y = 0; y < std::min(c.height, viewH); ++y)
            for (int x = 0; x < std::min(c.width, viewW); ++x)
                if ((WindowPixel(wide, x, y) & 0x7FFF) != expected(x, y) && ++differing <= 3)
                    ADD_FAILURE() << "the window's sky breaks at " << x << ", " << y;
        EXPECT_EQ(differing, 0);

        const std::string menu = (folder / "menu.png").string(), tool = (folder / "tool.png").string();
        ExportFromMenu(c.item, menu);
        const Ran ran = RunTool(Quoted(LevelPath("Wide Path")) + " " + Quoted(tool) + " --scale " + c.scale);
        EXPECT_EQ(ran.status, 0) << ran.said;
        for (const auto& [name, path] :
             {std::pair<const char*, std::string>{"the menu's", menu}, {"the tool's", tool}}) {
            const Picture p = ReadPicture(path);
            ASSERT_EQ(p.width, c.width) << name;
            ASSERT_EQ(p.height, c.height) << name;
            differing = 0;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    if (!p.Is(x, y, expected(x, y)) && ++differing <= 3)
                        ADD_FAILURE() << name << " picture's sky breaks at " << x << ", " << y;
                }
            EXPECT_EQ(differing, 0) << name;
        }
    }
}

// TarnExportLevel gives the menu's picture at each scale, from the level's
// file saved with a piece of each drawing mode: the same sky and the same
// pieces, drawn as the window draws them.
TEST_F(Export, TheCommandLinesPictureIsTheMenus)
{
    ASSERT_FALSE(PutPiecesOfEachMode().empty());
    ASSERT_EQ(editor->SaveLevel(), 0);
    struct Case
    {
        const char* scale;
        int item;
        int width, height;
    };
    for (const Case& c : {Case{"1", 1, 640, 448}, Case{"1/4", 3, 160, 112}, Case{"whole", 6, 20, 14}}) {
        SCOPED_TRACE(c.scale);
        const std::string menu = (folder / "menu.png").string(), tool = (folder / "tool.png").string();
        ExportFromMenu(c.item, menu);
        const Ran ran =
            RunTool(Quoted(LevelPath("Garden Path")) + " " + Quoted(tool) + " --scale " + c.scale);
        EXPECT_EQ(ran.status, 0) << ran.said;
        EXPECT_EQ(ran.said, "");
        const Picture fromMenu = ReadPicture(menu), fromTool = ReadPicture(tool);
        EXPECT_EQ(fromMenu.width, c.width);
        EXPECT_EQ(fromMenu.height, c.height);
        EXPECT_EQ(fromTool.width, c.width);
        EXPECT_EQ(fromTool.height, c.height);
        EXPECT_TRUE(fromMenu.rgba == fromTool.rgba) << "the pictures differ";
    }
}

// A level of the game's own levels file is drawn with the game's graphics
// beside it, as a custom level is with those beside its levels file: each
// of them written without a word, at 1:1 and at a pixel a cell.
TEST_F(Export, TheGamesOwnLevelsAreDrawnWithTheGamesGraphics)
{
    for (const char* name : {"Castle Gate", "Deep Cellar", "Tower Top"})
        for (const char* scale : {"1", "whole"}) {
            SCOPED_TRACE(std::string(name) + " at " + scale);
            const std::string picture = (folder / "game.png").string();
            const Ran ran = RunTool(Quoted(mainLevelsFILE + "/" + name + ".plist") + " " + Quoted(picture) +
                                    " --scale " + scale);
            EXPECT_EQ(ran.status, 0) << ran.said;
            EXPECT_EQ(ran.said, "");
            EXPECT_GT(ReadPicture(picture).width, 0);
        }
}

// A name typed without its ending takes ".png": a picture already there
// under the name it becomes is replaced only when the designer says so.
TEST_F(Export, APictureTheAddedEndingNamesIsReplacedOnlyWhenAsked)
{
    const std::string typed = (folder / "Castle").string(), png = typed + ".png";
    WriteFile(png, "the castle, drawn by hand");
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Replace" : "Cancel");
        NQP_ResponderClear();
        // Without the question the answer is left over.
        ExportFromMenu(1, typed, {PressCommand(FourCC(replace ? "ok  " : "not!"))});
        EXPECT_EQ(DialogsSaying("\"Castle.png\" is already there. Replace it with the picture of the level?"),
                  1);
        if (!replace) {
            EXPECT_EQ(ReadFile(png), "the castle, drawn by hand");
        }
    }
    EXPECT_EQ(ReadPicture(png).width, 640);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Castle.png"});
}

// A level that cannot be read, a scale there is not, a picture that cannot
// be written: said in words with the exit status, and nothing left behind.
TEST_F(Export, BadInputIsRefusedInWordsAndLeavesNothing)
{
    WriteFile((folder / "Damaged.plist").string(), "<?xml version=\"1.0\"?><plist><dict><key>Size X</key>");
    const std::string out = (folder / "out.png").string();
    struct Case
    {
        std::string arguments;
        int status;
        const char* said;
    };
    const std::vector<Case> cases = {
        {Quoted((folder / "Missing.plist").string()) + " " + Quoted(out), 1, "is not there"},
        {Quoted((folder / "Damaged.plist").string()) + " " + Quoted(out), 1, "cannot be read"},
        {Quoted(LevelPath("Garden Path")) + " " + Quoted(out) + " --scale 1/3", 2, "no scale \"1/3\""},
        {Quoted(LevelPath("Garden Path")) + " " + Quoted((folder / "no such folder" / "out.png").string()), 1,
         "was not written"},
        {Quoted(LevelPath("Garden Path")), 2, "a level file and a picture's path are needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Ran ran = RunTool(c.arguments);
        EXPECT_EQ(ran.status, c.status);
        EXPECT_NE(ran.said.find(c.said), std::string::npos) << ran.said;
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Damaged.plist"});
    }
    // A picture's path that names no PNG file (a script's slip naming another
    // level) is refused: the level there is left as it was.
    const std::string shed = ReadFile(LevelPath("Garden Shed"));
    const Ran slip = RunTool(Quoted(LevelPath("Garden Path")) + " " + Quoted(LevelPath("Garden Shed")));
    EXPECT_EQ(slip.status, 2);
    EXPECT_NE(slip.said.find("the picture's path must end in \".png\""), std::string::npos) << slip.said;
    EXPECT_EQ(ReadFile(LevelPath("Garden Shed")), shed) << "a level was written over with a picture";

    // From the menu, into a folder that is not there: an alert says so.
    NQP_ResponderClear();
    const std::string path = (folder / "gone" / "Garden Path.png").string();
    NQPResponse scale = act::Press(0);
    scale.kind = kNQPRespondPopup;
    scale.signature = kImageScaleSignature;
    scale.id = kImageScaleControlID;
    scale.item = 1;
    NQP_ResponderQueue(scale);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(act::Choose(path));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(kFileMenuID, C::kExportImage);
    EXPECT_EQ(NQP_ResponderPending(), 0);
    EXPECT_EQ(DialogsSayingBoth("The level cannot be exported as the picture \"" + path + "\".",
                                "It cannot be written there: No such file or directory."),
              1);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Damaged.plist"});
}

// The dialog the picture's file is chosen in (the last file dialog shown).
NQPDialogRecord LastSaveDialog()
{
    const std::vector<NQPDialogRecord>& records = NQP_ResponderRecords();
    for (auto r = records.rbegin(); r != records.rend(); ++r)
        if (r->name == "Save File") return *r;
    ADD_FAILURE() << "the export showed no file dialog";
    return {};
}

// The file dialog opens in the designer's pictures folder (else the home
// folder), never in the working folder, which is the program's own
// resources; the next export opens where the last one saved.
TEST_F(Export, TheFileDialogOpensInThePicturesFolderThenWhereTheLastExportWent)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const fs::path pictures = fs::path(home) / "Pictures";
    const std::string expected = fs::is_directory(pictures) ? pictures.string() : std::string(home);

    ExportFromMenu(1, (folder / "first.png").string());
    const NQPDialogRecord first = LastSaveDialog();
    EXPECT_EQ(first.folder, expected) << "the working folder is " << fs::current_path();
    EXPECT_EQ(first.selection, "Garden Path.png");
    EXPECT_EQ(first.title, "Export the level as a PNG picture")
        << "the window's title, a sentence of its own";
    EXPECT_TRUE(fs::exists(folder / "first.png"));

    ExportFromMenu(1, (folder / "second.png").string());
    EXPECT_EQ(LastSaveDialog().folder, folder.string());
    EXPECT_TRUE(fs::exists(folder / "second.png"));
}

// A picture whose last bytes cannot be written (a disk that takes no more,
// as a file-size limit stands for one) is not called written: TarnExportLevel
// exits 1 saying why and what to do, and the picture's path holds what it
// held (nothing, or an earlier file), with no temporary file beside it. The
// write fails at its end (the limit a byte short of the picture: the bytes
// left in the stream when it is flushed and closed) and midway (half the
// picture: a band of rows written).
TEST_F(Export, APictureThatCannotBeWrittenWholeIsRefusedInWordsAndTheOldFileStays)
{
    const std::string level = LevelPath("Garden Path");
    const Ended whole = EndOf(StartTool({level, (folder / "whole.png").string()}));
    ASSERT_EQ(whole.status, 0) << whole.said;
    const rlim_t size = rlim_t(fs::file_size(folder / "whole.png"));
    ASSERT_GT(size, 4096u) << "a picture larger than a stream's buffer";
    const std::string said = "TarnExportLevel: the picture \"" + (folder / "out.png").string() +
                             "\" was not written. It could not be written whole: it is too large for the "
                             "limits set on this program or its disk. Choose a smaller scale, or start the "
                             "program without that file-size limit (ulimit -f) or on a disk that takes "
                             "larger files, then export it again.\n";
    for (const rlim_t limit : {size - 1, size / 2})
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes of " + std::to_string(size) +
                         (earlier ? ", a picture there before" : ", nothing there before"));
            fs::remove(folder / "out.png");
            if (earlier) WriteFile((folder / "out.png").string(), "the picture before");
            const Ended ran = EndOf(StartTool({level, (folder / "out.png").string()}, limit));
            EXPECT_EQ(ran.signal, 0);
            EXPECT_EQ(ran.status, 1);
            EXPECT_EQ(ran.said, said);
            EXPECT_EQ(BytesAt(folder / "out.png"), earlier ? "the picture before" : "(none)");
            std::vector<std::string> files = FilesIn(folder);
            std::sort(files.begin(), files.end());
            EXPECT_EQ(files, (earlier ? std::vector<std::string>{"out.png", "whole.png"}
                                      : std::vector<std::string>{"whole.png"}));
        }
}

// From the menu the same limit gives an alert saying why and what to do, and
// the earlier picture stays: the editor, started with SIGXFSZ at its default
// as a shell starts it, is not ended by the write past the limit.
TEST_F(Export, APictureTheMenuCannotWriteWholeIsAnAlertAndTheOldFileStays)
{
    const std::string whole = (folder / "whole.png").string(), out = (folder / "out.png").string();
    ExportFromMenu(1, whole);
    const rlim_t size = rlim_t(fs::file_size(whole));
    ASSERT_GT(size, 4096u);
    WriteFile(out, "the picture before");
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limit = saved;
    limit.rlim_cur = size - 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    ExportFromMenu(1, out, {PressCommand(FourCC("ok  "))});
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(DialogsSayingBoth("The level cannot be exported as the picture \"" + out + "\".",
                                "It could not be written whole: it is too large for the limits set on this "
                                "program or its disk. Choose a smaller scale, or start the program without "
                                "that file-size limit (ulimit -f) or on a disk that takes larger files, then "
                                "export it again."),
              1);
    EXPECT_EQ(ReadFile(out), "the picture before");
    std::vector<std::string> files = FilesIn(folder);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"out.png", "whole.png"}));
}

// A large level's export is stopped from its progress window, by its Stop
// button clicked or by Escape pressed while it draws: no alert, and the
// picture's path keeps what it held (nothing, or an earlier picture), with no
// temporary file beside it. The export asked again goes to its end.
TEST_F(Export, AnExportStoppedFromItsProgressWindowLeavesWhatWasAtItsPath)
{
    ASSERT_NO_FATAL_FAILURE(MakeLongPath());
    WindowRef longPath = OpenLevelWindow("Long Path");
    ASSERT_NE(longPath, nullptr);
    const std::string path = (folder / "Long Path.png").string();
    enum class Stop { kButton, kEscape };
    struct Case
    {
        int item; // in the scale pop-up: 1:1, 1/2, 1/4, 1/8, 1/16, Whole Level
        Stop stop;
        bool earlier;
    };
    for (const Case& c :
         {Case{6, Stop::kButton, false}, Case{6, Stop::kButton, true}, Case{6, Stop::kEscape, false},
          Case{6, Stop::kEscape, true}, Case{1, Stop::kButton, true}, Case{3, Stop::kEscape, true}}) {
        const Stop stop = c.stop;
        const bool earlier = c.earlier;
        SCOPED_TRACE("scale item " + std::to_string(c.item) + ", " +
                     (stop == Stop::kButton ? "Stop clicked" : "Escape pressed") +
                     (earlier ? ", a picture there before" : ", nothing there before"));
        fs::remove(path);
        if (earlier) WriteFile(path, "the picture before");
        // Once the progress window shows, the designer's click or key,
        // taken by the toolkit while the export draws.
        bool sent = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (sent || !progressDLOG) return;
            sent = true;
            if (stop == Stop::kEscape) {
                QWidget* content = NQP_WindowContentWidget(PlatformWindow(progressDLOG));
                QCoreApplication::postEvent(content,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                QCoreApplication::postEvent(
                    content, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
                return;
            }
            ControlRef button = GetControlByCommand(progressDLOG, FourCC("stop"));
            QWidget* widget = button ? NQP_ControlWidget(PlatformControl(button)) : nullptr;
            if (!widget || !widget->isVisible()) {
                ADD_FAILURE() << "the progress window shows no Stop button";
                return;
            }
            const QPointF at = QRectF(widget->rect()).center(), global = widget->mapToGlobal(at);
            QCoreApplication::postEvent(widget,
                                        new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(widget,
                                        new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        });
        watch.start();
        ExportFromMenu(c.item, path);
        watch.stop();
        EXPECT_TRUE(sent) << "the export showed no progress window";
        EXPECT_FALSE(ProgressDialogVisible());
        EXPECT_EQ(DialogsSaying("The level cannot be exported"), 0) << "a stop is no failure";
        EXPECT_EQ(BytesAt(path), earlier ? "the picture before" : "(none)");
        EXPECT_EQ(FilesIn(folder),
                  earlier ? std::vector<std::string>{"Long Path.png"} : std::vector<std::string>{});
    }
    // Not stopped, it is written whole: 400 x 260, a pixel a cell.
    ExportFromMenu(6, path);
    const Picture p = ReadPicture(path);
    EXPECT_EQ(p.width, 400);
    EXPECT_EQ(p.height, 260);
}

// TarnExportLevel stopped by an interrupt (Ctrl+C's SIGINT, a build tool's
// SIGTERM) while it writes: it says so, ends by that signal as a build
// script expects, and leaves what was at the picture's path (nothing, or an
// earlier picture) with no temporary file beside it.
TEST_F(Export, AnInterruptedCommandLineLeavesWhatWasAtThePicturesPath)
{
    ASSERT_NO_FATAL_FAILURE(MakeLongPath());
    const fs::path path = folder / "long.png";
    for (const int interrupt : {SIGINT, SIGTERM})
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(interrupt == SIGINT ? "SIGINT" : "SIGTERM") +
                         (earlier ? ", a picture there before" : ", nothing there before"));
            fs::remove(path);
            if (earlier) WriteFile(path.string(), "the picture before");
            const Started started = StartTool({LevelPath("Long Path"), path.string()});
            ASSERT_GT(started.pid, 0);
            // The signal once the picture's temporary file is being written.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            bool writing = false;
            while (!writing && std::chrono::steady_clock::now() < until) {
                for (const std::string& name : FilesIn(folder))
                    writing =
                        writing || (name.rfind(".long.png", 0) == 0 && fs::file_size(folder / name) > 0);
                if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            kill(started.pid, interrupt);
            const Ended ran = EndOf(started);
            ASSERT_TRUE(writing) << "no temporary file of the picture came within 60 s: " << ran.said;
            EXPECT_EQ(ran.signal, interrupt) << ran.said;
            EXPECT_EQ(ran.said, "TarnExportLevel: stopped by " +
                                    std::string(interrupt == SIGINT ? "an interrupt (SIGINT)" : "SIGTERM") +
                                    ": the picture \"" + path.string() +
                                    "\" was not written; what was at its path is left as it was.\n");
            EXPECT_EQ(BytesAt(path), earlier ? "the picture before" : "(none)");
            EXPECT_EQ(FilesIn(folder),
                      earlier ? std::vector<std::string>{"long.png"} : std::vector<std::string>{});
        }
}

// TarnExportLevel started under nohup (SIGHUP ignored) goes on when the
// terminal it was started from closes: the hang-up sent while it writes
// leaves it to finish its picture, whole.
TEST_F(Export, ACommandLineStartedUnderNohupFinishesItsPictureAfterAHangUp)
{
    ASSERT_NO_FATAL_FAILURE(MakeLongPath());
    const fs::path path = folder / "long.png";
    const Started started = StartTool({LevelPath("Long Path"), path.string()}, RLIM_INFINITY, {SIGHUP});
    ASSERT_GT(started.pid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < until) {
        for (const std::string& name : FilesIn(folder))
            writing = writing || (name.rfind(".long.png", 0) == 0 && fs::file_size(folder / name) > 0);
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(started.pid, SIGHUP);
    const Ended ran = EndOf(started);
    ASSERT_TRUE(writing) << "no temporary file of the picture came within 60 s: " << ran.said;
    EXPECT_EQ(ran.signal, 0) << ran.said;
    EXPECT_EQ(ran.status, 0) << ran.said;
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"long.png"});
    // A PNG of 12,800 x 8,320 pixels to its end chunk (too large for the
    // toolkit's reader to be read here).
    const std::string bytes = ReadFile(path.string());
    ASSERT_GT(bytes.size(), 33u);
    auto number = [&bytes](size_t at) {
        return (UInt32(UInt8(bytes[at])) << 24) | (UInt32(UInt8(bytes[at + 1])) << 16) |
               (UInt32(UInt8(bytes[at + 2])) << 8) | UInt32(UInt8(bytes[at + 3]));
    };
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(number(16), 12800u);
    EXPECT_EQ(number(20), 8320u);
    EXPECT_EQ(bytes.substr(bytes.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
}

// A level drawn without a sky (its window's sky scene could not be made)
// and exported below 1:1 is clear where no piece shows, and written with its
// alpha: each pixel of a cell no piece covers is clear, each of a cell a
// solid piece covers shows.
TEST_F(Export, BelowActualSizeALevelWithoutASkyIsClearWhereNoPieceShows)
{
    UInt16 solid = 0;
    for (UInt32 piece = 1; piece < level->propTable.Size() && !solid; ++piece)
        if (level->propTable[piece] == 1 && level->psetTable[piece] >= 0) solid = UInt16(piece);
    ASSERT_NE(solid, 0) << "Garden Path's sets hold no solid piece";
    // The first cell empty on every layer, the second a solid piece alone.
    for (SInt16 layer = 0; layer < level->NumLayers(); ++layer)
        for (SInt16 column : {0, 1})
            (*level)(column, 0, layer) = 0;
    (*level)(1, 0, 2) = solid;
    PixMapHandle sky = level->backPmap;
    ASSERT_NE(sky, nullptr);
    level->SetBackPmap(nullptr);
    const std::string path = (folder / "no sky.png").string();
    ExportFromMenu(2, path);
    level->SetBackPmap(sky);
    const QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull()) << "no picture at " << path;
    EXPECT_TRUE(image.hasAlphaChannel()) << "written without its alpha";
    const Picture p = ReadPicture(path);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 224);
    int shownInEmpty = 0, clearInSolid = 0;
    for (int v = 0; v < 16; ++v)
        for (int h = 0; h < 16; ++h) {
            shownInEmpty += p.At(h, v)[3] != 0;
            clearInSolid += p.At(16 + h, v)[3] != 255;
        }
    EXPECT_EQ(shownInEmpty, 0) << "pixels of the empty cell not clear";
    EXPECT_EQ(clearInSolid, 0) << "pixels of the solid piece's cell not shown";
}

} // namespace
