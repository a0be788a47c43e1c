// Starts as the editor's main starts, then tells what the start left: whether
// the process image began with the large-page heap asked of the C library, the
// environment's setting as the program sees it, its own name and arguments.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "NQP_LargePages.h"

int main(int argc, char** argv)
{
    NQP_RunWithHeapOnLargePages();
    std::ifstream in("/proc/self/environ", std::ios::binary);
    const std::string began((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const char* before = std::getenv("TARN_TUNABLES_BEFORE");
    std::printf("began_on_large_pages=%d\n", began.find("glibc.malloc.hugetlb=1") != std::string::npos);
    std::printf("tunables=%s\n", tunables ? tunables : "<none>");
    std::printf("before=%s\n", before ? before : "<none>");
    std::printf("name=%s\n", name.c_str());
    for (int i = 1; i < argc; ++i)
        std::printf("arg=[%s]\n", argv[i]);
    return 0;
}
