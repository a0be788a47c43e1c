// The levels of bench/level_text.sh: the sample's Garden Path repeated on
// every layer over 1000 x 700 cells ("base"), and two copies of it, "ours"
// and "theirs", each with 10,000 cells changed at places of its own, all
// saved as the editor saves a level. Then the dense level of
// bench/git_history.sh: every cell of every layer a piece, pieces varying
// every cell or two or three, as a painted level's do ("dense-0"), and
// "dense-1" to "dense-11", each a one-cell stroke on the one before. Last the
// level with gaps, the editor's benches' dense level (bench/DenseLevel.h):
// every layer about 40 % filled, single pieces of 256 of one set between
// single empty cells and pairs ("gaps-0" to "gaps-11", strokes as the dense
// level's), and "gaps-ours" and "gaps-theirs", each with 10,000 cells of
// "gaps-0" changed at places of its own, some emptied.
//   TarnLevelTextBenchFiles <Garden Path.plist> <folder>
#include "../DenseLevel.h"
#include "LevelText.h"
#include "SampleGame.h"

#include "NQ_Levels.h"
#include "NQ_StringUtils.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr SInt16 kW = 1000, kH = 700;
constexpr int kChanged = 10000;
// The dense level's seed, as bench/LevelWindowDraw_bench.cpp makes it.
constexpr UInt32 kDenseSeed = 131;

bool Save(Level& level, const char* name, const std::string& folder)
{
    CopyCString(name, level.name);
    return level.Save(folder) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: TarnLevelTextBenchFiles <Garden Path.plist> <folder>\n");
        return 2;
    }
    SampleKeys keys;
    if (!LoadSampleKeys(TARN_SETTINGS_FILE, &keys)) return 2;
    Level level;
    LevelCipher cipher;
    std::string error;
    if (ReadLevelText(argv[1], "", &level, &cipher, &error) != kLevelTextRead) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const SInt16 w = level.sizeX, h = level.sizeY, layers = level.numLayers;
    std::vector<UInt16> tile;
    for (SInt16 l = 0; l < layers; ++l)
        for (SInt16 y = 0; y < h; ++y)
            for (SInt16 x = 0; x < w; ++x)
                tile.push_back(level(x, y, l));
    level.SetLevelCorners(0, 0, kW, kH);
    for (SInt16 l = 0; l < layers; ++l)
        for (SInt16 y = 0; y < kH; ++y)
            for (SInt16 x = 0; x < kW; ++x)
                level(x, y, l) = tile[(size_t(l) * size_t(h) + size_t(y % h)) * size_t(w) + size_t(x % w)];
    const std::string folder = argv[2];
    bool ok = Save(level, "base", folder);
    // Ours changes even cells, theirs odd ones: the merge meets no conflict.
    std::mt19937 random(109);
    const std::vector<UInt16> pieces = {30, 286, 798, 799, 800, 801, 2816, 18};
    for (int side = 0; side < 2; side++) {
        std::vector<std::pair<int, UInt32>> changed;
        std::unordered_set<UInt64> taken;
        while (changed.size() < size_t(kChanged)) {
            const int l = int(random() % UInt32(layers));
            const UInt32 c = (random() % (UInt32(kW) * kH / 2)) * 2 + UInt32(side);
            if (!taken.insert(UInt64(l) << 32 | c).second) continue;
            const UInt16 old = level.piece[UInt32(l)][c];
            UInt16 n = pieces[random() % pieces.size()];
            if (n == old) n = n == 30 ? 286 : 30;
            level.piece[UInt32(l)][c] = n;
            changed.emplace_back(l, c);
        }
        ok = Save(level, side == 0 ? "ours" : "theirs", folder) && ok;
        // Back to the base for the other side.
        for (const auto& [l, c] : changed)
            level.piece[UInt32(l)][c] =
                tile[(size_t(l) * size_t(h) + size_t((c / kW) % UInt32(h))) * size_t(w) +
                     size_t((c % kW) % UInt32(w))];
    }
    // The dense level: runs of one to three cells of twelve pieces.
    const std::vector<UInt16> dense = {30, 31, 32, 286, 798, 799, 800, 801, 3102, 3103, 3104, 3105};
    for (SInt16 l = 0; l < layers; ++l)
        for (UInt32 c = 0; c < UInt32(kW) * kH;) {
            const UInt16 n = dense[random() % dense.size()];
            for (UInt32 run = 1 + random() % 3; run > 0 && c < UInt32(kW) * kH; run--)
                level.piece[UInt32(l)][c++] = n;
        }
    ok = Save(level, "dense-0", folder) && ok;
    auto strokes = [&](const char* prefix) {
        for (int stroke = 1; stroke <= 11; stroke++) {
            const UInt32 l = random() % UInt32(layers), c = random() % (UInt32(kW) * kH);
            level.piece[l][c] = level.piece[l][c] == 2816 ? 18 : 2816;
            ok = Save(level, (prefix + std::to_string(stroke)).c_str(), folder) && ok;
        }
    };
    strokes("dense-");
    // The level with gaps: the editor's benches' dense level (bench/DenseLevel.h).
    FillDenseLevel(level, kDenseSeed);
    ok = Save(level, "gaps-0", folder) && ok;
    std::vector<std::vector<UInt16>> gapsBase;
    for (SInt16 l = 0; l < layers; ++l)
        gapsBase.emplace_back(level.piece[UInt32(l)].data, level.piece[UInt32(l)].data + UInt32(kW) * kH);
    std::vector<UInt16> some = pieces;
    some.push_back(0);
    for (int side = 0; side < 2; side++) {
        std::unordered_set<UInt64> taken;
        while (taken.size() < size_t(kChanged)) {
            const int l = int(random() % UInt32(layers));
            const UInt32 c = (random() % (UInt32(kW) * kH / 2)) * 2 + UInt32(side);
            if (!taken.insert(UInt64(l) << 32 | c).second) continue;
            const UInt16 old = level.piece[UInt32(l)][c];
            UInt16 n = some[random() % some.size()];
            if (n == old) n = n == 30 ? 286 : 30;
            level.piece[UInt32(l)][c] = n;
        }
        ok = Save(level, side == 0 ? "gaps-ours" : "gaps-theirs", folder) && ok;
        for (SInt16 l = 0; l < layers; ++l)
            std::copy(gapsBase[size_t(l)].begin(), gapsBase[size_t(l)].end(), level.piece[UInt32(l)].data);
    }
    strokes("gaps-");
    level.Dispose();
    return ok ? 0 : 1;
}
