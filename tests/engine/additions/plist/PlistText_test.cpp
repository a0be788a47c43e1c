#include <gtest/gtest.h>

#include "PlistHelpers.h"

#include <string>

namespace {

void BuildExample(PlistTag* root)
{
    root->NewLong("Version", 3);
    root->NewString("Start Level", "Intro");
    root->NewBoolean("Full Screen", 1);
    PlistTag* size = root->NewDictionary("Window Size");
    size->NewLong("H", 640);
    size->NewLong("V", 480);
    PlistTag* names = root->NewTag("array", "Names", "");
    names->NewString("", "a");
    names->NewString("", "b");
    root->SetData("Pieces", "abc", 3, 1, nullptr);
}

const std::string kExample = Lines({
    "<dict>",
    "\t<key>Version</key>",
    "\t<integer>3</integer>",
    "\t<key>Start Level</key>",
    "\t<string>Intro</string>",
    "\t<key>Full Screen</key>",
    "\t<true/>",
    "\t<key>Window Size</key>",
    "\t<dict>",
    "\t\t<key>H</key>",
    "\t\t<integer>640</integer>",
    "\t\t<key>V</key>",
    "\t\t<integer>480</integer>",
    "\t</dict>",
    "\t<key>Names</key>",
    "\t<array>",
    "\t\t<string>a</string>",
    "\t\t<string>b</string>",
    "\t</array>",
    "\t<key>Pieces</key>",
    "\t<data>AAAAAwJhYmM=</data>",
    "</dict>",
});

} // namespace

TEST(PlistText, WorkedExampleByteForByte)
{
    Tree root;
    BuildExample(&root);
    std::string text = SaveText(&root);
    EXPECT_EQ(text, kExample);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 21);

    Tree back;
    ASSERT_EQ(LoadText(&back, text), 0);
    EXPECT_EQ(Dump(&back), Dump(&root));
    EXPECT_EQ(SaveText(&back), kExample);
    PlistTag* pieces = back.FindData("Pieces", 0);
    ASSERT_NE(pieces, nullptr);
    EXPECT_EQ(pieces->dataSize, 12);
}

TEST(PlistText, PlainFilesRoundTrip)
{
    Tree root;
    BuildExample(&root);
    FILE* f = std::tmpfile();
    EXPECT_EQ(root.SaveFile(f), 0);
    EXPECT_EQ(FileBytes(f), kExample);
    Tree back;
    back.NewLong("Stale", 1);
    std::rewind(f);
    EXPECT_EQ(back.LoadFile(f), 0);
    EXPECT_EQ(Dump(&back), Dump(&root));
    std::fclose(f);

    FILE* full = std::fopen("/dev/full", "wb");
    if (full) {
        EXPECT_EQ(root.SaveFile(full), -2);
        std::fclose(full);
    }
}

// What the writer makes of a small tree, and what reading that text gives.
TEST(PlistText, WriterEdgeCases)
{
    struct Case
    {
        const char* what;
        void (*build)(PlistTag*);
        std::string text;
        std::string tree; // Dump after reading back; empty: the same as written
    } cases[] = {
        {"empty root", [](PlistTag*) {}, "<dict>\r</dict>", ""},
        {"one escaped ampersand", [](PlistTag* t) { t->NewString("A&B", "x"); },
         Lines({"<dict>", "\t<key>A&amp;B</key>", "\t<string>x</string>", "</dict>"}), ""},
        {"only the first ampersand", [](PlistTag* t) { t->NewString("A&B&C", "x"); },
         Lines({"<dict>", "\t<key>A&amp;B&C</key>", "\t<string>x</string>", "</dict>"}), ""},
        {"escape that would pass 31", [](PlistTag* t) { t->NewString("abcdefghijklm&nopqrstuvwxyz0", "x"); },
         Lines({"<dict>", "\t<key>abcdefghijklm&nopqrstuvwxyz0</key>", "\t<string>x</string>", "</dict>"}),
         ""},
        {"values are not escaped", [](PlistTag* t) { t->NewString("K", "a &amp; b, c;d"); },
         Lines({"<dict>", "\t<key>K</key>", "\t<string>a &amp; b, c;d</string>", "</dict>"}), ""},
        {"dict inside an array",
         [](PlistTag* t) { t->NewTag("array", "L", "")->NewTag("dict", "", "")->NewLong("N", 1); },
         Lines({"<dict>", "\t<key>L</key>", "\t<array>", "\t\t<dict>", "\t\t\t<key>N</key>",
                "\t\t\t<integer>1</integer>", "\t\t</dict>", "\t</array>", "</dict>"}),
         ""},
        {"data without a block", [](PlistTag* t) { t->FindData("D", 1); },
         Lines({"<dict>", "\t<key>D</key>", "\t<data></data>", "</dict>"}), ""},
        {"empty string", [](PlistTag* t) { t->NewString("S", ""); },
         Lines({"<dict>", "\t<key>S</key>", "\t<string></string>", "</dict>"}), ""},
        {"false and a real",
         [](PlistTag* t) {
             t->NewBoolean("F", 0);
             t->NewRealNumber("R", -0.25, 2);
         },
         Lines(
             {"<dict>", "\t<key>F</key>", "\t<false/>", "\t<key>R</key>", "\t<real>-0.25</real>", "</dict>"}),
         ""},
        {"255-character value read whole",
         [](PlistTag* t) { t->NewString("P", std::string(255, 'v').c_str()); },
         Lines({"<dict>", "\t<key>P</key>", "\t<string>" + std::string(255, 'v') + "</string>", "</dict>"}),
         ""},
    };
    for (auto& c : cases) {
        Tree root;
        c.build(&root);
        std::string text = SaveText(&root);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(SaveText(&root), text) << c.what << ": saving twice";
        Tree back;
        EXPECT_EQ(LoadText(&back, text), 0) << c.what;
        EXPECT_EQ(Dump(&back), c.tree.empty() ? Dump(&root) : c.tree) << c.what;
    }
}

