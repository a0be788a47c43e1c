// Level > Tools > Preview on the sample level "Garden Path": the copy built
// for each skill and drawn with its sky into the preview window, the edited
// level left as it was, nothing kept after the preview, and a copy that
// cannot be made or read stopping the preview before anything changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Commands.h"
#include "Preview.h"
#include "editor/LevelWindowKit.h"

using namespace editortest;

namespace {

constexpr SInt16 kCell = 32;

std::string Title(WindowRef window)
{
    return NQP_WindowTitle(PlatformWindow(window));
}

UInt16 PreviewPixel(int h, int v)
{
    return WindowPixel(previewWIND, h, v) & 0x7FFF;
}

std::vector<UInt16> PreviewPicture()
{
    std::vector<UInt16> out;
    for (int v = 0; v < 448; v++)
        for (int h = 0; h < 640; h++)
            out.push_back(PreviewPixel(h, v));
    return out;
}

bool HasSet(const char* name)
{
    for (PieceSet* set : psetLIST)
        if (set->name[0] == std::strlen(name) && std::memcmp(set->name + 1, name, set->name[0]) == 0)
            return true;
    return false;
}

size_t LevelCount()
{
    return levelList ? levelList->size() : 0;
}

// What the edited level and its window hold that a preview must leave alone.
struct EditedState
{
    UInt8 changed;
    SInt16 x, y;
    SInt8 buffW, buffH, layer, curPset;
    std::vector<long> brush;
    std::vector<std::string> setNames;
    std::vector<PieceSet*> sets;
    std::vector<std::vector<UInt16>> layers;
    PixMapHandle build, scene, sky[4];
    SInt32 driftH, driftV;
    std::string skyName;

    static EditedState Of(LevelEditor* editor, L_WindowData* data)
    {
        EditedState s;
        Level* level = editor->level;
        s.changed = editor->changed;
        level->GetXY(&s.x, &s.y);
        s.buffW = editor->buffW;
        s.buffH = editor->buffH;
        s.layer = editor->layer;
        s.curPset = editor->curPset;
        for (UInt32 i = 0; i < editor->pieceBuff.Size(); i++)
            s.brush.push_back(editor->pieceBuff[i]);
        for (SInt16 i = 0; i < level->numPieceSets; i++) {
            const unsigned char* n = level->psetName[UInt32(i)];
            s.setNames.emplace_back(reinterpret_cast<const char*>(n + 1), n[0]);
            s.sets.push_back(level->pset[UInt32(i)]);
        }
        for (UInt32 l = 0; l < level->piece.Size(); l++) {
            const Array<UInt16>& cells = level->piece[l];
            s.layers.emplace_back(cells.data, cells.data + cells.Size());
        }
        s.build = data->buildPmap;
        s.scene = data->scenePmap;
        for (int t = 0; t < 4; t++)
            s.sky[t] = level->skyMap.pmap[t];
        s.driftH = level->skyMap.driftOffsetH;
        s.driftV = level->skyMap.driftOffsetV;
        s.skyName.assign(reinterpret_cast<const char*>(level->skyMap.name + 1), level->skyMap.name[0]);
        return s;
    }

    void ExpectSame(const EditedState& o) const
    {
        EXPECT_EQ(changed, o.changed) << "changed flag";
        EXPECT_EQ(x, o.x) << "scroll";
        EXPECT_EQ(y, o.y) << "scroll";
        EXPECT_EQ(buffW, o.buffW);
        EXPECT_EQ(buffH, o.buffH);
        EXPECT_EQ(layer, o.layer);
        EXPECT_EQ(curPset, o.curPset);
        EXPECT_EQ(brush, o.brush) << "brush";
        EXPECT_EQ(setNames, o.setNames) << "piece-set list";
        EXPECT_EQ(sets, o.sets) << "piece sets";
        EXPECT_TRUE(layers == o.layers) << "the level's cells";
        EXPECT_EQ(build, o.build);
        EXPECT_EQ(scene, o.scene);
        for (int t = 0; t < 4; t++)
            EXPECT_EQ(sky[t], o.sky[t]);
        EXPECT_EQ(driftH, o.driftH);
        EXPECT_EQ(driftV, o.driftV);
        EXPECT_EQ(skyName, o.skyName);
        // Every map of the window is still alive.
        for (PixMapHandle map : {build, scene, sky[0], sky[1], sky[2], sky[3]}) {
            if (map) {
                EXPECT_TRUE(pixmapMAP.count(map)) << "a map of the edited window was freed";
            }
        }
        for (PieceSet* set : sets) {
            if (set) {
                EXPECT_NE(std::find(psetLIST.begin(), psetLIST.end(), set), psetLIST.end());
            }
        }
    }
};

class Preview : public GardenPathWindow
{
  protected:
    void SetUp() override
    {
        GardenPathWindow::SetUp();
        data = RecordOfWindow(w);
        savedSkill = skillLEVEL;
    }
    void TearDown() override
    {
        skillLEVEL = savedSkill;
        GardenPathWindow::TearDown();
        EXPECT_EQ(APPL.previewLevel, nullptr);
    }

