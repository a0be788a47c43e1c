/*
 * Keeps a weighted choice of pieces as two parallel vectors and a running total, and draws from it
 * with one generator shared by all brushes.
 */
#include "RandomBrush.h"

#include <algorithm>
#include <random>

namespace {

std::mt19937_64& Generator()
{
    static std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

} // namespace

UInt32 RandomBrush::WeightOf(UInt16 piece) const
{
    const auto at = std::find(pieces.begin(), pieces.end(), piece);
    return at == pieces.end() ? 0 : weights[size_t(at - pieces.begin())];
}

void RandomBrush::Clear()
{
    pieces.clear();
    weights.clear();
    total = 0;
}

void RandomBrush::Add(UInt16 piece)
{
    const auto at = std::find(pieces.begin(), pieces.end(), piece);
    if (at == pieces.end()) {
        pieces.push_back(piece);
        weights.push_back(1);
    } else {
        ++weights[size_t(at - pieces.begin())];
    }
    ++total;
}

UInt16 RandomBrush::Draw() const
{
    if (total == 0) return 0;
    // With weights 2 and 1 the total is 3: a drawn 0 or 1 gives the first piece, while 2 is not
    // below 2, drops to 0 and gives the second.
    UInt32 drawn = UInt32(Generator()() % total);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (drawn < weights[i]) return pieces[i];
        drawn -= weights[i];
    }
    return pieces.back();
}

void SeedRandomBrushes(UInt64 seed)
{
    Generator().seed(seed);
}
