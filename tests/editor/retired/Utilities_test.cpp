// The window, dialog, string, volume, drop-space and file-manager utilities
// of the layout-window design: each one's observable effect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "FinderStuff.h"
#include "MainProgram.h"
#include "NQ_Files.h"
#include "NQ_OSXFrameworks.h"
#include "NQP_AppleEvents.h"
#include "NQP_ScrollBar.h"
#include "ScrollBars.h"
#include "Spaces.h"
#include "StringLib.h"
#include "editor/LevelWindowKit.h"
#include "MainUtilities.h"

namespace {
using namespace editortest;
namespace fs = std::filesystem;

// An answer that finds its button by the title shown, not by command, so it fits alerts and
// dialogs alike.
NQPResponse Press(const char* title)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.text = title;
    return r;
}

// An answer that types into the field with this command. It leaves the dialog open, so a press has
// to be queued after it.
NQPResponse SetField(OSType command, const char* text)
{
    NQPResponse r;
    r.kind = kNQPRespondSetText;
    r.command = command;
    r.text = text;
    return r;
}

std::string PString(const unsigned char* s)
{
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Looks for the text inside each recorded string, so a case can name part of a longer message.
bool RecordSays(const NQPDialogRecord& record, const std::string& text)
{
    for (const std::string& t : record.texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
}

// A scratch folder under the test home, removed when the case ends.
struct Scratch
{
    std::string dir;
    Scratch()
    {
        // The path is fixed, so two of these alive at once would share one folder and the second
        // would empty it. Clearing it first also removes what a killed run left behind.
        dir = LevelWindowEnvironment::Home().root + "/scratch";
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch()
    {
        // The form with an error code does not throw on a file error, which in a destructor would
        // end the program.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Writes the file and returns its full path, ready for FSRefOfPath or a file URL.
    std::string Make(const std::string& name, const std::string& bytes = "x") const
    {
        WriteFile(dir + "/" + name, bytes);
        return dir + "/" + name;
    }
};

// ---- the table -----------------------------------------------------------------------

struct Case
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // A free function with its own assertions. A fatal one returns from that function only, which
    // here ends the case.
    std::function<void()> run;
};

void WindowPositionOfALevelWindow()
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    const Point p = GetWindowPosition(w);
    EXPECT_EQ(p.h, 58);
    EXPECT_EQ(p.v, 58);
}

void SelectingAWindowBehindMakesItActiveAndCurrent()
{
    // The window opened last is in front, so the first one is behind when it is selected.
    WindowRef back = OpenLevelWindow("Garden Path");
    WindowRef front = OpenLevelWindow("Garden Shed");
    ASSERT_TRUE(back && front);
    ASSERT_EQ(NQP_ActiveWindow(), PlatformWindow(front));
    SelectApplWindow(back);
    EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(back));
    EXPECT_EQ(activeWIND, back);
    // The current editor lives inside the window's record, so this pointer is good only as long as
    // that window is open.
    EXPECT_EQ(levelEDIT, &RecordOfWindow(back)->windEditor);
    // Activating the window directly must move the current window along too, not just
    // SelectApplWindow.
    ActivateWindow(front);
    EXPECT_EQ(activeWIND, front);
    EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(front));
}

