// The conflict list a merge leaves beside a level, as the editor reads it
// when the level opens: arbitrary text.
#include "NQ_LevelConflicts.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<ConflictCell> cells;
    ReadConflictCells(std::string(reinterpret_cast<const char*>(data), size), &cells);
    // With the marker in front, whatever follows is read as the list's lines.
    ReadConflictCells(kConflictListMarker + std::string("\n") +
                          std::string(reinterpret_cast<const char*>(data), size),
                      &cells);
    return 0;
}
