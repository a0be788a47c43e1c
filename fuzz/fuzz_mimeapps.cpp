// The protocol handlers on arbitrary text: the input up to its first NUL is
// the desktop's mimeapps.list, the rest the desktop file "fuzzed.desktop"
// that it may name. Reading, setting and removing a handler never fail hard.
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
    static std::string folder;
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-mimeapps-XXXXXX";
        if (!mkdtemp(templ.data())) std::abort();
        folder = templ;
        std::atexit([] { std::filesystem::remove_all(folder); });
        std::filesystem::create_directories(folder + "/config");
        std::filesystem::create_directories(folder + "/data/applications");
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (folder + "/none").c_str(), 1);
    }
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
