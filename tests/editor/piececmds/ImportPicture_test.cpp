// Piece Sets > Tools > Import Picture on the custom set "Garden Bricks" (10 x 3
// pieces of 32 x 32): a picture file chosen in the file dialog becomes the
// set's picture, in the palette and in the set's files; pieces without a draw
// property take one from their pixels; Edit > Undo puts the set back; every
// picture that cannot be the set's is refused in words, the set as it was.
#include <QColor>
#include <QImage>

#include "MenuTable.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "PieceCmdsKit.h"

using namespace piececmdstest;

namespace {

constexpr int kColumns = 10, kRows = 3;

// Each piece of the imported picture filled with a colour of its own, whose
// channels the 5-bit picture keeps whole; piece 1 half white (see-through
// where white), piece 2 all white.
QRgb PieceColour(int k)
{
    return qRgb(8 * (k % 8) + 64, 8 * (k / 8 % 8) + 128, 8 * (k % 5) + 16);
}

QImage Picture(int columns, int rows)
{
    QImage image(columns * 32, rows * 32, QImage::Format_RGB32);
    for (int k = 0; k < columns * rows; ++k)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool white = k == 2 || (k == 1 && x < 16);
                image.setPixel(k % columns * 32 + x, k / columns * 32 + y,
                               white ? qRgb(255, 255, 255) : PieceColour(k));
            }
    return image;
}

// A 24-bit colour as the 1-5-5-5 picture holds it.
UInt16 Five(QRgb c)
{
    return UInt16(((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3));
}

NQPResponse ChooseFile(const std::string& path)
{
    NQPResponse r;
    r.kind = kNQPRespondChoose;
    r.text = path;
    return r;
}

class ImportPicture : public PieceCmds
{
  protected:
    void SetUp() override
    {
        PieceCmds::SetUp();
        folder = LevelWindowEnvironment::Home().root + "/pictures";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        if (editor) editor->changed = 0;
        PieceCmds::TearDown();
    }

    // The level "Uses" open on the set, its palette shown; the set's pieces 0
    // to 9 without a draw property, piece 10 drawn as a window (9).
    void Prepare()
    {
        Level scratch;
        PieceSet* set = ReadSet(kBricks, &scratch);
        ASSERT_NE(set, nullptr);
        for (int k = 0; k < 10; ++k)
            set->piece[UInt32(k)].prop = 0;
        set->piece[10].prop = 9;
        ASSERT_EQ(set->Save(levelsFILE), 0);
        set->Dispose(&scratch);
        set->Release();
        MakeLevel("Uses", BricksLevelSets(), {{kMidground, 10, Brick(0)}});
        ASSERT_NO_FATAL_FAILURE(OpenOn("Uses"));
        // The palette shows the pieces of the current layer undimmed.
        ChooseAndDispatch(MenuOf(MenuCommand::kMidground), ItemOf(MenuCommand::kMidground), 2);
        ASSERT_EQ(editor->layer, kMidground);
    }

    std::string Write(const std::string& name, const QImage& image, const char* format = "PNG")
    {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path), format)) << name;
        return path;
    }
    std::string WriteBytes(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder + "/" + name;
        WriteFile(path, bytes);
        return path;
    }

    // The picture chosen in Import Picture's file dialog, each later answer given.
    static void Import(const std::string& path, const std::vector<NQPResponse>& answers)
    {
        NQP_ResponderClear();
        NQP_ResponderQueue(ChooseFile(path));
        for (const NQPResponse& r : answers)
            NQP_ResponderQueue(r);
        ChooseAndDispatch(MenuOf(MenuCommand::kImportPicture), ItemOf(MenuCommand::kImportPicture), 2);
        EXPECT_EQ(NQP_ResponderPending(), 0) << "answers left: the command asked less than expected";
    }

    // The palette's pixel at the middle of piece k (1-5-5-5), drawn afresh.
    UInt16 PalettePixel(int k)
    {
        Passes(2);
        UpdateWindow(psetWIND, nullptr);
        const int cell = smallEditSIZE;
        return WindowPixel(psetWIND, k % kColumns * cell + cell / 2, k / kColumns * cell + cell / 2) & 0x7FFF;
    }

    // The set's picture file's pixel at the middle of piece k, as 1-5-5-5.
    static UInt16 FilePixel(int k)
    {
        const QImage image(QString::fromStdString(SetFile(kBricks, ".png")));
        if (image.isNull()) return 0xFFFF;
        return Five(image.pixel(k % kColumns * 32 + 16, k / kColumns * 32 + 16));
    }

    static std::vector<SInt16> FileProps()
    {
        Level scratch;
        PieceSet* set = ReadSet(kBricks, &scratch);
        std::vector<SInt16> props;
        if (!set) return props;
        for (SInt16 k = 0; k < set->NumPieces(); ++k)
            props.push_back(set->piece[UInt32(k)].prop);
        set->Dispose(&scratch);
        set->Release();
        return props;
    }

    // The set's files as the Undo must put them back: its draw properties and
    // the pixel at the middle of each piece.
    struct SetFiles
    {
        std::vector<SInt16> props;
        std::vector<UInt16> pixels;
    };
    static SetFiles SetOnDisk()
    {
        SetFiles files{FileProps(), {}};
        for (int k = 0; k < kColumns * kRows; ++k)
            files.pixels.push_back(FilePixel(k));
        return files;
    }
    // The set back at 10 x 3 pieces, in memory and in its picture file's
    // size, its files as `before`, and nothing left to undo.
    void ExpectSetAsBefore(const SetFiles& before)
    {
        ASSERT_NE(Set(), nullptr);
        EXPECT_EQ(Set()->PiecesH(), kColumns);
        EXPECT_EQ(Set()->PiecesV(), kRows);
        const QImage image(QString::fromStdString(SetFile(kBricks, ".png")));
        EXPECT_EQ(image.width(), kColumns * 32);
        EXPECT_EQ(image.height(), kRows * 32);
        EXPECT_EQ(FileProps(), before.props);
        for (int k = 0; k < kColumns * kRows; ++k)
            EXPECT_EQ(FilePixel(k), before.pixels[size_t(k)]) << "the set's picture file, piece " << k;
        EXPECT_EQ(UndoText(), "Undo");
    }

    static std::string UndoText()
    {
        Str255 t;
        GetMenuItemText(GetMenuHandle(kEditMenuID), ItemOf(MenuCommand::kUndo), t);
        return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
    }

    std::string folder;
};

