// The level file: one property list per level in a levels file, and the
// folders a level takes its piece sets and sky maps from.
#include "NQ_Levels.h"

#include "NQ_DataUtils.h"
#include "NQ_Engine.h"
#include "NQ_Report.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_TextUtils.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// A sky map whose property list does not read: no pictures and no size, so
// the level shows its default sky.
void UnloadSkyMap(SkyMap& sky)
{
    sky.pictRect = {0, 0, 0, 0};
    sky.skyWidth = sky.skyHeight = 0;
    for (int t = 0; t < 4; t++)
        sky.hasAlpha[t] = 0;
}

// A tree read or built here; its nodes go with it.
struct PlistTree
{
    PlistTag root;
    ~PlistTree() { root.DeleteChildren(); }
};

std::string PlistFileName(const unsigned char* stem)
{
    return std::string(static_cast<const char*>(Str(stem))) + ".plist";
}

// The number a dictionary key names as Str("%u") writes it ("0", "12", never
// "012"); false for any other key.
bool ExitNumber(const unsigned char* key, UInt32* number)
{
    if (key[0] == 0 || key[0] > 5 || (key[0] > 1 && key[1] == '0')) return false;
    UInt32 n = 0;
    for (int i = 1; i <= key[0]; i++) {
        if (key[i] < '0' || key[i] > '9') return false;
        n = n * 10 + UInt32(key[i] - '0');
    }
    *number = n;
    return true;
}

// Exits are kept under their numbers, "0" up, and read in one pass over the
// dictionary (a lookup of each number would walk it once per exit). As that
// lookup does, the first string of a number counts, and one over 31
// characters or a number with no string reads as no exit.
void ReadExits(PlistTag& dict, Array<Str31>& exits)
{
    std::vector<bool> found(exits.Size(), false);
    for (UInt32 i = 0; i < dict.NumChildren(); i++) {
        PlistTag* child = dict.GetChild(i);
        const unsigned char* type = child->type;
        UInt32 n = 0;
        if (type[0] != 6 || std::memcmp(type + 1, "string", 6) != 0 || !ExitNumber(child->name, &n) ||
            n >= exits.Size() || found[n])
            continue;
        found[n] = true;
        const unsigned char* text = child->value;
        if (text[0] <= 31) std::memcpy(exits[n], text, size_t(text[0]) + 1);
    }
}

// A save that the disk refused, in words the designer can act on: the file,
// the reason and the folder it was to go in. One the designer declined says
// nothing more.
// A layer in runs, as LevelFileImage keeps it: runs of three or more equal
// numbers as one, the rest as they are, neither longer than 32768.
std::vector<UInt16> CodedLayer(const UInt16* n, UInt32 cells)
{
    constexpr UInt32 kMost = 32768;
    std::vector<UInt16> out;
    for (UInt32 i = 0; i < cells;) {
        UInt32 run = 1;
        while (i + run < cells && run < kMost && n[i + run] == n[i])
            run++;
        if (run >= 3) {
            out.push_back(UInt16(0x8000 | (run - 1)));
            out.push_back(n[i]);
            i += run;
            continue;
        }
        const UInt32 start = i;
        while (i < cells && i - start < kMost && !(i + 2 < cells && n[i] == n[i + 1] && n[i] == n[i + 2]))
            i++;
        out.push_back(UInt16(i - start - 1));
        out.insert(out.end(), n + start, n + i);
    }
    out.shrink_to_fit();
    return out;
}

