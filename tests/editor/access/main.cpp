// The editor as a screen reader sees it, through the desktop's accessibility
// bus, on a real X server (under xvfb-run). The program starts a session bus
// of its own before the toolkit, which then registers on the accessibility
// bus that the session's launcher starts on demand; the bus ends with the
// program.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/GLPaletteKit.h"

extern char** environ;

namespace {

pid_t bus = 0;

// dbus-daemon's own session bus, its address read from the pipe it prints it on.
bool StartSessionBus()
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string print = "--print-address=" + std::to_string(fds[1]);
    char* args[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                    const_cast<char*>("--nofork"),    const_cast<char*>("--nopidfile"),
                    const_cast<char*>(print.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int spawned = posix_spawnp(&bus, "dbus-daemon", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    std::string address;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(fds[0]);
    if (address.empty()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
}

void EndSessionBus()
{
    if (bus <= 0) return;
    kill(bus, SIGTERM);
    waitpid(bus, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (getenv("DISPLAY") && *getenv("DISPLAY") && !StartSessionBus()) {
        std::fprintf(stderr, "could not start a session bus (dbus-daemon)\n");
        return 1;
    }
    const int result = editortest::RunPaletteTests(argc, argv);
    EndSessionBus();
    return result;
}
