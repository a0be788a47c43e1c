// A level of 70 x 50 cells worked as a designer works it through the X
// server: keys typed by key symbol, drags with the X server's mouse from cell
// to cell, Save by its key and the level read back from disk.
#pragma once

#include "KeysKit.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LevelView.h"
#include "LevelZoom.h"
#include "Menus.h"
#include "NQ_FileClass.h"
#include "NQ_Levels.h"
#include "NQP_Alert.h"
#include "NQP_Window.h"
#include "editor/EditorTestEnv.h"
#include "editor/levelsfiles/LevelsFilesKit.h"
#include "editor/piececmds/PieceCmdsKit.h"

namespace editortest {

constexpr const char* kField = "Fill Field";
constexpr SInt16 kFieldWidth = 70, kFieldHeight = 50;
constexpr UInt16 kHeroStart = 3603;
constexpr UInt16 kNoteMarker = 8;

// The notes of a level's parameters, by cell key.
inline std::vector<std::pair<std::string, std::string>> Notes(Level* level)
{
    std::vector<std::pair<std::string, std::string>> notes;
    for (unsigned short i = 0; level->pieceParams && i < level->pieceParams->NumChildren(); ++i) {
        PlistTag* cell = level->pieceParams->GetChild(i);
        Str255 note{};
        cell->GetString255("Note", note, 0);
        notes.emplace_back(cell->GetName(), std::string(reinterpret_cast<const char*>(note + 1), note[0]));
    }
    return notes;
}

class Field : public Keys
{
  protected:
    void SetUp() override
    {
        Keys::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(WriteField(kField));
        BuildLevelMenu();
    }
    void TearDown() override
    {
        Keys::TearDown();
        std::error_code ignored;
        for (const std::string& name : written)
            std::filesystem::remove(std::string(levelsFILE) + "/" + name + ".plist", ignored);
        BuildLevelMenu();
    }

    // An empty field level named `name` in the levels file, with its hero
    // start in its last cell (a level is saved only with one); `seed` puts
    // pieces in first. 70 x 50 cells unless `width` and `height` say.
    void WriteField(const std::string& name, const std::function<void(Level&)>& seed = nullptr,
                    SInt16 width = kFieldWidth, SInt16 height = kFieldHeight)
    {
        Level level;
        CopyCString(name.c_str(), level.name);
        level.Init(width, height, 9, 0);
        level.AddPieceSet("Basic Stamps");
        level.AddPieceSet("Basic Stuff");
        level.SetPiece(8, SInt32(width) * height - 1, kHeroStart);
        if (seed) seed(level);
        ASSERT_EQ(level.Save(levelsFILE), 0);
        level.Dispose();
        written.push_back(name);
    }

