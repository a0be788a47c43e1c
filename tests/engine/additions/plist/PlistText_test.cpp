/*
 * Checks the text form of property lists from both sides: small trees are built through the node
 * calls, saved and compared byte for byte, and texts are loaded and compared with the one-line
 * Dump of the tree they give. Several tests close the loop by loading what was saved and saving
 * what was loaded. Later ones feed the reader repeated, escaped and overlong keys, first as fixed
 * cases and then as generated runs checked against a simple model. Many loads start on a tree that
 * already has a child, so clearing the old content is checked as well.
 */
#include <gtest/gtest.h>

#include "PlistHelpers.h"

#include <string>
#include <vector>

namespace {

// The writer keeps the order in which children were added, so moving a call here means moving its
// lines in kExample. The two strings in Names have empty keys because a named child of an array is
// a fatal error.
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
    // The last 1 changes what is encoded: the three bytes come out as the 12 characters seen in
    // kExample, where a 0 would give the four characters YWJj.
    root->SetData("Pieces", "abc", 3, 1, nullptr);
}

// One tab per level below the root, a key line ahead of each element that has a key, and no key
// lines inside the array.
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

// Goes from tree to text to tree to text. Comparing both the trees and the texts catches a loss
// that one of the two forms would not show.
TEST(PlistText, WorkedExampleByteForByte)
{
    Tree root;
    BuildExample(&root);
    std::string text = SaveText(&root);
    EXPECT_EQ(text, kExample);
    // 22 lines joined by CR hold 21 of them; a CR after the last line would make it 22.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 21);

    Tree back;
    ASSERT_EQ(LoadText(&back, text), 0);
    EXPECT_EQ(Dump(&back), Dump(&root));
    EXPECT_EQ(SaveText(&back), kExample);
    PlistTag* pieces = back.FindData("Pieces", 0);
    ASSERT_NE(pieces, nullptr);
    // The node holds the encoded text, not the three bytes given to SetData, so this counts the
    // characters of the data element.
    EXPECT_EQ(pieces->dataSize, 12);
}

// SaveFile and LoadFile leave the stream open, so the test can read the saved bytes from it and
// has to close it itself.
TEST(PlistText, PlainFilesRoundTrip)
{
    Tree root;
    BuildExample(&root);
    FILE* f = std::tmpfile();
    EXPECT_EQ(root.SaveFile(f), 0);
    EXPECT_EQ(FileBytes(f), kExample);
    Tree back;
    // Must be gone after the load, or the two dumps below differ.
    back.NewLong("Stale", 1);
    // FileBytes has left the stream at its end.
    std::rewind(f);
    EXPECT_EQ(back.LoadFile(f), 0);
    EXPECT_EQ(Dump(&back), Dump(&root));
    std::fclose(f);

    // A Linux device that refuses written data as a full disk would; where it cannot be opened the
    // check is skipped. The text is short enough to wait in a stdio buffer, so -2 also shows that
    // the failure is noticed before SaveFile returns, not at fclose.
    FILE* full = std::fopen("/dev/full", "wb");
    if (full) {
        EXPECT_EQ(root.SaveFile(full), -2);
        std::fclose(full);
    }
}

// What the writer makes of a small tree, and what reading that text gives.
TEST(PlistText, WriterEdgeCases)
{
    // At most one ampersand of a key is escaped, and the reader undoes at most one, so A&B&C comes
    // back whole. The key in the "pass 31" row has 28 characters; an escape adds 4 and would give
    // 32, more than a key can hold, so it is written as it is. Values go through unchanged both
    // ways.
    struct Case
    {
        const char* what;
        // Only lambdas without captures convert to this pointer, so a row builds everything from
        // the tree it is handed.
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
        // Saving must not leave its escapes in the nodes: if the first save stored A&amp;B as the
        // name, the second would write A&amp;amp;B.
        EXPECT_EQ(SaveText(&root), text) << c.what << ": saving twice";
        Tree back;
        EXPECT_EQ(LoadText(&back, text), 0) << c.what;
        // Dump prints a data part whenever the block pointer is set, so the row without a block
        // also shows that an empty data element reads back as no block.
        EXPECT_EQ(Dump(&back), c.tree.empty() ? Dump(&root) : c.tree) << c.what;
    }
}

