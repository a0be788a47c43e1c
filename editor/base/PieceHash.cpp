/*
 * Maps an ordered pair of piece numbers to a third one; SetupPieceHash fills the map from a fixed
 * table.
 */
#include "PieceHash.h"

std::map<UInt32, UInt16> pieceHASH;

static UInt32 HashKey(UInt16 existing, UInt16 placed)
{
    // Order matters: existing 124 with placed 635 gives 635 x 65,536 + 124 = 41,615,484, and the
    // swapped pair gives another key.
    return UInt32(placed) * 65536u + existing;
}

void AddHashPiece(UInt16 existing, UInt16 placed, UInt16 joined, UInt8)
{
    pieceHASH[HashKey(existing, placed)] = joined;
}

UInt16 GetPieceHash(UInt16 existing, UInt16 placed)
{
    auto found = pieceHASH.find(HashKey(existing, placed));
    return found == pieceHASH.end() ? 0 : found->second;
}

void SetupPieceHash()
{
    static const UInt16 kJoins[][3] = {
        {124, 635, 126},  {123, 636, 121},   {125, 379, 127},   {122, 380, 120},   {125, 635, 634},
        {122, 636, 637},  {1044, 123, 1912}, {276, 379, 1400},  {20, 635, 1656},   {1044, 124, 1913},
        {276, 380, 1401}, {20, 636, 1657},   {379, 2936, 2944}, {380, 2936, 2945},
    };
    for (const auto& join : kJoins)
        AddHashPiece(join[0], join[1], join[2], 0);
}