    // Three pieces of one layer below the Stamps that the level can place;
    // the layer's key is typed to make it current.
    ::testing::AssertionResult ChoosePieces(std::vector<UInt16>* pieces)
    {
        Level* level = levelEDIT->level;
        for (SInt8 layer = 0; layer < 8; ++layer) {
            pieces->clear();
            for (SInt16 s = 0; s < level->NumPieceSets(); ++s) {
                PieceSet* set = level->pset[UInt32(s)];
                for (SInt32 k = 0; set && k < set->NumPieces() && pieces->size() < 3; ++k) {
                    const UInt16 g = set->GlobalPiece(UInt16(k));
                    if (set->Layer(UInt16(k)) == layer && level->propTable[g] != 0) pieces->push_back(g);
                }
            }
            if (pieces->size() < 3) continue;
            if (std::string lost = Type(std::to_string(layer), Qt::Key_0 + layer); !lost.empty())
                return ::testing::AssertionFailure() << lost;
            PassesUntilQuiet();
            if (levelEDIT->layer != layer)
                return ::testing::AssertionFailure()
                       << "the key " << int(layer) << " did not choose its layer";
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no layer of the level's sets has three placeable pieces";
    }

    // The brush: `entries` row by row, `columns` wide.
    void Brush(const std::vector<long>& entries, size_t columns)
    {
        levelEDIT->ClearBuffer();
        levelEDIT->SetBufferSize(UInt8(columns), UInt8(entries.size() / columns));
        for (size_t i = 0; i < entries.size(); ++i)
            levelEDIT->SetBuffer(UInt8(i % columns), UInt8(i / columns), entries[i]);
    }

    // The centre of a cell on the X server's screen.
    QPoint OnScreen(SInt32 column, SInt32 row)
    {
        const Rect r = ViewOf(*levelEDIT).CellRect(column, row);
        NQPPoint p{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
        NQP_LocalToGlobal(PlatformWindow(levelEDIT->window), &p);
        return QPoint(p.h, p.v);
    }

    static std::string At(QPoint p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); }

    // xdotool's words for a drag with the mouse from one cell to another.
    std::string DragWords(SInt32 c0, SInt32 r0, SInt32 c1, SInt32 r1)
    {
        const QPoint a = OnScreen(c0, r0), b = OnScreen(c1, r1);
        return "xdotool mousemove " + At(a) + " mousedown 1 mousemove " + At((a + b) / 2) + " mousemove " +
               At(b) + " mouseup 1";
    }

    // A drag from one cell to another, then passes until `done` holds.
    ::testing::AssertionResult DragUntil(SInt32 c0, SInt32 r0, SInt32 c1, SInt32 r1,
                                         const std::function<bool()>& done, const std::string& what)
    {
        const std::string drag = DragWords(c0, r0, c1, r1);
        if (std::system(drag.c_str()) != 0) return ::testing::AssertionFailure() << drag << " failed";
        if (!WaitFor([&] {
                Passes(1);
                return done();
            }))
            return ::testing::AssertionFailure() << what << " never came after " << drag;
        PassesUntilQuiet();
        return ::testing::AssertionSuccess();
    }

    // A drag until the level's edits moved on, a dialog showed or a beep
    // came (a stroke that changed nothing, a refusal): each is the editor's
    // answer, which the case then judges, rather than a wait for a change
    // that will not come.
    ::testing::AssertionResult Drag(SInt32 c0, SInt32 r0, SInt32 c1, SInt32 r1)
    {
        const UInt32 before = levelEDIT->editGeneration;
        const size_t dialogs = NQP_ResponderRecords().size();
        const int beeps = NQP_BeepCount();
        return DragUntil(
            c0, r0, c1, r1,
            [&] {
                return levelEDIT->editGeneration != before || NQP_ResponderRecords().size() != dialogs ||
                       NQP_BeepCount() != beeps;
            },
            "a change of the level, a dialog or a beep");
    }

    ::testing::AssertionResult Key(const std::string& keys, int last)
    {
        if (std::string lost = Type(keys, last); !lost.empty()) return ::testing::AssertionFailure() << lost;
        PassesUntilQuiet();
        return ::testing::AssertionSuccess();
    }

    // The cursor moved by the arrows to a cell.
    ::testing::AssertionResult CursorTo(SInt32 column, SInt32 row)
    {
        const SInt32 dx = column - levelEDIT->cursorColumn, dy = row - levelEDIT->cursorRow;
        const std::string keys = Times(dx < 0 ? "Left" : "Right", size_t(std::abs(dx))) +
                                 Times(dy < 0 ? "Up" : "Down", size_t(std::abs(dy)));
        if (keys.empty()) return ::testing::AssertionSuccess();
        const bool lastUpDown = dy != 0;
        if (auto r = Key(keys, lastUpDown ? (dy < 0 ? Qt::Key_Up : Qt::Key_Down)
                                          : (dx < 0 ? Qt::Key_Left : Qt::Key_Right));
            !r)
            return r;
        if (levelEDIT->cursorColumn != column || levelEDIT->cursorRow != row)
            return ::testing::AssertionFailure() << "the cursor is at " << levelEDIT->cursorColumn << ", "
                                                 << levelEDIT->cursorRow << ", not " << column << ", " << row;
        return ::testing::AssertionSuccess();
    }

    // Save by its key (it asks first), the levels file checked, and the
    // level `name` read back from disk.
    std::unique_ptr<Level> SaveAndRead(const std::string& name = kField)
    {
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        EXPECT_TRUE(Key("ctrl+s", Qt::Key_Control));
        EXPECT_EQ(NQP_ResponderPending(), 0) << "ctrl+s asked nothing";
        EXPECT_EQ(levelEDIT->changed, 0) << "ctrl+s left the level unsaved";
        EXPECT_EQ(RunLevelsChecker(levelsFILE, Text(filePREFS.cryptKey), mainLevelsFILE), 0);
        std::unique_ptr<Level> disk = piececmdstest::ReadLevel(name);
        if (!disk) ADD_FAILURE() << "the saved level " << name << " cannot be read";
        return disk;
    }

    static std::vector<UInt16> Cells(Level* level, SInt8 layer)
    {
        std::vector<UInt16> cells;
        for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
            cells.push_back(level->piece[UInt32(layer)][UInt32(cell)]);
        return cells;
    }

    // The layer's cells as the saved file holds them.
    std::vector<UInt16> Saved(SInt8 layer)
    {
        std::unique_ptr<Level> disk = SaveAndRead();
        return disk ? Cells(disk.get(), layer) : std::vector<UInt16>{};
    }

    std::vector<UInt16> Memory(SInt8 layer) { return Cells(levelEDIT->level, layer); }

    // The level `name` open with its pieces chosen (`p`), zoomed out to 1/4,
    // where 50 x 40 cells fit the window.
    void OpenZoomedOut(std::vector<UInt16>* p, const char* name = kField)
    {
        ASSERT_NE(OpenLevel(name), nullptr);
        ASSERT_TRUE(ChoosePieces(p));
        while (levelEDIT->viewDivisor < 4)
            ASSERT_TRUE(Key("ctrl+minus", Qt::Key_Control));
    }

    std::vector<std::string> written;
};

} // namespace editortest