TEST_F(ImportPicture, APictureBecomesTheSetsPiecesAndUndoPutsTheSetBack)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const std::vector<SInt16> propsBefore = FileProps();
    ASSERT_EQ(propsBefore.size(), size_t(kColumns * kRows));
    std::vector<UInt16> shownBefore, fileBefore;
    for (int k = 0; k < kColumns * kRows; ++k) {
        shownBefore.push_back(PalettePixel(k));
        fileBefore.push_back(FilePixel(k));
    }
    ASSERT_NE(shownBefore[0], Five(PieceColour(0)));

    const std::string path = Write("new bricks.png", Picture(kColumns, kRows));
    Import(path, {PressCommand(FourCC("ok  "))});
    EXPECT_EQ(
        DialogsSaying("The picture \"new bricks.png\" is now the picture of the piece set \"Garden Bricks\". "
                      "9 pieces without a draw property took one from the new pixels"),
        1)
        << ::testing::PrintToString(DialogTexts());
    for (int k : {0, 3, 15, 29}) {
        EXPECT_EQ(PalettePixel(k), Five(PieceColour(k))) << "the palette's piece " << k;
        EXPECT_EQ(FilePixel(k), Five(PieceColour(k))) << "the set's picture file, piece " << k;
    }
    // Solid pieces take 1, the half-white one 2 (see-through where white),
    // the white one stays 0; piece 10 keeps its window, the rest theirs.
    std::vector<SInt16> props = propsBefore;
    for (int k = 0; k < 10; ++k)
        props[size_t(k)] = k == 1 ? 2 : k == 2 ? 0 : 1;
    EXPECT_EQ(FileProps(), props);
    EXPECT_EQ(UndoText(), "Undo Import Picture");

    NQP_ResponderClear();
    ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
    EXPECT_EQ(NQP_ResponderRecords().size(), 0u) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(FileProps(), propsBefore);
    for (int k = 0; k < kColumns * kRows; ++k) {
        EXPECT_EQ(PalettePixel(k), shownBefore[size_t(k)]) << "the palette's piece " << k;
        EXPECT_EQ(FilePixel(k), fileBefore[size_t(k)]) << "the set's picture file, piece " << k;
    }
    EXPECT_EQ(UndoText(), "Undo");
}

