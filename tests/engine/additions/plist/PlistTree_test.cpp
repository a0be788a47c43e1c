/*
 * Exercises the property-list tree itself: finding and creating children, typed access, deletion,
 * copying, and how long a node's memory lasts. Values are stored as text, so the typed calls are
 * checked by what they read back and often by the text in the node. Some bad input is refused with
 * -1 or null, while other bad input ends the process, which the death test checks. Roots are Tree
 * objects where the children should go with them; a bare PlistTag leaves its children for the test
 * to free.
 */
#include <gtest/gtest.h>

#include "PlistHelpers.h"

#include <cmath>
#include <string>

TEST(PlistTree, FindOrCreateByTypeAndKey)
{
    Tree root;
    EXPECT_EQ(Dump(&root), "dict||");
    root.NewTag("integer", "Count", "5");
    // Same type and key, so this finds the first node; the string of the same key below is a
    // separate child.
    root.NewTag("integer", "Count", "5");
    EXPECT_EQ(root.NumChildren(), 1);
    root.NewTag("string", "Count", "five");
    EXPECT_EQ(root.NumChildren(), 2);
    EXPECT_EQ(root.GetChild(2), nullptr);

    // In an array nothing is searched for: children have no key, and two equal strings stay two
    // children.
    PlistTag* list = root.NewTag("array", "List", "");
    list->NewTag("string", "", "a");
    list->NewTag("string", "", "a");
    list->NewTag("dict", "", "");
    EXPECT_EQ(Dump(list), "array|List|{string||a;string||a;dict||;}");

    // A data node found again only has its value replaced.
    PlistTag* data = root.FindData("Pieces", 1);
    root.SetData("Pieces", "abc", 3, 0, nullptr);
    EXPECT_EQ(root.NewTag("data", "Pieces", "x"), data);
    // The value goes from x back to empty while the block set by SetData stays, so the last dump
    // shows only the data.
    EXPECT_EQ(root.NewTag("data", "Pieces", ""), data);
    EXPECT_EQ(Dump(data), "data|Pieces||data=YWJj");
}