// Texts the writer never makes, and what the reader makes of them.
TEST(PlistText, ReaderEdgeCases)
{
    struct Case
    {
        const char* what;
        std::string text;
        short result;
        std::string tree;
    } cases[] = {
        {"XML header and plist element",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//x//y//EN\" \"z.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n",
         0, "dict||{integer|A|1;}"},
        {"key carried to the next element", "<dict><key>A</key><integer>1</integer><string>s</string></dict>",
         0, "dict||{integer|A|1;string|A|s;}"},
        {"same type without a key overwrites",
         "<dict><key>A</key><integer>1</integer><integer>2</integer></dict>", 0, "dict||{integer|A|2;}"},
        {"skip characters kept in values", "<dict><key>K</key><string>a b, c;d\xCA</string></dict>", 0,
         "dict||{string|K|a b, c;d\xCA;}"},
        {"short dict form is not a container", "<dict><key>E</key><dict/></dict>", 0, "dict||{dict/|E|;}"},
        {"LF line ends", "<dict>\n\t<key>A</key>\n\t<true/>\n</dict>", 0, "dict||{boolean|A|true/;}"},
        {"other closing tags ignored", "<dict><key>A</key><integer>1</string></integer></dict>", 0,
         "dict||{integer|A|1;}"},
        {"text ends early", "<dict><key>D</key><dict><key>A</key><integer>1", 0,
         "dict||{dict|D|{integer|A|1;};}"},
        {"no dict", "<array></array>", -1, "dict||"},
        {"dict touching a word", "x<dict></dict>", -1, "dict||"},
        {"empty text", "", -1, "dict||"},
        {"value cut at a line end", "<dict><key>K</key><string>ab\rcd</string></dict>", 0,
         "dict||{string|K|ab;}"},
        {"data block up to the next tag", "<dict><key>D</key><data>YW\rJj</data></dict>", 0,
         "dict||{data|D||data=YW\rJj;}"},
        {"key element with an ampersand", "<dict><key>A&amp;&amp;B</key><true/></dict>", 0,
         "dict||{boolean|A&&amp;B|true/;}"},
    };
    for (auto& c : cases) {
        Tree root;
        root.NewLong("Stale", 1);
        EXPECT_EQ(LoadText(&root, c.text), c.result) << c.what;
        EXPECT_EQ(Dump(&root), c.tree) << c.what;
    }
}

// Texts that cannot become a tree that saves and loads again: refused whole.
TEST(PlistText, RefusedTexts)
{
    std::string deep = "<dict>";
    for (int i = 0; i < 64; i++)
        deep += "<key>d</key><dict>";
    std::string okDeep = "<dict>";
    for (int i = 0; i < 63; i++)
        okDeep += "<key>d</key><dict>";
    struct Case
    {
        const char* what;
        std::string text;
        short result;
    } cases[] = {
        {"key inside an array", "<dict><key>L</key><array><key>x</key><string>a</string></array></dict>", -1},
        {"key at the end of an array",
         "<dict><key>L</key><array><string>a</string><key>x</key></array></dict>", -1},
        {"array without a key", "<dict><array><string>a</string></array></dict>", -1},
        {"array inside an array", "<dict><key>L</key><array><array></array></array></dict>", -1},
        {"array whose key starts with NUL", std::string("<dict><key>\0K</key><array></array></dict>", 41),
         -1},
        {"array element ending in NUL", std::string("<dict><array\0x>a</dict>", 23), -1},
        {"element name of 32 characters", "<dict><key>K</key><" + std::string(32, 't') + ">v</dict>", -1},
        {"element name of 31 characters", "<dict><key>K</key><" + std::string(31, 't') + ">v</dict>", 0},
        {"65 levels", deep, -1},
        {"64 levels", okDeep, 0},
    };
    for (auto& c : cases) {
        Tree root;
        root.NewLong("Stale", 1);
        EXPECT_EQ(LoadText(&root, c.text), c.result) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(Dump(&root), "dict||") << c.what;
        }
        // Whatever was accepted saves and loads back the same.
        Tree again;
        EXPECT_EQ(LoadText(&again, SaveText(&root)), 0) << c.what;
        EXPECT_EQ(Dump(&again), Dump(&root)) << c.what;
    }
}

TEST(PlistText, TooManyChildrenIsRefused)
{
    std::string text = "<dict><key>L</key><array>";
    for (UInt32 i = 0; i <= kMaxPlistChildren; i++)
        text += "<true/>";
    text += "</array></dict>";
    Tree root;
    EXPECT_EQ(LoadText(&root, text), -1);
    EXPECT_EQ(root.NumChildren(), 0);
}

TEST(PlistTextDeath, UnnamedArrayCannotBeSaved)
{
    Tree root;
    PlistTag* list = root.NewTag("array", "L", "");
    list->SetTagName("");
    EXPECT_EXIT(SaveText(&root), testing::ExitedWithCode(1), "an array was unnamed");
}
