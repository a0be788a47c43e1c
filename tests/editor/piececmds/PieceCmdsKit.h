// The piece commands' tests work on a copy of the sample's plain custom
// levels file without its levels: each test writes the small levels it needs,
// opens one of them and selects pieces of "Garden Bricks" (10 x 3 pieces from
// 30720, every piece on Midground) in the palette window.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <map>
#include <memory>

#include "LevelEditorApp.h"
#include "NQP_Alert.h"
#include "NQ_ProgramUtils.h"
#include "PieceCommands.h"
#include "editor/psets/PsetsKit.h"

namespace piececmdstest {

using namespace psetstest;

constexpr const char* kBricks = "Garden Bricks";
constexpr UInt16 kBricksBase = 30720;
constexpr SInt8 kMidground = 3, kItems = 4, kForeground = 7;
constexpr const char* kSetsOfLevel[] = {"Basic Stamps", "Basic Stuff", "Garden Bricks"};

// The global number of a piece of "Garden Bricks" by its local index.
inline UInt16 Brick(int local)
{
    return UInt16(kBricksBase + (local / 10) * 256 + local % 10);
}

inline std::vector<std::string> BricksLevelSets()
{
    return {std::begin(kSetsOfLevel), std::end(kSetsOfLevel)};
}

inline NQPResponse Popup(int item)
{
    NQPResponse r;
    r.kind = kNQPRespondMenuPopup;
    r.item = item;
    return r;
}

// Every file of the open levels file with its bytes.
inline std::map<std::string, std::string> Files()
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(levelsFILE))
        if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path().string());
    return files;
}

// A file's inode: a safe save puts a new file in place of the old one.
inline ino_t Inode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline std::string SetFile(const char* set, const char* extension)
{
    return PieceSetsFolder() + "/" + set + extension;
}

// A level of the open levels file as it is on disk (cells and set names only).
inline std::unique_ptr<Level> ReadLevel(const std::string& name)
{
    auto level = std::make_unique<Level>();
    level->loadGraphics = 0;
    level->loadSkyMap = 0;
    level->SetCryptKey(filePREFS.cryptKey);
    level->SetupFolders(mainLevelsFILE, levelsFILE);
    FILE* file = OpenFileInDirectory((name + ".plist").c_str(), levelsFILE, "rb");
    if (!file) return nullptr;
    const SInt16 err = level->Load(file, false, true);
    CloseFile(&file);
    return err == 0 ? std::move(level) : nullptr;
}

// A set of the open levels file as it is on disk.
inline PieceSet* ReadSet(const char* name, Level* scratch)
{
    scratch->loadGraphics = 0;
    scratch->basePieceSetsFolder = mainLevelsFILE + "/Piece Sets";
    scratch->customPieceSetsFolder = PieceSetsFolder();
    auto* set = new PieceSet;
    if (set->Load(PStr(name), nullptr, scratch, 1) != 0) {
        set->Release();
        return nullptr;
    }
    return set;
}

// Writes larger than `bytes` fail from now on, as under a shell's `ulimit
// -f`: the editor ignores SIGXFSZ itself, so a write past the limit fails
// with EFBIG instead of ending it. Unlimit lifts the limit.
inline void LimitWrites(rlim_t bytes)
{
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}
inline void Unlimit()
{
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// A file of the levels file made unwritable: a folder stands in its place
// until Restore puts the file back.
class BlockedFile
{
  public:
    void Block(const std::string& path)
    {
        this->path = path;
        fs::rename(path, path + ".kept");
        fs::create_directory(path);
    }
    void Restore()
    {
        if (path.empty()) return;
        fs::remove_all(path);
        fs::rename(path + ".kept", path);
        path.clear();
    }
    ~BlockedFile() { Restore(); }

  private:
    std::string path;
};

// A command cancelled at one of its questions: the answers given, and
// whether an open level is changed first (so that the save prompt comes).
struct CancelCase
{
    const char* what;
    bool levelChanged;
    std::vector<NQPResponse> answers;
};

// The responder's records and queue emptied, then the answers queued.
inline void Answer(const std::vector<NQPResponse>& answers)
{
    NQP_ResponderClear();
    for (const NQPResponse& r : answers)
        NQP_ResponderQueue(r);
}

// The push buttons of a dialog: title, default and cancel flags.
struct Button
{
    std::string title;
    bool isDefault, isCancel;
};
inline std::vector<Button> Buttons(NQPWindow* dialog)
{
    std::vector<Button> buttons;
    NQPControl* root = NQP_RootControl(dialog);
    for (int i = 1; i <= NQP_CountSubControls(root); ++i) {
        NQPControl* c = NQP_IndexedSubControl(root, i);
        if (NQP_ControlKind(c) == kNQPPushButton)
            buttons.push_back({NQP_ControlTitle(c), NQP_ControlIsDefault(c), NQP_ControlIsCancel(c)});
    }
    return buttons;
}

class PieceCmds : public PsetsFile
{
  protected:
    void SetUp() override
    {
        PsetsFile::SetUp();
        for (const char* level : {"Garden Path", "Garden Shed"})
            fs::remove(LevelPath(level));
        ports = PortStackSize();
        beeps = NQP_BeepCount();
    }
    void TearDown() override
    {
        Unlimit();
        customStairsHOOK = nullptr;
        EXPECT_EQ(PortStackSize(), ports) << "the port stack is as it was";
        PsetsFile::TearDown();
    }

    // Opens a level with `set` current and the palette window open.
    void OpenOn(const std::string& name, const char* set = kBricks)
    {
        ASSERT_NE(Open(name), nullptr);
        editor->ChoosePieceSetName(set, 1);
        ASSERT_TRUE(Set() && EqualStr(Set()->name, set)) << set;
        OpenPieceSetWindow();
        ASSERT_NE(psetWIND, nullptr);
        Passes(2);
    }

    PieceSet* Set() const
    {
        return editor && editor->curPset >= 0 && editor->curPset < level->NumPieceSets()
                   ? level->pset[UInt32(editor->curPset)]
                   : nullptr;
    }

    // Selects columns x rows pieces from (column, row) of the current set, as
    // a drag in the palette on `layer` (the first piece's layer when -1) does.
    void Select(int column, int row, int columns, int rows, SInt8 layer = -1)
    {
        const int across = Set()->piecesH;
        editor->layer = layer >= 0 ? layer : Set()->Layer(UInt16(column + row * across));
        Rect r{SInt16(row * 24), SInt16(column * 24), SInt16((row + rows) * 24),
               SInt16((column + columns) * 24)};
        editor->chosenRect = r;
        editor->FillBuffer(&r);
    }

    // A click on each cell (column, row) of the level window, the pointer
    // moved there first, as a designer stamps the brush cell by cell.
    void ClickCells(const std::vector<std::pair<int, int>>& cells)
    {
        QWidget* content = NQP_WindowContentWidget(PlatformWindow(window));
        for (const auto& [column, row] : cells) {
            const QPoint at(column * 32 + 5, row * 32 + 5);
            ContentMouse(window, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
            Passes(2);
            QuickClick(content, QPointF(at));
            PassesUntilQuiet();
            Passes(2);
        }
    }

    int Beeps() const { return NQP_BeepCount() - beeps; }

    SInt16 ports = 0;
    int beeps = 0;
};

} // namespace piececmdstest
