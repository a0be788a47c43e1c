// Replays every file of the given folders (or the given files) through a
// fuzz target, for builds without libFuzzer. Exits non-zero if a folder is
// missing; crashes and sanitizer reports end the run as they would in
// libFuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void RunOne(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    // An exactly sized block, so that overreads are caught.
    const size_t n = size > 0 ? size_t(size) : 0;
    uint8_t* block = n ? new uint8_t[n] : nullptr;
    if (n && !in.read(reinterpret_cast<char*>(block), std::streamsize(n))) {
        std::fprintf(stderr, "replay: cannot read %s\n", p.c_str());
        std::exit(2);
    }
    LLVMFuzzerTestOneInput(block, n);
    delete[] block;
}

int main(int argc, char** argv)
{
    int count = 0;
    for (int i = 1; i < argc; i++) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            std::vector<std::filesystem::path> files;
            for (auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (auto& f : files) {
                RunOne(f);
                count++;
            }
        } else if (std::filesystem::is_regular_file(p)) {
            RunOne(p);
            count++;
        } else {
            std::fprintf(stderr, "replay: %s not found\n", argv[i]);
            return 2;
        }
    }
    // An empty input is always worth one run.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("replayed %d inputs\n", count);
    return 0;
}