// Texts the writer never makes, and what the reader makes of them.
TEST(PlistText, ReaderEdgeCases)
{
    // A key stays in force until another replaces it. In the carried row the integer and the
    // string therefore both become A; in the overwrite row the second integer finds the first by
    // type and key. A text that ends early still gives 0, and the open levels are kept as they
    // stand.
    struct Case
    {
        const char* what;
        std::string text;
        short result;
        // String values stop at a CR, so ab, CR, cd gives ab. A data block keeps the CR and runs
        // to the next tag, closing bracket or tab; the rest up to the next element is dropped.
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
        {"data block up to a closing bracket", "<dict><key>D</key><data>YW>Jj</data></dict>", 0,
         "dict||{data|D||data=YW;}"},
        {"data block up to a tab", "<dict><key>D</key><data>YWJj\tZGVm</data></dict>", 0,
         "dict||{data|D||data=YWJj;}"},
        {"data block at the text's end up to a closing bracket", "<dict><key>D</key><data>YW>J", 0,
         "dict||{data|D||data=YW;}"},
        {"data block at the text's end up to a tab", "<dict><key>D</key><data>YWJj\tZ", 0,
         "dict||{data|D||data=YWJj;}"},
        {"long data block up to a closing bracket",
         "<dict><key>D</key><data>YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo>YWJj</data></dict>", 0,
         "dict||{data|D||data=YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo;}"},
        {"long data block up to a tab",
         "<dict><key>D</key><data>YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXoxMjM0NTY3\tYWJj</data></dict>", 0,
         "dict||{data|D||data=YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXoxMjM0NTY3;}"},
        {"key element with an ampersand", "<dict><key>A&amp;&amp;B</key><true/></dict>", 0,
         "dict||{boolean|A&&amp;B|true/;}"},
    };
    for (auto& c : cases) {
        Tree root;
        // None of the expected trees contains this child, not even where the result is -1: a
        // failed load empties the tree too.
        root.NewLong("Stale", 1);
        EXPECT_EQ(LoadText(&root, c.text), c.result) << c.what;
        EXPECT_EQ(Dump(&root), c.tree) << c.what;
    }
}

// Texts that cannot become a tree that saves and loads again: refused whole.
TEST(PlistText, RefusedTexts)
{
    // The root counts as a level, so 64 nested dictionaries make 65 and are refused, while the 63
    // in okDeep make 64 and pass. Neither text closes its elements, which the reader accepts.
    std::string deep = "<dict>";
    for (int i = 0; i < 64; i++)
        deep += "<key>d</key><dict>";
    std::string okDeep = "<dict>";
    for (int i = 0; i < 63; i++)
        okDeep += "<key>d</key><dict>";
    // An array's children can't have keys, and an array without a key can't be saved, so texts
    // that ask for either are refused. The rows with a NUL pass their length, 41 and 23, because a
    // string made from the bare literal would end at the NUL; change the text and the length must
    // follow.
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
        // Nothing half read is left behind: neither the children met before the refusal nor the
        // old one.
        if (c.result != 0) {
            EXPECT_EQ(Dump(&root), "dict||") << c.what;
        }
        // Whatever was accepted saves and loads back the same.
        Tree again;
        // For a refused row this saves the emptied root, which is itself a text that loads.
        EXPECT_EQ(LoadText(&again, SaveText(&root)), 0) << c.what;
        EXPECT_EQ(Dump(&again), Dump(&root)) << c.what;
    }
}