void ScrollBarsAlongTheEdgesReplaceTheOldOnes()
{
    NQPWindow* w = NQP_NewWindow(40, 40, 640, 448, 16, 0);
    WindowRef window = EngineWindow(w);
    // Null means there is no old bar to replace on the first call.
    ScrollBarRef horz = nullptr, vert = nullptr;
    NewScrollBar_Horz(window, &horz);
    ASSERT_NE(horz, nullptr);
    const NQPRect h = NQP_ScrollBarBounds(horz);
    EXPECT_EQ(h.bottom, 448);
    EXPECT_EQ(h.bottom - h.top, 16);
    EXPECT_EQ(h.left, 0);
    EXPECT_TRUE(NQP_ScrollBarHorizontal(horz));
    EXPECT_TRUE(NQP_ScrollBarShown(horz));

    // Gives the first bar a state that a new one does not have, so that reusing the old bar would
    // show as a value of 5.
    NQP_SetScrollBarRange(horz, 0, 10);
    NQP_SetScrollBarValue(horz, 5);
    // The reference is both input and result: the bar it names is removed and the new one is
    // stored in its place. Copies of the old reference are dead after this.
    NewScrollBar_Horz(window, &horz);
    ASSERT_TRUE(NQP_IsScrollBar(horz));
    EXPECT_EQ(NQP_ScrollBarValue(horz), 0) << "a new bar";
    NQPScrollBar* onWindow[4] = {};
    ASSERT_EQ(NQP_WindowScrollBars(w, onWindow, 4), 1) << "the old bar is gone";
    EXPECT_EQ(onWindow[0], horz);

    NewScrollBar_Vert(window, &vert);
    const NQPRect v = NQP_ScrollBarBounds(vert);
    EXPECT_EQ(v.right, 640);
    EXPECT_EQ(v.right - v.left, 16);
    EXPECT_FALSE(NQP_ScrollBarHorizontal(vert));
    // The vertical bar is 16 wide and ends at 640, so it starts at 624, and the horizontal bar
    // must end there or before.
    EXPECT_LE(h.right, v.left) << "the bars leave the corner to each other";
    // With no array and room for 0 the call still gives the full count.
    EXPECT_EQ(NQP_WindowScrollBars(w, nullptr, 0), 2);

    // The bars are disposed while their window still exists, and the window goes last.
    NQP_DisposeScrollBar(horz);
    NQP_DisposeScrollBar(vert);
    NQP_DisposeWindow(w);
}

void DigitDialogGivesTheNumberTyped()
{
    // Starts at a number other than the one typed, so 42 can only have come from the field.
    SInt32 n = 7;
    NQP_ResponderQueue(SetField(FourCC("fld1"), "42"));
    NQP_ResponderQueue(Press("OK"));
    EXPECT_EQ(DigitDialog(&n), FourCC("ok  "));
    EXPECT_EQ(n, 42);
    ASSERT_FALSE(NQP_ResponderRecords().empty());
    EXPECT_TRUE(RecordSays(NQP_ResponderRecords().back(), "Enter a number:"));

    // Another number is typed before Cancel, to show that the field's text is dropped and not
    // merely left unchanged.
    NQP_ResponderQueue(SetField(FourCC("fld1"), "9"));
    NQP_ResponderQueue(Press("Cancel"));
    EXPECT_EQ(DigitDialog(&n), FourCC("not!"));
    EXPECT_EQ(n, 42) << "Cancel keeps the number";
}

void AlignPointDialogGivesThePointTyped()
{
    // Both numbers differ from those typed. The first field is the horizontal part and the second
    // the vertical, and a minus sign is accepted.
    Point p{3, 4};
    NQP_ResponderQueue(SetField(FourCC("fld1"), "-12"));
    NQP_ResponderQueue(SetField(FourCC("fld2"), "30"));
    NQP_ResponderQueue(Press("OK"));
    EXPECT_EQ(AlignPointDialog(&p), FourCC("ok  "));
    EXPECT_EQ(p.h, -12);
    EXPECT_EQ(p.v, 30);
    EXPECT_TRUE(RecordSays(NQP_ResponderRecords().back(), "Alignment Point:"));
    NQP_ResponderQueue(Press("Cancel"));
    EXPECT_EQ(AlignPointDialog(&p), FourCC("not!"));
    EXPECT_EQ(p.h, -12);
}

void AlignmentEnumsDialogGivesTheNamesTyped()
{
    Str255 names[8];
    // Every name gets the same old text, so that a field written to the wrong place would show.
    for (auto& n : names)
        CopyCString("old", n);
    // Fields count from 1 and names from 0: fld3 is names[2]. The names of untouched fields come
    // back as they were.
    NQP_ResponderQueue(SetField(FourCC("fld3"), "Top"));
    NQP_ResponderQueue(Press("Save"));
    EXPECT_EQ(AlignmentEnumsDialog(names), FourCC("ok  "));
    EXPECT_EQ(PString(names[2]), "Top");
    EXPECT_EQ(PString(names[7]), "old");
    EXPECT_TRUE(RecordSays(NQP_ResponderRecords().back(), "Set alignment enums:"));
    NQP_ResponderQueue(Press("Cancel"));
    // Null is accepted here as a list without starting names, and Cancel has nothing to write
    // back.
    EXPECT_EQ(AlignmentEnumsDialog(nullptr), FourCC("not!"));
}

