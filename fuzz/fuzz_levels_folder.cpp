// Whole levels files read as the levels checker reads them (every level with
// its piece sets, every piece set with its pictures, every sky map and the
// options), built from an input that describes a folder: files, folders,
// symbolic links, named pipes and sockets. Nothing may wait on a pipe, follow
// a link out of the levels file to write, or spend memory a file only claims.
//
// The input is a list of entries, each a header line and, for a file, its
// bytes:
//   F <path> <length>\n<length bytes>   a regular file
//   D <path>\n                          a folder
//   L <path> -> <target>\n              a symbolic link (target relative to the link's folder)
//   P <path>\n                          a named pipe
//   S <path>\n                          a socket file
//   K <password>\n                      the custom file's password
// Paths are relative to a scratch folder that holds the custom levels file
// "Custom.tnhlevels" and the built-in one "TNH Levels.tnhlevels"; a path or a
// link target that leaves the scratch folder is dropped. Keys are empty, so
// the files are read as plain text. Run libFuzzer with -rss_limit_mb=256.
#include "CheckLevels.h"
#include "NQ_DataUtils.h"
#include "NQ_Levels.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxEntries = 64;

const std::string& ScratchRoot()
{
    static std::string root;
    if (root.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-folder-XXXXXX";
        if (!mkdtemp(templ.data())) std::abort();
        root = fs::canonical(templ).string();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        });
    }
    return root;
}

// The path under `root`, or empty when it is not a plain relative path that stays inside.
std::string Inside(const std::string& root, const std::string& relative)
{
    if (relative.empty() || relative[0] == '/' || relative.find('\0') != std::string::npos) return "";
    const fs::path p = fs::path(relative).lexically_normal();
    for (const fs::path& item : p)
        if (item == ".." || item == "." || item.string().size() > 255) return "";
    return root + "/" + p.string();
}

// Whether a link at `link` to `target` stays inside `root`.
bool TargetInside(const std::string& root, const std::string& link, const std::string& target)
{
    if (target.empty() || target[0] == '/') return false;
    const std::string resolved = (fs::path(link).parent_path() / target).lexically_normal().string();
    return resolved.rfind(root + "/", 0) == 0;
}

struct Reader
{
    const uint8_t* data;
    size_t size, at = 0;

    bool Line(std::string* line)
    {
        if (at >= size) return false;
        size_t end = at;
        while (end < size && data[end] != '\n')
            end++;
        line->assign(reinterpret_cast<const char*>(data + at), end - at);
        at = end < size ? end + 1 : end;
        return true;
    }
    std::string Bytes(size_t n)
    {
        n = std::min(n, size - at);
        std::string bytes(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return bytes;
    }
};

void Build(const std::string& root, const uint8_t* data, size_t size, std::string* password)
{
    Reader in{data, size};
    std::string line;
    for (size_t entries = 0; entries < kMaxEntries && in.Line(&line);) {
        if (line.size() < 3 || line[1] != ' ') continue;
        const char kind = line[0];
        std::string rest = line.substr(2);
        entries++;
        if (kind == 'K') {
            *password = rest.substr(0, 31);
            continue;
        }
        std::string argument;
        if (kind == 'F' || kind == 'L') {
            const std::string separator = kind == 'F' ? " " : " -> ";
            const size_t at = kind == 'F' ? rest.rfind(separator) : rest.find(separator);
            if (at == std::string::npos) continue;
            argument = rest.substr(at + separator.size());
            rest = rest.substr(0, at);
        }
        const std::string path = Inside(root, rest);
        if (path.empty()) continue;
        std::error_code ignored;
        fs::create_directories(fs::path(path).parent_path(), ignored);
        switch (kind) {
        case 'F': {
            const std::string bytes = in.Bytes(std::strtoul(argument.c_str(), nullptr, 10));
            std::ofstream(path, std::ios::binary) << bytes;
            break;
        }
        case 'D':
            fs::create_directories(path, ignored);
            break;
        case 'L':
            if (TargetInside(root, path, argument)) fs::create_symlink(argument, path, ignored);
            break;
        case 'P':
            mkfifo(path.c_str(), 0600);
            break;
        case 'S':
            mknod(path.c_str(), S_IFSOCK | 0600, 0);
            break;
        default:
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const unsigned char kMask[] = "\x1f"
                                         "fuzzmaskfuzzmaskfuzzmaskfuzzmas";
    if (!KeyMaskLoaded()) SetKeyMask(kMask);
    const std::string root = ScratchRoot() + "/run";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root, ignored);

    std::string password;
    Build(root, data, size, &password);
    const std::string builtIn = root + "/" + kBuiltInLevelsName;
    for (const std::string& file : {root + "/Custom.tnhlevels", builtIn}) {
        std::vector<CheckedFile> files;
        CheckLevelsFile(file, password, "", &files, builtIn);
    }
    fs::remove_all(root, ignored);
    return 0;
}
