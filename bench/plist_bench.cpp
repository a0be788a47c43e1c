// Throughput of the property-list writer and reader on a level-sized tree
// (200 x 140 cells, 9 layers, with its packed "Pieces") and on one dictionary
// of 65535 distinct keys, and of the cipher, packing and base64 on a block of
// the level's size. BM_PlistReadFresh reads a 65,535-key file once in a new
// process each time, as the editor meets a large file.
#include <benchmark/benchmark.h>

#include "NQ_DataUtils.h"
#include "NQ_PLISTs.h"
#include "NQ_TextUtils.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The keys of the large file: as many as 16 bits count.
constexpr UInt32 kManyKeys = 65535;

// 200 x 140 x 9 is 252,000 cells, at two bytes each a block of 504,000 bytes: the size behind the
// rates of the packing, cipher and base64 benches.
const int kCellsH = 200, kCellsV = 140, kLayers = 9;

// Piece numbers as levels hold them: mostly empty, with runs and scattered pieces.
std::vector<unsigned char> LevelPieces()
{
    // The seed is fixed, so each call returns the same bytes and the benches that start from them
    // can be compared with one another and from run to run.
    std::mt19937 rng(1);
    std::vector<unsigned char> bytes(size_t(kCellsH) * kCellsV * kLayers * 2);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        unsigned piece = 0;
        size_t cell = i / 2;
        // Layers follow one another, 140 rows each, so the remainder is the row within the layer:
        // cell 20,400 is row 102 and becomes ground, cell 28,000 is row 0 of the second layer and
        // stays empty. The 140 repeats kCellsV and must change with it.
        if ((cell / kCellsH) % 140 > 100) piece = 12; // ground rows
        // About one cell in ten, ground included, gets a number from 1 to 500 instead, which
        // breaks up the long runs that would otherwise pack very small.
        if (rng() % 10 == 0) piece = 1 + rng() % 500;
        // High byte first, whatever the machine's own order: piece 500 is stored as 01 F4.
        bytes[i] = (unsigned char)(piece >> 8);
        bytes[i + 1] = (unsigned char)piece;
    }
    return bytes;
}

void BuildLevel(PlistTag* root)
{
    root->SetString("Name", "Forest");
    root->NewLong("Width", kCellsH);
    root->NewLong("Height", kCellsV);
    for (int layer = 0; layer < kLayers; layer++) {
        std::string key = "Layer " + std::to_string(layer);
        PlistTag* dict = root->NewDictionary(key.c_str());
        dict->NewBoolean("Visible", 1);
        // Dividing by 10.0 keeps the fraction: the values run from 0.5 on layer 0 to 1.3 on layer
        // 8.
        dict->NewRealNumber("Parallax", 0.5 + layer / 10.0, 2);
        dict->NewShort("Piece Set", short(layer));
    }
    std::vector<unsigned char> pieces = LevelPieces();
    root->SetData("Pieces", pieces.data(), long(pieces.size()), 1, nullptr);
}

// The tree and the text it saves to, kept side by side: BM_PlistWrite saves the tree,
// BM_PlistParse reads the text, and both count their bytes by the text's length, so their rates
// compare directly.
struct Level
{
    PlistTag root;
    std::string text;
    Level()
    {
        BuildLevel(&root);
        TextBuffer b;
        root.SaveBuffer(&b);
        // Copied out with its explicit length, because the buffer ends with this constructor while
        // the text is needed by later benches.
        text.assign((const char*)b.Start(), size_t(b.DataSize()));
    }
    ~Level() { root.DeleteChildren(); }
};

Level& TheLevel()
{
    // Built at the first call and shared after that. The benches call this ahead of their loops,
    // so the building is not timed; they must leave the tree as they found it.
    static Level level;
    return level;
}

void EnsureMask()
{
    // The first byte is the length, 31, of the characters after it. The literal is split because
    // "b" and "e" are hex digits and would otherwise be taken into the \x escape.
    static const unsigned char kBenchMask[] = "\x1f"
                                              "benchmaskbenchmaskbenchmaskbenc";
    // A mask that is already loaded is kept.
    if (!KeyMaskLoaded()) SetKeyMask(kBenchMask);
}

} // namespace

static void BM_PlistWrite(benchmark::State& state)
{
    Level& level = TheLevel();
    TextBuffer buffer;
    for (auto _ : state) {
        level.root.SaveBuffer(&buffer);
        benchmark::DoNotOptimize(buffer.Start());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(level.text.size()));
}
BENCHMARK(BM_PlistWrite);

static void BM_PlistParse(benchmark::State& state)
{
    Level& level = TheLevel();
    for (auto _ : state) {
        // Buffer and tree are new in each round, so the time covers copying in the text, building
        // the tree and freeing it.
        TextBuffer buffer;
        buffer.LoadData(level.text.data(), long(level.text.size()));
        PlistTag root;
        root.LoadBuffer(&buffer);
        root.DeleteChildren();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(level.text.size()));
}
BENCHMARK(BM_PlistParse);

