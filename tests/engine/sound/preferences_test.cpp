// The audio preferences and their "Audio Prefs" dictionary.
#include "NQ_AudioPreferences.h"
#include "NQ_PLISTs.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// Checks how the global audioPREFS travels to and from the "Audio Prefs" dictionary of a property
// list, both as a tree in memory and as text in a file. Saving writes the fields into the tree,
// and loading copies back the keys it finds and works out the format code again. Types and values
// in the tree are strings with their length in the first byte, which PText turns into std::string.
// SaveText and LoadText take a tree through a temporary file, so that a round trip covers the
// written form as well.
std::string PText(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p) + 1, p[0]);
}

// Frees a whole tree at the end of a test.
struct Tree
{
    PlistTag root;
    // The root lives inside this object, so just its children are freed. Pointers into the tree,
    // such as prefs in the tests below, die with it.
    ~Tree() { root.DeleteChildren(); }
};

std::string SaveText(PlistTag* root)
{
    FILE* f = std::tmpfile();
    EXPECT_EQ(root->SaveFile(f), 0);
    // Writing and reading share one stream, so it has to go back to the start in between.
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

void LoadText(PlistTag* root, const std::string& text)
{
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    EXPECT_EQ(root->LoadFile(f), 0);
    std::fclose(f);
}
} // namespace

class AudioPreferences : public ::testing::Test
{
  protected:
    // The tests write to the global audioPREFS, so it gets its defaults before each test and again
    // afterwards, for whatever runs next.
    void SetUp() override { audioPREFS = AudioPrefs(); }
    void TearDown() override { audioPREFS = AudioPrefs(); }
};

TEST_F(AudioPreferences, DefaultsAndSavedDictionary)
{
    Tree tree;
    LoadAudioPrefs(&tree.root); // no "Audio Prefs": the defaults stay
    EXPECT_EQ(audioPREFS.soundOn, 1);
    EXPECT_EQ(audioPREFS.soundVol, 192);
    EXPECT_EQ(audioPREFS.sampRate, 0xAC440000u);
    EXPECT_EQ(audioPREFS.formatCode, 3);
    EXPECT_EQ(audioPREFS.canStereo, 1);
    EXPECT_EQ(audioPREFS.maxRate, 0xAC440000u);

    SaveAudioPrefs(&tree.root);
    PlistTag* prefs = tree.root.FindDictionary("Audio Prefs", 0);
    ASSERT_NE(prefs, nullptr);
    // Children are compared by position, so this table also fixes the order of the saved entries.
    // The rate 0xAC440000 is 44100 * 65536 = 2890137600 and is written as a signed 32-bit number:
    // 2890137600 - 4294967296 = -1404829696.
    struct Entry
    {
        const char* key;
        const char* type;
        const char* value;
    } expected[] = {
        {"Sound On", "boolean", "true/"},      {"Music On", "boolean", "true/"},
        {"Sound Volume", "integer", "192"},    {"Music Volume", "integer", "192"},
        {"Sample Size", "integer", "16"},      {"Sample Rate", "integer", "-1404829696"},
        {"Stereo", "boolean", "true/"},        {"Num Channels", "integer", "8"},
        {"Interpolation", "boolean", "true/"}, {"Smoothing", "boolean", "false/"},
        {"Sound Echos", "boolean", "true/"},   {"Music Echos", "boolean", "true/"},
        {"Fake Stereo", "boolean", "false/"},  {"Preset", "integer", "4"},
    };
    ASSERT_EQ(prefs->NumChildren(), 14);
    for (unsigned short i = 0; i < 14; i++) {
        PlistTag* child = prefs->GetChild(i);
        EXPECT_EQ(child->GetName(), expected[i].key);
        EXPECT_EQ(PText(child->type), expected[i].type) << expected[i].key;
        EXPECT_EQ(PText(child->value), expected[i].value) << expected[i].key;
    }
    EXPECT_NE(SaveText(&tree.root).find("<key>Sample Rate</key>"), std::string::npos);

    // Saving again reuses the dictionary and its entries.
    audioPREFS.soundVol = 10;
    SaveAudioPrefs(&tree.root);
    EXPECT_EQ(tree.root.NumChildren(), 1);
    EXPECT_EQ(prefs->NumChildren(), 14);
    EXPECT_EQ(PText(prefs->GetChild(2)->value), "10");
}

TEST_F(AudioPreferences, MissingKeysKeepTheirValues)
{
    Tree tree;
    tree.root.NewDictionary("Audio Prefs")->NewBoolean("Sound On", 0);
    // 77 is not the default of 192, so a load that reset missing keys would be noticed.
    audioPREFS.musicVol = 77; // as left by an earlier load
    LoadAudioPrefs(&tree.root);
    EXPECT_EQ(audioPREFS.soundOn, 0);
    EXPECT_EQ(audioPREFS.musicOn, 1);
    EXPECT_EQ(audioPREFS.musicVol, 77);
    EXPECT_EQ(audioPREFS.sampSize, 16);
    EXPECT_EQ(audioPREFS.numChans, 8);
}

