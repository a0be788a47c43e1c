// The soak's settings and its hook for dialogs its script did not answer.
#pragma once

#include <cstdint>

namespace soak {

// A dialog the script left unanswered closes at once; the run stops after the
// action with the dialog named: the action did not expect it.
void NoteUnanswered(const char* message);

// TARN_SOAK_ACTIONS and TARN_SOAK_SEED, else the suite's short run.
int ActionsToRun();
std::uint64_t SeedToRun();

} // namespace soak