void OneAlertPerMountedVolume()
{
    int mounts = 0;
    // Linux lists one mount on each line here, which gives the expected number without using the
    // function under test.
    std::ifstream in("/proc/self/mounts");
    for (std::string line; std::getline(in, line);)
        ++mounts;
    ASSERT_GT(mounts, 0);
    // Each alert waits for its own answer, so as many presses are queued as there are mounts.
    for (int i = 0; i < mounts; ++i)
        NQP_ResponderQueue(Press("OK"));
    // Records of earlier dialogs may be in the list, so only those from this index on are looked
    // at.
    const size_t before = NQP_ResponderRecords().size();
    GetMountedVolumes();
    int alerts = 0;
    bool root = false;
    for (size_t i = before; i < NQP_ResponderRecords().size(); ++i) {
        const NQPDialogRecord& r = NQP_ResponderRecords()[i];
        if (!RecordSays(r, "GetMountedVolumes()")) continue;
        ++alerts;
        root = root || RecordSays(r, "\"/\"");
    }
    EXPECT_EQ(alerts, mounts);
    EXPECT_TRUE(root) << "\"/\" is among them";
    std::string point;
    // Volumes count from 1, so both 0 and one past the last give -35, the error for no such
    // volume.
    EXPECT_EQ(GetIndVolume(SInt16(mounts + 1), &point), -35);
    EXPECT_EQ(GetIndVolume(0, &point), -35);
}

void StringsStopAt255Characters()
{
    Str255 a, b;
    // 200 + 200 is 400, but the length byte holds at most 255. The first string stays whole and 55
    // characters of the second fit, at 201 to 255.
    a[0] = b[0] = 200;
    std::memset(a + 1, 'a', 200);
    std::memset(b + 1, 'b', 200);
    pstrcat(a, b);
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[200], 'a');
    EXPECT_EQ(a[201], 'b');
    EXPECT_EQ(a[255], 'b');
    newline(a);
    EXPECT_EQ(a[0], 255) << "no room for the line break";

    Str255 c;
    // A null entry in the list is passed over and does not end it.
    concat(c, {PStr("ab"), nullptr, PStr("cd")});
    newline(c);
    EXPECT_EQ(PString(c), "abcd\r");
    // The source must be read before the result is overwritten: five characters taken twice give
    // ten.
    concat(c, {c, c}); // a list naming the result itself
    EXPECT_EQ(PString(c), "abcd\rabcd\r");
    pstrcpy(a, c);
    EXPECT_EQ(PString(a), PString(c));
}

void NoFileManagerAnswers()
{
    Scratch scratch;
    const std::string path = scratch.Make("Picture.png");
    fs::create_directories(scratch.dir + "/Dest");
    const FSRef file = FSRefOfPath(path.c_str());
    const FSRef dest = FSRefOfPath((scratch.dir + "/Dest").c_str());

    EXPECT_FALSE(FinderIsRunning());
    EXPECT_FALSE(HaveScriptableFinder());
    // -600 is the error for a process that is not running. The calls below give it as well and
    // must have no other effect.
    EXPECT_EQ(InitFinderAE(), -600);
    IconSuite suite;
    // A suite that already holds a member shows that the failed call neither clears nor adds to
    // it.
    suite.members.emplace_back(FourCC("ics#"), std::string(64, 'k'));
    EXPECT_EQ(GetIconSuiteFromFinder(&file, &suite), -600);
    ASSERT_EQ(suite.members.size(), 1u) << "the suite is left as it was";

    const std::string uri = "file://" + path + "\r\n";
    // The last argument is tried both ways. Either way the file stays where it is and the
    // destination stays empty.
    EXPECT_EQ(HandleDragCloneMove(uri.c_str(), &dest, 0), -600);
    EXPECT_EQ(HandleDragCloneMove(uri.c_str(), &dest, 1), -600);
    EXPECT_TRUE(fs::exists(path)) << "nothing moved";
    EXPECT_TRUE(fs::is_empty(scratch.dir + "/Dest")) << "nothing copied";
}