TEST_F(AudioPreferences, RoundTripThroughText)
{
    // Each of the fourteen saved settings gets a value other than its default. As audioPREFS is
    // reset before loading, a setting lost on the way would come back as the default and fail.
    audioPREFS.soundOn = 0;
    audioPREFS.musicOn = 0;
    audioPREFS.soundVol = 256;
    audioPREFS.musicVol = 3;
    audioPREFS.sampSize = 8;
    audioPREFS.sampRate = 22050u << 16;
    audioPREFS.stereo = 0;
    audioPREFS.numChans = 2;
    audioPREFS.interpFilter = 0;
    audioPREFS.smoothFilter = 1;
    audioPREFS.soundEchos = 0;
    audioPREFS.musicEchos = 0;
    audioPREFS.fakeStereo = 1;
    audioPREFS.preset = 2;
    AudioPrefs saved = audioPREFS;
    Tree out;
    SaveAudioPrefs(&out.root);
    std::string text = SaveText(&out.root);

    audioPREFS = AudioPrefs();
    Tree in;
    LoadText(&in.root, text);
    LoadAudioPrefs(&in.root);
    EXPECT_EQ(audioPREFS.soundOn, saved.soundOn);
    EXPECT_EQ(audioPREFS.musicOn, saved.musicOn);
    EXPECT_EQ(audioPREFS.soundVol, saved.soundVol);
    EXPECT_EQ(audioPREFS.musicVol, saved.musicVol);
    EXPECT_EQ(audioPREFS.sampSize, saved.sampSize);
    EXPECT_EQ(audioPREFS.sampRate, saved.sampRate);
    EXPECT_EQ(audioPREFS.stereo, saved.stereo);
    EXPECT_EQ(audioPREFS.numChans, saved.numChans);
    EXPECT_EQ(audioPREFS.interpFilter, saved.interpFilter);
    EXPECT_EQ(audioPREFS.smoothFilter, saved.smoothFilter);
    EXPECT_EQ(audioPREFS.soundEchos, saved.soundEchos);
    EXPECT_EQ(audioPREFS.musicEchos, saved.musicEchos);
    EXPECT_EQ(audioPREFS.fakeStereo, saved.fakeStereo);
    EXPECT_EQ(audioPREFS.preset, saved.preset);
    // The format code is not among the saved keys but follows from sample size and stereo. It is
    // not compared with saved, which still holds 3 because the fields were set without calling
    // Init.
    EXPECT_EQ(audioPREFS.formatCode, 0); // 8-bit mono
}

TEST_F(AudioPreferences, WideNumbersAreCutToTheirFields)
{
    Tree tree;
    PlistTag* prefs = tree.root.NewDictionary("Audio Prefs");
    // Each number keeps the low bits that its field can hold: 65836 - 65536 = 300 in 16 bits, and
    // 272 - 256 = 16 in 8 bits. Loading does not limit the volume to 256.
    prefs->NewLong("Sound Volume", 65536 + 300);
    prefs->NewLong("Sample Size", 256 + 16);
    prefs->NewLong("Sample Rate", 2890137600L); // 44,100 Hz written unsigned
    LoadAudioPrefs(&tree.root);
    EXPECT_EQ(audioPREFS.soundVol, 300);
    EXPECT_EQ(audioPREFS.sampSize, 16);
    EXPECT_EQ(audioPREFS.sampRate, 0xAC440000u);
}

TEST_F(AudioPreferences, FormatCode)
{
    struct Case
    {
        SInt8 size;
        UInt8 stereo;
        UInt8 code;
    } cases[] = {{8, 0, 0}, {8, 1, 1}, {16, 0, 2}, {16, 1, 3}, {12, 0, 3}, {12, 1, 3}};
    for (auto& c : cases) {
        // A 16-bit size adds 2 to the code and stereo adds 1. Starting from 3 keeps one case's
        // result out of the next, and a size of 12 has to end on 3 whichever way stereo is set.
        audioPREFS.formatCode = 3;
        audioPREFS.sampSize = c.size;
        audioPREFS.stereo = c.stereo;
        audioPREFS.Init();
        EXPECT_EQ(audioPREFS.formatCode, c.code) << int(c.size) << " " << int(c.stereo);
    }
}

TEST_F(AudioPreferences, RevertRestoresTheBackup)
{
    audioPREFS.Backup();
    audioPREFS.soundVol = 20;
    audioPREFS.stereo = 0;
    audioPREFS.preset = 9;
    audioPREFS.Init();
    EXPECT_EQ(audioPREFS.formatCode, 2);
    audioPREFS.Revert();
    EXPECT_EQ(audioPREFS.soundVol, 192);
    EXPECT_EQ(audioPREFS.stereo, 1);
    EXPECT_EQ(audioPREFS.preset, 4);
    EXPECT_EQ(audioPREFS.formatCode, 3);

    // New writes the defaults whatever was set.
    Tree tree;
    audioPREFS.soundVol = 5;
    NewAudioPrefs(&tree.root);
    EXPECT_EQ(audioPREFS.soundVol, 192);
    // Starts at 0, so that a lookup that leaves it alone cannot pass for the default of 192.
    short vol = 0;
    tree.root.FindDictionary("Audio Prefs", 0)->GetShort("Sound Volume", &vol, 0);
    EXPECT_EQ(vol, 192);
}