// The numbers of an image's layers, one layer after the other, as the file's
// big-endian bytes, a piece at a time.
class LayerBytes
{
  public:
    LayerBytes(const std::vector<const UInt16*>& layers, const std::vector<std::vector<UInt16>>& coded,
               UInt32 cells)
        : layers(layers), coded(coded), cells(cells)
    {
    }
    // Up to `most` numbers into `out` (two bytes each): how many.
    size_t Next(unsigned char* out, size_t most)
    {
        size_t done = 0;
        while (done < most && layer < Count()) {
            if (!coded.empty()) {
                const std::vector<UInt16>& code = coded[layer];
                if (left == 0) {
                    if (at >= code.size()) {
                        NextLayer();
                        continue;
                    }
                    const UInt16 head = code[at++];
                    run = (head & 0x8000) != 0;
                    left = UInt32(head & 0x7FFF) + 1;
                    if (run) value = code[at++];
                }
                const size_t n = std::min<size_t>(left, most - done);
                for (size_t k = 0; k < n; k++) {
                    const UInt16 number = run ? value : code[at++];
                    *out++ = UInt8(number >> 8);
                    *out++ = UInt8(number);
                }
                left -= UInt32(n);
                done += n;
                continue;
            }
            if (at >= cells) {
                NextLayer();
                continue;
            }
            const size_t n = std::min<size_t>(cells - at, most - done);
            const UInt16* numbers = layers[layer] + at;
            for (size_t k = 0; k < n; k++) {
                *out++ = UInt8(numbers[k] >> 8);
                *out++ = UInt8(numbers[k]);
            }
            at += n;
            done += n;
        }
        return done;
    }

  private:
    size_t Count() const { return coded.empty() ? layers.size() : coded.size(); }
    void NextLayer()
    {
        layer++;
        at = 0;
        left = 0;
    }
    const std::vector<const UInt16*>& layers;
    const std::vector<std::vector<UInt16>>& coded;
    UInt32 cells;
    size_t layer = 0, at = 0;
    UInt32 left = 0;
    bool run = false;
    UInt16 value = 0;
};

// Base64 text of bytes given in pieces, the same as of all of them at once.
class Base64Out
{
  public:
    explicit Base64Out(const std::function<bool(const char*, size_t)>& put) : put(put) {}
    bool Add(const unsigned char* bytes, size_t size)
    {
        while (size > 0) {
            if (carried > 0 || size < 3) {
                while (carried < 3 && size > 0) {
                    carry[carried++] = *bytes++;
                    size--;
                }
                if (carried < 3) return true;
                if (!Encode(carry, 3)) return false;
                carried = 0;
                continue;
            }
            const size_t whole = std::min<size_t>(size - size % 3, kPiece);
            if (!Encode(bytes, whole)) return false;
            bytes += whole;
            size -= whole;
        }
        return true;
    }
    bool End() { return carried == 0 || Encode(carry, carried); }

  private:
    static constexpr size_t kPiece = 3 * 32768;
    bool Encode(const unsigned char* bytes, size_t size)
    {
        text.resize(base64_encodeSizeNeeded(unsigned(size)) + 1);
        const int n = base64_encode(bytes, text.data(), int(size), -1);
        return n >= 0 && put(text.data(), size_t(n));
    }
    const std::function<bool(const char*, size_t)>& put;
    std::vector<char> text;
    unsigned char carry[3] = {};
    size_t carried = 0;
};

void SaveFailedAlert(const std::string& fileName, const std::string& folder, int error)
{
    if (error == ECANCELED) return;
    const std::string message =
        "The level file \"" + fileName + "\" could not be saved: " + FileErrorText(error) + ".";
    AlertDialog(message.c_str(), folder.c_str(), "OK");
}
} // namespace

void Level::TakeFileImage(LevelFileImage* image, bool ownLayers)
{
    image->compressed = compressed;
    image->pieceWidth = pieceWidth;
    image->pieceHeight = pieceHeight;
    image->sizeX = sizeX;
    image->sizeY = sizeY;
    image->numLayers = numLayers;
    image->cells = numPieces > 0 ? UInt32(numPieces) : 0;
    const UInt32 layers = numLayers > 0 ? UInt32(numLayers) : 0;
    image->layers.clear();
    image->coded.clear();
    for (UInt32 l = 0; l < layers; l++) {
        if (ownLayers)
            image->coded.push_back(CodedLayer(piece[l].data, image->cells));
        else
            image->layers.push_back(piece[l].data);
    }
    auto text = [](const unsigned char* pascal) {
        std::array<unsigned char, 32> out{};
        std::memcpy(out.data(), pascal, std::min<size_t>(size_t(pascal[0]) + 1, out.size()));
        out[0] = UInt8(std::min<size_t>(pascal[0], out.size() - 1));
        return out;
    };
    image->pieceSets.clear();
    for (SInt16 i = 0; i < numPieceSets; i++)
        image->pieceSets.push_back(text(psetName[UInt32(i)]));
    image->skyMap = text(skyMap.name);
    image->doorExits.clear();
    for (UInt32 i = 0; i < doorExit.Size(); i++)
        image->doorExits.push_back(text(doorExit[i]));
    image->sideExits.clear();
    for (UInt32 i = 0; i < sideExit.Size(); i++)
        image->sideExits.push_back(text(sideExit[i]));
    image->resizeOrigin = resizeOrigin;
    if (image->params) {
        image->params->DeleteChildren();
        delete image->params;
        image->params = nullptr;
    }
    if (pieceParams) {
        image->params = new PlistTag;
        pieceParams->CopyTo(image->params);
    }
    image->cryptKey = text(cryptKey);
}

