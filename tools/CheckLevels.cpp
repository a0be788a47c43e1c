#include "CheckLevels.h"
#include "SampleGame.h"

#include "NQ_DataUtils.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_Terrains.h"
#include "NQ_World.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

std::string ErrorText(int code)
{
    switch (code) {
    case kLevelsNoFolderErr:
        return "error: a folder is missing";
    case kLevelsNotFoundErr:
        return "error: not found";
    case kLevelsUnreadableErr:
        return "error: cannot be opened, deciphered or parsed";
    case kLevelsDamagedErr:
        return "error: a value is missing, short or out of limits";
    case kLevelsCutShortErr:
        return "error: the file is cut short";
    case kLevelsMismatchErr:
        return "error: sizes do not match";
    case kLevelsRefusedErr:
        return "error: refused";
    default:
        return "error " + std::to_string(code);
    }
}

std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p) + 1, p[0]);
}

// The ".plist" items of a folder (or those of another extension) as the
// editor lists them: Mac Roman names without the extension, sorted by their
// Mac Roman bytes.
std::vector<std::string> Stems(const std::string& folder, const char* extension = "plist")
{
    std::vector<std::string> stems;
    Array<std::string> list;
    if (CountFilesInDirectory(folder, extension, &list, 0) > 0)
        for (UInt32 i = 0; i < list.Size(); i++)
            stems.push_back(list[i]);
    return stems;
}

// A Mac Roman name as a person reads it.
std::string Shown(const std::string& macRoman)
{
    return MacRomanToUTF8(macRoman);
}

// A scratch level whose folders point at the levels file being checked.
void SetFolders(Level& level, const std::string& folder, bool builtIn, const std::string& password)
{
    level.baseFolder = folder;
    level.basePieceSetsFolder = folder + "/Piece Sets";
    level.baseSkyMapsFolder = folder + "/Sky Maps";
    if (!builtIn) {
        // The custom file's sets must be read with its own key: no base folder matches.
        level.basePieceSetsFolder = folder + "/Piece Sets/\x01none";
        level.baseSkyMapsFolder = folder + "/Sky Maps/\x01none";
        level.customFolder = folder;
        level.customPieceSetsFolder = folder + "/Piece Sets";
        level.customSkyMapsFolder = folder + "/Sky Maps";
    }
    level.SetCryptKey(PStr(builtIn ? Text(builtInCryptKEY).c_str() : password.c_str()));
}

// What a property list file holds around its dictionary, which must be
// nothing but white space (an XML prologue and a <plist> wrapper allowed):
// the reader passes over text outside the dictionary, so a file git's line
// merge wrapped in conflict markers would read as one of its sides. The
// file is read plain when it is text, else deciphered under `key`. An
// error, or nothing.
std::string TextAroundDictionary(const std::string& folder, const std::string& name, const std::string& key)
{
    std::string text;
    FILE* file = OpenFileInDirectory(name.c_str(), folder, "rb");
    if (!file) return std::string();
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, n);
    CloseFile(&file);
    if (text.find("<key>") == std::string::npos && !key.empty() && text.size() >= 32)
        CryptData(text.data(), long(text.size()), PStr(key.c_str()));
    auto white = [&](size_t at) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            at++;
        return at;
    };
    auto skipTag = [&](size_t at, const char* opening) {
        if (text.compare(at, std::strlen(opening), opening) != 0) return at;
        const size_t end = text.find('>', at);
        return end == std::string::npos ? at : white(end + 1);
    };
    size_t at = white(0);
    // An empty file reads as an empty dictionary, as the engine reads it.
    if (at == text.size()) return std::string();
    at = skipTag(at, "<?xml");
    at = skipTag(at, "<!DOCTYPE");
    at = skipTag(at, "<plist");
    std::string error;
    if (text.compare(at, 6, "<dict>") != 0) {
        error = "error: text before its dictionary";
    } else {
        // The dictionary's own end: dictionaries nest.
        long depth = 0;
        size_t end = std::string::npos;
        for (size_t i = at; i < text.size();) {
            const size_t open = text.find("<dict>", i), close = text.find("</dict>", i);
            if (close == std::string::npos) break;
            if (open != std::string::npos && open < close) {
                depth++;
                i = open + 6;
            } else {
                i = close + 7;
                if (--depth == 0) {
                    end = i;
                    break;
                }
            }
        }
        if (end == std::string::npos) {
            error = "error: its dictionary does not end";
        } else {
            end = white(end);
            if (text.compare(end, 8, "</plist>") == 0) end = white(end + 8);
            if (end != text.size()) error = "error: text after its dictionary";
        }
    }
    // Conflict markers inside it, a line each.
    for (const char* marker : {"<<<<<<< ", "=======", ">>>>>>> "})
        for (size_t found = text.find(marker); error.empty() && found != std::string::npos;
             found = text.find(marker, found + 1))
            if (found == 0 || text[found - 1] == '\n' || text[found - 1] == '\r')
                error = "error: it holds a merge's conflict markers";
    SecureZero(text.data(), text.size());
    return error;
}

