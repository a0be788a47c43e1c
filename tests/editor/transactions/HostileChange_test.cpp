// A change folder that no interrupted command of this levels file made (links
// out of it, names and journal lines the transaction never writes) is left
// alone and reported once: opening the file moves nothing anywhere. What a
// kill leaves is repaired, its cut-short copies included.
#include "editor/transactions/TransactionsKit.h"

namespace {
using namespace txntest;

constexpr const char kCannotRepair[] = "The levels file holds an unfinished change that cannot be repaired.";

// A change folder with its "old" folders and the journal.
void Plant(const std::string& folder, const std::string& journal)
{
    fs::create_directories(folder + "/old/Piece Sets");
    fs::create_directories(folder + "/old/Sky Maps");
    WriteFile(folder + "/Journal.txt", journal);
}

// The file system's time now, as a journal's "new" line gives it.
std::string Now()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return std::to_string(now.tv_sec) + " " + std::to_string(now.tv_nsec);
}

class HostileChange : public Transactions
{
  protected:
    std::string Folder() const { return copy + "/" + kChangeFolder; }
};

TEST_F(HostileChange, AFolderNoCommandMadeIsLeftAloneAndReportedOnce)
{
    MakeUsers(1);
    struct Case
    {
        const char* what;
        void (*plant)(const std::string& folder, const std::string& file);
    } cases[] = {
        {"the folder is a link to another levels file",
         [](const std::string& folder, const std::string&) {
             fs::create_directory_symlink(mainLevelsFILE, folder);
         }},
        {"its backups are a link to the game's levels file",
         [](const std::string& folder, const std::string&) {
             fs::create_directories(folder);
             WriteFile(folder + "/Journal.txt", "command Rename Piece Set\nkeep Garden Path.plist\n");
             fs::create_directory_symlink(mainLevelsFILE, folder + "/old");
         }},
        {"a kept original is a link",
         [](const std::string& folder, const std::string&) {
             Plant(folder, "command Rename Piece Set\nkeep Garden Path.plist\n");
             fs::create_symlink(mainLevelsFILE + "/Piece Sets/Basic Stamps.plist",
                                folder + "/old/Garden Path.plist");
         }},
        {"a journal line leading out of the levels file",
         [](const std::string& folder, const std::string&) {
             Plant(folder, "command Rename Piece Set\nnew ../Other.tnhlevels/Garden Path.plist\n");
         }},
        {"a journal line the transaction never writes",
         [](const std::string& folder, const std::string&) {
             Plant(folder, "command Rename Piece Set\nremove Garden Path.plist\n");
         }},
        {"a kept original the journal does not name",
         [](const std::string& folder, const std::string&) {
             Plant(folder, "command Rename Piece Set\n");
             WriteFile(folder + "/old/Garden Path.plist", "not this file's");
         }},
        {"a place that is a link",
         [](const std::string& folder, const std::string& file) {
             Plant(folder, "command Rename Piece Set\nnew Linked.plist\n");
             fs::create_symlink(mainLevelsFILE + "/Piece Sets/Basic Stamps.plist", file + "/Linked.plist");
         }},
        // The repair would delete a "new" file: the options, the lock, or a
        // level that was there before the journal was.
        {"the options named as the command's new file",
         [](const std::string& folder, const std::string&) {
             Plant(folder, "command Rename Piece Set\nnew Options.txt " + Now() + "\n");
         }},
        {"the lock named as the command's new file",
         [](const std::string& folder, const std::string&) {
             Plant(folder, "command Rename Piece Set\nnew .Editor Lock " + Now() + "\n");
         }},
        {"a level named as new without the time it was made",
         [](const std::string& folder, const std::string&) {
             Plant(folder, "command Rename Piece Set\nnew Txn Aa.plist\n");
         }},
        {"a level named as new before the journal was made",
         [](const std::string& folder, const std::string&) {
             Plant(folder, "command Rename Piece Set\nnew Txn Aa.plist 0 0\n");
         }},
        {"an entry the transaction never makes",
         [](const std::string& folder, const std::string&) {
             Plant(folder, "command Rename Piece Set\n");
             fs::create_directories(folder + "/new");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        c.plant(Folder(), copy);
        // The lock of an editor that has a file open is no file of it.
        const auto Unlocked = [](std::map<std::string, std::string> files) {
            std::erase_if(files,
                          [](const auto& f) { return fs::path(f.first).filename() == kLevelsFileLockName; });
            return files;
        };
        const auto before = Unlocked(hostile::Snapshot(levelsFOLD));
        const auto game = hostile::Snapshot(mainLevelsFILE);
        ClosePieceSetWindow();
        CloseAllLevelWindows();
        levelsFILE.clear();
        NQP_ResponderQueue(Ok());
        ASSERT_TRUE(Menu_OpenLevelsFile("Psets Copy")) << "the file opens as it is";
        EXPECT_EQ(DialogsSaying(kCannotRepair), 1);
        EXPECT_EQ(DialogsSaying("was repaired"), 0);
        EXPECT_EQ(Unlocked(hostile::Snapshot(levelsFOLD)), before)
            << "no file moved, here or in any other levels file";
        EXPECT_EQ(hostile::Snapshot(mainLevelsFILE), game);
        NQP_ResponderClear();
    }
}

TEST_F(HostileChange, WhatAKillLeavesIsRepairedTheCopiesCutShortToo)
{
    MakeUsers(1);
    Reset();
    const auto before = Files();
    // A kill while the second level's original was being copied, and one of
    // its saves' temporaries beside it, and a journal line cut short.
    Plant(Folder(),
          "command Rename Piece Set\nkeep Txn Aa.plist\nkeep Garden Path.plist\nnew Piece Sets/Moss");
    fs::copy_file(copy + "/Txn Aa.plist", Folder() + "/old/Txn Aa.plist");
    WriteFile(copy + "/Txn Aa.plist", "the changed level");
    WriteFile(Folder() + "/old/.Garden Path.plist" + std::string(kSaveTempMarker) + "Ab12Cd", "half a cop");
    WriteFile(copy + "/.Garden Path.plist" + std::string(kSaveTempMarker) + "Zz99Yy", "half a save");
    EXPECT_EQ(Reopen(), 1);
    EXPECT_EQ(Files(), before);
}

} // namespace