// A picture of more pieces than the set asks to grow the set first: Cancel
// leaves it, Resize grows it and imports the picture into it.
TEST_F(ImportPicture, APictureOfMorePiecesOffersToGrowTheSet)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const std::string path = Write("wide.png", Picture(12, 4));
    const std::map<std::string, std::string> files = Files();
    Import(path, {PressCommand(FourCC("not!"))});
    EXPECT_EQ(DialogsSaying("The picture \"wide.png\" holds 12 x 4 pieces; the piece set \"Garden Bricks\" "
                            "holds 10 x 3. Resize the set to 12 x 4 pieces and import the picture into it?"),
              1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(Files(), files) << "Cancel changed a file";

    Import(path, {PressCommand(FourCC("ok  ")), PressCommand(FourCC("ok  "))});
    ASSERT_NE(Set(), nullptr);
    EXPECT_EQ(Set()->PiecesH(), 12);
    EXPECT_EQ(Set()->PiecesV(), 4);
    const QImage image(QString::fromStdString(SetFile(kBricks, ".png")));
    ASSERT_EQ(image.width(), 12 * 32);
    ASSERT_EQ(image.height(), 4 * 32);
    for (int k : {0, 11, 47})
        EXPECT_EQ(Five(image.pixel(k % 12 * 32 + 16, k / 12 * 32 + 16)), Five(PieceColour(k))) << k;
}

// Undo after a picture that grew the set puts the set back whole: its 10 x 3
// pieces, its picture file's 320 x 96 pixels as they were, every draw
// property as it was; grown both ways, by rows only and by columns only. No
// level places the new pieces, so nothing is asked.
TEST_F(ImportPicture, UndoPutsBackTheSizeOfASetThePictureGrew)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const SetFiles before = SetOnDisk();
    const struct
    {
        const char* grown;
        int columns, rows;
    } cases[] = {{"both ways", 12, 4}, {"by rows only", 10, 5}, {"by columns only", 13, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grown);
        Import(Write("wide.png", Picture(c.columns, c.rows)),
               {PressCommand(FourCC("ok  ")), PressCommand(FourCC("ok  "))});
        ASSERT_NE(Set(), nullptr);
        ASSERT_EQ(Set()->PiecesH(), c.columns);
        ASSERT_EQ(Set()->PiecesV(), c.rows);
        ASSERT_EQ(UndoText(), "Undo Import Picture");

        NQP_ResponderClear();
        ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
        EXPECT_EQ(DialogTexts().size(), 0u) << ::testing::PrintToString(DialogTexts());
        ExpectSetAsBefore(before);
    }
}