// Fails a checked file whose property list holds more than its dictionary.
void CheckDictionaryOnly(CheckedFile* out, const std::string& folder, const std::string& name,
                         const std::string& key)
{
    if (out->failed) return;
    const std::string error = TextAroundDictionary(folder, name, key);
    if (error.empty()) return;
    out->failed = true;
    out->text += (out->text.empty() ? "" : ": ") + error;
}

// The options file; `startLevel` gets the start level it names (Mac Roman).
CheckedFile CheckOptions(const std::string& folder, const std::string& password,
                         const std::string& optionsKey, std::string* startLevel)
{
    CheckedFile out{"Options.txt", "", true};
    FILE* file = OpenFileInDirectory("Options.txt", folder, "rb");
    if (!file) {
        out.text = "error: missing or unreadable";
        return out;
    }
    PlistTag root;
    const short read = root.LoadEncryptedFile(file, PStr(optionsKey.c_str()));
    CloseFile(&file);
    if (read != 0) {
        root.DeleteChildren();
        out.text = "error: cannot be deciphered or parsed";
        return out;
    }
    char version = 0;
    Str31 key, start;
    ClearString(key);
    ClearString(start);
    const bool complete = root.GetChar("Version", &version, 0) && root.FindString("Crypt Key", 0) &&
                          root.FindString("Start Level", 0);
    root.GetString("Crypt Key", key, 0);
    root.GetString("Start Level", start, 0);
    root.DeleteChildren();
    if (!complete) {
        out.text = "error: a key is missing";
        return out;
    }
    if (Text(key) != password) {
        out.text = key[0] ? "error: the password does not match" : "error: the file has no password";
        return out;
    }
    out.failed = false;
    *startLevel = Text(start);
    out.text = "version " + std::to_string(int(version)) + ", " +
               (key[0] ? "with a password" : "no password") + ", start level \"" + Shown(Text(start)) + "\"";
    return out;
}

// The pieces of a level that no set of it holds (the editor strips them at
// the level's open; the game has no picture for them), given the piece
// numbers its sets cover: an error naming how many and the first, or nothing.
std::string PiecesOutsideSets(const Level& level, const std::vector<UInt8>& covered)
{
    // Counted first without a branch per cell; the first found only where there is one.
    long outside = 0;
    std::string first;
    for (SInt16 l = 0; l < level.numLayers && l < SInt16(level.piece.Size()); l++) {
        const Array<UInt16>& layer = level.piece[UInt32(l)];
        const UInt32 cells = std::min(UInt32(std::max(level.numPieces, SInt32(0))), layer.Size());
        long here = 0;
        for (UInt32 c = 0; c < cells; c++)
            here += covered[layer.data[c]] ^ 1;
        if (here > 0 && outside == 0)
            for (UInt32 c = 0; c < cells; c++)
                if (!covered[layer.data[c]]) {
                    first = "piece " + std::to_string(layer.data[c]) + " in layer " + std::to_string(l + 1) +
                            " at " + std::to_string(c % UInt32(std::max<SInt16>(level.sizeX, 1))) + ", " +
                            std::to_string(c / UInt32(std::max<SInt16>(level.sizeX, 1)));
                    break;
                }
        outside += here;
    }
    if (outside == 0) return std::string();
    return "; error: " + std::to_string(outside) + (outside == 1 ? " piece lies" : " pieces lie") +
           " outside the ranges of its piece sets (the first: " + first + ")";
}

