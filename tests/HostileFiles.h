// Special files planted where the program reads its files, a watch that
// catches any read that waits on a planted pipe, a bounded child run and a
// snapshot of the files under a folder.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace hostile {

// A named pipe, or a socket file, at the path (mknod makes both without
// privileges, and a socket file needs no listening socket to stand there).
inline bool MakePipe(const std::string& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}
inline bool MakeSocketFile(const std::string& path)
{
    return mknod(path.c_str(), S_IFSOCK | 0600, 0) == 0;
}

// While it lives, watches pipes: a writer's non-blocking open succeeds only
// while someone has the pipe open to read, which is exactly a reader that
// would otherwise wait for ever. The watch records it and lets that reader go
// (it sees the end of the file), so a broken program fails the test instead
// of hanging it. No clock is involved.
class PipeWatch
{
  public:
    explicit PipeWatch(std::vector<std::string> pipes) : pipes_(std::move(pipes))
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                for (const std::string& pipe : pipes_) {
                    // Only a pipe: what stands at the path may change between cases.
                    struct stat st;
                    if (lstat(pipe.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
                    const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                    if (fd >= 0) {
                        waited_ = true;
                        close(fd);
                    }
                }
                std::this_thread::yield();
            }
        });
    }
    ~PipeWatch() { Stop(); }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Whether anything opened one of the pipes to read.
    bool Waited() const { return waited_; }

  private:
    std::vector<std::string> pipes_;
    std::atomic<bool> stop_{false}, waited_{false};
    std::thread thread_;
};

// Sets a path's modification time back by `seconds` (a link's own time, not
// its target's), as if it had stood untouched that long.
inline bool Age(const std::string& path, int seconds)
{
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

struct ChildRun
{
    bool finished = false; // false: killed when its bound ran out
    int status = -1;       // exit code
    std::string output;    // stdout and stderr
};

// Runs a program (no shell) with the arguments, killed when it has not
// finished within `bound`. The bound only matters for a program that hangs.
inline ChildRun RunBounded(const std::string& program, const std::vector<std::string>& args,
                           const std::string& outputFile, std::chrono::seconds bound)
{
    ChildRun run;
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    const auto end = std::chrono::steady_clock::now() + bound;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outputFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

// Every entry under a folder (not following links) with what it holds: a
// file's length and a hash of its bytes, a link's target, "<folder>" or
// "<special>".
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> all;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
         it.increment(error)) {
        const fs::path& p = it->path();
        const std::string name = p.lexically_relative(folder).string();
        const fs::file_status st = fs::symlink_status(p, error);
        if (fs::is_symlink(st)) {
            all[name] = "-> " + fs::read_symlink(p, error).string();
        } else if (fs::is_directory(st)) {
            all[name] = "<folder>";
        } else if (fs::is_regular_file(st)) {
            std::ifstream in(p, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            const std::string content = bytes.str();
            all[name] = std::to_string(content.size()) + " bytes, hash " +
                        std::to_string(std::hash<std::string>{}(content));
        } else {
            all[name] = "<special>";
        }
    }
    return all;
}

// While it lives, this thread's file modes hold for it even where it runs as
// root: the powers to pass them by are taken out of its effective set (and
// put back at its end), so that a file of mode 0200 cannot be read. Holds()
// says whether such a file indeed cannot be: a case checks it, never skips.
class ModesHold
{
  public:
    ModesHold()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed = syscall(SYS_capset, &header, lowered) == 0;
    }
    ~ModesHold()
    {
        if (changed) syscall(SYS_capset, &header, saved);
    }
    ModesHold(const ModesHold&) = delete;
    ModesHold& operator=(const ModesHold&) = delete;
    // Whether a file of mode 0200 made in `folder` cannot be opened to read.
    static bool Holds(const std::string& folder)
    {
        const std::string path = folder + "/.modes-hold-probe";
        {
            std::ofstream probe(path, std::ios::trunc);
            probe << "x";
        }
        chmod(path.c_str(), 0200);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) close(fd);
        unlink(path.c_str());
        return fd < 0;
    }

  private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool changed = false;
};

// While it lives, this process may write no file past `bytes` (RLIMIT_FSIZE),
// and a write past it fails with EFBIG rather than ending the process with
// SIGXFSZ: a full disk or a size limit met at a chosen byte. Set() says
// whether both took.
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        if (getrlimit(RLIMIT_FSIZE, &was) != 0 || sigaction(SIGXFSZ, &ignore, &action) != 0) return;
        signalSet = true;
        rlimit small = was;
        small.rlim_cur = bytes;
        limitSet = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return limitSet; }
    // The limit and the signal as they were, before the case looks at what was written.
    void Lift()
    {
        if (limitSet) setrlimit(RLIMIT_FSIZE, &was);
        if (signalSet) sigaction(SIGXFSZ, &action, nullptr);
        limitSet = signalSet = false;
    }

  private:
    rlimit was{};
    struct sigaction action
    {
    };
    bool limitSet = false, signalSet = false;
};

} // namespace hostile
