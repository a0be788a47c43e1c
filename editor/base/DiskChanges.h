// The last look before a save replaces a file of the custom levels: a file
// another editor or program changed since this one read it is replaced only
// when the designer says so, and nothing of a levels file whose password
// another editor changed is written under the old one.
#pragma once

#include <string>

// The engine's saveCheckHOOK (installed at start-up): whether the save of
// `target` may replace what is there.
bool CheckSaveOnDisk(const std::string& target, bool changedOnDisk);
