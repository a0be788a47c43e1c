// A command killed as a crash kills it, at the k-th operation of the levels
// file's transaction or at the k-th save (its temporary written, not yet
// renamed). KilledRun runs it in a child process of the test program that
// SIGKILLs itself there: what the parent then finds on disk is what a
// designer's next start finds. Commands that draw cannot run in a forked
// child (the GUI library's painting threads are not there): StoppedRun ends
// them there with an exception instead, which nothing in the program catches
// and which leaves every file as the kill would.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "LevelsTransaction.h"
#include "NQ_Paths.h"

namespace killkit {

enum class KillAt : unsigned char {
    kOperation, // before the k-th operation of the transaction
    kSave,      // at the k-th save's rename
};

inline int& Countdown()
{
    static int left = 0;
    return left;
}

// Thrown where StoppedRun's command ends.
struct Killed
{
};

inline bool& Throws()
{
    static bool throws = false;
    return throws;
}

inline void Tick()
{
    if (--Countdown() != 0) return;
    if (Throws()) throw Killed{};
    raise(SIGKILL);
}

inline void SetHook(KillAt where)
{
    if (where == KillAt::kOperation)
        levelsTransactionHOOK = [](TxnStep, const std::string&) {
            Tick();
            return TxnFault::kGoOn;
        };
    else
        saveStopHOOK = [](const std::string&) {
            Tick();
            return false;
        };
}

// Runs the command in a child killed at the `at`-th point (from 1): true when
// it died there, false when the command ended before it (or the child could
// not run).
inline bool KilledRun(const std::function<void()>& command, KillAt where, int at)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        Countdown() = at;
        SetHook(where);
        command();
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Runs the command, ended by an exception at the `at`-th point (from 1): true
// when it ended there, false when it ran to its end first.
inline bool StoppedRun(const std::function<void()>& command, KillAt where, int at)
{
    Countdown() = at;
    Throws() = true;
    SetHook(where);
    bool stopped = false;
    try {
        command();
    } catch (const Killed&) {
        stopped = true;
    }
    Throws() = false;
    levelsTransactionHOOK = nullptr;
    saveStopHOOK = nullptr;
    return stopped;
}

} // namespace killkit