TEST(PlistTree, LongKeysAreCut)
{
    // Creating cuts a key to 31 characters, but searching compares all 40. The full key therefore
    // never finds the node made with it, and asking to create adds a second one.
    Tree root;
    std::string key40(40, 'k');
    PlistTag* a = root.NewTag("string", key40.c_str(), "v");
    EXPECT_EQ(PText(a->name), std::string(31, 'k'));
    EXPECT_EQ(root.FindTag("string", key40.c_str(), 0), nullptr);
    PlistTag* b = root.FindTag("string", key40.c_str(), 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(root.NumChildren(), 2);
    // SetTagName does not cut as NewTag does: the root's name is empty afterwards, not 31
    // characters long.
    root.SetTagName(key40.c_str());
    EXPECT_EQ(root.GetName(), "");
    root.SetTagName("Root");
    EXPECT_EQ(root.GetName(), "Root");
}

TEST(PlistTree, AccessorsConvertValues)
{
    Tree root;
    long v = 77;
    // Without the create flag a missing number returns null and leaves v alone; with it a node is
    // made and v becomes 0.
    EXPECT_EQ(root.GetNumber("Missing", &v, 0), nullptr);
    EXPECT_EQ(v, 77);
    EXPECT_NE(root.GetNumber("Missing", &v, 1), nullptr);
    EXPECT_EQ(v, 0);

    EXPECT_EQ(PText(root.FindTag("boolean", "Flag", 1)->value), "false/");
    EXPECT_EQ(PText(root.FindTag("string", "S", 1)->value), "");

    // 65535 does not fit a signed 16-bit short and is stored as -1. Reading that into 16 bits
    // gives 0xFFFF again, so unsigned values survive the signed text.
    root.NewShort("Red", (short)65535);
    EXPECT_EQ(PText(root.FindShort("Red", 0)->value), "-1");
    unsigned short bits = 0;
    root.GetShort("Red", (short*)&bits, 0);
    EXPECT_EQ(bits, 0xFFFF);
    root.NewChar("C", (char)-5);
    char c = 0;
    root.GetChar("C", &c, 0);
    EXPECT_EQ(c, (char)-5);
    // NewNumber takes a long, so here 65535 keeps its sign and value.
    root.NewNumber("U", 65535);
    root.GetNumber("U", &v, 0);
    EXPECT_EQ(v, 65535);
    root.NewLong("L", -123456);
    root.GetLong("L", &v, 0);
    EXPECT_EQ(v, -123456);
    EXPECT_EQ(root.SetNumber("L", 9), 0);
    root.GetLong("L", &v, 0);
    EXPECT_EQ(v, 9);

    unsigned char flag = 7;
    root.NewBoolean("On", 1);
    root.GetBoolean("On", &flag, 0);
    EXPECT_EQ(flag, 1);
    root.SetBoolean("On", 0);
    root.GetBoolean("On", &flag, 0);
    EXPECT_EQ(flag, 0);
    // Neither of the two boolean texts. The 7 that survives shows that GetBoolean writes nothing
    // for such a value.
    root.NewTag("boolean", "On", "yes");
    flag = 7;
    root.GetBoolean("On", &flag, 0);
    EXPECT_EQ(flag, 7);

    // Two components lie above 32767, so a signed 16-bit step on the way would show in the
    // results.
    RGBColor color = {65535, 0, 40000};
    root.NewRGBColor("Tint", color);
    RGBColor back = {1, 1, 1};
    EXPECT_NE(root.GetRGBColor("Tint", &back), nullptr);
    EXPECT_EQ(back.red, 65535);
    EXPECT_EQ(back.green, 0);
    EXPECT_EQ(back.blue, 40000);

    Point pt = {-3, 12}; // v, h
    root.SetPoint("Where", pt);
    // H is stored before V although Point has v first. The order matters to Dump and to the saved
    // text, not to reading by key.
    EXPECT_EQ(Dump(root.FindPoint("Where", 0)), "dict|Where|{integer|H|12;integer|V|-3;}");
    Point pb = {0, 0};
    root.GetPoint("Where", &pb);
    EXPECT_EQ(pb.h, 12);
    EXPECT_EQ(pb.v, -3);

    // Four different numbers, so that swapped sides show: the struct goes top, left, bottom,
    // right, the children Left, Top, Right, Bottom.
    Rect r = {1, 2, 3, 4}; // top, left, bottom, right
    root.SetRect("Box", &r);
    EXPECT_EQ(Dump(root.FindRect("Box", 0)),
              "dict|Box|{integer|Left|2;integer|Top|1;integer|Right|4;integer|Bottom|3;}");
    Rect rb = {0, 0, 0, 0};
    root.GetRect("Box", &rb);
    EXPECT_EQ(rb.top, 1);
    EXPECT_EQ(rb.right, 4);
    EXPECT_EQ(root.GetRect("Nothing", &rb), nullptr);
}

TEST(PlistTree, RealNumbers)
{
    Tree root;
    // The last argument does not pad: 1.5 with 3 stays "1.5", and 2.0 with 2 becomes "2".
    EXPECT_EQ(root.SetRealNumber("Speed", 1.5, 3), 0);
    EXPECT_EQ(PText(root.FindRealNumber("Speed", 0)->value), "1.5");
    root.NewRealNumber("Other", 2.0, 2);
    EXPECT_EQ(PText(root.FindRealNumber("Other", 0)->value), "2");
    double d = 0;
    root.GetRealNumber("Speed", &d, 0);
    EXPECT_EQ(d, 1.5);
    // Setting NaN removes the node. The first call finds one and returns 0, the second has nothing
    // to remove and returns -1.
    EXPECT_EQ(root.SetRealNumber("Speed", NAN, 2), 0);
    EXPECT_EQ(root.FindRealNumber("Speed", 0), nullptr);
    EXPECT_EQ(root.SetRealNumber("Speed", NAN, 2), -1);
    EXPECT_EQ(root.FindRealNumber("Speed", 0), nullptr);
    root.NewTag("real", "Empty", "");
    root.GetRealNumber("Empty", &d, 0);
    // NaN is unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(d));
}

TEST(PlistTree, Strings)
{
    Tree root;
    Str31 s31;
    // A Pascal string, length byte first: 4 bytes hold the 3 characters. The old text shows how
    // the forms differ for a missing key: the Str31 and std::string forms empty the target, the
    // Str255 form leaves it.
    std::memcpy(s31, "\x03old", 4);
    root.GetString("Absent", s31, 0);
    EXPECT_EQ(PText(s31), "");
    Str255 s255;
    std::memcpy(s255, "\x03old", 4);
    root.GetString255("Absent", s255, 0);
    EXPECT_EQ(PText(s255), "old");
    std::string text = "old";
    root.GetString("Absent", &text, 0);
    EXPECT_EQ(text, "");

    EXPECT_EQ(root.SetString("Name", "Forest"), 0);
    EXPECT_NE(root.GetString("Name", s31, 0), nullptr);
    EXPECT_EQ(PText(s31), "Forest");

    // A stored value too long for the 31 form reads as absent, not fatally.
    std::string long40(40, 'x');
    EXPECT_EQ(root.SetString255("Long", long40.c_str()), 0);
    std::memcpy(s31, "\x03old", 4);
    EXPECT_EQ(root.GetString("Long", s31, 0), nullptr);
    EXPECT_EQ(PText(s31), "");
    root.GetString255("Long", s255, 0);
    EXPECT_EQ(PText(s255), long40);
    root.GetFilePath("Long", &text, 0);
    EXPECT_EQ(text, long40);
}

// Angle brackets would be read as markup, and a CR would cut the value when the text is loaded.
// These setters return -1 and keep the old value, whereas NewString treats such a value as fatal.
TEST(PlistTree, SetAccessorsRefuseWhatCannotBeStored)
{
    Tree root;
    root.SetString("Name", "Keep");
    root.SetString255("Path", "/keep");
    const char* bad[] = {"a<b", "a>b", "a\tb", "a\rb", "a\nb"};
    for (const char* t : bad) {
        EXPECT_FALSE(IsPlistStorable(t)) << t;
        EXPECT_EQ(root.SetString("Name", t), -1) << t;
        EXPECT_EQ(root.SetString255("Path", t), -1) << t;
        EXPECT_EQ(root.SetFilePath("Path", t), -1) << t;
    }
    Str31 s;
    root.GetString("Name", s, 0);
    EXPECT_EQ(PText(s), "Keep");
    Str255 p;
    root.GetString255("Path", p, 0);
    EXPECT_EQ(PText(p), "/keep");
    EXPECT_TRUE(IsPlistStorable("A & B, c; d"));
    // The length byte counts 2, so the CR is part of the string.
    const unsigned char pbad[] = {2, 'x', '\r'};
    EXPECT_FALSE(IsPlistStorable(pbad));
    EXPECT_EQ(root.SetString("Name", pbad), -1);

    // Paths over 255 characters are refused whole.
    std::string path(256, 'p');
    EXPECT_EQ(root.SetFilePath("Path", path.c_str()), -1);
    // Dropping one character leaves 255, the longest that fits.
    EXPECT_EQ(root.SetFilePath("Path", path.substr(1).c_str()), 0);
    std::string back;
    root.GetFilePath("Path", &back, 0);
    EXPECT_EQ(back, path.substr(1));
}

TEST(PlistTree, DeleteCleanupAndCopy)
{
    Tree root;
    root.NewString("Name", "a");
    root.NewLong("Name", 1);
    // Goes by key alone, whatever the type, and removes one child a call: the string added first,
    // then the integer, then -1 as none is left.
    EXPECT_EQ(root.DeleteTag("Name"), 0);
    EXPECT_EQ(Dump(&root), "dict||{integer|Name|1;}");
    EXPECT_EQ(root.DeleteTag("Name"), 0);
    EXPECT_EQ(root.DeleteTag("Name"), -1);

    PlistTag* outer = root.NewDictionary("Outer");
    outer->NewTag("array", "Empty", "");
    root.NewString("Blank", "");
    // Works from the inside out: once the empty array is gone, Outer is empty as well and goes
    // too. A string with an empty value is kept.
    root.Cleanup();
    EXPECT_EQ(Dump(&root), "dict||{string|Blank|;}");

    Tree src, dest;
    src.SetTagName("Src");
    src.NewLong("A", 1);
    src.NewDictionary("B")->NewString("C", "c");
    for (int i = 0; i < 5; i++)
        dest.NewLong(std::to_string(i).c_str(), i);
    // Replaces the five children dest had and takes over the name Src. The result 2 counts A and B
    // but not C, which is inside B.
    EXPECT_EQ(src.CopyTo(&dest), 2);
    EXPECT_EQ(Dump(&dest), Dump(&src));
    // Parent links must lead to the copies, not back into src.
    EXPECT_EQ(dest.GetChild(1)->GetChild(0)->parent, dest.GetChild(1));

    Tree merged;
    merged.NewLong("A", 5);
    merged.NewLong("Z", 26);
    // Merges instead of replacing: A changes from 5 to 1 in its place, Z stays, and B is added at
    // the end.
    EXPECT_EQ(src.AddTo(&merged), 2);
    EXPECT_EQ(Dump(&merged), "dict|Src|{integer|A|1;integer|Z|26;dict|B|{string|C|c;};}");

    // A kept subtree outlives its local root.
    PlistTag* kept;
    {
        PlistTag local;
        kept = local.NewDictionary("Piece Params");
        kept->NewLong("Size", 32);
        // The parent is about to go out of scope, and Delete checks that a node's parent contains
        // it.
        kept->parent = nullptr;
    }
    EXPECT_EQ(Dump(kept), "dict|Piece Params|{integer|Size|32;}");
    kept->Delete();
}

TEST(PlistTreeDeath, BrokenInvariantsAreFatal)
{
    Tree root;
    PlistTag* list = root.NewTag("array", "List", "");
    EXPECT_EXIT(list->NewTag("string", "x", "a"), testing::ExitedWithCode(1),
                "array children can't have names");
    EXPECT_EXIT(root.NewTag("string", "a<b", ""), testing::ExitedWithCode(1), "in name string");
    EXPECT_EXIT(root.NewTag("str>", "a", ""), testing::ExitedWithCode(1), "in type string");
    EXPECT_EXIT(root.NewString("a", "<v>"), testing::ExitedWithCode(1), "in value string");
    PlistTag* leaf = root.NewString("Leaf", "x");
    EXPECT_EXIT(leaf->NewTag("string", "a", ""), testing::ExitedWithCode(1),
                "Can't create a plist child from a \"string\" tag.");
    EXPECT_EXIT(root.SetString("Name", std::string(32, 'n').c_str()), testing::ExitedWithCode(1),
                "limited to 31 characters");
    EXPECT_EXIT(root.SetString255("Name", std::string(256, 'n').c_str()), testing::ExitedWithCode(1),
                "limited to 255 characters");
    PlistTag orphan;
    // The root never lists this node as a child, which is the mismatch Delete stops on.
    orphan.parent = &root;
    EXPECT_EXIT(orphan.Delete(), testing::ExitedWithCode(1), "does not contain");
    orphan.parent = nullptr;
}

// A read's nodes share memory that is reused once none of them is left: a
// subtree kept from a read must outlive the rest of its tree, and later reads.
TEST(PlistReadMemory, AKeptSubtreeOutlivesItsTreeAndLaterReads)
{
    // The dictionary to keep comes first, so it is child 0; the 3000 strings after it make the
    // read large.
    auto text = [](const char* value) {
        std::string t =
            "<dict><key>Kept</key><dict><key>Name</key><string>" + std::string(value) + "</string></dict>";
        for (int i = 0; i < 3000; i++)
            t += "<key>k" + std::to_string(i) + "</key><string>" + value + "</string>";
        return t + "</dict>";
    };
    PlistTag root;
    ASSERT_EQ(LoadText(&root, text("first")), 0);
    PlistTag* kept = root.GetChild(0);
    ASSERT_NE(kept, nullptr);
    // Unlinks the kept node without freeing it. This has to come before DeleteChildren, which
    // would otherwise free it with the rest.
    root.child.RemoveEntries(0, 1);
    kept->parent = nullptr;
    root.DeleteChildren();

    // Reads that could take the freed memory, and a tree made after them.
    for (const char* value : {"second", "third"}) {
        PlistTag other;
        ASSERT_EQ(LoadText(&other, text(value)), 0);
        other.DeleteChildren();
    }
    auto* made = new PlistTag;
    made->NewString("Made", "by hand");

    Str255 name;
    ASSERT_NE(kept->GetString255("Name", name, 0), nullptr);
    EXPECT_EQ(PText(name), "first");
    kept->Delete();
    made->Delete();
}

// A read keeps its nodes' texts with them, and texts many nodes hold are
// shared: a text changed after the read (longer, shorter, to a shared one)
// belongs to its node alone, and outlives the read's memory in a copy.
TEST(PlistReadMemory, TextsChangedAfterAReadAreTheNodesOwn)
{
    Tree root;
    // B and D both read as "false/", so changing B below would show in D if the two still shared a
    // text.
    ASSERT_EQ(LoadText(&root, "<dict><key>A</key><string>short</string><key>B</key><false/>"
                              "<key>C</key><integer>0</integer><key>D</key><false/></dict>"),
              0);
    const std::string longText(200, 'x');
    EXPECT_EQ(root.SetString255("A", longText.c_str()), 0);
    EXPECT_EQ(root.SetBoolean("B", 1), 0);
    EXPECT_EQ(root.SetNumber("C", 123456), 0);
    root.FindString("A", 0)->SetTagName("Renamed key");
    EXPECT_EQ(Dump(&root), "dict||{string|Renamed key|" + longText +
                               ";boolean|B|true/;integer|C|123456;boolean|D|false/;}");

    Tree copy;
    root.CopyTo(&copy);
    // Changing and then freeing the source must not reach the copy, which has to hold texts of its
    // own by now.
    EXPECT_EQ(root.SetString255("Renamed key", "y"), 0);
    root.DeleteChildren();
    // Reads that take the freed memory again.
    for (int i = 0; i < 2; i++) {
        Tree other;
        ASSERT_EQ(LoadText(&other, "<dict><key>Renamed key</key><string>zzzz</string></dict>"), 0);
    }
    EXPECT_EQ(Dump(&copy), "dict||{string|Renamed key|" + longText +
                               ";boolean|B|true/;integer|C|123456;boolean|D|false/;}");
    unsigned char flag = 7;
    copy.GetBoolean("D", &flag, 0);
    EXPECT_EQ(flag, 0) << "the shared \"false/\" was not changed with B";
}
