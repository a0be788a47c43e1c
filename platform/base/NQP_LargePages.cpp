// An idle editor's tick touches the toolkit's and its own objects spread over
// a heap of a hundred megabytes or more. On 4 KB pages each of those is a page
// walk once other programs have had the processor, and on a busy machine that
// made an idle editor cost a third more than a bare toolkit program waiting
// the same way; on large pages the same objects take a handful of entries.
// The allocator's choice is read once, as the process starts, from the
// environment: hence a new start.
#include "NQP_LargePages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr char kTunables[] = "GLIBC_TUNABLES";
constexpr char kHugeHeap[] = "glibc.malloc.hugetlb=1";
// Set for the new start only: what kTunables held before it ("" for nothing).
constexpr char kBefore[] = "TARN_TUNABLES_BEFORE";

bool Sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

// Whether the system gives large pages only to memory that asks for them.
bool LargePagesOnRequest()
{
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(in, mode);
    return mode.find("[madvise]") != std::string::npos;
}

bool UnderMemoryChecker()
{
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "vgpreload");
}

// The arguments the process was started with.
std::vector<std::string> Arguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find('\0', at);
        args.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return args;
}

void PutBack(const std::string& before)
{
    if (before.empty())
        unsetenv(kTunables);
    else
        setenv(kTunables, before.c_str(), 1);
    unsetenv(kBefore);
}

} // namespace

void NQP_RunWithHeapOnLargePages()
{
    static bool asked = false;
    if (asked) return;
    asked = true;
    if (const char* before = std::getenv(kBefore)) {
        PutBack(before);
        return;
    }
    const char* current = std::getenv(kTunables);
    const std::string before = current ? current : "";
    if (before.find("glibc.malloc.hugetlb") != std::string::npos || Sanitized() || UnderMemoryChecker() ||
        !LargePagesOnRequest())
        return;
    // By its own name, so that the process keeps the program's name.
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return;
    exe[length] = '\0';
    const std::vector<std::string> args = Arguments();
    if (args.empty()) return;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    setenv(kBefore, before.c_str(), 1);
    setenv(kTunables, (before.empty() ? std::string(kHugeHeap) : before + ":" + kHugeHeap).c_str(), 1);
    execv(exe, argv.data());
    PutBack(before);
}
