/*
 * Checks how binary values live in a property list tree and how whole trees are enciphered on
 * disk. A value goes in as bytes, is optionally packed and enciphered, and is kept as base64 text;
 * reading takes the same steps in reverse, and whole files pass through the cipher as finished
 * text. The enciphering tests depend on a key mask shared by the whole process, so it has to be
 * loaded before a password is used. The last tests cover the settings file that mask comes from:
 * loading it, dying without leaking its values, and leaving no key in freed memory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "NQ_DataUtils.h"
#include "PlistHelpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives the value as it is stored, base64 text and not decoded bytes. The text is measured by
// dataSize, not by a terminating NUL. An absent tag and a tag without a block both give "", so a
// test that must tell them apart has to look at the tag itself.
std::string DataText(PlistTag* root, const char* name)
{
    PlistTag* tag = root->FindData(name, 0);
    if (!tag || !tag->data) return "";
    return std::string((const char*)tag->data, size_t(tag->dataSize));
}

std::string SettingsPath()
{
    // Without the variable the bundle is looked for in the current directory, so the tests then
    // depend on where they are started.
    const char* bundle = std::getenv("TARN_BUNDLE");
    return std::string(bundle ? bundle : ".") + "/Contents/Resources/Settings.plist";
}

// The shipped key mask, installed once for the tests that encipher.
class WithKeyMask : public testing::Test
{
  protected:
    // Runs once before the first test of the suite. The mask stays installed afterwards, so later
    // tests of the process can find it loaded. A settings file that cannot give a mask ends the
    // process here.
    static void SetUpTestSuite() { LoadKeyMask(SettingsPath().c_str()); }
};

// Passwords for whole files are length-prefixed: the first byte counts the characters after it.
// The wrong one differs just in the case of its last letter, and a count of zero means no
// password.
const unsigned char kPassword[] = {6, 'S', 'e', 'c', 'r', 'e', 't'};
const unsigned char kWrong[] = {6, 'S', 'e', 'c', 'r', 'e', 'T'};
const unsigned char kNone[] = {0};

// Makes a tree with a string, numbers, a nested dictionary and packed data, so that a round trip
// covers several kinds of tag. Its text is also well over the 32 bytes that the cipher demands.
void BuildLevelLike(PlistTag* root)
{
    root->SetString("Name", "Forest");
    root->NewLong("Width", 200);
    root->NewLong("Height", 140);
    root->NewDictionary("Piece Params")->NewShort("Size", 32);
    std::vector<unsigned char> pieces(2000);
    // Forty runs of 50 equal bytes, 0 to 39, which gives the packer repeats to work on.
    for (size_t i = 0; i < pieces.size(); i++)
        pieces[i] = (unsigned char)(i / 50);
    root->SetData("Pieces", pieces.data(), long(pieces.size()), 1, nullptr);
}

} // namespace

TEST(PlistData, StoredTextOfAValue)
{
    Tree root;
    // Packed, "abc" becomes 00 00 00 03 (the unpacked length), 02 (three literals follow), then 61
    // 62 63. Those eight bytes in base64 are the text expected below.
    EXPECT_EQ(root.SetData("Pieces", "abc", 3, 1, nullptr), 0);
    EXPECT_EQ(DataText(&root, "Pieces"), "AAAAAwJhYmM=");
    EXPECT_EQ(PText(root.FindData("Pieces", 0)->value), "");
    // Setting the same name again replaces the value in its tag, hence the single child counted
    // below.
    EXPECT_EQ(root.SetData("Pieces", "abc", 3, 0, ""), 0);
    EXPECT_EQ(DataText(&root, "Pieces"), "YWJj");
    EXPECT_EQ(root.NumChildren(), 1);
    // No bytes means no block at all: the tag exists but its data is null. A negative size is
    // refused with -1.
    EXPECT_EQ(root.SetData("Nothing", "", 0, 0, nullptr), 0);
    EXPECT_EQ(root.FindData("Nothing", 0)->data, nullptr);
    EXPECT_EQ(root.SetData("Bad", "abc", -1, 0, nullptr), -1);
}

TEST(PlistData, ValuesRoundTrip)
{
    std::mt19937 rng(9);
    for (int compress = 0; compress < 2; compress++) {
        // Lengths 0 to 3 cover the ways a base64 text can end, and 127 and 128 lie on either side
        // of the packer's chunk size.
        for (size_t n : {0, 1, 2, 3, 127, 128, 1000}) {
            std::vector<unsigned char> bytes(n);
            // Three possible values make short repeats likely, so packing meets both runs and
            // literals.
            for (auto& b : bytes)
                b = (unsigned char)(rng() % 3);
            Tree root;
            root.SetData("Pieces", bytes.data(), long(n), compress, nullptr);
            Tree back;
            // Goes through the written text and a second tree, so the value must also survive
            // being saved and parsed.
            ASSERT_EQ(LoadText(&back, SaveText(&root)), 0);
            Ptr block = nullptr;
            long length = -1;
            ASSERT_EQ(back.GetData("Pieces", &block, &length, compress, ""), 0);
            EXPECT_EQ(length, long(n));
            EXPECT_EQ(std::vector<unsigned char>(block, block + length), bytes);
            delete[] block;
        }
    }
}

// On failure GetData must touch neither the block pointer nor the length, so a caller's earlier
// values survive. A tag without a block is a failure when unpacking, since even packed empty data
// has a four-byte length, but is a plain empty value when read as bytes.
TEST(PlistData, GetDataFailuresLeaveTheOutputs)
{
    struct Case
    {
        const char* what;
        const char* text; // base64 text of the value, null for no data block
        unsigned char expand;
        short result;
    } cases[] = {
        {"absent", "", 0, -1},
        {"no block, unpacked", nullptr, 1, -2},
        {"fewer than 4 bytes", "YWI=", 1, -2},
        {"ends early", "AAAABQJhYmM=", 1, -2},    // states 5, holds 3
        {"impossible length", "/////4EA", 1, -2}, // FF FF FF FF 81 00
        {"no block, as bytes", nullptr, 0, 0},
    };
    for (auto& c : cases) {
        Tree root;
        // The absent case leaves the tree empty. For the others FindData is given 1, which creates
        // the tag.
        if (c.result != -1) {
            PlistTag* tag = root.FindData("D", 1);
            if (c.text) {
                size_t n = std::strlen(c.text);
                // The block is filled by hand to get base64 that SetData would not produce. It
                // holds no NUL, and the test leaves its release to the tree.
                tag->data = new unsigned char[n];
                std::memcpy(tag->data, c.text, n);
                tag->dataSize = long(n);
            }
        }
        char sentinel = 0;
        // The address of a local serves as a mark that no allocation can equal. A successful call
        // has to replace it, because the block is then passed to delete[].
        Ptr block = &sentinel;
        long length = 99;
        EXPECT_EQ(root.GetData("D", &block, &length, c.expand, nullptr), c.result) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(block, &sentinel) << c.what;
            EXPECT_EQ(length, 99) << c.what;
        } else {
            EXPECT_EQ(length, 0) << c.what;
            delete[] block;
        }
    }
}

TEST(PlistData, Arrays)
{
    Tree root;
    Array<short> shorts(2, "s");
    shorts[0] = 1;
    shorts[1] = -2;
    // Elements are stored high byte first whatever the machine's own order: 1 and -2 become 00 01
    // FF FE.
    root.SaveArray("S", shorts, 0, nullptr);
    EXPECT_EQ(DataText(&root, "S"), "AAH//g=="); // 00 01 FF FE
    // Starts with a different size and name to show that loading replaces both: seven elements
    // shrink to the two stored.
    Array<short> back(7, "x");
    EXPECT_EQ(root.LoadArray("S", &back, 0, nullptr), 0);
    ASSERT_EQ(back.Size(), 2u);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], -2);
    EXPECT_EQ(PText(back.name), "(*array)");

    // A missing value still empties the array, so elements from an earlier load cannot be mistaken
    // for its contents.
    EXPECT_EQ(root.LoadArray("Missing", &back, 0, nullptr), -1);
    EXPECT_EQ(back.Size(), 0u);
    EXPECT_EQ(PText(back.name), "(*array)");

    // Five bytes hold two whole shorts; the odd last byte is dropped. The first short is 'a' 'b',
    // 0x6162.
    root.SetData("Five", "abcde", 5, 0, nullptr);
    Array<unsigned short> five;
    EXPECT_EQ(root.LoadArray("Five", &five, 0, nullptr), 0);
    ASSERT_EQ(five.Size(), 2u);
    EXPECT_EQ(five[0], 0x6162);

    Array<unsigned char> bytes(300, "b");
    // The 150 zeros pack as repeats and the rest as literals. Values wrap at 256, so the last
    // element, 299, is stored as 43.
    for (UInt32 i = 0; i < 300; i++)
        bytes[i] = (unsigned char)(i < 150 ? 0 : i);
    root.SaveArray("B", bytes, 1, nullptr);
    Array<char> chars;
    EXPECT_EQ(root.LoadArray("B", &chars, 1, nullptr), 0);
    ASSERT_EQ(chars.Size(), 300u);
    EXPECT_EQ((unsigned char)chars[299], (unsigned char)299);

    // Malformed packed data leaves the array empty.
    root.SetData("Bad", "abc", 3, 0, nullptr);
    EXPECT_EQ(root.LoadArray("Bad", &chars, 1, nullptr), -2);
    EXPECT_EQ(chars.Size(), 0u);
}

TEST_F(WithKeyMask, EncipheredValues)
{
    Tree root;
    // The cipher ends the process on fewer than 32 bytes, so the value has to be at least that
    // long.
    std::vector<unsigned char> bytes(64);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = (unsigned char)(i * 7);
    root.SetData("Secret", bytes.data(), 64, 0, "Secret");
    // The bytes begin 0, 7, 14, 21, 28, 35, which unenciphered would be stored as this text. Eight
    // base64 characters cover exactly those six bytes.
    EXPECT_NE(DataText(&root, "Secret").substr(0, 8), "AAcOFRwj"); // the plain base64 start
    Ptr block = nullptr;
    long length = 0;
    ASSERT_EQ(root.GetData("Secret", &block, &length, 0, "Secret"), 0);
    EXPECT_EQ(std::vector<unsigned char>(block, block + length), bytes);
    delete[] block;

    // A value too short to have been enciphered is refused, not fatal.
    root.SetData("Short", "abc", 3, 0, nullptr);
    // Cleared because it still points at the block just deleted; the check below then shows that
    // the refused call left it alone.
    block = nullptr;
    EXPECT_EQ(root.GetData("Short", &block, &length, 0, "Secret"), -2);
    EXPECT_EQ(block, nullptr);
}

TEST_F(WithKeyMask, EncipheredFilesRoundTrip)
{
    Tree root;
    BuildLevelLike(&root);
    std::string plain = SaveText(&root);

    FILE* f = std::tmpfile();
    ASSERT_EQ(root.SaveEncryptedFile(f, kPassword), 0);
    std::string stored = FileBytes(f);
    // The cipher replaces bytes one for one, so the file is as long as the plain text.
    ASSERT_EQ(stored.size(), plain.size());
    EXPECT_NE(stored, plain);
    EXPECT_EQ(stored.find("<dict>"), std::string::npos);

    Tree back;
    std::rewind(f);
    EXPECT_EQ(back.LoadEncryptedFile(f, kPassword), 0);
    EXPECT_EQ(Dump(&back), Dump(&root));

    Tree wrong;
    // A leftover child shows that a failed load empties the tree instead of leaving the old
    // contents in place.
    wrong.NewLong("Stale", 1);
    std::rewind(f);
    EXPECT_EQ(wrong.LoadEncryptedFile(f, kWrong), -1);
    EXPECT_EQ(wrong.NumChildren(), 0);
    std::fclose(f);

    // With no password the file is the plain text.
    FILE* g = std::tmpfile();
    ASSERT_EQ(root.SaveEncryptedFile(g, kNone), 0);
    EXPECT_EQ(FileBytes(g), plain);
    std::fclose(g);

    // Writes to this device fail for lack of space. Systems without it skip the check. Small
    // writes may sit in the stream's buffer, so the failure can surface as late as the flush.
    FILE* full = std::fopen("/dev/full", "wb");
    if (full) {
        EXPECT_EQ(root.SaveEncryptedFile(full, kPassword), -2);
        std::fclose(full);
    }
}

TEST_F(WithKeyMask, EncipheredFileEdgeCases)
{
    // An empty file leaves the tree; the plain reader empties it.
    Tree root;
    root.NewLong("Keep", 1);
    FILE* empty = TempWith("");
    // Success here does not mean a tree was read: the caller's existing contents are still there.
    EXPECT_EQ(root.LoadEncryptedFile(empty, kPassword), 0);
    EXPECT_EQ(root.NumChildren(), 1);
    std::rewind(empty);
    EXPECT_EQ(root.LoadFile(empty), -1);
    EXPECT_EQ(root.NumChildren(), 0);
    std::fclose(empty);

    // 1 to 31 bytes cannot be an enciphered tree: refused, whatever the password.
    for (size_t n : {1, 14, 31}) {
        for (const unsigned char* pw : {kPassword, kNone}) {
            Tree t;
            t.NewLong("Stale", 1);
            // The dictionary text is 14 characters long, so size 1 is a fragment, 14 a complete
            // property list, and 31 the same list with 17 spaces after it. The last two parse as
            // plain text, which shows that the length alone gets them refused.
            FILE* f =
                TempWith(std::string("<dict>\r</dict>").substr(0, n) + std::string(n > 14 ? n - 14 : 0, ' '));
            EXPECT_EQ(t.LoadEncryptedFile(f, pw), -1) << n;
            EXPECT_EQ(t.NumChildren(), 0) << n;
            std::fclose(f);
        }
    }

    // 32 bytes, the shortest text that can be enciphered, reads back.
    const std::string plain32 = "<dict><key>A</key><true/></dict>";
    // 6 for the opening tag, 12 for the key, 7 for the value and 7 for the closing tag. One byte
    // less would be refused.
    ASSERT_EQ(plain32.size(), 32u);
    Tree want;
    ASSERT_EQ(LoadText(&want, plain32), 0);
    ASSERT_EQ(want.NumChildren(), 1);
    for (const unsigned char* pw : {kPassword, kNone}) {
        TextBuffer b;
        b.LoadData(plain32.data(), long(plain32.size()));
        // Enciphers the buffer in place; with the empty password the bytes stay as they are, so
        // the same steps make both files.
        b.CryptData(pw);
        Tree t;
        t.NewLong("Stale", 1);
        FILE* f = TempWith(std::string((const char*)b.Start(), size_t(b.DataSize())));
        EXPECT_EQ(t.LoadEncryptedFile(f, pw), 0);
        EXPECT_EQ(Dump(&t), Dump(&want));
        std::fclose(f);
    }
}

TEST(PlistDataDeath, ShortTreesCannotBeEnciphered)
{
    Tree root;
    FILE* f = std::tmpfile();
    // An empty tree's text is under the limit, and the length is checked even when there is no
    // password. The statement runs in a child process, so the exit does not end the test run.
    EXPECT_EXIT(root.SaveEncryptedFile(f, kNone), testing::ExitedWithCode(1),
                "Can't encrypt less than 32 bytes");
    std::fclose(f);
}

TEST(KeyMask, LoadedFromTheSettingsFile)
{
    // An earlier test may have left the mask installed, which would let the check below pass
    // without a load.
    ClearKeyMask();
    LoadKeyMask(SettingsPath().c_str());
    EXPECT_TRUE(KeyMaskLoaded());
}

// The error of a damaged settings file names the file and the setting, and
// shows none of the values the file holds.
TEST(KeyMaskDeath, MissingOrMalformedIsFatal)
{
    // A second setting in the damaged files, whose value must not appear in the error either.
    const std::string kept = "<key>Built-in Key</key><string>q7Secret9</string>";
    struct Case
    {
        const char* what;
        std::string text;  // empty: no file
        const char* value; // a value of the file, never shown
    } cases[] = {
        {"no file", "", nullptr},
        {"no key",
         "<dict><key>Other</key><string>abcdefghijklmnopqrstuvwxyz01234</string>" + kept + "</dict>",
         "abcdefghijklmnopqrstuvwxyz01234"},
        {"too short", "<dict><key>Key Mask</key><string>abc1</string>" + kept + "</dict>", "abc1"},
        {"upper case",
         "<dict>" + kept + "<key>Key Mask</key><string>ABCDEFGHIJKLMNOPQRSTUVWXYZ01234</string></dict>",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
        {"not a property list", "Key Mask = abcdefghijklmnopqrstuvwxyz01234",
         "abcdefghijklmnopqrstuvwxyz01234"},
        {"key inside an array",
         "<dict>" + kept +
             "<key>L</key><array><key>Key Mask</key><string>mnopqrstuvwxyz0123456789abcdefg</string>"
             "</array></dict>",
         "mnopqrstuvwxyz0123456789abcdefg"},
    };
    for (auto& c : cases) {
        std::string path = testing::TempDir() + "settings_test.plist";
        // Removes what an earlier run may have left; otherwise the case without a file would find
        // one.
        std::remove(path.c_str());
        if (!c.text.empty()) {
            FILE* f = std::fopen(path.c_str(), "wb");
            std::fputs(c.text.c_str(), f);
            std::fclose(f);
        }
        using testing::HasSubstr;
        // The message must name the setting and the path yet show neither the file's own value nor
        // the other key. The case without a file has no value, so the other key is tested twice.
        // The mask inside the array has the right 31 characters and fails because of where it
        // stands.
        EXPECT_EXIT(LoadKeyMask(path.c_str()), testing::ExitedWithCode(1),
                    testing::AllOf(HasSubstr("Key Mask"), HasSubstr(path),
                                   testing::Not(HasSubstr("q7Secret9")),
                                   testing::Not(HasSubstr(c.value ? c.value : "q7Secret9"))))
            << c.what;
        std::remove(path.c_str());
    }
}

// Freed blocks of these sizes, taken back from the allocator: whether any of
// them still holds `secret`. (Under the address sanitizer freed memory is
// never handed out again, and nothing is found.)
bool FreedBlocksHold(const std::string& secret, std::initializer_list<size_t> sizes)
{
    // Blocks are held until all have been searched; freeing each at once would let the allocator
    // return the same one again and leave others unseen.
    bool found = false;
    std::vector<void*> blocks;
    for (size_t size : sizes)
        for (int i = 0; i < 8; i++) {
            void* p = std::malloc(size);
            blocks.push_back(p);
            if (p && std::string(static_cast<const char*>(p), size).find(secret) != std::string::npos)
                found = true;
        }
    for (void* p : blocks)
        std::free(p);
    return found;
}

// The settings text holds keys: reading it leaves no copy of them in freed
// memory, whether the file reads whole or breaks off.
TEST(SettingsFile, ReadingLeavesNoKeyInFreedMemory)
{
    const std::string secret = "zq7WipedKey0";
    // Puts the key far from the start of the text, since an allocator may overwrite the first
    // bytes of a block it takes back.
    std::string padding;
    for (int i = 0; i < 20; i++)
        padding += "<key>Pad " + std::to_string(i) + "</key><integer>" + std::to_string(i * 7) + "</integer>";
    struct Case
    {
        const char* what;
        std::string text;
        short result;
    } cases[] = {
        {"whole", "<dict>" + padding + "<key>Built-in Key</key><string>" + secret + "</string></dict>", 0},
        {"breaks off",
         "<dict>" + padding + "<key>Built-in Key</key><string>" + secret +
             "</string><key>L</key><array><key>x</key><true/></array></dict>",
         -1},
    };
    // In the second case the key comes before the part that cannot be read, so it has already
    // passed through memory when reading stops with -1.
    for (auto& c : cases) {
        const std::string path = testing::TempDir() + "settings_wipe.plist";
        // Written without stdio, whose freed buffer would hold the key the
        // case looks for.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, c.text.data(), c.text.size()), ssize_t(c.text.size()));
        ::close(fd);
        Str255 value;
        EXPECT_EQ(ReadSettingString(path.c_str(), "Built-in Key", value), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(PText(value), secret);
        }
        std::memset(value, 0, sizeof value);
        // The first size is that of the whole text, to get back a block that may have held it. The
        // search has to come soon after the read, before other allocations reuse and overwrite the
        // freed blocks.
        EXPECT_FALSE(FreedBlocksHold(secret, {c.text.size(), 4096, 8192})) << c.what;
        std::remove(path.c_str());
    }
}