    // The level drawn as the editor draws it into a map of its own; without
    // the Stamps layer when asked.
    PixMapHandle Render(bool stamps)
    {
        PixMapHandle map = nullptr;
        CreatePixMap(16, &map, Rect{0, 0, 480, 640}, 1, 0, 1);
        PixMapHandle saved = level->destPmap;
        level->SetDestPmap(map);
        for (SInt16 l = 0; l < level->numLayers - (stamps ? 0 : 1); l++)
            level->Draw(l);
        level->SetDestPmap(saved);
        return map;
    }

    // The cell (column, row) of the view differs between the preview and a map.
    bool CellDiffers(PixMapHandle map, int column, int row)
    {
        for (int v = row * kCell; v < (row + 1) * kCell; v++)
            for (int h = column * kCell; h < (column + 1) * kCell; h++)
                if (PreviewPixel(h, v) != MapPixel(map, h, v)) return true;
        return false;
    }

    static bool MapsDiffer(PixMapHandle a, PixMapHandle b, int column, int row)
    {
        for (int v = row * kCell; v < (row + 1) * kCell; v++)
            for (int h = column * kCell; h < (column + 1) * kCell; h++)
                if (MapPixel(a, h, v) != MapPixel(b, h, v)) return true;
        return false;
    }

    L_WindowData* data = nullptr;
    UInt8 savedSkill = 0;
};

TEST_F(Preview, EachSkillShowsTheLevelAsTheGameBuildsIt)
{
    const char* skills[] = {"Beginner", "Intermediate", "Advanced"};
    PixMapHandle plain = Render(false), stamped = Render(true);
    WindowRef first = nullptr;
    for (UInt8 skill = 0; skill < 3; skill++) {
        SCOPED_TRACE(skills[skill]);
        SelectLevelWindow(w);
        skillLEVEL = skill;
        Menu_Preview();
        ASSERT_NE(previewWIND, nullptr);
        if (!first) first = previewWIND;
        EXPECT_EQ(previewWIND, first) << "a second preview reuses the window";
        EXPECT_EQ(Title(previewWIND), std::string("Preview:  Garden Path (") + skills[skill] + ")");
        EXPECT_TRUE(NQP_ResponderRecords().empty()) << "no alert";
        EXPECT_EQ(NQP_ActiveWindow(), PlatformWindow(previewWIND));

        // The hero marker shows in the editor, not in the preview.
        EXPECT_TRUE(MapsDiffer(plain, stamped, 2, 12));
        EXPECT_FALSE(CellDiffers(plain, 2, 12)) << "no Stamps-layer marker in the preview";
        // The ladder, the wall and the stairs that the markers above them grow.
        EXPECT_TRUE(CellDiffers(plain, 12, 12)) << "the ladder";
        EXPECT_TRUE(CellDiffers(plain, 16, 11)) << "the wall";
        EXPECT_TRUE(CellDiffers(plain, 18, 13)) << "the stairs";
        // Elsewhere the preview shows what the editor shows without its markers.
        EXPECT_FALSE(CellDiffers(plain, 5, 9)) << "the ledge";
        EXPECT_FALSE(CellDiffers(plain, 0, 0)) << "the sky";

        // The copy had one set more, "Basic Assembly" last (its name list
        // stays behind); the edited level keeps its sets, and the preview's
        // "Basic Assembly" is gone again.
        ASSERT_EQ(previewLEVEL.psetName.Size(), UInt32(level->numPieceSets + 1));
        const unsigned char* last = previewLEVEL.psetName[UInt32(level->numPieceSets)];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(last + 1), last[0]), "Basic Assembly");
        EXPECT_FALSE(level->HasPieceSet("Basic Assembly"));
        EXPECT_FALSE(HasSet("Basic Assembly"));

        const NQPPixMap& map = NQP_GetWindowPort(PlatformWindow(previewWIND))->pixMap;
        EXPECT_TRUE(
            SaveScreenshot(map, LevelWindowEnvironment::BuildDir() + "/preview-" + skills[skill] + ".png"));
    }
    DestroyPixMap(&plain);
    DestroyPixMap(&stamped);
}

