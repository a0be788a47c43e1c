// The sample game is generated once per test program, twice, into the build
// tree; the tests read the first copy.
#pragma once

#include <gtest/gtest.h>

#include "SampleGame.h"

#include "NQ_DataUtils.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_StringUtils.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline std::string SampleOut()
{
    return TARN_SAMPLE_OUT;
}
inline std::string SampleA()
{
    return SampleOut() + "/a";
}
inline std::string SampleB()
{
    return SampleOut() + "/b";
}
// The editor's resources as checked in, and as the tool writes them now.
inline std::string CheckedInResources()
{
    return fs::path(TARN_SETTINGS_FILE).parent_path().string();
}
inline std::string GeneratedResources()
{
    return SampleOut() + "/resources";
}
inline std::string BuiltInLevels()
{
    return SampleA() + "/" + kBuiltInLevelsName;
}
inline std::string CustomLevels(const char* name)
{
    return SampleA() + "/" + kSampleCustomFolderName + "/" + name;
}

inline std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p) + 1, p[0]);
}

struct SampleEnvironment : ::testing::Environment
{
    static inline SampleKeys keys;
    static inline bool generated = false;

    void SetUp() override
    {
        ASSERT_TRUE(LoadSampleKeys(TARN_SETTINGS_FILE, &keys));
        APPL.depth = 16;
        // The test run generates the sample first; a program started by hand makes it itself.
        if (!fs::is_directory(SampleB())) {
            std::error_code ignored;
            fs::remove_all(SampleOut(), ignored);
            fs::create_directories(SampleOut());
            for (const std::string& out : {SampleA(), SampleB()}) {
                const std::string command = Quote(TARN_SAMPLE_GAME) + " " + Quote(out);
                ASSERT_EQ(std::system(command.c_str()), 0) << command;
            }
            const std::string command =
                Quote(TARN_SAMPLE_GAME) + " --resources " + Quote(GeneratedResources());
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        generated = true;
    }
};

// A level model that can load the built-in or a custom levels file's sets.
struct ScratchLevel
{
    Level level;
    explicit ScratchLevel(const std::string& custom = "", const char* key = "")
    {
        EXPECT_EQ(level.SetupFolders(BuiltInLevels(), custom), 0);
        level.SetCryptKey(PStr(key));
        level.pmapsOnDemand = 1;
        level.Init(1, 1, 1, 0);
    }
    ~ScratchLevel() { level.Dispose(); }
};

// The records of every piece of the built-in sets, by global number.
struct LoadedPiece
{
    std::string set;
    SInt8 layer;
    SInt16 mask;
    SInt16 prop;
};

struct LoadedSet
{
    std::string name;
    UInt16 base;
    SInt16 piecesH, piecesV;
    bool privateSet, hidden, hasAlpha;
};