void TheSetterFillsASpaceWhenAPassTakesIt()
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    Scratch scratch;
    const std::string path = scratch.Make("Sky.png");
    const FSRef file = FSRefOfPath(path.c_str());
    // Top, left, bottom, right: two squares of 64 side by side. Spaces are numbered from 1 in this
    // order.
    const Rect rects[2] = {{10, 10, 74, 74}, {10, 100, 74, 164}};
    ASSERT_EQ(InitSpaces(w, rects, 2), noErr);
    Passes(10); // the new window's own events first

    // This only queues an event. The space is filled when a later pass of the event loop handles
    // it, which the next check relies on.
    ASSERT_EQ(SendSetterToSelf(w, 2, &file), noErr);
    FSRef held{};
    EXPECT_EQ(GetSpaceSpec(w, 2, &held), fnfErr) << "not before the pass";
    // The pass that takes the setter's event: events queued ahead of it
    // (the window's own) take passes of their own.
    for (int i = 0; i < 600 && GetSpaceSpec(w, 2, &held) != noErr; ++i)
        Passes(1);
    ASSERT_EQ(GetSpaceSpec(w, 2, &held), noErr);
    EXPECT_STREQ(held.path, file.path);
    // The event fills only the space it names; the other one still exists but is empty, which is a
    // different error from a space that does not exist.
    EXPECT_EQ(GetSpaceSpec(w, 1, &held), fnfErr);
    IconSuite icons;
    EXPECT_EQ(GetSpaceIconSuite(w, 2, &icons), -192) << "no icon without the file manager";

    // Points give the vertical part first: 40 lies in 10 to 74 and 120 in 100 to 164, so this is
    // space 2. The left edge belongs to a space, the right one does not.
    EXPECT_EQ(WhichSpace(w, Point{40, 120}), 2);
    EXPECT_EQ(WhichSpace(w, Point{40, 20}), 1);
    EXPECT_EQ(WhichSpace(w, Point{40, 164}), 0) << "right edge is outside";
    EXPECT_EQ(WhichSpace(w, Point{200, 200}), 0);
    Rect r;
    ASSERT_EQ(GetSpaceRect(w, 2, &r), noErr);
    EXPECT_EQ(r.left, 100);
    // Only two spaces were set up, so 3 is refused both when asking and when sending.
    EXPECT_EQ(GetSpaceRect(w, 3, &r), kNoSuchSpaceErr);
    EXPECT_EQ(SendSetterToSelf(w, 3, &file), kNoSuchSpaceErr);

    // A window closed before the pass takes its spaces' events nowhere.
    ASSERT_EQ(SendSetterToSelf(w, 1, &file), noErr);
    // Closed with the event still waiting. After this the window reference serves only as a key to
    // look up, and the spaces must be gone with the window.
    CloseAllLevelWindows();
    Passes(1);
    EXPECT_EQ(GetSpaceSpec(w, 1, &held), kNoSuchSpaceErr);
}

// GoogleTest finds this by its name and argument type and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class Utilities : public ::testing::TestWithParam<Case>
{
  protected:
    // Answers and records left by an earlier case would otherwise be taken by this one's dialogs.
    void SetUp() override { NQP_ResponderClear(); }
    // The cases leave their windows open, also when a fatal check ends them early, so they are
    // closed here.
    void TearDown() override { CloseAllLevelWindows(); }
};

TEST_P(Utilities, Effect)
{
    GetParam().run();
}

