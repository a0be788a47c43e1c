#include "ExportWorld.h"
#include "CheckLevels.h"
#include "SampleGame.h"

#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_LevelImage.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_NameTags.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_World.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

std::string GameGraphicsFor(const std::string& folder)
{
    // The game's graphics lie beside its built-in levels: the levels file
    // itself when it is the game's, else the one beside it.
    const fs::path levelsFile(folder);
    const std::string builtIn = levelsFile.filename() == kBuiltInLevelsName
                                    ? levelsFile.string()
                                    : BuiltInLevelsBeside(levelsFile.string());
    return builtIn.empty() ? std::string()
                           : (fs::path(builtIn).parent_path() / "TNH Graphics.tnhdata").string();
}

namespace {

// A level's picture at 1/divisor, its sets and sky read as the level window reads them.
bool LevelPicture(const std::string& folder, const std::string& password, const std::string& graphics,
                  const std::string& name, SInt32 divisor, WorldLevelPicture* out, std::string* notes)
{
    FILE* file = OpenFileInDirectory((name + ".plist").c_str(), folder, "rb");
    if (!file) return false;
    Level level;
    LevelImageLooks looks(level);
    SetLevelsFileFolders(level, folder, password);
    level.pmapsOnDemand = 1;
    level.loadHidden = 1; // the hidden sets' pieces show in the editor too
    const SInt16 result = level.Load(file, true, true);
    CloseFile(&file);
    if (result != 0 || level.numLayers <= 0) {
        level.Dispose();
        return false;
    }
    std::string why;
    if (!looks.Prepare(graphics, LevelImageView{}, &why) && notes && notes->find(why) == std::string::npos)
        *notes += why + " The levels are drawn without them.\n";
    // A level of other pieces than the rest is drawn a pixel a cell.
    const SInt32 d = level.pieceWidth % divisor == 0 && level.pieceHeight % divisor == 0
                         ? divisor
                         : LevelImagePixelACell(level);
    const bool drawn = d >= 2 && DrawLevelPicture(level, d, 0, &out->pixels, &out->width, &out->height);
    level.Dispose();
    return drawn;
}

} // namespace

bool ExportWorldImage(const std::string& folder, const std::string& password, const SampleKeys& keys,
                      const std::string& path, int maxSide, std::string* why, std::string* notes)
{
    APPL.depth = 16; // pictures at the depth the editor draws them
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        *why = "\"" + folder + "\" is no levels file's folder.";
        return false;
    }
    const bool builtIn = fs::path(folder).filename() == kBuiltInLevelsName;
    const std::string start = builtIn ? std::string() : StartLevelOf(folder, password, keys.options);
    Str31 key;
    CopyCString(builtIn ? "" : password.c_str(), key);
    if (builtIn) CopyString(builtInCryptKEY, key);
    World world;
    if (ReadWorld(folder, key, start, &world) != 0) {
        *why = "Its levels cannot be listed.";
        return false;
    }
    if (!world.placesFault.empty() && notes) *notes += world.placesFault + "\n";
    // The largest scale of the levels' pictures at which the world fits.
    SInt32 left = 0, top = 0, right = 0, bottom = 0;
    world.Bounds(&left, &top, &right, &bottom);
    const double cellsW = right - left + 2, cellsH = bottom - top + 2;
    SInt32 piece = 32;
    for (const WorldLevel& l : world.levels)
        if (l.readFault.empty()) {
            piece = l.pieceWidth;
            break;
        }
    SInt32 divisor = 0;
    for (SInt32 d : kLevelImageScales)
        if (d >= 2 && piece % d == 0 && cellsW * (piece / d) <= maxSide && cellsH * (piece / d) <= maxSide) {
            divisor = d;
            break;
        }
    SInt32 width = 0, height = 0;
    WorldView view = WholeWorldView(world, maxSide, maxSide, &width, &height);
    if (divisor == 0) {
        // Too large even at a pixel a cell: the pictures a pixel a cell, drawn smaller.
        divisor = std::clamp<SInt32>(piece, 2, 32);
    } else {
        view.cellPixels = piece / divisor;
        width = SInt32(std::ceil(cellsW * view.cellPixels));
        height = SInt32(std::ceil(cellsH * view.cellPixels));
    }
    const std::string graphics = GameGraphicsFor(folder);
    std::vector<WorldLevelPicture> pictures(world.levels.size());
    for (size_t i = 0; i < world.levels.size(); ++i) {
        const WorldLevel& l = world.levels[i];
        if (!l.readFault.empty()) {
            if (notes)
                *notes +=
                    "The level \"" + MacRomanToUTF8(l.name) + "\" is drawn blank: " + l.readFault + "\n";
            continue;
        }
        if (!LevelPicture(folder, password, graphics, l.name, divisor, &pictures[i], notes) && notes)
            *notes +=
                "The level \"" + MacRomanToUTF8(l.name) + "\" is drawn blank: its picture cannot be made.\n";
    }
    // Each level's name in its place, as the editor's world writes it.
    const auto names = [&](UInt32* pixels, SInt32 w, SInt32 h) {
        for (const WorldNameTag& tag : WorldNameTags(world, view, w, h))
            DrawNameTag(pixels, w, h, tag.left, tag.top, tag.right, tag.bottom, tag.name, NameTagFace());
    };
    return WriteWorldImage(
        world, view, [&](SInt32 i) { return &pictures[size_t(i)]; }, width, height, path, why, names);
}