// Each piece set a level names, read as loading the level reads it (from the
// built-in sets first, then from the levels file's own): the errors, one per
// set that cannot be used; when every set reads, the pieces none of them holds.
std::string CheckLevelSets(Level& level, const std::string& builtInFolder,
                           const std::vector<std::string>& coming = {})
{
    if (!builtInFolder.empty()) {
        level.basePieceSetsFolder = builtInFolder + "/Piece Sets";
        level.baseSkyMapsFolder = builtInFolder + "/Sky Maps";
    }
    level.pmapsOnDemand = 1;
    std::string errors;
    bool unknownRanges = false;
    // Whether a set holds each piece; no piece is an empty cell.
    std::vector<UInt8> covered(65536, 0);
    covered[0] = 1;
    for (SInt16 i = 0; i < level.numPieceSets; i++) {
        const unsigned char* name = level.psetName[UInt32(i)];
        PieceSet* set = new PieceSet;
        CopyString(level.cryptKey, set->cryptKey);
        std::string error;
        const SInt16 result = set->Load(name, nullptr, &level, 1);
        if (result == kLevelsNotFoundErr &&
            std::find(coming.begin(), coming.end(), "Piece Sets/" + Text(name)) != coming.end())
            unknownRanges = true;
        else if (result != 0)
            error = ErrorText(result);
        else if (UInt16(set->pieceWidth) != level.pieceWidth || UInt16(set->pieceHeight) != level.pieceHeight)
            error = "error: its pieces are not the level's size";
        else
            for (SInt16 j = 0; j < set->NumPieces(); j++)
                covered[set->GlobalPiece(UInt16(j))] = 1;
        set->Dispose(&level);
        set->Release();
        if (!error.empty()) errors += "; set \"" + Shown(Text(name)) + "\": " + error;
    }
    // A set that cannot be read already fails the level; its pieces are not counted twice.
    return errors.empty() && !unknownRanges ? PiecesOutsideSets(level, covered) : errors;
}

// The exits of a level that lead to no level of its file (`levels`, the
// file's Mac Roman level names): an error naming each, or nothing. The game
// follows an exit by its name alone.
std::string ExitsToNoLevel(const Level& level, const std::vector<std::string>& levels,
                           const std::vector<std::string>& coming = {})
{
    std::string errors;
    auto check = [&](const Array<Str31>& exits, const char* kind) {
        for (UInt32 i = 0; i < exits.Size(); i++) {
            if (!IsExitLink(exits[i])) continue;
            const std::string name = Text(exits[i]);
            if (std::find(levels.begin(), levels.end(), name) != levels.end() ||
                std::find(coming.begin(), coming.end(), name) != coming.end())
                continue;
            errors += "; error: its " + std::string(kind) + " exit " + std::to_string(i) + " leads to \"" +
                      Shown(name) + "\", which is not a level of the file";
        }
    };
    check(level.sideExit, "side");
    check(level.doorExit, "door");
    return errors;
}

// What is wrong with a level that read: its sets, looked for from
// `builtInFolder` first, and its exits, which must lead to `levels`.
std::string LevelFaults(Level& level, const std::string& builtInFolder,
                        const std::vector<std::string>& levels, const std::vector<std::string>& coming = {})
{
    return CheckLevelSets(level, builtInFolder, coming) + ExitsToNoLevel(level, levels, coming);
}

