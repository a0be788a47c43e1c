// Every menu command chosen as a click chooses it, checked by what it does:
// the dialog it opens, the window, the state or the file it changes, the
// folder it shows. One editor serves every row; whatever opens is cancelled
// and the state is put back between rows.
#include <QUrl>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include "Clipboard.h"
#include "HelpScreen.h"
#include "MenusKit.h"
#include "NQP_Clipboard.h"
#include "NQP_Launch.h"
#include "PieceFlavor.h"
#include "Preview.h"
#include "TestRun.h"
#include "ResponderTestMain.h"

using namespace menutest;

namespace {

std::vector<std::string> unanswered, opened;

void Unanswered(const char* message)
{
    unanswered.emplace_back(message);
}

std::vector<std::string> testRuns;
OSErr RecordTestRun(const unsigned char* file, const unsigned char* level)
{
    testRuns.push_back(std::string(reinterpret_cast<const char*>(file + 1), file[0]) + "/" +
                       std::string(reinterpret_cast<const char*>(level + 1), level[0]));
    return 0;
}

// What was handed to the desktop, as the path it names when it names one.
bool RecordOpened(const char* url)
{
    const QUrl u = QUrl::fromEncoded(url);
    opened.emplace_back(u.isLocalFile() ? u.toLocalFile().toStdString() : std::string(url));
    return true;
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

std::string Hex(long n)
{
    char text[24];
    std::snprintf(text, sizeof text, n >= 0 ? "%lX" : "%ld", n);
    return text;
}

// The editor's pieces on the clipboard: their set, size and first piece.
std::string ClipboardPieces()
{
    PieceFlavor flavor;
    std::string source;
    bool offered = false;
    if (!ReadClipboardPieces(&flavor, &source, &offered)) return offered ? "unreadable" : "empty";
    return std::string(Str(flavor.setName)) + " " + std::to_string(flavor.columns) + "x" +
           std::to_string(flavor.rows) + " from " + (flavor.globals.empty() ? "?" : Hex(flavor.globals[0]));
}

int LevelWindows()
{
    int windows = 0;
    for (NQPWindow* x = NQP_FrontWindow(); x; x = NQP_NextWindow(x))
        windows += LevelWindowRecord(EngineWindow(x)) != nullptr;
    return windows;
}

// Things a row's `before` changed that Reset puts back.
std::vector<std::function<void()>> putBack;

struct EffectRow
{
    SInt16 menu, item;
    std::string effect;                // what the choice did, as Effects() tells it
    std::function<void()> before = {}; // the state the command needs, beyond the level window
};

class MenuEffects : public LevelWindowWithSets
{
  protected:
    void SetUp() override
    {
        saved = ReadFile(LevelPath("Garden Path"));
        NQP_ResponderSetFailureHook(Unanswered);
        NQP_SetURLOpener(RecordOpened);
        testRunPROC = RecordTestRun;
        OpenWithSets(3);
    }
    void TearDown() override
    {
        NQP_ResponderSetFailureHook(testmain::Unanswered);
        NQP_SetURLOpener(nullptr);
        testRunPROC = AE_TestRun;
        Reset();
        LevelWindowWithSets::TearDown();
        std::filesystem::remove_all(LevelPath("Garden Path"));
        WriteFile(LevelPath("Garden Path"), saved);
    }

    // The state every row starts from: Garden Path alone in its window, its
    // second set current, nothing else open, the preferences as they were.
    void Reset()
    {
        NQP_ResponderClear();
        unanswered.clear();
        opened.clear();
        testRuns.clear();
        NQP_ClipboardClear();
        for (auto it = putBack.rbegin(); it != putBack.rend(); ++it)
            (*it)();
        putBack.clear();
        // Rows start with an empty brush, and Garden Path alone: a level
        // another row opened closes, and the loop opens Garden Path again.
        if (levelEDIT) levelEDIT->ClearBuffer();
        if (LevelWindows() > 1) CloseAllLevelWindows();
        ClosePieceSetWindow();
        if (previewWIND) ClosePreviewWindow();
        if (helpWINDOW.context.Window()) HelpWindow::Close();
        helpSCREEN.topic.clear();
        PREFS.pieceParams = prefs[0];
        PREFS.roomGrid = prefs[1];
        PREFS.highContrast = prefs[2];
        skillLEVEL = skill;
    }

    // What there is to see, one line per thing.
    std::string State()
    {
        std::string s;
        auto line = [&s](const std::string& name, const std::string& value) {
            s += name + "=" + value + "\n";
        };
        line("level windows", std::to_string(LevelWindows()));
        line("palette", psetWIND ? "open" : "closed");
        line("preview", previewWIND ? "open" : "closed");
        line("help", helpSCREEN.topic);
        line("piece params", std::to_string(PREFS.pieceParams));
        line("room grid", std::to_string(PREFS.roomGrid));
        line("high contrast", std::to_string(PREFS.highContrast));
        line("skill", std::to_string(skillLEVEL));
        LevelEditor* e = levelEDIT;
        Str255 name = {0};
        if (e) e->level->GetName(name);
        line("level", e ? std::string(Str(name)) : "none");
        // Without a level window, these lines are not there.
        if (e) {
            line("layer", std::to_string(e->layer));
            line("set", std::to_string(e->curPset));
            line("brush", std::to_string(e->buffW) + "x" + std::to_string(e->buffH));
            std::string pieces;
            for (int row = 0; row < e->buffH; ++row)
                for (int column = 0; column < e->buffW; ++column)
                    pieces += (pieces.empty() ? "" : " ") + Hex(e->pieceBuff[UInt32(column + row * 20)]);
            line("brush pieces", pieces);
            const Rect& r = e->chosenRect;
            line("selection", std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                  std::to_string(r.right) + "," + std::to_string(r.bottom));
            line("changed", std::to_string(e->changed));
            line("sky map", std::string(Str(e->level->skyMap.name)));
        }
        line("Garden Path file", ReadFile(LevelPath("Garden Path")) == saved ? "as saved" : "written");
        line("clipboard", ClipboardPieces());
        line("test-run", Joined(testRuns));
        line("opened", Joined(opened));
        return s;
    }

    // The dialogs shown and the lines of State() that changed or came since
    // `was`, matched by name: a level window that went leaves the level's
    // lines out, and "level=none" says so.
    std::string Effects(const std::string& was)
    {
        std::string out;
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            out += "dialog " + r.name + (r.title.empty() ? "" : " \"" + r.title + "\"") + "; ";
        std::map<std::string, std::string> before;
        std::istringstream a(was), b(State());
        for (std::string x; std::getline(a, x);)
            before[x.substr(0, x.find('='))] = x;
        for (std::string y; std::getline(b, y);) {
            const auto it = before.find(y.substr(0, y.find('=')));
            if (it == before.end() || it->second != y) out += y + "; ";
        }
        return out;
    }

    std::string saved;
    UInt8 prefs[3] = {PREFS.pieceParams, PREFS.roomGrid, PREFS.highContrast};
    UInt8 skill = skillLEVEL;
};

// Garden Bricks, the sample's own set, current with its palette open and one
// piece in the brush: what the piece-art commands need.
void PieceArt()
{
    LevelEditor* editor = levelEDIT;
    editor->curPset = 2;
    OpenPieceSetWindow();
    editor->layer = editor->level->pset[2]->Layer(0);
    Rect one{0, 0, 24, 24};
    editor->chosenRect = one;
    editor->FillBuffer(&one);
}

// The piece-art state with the set's second piece in the level under the
// brush frame, on the brush's layer: a pick-up there fills the brush with it.
void UnderTheFrame()
{
    PieceArt();
    LevelEditor* editor = levelEDIT;
    Level* level = editor->level;
    const SInt8 layer = editor->layer;
    const SInt32 cell = editor->GetSinglePieceNum();
    ASSERT_TRUE(cell >= 0 && cell < level->NumPieces()) << "the frame is off the level: " << cell;
    const UInt16 was = level->GetPiece(layer, cell);
    level->SetPiece(layer, cell, level->pset[2]->GlobalPiece(1));
    putBack.push_back([level, layer, cell, was] {
        if (levelEDIT && levelEDIT->level == level) level->SetPiece(layer, cell, was);
    });
}

// The same, with the set's first piece selected and its second on the
// clipboard: Copy, Paste, Eraser and Pickup would each change something.
void SecondPieceCopied()
{
    UnderTheFrame();
    LevelEditor* editor = levelEDIT;
    Rect second{0, 24, 24, 48};
    editor->chosenRect = second;
    editor->FillBuffer(&second);
    Menu_CopyPieces();
    EXPECT_EQ(ClipboardPieces(), "Garden Bricks 1x1 from 7801");
    PieceArt();
}

// The piece-art state with the selected piece on the clipboard.
void SelectionCopied()
{
    PieceArt();
    Menu_CopyPieces();
    EXPECT_EQ(ClipboardPieces(), "Garden Bricks 1x1 from 7800");
}

TEST_F(MenuEffects, EachItemChosenRunsItsOwnCommand)
{
    // An empty effect is an item with no command of its own: a submenu's
    // (Open Levels, the two Tools, Assistants); Undo and Redo with no step to
    // take back or put back; Cut and Clear, which the
    // Edit menu lists but which run nothing in this editor (seen with a
    // selection, a block on the clipboard and a piece under the frame, where
    // Copy, Paste, Eraser or Pickup would each change something); and the open
    // level chosen again, which leaves its window as it is.
    const std::vector<EffectRow> rows = {
        {129, 1, ""},                                                               // Open Levels
        {129, 2, "level windows=0; level=none; "},                                  // Close
        {129, 3, "opened=" + mainSupportFOLD + "; "},                               // Support Files
        {129, 5, "dialog Confirm Don't \"Save\"; "},                                // Save
        {129, 6, "dialog Confirm \"Revert\"; "},                                    // Revert
        {129, 8, "dialog File Options \"File Options\"; "},                         // Options
        {129, 10, "dialog Alert \"Password\"; "},                                   // Password
        {129, 12, "dialog Export Level as Image \"Export Level as Image\"; "},      // Export Level as Image
        {130, 1, "", SecondPieceCopied},                                            // Undo
        {130, 2, "", SecondPieceCopied},                                            // Redo
        {130, 4, "", SecondPieceCopied},                                            // Cut
        {130, 5, "clipboard=Garden Bricks 1x1 from 7800; ", PieceArt},              // Copy
        {130, 6, "clipboard=empty; ", SelectionCopied},                             // Paste
        {130, 7, "", SecondPieceCopied},                                            // Clear
        {131, 1, "piece params=0; "},                                               // Piece Params
        {131, 2, "room grid=1; "},                                                  // Room Grid
        {131, 4, "dialog Jump To \"Jump To\"; "},                                   // Jump To
        {132, 1, "dialog New Level \"New Level\"; "},                               // New Level
        {132, 2, "dialog Input \"Rename Level\"; "},                                // Rename Level
        {132, 3, "dialog Resize Level \"Resize Level\"; "},                         // Resize Level
        {132, 4, "dialog Confirm \"Delete Level\"; "},                              // Delete Level
        {132, 5, ""},                                                               // Tools
        {132, 7, ""},                                                               // Garden Path
        {132, 8, "level windows=2; level=Garden Shed; layer=8; set=0; "},           // Garden Shed
        {201, 1, "test-run=Sample Adventure/Garden Path; "},                        // Test Run
        {201, 3, "preview=open; level=none; "},                                     // Preview
        {201, 4, "skill=0; ", [] { skillLEVEL = 1; }},                              // Beginner
        {201, 5, "skill=1; "},                                                      // Intermediate
        {201, 6, "skill=2; "},                                                      // Advanced
        {201, 8, "dialog Exits \"Exits\"; "},                                       // Configure Exits
        {133, 1, "dialog New Piece Set \"New Piece Set\"; "},                       // New Piece Set
        {133, 2, "dialog Choose Piece Set \"Rename Piece Set\"; "},                 // Rename Piece Set
        {133, 3, "dialog Alert \"Resize Piece Set\"; "},                            // Resize Piece Set
        {133, 4, "dialog Choose Piece Set \"Delete Piece Set\"; "},                 // Delete Piece Set
        {133, 5, ""},                                                               // Tools
        {133, 6, "dialog Piece Set Animation \"Piece Set Animation\"; ", PieceArt}, // Animation
        {133, 8, "palette=open; "},                                                 // Select Pieces
        {133, 9, "dialog Config Psets \"Configure Piece Sets\"; "},                 // Configure Piece Sets
        {133, 10, "set=0; "},                                                       // Prev Piece Set
        {133, 11, "set=2; "},                                                       // Next Piece Set
        {133, 12, "dialog Choose Piece Set \"Duplicate Piece Set\"; "},             // Duplicate Piece Set
        {133, 14, "palette=open; set=0; "},                                         // Basic Stamps
        {133, 15, "palette=open; "},                                                // Basic Stuff
        {133, 16, "palette=open; set=2; "},                                         // Garden Bricks
        {202, 1, "dialog Pop-up Menu \"Layer Popup\"; ", PieceArt},                 // Set Layer
        {202, 2, "dialog Pop-up Menu \"Property Popup\"; ", PieceArt},              // Set Property
        {202, 4, "dialog Piece Masks \"Edit Masks\"; ", PieceArt},                  // Edit Masks
        {202, 5, "dialog Piece Shadows \"Edit Piece Shadows\"; ", PieceArt},        // Edit Shadows
        {202, 6, "dialog Confirm \"Edit Alpha\"; ", PieceArt},                      // Edit Alpha
        {202, 8, "dialog Filter Shadows \"Filter Colors\"; ", PieceArt},            // Filter Colors
        {202, 9, "dialog Confirm \"\"X\" Pieces\"; ", PieceArt},                    // "X" Pieces
        {202, 11, "dialog Piece Usage \"Check Usage\"; ", PieceArt},                // Check Usage
        {202, 12, "high contrast=1; ", PieceArt},                                   // High Contrast
        {202, 14, "dialog Alert \"Custom Stairs\"; ", PieceArt},                    // Custom Stairs
        {134, 1, "brush pieces=0; selection=0,0,0,0; ", UnderTheFrame},             // Eraser
        {134, 2, "brush pieces=7801; selection=0,0,0,0; ", UnderTheFrame},          // Pickup
        {134, 3, "dialog Confirm \"Clear Layer\"; "},                               // Clear Layer
        {134, 5, "layer=0; "},                                                      // Scenery
        {134, 6, "layer=1; "},                                                      // Background
        {134, 7, "layer=2; "},                                                      // Lighting
        {134, 8, "layer=3; "},                                                      // Midground
        {134, 9, "layer=4; "},                                                      // Items
        {134, 10, "layer=5; "},                                                     // Secret
        {134, 11, "layer=6; "},                                                     // Animation
        {134, 12, "layer=7; "},                                                     // Foreground
        {134, 13, "layer=8; "},                                                     // Stamps
        {135, 1, "dialog Edit Sky Map \"Edit Sky Map\"; "},                         // New Sky Map
        {135, 2, "dialog Choose Sky Map \"Edit Sky Map\"; "},                       // Edit Sky Map
        {135, 3, "dialog Choose Sky Map \"Rename Sky Map\"; "},                     // Rename Sky Map
        {135, 4, "dialog Choose Sky Map \"Delete Sky Map\"; "},                     // Delete Sky Map
        {135, 6, "changed=1; sky map=; "},                                          // Default
        {135, 8, "sky map=Garden Sky; "},                                           // Garden Sky
        {135, 10, "sky map=Dusk Hills; "},                                          // Dusk Hills
        {135, 11, "sky map=Valley; "},                                              // Valley
        {136, 1, "help=Tutorial; "},                                                // Tutorial
        {136, 2, "help=Hot Keys; "},                                                // Hot Keys
        {136, 3, ""},                                                               // Assistants
        {200, 1, "dialog Input \"New Levels File\"; "},                             // New Levels File
        {200, 2, "dialog Confirm Don't \"Delete Levels File\"; "},                  // Delete Levels File
        {200, 4, "dialog Confirm Don't \"Open Levels File\"; "},                    // Locked Keep
        {200, 5, "dialog Confirm Don't \"Open Levels File\"; "},                    // Sample Adventure
        {203, 1, "dialog Confirm \"Catapult\"; "},                                  // Catapult
        {203, 2, "dialog Confirm \"Chopper\"; "},                                   // Chopper
        {203, 3, "dialog Confirm \"Doors\"; "},                                     // Doors
        {203, 4, "dialog Confirm \"Dungeons\"; "},                                  // Dungeons
        {203, 5, "help=Henchmen; "},                                                // Henchmen
        {203, 6, "dialog Confirm \"Lasers\"; "},                                    // Lasers
        {203, 7, "help=Platforms; "},                                               // Platforms
        {203, 8, "help=Scrolling; "},                                               // Scrolling
        {203, 9, "help=Secrets; "},                                                 // Secrets
        {203, 10, "dialog Confirm \"Switches\"; "},                                 // Switches
    };
    for (const EffectRow& row : rows) {
        Reset();
        if (!levelEDIT) OpenWithSets(3);
        ASSERT_NE(levelEDIT, nullptr);
        levelEDIT->curPset = 1;
        if (row.before) row.before();
        const std::string was = State();
        ChooseAndDispatch(row.menu, row.item, 2);
        EXPECT_EQ(Effects(was), row.effect) << row.menu << "/" << row.item;
    }
}

} // namespace
