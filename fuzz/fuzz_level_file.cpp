// Level::Load on arbitrary property-list text, plain, with and without its
// piece sets (the set files named do not exist), into a fresh level and into
// a level of a fixed grid.
#include "FuzzScratch.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

static std::string FuzzFolder()
{
    static const std::string folder = [] {
        const std::string made = FuzzScratchFolder("level");
        mkdir((made + "/Custom").c_str(), 0700);
        return made;
    }();
    return folder;
}

static OSType Decline(const unsigned char*)
{
    return FourCC("not!");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string folder = FuzzFolder();
    std::string path = folder + "/Custom/Fuzzed.plist";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    psetCONFIRM = Decline;

    for (int pass = 0; pass < 3; pass++) {
        Level level;
        if (level.SetupFolders(folder, folder + "/Custom") != 0) return 0;
        level.pmapsOnDemand = 1;
        if (pass == 2) level.Init(4, 3, 2, 0);
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in) return 0;
        level.Load(in, pass == 1, pass != 2);
        std::fclose(in);
        level.Dispose();
    }
    return 0;
}