CheckedFile CheckLevel(const std::string& folder, const std::string& stem, bool builtIn,
                       const std::string& password, const std::string& builtInFolder,
                       const std::vector<std::string>& levels)
{
    CheckedFile out{Shown(stem) + ".plist", "", true};
    FILE* file = OpenFileInDirectory((stem + ".plist").c_str(), folder, "rb");
    if (!file) {
        // Listed but not opened: a pipe, a socket, a link or a file without read permission.
        out.text = ErrorText(FileExistsInDirectory((stem + ".plist").c_str(), folder) ? kLevelsUnreadableErr
                                                                                      : kLevelsNotFoundErr);
        return out;
    }
    Level level;
    SetFolders(level, folder, builtIn, password);
    const SInt16 result = level.Load(file, false, true);
    CloseFile(&file);
    if (result != 0 || level.numLayers <= 0) {
        out.text = ErrorText(result != 0 ? int(result) : int(kLevelsDamagedErr));
        level.Dispose();
        return out;
    }
    out.text = LevelDescription(level);
    const std::string missing = LevelFaults(level, builtIn ? folder : builtInFolder, levels);
    out.failed = !missing.empty();
    out.text += missing;
    level.Dispose();
    return out;
}

// Loads the set `stem` of the levels file as loading a level does (without
// its pictures unless `pictures`) and hands it, with the load's result, to `look`.
void LookAtSet(const std::string& folder, const std::string& stem, bool builtIn, const std::string& password,
               bool pictures, const std::function<void(SInt16, PieceSet&)>& look)
{
    Level level;
    SetFolders(level, folder, builtIn, password);
    level.pmapsOnDemand = 1;
    level.loadGraphics = pictures ? 1 : 0;
    PieceSet* set = new PieceSet;
    CopyCString(password.c_str(), set->cryptKey);
    Str255 name;
    CopyCString255(stem.c_str(), name);
    const SInt16 result =
        stem.size() > 31 ? SInt16(kLevelsNotFoundErr) : SInt16(set->Load(name, nullptr, &level, 1));
    look(result, *set);
    set->Dispose(&level);
    set->Release();
    level.Dispose();
}

CheckedFile CheckPieceSet(const std::string& folder, const std::string& stem, bool builtIn,
                          const std::string& password)
{
    CheckedFile out{"Piece Sets/" + Shown(stem) + ".plist", "", true};
    LookAtSet(folder, stem, builtIn, password, true, [&](SInt16 result, PieceSet& set) {
        if (result != 0) {
            out.text = ErrorText(result);
            return;
        }
        const int w = set.pictRect.right - set.pictRect.left, h = set.pictRect.bottom - set.pictRect.top;
        out.text = "piece set " + std::to_string(set.pieceWidth) + " x " + std::to_string(set.pieceHeight) +
                   " pieces, grid " + std::to_string(set.piecesH) + " x " + std::to_string(set.piecesV) +
                   ", base " + std::to_string(set.basePiece) + ", picture " + std::to_string(w) + " x " +
                   std::to_string(h) + (set.hasAlpha ? " with alpha" : "");
        // Global piece numbers are base + row x 256 + column, in 16 bits.
        const long last = long(set.basePiece) + long(set.piecesV - 1) * 256 + (set.piecesH - 1);
        if (w < set.piecesH * set.pieceWidth || h < set.piecesV * set.pieceHeight)
            out.text += ": error: the picture is missing or too small";
        else if (last > 65535)
            out.text +=
                ": error: its piece numbers run past 65535 (the last would be " + std::to_string(last) + ")";
        else
            out.failed = false;
    });
    return out;
}

