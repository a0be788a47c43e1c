// The progress window, the scale-image sheet, nib windows and screenshots.
#include "DialogTestEnv.h"

#include <QImage>

#include <filesystem>

#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_ProgramUtils.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "NQ_FileDialogs.h"

namespace {

// Covers the windows that come from the engine's nib, the progress window, the scale-image sheet
// and the file dialogs, and saves pictures of the standard dialogs. Modal calls follow one
// pattern: queue the answers, make the call, then check its result, the record from Last() and any
// files or rectangles it changed. The progress window is different, as it stays open between calls
// and is reached through the globals progressDLOG, progressBAR and progressFIELD. Tests that write
// files for the file dialogs clear their own folder first and remove it at the end.
TEST_F(DialogTest, EngineNibHasItsWindowsAndControls)
{
    ASSERT_NE(NQEngineNIB, nullptr);
    struct Need
    {
        const char* window;
        std::vector<OSType> commands;
    };
    for (const Need& n : {Need{"Password", {FourCC("pass"), FourCC("text"), FourCC("ok  "), FourCC("not!")}},
                          Need{"Password Wrong", {FourCC("text"), FourCC("ok  ")}},
                          Need{"Progress", {FourCC("icon"), FourCC("txt1"), FourCC("prog")}},
                          Need{"Scale Image", {FourCC("ok  "), FourCC("not!")}}}) {
        // Each call makes a new window that belongs to the caller, hence the DisposeWindow for
        // every one obtained.
        WindowRef w = GetNibWindow(NQEngineNIB, n.window);
        ASSERT_NE(w, nullptr) << n.window;
        for (OSType c : n.commands)
            EXPECT_NE(GetControlByCommand(w, c), nullptr) << n.window;
        DisposeWindow(w);
    }
    WindowRef scale = GetNibWindow(NQEngineNIB, "Scale Image");
    // This control is looked up by signature and number, not by command as in the loop above.
    EXPECT_NE(GetControlBySignature(scale, FourCC("text"), 0), nullptr);
    ControlRef method = GetControlBySignature(scale, FourCC("mthd"), 0);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(GetControlMaximum(method), 3);
    DisposeWindow(scale);
    EXPECT_EQ(GetNibWindow(NQEngineNIB, "No Such Window"), nullptr);
    EXPECT_EQ(GetNibWindow(nullptr, "Password"), nullptr);
    IBNibRef nib = nullptr;
    // A failed call must also leave the reference null, so a caller can test either one.
    EXPECT_NE(CreateNibReference("../NQ Engine", &nib), noErr);
    EXPECT_EQ(nib, nullptr);
}

TEST_F(DialogTest, ProgressWindowOpensOnceAndStepsByOne)
{
    // Measured instead of assumed to be zero, since only the change matters: opening adds one port
    // and closing has to take it off again.
    const SInt16 ports = PortStackSize();
    // Updating or closing with no window open does nothing, so callers need not check first.
    UpdateProgressDialog("nothing open", 1);
    CloseProgressDialog();
    EXPECT_FALSE(ProgressDialogVisible());

    OpenProgressDialog("Resizing", 0, "Piece 1");
    ASSERT_TRUE(ProgressDialogVisible());
    EXPECT_EQ(PortStackSize(), ports + 1);
    EXPECT_EQ(NQP_WindowTitle(PlatformWindow(progressDLOG)), "Resizing");
    SetControlValues(progressBAR, 0, 0, 10);
    UpdateProgressDialog("Piece 2", 5);
    // The 5 passed above is not an amount: any step moves the bar by one, here from 0 to 1.
    EXPECT_EQ(GetControlValue(progressBAR), 1);
    EXPECT_FALSE(NQP_IsIndeterminate(PlatformControl(progressBAR)));
    ParamText_(PStr("Forest"), PStr(""), PStr(""), PStr(""));
    // A step of 0 changes the text and leaves the bar where it was.
    UpdateProgressDialog("Stripping \"^0\"", 0);
    EXPECT_EQ(NQP_ControlText(PlatformControl(progressFIELD)), "Stripping \"Forest\"");
    EXPECT_EQ(GetControlValue(progressBAR), 1);

    WindowRef first = progressDLOG;
    // A second open reuses the window. The new title is ignored, the message is replaced and the
    // bar goes back to indeterminate.
    OpenProgressDialog("Other title", 0, "Again");
    EXPECT_EQ(progressDLOG, first);
    EXPECT_EQ(NQP_WindowTitle(PlatformWindow(progressDLOG)), "Resizing");
    EXPECT_EQ(NQP_ControlText(PlatformControl(progressFIELD)), "Again");
    EXPECT_TRUE(NQP_IsIndeterminate(PlatformControl(progressBAR)));

    // One close is enough after two opens, as they are not counted.
    CloseProgressDialog();
    EXPECT_FALSE(ProgressDialogVisible());
    EXPECT_EQ(PortStackSize(), ports);
    ParamText_(PStr(""), PStr(""), PStr(""), PStr(""));
}

struct ScaleCase
{
    const char* name;
    short w, h;
    const char* choice; // radio title, or null to cancel
    short expectW, expectH;
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScaleTest : public DialogTest, public ::testing::WithParamInterface<ScaleCase>
{
};

TEST_P(ScaleTest, Examples)
{
    const ScaleCase& c = GetParam();
    // Starts away from 0, 0 so that the checks below can tell a rectangle that kept its corner
    // from one that was moved.
    Rect image{10, 20, short(10 + c.h), short(20 + c.w)};
    Rect target{0, 0, 480, 640};
    if (c.choice) {
        // Choosing a method does not end the dialog; OK has to follow it.
        PressTitled(c.choice);
        Press(FourCC("ok  "));
    } else {
        Press(FourCC("not!"));
    }
    // The image rectangle is changed in place, and only on OK.
    const UInt32 result = ScaleDimensionsDialog("Too big", 0, "", &image, &target, nullptr);
    EXPECT_EQ(result, c.choice ? FourCC("ok  ") : FourCC("not!"));
    EXPECT_EQ(Last().name, "Scale Image");
    EXPECT_EQ(image.right - image.left, c.expectW);
    EXPECT_EQ(image.bottom - image.top, c.expectH);
    // Tests for a title that begins with "Stretch". That method takes over the target's corner
    // along with its size, while the other two, like Cancel, keep the image's own corner.
    if (c.choice && std::string(c.choice).rfind("Stretch", 0) == 0) {
        EXPECT_EQ(image.left, 0);
        EXPECT_EQ(image.top, 0);
    } else {
        EXPECT_EQ(image.left, 20);
        EXPECT_EQ(image.top, 10);
    }
}

// These must match the titles in the nib letter for letter, because the button is found by its
// title.
constexpr const char* kCover = "Scale to cover, keeping the proportions";
constexpr const char* kStretch = "Stretch to the exact size";
constexpr const char* kFit = "Scale to fit inside, keeping the proportions";

// The target is 640 by 480. For an image of 800 by 400 the factors are 0.8 across and 1.2 down:
// covering takes the larger and gives 960 by 480, fitting takes the smaller and gives 640 by 320.
// For 1077 by 900 the width decides, and the exact height of 534.8 ends as 534, so the fraction is
// dropped and not rounded.
INSTANTIATE_TEST_SUITE_P(Examples, ScaleTest,
                         ::testing::Values(ScaleCase{"coverRaisedToTargetWidth", 1077, 900, kCover, 640, 534},
                                           ScaleCase{"cover", 800, 400, kCover, 960, 480},
                                           ScaleCase{"fit", 800, 400, kFit, 640, 320},
                                           ScaleCase{"stretch", 800, 400, kStretch, 640, 480},
                                           ScaleCase{"cancel", 800, 400, nullptr, 800, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, ScaleOfAnEmptyImageAsksNothing)
{
    // No width, no height and a negative height, in that order.
    for (Rect image : {Rect{0, 0, 100, 0}, Rect{0, 0, 0, 100}, Rect{0, 0, -5, 100}}) {
        Rect target{0, 0, 480, 640};
        const Rect before = image;
        EXPECT_EQ(ScaleDimensionsDialog("x", 0, "", &image, &target, nullptr), FourCC("not!"));
        EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0);
    }
    // No answer was queued and no window may have been recorded: the call has to return before it
    // opens anything.
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

// The four standard windows as pictures, for a person to look at.
TEST_F(DialogTest, Screenshots)
{
    const std::string dir = std::filesystem::current_path().string() + "/dialog-screenshots";
    std::filesystem::create_directories(dir);
    struct Shot
    {
        const char* file;
        int w, h;
        void (*open)();
    };
    const Shot shots[] = {
        {"alert.png", 360, 120, [] { AlertDialog("The levels file was saved.", "Levels: 12", "OK"); }},
        {"error.png", 400, 160, [] { ErrorDialog("fopen() failed.", "-43", 0, 0); }},
        {"confirm.png", 360, 120, [] { ConfirmDialog("Delete the selected pieces?", 0); }},
        {"input.png", 300, 120,
         [] {
             std::string name = "Level 1";
             InputDialog("Name of the new level:", &name);
         }},
    };
    for (const Shot& s : shots) {
        const std::string path = dir + "/" + s.file;
        // Otherwise a picture left by an earlier run could pass for a new one.
        std::filesystem::remove(path);
        // Queued ahead of Escape, so the picture is taken while the window is still open.
        Grab(path);
        // Ends all four: it cancels the confirm and input dialogs and clicks the only button of
        // the other two.
        Escape();
        s.open();
        QImage img(QString::fromStdString(path));
        ASSERT_FALSE(img.isNull()) << path;
        EXPECT_EQ(img.width() / img.devicePixelRatio(), s.w) << s.file;
        EXPECT_EQ(img.height() / img.devicePixelRatio(), s.h) << s.file;
    }
}

} // namespace

namespace {

// Queues the path the next file dialog will receive; an empty one stands for Cancel.
void Choose(const std::string& path)
{
    NQPResponse r;
    r.kind = kNQPRespondChoose;
    r.text = path;
    NQP_ResponderQueue(r);
}

// The open dialog offers the files whose kind, by content and then by name,
// is one of its types; a file it hides cannot be chosen (Cancel).
TEST_F(DialogTest, OpenFileDialogOffersOnlyItsTypes)
{
    const std::filesystem::path dir = std::filesystem::current_path() / "dialog-types";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "picture.png").string()), "PNG"));
    // PNG data under a JPEG name, to set the content against the name.
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "png inside.jpg").string()), "PNG"));
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "photo.jpg").string()), "JPEG"));
    {
        FILE* f = std::fopen((dir / "sky.tga").c_str(), "wb"); // no signature: by its name
        std::fputs("tga", f);
        std::fclose(f);
        f = std::fopen((dir / "notes.png").c_str(), "wb"); // a PNG by name only: by its name
        std::fputs("text", f);
        std::fclose(f);
    }
    struct Case
    {
        const char* file;
        std::vector<OSType> types;
        // 1 when the file was offered and opened, 2 when it was hidden and the dialog ended as
        // cancelled.
        SInt16 result;
    };
    // A file with a known signature goes by its content, so "png inside.jpg" is hidden from a
    // dialog for JPEG. "sky.tga" and "notes.png" hold plain text and fall back on their names.
    // Both '****' and an empty list let any file through.
    const Case cases[] = {
        {"picture.png", {FourCC("PNGf")}, 1},    {"picture.png", {FourCC("JPEG")}, 2},
        {"png inside.jpg", {FourCC("JPEG")}, 2}, // the content decides
        {"png inside.jpg", {FourCC("PNGf")}, 1}, {"photo.jpg", {FourCC("PNGf"), FourCC("JPEG")}, 1},
        {"sky.tga", {FourCC("TPIC")}, 1},        {"sky.tga", {FourCC("PNGf")}, 2},
        {"notes.png", {FourCC("PNGf")}, 1},      {"notes.png", {FourCC("TEXT")}, 2},
        {"notes.png", {FourCC("****")}, 1},      {"notes.png", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.types.size()) + " types");
        FileClass file;
        Choose((dir / c.file).string());
        // A copy that can be written to, because the call takes a char pointer that is not const.
        std::vector<OSType> types = c.types;
        // The types go in as the raw memory of the array with their count in a char. An empty list
        // becomes a null pointer with a count of 0.
        EXPECT_EQ(GetOpenFile(types.empty() ? nullptr : reinterpret_cast<char*>(types.data()),
                              char(types.size()), &file, 0, 0),
                  c.result);
        EXPECT_EQ(Last().name, "Open File");
        if (c.result == 1) CloseFile(&file);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(DialogTest, FileDialogsMakeAndOpenTheChosenFile)
{
    const std::string dir = std::filesystem::current_path().string() + "/dialog-files";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/Levels.txt";

    FileClass file;
    Choose("");
    // The dialogs in this test return 2 for Cancel, 1 for a chosen file, 3 when a new file cannot
    // be made and 0 when an existing one cannot be opened.
    EXPECT_EQ(GetNewFile(FourCC("TEXT"), FourCC("ogle"), &file, "Save as:", "Levels.txt", 0), 2);
    Choose(path);
    EXPECT_EQ(GetNewFile(FourCC("TEXT"), FourCC("ogle"), &file, "Save as:", "Levels.txt", 0), 1);
    EXPECT_TRUE(file.isOpen);
    EXPECT_TRUE(std::filesystem::exists(path));
    // The same FileClass serves the whole test, so it is closed before each further use.
    CloseFile(&file);
    // An existing file is kept unless replacing was asked for.
    {
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("keep", f);
        std::fclose(f);
    }
    Choose(path);
    EXPECT_EQ(GetNewFile(FourCC("TEXT"), FourCC("ogle"), &file, "Save as:", "Levels.txt", 0), 1);
    // The result is 1 although nothing was opened, so a caller has to look at isOpen before
    // writing.
    EXPECT_FALSE(file.isOpen);
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
    Choose(dir + "/missing/Levels.txt");
    // The folder does not exist, and the call does not create it.
    EXPECT_EQ(GetNewFile(FourCC("TEXT"), FourCC("ogle"), &file, "Save as:", "x", 1), 3);

    Choose(path);
    EXPECT_EQ(GetOpenFile(nullptr, 0, &file, 0, 0), 1);
    EXPECT_TRUE(file.isOpen);
    CloseFile(&file);
    Choose(dir + "/gone.txt");
    // Queued after the path, because the alert appears only once the open has failed.
    Return(); // the alert
    EXPECT_EQ(GetOpenFile(nullptr, 0, &file, 0, 0), 0);
    // The message gives the file's name without its folder.
    EXPECT_EQ(
        Last().texts.at(0),
        "The file \"gone.txt\" cannot be opened.  It may be locked, have the wrong permissions, or have no "
        "resource fork.");
    Choose("");
    EXPECT_EQ(GetOpenFile(nullptr, 0, &file, 0, 0), 2);

    FSRef ref = FSRefOfPath(path.c_str());
    Return();
    CheckFilePath(&ref);
    EXPECT_EQ(Last().texts.at(0), path);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// Outside the test because the callback below is a lambda without captures and could not reach a
// local.
NQPWindow* sheetParent = nullptr;

TEST_F(DialogTest, ScaleSheetIsCentredOnItsParent)
{
    sheetParent = NQP_NewWindow(40, 50, 700, 500, 32, 0);
    NQP_ShowWindow(sheetParent);
    Rect image{0, 0, 400, 800}, target{0, 0, 480, 640};
    Call([](NQPWindow* w) {
        // Runs while the sheet is open, since its bounds cannot be read after the dialog has
        // closed. The centres are compared with a tolerance of 4.
        const NQPRect c = NQP_GetWindowContentBounds(w), p = NQP_GetWindowContentBounds(sheetParent);
        EXPECT_NEAR((c.left + c.right) / 2, (p.left + p.right) / 2, 4);
        EXPECT_NEAR((c.top + c.bottom) / 2, (p.top + p.bottom) / 2, 4);
    });
    Press(FourCC("not!"));
    EXPECT_EQ(ScaleDimensionsDialog("Big", 0, "", &image, &target, EngineWindow(sheetParent)),
              FourCC("not!"));
    // Passing a parent is what makes the dialog a sheet.
    EXPECT_TRUE(Last().sheet);
    // The parent belongs to the test and is disposed only after the sheet on it has closed.
    NQP_DisposeWindow(sheetParent);
}

} // namespace
