// File > Password... is whole: a file that cannot be read under the old
// password for any reason but another password (no permission, a disk error,
// a damaged file), or a file another program adds while the change runs,
// stops it, and the levels file is left as it was, under the old password,
// with the file and the reason named.
#include "FaultSeams.h"
#include "editor/fileoptions/FileOptionsKit.h"

using namespace editortest;

namespace {

struct Rekey
{
    const char* file;
    const char* oldKey;
    const char* newKey;
    const char* level; // one of its levels
};
const Rekey kRekeys[] = {
    {"Sample Adventure", "", "Tarn#42", "Garden Shed"},
    {"Locked Keep", kLockedKeepPassword, "Lantern&Moss8", "Keep Vault"},
};

std::string NotChanged(const Rekey& r)
{
    return "The password encryption for the file \"" + std::string(r.file) +
           "\" could not be changed.  No file was changed.";
}

class PasswordStops : public FileCommands
{
  protected:
    void TearDown() override
    {
        faultSEAMS = FaultSeams{};
        FileCommands::TearDown();
    }
    // The file as the sample installed it, open, its files kept in `before`.
    void Prepare(const Rekey& r)
    {
        RestoreLevelsFile(r.file);
        ASSERT_TRUE(OpenWithPassword(r.file, r.oldKey));
        before = Tree(levelsFILE);
        NQP_ResponderClear();
    }
    // File > Password... with the new password typed.
    void Change(const Rekey& r)
    {
        AnswerNewPassword(r.newKey);
        Press("ok  ");
        Menu_FilePassword();
    }
    // The change was stopped: the alert says so, naming a file and
    // `reason`, and every file is under the old password, as before.
    void ExpectStopped(const Rekey& r, const std::map<std::string, std::string>& files,
                       const std::string& reason)
    {
        ASSERT_FALSE(NQP_ResponderRecords().empty());
        const std::vector<std::string>& said = NQP_ResponderRecords().back().texts;
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[0], NotChanged(r));
        EXPECT_EQ(said[1].rfind("The file \"", 0), 0u) << said[1];
        EXPECT_NE(said[1].find(reason), std::string::npos) << said[1];
        EXPECT_EQ(Tree(levelsFILE), files);
        EXPECT_EQ(Text(filePREFS.cryptKey), r.oldKey);
        EXPECT_EQ(OptionsKey(r.file), r.oldKey);
        for (const auto& [relative, bytes] : files)
            if (IsPlist(relative) && !IsSkyMap(relative)) {
                EXPECT_FALSE(Deciphered(bytes, r.oldKey).empty())
                    << relative << " reads under the old password";
            }
        NQP_ResponderClear();
    }
    std::map<std::string, std::string> before;
};

TEST_F(PasswordStops, AFileThatCannotBeReadAnywhereStopsTheChangeAndNothingChanges)
{
    struct Fault
    {
        const char* what;
        int error;
        bool atOpen;
        bool everyRead;
        const char* reason;
    } faults[] = {
        {"no permission at the open", EACCES, true, true, "You do not have permission to read it."},
        {"a disk error as its bytes are read", EIO, false, false, "The disk could not be read."},
    };
    for (const Rekey& r : kRekeys)
        for (const Fault& f : faults) {
            int hits = 0;
            for (int k = 1;; ++k) {
                SCOPED_TRACE(std::string(r.file) + ", " + f.what + ", read " + std::to_string(k));
                Prepare(r);
                faultSEAMS.readErrno = f.error;
                faultSEAMS.failReadAt = k;
                faultSEAMS.failReadOpen = f.atOpen;
                Change(r);
                const bool hit = faultSEAMS.readsSoFar >= k;
                faultSEAMS = FaultSeams{};
                if (!hit) break;
                ++hits;
                ExpectStopped(r, before, f.reason);
                if (!f.everyRead) break;
            }
            EXPECT_GT(hits, 0);
        }
}

TEST_F(PasswordStops, ADamagedLevelStopsTheChange)
{
    for (const Rekey& r : kRekeys) {
        SCOPED_TRACE(r.file);
        Prepare(r);
        // Cut short, as a copy that stopped half-way leaves it: it begins as
        // a level under the old password, and does not parse.
        const std::string path = levelsFILE + "/" + r.level + ".plist";
        const std::string bytes = ReadFile(path);
        WriteFile(path, bytes.substr(0, bytes.size() / 2));
        const auto damaged = Tree(levelsFILE);
        Change(r);
        ExpectStopped(r, damaged, "It is damaged.");
    }
}

TEST_F(PasswordStops, ALevelAnotherProgramAddsMeanwhileStopsTheChange)
{
    static std::string moved, from;
    static int held = 0;
    for (const Rekey& r : kRekeys) {
        SCOPED_TRACE(r.file);
        Prepare(r);
        // Another program's level under the old password, moved in while the
        // change is held after its first read.
        from = levelsFILE + ".other.plist";
        moved = levelsFILE + "/Moved In.plist";
        fs::copy_file(levelsFILE + "/" + r.level + ".plist", from, fs::copy_options::overwrite_existing);
        held = 0;
        faultSEAMS.levelReadHOOK = [](const std::string&) {
            if (++held == 1) {
                ASSERT_EQ(std::system(("mv '" + from + "' '" + moved + "'").c_str()), 0);
            }
        };
        Change(r);
        faultSEAMS = FaultSeams{};
        ASSERT_GT(held, 0);
        auto expected = before;
        expected["Moved In.plist"] = before.at(std::string(r.level) + ".plist");
        ExpectStopped(r, expected, "was added by another program");
    }
}

} // namespace
