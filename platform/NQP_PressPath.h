// The pointer's path of each press. Each press of the button is numbered as
// it is posted (from 1), and the path from it is kept as the window system
// reports it: the press's place, every place the pointer moved to while the
// button was down, and the release's place last. A stroke reads it in order,
// whether or not the program has taken the events from the queue yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "NQP_Types.h"

struct NQPPathPoint
{
    NQPPoint where;     // global
    uint16_t modifiers; // the classic modifier word at that place
};

// The serial of the last press taken from the queue; 0 before the first.
uint32_t NQP_LastPressTaken();
// Appends the places of press `press`'s path from the `from`th on (0: its
// press) to `points`. `released` tells whether its release is among them (the
// path's last place). False when that press's path is no longer kept (the
// few latest are).
bool NQP_PressPath(uint32_t press, size_t from, std::vector<NQPPathPoint>* points, bool* released);
