// SkyMap::Load on arbitrary property-list text (plain), settings only.
#include "NQ_Levels.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string folder;
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-sky-XXXXXX";
        if (!mkdtemp(templ.data())) std::abort();
        folder = templ;
        std::atexit([] { std::filesystem::remove_all(folder); });
    }
    FILE* out = std::fopen((folder + "/Fuzzed.plist").c_str(), "wb");
    if (!out) return 0;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    SkyMap sky;
    sky.Load("Fuzzed", folder, nullptr);
    sky.Dispose();
    return 0;
}