// A picture grew the set to 10 x 5; a piece of the new rows is stamped twice
// in "Garden Shed", saved, its window closed. Undo in "Uses" would cut that
// piece: it asks as Resize Piece Set asks, naming the level and its cells.
// Cancel keeps both cells and the set, the Undo still offered; Resize puts
// the set back to 10 x 3 and empties the two cells, as it said.
TEST_F(ImportPicture, UndoAsksBeforeItEmptiesCellsAnotherLevelPlacedOfTheNewPieces)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const SetFiles before = SetOnDisk();
    Import(Write("tall.png", Picture(kColumns, 5)),
           {PressCommand(FourCC("ok  ")), PressCommand(FourCC("ok  "))});
    ASSERT_NE(Set(), nullptr);
    ASSERT_EQ(Set()->PiecesV(), 5);
    // Uses closed meanwhile, so that no window lies over the cells clicked.
    ASSERT_EQ(CloseLevelWindow(window), 1);

    // Piece 4 of row 4 (local 34) stamped at two cells of "Garden Shed", a click each.
    // The hero's start marker on Stamps, which a save requires.
    MakeLevel("Garden Shed", BricksLevelSets(), {{8, 20 * 40 + 20, 3603}});
    ASSERT_NO_FATAL_FAILURE(OpenOn("Garden Shed"));
    Select(4, 3, 1, 1);
    const SInt8 layer = editor->layer;
    const UInt16 newPiece = UInt16(kBricksBase + 3 * 256 + 4);
    ClickCells({{2, 1}, {7, 4}});
    ASSERT_EQ(level->GetPiece(layer, 1 * 40 + 2), newPiece);
    ASSERT_EQ(level->GetPiece(layer, 4 * 40 + 7), newPiece);
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // Save's question: Save
    ChooseAndDispatch(MenuOf(MenuCommand::kSave), ItemOf(MenuCommand::kSave), 2);
    ASSERT_EQ(editor->changed, 0) << ::testing::PrintToString(DialogTexts());
    ASSERT_EQ(CloseLevelWindow(window), 1);
    ASSERT_NO_FATAL_FAILURE(OpenOn("Uses"));
    auto shedCells = [&] {
        const std::unique_ptr<Level> saved = ReadLevel("Garden Shed");
        return saved ? std::vector<UInt16>{saved->GetPiece(layer, 1 * 40 + 2),
                                           saved->GetPiece(layer, 4 * 40 + 7)}
                     : std::vector<UInt16>{};
    };
    ASSERT_EQ(shedCells(), (std::vector<UInt16>{newPiece, newPiece}));
    ASSERT_EQ(UndoText(), "Undo Import Picture");

    const std::string question =
        "Undo Import Picture takes the piece set \"Garden Bricks\" back to 10 x 3 pieces; the 2 cells of the "
        "level \"Garden Shed\" that hold pieces it cuts would be emptied.  Are you sure you want to reduce "
        "the "
        "size of the piece set \"Garden Bricks?\"  Changes can't be undone!";
    const std::map<std::string, std::string> files = Files();
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "no question took the Cancel";
    EXPECT_EQ(DialogsSaying(question), 1) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(DialogTexts().size(), 1u) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(shedCells(), (std::vector<UInt16>{newPiece, newPiece})) << "Cancel emptied the cells";
    EXPECT_EQ(Files(), files) << "Cancel changed a file";
    ASSERT_NE(Set(), nullptr);
    EXPECT_EQ(Set()->PiecesV(), 5);
    EXPECT_EQ(UndoText(), "Undo Import Picture");

    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "no question took the Resize";
    EXPECT_EQ(DialogsSaying(question), 1) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(shedCells(), (std::vector<UInt16>{0, 0}));
    ExpectSetAsBefore(before);
}

