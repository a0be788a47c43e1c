// Loads the module of the PDF and Mac picture readers on the first picture
// that needs it: its libraries (poppler, ImageMagick and theirs, some forty)
// would otherwise be loaded at every start for pictures few designers import.
// The module lies beside the program: in the program's folder, or a folder
// above it up to the bundle (the build tree keeps the test programs in
// folders below the editor's).
#include "NQP_Executable.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"

#include "readers/NQP_PictureReaders.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex moduleLock;
bool looked = false;
const NQPPictureReaders* readers = nullptr;
std::string testFolder;
bool testFolderSet = false;

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The folders the module may lie in, nearest first: the installed tree's
// module folder, the program's own, then each above it up to the bundle.
std::vector<std::string> Folders()
{
    if (testFolderSet) return {testFolder};
    const std::string own = NQP_ProgramFolder();
    if (own.empty()) return {};
    std::vector<std::string> found;
    const std::string installed = NQP_InstalledFolder(NQP_INSTALLED_MODULE_DIR);
    if (!installed.empty()) found.push_back(installed);
    found.push_back(own);
    const std::string bundle = NQP_BundleFolder();
    for (std::string up = own; !bundle.empty() && up != bundle && up != "/";) {
        const size_t slash = up.rfind('/');
        up = slash == 0 || slash == std::string::npos ? std::string("/") : up.substr(0, slash);
        found.push_back(up);
    }
    return found;
}

const NQPPictureReaders* Load(std::string* why)
{
    std::string path;
    for (const std::string& folder : Folders()) {
        const std::string candidate = (folder == "/" ? folder : folder + "/") + NQP_PICTURE_READERS_FILE;
        if (Exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) {
        const std::vector<std::string> folders = Folders();
        *why = std::string(NQP_PICTURE_READERS_FILE) + " is not beside the program" +
               (folders.empty() ? std::string() : " (in " + folders.front() + ")");
        return nullptr;
    }
    // Its own libraries' symbols stay its own: nothing of the program's is replaced.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* error = ::dlerror();
        *why = error ? error : path + " did not load";
        return nullptr;
    }
    auto entry = reinterpret_cast<NQPPictureReadersEntry>(::dlsym(module, NQP_PICTURE_READERS_ENTRY));
    const NQPPictureReaders* table = entry ? entry() : nullptr;
    if (!table || table->version != NQP_PICTURE_READERS_VERSION || !table->pdfFirstPage ||
        !table->decodePict) {
        ::dlclose(module);
        *why = path + " is not a module of this program's version";
        return nullptr;
    }
    // Kept loaded to the end: its libraries keep state of their own.
    return table;
}

} // namespace

const NQPPictureReaders* NQPI_PictureReaders()
{
    std::lock_guard<std::mutex> hold(moduleLock);
    if (looked) return readers;
    looked = true;
    std::string why;
    readers = Load(&why);
    if (!readers) {
        std::fprintf(stderr, "PDF and PICT pictures cannot be read: %s\n", why.c_str());
        std::fflush(stderr);
    }
    return readers;
}

void NQP_TestSetPictureReadersFolder(const char* folder)
{
    std::lock_guard<std::mutex> hold(moduleLock);
    testFolderSet = folder != nullptr;
    testFolder = folder ? folder : "";
    looked = false;
    readers = nullptr;
}