LevelFileImage::~LevelFileImage()
{
    if (params) {
        params->DeleteChildren();
        delete params;
    }
    SecureZero(cryptKey.data(), cryptKey.size());
}

size_t LevelFileImage::LayerBytes() const
{
    size_t bytes = 0;
    for (const std::vector<UInt16>& code : coded)
        bytes += code.capacity() * sizeof(UInt16);
    return bytes;
}

bool LevelFileImage::WritePlain(const std::function<bool(const char*, size_t)>& put) const
{
    PlistTree tree;
    PlistTag& root = tree.root;
    root.NewBoolean("Compressed", compressed);
    root.NewShort("Piece Width", SInt16(pieceWidth));
    root.NewShort("Piece Height", SInt16(pieceHeight));
    root.NewShort("Size X", sizeX);
    root.NewShort("Size Y", sizeY);
    root.NewShort("Layers", numLayers);
    // The pieces' place in the text is held by a mark, then their text is
    // written there a piece at a time: the level's layers are never all
    // in memory again, whole or packed.
    static const char kMark[] = "\x01Tarn pieces go here\xFE";
    root.SetData("Pieces", kMark, long(sizeof kMark - 1), 0, nullptr);

    PlistTag* sets = root.NewDictionary("Piece Sets");
    sets->DeleteChildren();
    for (const auto& set : pieceSets)
        sets->NewString(Str(set.data()), "");

    root.NewString("Sky Map", skyMap.data());

    PlistTag* doors = root.NewDictionary("Door Exits");
    for (UInt32 i = 0; i < doorExits.size(); i++)
        doors->NewString(Str("%u", i), doorExits[i].data());
    PlistTag* sides = root.NewDictionary("Side Exits");
    for (UInt32 i = 0; i < sideExits.size(); i++)
        sides->NewString(Str("%u", i), sideExits[i].data());

    PlistTag* origin = root.NewDictionary("Resize Origin");
    origin->NewShort("Origin H", resizeOrigin.h);
    origin->NewShort("Origin V", resizeOrigin.v);

    if (params) {
        PlistTag* copy = root.NewDictionary("Piece Params");
        params->CopyTo(copy);
        copy->SetTagName("Piece Params");
    }

    TextBuffer text;
    root.SaveBuffer(&text);
    const std::string all(reinterpret_cast<const char*>(text.Start()), size_t(text.DataSize()));
    char markText[64];
    const int markSize = base64_encode(kMark, markText, int(sizeof kMark - 1), int(sizeof markText - 1));
    const std::string mark = "<data>" + std::string(markText, size_t(std::max(markSize, 0))) + "</data>";
    const size_t at = all.find(mark);
    // The first is the pieces' own: only the level's sizes come before them.
    if (markSize <= 0 || at == std::string::npos) return false;
    const size_t piecesAt = at + 6;
    if (!put(all.data(), piecesAt)) return false;

    // The pieces as SetData packs them: their length, then each 127 bytes
    // packed; so many at a time that each piece is whole chunks.
    Base64Out text64(put);
    const UInt64 total = UInt64(coded.empty() ? layers.size() : coded.size()) * cells * 2;
    const unsigned char length[4] = {UInt8(total >> 24), UInt8(total >> 16), UInt8(total >> 8), UInt8(total)};
    if (!text64.Add(length, 4)) return false;
    constexpr size_t kNumbers = 127 * 512;
    std::unique_ptr<unsigned char[]> raw(new unsigned char[kNumbers * 2]);
    std::unique_ptr<unsigned char[]> packed(new unsigned char[size_t(PackedSizeMost(long(kNumbers * 2)))]);
    ::LayerBytes numbers(layers, coded, cells);
    for (size_t n; (n = numbers.Next(raw.get(), kNumbers)) > 0;) {
        const long packedSize = CompressDataInto(raw.get(), long(n * 2), packed.get());
        if (!text64.Add(packed.get() + 4, size_t(packedSize - 4))) return false;
    }
    if (!text64.End()) return false;
    const size_t after = piecesAt + mark.size() - 6 - 7;
    return put(all.data() + after, all.size() - after);
}

