/*
 * Finds the executable behind a path, locates the program's own folders, and runs other programs
 * to collect their output. A path is cleaned, mapped into its application folder if it is one,
 * checked, and only then resolved to its real location. The folder searches all start from the
 * link /proc/self/exe, so the working folder has no part in them. Failures come back as a launch
 * code, an empty string or -1.
 */
#include "NQP_Executable.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

int16_t NQP_LaunchErrorOf(int error)
{
    // These four errors mean the path leads to nothing; others, such as EACCES, count as not
    // executable.
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG
               ? int16_t(kNQPLaunchNoSuchFile)
               : int16_t(kNQPLaunchNotExecutable);
}

namespace {

int16_t CheckExecutableFile(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return NQP_LaunchErrorOf(errno);
    // The mode bits tell whether anyone may run the file, access whether this process's user may.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0 || access(path.c_str(), X_OK) != 0)
        return kNQPLaunchNotExecutable;
    return 0;
}

int16_t Resolve(const char* pathUtf8, std::string* executable)
{
    if (!pathUtf8) return kNQPLaunchNotExecutable;
    if (!*pathUtf8) return kNQPLaunchNoSuchFile;
    std::string path(pathUtf8);
    // With its slash left on, "/opt/Foo.app/" would give an empty name below. A lone "/" stays.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return NQP_LaunchErrorOf(errno);
    if (S_ISDIR(st.st_mode)) {
        // An application folder "<name>.app" runs Contents/MacOS/<name>.
        std::string name = path.substr(path.find_last_of('/') + 1);
        const std::string ext = ".app";
        // "Foo.app" leaves "Foo" and leads to Foo.app/Contents/MacOS/Foo; a folder called just
        // ".app" has no name to leave and is refused.
        if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
            return kNQPLaunchNotExecutable;
        path += "/Contents/MacOS/" + name.substr(0, name.size() - ext.size());
    }
    if (int16_t err = CheckExecutableFile(path)) return err;
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return NQP_LaunchErrorOf(errno);
    *executable = resolved;
    return 0;
}

} // namespace

int16_t NQP_ResolveExecutable(const char* pathUtf8, char* out, int32_t outSize)
{
    std::string executable;
    if (int16_t err = Resolve(pathUtf8, &executable)) return err;
    // The closing zero needs a byte too: a path of 10 bytes takes an outSize of at least 11.
    if (!out || outSize <= int32_t(executable.size())) return kNQPLaunchNotExecutable;
    std::memcpy(out, executable.c_str(), executable.size() + 1);
    return 0;
}

namespace {

// The folder holding `path`, "/" for a top-level item.
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string NQP_ProgramFolder()
{
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink writes no closing zero, so the string below is built from the length.
    if (n <= 0) return std::string();
    return ParentOf(std::string(exe, size_t(n)));
}

std::string NQP_InstalledFolder(const char* relative)
{
    const std::string own = NQP_ProgramFolder();
    if (own.empty() || !relative) return std::string();
    char resolved[PATH_MAX];
    if (!realpath((own + "/" + relative).c_str(), resolved)) return std::string();
    return IsFolder(resolved) ? std::string(resolved) : std::string();
}

std::string NQP_BundleFolder()
{
    std::string folder = NQP_ProgramFolder();
    if (folder.empty()) return folder;
    // Installed, the data lie at a fixed place from the program's folder; the
    // walk upwards serves the build tree.
    const std::string installed = NQP_InstalledFolder(NQP_INSTALLED_DATA_DIR);
    if (!installed.empty() && IsFolder(installed + "/Contents/Resources")) return installed;
    for (;;) {
        // The root is written as an empty string here to avoid a doubled slash. It is itself tried
        // before the walk gives up.
        if (IsFolder((folder == "/" ? std::string() : folder) + "/Contents/Resources")) return folder;
        if (folder == "/") return std::string();
        folder = ParentOf(folder);
    }
}

int NQP_RunProgram(const std::vector<std::string>& args, std::string* out)
{
    out->clear();
    if (args.empty()) return -1;
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy dup2 makes on its standard
    // output stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // argv points into these copies, so they must stay unchanged until the spawn is done.
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a writing end, the read below would never see the end of the output.
    close(pipeEnds[1]);
    int result = -1;
    if (spawned == 0) {
        char block[65536];
        ssize_t n;
        // Reading comes before waiting: a child with more to say than the pipe holds would block,
        // and waitpid with it. A read broken off by a signal is tried again.
        while ((n = read(pipeEnds[0], block, sizeof block)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) out->append(block, size_t(n));
        // What passed through the block may be a password.
        explicit_bzero(block, sizeof block);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A child ended by a signal has no exit status and gives -1.
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipeEnds[0]);
    return result;
}
