#include "CheckLevels.h"

#include "NQ_DataUtils.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>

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

// The ".plist" files of a folder, sorted by their bytes, without the extension.
std::vector<std::string> Stems(const std::string& folder)
{
    std::vector<std::string> stems;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, error)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file(error) && name.size() > 6 && name.compare(name.size() - 6, 6, ".plist") == 0)
            stems.push_back(name.substr(0, name.size() - 6));
    }
    std::sort(stems.begin(), stems.end());
    return stems;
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

CheckedFile CheckOptions(const std::string& folder, const std::string& password,
                         const std::string& optionsKey)
{
    CheckedFile out{"Options.txt", "", true};
    FILE* file = OpenFile((folder + "/Options.txt").c_str(), "rb");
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
    out.text = "version " + std::to_string(int(version)) + ", " +
               (key[0] ? "with a password" : "no password") + ", start level \"" + Text(start) + "\"";
    return out;
}

CheckedFile CheckLevel(const std::string& folder, const std::string& stem, bool builtIn,
                       const std::string& password)
{
    CheckedFile out{stem + ".plist", "", true};
    FILE* file = OpenFile((folder + "/" + out.name).c_str(), "rb");
    if (!file) {
        out.text = ErrorText(kLevelsNotFoundErr);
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
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx", PiecesCRC(level));
    std::string sets;
    for (SInt16 i = 0; i < level.numPieceSets; i++)
        sets += (i ? ", " : "") + Text(level.psetName[UInt32(i)]);
    out.text = "level " + std::to_string(level.sizeX) + " x " + std::to_string(level.sizeY) + ", " +
               std::to_string(level.numLayers) + " layers, sets [" + sets + "], pieces CRC-32 " + crc;
    out.failed = false;
    level.Dispose();
    return out;
}

CheckedFile CheckPieceSet(const std::string& folder, const std::string& stem, bool builtIn,
                          const std::string& password)
{
    CheckedFile out{"Piece Sets/" + stem + ".plist", "", true};
    Level level;
    SetFolders(level, folder, builtIn, password);
    level.pmapsOnDemand = 1;
    PieceSet* set = new PieceSet;
    CopyCString(password.c_str(), set->cryptKey);
    Str255 name;
    CopyCString255(stem.c_str(), name);
    const SInt16 result =
        stem.size() > 31 ? SInt16(kLevelsNotFoundErr) : SInt16(set->Load(name, nullptr, &level, 1));
    if (result != 0) {
        out.text = ErrorText(result);
    } else {
        const int w = set->pictRect.right - set->pictRect.left, h = set->pictRect.bottom - set->pictRect.top;
        out.text = "piece set " + std::to_string(set->pieceWidth) + " x " + std::to_string(set->pieceHeight) +
                   " pieces, grid " + std::to_string(set->piecesH) + " x " + std::to_string(set->piecesV) +
                   ", base " + std::to_string(set->basePiece) + ", picture " + std::to_string(w) + " x " +
                   std::to_string(h) + (set->hasAlpha ? " with alpha" : "");
        out.failed = w < set->piecesH * set->pieceWidth || h < set->piecesV * set->pieceHeight;
        if (out.failed) out.text += ": error: the picture is missing or too small";
    }
    set->Dispose(&level);
    set->Release();
    level.Dispose();
    return out;
}

CheckedFile CheckSkyMap(const std::string& folder, const std::string& stem, bool builtIn,
                        const std::string& password)
{
    CheckedFile out{"Sky Maps/" + stem + ".plist", "", true};
    const std::string skyFolder = folder + "/Sky Maps";
    SkyMap sky;
    CopyCString(builtIn ? Text(builtInCryptKEY).c_str() : password.c_str(), sky.cryptKey);
    if (sky.Load(stem.c_str(), skyFolder, nullptr) != 0) {
        out.text = "error: cannot be opened, deciphered or parsed";
        return out;
    }
    out.text = "sky map";
    out.failed = false;
    static const char* const times[4] = {"day", "sunset", "night", "sunrise"};
    for (int t = 0; t < (sky.transitions ? 4 : 1); t++) {
        int w = 0, h = 0;
        const std::string path = skyFolder + "/" + stem + kSkyTimeSuffix[t] + ".png";
        const bool read = GetPNGDimensions(path.c_str(), &w, &h) == 0 && w > 0 && h > 0;
        out.text += std::string(t ? ", " : " ") + times[t] + " " +
                    (read ? std::to_string(w) + " x " + std::to_string(h) : "missing");
        if (!read) out.failed = true;
    }
    if (out.failed) out.text += ": error: a picture is missing or unreadable";
    return out;
}

} // namespace

unsigned long PiecesCRC(const Level& level)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    for (UInt32 l = 0; l < level.piece.Size(); l++) {
        const Array<UInt16>& layer = level.piece[l];
        std::vector<Bytef> bytes;
        bytes.reserve(layer.Size() * 2);
        for (UInt32 c = 0; c < layer.Size(); c++) {
            bytes.push_back(Bytef(layer[c] >> 8));
            bytes.push_back(Bytef(layer[c]));
        }
        crc = crc32(crc, bytes.data(), uInt(bytes.size()));
    }
    return crc;
}

int CheckLevelsFile(const std::string& folder, const std::string& password, const std::string& optionsKey,
                    std::vector<CheckedFile>* files)
{
    APPL.depth = 16;
    const bool builtIn = fs::path(folder).filename() == kBuiltInLevelsName;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        files->push_back({folder, "error: not a levels file folder", true});
        return 1;
    }
    if (!builtIn) files->push_back(CheckOptions(folder, password, optionsKey));
    for (const std::string& stem : Stems(folder))
        files->push_back(CheckLevel(folder, stem, builtIn, password));
    for (const std::string& stem : Stems(folder + "/Piece Sets"))
        files->push_back(CheckPieceSet(folder, stem, builtIn, password));
    for (const std::string& stem : Stems(folder + "/Sky Maps"))
        files->push_back(CheckSkyMap(folder, stem, builtIn, password));
    if (builtIn) {
        int w = 0, h = 0, count = 256;
        png_color palette[256];
        const std::string path = folder + "/Piece Masks (indexed).png";
        const bool read =
            GetPNGDimensions(path.c_str(), &w, &h) == 0 && GetPNGPalette(path.c_str(), palette, &count) == 0;
        const bool fits = read && w == 640 && h == 480 && count > 0;
        files->push_back({"Piece Masks (indexed).png",
                          fits ? "mask sheet 640 x 480, " + std::to_string(count) + " palette entries"
                               : "error: not a 640 x 480 palette picture",
                          !fits});
    }
    return int(std::count_if(files->begin(), files->end(), [](const CheckedFile& f) { return f.failed; }));
}
