// Text buffers and property lists on files opened as FileClass objects.
#include <gtest/gtest.h>

#include "NQ_DataUtils.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "PlistHelpers.h"
#include "engine/basic/files/FilesTestEnv.h"

#include <csignal>
#include <sys/resource.h>

namespace {

const unsigned char kPassword[] = {6, 'S', 'e', 'c', 'r', 'e', 't'};

class FileForms : public FilesTest
{
  protected:
    static void SetUpTestSuite()
    {
        const char* bundle = std::getenv("TARN_BUNDLE");
        LoadKeyMask((std::string(bundle ? bundle : ".") + "/Contents/Resources/Settings.plist").c_str());
    }

    // A file holding `bytes`, opened through the file layer.
    void Open(FileClass* file, const std::string& bytes, UInt8 readWrite = 1)
    {
        path = work + "/Forest.plist";
        WriteText(path, bytes);
        *file = FileClassOfPath(path.c_str());
        ASSERT_EQ(OpenFile(file, readWrite, 1), noErr);
    }

    static void Build(PlistTag* root, int pieces)
    {
        root->SetString("Name", "Forest");
        root->NewLong("Width", 200);
        std::vector<unsigned char> bytes(static_cast<size_t>(pieces));
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = (unsigned char)(i * 31);
        root->SetData("Pieces", bytes.data(), long(bytes.size()), 0, nullptr);
    }

    std::string path;
};

} // namespace

TEST_F(FileForms, PlainAndEncipheredRoundTripsGiveIdenticalBytes)
{
    struct Case
    {
        const char* what;
        const unsigned char* password; // null: the plain forms
    } cases[] = {{"plain", nullptr}, {"enciphered", kPassword}};
    for (const Case& c : cases) {
        Tree root;
        Build(&root, 500);
        // The stream form's bytes are the reference.
        FILE* f = std::tmpfile();
        ASSERT_EQ(c.password ? root.SaveEncryptedFile(f, c.password) : root.SaveFile(f), 0);
        std::string expected = FileBytes(f);
        std::fclose(f);

        // An old file longer than the new text: nothing of it may be left over.
        FileClass file;
        Open(&file, std::string(100000, 'z'));
        ASSERT_EQ(c.password ? root.SaveEncryptedFile(&file, c.password) : root.SaveFile(&file), 0) << c.what;
        EXPECT_EQ(ReadText(path), expected) << c.what;

        // Read back through the same open object, then saved again: the same bytes.
        Tree back;
        ASSERT_EQ(c.password ? back.LoadEncryptedFile(&file, c.password) : back.LoadFile(&file), 0) << c.what;
        EXPECT_EQ(Dump(&back), Dump(&root)) << c.what;
        ASSERT_EQ(c.password ? back.SaveEncryptedFile(&file, c.password) : back.SaveFile(&file), 0);
        EXPECT_EQ(ReadText(path), expected) << c.what;
        // No temporary file is left beside it.
        EXPECT_EQ(Entries(work), std::vector<std::string>{"Forest.plist"});
        CloseFile(&file);
    }
}

TEST_F(FileForms, TextBufferLoadsAndSavesTheWholeFile)
{
    FileClass file;
    Open(&file, "abc;def\rghi");
    TextBuffer b;
    ASSERT_EQ(b.LoadFile(&file), 0);
    EXPECT_EQ(std::string((char*)b.Start(), size_t(b.DataSize())), "abc;def\rghi");
    EXPECT_EQ(b.Read(), b.Start());

    b.SetPos(3);
    b.DeleteChars(4);
    ASSERT_EQ(b.SaveFile(&file), 0);
    EXPECT_EQ(ReadText(path), "abc\rghi");
    // Saved whatever the position, and the file's mode is kept.
    chmod(path.c_str(), 0604);
    b.SetPos(1);
    ASSERT_EQ(b.SaveFile(&file), 0);
    EXPECT_EQ(Mode(path), 0604u);
    CloseFile(&file);

    FileClass empty;
    Open(&empty, "");
    b.WriteText((const unsigned char*)"\x03xyz");
    ASSERT_EQ(b.LoadFile(&empty), 0);
    EXPECT_EQ(b.DataSize(), 0);
    CloseFile(&empty);
}

TEST_F(FileForms, AFailedSaveLeavesTheOldFile)
{
    Tree root;
    Build(&root, 64 * 1024);
    FileClass file;
    Open(&file, "old contents");

    // Writes fail past 4 KB, as on a full disk.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    short plain = root.SaveFile(&file);
    short enciphered = root.SaveEncryptedFile(&file, kPassword);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(plain, -36);
    EXPECT_EQ(enciphered, -36);
    EXPECT_EQ(ReadText(path), "old contents");
    EXPECT_EQ(Entries(work), std::vector<std::string>{"Forest.plist"});
    // The open object still reads the old data.
    TextBuffer b;
    ASSERT_EQ(b.LoadFile(&file), 0);
    EXPECT_EQ(std::string((char*)b.Start(), size_t(b.DataSize())), "old contents");
    CloseFile(&file);

    // Opened read-only: refused, nothing written.
    FileClass readOnly;
    Open(&readOnly, "kept", 0);
    EXPECT_EQ(root.SaveFile(&readOnly), -61);
    EXPECT_EQ(ReadText(path), "kept");
    CloseFile(&readOnly);

    // An object marked open whose number the file layer did not open (the
    // home file's) is never read or written through.
    FileClass stray = FileClassOfPath(path.c_str());
    stray.isOpen = 1;
    stray.refNum = 0;
    EXPECT_EQ(root.SaveFile(&stray), -51);
    EXPECT_EQ(b.LoadFile(&stray), -51);
    EXPECT_EQ(ReadText(path), "kept");
}

TEST_F(FileForms, EncipheredLoadOfAnEmptyFileEmptiesTheTree)
{
    FileClass file;
    Open(&file, "");
    Tree root;
    root.NewLong("Stale", 1);
    EXPECT_EQ(root.LoadEncryptedFile(&file, kPassword), -1);
    EXPECT_EQ(root.NumChildren(), 0);
    CloseFile(&file);
}

TEST_F(FileForms, NullOrClosedFilesAreFatal)
{
    TextBuffer b;
    FileClass closed = FileClassOfPath(work.c_str());
    EXPECT_EXIT(b.LoadFile((FileClass*)nullptr), testing::ExitedWithCode(1),
                "The import text file \"\" is nil.");
    EXPECT_EXIT(b.SaveFile(&closed), testing::ExitedWithCode(1), "The import text file \"work\" is closed.");
}
