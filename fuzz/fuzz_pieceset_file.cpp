// PieceSet::Load on arbitrary property-list text (plain), with the picture
// placed into one small map as the level loader's pool would give it, and
// into a map made on demand at the size the set claims (the seed
// "huge_picture_claim" claims about 770 MB: run libFuzzer with
// -rss_limit_mb=256 so that a claim spent before it is checked is caught).
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string folder;
    static PixMapHandle picture = nullptr;
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-pset-XXXXXX";
        if (!mkdtemp(templ.data())) std::abort();
        folder = templ;
        mkdir((folder + "/Custom").c_str(), 0700);
        APPL.depth = 16;
        CreatePixMap2(16, &picture, Rect{0, 0, 64, 64}, 1, 0, 1);
        // Registered after the picture is made, so that it runs before the
        // registry that the picture was entered in is destroyed.
        std::atexit([] {
            DestroyPixMap(&picture);
            std::filesystem::remove_all(folder);
        });
    }
    Level level;
    if (level.SetupFolders(folder, folder + "/Custom") != 0) return 0;
    // The names of "Basic Stamps" are read back; those of other sets are not.
    for (const char* file : {"/Fuzzed.plist", "/Basic Stamps.plist"}) {
        FILE* out = std::fopen((level.customPieceSetsFolder + file).c_str(), "wb");
        if (!out) return 0;
        if (size) std::fwrite(data, 1, size, out);
        std::fclose(out);
    }

    for (const char* name : {"\x06"
                             "Fuzzed",
                             "\x0c"
                             "Basic Stamps"}) {
        PieceSet* set = new PieceSet;
        set->Load(reinterpret_cast<const unsigned char*>(name), picture, &level, 1);
        if (set->numPieces > 0) set->CalcPieceProp(UInt16(set->numPieces - 1));
        set->Dispose(&level);
        set->Release();
    }
    level.pmapsOnDemand = 1;
    PieceSet* set = new PieceSet;
    set->Load(reinterpret_cast<const unsigned char*>("\x06"
                                                     "Fuzzed"),
              nullptr, &level, 1);
    set->Dispose(&level);
    set->Release();
    return 0;
}