// A level that cannot be read may place pieces the Undo would cut: the Undo
// is refused in words naming it and what to do, nothing changed and the
// Undo still offered.
TEST_F(ImportPicture, UndoIsRefusedInWordsWhereALevelItMightCutCannotBeRead)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    Import(Write("tall.png", Picture(kColumns, 5)),
           {PressCommand(FourCC("ok  ")), PressCommand(FourCC("ok  "))});
    ASSERT_NE(Set(), nullptr);
    ASSERT_EQ(Set()->PiecesV(), 5);
    WriteFile(levelsFILE + "/Broken.plist", "this is not a level\n");
    const std::map<std::string, std::string> files = Files();

    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0) << "no alert took the OK";
    EXPECT_EQ(DialogsSaying("Undo Import Picture was not done: the level \"Broken\" could not be read, so "
                            "whether it places pieces the undo would cut is not known."),
              1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(
        DialogsSaying("Let the level be read, or take it out of the levels file, and choose Undo again."), 1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(DialogTexts().size(), 1u) << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(Files(), files) << "a file changed";
    ASSERT_NE(Set(), nullptr);
    EXPECT_EQ(Set()->PiecesV(), 5);
    EXPECT_EQ(UndoText(), "Undo Import Picture");
    fs::remove(levelsFILE + "/Broken.plist");
}

// Undo Import Picture is refused in words, the set left as it is and the
// Undo still offered: from a level window that does not use the set, and
// after a draw property changed since, which it would lose. The property
// set back as the import left it, Undo puts the set back.
TEST_F(ImportPicture, UndoIsRefusedInWordsWhereItCannotSeeTheSetOrWouldLoseAChange)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const std::vector<SInt16> propsBefore = FileProps();
    Import(Write("new bricks.png", Picture(kColumns, kRows)), {PressCommand(FourCC("ok  "))});
    std::vector<SInt16> imported = propsBefore;
    for (int k = 0; k < 10; ++k)
        imported[size_t(k)] = k == 1 ? 2 : k == 2 ? 0 : 1;
    ASSERT_EQ(FileProps(), imported);
    auto undo = [] {
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
    };

    // A level window without the set in front.
    WindowRef uses = window;
    MakeLevel("Without", {"Basic Stamps", "Basic Stuff"}, {});
    ASSERT_NE(Open("Without"), nullptr);
    EXPECT_EQ(UndoText(), "Undo Import Picture");
    undo();
    EXPECT_EQ(NQP_ResponderPending(), 0) << "no alert took the OK";
    EXPECT_EQ(
        DialogsSaying("The level shown does not use the piece set \"Garden Bricks\": Undo Import Picture "
                      "puts that set back from a level window that uses it."),
        1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(FileProps(), imported);
    EXPECT_EQ(UndoText(), "Undo Import Picture");
    ASSERT_EQ(CloseLevelWindow(window), 1);
    SelectLevelWindow(uses);
    editor = levelEDIT;
    ASSERT_NE(editor, nullptr);
    level = editor->level;
    window = uses;

    // Piece 3, given a draw property by the import, made a window (9).
    Select(3, 0, 1, 1);
    NQP_ResponderClear();
    NQP_ResponderQueue(Popup(3));
    ChooseAndDispatch(MenuOf(MenuCommand::kSetProperty), ItemOf(MenuCommand::kSetProperty), 2);
    std::vector<SInt16> changed = imported;
    changed[3] = 9;
    ASSERT_EQ(FileProps(), changed);
    EXPECT_EQ(UndoText(), "Undo Import Picture");
    undo();
    EXPECT_EQ(NQP_ResponderPending(), 0) << "no alert took the OK";
    EXPECT_EQ(DialogsSaying("The draw property of piece 3 of the set \"Garden Bricks\" was changed after the "
                            "picture of the piece set \"Garden Bricks\" was imported: Undo Import Picture "
                            "would lose that change. Change it back first to undo the import, or keep the "
                            "picture."),
              1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(FileProps(), changed) << "the draw property changed since was lost";
    EXPECT_EQ(UndoText(), "Undo Import Picture");

    // Default: the property the import gave it again, from its pixels.
    Select(3, 0, 1, 1);
    NQP_ResponderClear();
    NQP_ResponderQueue(Popup(1));
    ChooseAndDispatch(MenuOf(MenuCommand::kSetProperty), ItemOf(MenuCommand::kSetProperty), 2);
    ASSERT_EQ(FileProps(), imported);
    NQP_ResponderClear();
    ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
    EXPECT_EQ(FileProps(), propsBefore);
    EXPECT_EQ(UndoText(), "Undo");
}

// Changes are undone last first, whichever made them: after Import Picture
// and then Clear Layer, Edit > Undo names and takes back the Clear Layer,
// then the picture.
TEST_F(ImportPicture, ALevelStepAfterTheImportIsUndoneFirstThenTheImport)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const std::vector<SInt16> propsBefore = FileProps();
    Import(Write("new bricks.png", Picture(kColumns, kRows)), {PressCommand(FourCC("ok  "))});
    const std::vector<SInt16> imported = FileProps();
    ASSERT_NE(imported, propsBefore);
    ASSERT_EQ((*level)(10, 0, kMidground), Brick(0));

    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // Clear Layer's question: Clear
    ChooseAndDispatch(MenuOf(MenuCommand::kClearLayer), ItemOf(MenuCommand::kClearLayer), 2);
    ASSERT_EQ((*level)(10, 0, kMidground), 0);
    EXPECT_EQ(UndoText(), "Undo Clear Layer");

    NQP_ResponderClear();
    ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
    EXPECT_EQ((*level)(10, 0, kMidground), Brick(0)) << "the Clear Layer was not undone";
    EXPECT_EQ(FileProps(), imported) << "the picture was undone before the later Clear Layer";
    EXPECT_EQ(UndoText(), "Undo Import Picture");

    NQP_ResponderClear();
    ChooseAndDispatch(MenuOf(MenuCommand::kUndo), ItemOf(MenuCommand::kUndo), 2);
    EXPECT_EQ(FileProps(), propsBefore);
    EXPECT_EQ(UndoText(), "Undo");
}

// Each picture the set cannot take is refused in words, naming what is wrong
// and what to do; no file of the levels file changes and Undo has nothing new.
TEST_F(ImportPicture, APictureTheSetCannotTakeIsRefusedInWords)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    std::string truncated = ReadFile(Write("whole.png", Picture(kColumns, kRows)));
    truncated.resize(truncated.size() / 2);
    const std::string webp = std::string("RIFF\x24\0\0\0WEBPVP8 ", 16) + std::string(20, '\0');
    struct Case
    {
        std::string file;
        std::string said;
    } cases[] = {
        {Write("odd.png", Picture(kColumns, kRows).copy(0, 0, 100, 70)),
         "The picture \"odd.png\" is 100 x 70 pixels, which is not a whole number of pieces of 32 x 32. Make "
         "its "
         "width and height multiples of 32 pixels in a picture program and import it again."},
        {Write("huge.png", Picture(22, 3)),
         "The picture \"huge.png\" is 704 x 96 pixels, larger than a piece set can be: at most 20 x 15 "
         "pieces "
         "of 32 x 32, 640 x 480 pixels. Crop it to that size and import it again."},
        {Write("few.bmp", Picture(5, 3), "BMP"),
         "The picture \"few.bmp\" holds 5 x 3 pieces, fewer than the 10 x 3 of the piece set \"Garden "
         "Bricks\": "
         "make the picture 320 x 96 pixels, or make the set smaller with Resize Piece Set first, and import "
         "it again."},
        {WriteBytes("cut.png", truncated),
         "The picture \"cut.png\" could not be read to its end: the file is damaged or incomplete. Save it "
         "again in a picture program and import it again."},
        {WriteBytes("leaf.png", webp),
         "The file \"leaf.png\" holds a WebP picture, a kind the editor does not read. Save it as a PNG "
         "picture in a picture program and import that."},
        {WriteBytes("notes.png", "these are notes, not a picture\n"),
         "The file \"notes.png\" could not be read as a picture: it is damaged, or not a picture at all. "
         "Save "
         "it again as a PNG picture in a picture program and import that."},
    };
    const std::map<std::string, std::string> files = Files();
    const UInt16 shown = PalettePixel(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Import(c.file, {PressCommand(FourCC("ok  "))});
        EXPECT_EQ(DialogsSaying(c.said), 1) << ::testing::PrintToString(DialogTexts());
        EXPECT_EQ(Files(), files) << "a file changed";
        EXPECT_EQ(PalettePixel(0), shown);
        EXPECT_EQ(UndoText(), "Undo");
    }
}

} // namespace