void LevelFileImage::SaveToBuffer(TextBuffer* buffer) const
{
    const bool whole = WritePlain([buffer](const char* bytes, size_t size) {
        buffer->WriteData(bytes, long(size));
        return true;
    });
    if (!whole) ErrorDialog("Fatal memory error!", "The level's file could not be made.", 0, 1);
    if (!EmptyString(cryptKey.data())) buffer->CryptData(cryptKey.data());
}

void Level::SaveToBuffer(TextBuffer* buffer)
{
    LevelFileImage image;
    TakeFileImage(&image, false);
    image.SaveToBuffer(buffer);
}

SInt16 Level::Save(const std::string& folder)
{
    if (EmptyString(name)) {
        AlertDialog("The level could not be saved: it has no name.", "Give it a name and save it again.",
                    "OK");
        return kLevelsNotFoundErr;
    }
    const std::string fileName = PlistFileName(name);
    FILE* file = OpenFileInDirectory(fileName.c_str(), folder, "wb");
    if (!file) {
        SaveFailedAlert(fileName, folder, errno);
        return kLevelsWriteErr;
    }

    TextBuffer buffer;
    SaveToBuffer(&buffer);
    short written = buffer.SaveFile(file);
    const int writeError = written != 0 ? (errno ? errno : EIO) : 0;
    SInt16 closed = CloseFile(&file);
    if (written != 0 || closed != 0) {
        SaveFailedAlert(fileName, folder, closed != 0 ? errno : writeError);
        return kLevelsWriteErr;
    }
    return 0;
}

