// The order of a paste's writes: whichever write fails, no level on disk is
// left holding a number whose piece has no art in the set files on disk.
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "editor/clipboard/ClipboardKit.h"

namespace {
using namespace cliptest;

int savesSeen = 0;
int failAt = -1;
std::vector<std::string> targets;

bool FailOneSave(const std::string& target)
{
    targets.push_back(fs::path(target).filename().string());
    return savesSeen++ == failAt;
}

class WriteOrder : public ClipboardFile
{
  protected:
    void TearDown() override
    {
        saveFailHOOK = nullptr;
        ClipboardFile::TearDown();
    }

    // The whole setting on a fresh copy: the destination piece Moss (1, 1)
    // has no art on disk yet, and two levels place the piece to be moved.
    void Prepare()
    {
        WriteSet("Moss Bricks", kMossBase);
        MakeLevel("Clip Other", {"Garden Bricks"}, {{2, 44, Garden(0, 0)}});
        OpenWith("Clip Main", {"Basic Stamps", "Garden Bricks", "Moss Bricks"}, {{3, 45, Garden(0, 0)}});
        PieceSet* moss = level->pset[2];
        const Rect r = moss->PieceRect(11);
        PushPort();
        PixMaps::SetPort_(moss->pmap, nullptr);
        EraseRect(&r);
        PopPort();
        ASSERT_EQ(moss->SavePict(levelsFILE), 0);
        editor->ChoosePieceSet(1, 1);
        Select(0, 0, 1, 1);
        Copy();
        ASSERT_EQ(clipWIDTH, 1);
        editor->ChoosePieceSet(2, 1);
        Select(1, 1, 1, 1);
    }

    // Every Garden or Moss number placed in a level on disk, with the level.
    std::vector<std::pair<std::string, UInt16>> Placements()
    {
        std::vector<std::pair<std::string, UInt16>> out;
        for (const char* name : {"Clip Main", "Clip Other"})
            for (const auto& [where, v] : ReadDiskLevel(name).cells)
                if ((v >= 0x7800 && v < 0x7800 + 0x300) || (v >= kMossBase && v < kMossBase + 0x300))
                    out.push_back({name, v});
        return out;
    }

    // Whether the piece's 32 x 32 block in its set's picture on disk is more than blank.
    static bool HasArt(const DiskSet& set, UInt16 base, UInt16 v)
    {
        const int column = (v & 0xFF) - (base & 0xFF), row = (v >> 8) - (base >> 8);
        EXPECT_TRUE(column >= 0 && column < 10 && row >= 0 && row < 3) << v;
        if (column < 0 || column >= 10 || row < 0 || row >= 3) return false;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (set.picture[size_t(row * 32 + y) * size_t(set.pictureWidth) + size_t(column * 32 + x)] !=
                    0x00FFFFFFu)
                    return true;
        return false;
    }
};

TEST_F(WriteOrder, AFailedWriteNeverLeavesALevelPointingAtMissingArt)
{
    // A paste that goes through, to learn its writes.
    Prepare();
    savesSeen = 0;
    failAt = -1;
    targets.clear();
    saveFailHOOK = FailOneSave;
    Paste();
    saveFailHOOK = nullptr;
    const std::vector<std::string> writes = targets;
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(writes.front(), "Moss Bricks.png") << "the destination's art goes first";
    EXPECT_EQ(ReadDiskLevel("Clip Other").cells.at({2, 44}), UInt16(kMossBase + 1 + 256));

    for (int k = 0; k < int(writes.size()); ++k) {
        SCOPED_TRACE("failing write " + std::to_string(k) + ": " + writes[size_t(k)]);
        ClipboardFile::TearDown();
        ClipboardFile::SetUp();
        Prepare();
        // The alert that reports the failed write, and the one that says nothing changed.
        NQP_ResponderQueue(Respond(kNQPRespondPress, FourCC("ok  ")));
        NQP_ResponderQueue(Respond(kNQPRespondPress, FourCC("ok  ")));
        savesSeen = 0;
        failAt = k;
        targets.clear();
        saveFailHOOK = FailOneSave;
        Paste();
        saveFailHOOK = nullptr;
        EXPECT_EQ(DialogsSaying("could not finish, so it was undone"), 1);
        const DiskSet garden = ReadDiskSet("Garden Bricks"), moss = ReadDiskSet("Moss Bricks");
        for (const auto& [levelName, v] : Placements())
            EXPECT_TRUE(v >= kMossBase ? HasArt(moss, kMossBase, v) : HasArt(garden, kGardenBase, v))
                << levelName << " holds " << v;
    }
}

} // namespace