// The reader finds an existing child of the same type and key as a short
// dictionary is searched child by child; a long one through an index. The
// rule must come out the same behind any number of other keys.
TEST(PlistText, RepeatedKeysFollowOneRuleHoweverManyKeysComeFirst)
{
    // Appends n integers with distinct keys to the text, and what Dump prints for them to the
    // tree: n = 2 adds f0 with 0 and f1 with 1. The rows below use none of these keys.
    auto fill = [](int n, std::string* text, std::string* tree) {
        for (int i = 0; i < n; i++) {
            *text += "<key>f" + std::to_string(i) + "</key><integer>" + std::to_string(i) + "</integer>";
            *tree += "integer|f" + std::to_string(i) + "|" + std::to_string(i) + ";";
        }
    };
    // A key is stored cut to 31 characters but looked up uncut, so the 40-character key misses its
    // own stored form and the second integer becomes a second child.
    const std::string longKey(40, 'L'), cutKey(31, 'L');
    // The lookup uses the key as the text spells it; afterwards the child found or added has one
    // "&amp;" of its name turned into '&'. In the "first in their order" row, 1 and 2 each add a
    // child that ends up named A&amp;B. Then 3 finds the first and renames it A&B, so 4 finds the
    // second and renames that, and 5 goes to the first A&B. The last row shows that position
    // decides, not which child bore the name earlier.
    struct Case
    {
        const char* what;
        std::string text, tree;
    } cases[] = {
        {"same type overwrites", "<key>A</key><integer>1</integer><integer>2</integer>", "integer|A|2;"},
        {"another type is another child", "<key>A</key><integer>1</integer><string>s</string>",
         "integer|A|1;string|A|s;"},
        {"a key met again overwrites in place",
         "<key>A</key><integer>1</integer><key>B</key><integer>5</integer><key>A</key><integer>3</integer>",
         "integer|A|3;integer|B|5;"},
        {"booleans", "<key>F</key><true/><key>F</key><false/>", "boolean|F|false/;"},
        {"data takes the later block", "<key>D</key><data>AA</data><key>D</key><data>BB</data>",
         "data|D||data=BB;"},
        {"a dictionary met again gathers both bodies",
         "<key>P</key><dict><key>x</key><true/></dict><key>P</key><dict><key>x</key><false/><key>y</key>"
         "<true/></dict>",
         "dict|P|{boolean|x|false/;boolean|y|true/;};"},
        {"a key cut to 31 characters is never found again",
         "<key>" + longKey + "</key><integer>1</integer><integer>2</integer>",
         "integer|" + cutKey + "|1;integer|" + cutKey + "|2;"},
        {"an escaped key, then the plain one",
         "<key>A&amp;B</key><integer>1</integer><key>A&B</key><integer>2</integer>", "integer|A&B|2;"},
        {"an escaped key twice makes two children",
         "<key>A&amp;B</key><integer>1</integer><key>A&amp;B</key><integer>2</integer><key>A&B</key>"
         "<integer>3</integer>",
         "integer|A&B|3;integer|A&B|2;"},
        {"renamed children become first in their order",
         "<key>A&amp;amp;B</key><integer>1</integer><key>A&amp;amp;B</key><integer>2</integer>"
         "<key>A&amp;B</key><integer>3</integer><key>A&amp;B</key><integer>4</integer>"
         "<key>A&B</key><integer>5</integer>",
         "integer|A&B|5;integer|A&B|4;"},
        {"a renamed child ahead of one already bearing its key",
         "<key>A&amp;amp;B</key><integer>1</integer><key>A&B</key><integer>2</integer>"
         "<key>A&amp;B</key><integer>3</integer><key>A&B</key><integer>9</integer>",
         "integer|A&B|9;integer|A&B|2;"},
    };
    for (int before : {0, 40, 300})
        for (auto& c : cases) {
            std::string text = "<dict>", tree = "dict||{";
            fill(before, &text, &tree);
            text += c.text + "</dict>";
            tree += c.tree + "}";
            Tree root;
            ASSERT_EQ(LoadText(&root, text), 0) << c.what << " after " << before;
            EXPECT_EQ(Dump(&root), tree) << c.what << " after " << before;
        }

    // A long dictionary entered again finds the children it already has.
    std::string text = "<dict><key>P</key><dict>", inner;
    fill(100, &text, &inner);
    // The second body under P holds f7, which is already there, and g, which is not: 100 children
    // become 101 and f7 changes from 7 to -7.
    text += "</dict><key>P</key><dict><key>f7</key><integer>-7</integer><key>g</key><true/></dict></dict>";
    Tree root;
    ASSERT_EQ(LoadText(&root, text), 0);
    PlistTag* p = root.FindDictionary("P", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->NumChildren(), 101);
    long v = 0;
    EXPECT_NE(p->GetNumber("f7", &v, 0), nullptr);
    EXPECT_EQ(v, -7);
}

