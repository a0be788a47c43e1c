#include "LevelsSweep.h"

// Stand-in: the sweep visits no level yet.
SweepOutcome SweepLevelsFile(const SweepOptions&, const std::function<SweepStep(Level&, const std::string&)>&)
{
    return {};
}

void ReportSweepOutcome(const SweepOutcome&) {}

void ReportPieceSetWriteFailure(const unsigned char*) {}