// A set's terrain marks: they read, their set is there, and they mark only
// its pieces with terrains it names.
CheckedFile CheckTerrains(const std::string& folder, const std::string& stem, bool builtIn,
                          const std::string& password)
{
    CheckedFile out{"Piece Sets/" + Shown(TerrainsFileName(stem)), "", true};
    TerrainSet terrains;
    std::string fault;
    if (LoadTerrains(folder + "/Piece Sets", stem, &terrains, &fault) != 0) {
        out.text = "error: " + fault;
        return out;
    }
    out.text = "terrains " + std::to_string(terrains.terrains.size()) + ", pieces marked " +
               std::to_string(terrains.marks.size());
    std::vector<std::string> faults;
    LookAtSet(folder, stem, builtIn, password, false, [&](SInt16 result, PieceSet& set) {
        if (result != 0)
            faults.push_back("its piece set \"" + Shown(stem) + "\" does not read (" + ErrorText(result) +
                             ")");
        else
            faults = terrains.Faults(set.numPieces);
    });
    for (const std::string& f : faults)
        out.text += "; error: " + f;
    out.failed = !faults.empty();
    return out;
}

// Whether a picture loads as the editor loads it (the whole of it decoded);
// its size when it does.
bool PictureLoads(const std::string& path, UInt8 indexed, int* w, int* h, png_color* palette = nullptr,
                  int* count = nullptr)
{
    // Only the levels file's own pictures: never one through a link.
    if (!IsOwnRegularFile(path.c_str())) return false;
    UInt8* block = LoadPNG(path.c_str(), w, h, indexed, palette, count);
    const bool loaded = block && *w > 0 && *h > 0;
    delete[] block;
    return loaded;
}

CheckedFile CheckSkyMap(const std::string& folder, const std::string& stem, bool builtIn,
                        const std::string& password)
{
    CheckedFile out{"Sky Maps/" + Shown(stem) + ".plist", "", true};
    const std::string skyFolder = folder + "/Sky Maps";
    SkyMap sky;
    SInt16 read = 0;
    if (builtIn) {
        CopyString(builtInCryptKEY, sky.cryptKey);
        read = sky.Load(stem.c_str(), skyFolder, nullptr);
    } else {
        // As the editor and the game read a custom one: plain, else under the file's key.
        read = sky.LoadCustom(stem.c_str(), skyFolder, PStr(password.c_str()), nullptr);
    }
    if (read != 0) {
        out.text = "error: cannot be opened, deciphered or parsed";
        return out;
    }
    out.text = "sky map";
    out.failed = false;
    static const char* const times[4] = {"day", "sunset", "night", "sunrise"};
    for (int t = 0; t < (sky.transitions ? 4 : 1); t++) {
        int w = 0, h = 0;
        std::string path;
        const bool read = JoinPathName(skyFolder, (stem + kSkyTimeSuffix[t] + ".png").c_str(), &path) &&
                          PictureLoads(path, 0, &w, &h);
        out.text += std::string(t ? ", " : " ") + times[t] + " " +
                    (read ? std::to_string(w) + " x " + std::to_string(h) : "missing or unreadable");
        if (!read) out.failed = true;
        // The alpha picture is optional; one that is there must load.
        if (JoinPathName(skyFolder, (stem + kSkyTimeSuffix[t] + " (alpha).png").c_str(), &path) &&
            FileExists(path.c_str())) {
            const bool alpha = PictureLoads(path, 1, &w, &h);
            out.text += alpha ? " with alpha" : " with an unreadable alpha picture";
            if (!alpha) out.failed = true;
        }
    }
    if (out.failed) out.text += ": error: a picture is missing or unreadable";
    return out;
}

// The places file of the world, when there is one: it reads, and holds
// nothing but its dictionary.
void CheckPlaces(const std::string& folder, std::vector<CheckedFile>* files)
{
    if (!FileExistsInDirectory(kWorldPlacesFileName, folder)) return;
    CheckedFile out{kWorldPlacesFileName, "", true};
    WorldPlaces places;
    std::string fault;
    if (LoadWorldPlaces(folder, &places, &fault) != 0) {
        out.text = "error: " + fault;
    } else {
        out.text = "places " + std::to_string(places.places.size()) + ", one-way exits meant " +
                   std::to_string(places.oneWayMeant.size());
        out.failed = false;
    }
    files->push_back(out);
    CheckDictionaryOnly(&files->back(), folder, kWorldPlacesFileName, "");
}

