// The editor started once per benchmark program on the sample game, installed
// in a temporary home as a user installs it, with a preference file naming
// it, so that start-up asks nothing.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "MainProgram.h"

extern char** environ;

namespace benchstart {

inline bool PrepareHome(std::string* root)
{
    namespace fs = std::filesystem;
    std::string templ = (fs::temp_directory_path() / "editor-bench-XXXXXX").string();
    if (!mkdtemp(templ.data())) return false;
    *root = templ;
    const std::string data = templ + "/home/.local/share";
    fs::create_directories(data);
    setenv("HOME", (templ + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", (templ + "/none").c_str(), 1);
    char* argv[] = {const_cast<char*>(TARN_SAMPLE_GAME), const_cast<char*>("--install"), nullptr};
    // The installer's report goes to standard error, not into the benchmark's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t pid;
    int status = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    fs::create_directories(data + "/Tarn Level Editor");
    std::ofstream(data + "/Tarn Level Editor/Tarn Level Editor Prefs.plist")
        << "<dict><key>TNH Application</key><string>" << data
        << "/Tarnhollow Sample/Tarnhollow.app</string></dict>";
    return true;
}

// False when the sample game could not be installed.
inline bool StartOnce()
{
    static const bool started = [] {
        // Without a display the toolkit runs offscreen.
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
        static std::string root;
        if (!PrepareHome(&root)) return false;
        StartEditor();
        StartMainProgram();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        return true;
    }();
    return started;
}

} // namespace benchstart
