// The scratch folder of a fuzz run: its own under $TMPDIR (else /tmp), made
// on the first call and removed when the run ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& FuzzScratchFolder(const char* kind)
{
    static std::string folder;
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-" + kind + "-XXXXXX";
        if (!mkdtemp(templ.data())) std::abort();
        folder = templ;
        std::atexit([] { std::filesystem::remove_all(folder); });
    }
    return folder;
}
