// The protocol handlers on arbitrary text: the input up to its first NUL is
// the desktop's mimeapps.list, the rest the desktop file "fuzzed.desktop"
// that it may name. Reading, setting and removing a handler never fail hard.
#include "FuzzScratch.h"
#include "NQ_Launcher.h"
#include "NQ_StringUtils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

static std::string FuzzFolder()
{
    static const std::string folder = [] {
        const std::string made = FuzzScratchFolder("mimeapps");
        std::filesystem::create_directories(made + "/config");
        std::filesystem::create_directories(made + "/data/applications");
        setenv("XDG_CONFIG_HOME", (made + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (made + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (made + "/none").c_str(), 1);
        return made;
    }();
    return folder;
}

static void Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = FuzzFolder();
    const uint8_t* split = size ? static_cast<const uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    const size_t listSize = split ? size_t(split - data) : size;
    Write(folder + "/config/mimeapps.list", data, listSize);
    if (split)
        Write(folder + "/data/applications/fuzzed.desktop", split + 1, size - listSize - 1);
    else
        std::remove((folder + "/data/applications/fuzzed.desktop").c_str());

    Str63 name;
    OSType creator = 0;
    GetProtocolHelperApp("tarnlvl", name, &creator);
    SetProtocolHelperApp("tarnlvl", PStr("fuzzed.desktop"), FourCC("Fz9q"));
    GetProtocolHelperApp("tarnlvl", name, &creator);
    RemoveProtocolHelper("tarnlvl");
    return 0;
}
