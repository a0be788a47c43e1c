// The scripted input of tests: steps run at the program's waits, one for
// each wait that follows a look at the mouse, the keys or the modifiers.
#include <deque>
#include <functional>
#include <utility>

#include "NQP_Internal.h"
#include "NQP_Testing.h"

namespace {

struct Step
{
    std::function<void()> run;
    int waits;
};

std::deque<Step> steps;
bool readSinceStep = false;
bool running = false;

} // namespace

void NQP_TestScriptStep(std::function<void()> step, int waits)
{
    steps.push_back(Step{std::move(step), waits < 0 ? 0 : waits});
}

int NQP_TestScriptPending()
{
    return int(steps.size());
}

void NQP_TestScriptClear()
{
    steps.clear();
    readSinceStep = false;
}

void NQPI_TestInputRead()
{
    readSinceStep = true;
}

void NQPI_TestInputWait()
{
    // A wait with no look at the input since the last one gives nothing: the
    // program would not see a step delivered there before the next one.
    if (steps.empty() || running || !readSinceStep) return;
    readSinceStep = false;
    Step& front = steps.front();
    if (front.waits > 0) {
        --front.waits;
        return;
    }
    std::function<void()> run = std::move(front.run);
    steps.pop_front();
    running = true;
    if (run) run();
    running = false;
    readSinceStep = false;
}