SInt16 Level::Load(FILE* file, bool loadPieceSets, bool init)
{
    CheckBuiltIn();

    PlistTree tree;
    PlistTag& root = tree.root;
    bool whole = false;
    short read =
        EmptyString(cryptKey) ? root.LoadFile(file, &whole) : root.LoadEncryptedFile(file, cryptKey, &whole);
    if (read != 0) return kLevelsUnreadableErr;
    // A file cut short reads as far as it goes: its missing layers and exits
    // must not become the level the next save writes.
    if (!whole) return kLevelsCutShortErr;
    if (root.NumChildren() == 0) return 0;

    // Everything is read and checked before the level changes, so a damaged
    // file leaves the level as it was.
    UInt8 newCompressed = compressed;
    SInt16 newPieceWidth = SInt16(pieceWidth), newPieceHeight = SInt16(pieceHeight);
    SInt16 newSizeX = sizeX, newSizeY = sizeY, newLayers = numLayers;
    root.GetBoolean("Compressed", &newCompressed, 0);
    root.GetShort("Piece Width", &newPieceWidth, 0);
    root.GetShort("Piece Height", &newPieceHeight, 0);
    root.GetShort("Size X", &newSizeX, 0);
    root.GetShort("Size Y", &newSizeY, 0);
    root.GetShort("Layers", &newLayers, 0);
    if (newSizeX <= 0 || newSizeY <= 0 || newLayers <= 0 || newLayers > kMaxLayers || newPieceWidth <= 0 ||
        newPieceHeight <= 0)
        return kLevelsDamagedErr;
    if (SInt32(newSizeX) * newPieceWidth >= kMaxLevelPixels ||
        SInt32(newSizeY) * newPieceHeight >= kMaxLevelPixels)
        return kLevelsTooLargeErr;
    UInt32 cells = UInt32(newSizeX) * UInt32(newSizeY);
    if (!init && (newSizeX != sizeX || newSizeY != sizeY || newLayers != numLayers ||
                  piece.Size() != UInt32(newLayers) || piece[0].Size() != cells))
        return kLevelsMismatchErr;

    PlistTag* sets = root.FindDictionary("Piece Sets", 0);
    PlistTag* doors = root.FindDictionary("Door Exits", 0);
    PlistTag* sides = root.FindDictionary("Side Exits", 0);
    if (!sets || !doors || !sides) return kLevelsDamagedErr;

    // The names with the assembly names the loading adds must fit the slots.
    SInt32 names = sets->NumChildren();
    for (UInt32 a = 0; a < assemblyPset.Size(); a++) {
        if (EmptyString(assemblyPset[a])) continue;
        bool listed = false;
        for (UInt32 i = 0; i < sets->NumChildren() && !listed; i++)
            listed = EqualStr(sets->GetChild(i)->name, assemblyPset[a]);
        if (!listed) names++;
    }
    if (names > kMaxPsetSlots) return kLevelsDamagedErr;

    // The layers are unpacked straight into blocks of their own size, which
    // become the level's once everything has read.
    PlistTag* pieces = root.FindData("Pieces", 0);
    if (!pieces) return kLevelsDamagedErr;
    // A grid larger than its data can fill is refused before its layers are
    // made: 4 base64 characters give at most 3 bytes, and after the stated
    // length's 4 bytes, 2 packed bytes give at most 128.
    const UInt64 packedMost = base64_decodeSizeNeeded(unsigned(pieces->dataSize));
    if (packedMost <= 4 || UInt64(cells) * 2 * UInt64(newLayers) > (packedMost - 4) * 64)
        return kLevelsDamagedErr;
    std::vector<Array<UInt16>> layers(static_cast<size_t>(newLayers));
    std::vector<unsigned char*> parts;
    for (Array<UInt16>& layer : layers) {
        layer.ManualInitForOverwrite(cells);
        if (layer.Size() != cells) return kLevelsDamagedErr;
        parts.push_back(reinterpret_cast<unsigned char*>(layer.data));
    }
    {
        // The text is decoded where it lies, into its own first three
        // quarters (each group of four characters gives three bytes, written
        // behind the ones still to read): the tree is this read's alone, and
        // no block of new memory is faulted in for the packed bytes.
        char* packed = reinterpret_cast<char*>(pieces->data);
        int count = pieces->dataSize > 0
                        ? base64_decode(packed, packed, int(pieces->dataSize), int(pieces->dataSize))
                        : 0;
        if (count < 0) count = 0;
        short error = 0;
        // The layers' blocks are not zero-filled: every cell is written, empty ones too.
        if (ExpandDataInto(packed, count, parts.data(), cells * 2UL, int(parts.size()), false, &error) < 0)
            return kLevelsDamagedErr;
    }
    // Each cell's two bytes are stored high byte first. A page's worth of
    // empty cells is left as it is, unwritten.
    if constexpr (std::endian::native == std::endian::little)
        for (Array<UInt16>& layer : layers)
            for (UInt32 at = 0; at < cells; at += 2048) {
                UInt16* cell = layer.data + at;
                const UInt32 n = std::min<UInt32>(2048, cells - at);
                UInt16 any = 0;
                for (UInt32 c = 0; c < n; c++)
                    any |= cell[c];
                if (any)
                    for (UInt32 c = 0; c < n; c++)
                        cell[c] = UInt16((cell[c] >> 8) | (cell[c] << 8));
            }

    compressed = newCompressed;
    pieceWidth = UInt16(newPieceWidth);
    pieceHeight = UInt16(newPieceHeight);
    sizeX = newSizeX;
    sizeY = newSizeY;
    numLayers = newLayers;
    numPieces = SInt32(cells);
    levelRect = {0, 0, SInt16(sizeY * pieceHeight), SInt16(sizeX * pieceWidth)};
    // The layers read take the place of the grid's.
    if (init) Init(sizeX, sizeY, numLayers, 0, false);

    numPieceSets = SInt16(sets->NumChildren());
    psetName.ManualInit(UInt32(numPieceSets));
    psetName.SetName("psetName", -1);
    for (SInt16 i = 0; i < numPieceSets; i++)
        sets->GetChild(UInt16(i))->GetName(psetName[UInt32(i)]);
    for (UInt32 a = 0; a < assemblyPset.Size(); a++)
        if (!EmptyString(assemblyPset[a])) AddPieceSet(Str(assemblyPset[a]));

    for (SInt16 l = 0; l < numLayers; l++)
        piece[UInt32(l)] = std::move(layers[size_t(l)]);

    doorExit.ManualInit(doors->NumChildren());
    doorExit.SetName("this->doorExit", -1);
    ReadExits(*doors, doorExit);
    sideExit.ManualInit(sides->NumChildren());
    sideExit.SetName("this->sideExit", -1);
    ReadExits(*sides, sideExit);

    if (pieceParams) {
        pieceParams->DeleteChildren();
        delete pieceParams;
    }
    pieceParams = new PlistTag;
    if (PlistTag* params = root.FindDictionary("Piece Params", 0)) params->CopyTo(pieceParams);
    pieceParams->SetTagName("Piece Params");

    SInt16 result = 0;
    if (init) {
        root.GetString("Sky Map", skyMap.name, 0);
        if (!EmptyString(skyMap.name) && loadSkyMap && loadGraphics) {
            Str31 mapName;
            CopyString(skyMap.name, mapName);
            CopyString(builtInCryptKEY, skyMap.cryptKey);
            const SInt16 base = skyMap.Load(Str(mapName), baseSkyMapsFolder, nullptr);
            if (base != 0) {
                const SInt16 custom = skyMap.LoadCustom(Str(mapName), customSkyMapsFolder, cryptKey, nullptr);
                if (custom != 0) {
                    // Only a map with no property list anywhere is forgotten; one
                    // that exists but does not read keeps its name and no picture.
                    if (base == kLevelsNotFoundErr && custom == kLevelsNotFoundErr)
                        ClearString(skyMap.name);
                    else
                        UnloadSkyMap(skyMap);
                }
            }
        }
        InitPsets();
    }
    if (loadPieceSets) result = LoadPieceSets();
    if (result != 0) Dispose();
    return result;
}