TEST_F(Preview, TheEditedLevelIsLeftAsItWas)
{
    level->SetXY(96, 32);
    editor->SetBufferSize(2, 2);
    editor->pieceBuff[0] = 5;
    editor->pieceBuff[21] = 7;
    editor->LevelChanged();
    const EditedState before = EditedState::Of(editor, data);
    const LevelMenuCalls calls = levelMenuCALLS;

    Menu_Preview();

    EditedState::Of(editor, data).ExpectSame(before);
    EXPECT_EQ(levelEDIT, nullptr) << "no level window is current";
    EXPECT_GT(levelMenuCALLS.disabled, calls.disabled);
    EXPECT_EQ(levelMenuCALLS.lastCloseToo, 0) << "Close stays on for the preview window";
    EXPECT_GT(levelMenuCALLS.piecesMenuBuilt, calls.piecesMenuBuilt);
    EXPECT_EQ(APPL.previewLevel, nullptr);
    EXPECT_EQ(previewLEVEL.numLayers, 0) << "the preview let go of its level";
    EXPECT_EQ(previewLEVEL.destPmap, nullptr);
    EXPECT_EQ(previewLEVEL.backPmap, nullptr);

    // The preview is drawn from the edited level's scroll position: the
    // edited window, scrolled the same, shows the same sky in the top-left cell.
    PixMapHandle plain = Render(false);
    EXPECT_FALSE(CellDiffers(plain, 0, 0));
    DestroyPixMap(&plain);
}

// Through the menus: the skill checked in the Level tools, Preview, then
// File > Close with no level window current closes the preview window.
TEST_F(Preview, FromTheMenusAndClosedWithFileClose)
{
    MenuRef file = GetMenuHandle(129);
    ASSERT_NE(file, nullptr);
    SelectLevelWindow(w);
    editor->LevelChanged(); // Save and Revert on
    EXPECT_TRUE(IsMenuItemEnabled(file, 5));
    EXPECT_TRUE(IsMenuItemEnabled(file, 6));

    DoMenuCommand(201, 5);
    DoMenuCommand(201, 3);
    ASSERT_NE(previewWIND, nullptr);
    EXPECT_EQ(Title(previewWIND), "Preview:  Garden Path (Intermediate)");
    EXPECT_EQ(levelEDIT, nullptr);
    EXPECT_FALSE(IsMenuItemEnabled(file, 5)) << "Save";
    EXPECT_FALSE(IsMenuItemEnabled(file, 6)) << "Revert";

    DoMenuCommand(129, 2);
    EXPECT_EQ(previewWIND, nullptr);
    EXPECT_EQ(CountLevelWindows(), 1) << "the level window stays";
    DeleteMenu(201);
}

TEST_F(Preview, WithoutALevelWindowNothingHappens)
{
    levelEDIT = nullptr;
    const size_t maps = pixmapMAP.size();
    Menu_Preview();
    EXPECT_EQ(previewWIND, nullptr);
    EXPECT_EQ(pixmapMAP.size(), maps);
}