// One dictionary of kManyKeys keys: each key read must be told apart from
// all those before it.
const std::string& ManyKeysText()
{
    static const std::string text = [] {
        std::string t = "<dict>";
        char line[64];
        for (UInt32 i = 0; i < kManyKeys; i++) {
            // Four hex digits make every key distinct and equally long, 0000 to fffe. Values mix
            // three kinds: 32 gives key 0020 with the integer 2, 33 gives true, 34 gives false.
            if (i % 16 == 0)
                std::snprintf(line, sizeof line, "<key>%04x</key><integer>%u</integer>", unsigned(i),
                              unsigned(i % 10));
            else
                std::snprintf(line, sizeof line, "<key>%04x</key><%s/>", unsigned(i),
                              i % 2 ? "true" : "false");
            t += line;
        }
        return t + "</dict>";
    }();
    return text;
}

static void BM_PlistParseManyKeys(benchmark::State& state)
{
    const std::string& text = ManyKeysText();
    for (auto _ : state) {
        TextBuffer buffer;
        buffer.LoadData(text.data(), long(text.size()));
        PlistTag root;
        root.LoadBuffer(&buffer);
        // A reader that dropped or merged keys would do less work and look faster, so a wrong
        // count fails the bench.
        if (root.NumChildren() != kManyKeys) state.SkipWithError("keys lost");
        root.DeleteChildren();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlistParseManyKeys)->Unit(benchmark::kMillisecond);

extern char** environ;

namespace {

double CpuMs(const rusage& u)
{
    // User and system time together, in milliseconds: 1 s and 500,000 us give 1500.
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}

// In the child: reads the file TARN_PLIST_READ_ONCE names before anything else
// of the program runs, prints "read-ms faults delete-ms" and ends.
[[maybe_unused]] const bool readOnceChild = [] {
    // This runs while the program's globals are initialised, ahead of main. In an ordinary run the
    // variable is unset and it returns at once. The order against other source files' initialisers
    // is not fixed, so what LoadFile uses must not depend on one of them having run.
    const char* path = std::getenv("TARN_PLIST_READ_ONCE");
    if (!path) return false;
    FILE* file = std::fopen(path, "rb");
    if (!file) _exit(2);
    rusage before, read, deleted;
    getrusage(RUSAGE_SELF, &before);
    auto* root = new PlistTag;
    const short result = root->LoadFile(file);
    // Taken straight after LoadFile, so that closing the file and counting the keys stay out of
    // the read's figures; they fall into the delete time instead.
    getrusage(RUSAGE_SELF, &read);
    std::fclose(file);
    const unsigned keys = root->NumChildren();
    root->DeleteChildren();
    delete root;
    getrusage(RUSAGE_SELF, &deleted);
    // Checked after the last measurement. The parent treats every non-zero exit code as a failed
    // read.
    if (result != 0 || keys != kManyKeys) _exit(3);
    std::printf("%.3f %ld %.3f\n", CpuMs(read) - CpuMs(before), read.ru_minflt - before.ru_minflt,
                CpuMs(deleted) - CpuMs(read));
    // _exit does not flush stdio, and output to a pipe is buffered, so without this the parent
    // would read nothing.
    std::fflush(stdout);
    _exit(0);
}();

// The 65,535 keys of ManyKeysText as the program writes them to a file.
const std::string& ManyKeysFile()
{
    static const std::string path = [] {
        PlistTag root;
        const std::string& text = ManyKeysText();
        TextBuffer buffer;
        buffer.LoadData(text.data(), long(text.size()));
        root.LoadBuffer(&buffer);
        // mkstemp replaces the six X's in place, so the string then holds the real file name.
        std::string name = (std::filesystem::temp_directory_path() / "plist-bench-XXXXXX").string();
        const int fd = mkstemp(name.data());
        FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        const bool saved = file && root.SaveFile(file) == 0;
        if (file) std::fclose(file);
        root.DeleteChildren();
        // An empty path tells BM_PlistReadFresh that there is no file to read.
        if (!saved) return std::string();
        std::atexit([] { std::remove(ManyKeysFile().c_str()); });
        return name;
    }();
    return path;
}

// Runs the child on the file: false when it failed.
bool ReadInChild(const std::string& path, double* readMs, long* faults, double* deleteMs)
{
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, which is where its printf line
    // goes.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Set before the spawn, since the child gets a copy of environ, and removed right after it, so
    // that it marks that child alone.
    setenv("TARN_PLIST_READ_ONCE", path.c_str(), 1);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    unsetenv("TARN_PLIST_READ_ONCE");
    posix_spawn_file_actions_destroy(&actions);
    // Must come before the reading loop: while this process holds a write end itself, read would
    // never report the end of the pipe.
    close(out[1]);
    char line[128] = {};
    size_t got = 0;
    // A pipe may deliver the line in parts, so read on until its end. One byte of the zeroed array
    // is always left over, which terminates the text for sscanf.
    for (ssize_t n; got < sizeof line - 1 && (n = read(out[0], line + got, sizeof line - 1 - got)) > 0;)
        got += size_t(n);
    close(out[0]);
    int status = 0;
    // waitpid is reached only when the spawn succeeded; it also reaps the child. Death by a signal
    // counts as failure, like a non-zero exit code.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(line, "%lf %ld %lf", readMs, faults, deleteMs) == 3;
}

} // namespace

// CPU time of the read alone (the iteration time), the pages it touched for
// the first time and the CPU time of freeing the tree, in a new process each.
static void BM_PlistReadFresh(benchmark::State& state)
{
    const std::string& path = ManyKeysFile();
    if (path.empty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    double faults = 0, deleteMs = 0;
    for (auto _ : state) {
        double readMs = 0, freeMs = 0;
        long pageFaults = 0;
        if (!ReadInChild(path, &readMs, &pageFaults, &freeMs)) {
            state.SkipWithError("the reading process failed");
            return;
        }
        // The library expects seconds. Starting the process and the pipe traffic are left out, as
        // only the child's own figure is reported.
        state.SetIterationTime(readMs * 1e-3);
        faults += double(pageFaults);
        deleteMs += freeMs;
    }
    const double n = double(state.iterations());
    // Mean faults per round times the page size: with 4096-byte pages, 2,560 faults are 10 MB.
    state.counters["faulted_MB"] = faults / n * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    state.counters["delete_ms"] = deleteMs / n;
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PlistReadFresh)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

static void BM_PiecesRoundTrip(benchmark::State& state)
{
    std::vector<unsigned char> pieces = LevelPieces();
    for (auto _ : state) {
        PlistTag root;
        root.SetData("Pieces", pieces.data(), long(pieces.size()), 1, nullptr);
        Ptr block = nullptr;
        long length = 0;
        root.GetData("Pieces", &block, &length, 1, nullptr);
        // The block GetData hands back belongs to the caller, apart from the tree, so both are
        // freed in each round.
        delete[] block;
        root.DeleteChildren();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pieces.size()));
}
BENCHMARK(BM_PiecesRoundTrip);

static void BM_CryptData(benchmark::State& state)
{
    // The mask has to be in place before the first CryptData call.
    EnsureMask();
    std::vector<unsigned char> data = LevelPieces();
    const unsigned char password[] = "\x06"
                                     "Secret";
    for (auto _ : state) {
        // Works in place, so each round takes the previous round's output as its input; the length
        // stays the same.
        CryptData((char*)data.data(), long(data.size()), password);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_CryptData);

static void BM_CompressData(benchmark::State& state)
{
    std::vector<unsigned char> data = LevelPieces();
    for (auto _ : state) {
        long size = 0;
        Ptr packed = CompressData(data.data(), long(data.size()), &size);
        benchmark::DoNotOptimize(packed);
        delete[] packed;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_CompressData);

static void BM_ExpandData(benchmark::State& state)
{
    std::vector<unsigned char> data = LevelPieces();
    long size = 0;
    // Packed once outside the loop. The rate counts the expanded bytes, not the packed ones, so it
    // compares with BM_CompressData's.
    Ptr packed = CompressData(data.data(), long(data.size()), &size);
    for (auto _ : state) {
        long length = 0;
        short error = 0;
        Ptr out = ExpandData(packed, size, &length, &error);
        benchmark::DoNotOptimize(out);
        delete[] out;
    }
    delete[] packed;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_ExpandData);

static void BM_Base64Encode(benchmark::State& state)
{
    std::vector<unsigned char> data = LevelPieces();
    // Allocated once at the size needed, so the loop times the encoding without any allocation of
    // its own.
    std::vector<char> text(base64_encodeSizeNeeded(unsigned(data.size())));
    for (auto _ : state) {
        int n = base64_encode(data.data(), text.data(), int(data.size()), -1);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Base64Encode);

static void BM_Base64Decode(benchmark::State& state)
{
    std::vector<unsigned char> data = LevelPieces();
    std::vector<char> text(base64_encodeSizeNeeded(unsigned(data.size())));
    int n = base64_encode(data.data(), text.data(), int(data.size()), -1);
    // Sized from n, the length the encoder really wrote, which is also the length handed to the
    // decoder; the text array itself may be longer.
    std::vector<unsigned char> out(base64_decodeSizeNeeded(unsigned(n)));
    for (auto _ : state) {
        int m = base64_decode(text.data(), out.data(), n, -1);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Base64Decode);
