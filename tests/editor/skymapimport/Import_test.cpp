// Importing image files into the sky-map editor: the Import button with its
// file dialog, and files dropped on the picture and alpha wells.
#include "editor/skymaps/SkyMapsKit.h"

#include <QImage>

#include "GetImageDialog.h"
#include "NQP_Drag.h"
#include "NQP_Testing.h"
#include "SkyMaps.h"
#include "Spaces.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION // this program's one copy
#include "platform/images/ImageFiles.h"

namespace editortest {
namespace {

using namespace images;

// What the window held when a look step ran.
struct Look
{
    // Both stay false when another well, such as the colour well, is the selected one.
    bool pictWellSelected = false, alphaWellSelected = false;
    int pictW = 0, pictH = 0, alphaW = 0, alphaH = 0;
    // A copy of the pixels, because the tests compare them after the editor has closed and the
    // picture itself may be gone. The handles below are compared as addresses and not followed.
    std::vector<UInt32> pict;
    PicHandle bigWell = nullptr, pictHandle = nullptr, alphaHandle = nullptr;
    bool highlighted = false;
};
// Filled by the steps while the editor runs and read by index once Run returns. A drop adds a look
// of its own from DropStep, so the indices must count those as well as the calls to LookNow.
std::vector<Look> LOOKS;

// Records the wells for the time of day the editor is showing. An empty well has a null picture,
// which leaves its sizes at 0; the tests read a pictW of 0 as nothing imported.
void LookStep(NQPWindow*)
{
    const SkyMapGlobals& g = skyMapGlobals;
    Look l;
    l.pictWellSelected = g.wellSelected && g.selectedWell == g.pictWell;
    l.alphaWellSelected = g.wellSelected && g.selectedWell == g.alphaWell;
    const int t = g.timeIndex;
    if (PicHandle p = editSkyMap->pict[t]) {
        l.pictW = (*p)->width;
        l.pictH = (*p)->height;
        // The rows lie one after another without padding, so the pixel at x, y is at y * width +
        // x.
        l.pict.assign((*p)->pixels, (*p)->pixels + size_t(l.pictW) * size_t(l.pictH));
    }
    if (PicHandle p = editSkyMap->alphaPict[t]) {
        l.alphaW = (*p)->width;
        l.alphaH = (*p)->height;
    }
    l.bigWell = g.bigWellPict;
    l.pictHandle = editSkyMap->pict[t];
    l.alphaHandle = editSkyMap->alphaPict[t];
    l.highlighted = NQP_IsWellDropTarget(PlatformControl(g.pictWell)) ||
                    NQP_IsWellDropTarget(PlatformControl(g.alphaWell));
    LOOKS.push_back(l);
}

void LookNow()
{
    // Queues the look among the other responses, so it shows the window as the steps queued before
    // it left it.
    Call(LookStep);
}

// The drop to make: its URIs, the well it lands on and whether it is the
// editor's own drag; what the window said to it.
struct DropPlan
{
    std::vector<std::string> uris;
    bool alphaWell = false, own = false;
};
// A queued step receives nothing but the window, so its plan waits here. Drop adds at the back and
// DropStep takes from the front, which pairs the plans with the steps in order.
std::vector<DropPlan> DROPS;
// One entry for each drop, in the order they were made.
std::vector<bool> ACCEPTED;

NQPPoint WellCentre(ControlRef well)
{
    const Rect r = GetControlBounds(well);
    // The vertical coordinate comes first in the point, as top and left do in a Rect.
    return NQPPoint{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
}

// Plays one drag as a window system would: it enters, moves over the well and is let go. The look
// between moving and letting go is what catches the highlight.
void DropStep(NQPWindow* w)
{
    ASSERT_FALSE(DROPS.empty());
    // Copied, since erasing the front element would leave a reference to it dangling.
    const DropPlan plan = DROPS.front();
    DROPS.erase(DROPS.begin());
    const NQPPoint at = WellCentre(plan.alphaWell ? skyMapGlobals.alphaWell : skyMapGlobals.pictWell);
    const bool entered = NQP_SendDrag(w, kNQPDragEnterWindow, at, plan.uris, plan.own);
    NQP_SendDrag(w, kNQPDragInWindow, at, plan.uris, plan.own);
    LookStep(w); // the highlight while over the well
    // A drag refused on entering is never let go: the && stops before the drop message, and the
    // entry is false. A true entry therefore means that both the entering and the drop were
    // accepted.
    ACCEPTED.push_back(entered && NQP_SendDrag(w, kNQPDragDrop, at, plan.uris, plan.own));
}

void Drop(const std::vector<std::string>& uris, bool alphaWell = false, bool own = false)
{
    // The plan and its step are added together; one without the other would shift every later drop
    // to the wrong plan.
    DROPS.push_back({uris, alphaWell, own});
    Call(DropStep);
}

void DropFile(const std::string& path, bool alphaWell = false)
{
    Drop({NQP_URIOfLocalFile(path)}, alphaWell);
}

void Key(int key)
{
    NQPResponse r;
    r.kind = kNQPRespondKey;
    r.key = key;
    NQP_ResponderQueue(r);
}

void Choose(const std::string& path)
{
    Queue(kNQPRespondChoose, path);
}

::testing::AssertionResult ShowsQuadrants(const Look& l, int slack)
{
    // Checked before any pixel is read, because the indexing below assumes 200 pixels to a row and
    // 200 rows.
    if (l.pictW != 200 || l.pictH != 200)
        return ::testing::AssertionFailure() << "picture " << l.pictW << " x " << l.pictH;
    // Samples at 20, 70, 120 and 170 each way, 16 points in all. They keep at least 20 pixels from
    // the middle lines at 100, where lossy compression would mix neighbouring colours.
    for (int y = 20; y < 200; y += 50)
        for (int x = 20; x < 200; x += 50) {
            const UInt32 got = l.pict[size_t(y) * 200 + size_t(x)], want = QuadrantColour(x, y, 200, 200);
            // Red, green and blue are compared one by one and the top byte is ignored. With a
            // slack of 12, 0xF4 passes for 0xFF (11 apart) and 0xF2 does not (13 apart).
            for (int shift : {16, 8, 0})
                if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > slack)
                    return ::testing::AssertionFailure()
                           << std::hex << got << " at " << std::dec << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

class SkyMapImport : public SkyMaps, protected ImageFolder
{
  protected:
    void SetUp() override
    {
        SkyMaps::SetUp();
        // These lists are globals that outlive a test, and the tests index them from 0.
        LOOKS.clear();
        DROPS.clear();
        ACCEPTED.clear();
        folder = fs::path(LevelWindowEnvironment::Home().root) / "images";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }

    // Runs the editor on a new map with the queued steps, then Cancel.
    void Run()
    {
        // Queued last, so the tests must queue all their steps before they call Run and can look
        // at the results only after it.
        Press("not!");
        EditSkyMapDialog(1);
    }
};

} // namespace

// One run of the editor takes all the files. File i gives three looks: i * 3 after the button, i *
// 3 + 1 with the drag over the well and i * 3 + 2 after the drop.
TEST_F(SkyMapImport, EveryKindLandsInTheWellByButtonAndByDrop)
{
    struct Case
    {
        std::string path;
        int slack;
    };
    // The number is the difference allowed in a colour channel: 12 for JPEG, which is lossy, 2 for
    // the PDF page and 0 where the colours must come back exactly. Names in capitals or without an
    // extension are here too.
    const std::vector<Case> cases = {
        {Saved("a.png", "PNG"), 0},           {Saved("a.jpg", "JPEG"), 12},
        {Saved("a.bmp", "BMP"), 0},           {Saved("a.tiff", "TIFF"), 0},
        {Written("a.gif", Gif(200, 200)), 0}, {Tga("a.tga"), 0},
        {Written("a.psd", Psd(200, 200)), 0}, {Written("a.pdf", Pdf(200, 200)), 2},
        {Saved("b.JPG", "JPEG"), 12},         {Saved("png without extension", "PNG"), 0},
        {Saved("c.tif", "TIFF"), 0},          {Written("a.pict", Pict()), 0},
        {Written("mac picture", Pict()), 0},
    };
    for (const Case& c : cases) {
        Press("impt");
        Choose(c.path);
        LookNow();
        Key(8); // the selected well emptied
        // The well was emptied just before, so the picture seen next can only have come from the
        // drop and not from the button.
        DropFile(c.path);
        LookNow();
        Key(8); // the selected well emptied
    }
    Run();
    // 13 files make 39 looks.
    ASSERT_EQ(LOOKS.size(), cases.size() * 3);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_TRUE(ShowsQuadrants(LOOKS[i * 3], cases[i].slack)) << "by the button";
        EXPECT_TRUE(LOOKS[i * 3 + 1].highlighted) << "the well lights up under the drag";
        EXPECT_TRUE(ShowsQuadrants(LOOKS[i * 3 + 2], cases[i].slack)) << "by a drop";
        EXPECT_TRUE(ACCEPTED[i]);
    }
    ASSERT_FALSE(NQP_ResponderRecords().empty());
    // Without this flag the loop would pass even if no record bore the dialog's name.
    bool sawDialog = false;
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        if (r.name == "Open File") {
            sawDialog = true;
            EXPECT_EQ(r.title, "Select Graphics folder");
            EXPECT_EQ(r.folder, PathOfFSRef(&desktopFOLD.ref));
        }
    EXPECT_TRUE(sawDialog);
}

TEST_F(SkyMapImport, TheButtonSelectsThePictureWellAndCancelChangesNothing)
{
    Press("colr"); // the colour well chosen: no picture well selected
    LookNow();
    Press("impt");
    Choose("");
    LookNow();
    Run();
    ASSERT_EQ(LOOKS.size(), 2u);
    EXPECT_FALSE(LOOKS[0].pictWellSelected);
    // The button selects the well before the file is chosen, so the selection stays even though
    // the dialog was cancelled.
    EXPECT_TRUE(LOOKS[1].pictWellSelected);
    EXPECT_EQ(LOOKS[1].pictW, 0) << "Cancel imports nothing";
}

TEST_F(SkyMapImport, RefusedFilesAndDrops)
{
    std::vector<uint8_t> truncated = ReadBytes(Saved("whole.png", "PNG"));
    // The first half of a real PNG: it starts as one but its data breaks off.
    truncated.resize(truncated.size() / 2);
    std::vector<uint8_t> huge = Psd(2, 2);
    // A PSD header keeps its height at byte 14 and its width at byte 18, high byte first.
    // 0x000186A0 is 100000, so the file claims 100000 x 100000 while holding the data of a 2 x 2
    // picture.
    for (int i : {14, 18}) {
        huge[size_t(i)] = 0;
        huge[size_t(i) + 1] = 0x01;
        huge[size_t(i) + 2] = 0x86;
        huge[size_t(i) + 3] = 0xA0;
    }
    const std::string truncatedPath = Written("truncated.png", truncated);
    const std::string hugePath = Written("huge.psd", huge);
    const std::string pngAsTif = Written("notes.tif", {'n', 'o', 't', 'e', 's'});
    // One pixel too narrow but more than tall enough, which shows that each side has to reach 200.
    const std::string small = Saved("small.png", "PNG", 199, 400);
    const std::string good = Saved("good.png", "PNG");

    // Through the dialog: the file it would not list counts as Cancel.
    Press("impt");
    Choose(pngAsTif);
    Press("impt");
    Choose(truncatedPath);
    Press("ok  "); // "Failed to read the image file."
    Press("impt");
    Choose(hugePath);
    Press("ok  ");
    LookNow();
    // Through drops.
    DropFile(pngAsTif);
    DropFile(truncatedPath);
    Press("ok  "); // damaged or incomplete
    DropFile(hugePath);
    Press("ok  "); // could not read it as a picture
    DropFile(small);
    Press("ok  "); // smaller than the minimum size
    // These three are refused while still over the well, without an alert, so no press of OK is
    // queued for them.
    Drop({NQP_URIOfLocalFile(good), NQP_URIOfLocalFile(good)});
    Drop({"http://example.com/good.png"});
    Drop({NQP_URIOfLocalFile(good)}, false, true);
    LookNow();
    Run();
    // The truncated and the huge file, through the button. The .tif ended its dialog as Cancel and
    // raised no alert.
    EXPECT_EQ(DialogsSaying("Failed to read the image file."), 2);
    EXPECT_EQ(DialogsSaying("could not be imported: the file is damaged or incomplete."), 1);
    EXPECT_EQ(DialogsSaying("could not be imported: the editor could not read it as a picture."), 1);
    EXPECT_EQ(DialogsSaying("This image is smaller than the minimum size of 200 x 200."), 1);
    EXPECT_EQ(DialogsSaying("(199 x 400)"), 1);
    ASSERT_EQ(ACCEPTED.size(), 7u);
    EXPECT_FALSE(ACCEPTED[0]) << ".tif holding no image";
    EXPECT_FALSE(ACCEPTED[4]) << "two files";
    EXPECT_FALSE(ACCEPTED[5]) << "not a local file";
    EXPECT_FALSE(ACCEPTED[6]) << "the editor's own drag";
    // The looks taken while each refused drag was over the well.
    const size_t over[] = {1, 5, 6, 7};
    for (size_t i : over)
        EXPECT_FALSE(LOOKS[i].highlighted) << "drag " << i;
    EXPECT_EQ(LOOKS.back().pictW, 0) << "nothing was imported";
}

// Without the module that reads PDF pages and Mac pictures, such a picture
// is refused as one the editor cannot read, by the button and by a drop, and
// the well keeps what it held.
TEST_F(SkyMapImport, WithoutTheReadersModuleAPdfOrMacPictureIsRefused)
{
    const std::string pdf = Written("a.pdf", Pdf(200, 200)), pict = Written("a.pict", Pict());
    // Set before the editor runs and reset straight after it, ahead of the assertions that could
    // leave the test early; otherwise later tests would run without the readers.
    NQP_TestSetPictureReadersFolder(Path("nowhere").c_str());
    for (const std::string& f : {pdf, pict}) {
        Press("impt");
        Choose(f);
        Press("ok  ");
        DropFile(f);
        Press("ok  ");
    }
    LookNow();
    Run();
    NQP_TestSetPictureReadersFolder(nullptr);
    EXPECT_EQ(DialogsSaying("Failed to read the image file."), 2);
    EXPECT_EQ(DialogsSaying("could not be imported: the editor could not read it as a picture."), 2);
    ASSERT_FALSE(LOOKS.empty());
    EXPECT_EQ(LOOKS.back().pictW, 0) << "nothing was imported";
}

TEST_F(SkyMapImport, ADropOnTheAlphaWellChangesOnlyTheAlpha)
{
    // The two pictures differ in size, so one landing in the wrong well would show in the widths
    // checked below.
    const std::string pict = Saved("p.png", "PNG", 300, 240);
    const std::string alpha = Saved("a.png", "PNG", 320, 200);
    Press("impt");
    Choose(pict);
    LookNow(); // the picture well selected, showing the picture
    DropFile(alpha, true);
    LookNow();
    Run();
    ASSERT_EQ(LOOKS.size(), 3u);
    const Look& before = LOOKS[0];
    // LOOKS[1] was taken by the drop step with the drag still over the alpha well; the result is
    // in the third look.
    const Look& after = LOOKS[2];
    EXPECT_TRUE(after.pictWellSelected);
    EXPECT_EQ(after.pictW, 300);
    EXPECT_EQ(after.alphaW, 320);
    EXPECT_EQ(after.pictHandle, before.pictHandle) << "the picture stays";
    EXPECT_EQ(after.bigWell, before.bigWell) << "the big well shows the selected well's picture";
}

TEST_F(SkyMapImport, TheDragOutFunctionsCarryTheSpacesFile)
{
    NQPWindow* w = NQP_NewWindow(40, 40, 200, 100, 32, 0);
    WindowRef window = EngineWindow(w);
    // Two squares of 32 x 32, given as top, left, bottom, right. The spaces are numbered from 1,
    // and the second gets no file.
    const Rect spaces[2] = {{10, 10, 42, 42}, {10, 60, 42, 92}};
    ASSERT_EQ(InitSpaces(window, spaces, 2), noErr);
    const std::string file = Saved("space file.png", "PNG", 4, 4);
    const FSRef ref = FSRefOfPath(file.c_str());
    ASSERT_EQ(SetSpaceIndex(window, 1, &ref, nullptr), noErr);

    OpaqueDragRef drag;
    EXPECT_EQ(AddPromiseHFSFlavor(&drag, window, 1), noErr);
    ASSERT_EQ(drag.uris.size(), 1u);
    std::string back;
    // The file name contains a space, so the path must survive being turned into a URI and back.
    ASSERT_TRUE(NQP_LocalFileOfURI(drag.uris[0], &back));
    EXPECT_EQ(back, file);
    EXPECT_NE(AddPromiseHFSFlavor(&drag, window, 2), noErr) << "an empty space";

    FSRef dummy;
    ASSERT_EQ(GetDragDummyFile(window, 1, &dummy), noErr);
    EXPECT_EQ(PathOfFSRef(&dummy), tempFOLD + "/space file.png");
    EXPECT_EQ(fs::file_size(PathOfFSRef(&dummy)), 0u);
    fs::remove(PathOfFSRef(&dummy));

    RgnHandle region = GetDragRegion(window, 1);
    ASSERT_NE(region, nullptr);
    // Both points lie in the first space: 10, 10 is its corner and 20, 20 is well inside, so a
    // filled region would hold both.
    EXPECT_TRUE(PtInRgn(Point{10, 10}, region));
    EXPECT_FALSE(PtInRgn(Point{20, 20}, region)) << "an outline";
    DisposeRgn(region);

    EXPECT_EQ(CreateAETarget(FourCC("MACS"), nullptr), -600);
    EXPECT_EQ(MySendDataProc(0, nullptr, 0, &drag), noErr);
    EXPECT_NE(DoWindowContentDrag(window, 1), noErr) << "no window system to drop on";
    InitSpaces(window, nullptr, 0);
    NQP_DisposeWindow(w);
}

} // namespace editortest