// The copy's sky map decides: with its picture the edited level's sky is
// drawn through the background procedures (here drifted by 100 pixels);
// named but without a picture, or not named, the plain background.
TEST_F(Preview, TheSkyIsDrawnOnlyWhenTheCopysSkyMapHasItsPicture)
{
    const std::string skyPicture = levelsFILE + "/Sky Maps/Garden Sky.png";
    const std::string aside = skyPicture + ".aside";
    const struct
    {
        const char* what;
        bool removePicture, clearName;
        int shift;
    } cases[] = {{"sky map with its picture", false, false, 100},
                 {"sky map named but missing", true, false, 0},
                 {"no sky map", false, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SelectLevelWindow(w);
        NQP_ResponderClear();
        if (c.removePicture) std::filesystem::rename(skyPicture, aside);
        Str31 savedName;
        CopyString(level->skyMap.name, savedName);
        if (c.clearName) ClearString(level->skyMap.name);
        level->skyMap.driftingH = 1;
        level->skyMap.driftOffsetH = 100 * 256;

        Menu_Preview();

        if (c.removePicture) std::filesystem::rename(aside, skyPicture);
        CopyString(savedName, level->skyMap.name);
        EXPECT_TRUE(NQP_ResponderRecords().empty()) << "no alert";
        EXPECT_EQ(level->skyMap.driftOffsetH, 100 * 256) << "the edited sky's drift stays";
        // A cell of pure sky at the top-left.
        for (int v = 4; v < 8; v++)
            for (int h = 4; h < 8; h++)
                ASSERT_EQ(PreviewPixel(h, v), MapPixel(data->scenePmap, h + c.shift, v)) << h << "," << v;
    }
}

TEST_F(Preview, TenPreviewsWithWindowsClosedAndOpenedBetweenKeepNothing)
{
    CloseAllLevelWindows();
    const size_t maps = pixmapMAP.size(), sets = psetLIST.size(), levels = LevelCount();
    const char* names[] = {"Garden Path", "Garden Shed"};
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE(round);
        WindowRef opened = OpenLevelWindow(names[round % 2]);
        ASSERT_NE(opened, nullptr);
        const size_t mapsOpen = pixmapMAP.size(), setsOpen = psetLIST.size(), levelsOpen = LevelCount();
        skillLEVEL = UInt8(round % 3);
        Menu_Preview();
        ASSERT_NE(previewWIND, nullptr);
        EXPECT_EQ(pixmapMAP.size(), mapsOpen) << "maps the preview kept";
        EXPECT_EQ(psetLIST.size(), setsOpen) << "piece sets the preview kept";
        EXPECT_EQ(LevelCount(), levelsOpen);
        if (round % 3 == 2) ClosePreviewWindow();
        EXPECT_EQ(CloseLevelWindow(opened), 1);
    }
    CloseAllLevelWindows();
    EXPECT_EQ(pixmapMAP.size(), maps);
    // No set of this levels file stays behind to be shared by name with a
    // level of another levels file, or read under an old key.
    EXPECT_EQ(psetLIST.size(), sets);
    EXPECT_EQ(LevelCount(), levels);
    w = OpenLevelWindow("Garden Path"); // for the fixture's tear-down
}

// Each way the copy can fail: the alert, and nothing changed: the palette
// still open, the preview window keeping its picture and title, the edited
// level as it was, no map or set kept.
TEST_F(Preview, ACopyThatCannotBeMadeOrReadChangesNothing)
{
    const std::string assembly = mainLevelsFILE + "/Piece Sets/Basic Assembly.plist";
    const std::string savedTemp = tempFOLD, savedLevels = levelsFILE;
    struct Case
    {
        const char* what;
        OSType answer; // to the failing step's own report, before the alert
        void (*inject)(Level* level, const std::string& assembly);
        void (*undo)(Level* level, const std::string& assembly);
    };
    const Case cases[] = {
        {"the save into the temporary folder fails", FourCC("ok  "),
         [](Level*, const std::string&) { tempFOLD = "/nonexistent-folder/preview"; },
         [](Level*, const std::string&) {}},
        {"the folders of the levels file cannot be had", FourCC("ok  "),
         [](Level*, const std::string&) { levelsFILE = LevelPath("Garden Path"); },
         [](Level*, const std::string&) {}},
        {"the copy names a piece set that is nowhere", FourCC("not!"),
         [](Level* level, const std::string&) { level->AddPieceSet("No Such Set"); },
         [](Level* level, const std::string&) {
             level->numPieceSets--;
             level->psetName.Resize(UInt32(level->numPieceSets), 0);
         }},
        {"\"Basic Assembly\" cannot be loaded", FourCC("not!"),
         [](Level*, const std::string& a) { std::filesystem::rename(a, a + ".aside"); },
         [](Level*, const std::string& a) { std::filesystem::rename(a + ".aside", a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A preview that worked, then the level window current with its palette.
        SelectLevelWindow(w);
        skillLEVEL = 0;
        Menu_Preview();
        ASSERT_NE(previewWIND, nullptr);
        WindowRef preview = previewWIND;
        const std::string title = Title(preview);
        const std::vector<UInt16> picture = PreviewPicture();
        SelectLevelWindow(w);
        OpenPieceSetWindow();
        ASSERT_NE(psetWIND, nullptr);
        skillLEVEL = 2;

        c.inject(level, assembly);
        const EditedState before = EditedState::Of(editor, data);
        const size_t maps = pixmapMAP.size(), sets = psetLIST.size(), levels = LevelCount();
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(c.answer));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));

        Menu_Preview();

        tempFOLD = savedTemp;
        levelsFILE = savedLevels;
        EXPECT_EQ(DialogsSaying("Error opening level \"Garden Path.\""), 1);
        EXPECT_NE(psetWIND, nullptr) << "the palette stays open";
        EXPECT_EQ(levelEDIT, editor);
        EXPECT_EQ(previewWIND, preview);
        EXPECT_EQ(Title(preview), title);
        EXPECT_TRUE(PreviewPicture() == picture) << "the preview window keeps its picture";
        EditedState::Of(editor, data).ExpectSame(before);
        EXPECT_EQ(pixmapMAP.size(), maps);
        EXPECT_EQ(psetLIST.size(), sets);
        EXPECT_EQ(LevelCount(), levels);
        EXPECT_EQ(previewLEVEL.numLayers, 0);
        EXPECT_EQ(APPL.previewLevel, nullptr);
        c.undo(level, assembly);
        ClosePieceSetWindow();
    }
}