void Level::CheckBuiltIn()
{
    if (!customFolder.empty() && LastPathItem(customFolder.c_str(), 1) == kBuiltInLevelsName)
        customFolder.clear();
    if (customFolder.empty()) {
        CopyString(builtInCryptKEY, cryptKey);
        builtIn = 1;
    } else
        builtIn = 0;
}

// A folder that can be neither found nor made (read-only media) is reported
// and answered as an error; the caller gives the level up.
static bool FindFolder(const char* name, const std::string& folder, std::string* out, const char* message)
{
    errno = 0;
    *out = GetOwnDirectory(name, folder, nullptr);
    if (!out->empty()) return true;
    const int error = errno;
    const std::string why =
        "It is not in \"" + folder + "\" and could not be made there: " +
        (error ? FileErrorText(error) : std::string("something else of that name is there")) + ".";
    ErrorDialog(message, why.c_str(), 0, 0);
    return false;
}

SInt16 Level::SetupFolders(const std::string& newBaseFolder, const std::string& newCustomFolder)
{
    baseFolder = newBaseFolder;
    customFolder = newCustomFolder;
    if (!FindFolder("Piece Sets", baseFolder, &basePieceSetsFolder,
                    "The levels file cannot be opened: its \"Piece Sets\" folder cannot be found or made.") ||
        !FindFolder("Sky Maps", baseFolder, &baseSkyMapsFolder,
                    "The levels file cannot be opened: its \"Sky Maps\" folder cannot be found or made."))
        return kLevelsNoFolderErr;
    if (!customFolder.empty() &&
        (!FindFolder(
             "Piece Sets", customFolder, &customPieceSetsFolder,
             "The custom levels cannot be opened: their \"Piece Sets\" folder cannot be found or made.") ||
         !FindFolder(
             "Sky Maps", customFolder, &customSkyMapsFolder,
             "The custom levels cannot be opened: their \"Sky Maps\" folder cannot be found or made.")))
        return kLevelsNoFolderErr;
    return 0;
}

SInt16 Level::Reload()
{
    FILE* file = OpenOwnFile(filePath.c_str(), "rb");
    if (!file) return kLevelsNotFoundErr;
    SInt16 result = Load(file, false, false);
    CloseFile(&file);
    return result;
}
