// Another editor for the tests: this test program started again as a real
// process, told by its environment which script of steps to follow and which
// folder it shares with the tests. The two wait on each other through files
// in that folder, where the other editor also writes the texts of its dialogs
// (dialogs.txt) and what its steps answered (results.txt).
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileCommands.h"
#include "editor/levelsfiles/LevelsFilesKit.h"

extern char** environ;

namespace editortest {

// Whether this process is an editor the tests started: its script, in the
// environment variable `scriptVariable`, is set.
inline bool StartedWithScript(const char* scriptVariable)
{
    const char* script = std::getenv(scriptVariable);
    return script && *script;
}

// An editor started with a script runs the suite `suite` (its script's
// follower) and nothing else; the tests never run that suite themselves.
inline void FilterForScript(const char* scriptVariable, const std::string& suite)
{
    std::string filter = GTEST_FLAG_GET(filter);
    if (StartedWithScript(scriptVariable))
        filter = suite + ".*";
    else
        filter += (filter.find('-') == std::string::npos ? "-" : ":") + suite + ".*";
    GTEST_FLAG_SET(filter, filter);
}

// The other editor, seen from the tests.
class EditorProcess
{
  public:
    // Starts this program again with `variables` ("NAME=value") added to its
    // environment; `folder`, made here, is the folder the two share.
    void Spawn(const std::string& folder, const std::vector<std::string>& variables)
    {
        sync = folder;
        std::filesystem::create_directories(sync);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.push_back(*e);
        env.insert(env.end(), variables.begin(), variables.end());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
        // As a shell starts it: SIGXFSZ at its default, though this program,
        // an editor too, ignores it (an ignored signal stays so across exec).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        const int spawned = posix_spawn(&pid, self.c_str(), nullptr, &attributes, argv, envp.data());
        posix_spawnattr_destroy(&attributes);
        ASSERT_EQ(spawned, 0);
    }
    // Waits up to a minute for its signal `name`; false when it ended first or never gave it.
    bool WaitFor(const std::string& name)
    {
        for (int i = 0; i < 6000; ++i) {
            if (std::filesystem::exists(sync + "/" + name)) return true;
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return std::filesystem::exists(sync + "/" + name);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Signal(const std::string& name) { WriteFile(sync + "/" + name, ""); }
    // Its exit status once it ended (0: its script ran whole; -1 killed or
    // after two minutes).
    int Finish()
    {
        for (int i = 0; pid > 0 && i < 12000; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        Kill();
        return exitStatus;
    }
    // As a crash, a force-quit or a power cut ends it.
    void Kill()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        exitStatus = -1;
    }
    pid_t Pid() const { return pid; }
    std::string Folder() const { return sync; }
    // The texts of every dialog it showed, one line each.
    std::string Dialogs() const { return ReadFile(sync + "/dialogs.txt"); }
    // What its steps answered, a line each.
    std::string Results() const { return ReadFile(sync + "/results.txt"); }
    ~EditorProcess() { Kill(); }

  private:
    pid_t pid = -1;
    int exitStatus = -1;
    std::string sync;
};

// ---- the started editor's side ---------------------------------------------------------------

// A step of a script: its text, its first word and the rest.
struct ScriptStep
{
    std::string text, verb, rest;
};

// The steps of a script, ';' between them.
inline std::vector<ScriptStep> ScriptSteps(const std::string& script)
{
    std::vector<ScriptStep> steps;
    std::stringstream in(script);
    for (std::string text; std::getline(in, text, ';');) {
        ScriptStep step{text, "", ""};
        std::stringstream words(text);
        words >> step.verb;
        std::getline(words >> std::ws, step.rest);
        steps.push_back(step);
    }
    return steps;
}

// The texts of every dialog shown so far written to dialogs.txt of the shared folder.
inline void RecordDialogs(const std::string& sync)
{
    std::string dialogs;
    for (const std::string& text : DialogTexts())
        dialogs += text + "\n";
    // Put in place whole: an editor killed as it writes leaves the last one.
    WriteFile(sync + "/dialogs.part", dialogs);
    std::filesystem::rename(sync + "/dialogs.part", sync + "/dialogs.txt");
}

// The step "wait <name>": waits up to a minute for the tests' signal.
inline ::testing::AssertionResult SignalCame(const std::string& sync, const std::string& name)
{
    for (int i = 0; i < 6000 && !std::filesystem::exists(sync + "/" + name); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (std::filesystem::exists(sync + "/" + name)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited a minute for the signal \"" << name << "\"";
}

// The step "password <new>": the open levels file given a new password, with
// the command's result.
inline SInt16 ChangePassword(const std::string& password)
{
    Str31 oldKey;
    CopyString(filePREFS.cryptKey, oldKey);
    return EncryptLevelsFile(oldKey, PStr(password.c_str()));
}

} // namespace editortest