// The world's lines: how it is laid out, then each fault its levels' own
// lines do not already say (an exit to no level, a level that does not read,
// a start level that is no level), a line each.
void CheckWorld(const std::string& folder, const std::string& key, const std::string& startLevel,
                std::vector<CheckedFile>* files)
{
    World world;
    Str31 pkey;
    CopyCString(key.c_str(), pkey);
    if (ReadWorld(folder, pkey, startLevel, &world) != 0) {
        files->push_back({"world", "error: its levels cannot be listed", true});
        return;
    }
    const size_t levels = world.levels.size(), links = world.links.size();
    files->push_back({"world",
                      std::to_string(levels) + (levels == 1 ? " level" : " levels") + " laid out by " +
                          std::to_string(links) + (links == 1 ? " link" : " links") +
                          (startLevel.empty() ? ", no start level" : ", from \"" + Shown(startLevel) + "\""),
                      false});
    for (const WorldFault& f : world.faults) {
        if (f.kind == WorldFaultKind::kNoSuchLevel || f.kind == WorldFaultKind::kUnreadable ||
            f.kind == WorldFaultKind::kNoStartLevel)
            continue;
        files->push_back({"world", (f.meant ? "" : "error: ") + f.words, !f.meant});
    }
}

} // namespace

std::string StartLevelOf(const std::string& folder, const std::string& password,
                         const std::string& optionsKey)
{
    std::string start;
    CheckOptions(folder, password, optionsKey, &start);
    return start;
}

std::string LevelDescription(const Level& level)
{
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx", PiecesCRC(level));
    std::string sets;
    for (SInt16 i = 0; i < level.numPieceSets; i++)
        sets += (i ? ", " : "") + Shown(Text(level.psetName[UInt32(i)]));
    return "level " + std::to_string(level.sizeX) + " x " + std::to_string(level.sizeY) + ", " +
           std::to_string(level.numLayers) + " layers, sets [" + sets + "], pieces CRC-32 " + crc;
}

unsigned long PiecesCRC(const Level& level)
{
    // Each cell high byte first, as the file keeps it, a block at a time.
    uLong crc = crc32(0L, Z_NULL, 0);
    constexpr UInt32 kBlock = 32768;
    Bytef bytes[2 * kBlock];
    for (UInt32 l = 0; l < level.piece.Size(); l++) {
        const Array<UInt16>& layer = level.piece[l];
        for (UInt32 at = 0; at < layer.Size(); at += kBlock) {
            const UInt32 n = std::min(kBlock, layer.Size() - at);
            const UInt16* cells = layer.data + at;
            for (UInt32 c = 0; c < n; c++) {
                bytes[2 * c] = Bytef(cells[c] >> 8);
                bytes[2 * c + 1] = Bytef(cells[c]);
            }
            crc = crc32(crc, bytes, uInt(2 * n));
        }
    }
    return crc;
}

// The game's own levels file for a custom one: beside it, beside the folder
// that holds it, or inside the game's application folder standing in either
// place. A relative path is taken from the working folder.
std::string BuiltInLevelsBeside(const std::string& customFile)
{
    std::error_code error;
    fs::path file = fs::absolute(fs::path(customFile), error).lexically_normal();
    if (error) return std::string();
    if (!file.has_filename()) file = file.parent_path(); // "Name.tnhlevels/"
    const fs::path beside = file.parent_path(), above = beside.parent_path();
    for (const fs::path& folder : {beside, above})
        for (const fs::path& candidate : {folder / kBuiltInLevelsName, folder / kSampleAppName / "Contents" /
                                                                           "Resources" / kBuiltInLevelsName})
            if (candidate != file && fs::is_directory(candidate, error)) return candidate.string();
    return std::string();
}