// A new case needs a function and a line here. The last argument names each test after its case,
// as in Retired/Utilities.Effect/Strings, where a plain index would stand otherwise.
INSTANTIATE_TEST_SUITE_P(
    Retired, Utilities,
    ::testing::Values(Case{"WindowPosition", WindowPositionOfALevelWindow},
                      Case{"SelectApplWindow", SelectingAWindowBehindMakesItActiveAndCurrent},
                      Case{"ScrollBars", ScrollBarsAlongTheEdgesReplaceTheOldOnes},
                      Case{"DigitDialog", DigitDialogGivesTheNumberTyped},
                      Case{"AlignPointDialog", AlignPointDialogGivesThePointTyped},
                      Case{"AlignmentEnumsDialog", AlignmentEnumsDialogGivesTheNamesTyped},
                      Case{"MountedVolumes", OneAlertPerMountedVolume},
                      Case{"Strings", StringsStopAt255Characters},
                      Case{"NoFileManager", NoFileManagerAnswers},
                      Case{"Spaces", TheSetterFillsASpaceWhenAPassTakesIt}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ---- descriptors ------------------------------------------------------------------------

TEST(FinderDescriptors, DropTextGivesItsFirstLocalFile)
{
    Scratch scratch;
    const std::string spaced = scratch.Make("My Sky.png");
    const std::string other = scratch.Make("b.png");
    // Each row is a drop text with the expected error and path. Comment lines and other schemes
    // are passed over and the first local file wins. An empty host and localhost are local,
    // another host is not. %20 becomes a space, while a cut-off escape (b%2) or a zero byte (%00)
    // makes the text bad. A well-formed path to no file gives fnfErr instead.
    struct Row
    {
        std::string text;
        OSErr err;
        std::string path;
    } rows[] = {
        {"# dragged\r\nfile://" + scratch.dir + "/My%20Sky.png\r\nfile://" + other + "\r\n", noErr, spaced},
        {"file://localhost" + other, noErr, other},
        {"file:" + other + "\n", noErr, other},
        {"https://example.org/a.png\r\nfile://" + other, noErr, other},
        {"file://otherhost" + other, kBadDragFlavorErr, ""},
        {"file://" + scratch.dir + "/b%2", kBadDragFlavorErr, ""},
        {"file://" + scratch.dir + "/b%00.png", kBadDragFlavorErr, ""},
        {"", kBadDragFlavorErr, ""},
        {"file://" + scratch.dir + "/missing.png", fnfErr, ""},
    };
    for (const Row& row : rows) {
        FSRef file{};
        EXPECT_EQ(GetDropFSSpec(row.text.c_str(), &file), row.err) << row.text;
        if (row.err == noErr) {
            // The result has its symbolic links resolved, so the expected path is resolved too; a
            // linked temporary folder would otherwise make equal files differ.
            EXPECT_EQ(std::string(file.path), fs::canonical(row.path).string()) << row.text;
        }
    }
}

TEST(FinderDescriptors, SpecifiersChainTheirItemsInnermostFirst)
{
    Scratch scratch;
    const FSRef file = FSRefOfPath(scratch.Make("a.png").c_str());
    AppleEvent *fileSpec = nullptr, *iconSpec = nullptr, *selection = nullptr;
    ASSERT_EQ(MakeSpecifierForFile(&file, &fileSpec), noErr);
    // Builds "the icon of this file" from the file's specifier. The file's own specifier stays
    // separate and is still disposed by the caller.
    ASSERT_EQ(MakePropertySpecifierForSpecifier(kIconImageProperty, fileSpec, &iconSpec), noErr);
    ASSERT_EQ(MakeSpecifierForSelection(&selection), noErr);

    long count = 0;
    ASSERT_EQ(NQP_AECountItems(iconSpec, &count), 0);
    // Two items: the property asked for comes first, then the file it belongs to.
    ASSERT_EQ(count, 2);
    UInt8 code[4];
    size_t size = 0;
    ASSERT_EQ(NQP_AEGetNthItem(iconSpec, 1, kPropertyItem, code, 4, &size), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code), 4), "iimg");
    // Zero-filled and read with one byte less than its size, so the path always ends in a zero
    // even if the item has none.
    char path[kFSRefPathSize] = {};
    ASSERT_EQ(NQP_AEGetNthItem(iconSpec, 2, kFileItem, path, sizeof path - 1, &size), 0);
    EXPECT_STREQ(path, file.path);
    ASSERT_EQ(NQP_AEGetNthItem(selection, 1, kPropertyItem, code, 4, &size), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code), 4), "sele");

    const FSRef missing = FSRefOfPath((scratch.dir + "/none").c_str());
    // A pointer that is not null to begin with shows that a failure really sets the result to
    // null, so a caller can test it.
    AppleEvent* none = reinterpret_cast<AppleEvent*>(1);
    EXPECT_EQ(MakeSpecifierForFile(&missing, &none), fnfErr);
    EXPECT_EQ(none, nullptr);
    NQP_AEDisposeEvent(fileSpec);
    NQP_AEDisposeEvent(iconSpec);
    NQP_AEDisposeEvent(selection);
}

