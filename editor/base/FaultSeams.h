// Faults made on purpose, for the tests that the program's checks see them
// (the soak's own checks, the commands' handling of files they cannot read).
// All are off in the program; only a test turns one on.
#pragma once

#include <string>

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

    // With readErrno set, reads of a levels file's files by the commands that
    // walk them (the sweeps, the password change) fail with it: every read of
    // the file at failReadPath, or when that is empty the failReadAt-th read
    // (from 1, counted in readsSoFar); at the file's open, or with
    // failReadOpen false once it is open, as its bytes are read.
    int readErrno = 0;
    std::string failReadPath;
    int failReadAt = 0;
    bool failReadOpen = true;
    int readsSoFar = 0;
    // Told after a sweep has read each level, and the password change each
    // file, with its path: a test holds the command there while another
    // program changes the levels file.
    void (*levelReadHOOK)(const std::string& path) = nullptr;
};
extern FaultSeams faultSEAMS;

// The pass's part of the seams: spins when asked to.
void SpinWhenAsked();
// The reads' part: the errno the read of `path` fails with at this step (its
// open, or the read of its bytes), 0 when it goes on.
int ReadFaultAt(const std::string& path, bool opening);
