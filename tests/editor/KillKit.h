// A command killed as a crash kills it: run in a child process of the test
// program that SIGKILLs itself at the k-th operation of the levels file's
// transaction or at the k-th save (its temporary written, not yet renamed).
// What the parent then finds on disk is what a designer's next start finds.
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

inline void Tick()
{
    if (--Countdown() == 0) raise(SIGKILL);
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
        command();
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace killkit