TEST(FinderDescriptors, IconSuitesTakeMembersOfTheirOwnSize)
{
    // An ICN# is 32 x 32 at one bit, 128 bytes, plus a mask of the same size: 256. An ics8 is 16 x
    // 16 at one byte: 256. An icm# is 16 x 12 bits, 24 bytes, twice: 48. A type that is not an
    // icon gives 0.
    EXPECT_EQ(GetSizeFromIconType(FourCC("ICN#")), 256);
    EXPECT_EQ(GetSizeFromIconType(FourCC("ics8")), 256);
    EXPECT_EQ(GetSizeFromIconType(FourCC("icm#")), 48);
    EXPECT_EQ(GetSizeFromIconType(FourCC("TEXT")), 0);

    AppleEvent* desc = NQP_AECreateEvent(FourCC("aevt"), FourCC("ansr"));
    IconSuite suite;
    // With no icon member at all the result is an error, not an empty suite.
    EXPECT_EQ(BuildIconSuiteFromAEDesc(desc, &suite), kAEDescNotFoundErr);
    // Exactly the sizes that ICN# and ics# call for; a member of another size is refused.
    const std::string big(256, 'i'), small(64, 's');
    NQP_AEAddItem(desc, FourCC("ICN#"), big.data(), big.size());
    // Not an icon type, so it is passed over without an error and the suite gets two members out
    // of three items.
    NQP_AEAddItem(desc, FourCC("TEXT"), "x", 1);
    NQP_AEAddItem(desc, FourCC("ics#"), small.data(), small.size());
    ASSERT_EQ(BuildIconSuiteFromAEDesc(desc, &suite), noErr);
    ASSERT_EQ(suite.members.size(), 2u);
    EXPECT_EQ(suite.members[1].first, FourCC("ics#"));
    // An icl8 is 32 x 32 at one byte, 1024 in all, so 64 bytes are too few. One bad member fails
    // the whole build, though the others fit.
    NQP_AEAddItem(desc, FourCC("icl8"), small.data(), small.size()); // short
    EXPECT_EQ(BuildIconSuiteFromAEDesc(desc, &suite), paramErr);
    EXPECT_EQ(suite.members.size(), 2u) << "left as it was";
    NQP_AEDisposeEvent(desc);
}

TEST(FinderDescriptors, FileListsHoldEveryDroppedFile)
{
    Scratch scratch;
    const std::string a = scratch.Make("a.png"), b = scratch.Make("b.png");
    AppleEvent* list = nullptr;
    ASSERT_EQ(BuildHFSDescList(("file://" + a + "\r\nfile://" + b + "\r\n").c_str(), &list), noErr);
    long count = 0;
    NQP_AECountItems(list, &count);
    EXPECT_EQ(count, 2);
    NQP_AEDisposeEvent(list);
    // Cleared because the disposed list must not be used again, and so that the null check below
    // tells of this call alone.
    list = nullptr;
    // The list is all or nothing: the first file exists, but the second does not, so no list is
    // given.
    EXPECT_EQ(BuildHFSDescList(("file://" + a + "\nfile://" + scratch.dir + "/gone").c_str(), &list), fnfErr);
    EXPECT_EQ(list, nullptr);

    AppleEvent* event = nullptr;
    ASSERT_EQ(MakeAppleEvent(FourCC("core"), FourCC("getd"), &event), noErr);
    UInt32 signature = 0;
    NQP_AEGetTarget(event, &signature, nullptr);
    // A new event is already addressed to the file manager, without the caller setting a target.
    EXPECT_EQ(signature, kFinderSignature);
    // No such program runs here, so sending fails. The event still belongs to the caller, who
    // disposes it below.
    EXPECT_EQ(SendAppleEvent(event, nullptr), -600);
    NQP_AEDisposeEvent(event);
}

TEST(FinderDescriptors, FailOSErrThrowsOnlyForAnError)
{
    EXPECT_NO_THROW(FailOSErr(noErr));
    try {
        FailOSErr(fnfErr);
        // Reached only if the call above returned, which would mean the error was swallowed.
        ADD_FAILURE() << "no failure";
    } catch (const OSErrFailure& f) {
        // The exception carries the error code, so a handler can give it back as a result.
        EXPECT_EQ(f.err, fnfErr);
    }
}

TEST(MainUtilities, FindsTheGameAndAppendsWords)
{
    FSRef app{};
    ASSERT_EQ(FindAppInDesktopDatabase(kGameCreatorCode, &app), noErr);
    // Both sides are compared with links resolved, as the game may be reached through a linked
    // folder.
    EXPECT_EQ(std::string(app.path), fs::canonical(LevelWindowEnvironment::Home().GameApp()).string());
    EXPECT_EQ(FindAppInDesktopDatabase(FourCC("none"), &app), kLSApplicationNotFoundErr);

    Array<Str255> words;
    // The array starts empty and grows by one at the end with each call, so the words keep the
    // order in which they were added.
    AddGuessWord(&words, PStr("stone"));
    AddGuessWord(&words, PStr("moss"));
    ASSERT_EQ(words.Size(), 2u);
    EXPECT_EQ(PString(words[0]), "stone");
    EXPECT_EQ(PString(words[1]), "moss");
}

} // namespace