void SetLevelsFileFolders(Level& level, const std::string& folder, const std::string& password)
{
    const bool builtIn = fs::path(folder).filename() == kBuiltInLevelsName;
    SetFolders(level, folder, builtIn, password);
    const std::string builtInFolder = builtIn ? folder : BuiltInLevelsBeside(folder);
    if (!builtInFolder.empty()) {
        level.basePieceSetsFolder = builtInFolder + "/Piece Sets";
        level.baseSkyMapsFolder = builtInFolder + "/Sky Maps";
    }
}

std::string LevelFaultsInFile(Level& level, const std::string& folder, const std::string& password,
                              const std::vector<std::string>& coming)
{
    const bool builtIn = fs::path(folder).filename() == kBuiltInLevelsName;
    SetFolders(level, folder, builtIn, password);
    return LevelFaults(level, builtIn ? folder : BuiltInLevelsBeside(folder), Stems(folder), coming);
}

int CheckLevelsFile(const std::string& folder, const std::string& password, const std::string& optionsKey,
                    std::vector<CheckedFile>* files, const std::string& builtInLevels, bool world)
{
    APPL.depth = 16;
    const bool builtIn = fs::path(folder).filename() == kBuiltInLevelsName;
    const std::string builtInFolder = builtIn                 ? folder
                                      : builtInLevels.empty() ? BuiltInLevelsBeside(folder)
                                                              : builtInLevels;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        files->push_back({folder, "error: not a levels file folder", true});
        return 1;
    }
    std::string startLevel;
    const std::string fileKey = builtIn ? Text(builtInCryptKEY) : password;
    if (!builtIn) {
        files->push_back(CheckOptions(folder, password, optionsKey, &startLevel));
        CheckDictionaryOnly(&files->back(), folder, "Options.txt", optionsKey);
    }
    const std::vector<std::string> levels = Stems(folder);
    // The game begins the file with its start level: one that is not there
    // leaves nothing to play. None at all is a new file's, which the editor fills.
    if (!startLevel.empty() && std::find(levels.begin(), levels.end(), startLevel) == levels.end()) {
        files->back().failed = true;
        files->back().text +=
            ": error: the start level \"" + Shown(startLevel) + "\" is not a level of the file";
    }
    for (const std::string& stem : levels) {
        files->push_back(CheckLevel(folder, stem, builtIn, password, builtInFolder, levels));
        CheckDictionaryOnly(&files->back(), folder, stem + ".plist", fileKey);
    }
    for (const std::string& stem : Stems(folder + "/Piece Sets")) {
        files->push_back(CheckPieceSet(folder, stem, builtIn, password));
        CheckDictionaryOnly(&files->back(), folder + "/Piece Sets", stem + ".plist", fileKey);
    }
    for (const std::string& stem : Stems(folder + "/Piece Sets", "terrains"))
        files->push_back(CheckTerrains(folder, stem, builtIn, password));
    for (const std::string& stem : Stems(folder + "/Sky Maps")) {
        files->push_back(CheckSkyMap(folder, stem, builtIn, password));
        CheckDictionaryOnly(&files->back(), folder + "/Sky Maps", stem + ".plist", fileKey);
    }
    if (builtIn) {
        int w = 0, h = 0, count = 256;
        png_color palette[256];
        const std::string path = folder + "/Piece Masks (indexed).png";
        const bool read = PictureLoads(path, 1, &w, &h, palette, &count);
        const bool fits = read && w == 640 && h == 480 && count > 0;
        files->push_back({"Piece Masks (indexed).png",
                          fits ? "mask sheet 640 x 480, " + std::to_string(count) + " palette entries"
                               : "error: not a 640 x 480 palette picture",
                          !fits});
    }
    CheckPlaces(folder, files);
    if (world) CheckWorld(folder, fileKey, startLevel, files);
    return int(std::count_if(files->begin(), files->end(), [](const CheckedFile& f) { return f.failed; }));
}
