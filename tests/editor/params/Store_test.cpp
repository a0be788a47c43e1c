// The parameter store: tidying a cell, copying a cell's dictionary, re-keying
// after a resize and the flags of a level opened again.
#include "ParamsKit.h"

namespace paramstest {
namespace {

using Store = ParamCell;

// The cell is built by hand, tidied by CheckPieceHasParams and read back as text. Removal has to
// climb: once Beginner and Advanced are gone, Timing is itself empty and goes too, and a cell left
// with nothing loses its own dictionary, which CellText shows as "(none)".
TEST_F(Store, TidyingRemovesEmptyPartsAndTheCellWhenNothingIsLeft)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> dicts; // paths of empty dictionaries
        bool value;                     // a delay under Timing/Beginner too
        const char* after;
    } cases[] = {
        {"only empty skill dictionaries", {"Timing/Beginner", "Timing/Advanced"}, false, "(none)"},
        {"empty kinds", {"Lasers", "Generator/Intermediate"}, false, "(none)"},
        {"a value beside empty dictionaries",
         {"Timing/Advanced", "Lasers"},
         true,
         "Timing{Beginner{Delay=2}}"},
    };
    for (const Case& c : cases) {
        ClearPlistTags(kCell);
        PlistTag* cell = level->pieceParams->FindDictionary(std::to_string(kCell).c_str(), 1);
        for (const std::string& path : c.dicts) {
            PlistTag* d = cell;
            size_t start = 0;
            // Makes the dictionaries for the parts before the last slash; "Timing/Beginner" makes
            // Timing and leaves start at 7. A path without a slash skips the loop.
            for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
                d = d->FindDictionary(path.substr(start, slash - start).c_str(), 1);
            d->FindDictionary(path.substr(start).c_str(), 1);
        }
        if (c.value) Put("Timing/Beginner/Delay", "real", "2");
        // Set for both outcomes, so that a 0 afterwards shows CheckPieceHasParams cleared it.
        editor->hasParams[UInt32(kCell)] = 1;
        CheckPieceHasParams(kCell);
        EXPECT_EQ(CellText(), c.after) << c.what;
        EXPECT_EQ(editor->hasParams[UInt32(kCell)], c.value ? 1 : 0) << c.what;
    }
}

TEST_F(Store, SetPieceParamsCopiesADictionaryUnderTheCellsOwnIndex)
{
    Put("Timing/Beginner/Delay", "real", "1.5");
    Put("Note", "string", "gate");
    const long other = kCell + 7;
    ClearPlistTags(other);
    SetPieceParams(other, Cell());
    PlistTag* copy = level->pieceParams->FindDictionary(std::to_string(other).c_str(), 0);
    ASSERT_NE(copy, nullptr);
    // Describe leaves out the name of the dictionary it is given, so the texts match although the
    // keys are 12 and 5.
    EXPECT_EQ(Describe(copy), CellText());
    EXPECT_EQ(editor->hasParams[UInt32(other)], 1);
    // SetUp clears cell 5 but not cell 12, so the copy is taken away here.
    ClearPlistTags(other);
}

// A key is row * width + column, so a new width or a shifted origin changes it. In the first case
// 125 is row 2, column 5 of 60 columns; less 3 columns that is column 2, and 2 * 57 + 2 = 116. Key
// 2 would land in column -1 and is dropped. A negative offset adds: 41 is row 1, column 1, moves
// to row 3, column 3 and becomes 3 * 42 + 3 = 129.
TEST_F(Store, ResizingReKeysMovedCellsAndDropsCutAndForeignKeys)
{
    struct Case
    {
        const char* what;
        int oldW, oldH, newW, newH;
        Point offset; // v, h
        std::vector<std::string> before, after;
    } cases[] = {
        {"3 columns cut on the left", 60, 10, 57, 10, {0, 3}, {"125", "2"}, {"116"}},
        {"2 columns and rows added left and top", 40, 28, 42, 30, {-2, -2}, {"41", "0"}, {"129", "86"}},
        {"columns cut on the right", 60, 10, 50, 10, {0, 0}, {"59", "49"}, {"49"}},
        {"keys that name no cell", 60, 10, 57, 10, {0, 3}, {"x", "-3", "99999", "007", "65"}, {"59"}},
        {"beyond the old level, rows added below", 40, 28, 40, 56, {0, 0}, {"2000", "1119"}, {"1119"}},
    };
    const SInt16 keepW = level->sizeX, keepH = level->sizeY;
    // "007" must go although cell 7 would survive the cut, and 2000 must go although the new level
    // has 2240 cells, because the old one had 1120.
    for (const Case& c : cases) {
        level->pieceParams->DeleteChildren();
        for (const std::string& key : c.before)
            level->pieceParams->NewDictionary(key.c_str())->SetNumber("Count", 1);
        level->SetLevelCorners(0, 0, SInt16(c.newW), SInt16(c.newH));
        // The level already has its new size here, so the old width and height needed to decode
        // the keys are passed in.
        UpdatePlistTags(UInt16(c.oldW), c.offset, UInt16(c.oldH));
        std::vector<std::string> keys;
        for (unsigned short i = 0; i < level->pieceParams->NumChildren(); ++i)
            keys.push_back(level->pieceParams->GetChild(i)->GetName());
        EXPECT_EQ(keys, c.after) << c.what;
    }
    level->pieceParams->DeleteChildren();
    level->SetLevelCorners(0, 0, keepW, keepH);
}

TEST(StoreFile, AReopenedLevelFlagsExactlyTheCellsWithDictionaries)
{
    WindowRef source = OpenLevelWindow("Garden Path");
    ASSERT_NE(source, nullptr);
    Level& level = RecordOfWindow(source)->windLevel;
    if (!level.pieceParams) level.pieceParams = new PlistTag;
    level.pieceParams->DeleteChildren();
    level.pieceParams->NewDictionary("10")->SetNumber("Count", 2);
    level.pieceParams->NewDictionary("20")->NewDictionary("Timing")->SetRealNumber("Delay", 1, 2);
    level.pieceParams->NewDictionary("x")->SetNumber("Count", 2);
    // The new name makes Save write a separate file, which is opened below and removed at the end.
    CopyCString("Flagged", level.name);
    ASSERT_EQ(level.Save(levelsFILE), 0);
    // Closing first means the flags below come from reading the file. The level reference points
    // into the window's record and must not be used after this.
    CloseAllLevelWindows();

    WindowRef w = OpenLevelWindow("Flagged");
    ASSERT_NE(w, nullptr);
    std::vector<UInt32> flagged;
    for (UInt32 i = 0; i < levelEDIT->hasParams.Size(); ++i)
        if (levelEDIT->hasParams[i]) flagged.push_back(i);
    EXPECT_EQ(flagged, (std::vector<UInt32>{10, 20}));
    CloseAllLevelWindows();
    std::remove(LevelPath("Flagged").c_str());
}

TEST(StoreSkills, SkillNamesAndTheUnknownSkillAlert)
{
    const char* const names[3] = {"Beginner", "Intermediate", "Advanced"};
    Str31 name;
    for (int skill = 0; skill < 3; ++skill) {
        GetSkillString(char(skill), name);
        EXPECT_EQ(Text(name), names[skill]);
    }
    NQP_ResponderClear();
    NQP_ResponderQueue(Press(FourCC("ok  ")));
    // Known text in the buffer shows that an unknown skill leaves the name as it was.
    CopyCString("kept", name);
    GetSkillString(3, name);
    EXPECT_EQ(Text(name), "kept");
    EXPECT_EQ(DialogsSaying("Unknown skill level."), 1);
}

} // namespace
} // namespace paramstest
