// SkyMap::Load on arbitrary property-list text (plain), settings only.
#include "FuzzScratch.h"
#include "NQ_Levels.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = FuzzScratchFolder("sky");
    // Every run reuses this one file; "wb" empties it first, so no bytes of a longer earlier input
    // remain.
    FILE* out = std::fopen((folder + "/Fuzzed.plist").c_str(), "wb");
    if (!out) return 0;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    SkyMap sky;
    sky.Load("Fuzzed", folder, nullptr);
    // Reached whatever Load made of the text, so malformed input exercises Dispose too.
    sky.Dispose();
    return 0;
}