// Long runs of keys that repeat, are escaped and are renamed, read against a
// slow model of the rule: the first child of the same type and key takes the
// value, else a child is added; then the first "&amp;" of its key becomes '&'.
TEST(PlistText, RepeatedKeysMatchASlowModelOfTheRule)
{
    struct Child
    {
        std::string type, name, value;
    };
    // Each match strips one escape, so these keys run into each other: A&amp;amp;B is stored as
    // A&amp;B, where a later A&amp;B finds it and makes it A&B.
    const char* keys[] = {"A", "A&B", "A&amp;B", "A&amp;amp;B", "A&amp;amp;amp;B", "B&amp;", "&amp;&amp;"};
    const char* types[] = {"integer", "string"};
    unsigned seed = 12345;
    // Returns 0 to n - 1. The fixed seed gives the same texts on each run, so a failing round can
    // be repeated. Unsigned arithmetic wraps by definition, and the upper bits are used because
    // the low bits of such a generator repeat in short cycles.
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 20; round++) {
        std::vector<Child> model;
        std::string text = "<dict>";
        for (int i = 0; i < 400; i++) {
            // About two draws in three take one of the seven clashing keys; the rest spread over
            // k0 to k59 and make the dictionary long.
            std::string key = next(3) ? keys[next(7)] : "k" + std::to_string(next(60));
            // The running number as value tells which element a child was last written by.
            std::string type = types[next(2)], value = std::to_string(i);
            text += "<key>" + key + "</key><" + type + ">" + value + "</" + type + ">";
            Child* c = nullptr;
            for (auto& m : model)
                if (m.type == type && m.name == key) {
                    c = &m;
                    break;
                }
            if (!c) {
                model.push_back({type, key, ""});
                // Taken after push_back, which may move the elements.
                c = &model.back();
            }
            c->value = value;
            // Done for a child that was found as well as for a new one. In A&amp;B the match is at
            // 1, and erasing 4 characters from 2 leaves A&B.
            if (size_t at = c->name.find("&amp;"); at != std::string::npos) c->name.erase(at + 1, 4);
        }
        text += "</dict>";
        std::string expected = "dict||{";
        for (auto& m : model)
            expected += m.type + "|" + m.name + "|" + m.value + ";";
        expected += "}";
        Tree root;
        ASSERT_EQ(LoadText(&root, text), 0);
        ASSERT_EQ(Dump(&root), expected) << "round " << round;
    }
}

// The loop includes the limit itself, so the array gets one element too many. It has to be an
// array: its unnamed elements are added one by one, while in a dictionary equal elements under one
// key would fall on a single child.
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

// The array is created with a name and loses it afterwards, since it is the save that must stop on
// it. EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run.
TEST(PlistTextDeath, UnnamedArrayCannotBeSaved)
{
    Tree root;
    PlistTag* list = root.NewTag("array", "L", "");
    list->SetTagName("");
    EXPECT_EXIT(SaveText(&root), testing::ExitedWithCode(1), "an array was unnamed");
}
