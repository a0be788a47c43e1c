// Levels tests run in a fresh folder of the build tree holding a built-in
// levels file and a custom one, with the shipped key mask and built-in key.
#pragma once

#include <gtest/gtest.h>

#include "NQ_DataUtils.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "NQ_StringUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline std::string SettingsPath()
{
    const char* bundle = std::getenv("TARN_BUNDLE");
    return std::string(bundle ? bundle : ".") + "/Contents/Resources/Settings.plist";
}

// A length-prefixed copy of a text.
struct P
{
    Str255 s;
    P(const char* text) { CopyCString255(text, s); }
    operator const unsigned char*() const { return s; }
    operator unsigned char*() { return s; }
};

inline std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p) + 1, p[0]);
}

// The answers the piece-set question gets, in order; each question asked is kept.
struct ConfirmScript
{
    std::deque<OSType> answers;
    std::vector<std::string> asked;
};
inline ConfirmScript confirmSCRIPT;
inline OSType ScriptedConfirm(const unsigned char* message)
{
    confirmSCRIPT.asked.push_back(Text(message));
    if (confirmSCRIPT.answers.empty()) return FourCC("not!");
    OSType a = confirmSCRIPT.answers.front();
    confirmSCRIPT.answers.pop_front();
    return a;
}

// A tree whose nodes go with it.
struct Tree
{
    PlistTag root;
    ~Tree() { root.DeleteChildren(); }
};

class LevelsTest : public ::testing::Test
{
  protected:
    std::string root, base, custom;

    static void SetUpTestSuite()
    {
        if (!KeyMaskLoaded()) LoadKeyMask(SettingsPath().c_str());
        ASSERT_EQ(LoadBuiltInCryptKey(SettingsPath().c_str()), 0);
        APPL.depth = 16;
    }

    void SetUp() override
    {
        const char* bundle = std::getenv("TARN_BUNDLE");
        std::string where = bundle && *bundle ? bundle : fs::current_path().string();
        std::string templ = where + "/levels-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        root = fs::canonical(templ).string();
        base = root + "/" + kBuiltInLevelsName;
        custom = root + "/Custom.tnhlevels";
        for (const std::string& f : {base, custom}) {
            fs::create_directories(f + "/Piece Sets");
            fs::create_directories(f + "/Sky Maps");
        }
        psetCONFIRM = ScriptedConfirm;
        confirmSCRIPT = ConfirmScript();
    }

    void TearDown() override
    {
        EXPECT_TRUE(psetLIST.empty()) << "a test left piece sets in memory";
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static void WriteBytes(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    // Writes a tree as a file, enciphered when key is not empty.
    static void WriteTree(PlistTag& tree, const std::string& path, const char* key)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        if (key && *key)
            tree.SaveEncryptedFile(f, P(key));
        else
            tree.SaveFile(f);
        std::fclose(f);
    }

    // Reads a file back as a tree: 0, or the reader's error.
    static short ReadTree(PlistTag& tree, const std::string& path, const unsigned char* key)
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return -100;
        short r = key && key[0] ? tree.LoadEncryptedFile(f, key) : tree.LoadFile(f);
        std::fclose(f);
        return r;
    }

    static std::vector<std::string> Keys(PlistTag& tag)
    {
        std::vector<std::string> keys;
        for (unsigned short i = 0; i < tag.NumChildren(); i++)
            keys.push_back(tag.GetChild(i)->GetName());
        return keys;
    }

    // A piece-set property list with a grid, a base and tables made from the index.
    static void MakeSetTree(PlistTag& t, SInt16 w, SInt16 h, SInt16 ph, SInt16 pv, UInt16 basePiece,
                            bool privateSet = false, bool hidden = false)
    {
        t.NewShort("Piece Width", w);
        t.NewShort("Piece Height", h);
        t.NewShort("Pieces H", ph);
        t.NewShort("Pieces V", pv);
        t.NewShort("Base Piece", SInt16(basePiece));
        t.NewBoolean("Hidden", hidden);
        t.NewBoolean("Private", privateSet);
        SInt32 n = SInt32(ph) * pv;
        Array<short> masks{UInt32(n)}, props{UInt32(n)};
        Array<char> layers{UInt32(n)}, delays{UInt32(n)};
        Array<unsigned short> anims{UInt32(n)};
        for (SInt32 i = 0; i < n; i++) {
            masks[UInt32(i)] = short(i + 100);
            props[UInt32(i)] = short(i % 10);
            layers[UInt32(i)] = char(i % 9);
            anims[UInt32(i)] = UInt16(i * 3);
            delays[UInt32(i)] = char(i % 5);
        }
        t.SaveArray("Mask Table", masks, 1, nullptr);
        t.SaveArray("Prop Table", props, 1, nullptr);
        t.SaveArray("Layer Table", layers, 1, nullptr);
        t.SaveArray("Anim Table", anims, 1, nullptr);
        t.SaveArray("Anim Delay", delays, 1, nullptr);
        t.FindDictionary("Name Table", 1);
    }

    // Writes a set's property list into a levels file's "Piece Sets".
    void WriteSet(const std::string& levelsFile, const char* name, SInt16 ph, SInt16 pv, UInt16 basePiece,
                  const char* key, bool privateSet = false, SInt16 size = 32)
    {
        Tree t;
        MakeSetTree(t.root, size, size, ph, pv, basePiece, privateSet);
        WriteTree(t.root, levelsFile + "/Piece Sets/" + name + ".plist", key);
    }

    // A level of the custom file, its folders set, with no piece sets.
    void SetupCustomLevel(Level& level, const char* key = "")
    {
        ASSERT_EQ(level.SetupFolders(base, custom), 0);
        level.SetCryptKey(P(key));
    }

    static std::string BuiltInKey() { return Text(builtInCryptKEY); }
};