// ---- the shadows and alpha editor's preview picture ---------------------------------------

class ShadowsPreview : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        savedRect = piecesRect;
        savedMode = editAlphaMode;
        piecesRect = Rect{8, 16, 12, 24}; // 8 x 4 pixels
        for (int v = piecesRect.top; v < piecesRect.bottom; v++)
            for (int h = piecesRect.left; h < piecesRect.right; h++) {
                // Pieces: white (transparent) on the left half, colours on the right.
                Map16(piecesPMAP, h, v) = h < 20 ? 0x7FFF : UInt16(0x0400 * (v - 7) + h);
                Map16(previewPMAP, h, v) = 0x1234;
            }
    }
    void TearDown() override
    {
        piecesRect = savedRect;
        editAlphaMode = savedMode;
        if (previewPict) {
            KillPicture(previewPict);
            previewPict = nullptr;
        }
    }

    static UInt16& Map16(PixMapHandle map, int h, int v)
    {
        UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(map));
        return reinterpret_cast<UInt16*>(base + v * GetPixRowBytes(map))[h];
    }
    static UInt8& Map8(PixMapHandle map, int h, int v)
    {
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(map))[v * GetPixRowBytes(map) + h];
    }

    Rect savedRect{};
    UInt8 savedMode = 0;
};

TEST_F(ShadowsPreview, ShadowsModeShowsThePiecesOverTheirShadows)
{
    editAlphaMode = 0;
    SetPixMapColorTable(shadowsPMAP, shadowsCLUT);
    for (int v = piecesRect.top; v < piecesRect.bottom; v++)
        for (int h = piecesRect.left; h < piecesRect.right; h++)
            Map8(shadowsPMAP, h, v) = UInt8(1 + (h + v) % 20);
    // The shadows alone, as 16 bits, for comparison.
    PixMapHandle shadows16 = nullptr;
    CreatePixMap(16, &shadows16, Rect{0, 0, 480, 640}, 1, 0, 1);
    CopyBits(shadowsPMAP, shadows16, &piecesRect, &piecesRect, srcCopy, nullptr);

    UpdatePreview(true); // no well: the picture is made and put nowhere

    for (int v = piecesRect.top; v < piecesRect.bottom; v++)
        for (int h = piecesRect.left; h < piecesRect.right; h++) {
            const UInt16 got = Map16(previewPMAP, h, v) & 0x7FFF;
            if (h < 20)
                EXPECT_EQ(got, Map16(shadows16, h, v) & 0x7FFF) << "shadow under a white piece pixel";
            else
                EXPECT_EQ(got, Map16(piecesPMAP, h, v) & 0x7FFF) << "piece pixel";
        }
    ASSERT_NE(previewPict, nullptr);
    const Rect frame = QDGetPictureBounds(previewPict);
    EXPECT_EQ(frame.right - frame.left, 8);
    EXPECT_EQ(frame.bottom - frame.top, 4);
    DestroyPixMap(&shadows16);
}

TEST_F(ShadowsPreview, AlphaModeBlendsThePiecesOverWhite)
{
    editAlphaMode = 1;
    for (int v = piecesRect.top; v < piecesRect.bottom; v++)
        for (int h = piecesRect.left; h < piecesRect.right; h++) {
            Map16(piecesPMAP, h, v) = UInt16(0x0421 * ((h + v) % 8)); // dark greys, never white
            Map8(shadowsPMAP, h, v) = v < 10 ? 32 : 0;                // opaque top, clear bottom
        }
    UpdatePreview(false);
    UpdatePreview(false); // the first picture is given back
    EXPECT_NE(previewPict, nullptr);

    for (int v = piecesRect.top; v < piecesRect.bottom; v++)
        for (int h = piecesRect.left; h < piecesRect.right; h++) {
            const UInt16 got = Map16(previewPMAP, h, v) & 0x7FFF;
            if (v < 10)
                EXPECT_EQ(got, Map16(piecesPMAP, h, v) & 0x7FFF) << h << "," << v;
            else
                EXPECT_EQ(got, 0x7FFF) << "white where the alpha is 0, " << h << "," << v;
        }
}

} // namespace
