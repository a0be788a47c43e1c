// Faults made on purpose, for the soak's own test that its checks see them.
// All are off in the program; only a test turns one on.
#pragma once

struct FaultSeams
{
    // A save writes the level's first cell one higher than the level holds it.
    bool savedCellOffByOne = false;
    // A close answered "Don't Save" leaves the level window open.
    bool windowLeftOpen = false;
    // The piece-set palette opens among the level windows instead of above them.
    bool paletteBehind = false;
    // The next pass computes for this many milliseconds of its own time first.
    int spinMs = 0;
};
extern FaultSeams faultSEAMS;

// The pass's part of the seams: spins when asked to.
void SpinWhenAsked();
