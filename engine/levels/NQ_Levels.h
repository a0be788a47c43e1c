// Levels, piece sets and sky maps: the model the editor edits and the files
// the game reads.
//
// A level is a grid of 16-bit global piece numbers in layers. A number names
// a piece of one of the level's piece sets (shared between open levels by
// name and reference count); the level's sky map is drawn behind it.
#pragma once

#include "NQ_ArrayClass.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

#include <array>
#include <functional>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

class PlistTag;
class TextBuffer;
class Level;
class PieceSet;

struct Picture;
struct RGBAColor16;
typedef Picture* PicPtr;
typedef PicPtr* PicHandle;

// The key of every level, piece set and sky map of the built-in levels file:
// 9 characters, read from the settings file at start-up, never held in code.
extern Str31 builtInCryptKEY;
// Reads "Built-in Key" from the settings file into builtInCryptKEY: 0, or -1
// (key left empty) when the file or a 9-character key is missing.
SInt16 LoadBuiltInCryptKey(const char* settingsPath);

// The name of the game's built-in levels file.
extern const char kBuiltInLevelsName[];

// Results of reading levels, piece sets and sky maps. None ends the program.
enum {
    kLevelsNoFolderErr = -1,   // no base "Piece Sets" folder (or a save folder that cannot be had)
    kLevelsNotFoundErr = -2,   // the file is missing or its name is refused
    kLevelsUnreadableErr = -3, // cannot be opened, deciphered or parsed
    kLevelsDamagedErr = -4,    // a required value is missing, short or out of limits
    kLevelsMismatchErr = -5,   // sizes differ from the grid it is read into
    kLevelsRefusedErr = -6,    // a private set, or a set of another piece size
    kLevelsWriteErr = -7,      // a save that failed; the old files stay
    kLevelsCutShortErr = -8,   // the file ends before its last value (a copy that stopped half-way)
    kLevelsTooLargeErr = -9,   // a level wider or taller than kMaxLevelPixels
};
// What is wrong with a file that gave one of the results above, as a sentence
// about "its file"; empty for a result the file is not to blame for.
std::string LevelsFileFault(SInt16 result);
// Reads whole into `text` a small file the editor keeps beside the levels (a
// set's terrain marks, the world's places): 0 when read or when there is no
// such file (`none` then true), else an error above with what went wrong in
// `fault`; `what` names the file in it ("a places file").
SInt16 ReadSmallLevelsFile(const std::string& path, const char* what, std::string* text, bool* none,
                           std::string* fault);

// Limits of the records and of the 16-bit pixel rectangles.
const SInt16 kMaxPieceRecords = 300;
const SInt16 kMaxPsetSlots = 11;
const SInt16 kMaxAssemblyPsets = 10;
const SInt16 kMaxLayers = 127;
const SInt32 kMaxLevelPixels = 32768;
// The largest picture a piece set may claim, in pixels: over ten times a full
// grid of 300 pieces of 32 x 32, yet at most about 20 MB with its alpha map. A
// claim beyond it is refused before its pixel map is made.
const SInt32 kMaxPieceSetPixels = 4 * 1024 * 1024;

// The background callback: level, source rect in the tile cache, destination
// rect, draw property.
typedef void (*BackProcPtr)(Level* level, const Rect* source, const Rect* destination, char property);

// ---- pieces and piece sets ---------------------------------------------------------

struct Piece
{
    SInt16 mask;
    SInt16 prop;
    SInt8 layer;
    UInt16 anim;
    SInt8 animDelay;
    UInt8 animCount;
    Str31 name;
};

class PieceSet : public RefCount
{
  public:
    Str31 name;
    SInt16 pieceWidth;
    SInt16 pieceHeight;
    UInt16 basePiece;
    SInt16 piecesH;
    SInt16 piecesV;
    SInt16 numPieces;
    UInt8 hidden;
    UInt8 ownPmap;
    Array<Rect> rect;
    Rect pictRect;
    UInt8 privateSet;
    UInt8 assemblySet;
    Str31 cryptKey;
    PixMapHandle pmap;
    UInt8* pmapBase;
    SInt16 pmapRow;
    PixMapHandle alphaPmap;
    UInt8* alphaBase;
    SInt16 alphaRow;
    UInt8 hasAlpha;
    Array<Piece> piece;
    SInt32 dataSize;
    UInt8 builtIn;
    // Why Load could not open a set file that is there (the system's error
    // text), for the alert that names the set; empty otherwise.
    std::string openError;

    PieceSet();
    ~PieceSet() override;

    SInt8 PiecesH() { return SInt8(piecesH); }
    SInt8 PiecesV() { return SInt8(piecesV); }
    SInt16 NumPieces() { return numPieces; }
    UInt16 BasePiece() { return basePiece; }
    PixMapHandle PixMap() { return pmap; }
    SInt16 GetName(unsigned char* out) { return CopyString(name, out); }
    SInt32 DataSize() { return dataSize; }
    SInt8 Layer(UInt16 i) { return piece[i].layer; }
    Rect PieceRect(SInt32 i) { return rect[UInt32(i)]; }

    UInt16 GlobalPiece(UInt16 i);
    UInt16 GetPieceFromIndex(SInt32 i);
    UInt16 LocalPiece(UInt16 n);
    void SetPieceRects();
    SInt16 CalcPieceProp(UInt16 i);
    void ConvertShadowToAlpha(UInt16 i);
    void Dispose(Level* level);

    // Files in a levels file's "Piece Sets" folder.
    SInt16 Load(const unsigned char* setName, PixMapHandle pm, Level* level, UInt8 loadHidden);
    SInt16 LoadPieceTables(PlistTag* tree);
    SInt16 LoadPict(Level* level, PixMapHandle pm);
    // 0, kLevelsNoFolderErr when the file could not be opened (reported
    // here), kLevelsWriteErr when writing or closing it failed (not reported).
    SInt16 Save(const std::string& folder);
    // The level file's bytes as Save writes them, enciphered under the level's key when it has one.
    void SaveToBuffer(TextBuffer* buffer);
    void SavePieceTables(PlistTag* tree);
    SInt16 SavePict(const std::string& folder);
    SInt16 SaveAlpha(const std::string& folder);

    void Resize(SInt16 h, SInt16 v, Level* level);
    // A picture of a block of columns x rows pieces from the set's picture,
    // starting at the piece's rectangle (the caller kills it); gives that rectangle.
    Rect MakePiecesPict(long piece, PicHandle* picture, UInt16 columns, UInt16 rows);

    // ClearPieceDefine for the global number of every piece of a block of
    // w by h pieces whose top-left piece has the local index `first`.
    void ClearPieceDefines(UInt16 first, UInt8 w, UInt8 h, FILE* file, TextBuffer* buffer);

  private:
    void ResizePict(SInt16 h, SInt16 v, Level* level);
};

// Removes the definition line of piece n from a text of definitions (lines
// starting with '#', the number as a whole word): from the line break before
// that line up to the end of the number; on the first line without a '#',
// from the start of the text. The whole text is then written to the start of
// the file, which is cut after it. A number the text does not hold changes
// and writes nothing.
void ClearPieceDefine(UInt16 n, FILE* file, TextBuffer* buffer);

// The sets in memory, in the order they were made; found by name.
extern std::list<PieceSet*> psetLIST;

// 0 none, 1 some, 2 all pixels of r equal colour (and, with an alpha
// companion, carry that alpha).
UInt8 RectHasColorAlpha16(PixMapHandle pm, const Rect* r, SInt32 colour, SInt32 alpha);

// ---- sky maps ----------------------------------------------------------------------

class SkyMap
{
  public:
    UInt8 version;
    UInt8 transitions;
    UInt8 driftingH;
    UInt8 driftingV;
    UInt8 skyObjects;
    PicHandle pict[4];
    PicHandle alphaPict[4];
    RGBColor skyColor[4];
    UInt8 compression[4][2];
    SInt16 quality[4][2];
    double scrollH;
    double scrollV;
    double driftH;
    double driftV;
    Str31 name;
    UInt8 hasAlpha[4];
    Rect pictRect;
    PixMapHandle pmap[4];
    PixMapHandle alphaPmap[4];
    SInt16 skyWidth;
    SInt16 skyHeight;
    SInt32 driftOffsetH;
    SInt32 driftOffsetV;
    Str31 cryptKey;

    SkyMap();
    void Init();
    void Dispose();

    // Reads the map's property list under cryptKey, then its pictures: 0,
    // kLevelsNotFoundErr when there is no property list, kLevelsUnreadableErr
    // when it does not read under the key (nothing is changed then).
    SInt16 Load(const char* mapName, const std::string& folder, PixMapHandle staging);
    // A custom map: read plain, as the editor writes it, and when that does
    // not read, under `key` (maps enciphered under a levels file's password).
    // cryptKey is left as the key that read it (empty on failure).
    SInt16 LoadCustom(const char* mapName, const std::string& folder, const unsigned char* key,
                      PixMapHandle staging);
    // Writes the pictures, then the property list. 0, or kLevelsWriteErr with
    // errno the first failure's reason; a replace declined (ECANCELED) stops
    // there, the files not yet written left as they are.
    SInt16 Save(const char* mapName, const std::string& folder);
    SInt16 Compress() { return -1; }
};

// The stems of the time-of-day pictures after the day's: " (sunset)" ...
extern const char* const kSkyTimeSuffix[4];

void SetupSkyMap(Level* level, BackProcPtr clipped, BackProcPtr unclipped);

// ---- the level ---------------------------------------------------------------------

// What a level's file holds, taken from the level on its thread. Taken with
// its own copy of the layers it depends on nothing of the level, and any
// thread may turn it into the file's bytes while the level goes on changing:
// the bytes are the same as the level's save would have written when it was
// taken. Its own copy holds each layer in runs of equal numbers, and the
// bytes are made a few hundred kilobytes at a time: a level with large empty
// or even parts costs little memory beyond itself.
class LevelFileImage
{
  public:
    LevelFileImage() = default;
    ~LevelFileImage();
    LevelFileImage(const LevelFileImage&) = delete;
    LevelFileImage& operator=(const LevelFileImage&) = delete;

    // The level file's bytes, enciphered under the level's key when it has
    // one. Touches nothing shared but the cipher's key mask, set once at start.
    void SaveToBuffer(TextBuffer* buffer) const;
    // The same bytes before they are enciphered, handed to `put` in turn, a
    // few hundred kilobytes at a time at most: false as soon as `put` is.
    bool WritePlain(const std::function<bool(const char*, size_t)>& put) const;
    // The key the level is enciphered under (a Pascal string; empty: none).
    const unsigned char* Key() const { return cryptKey.data(); }
    // The memory its copy of the layers takes, in bytes.
    size_t LayerBytes() const;

  private:
    friend class Level;
    UInt8 compressed = 0;
    UInt16 pieceWidth = 0, pieceHeight = 0;
    SInt16 sizeX = 0, sizeY = 0, numLayers = 0;
    UInt32 cells = 0;
    std::vector<const UInt16*> layers; // each `cells` numbers, the level's own
    // Or, taken with a copy, each layer as runs: a word with the top bit set
    // and n below it, then a number n + 1 times; or a word n, then n + 1 numbers.
    std::vector<std::vector<UInt16>> coded;
    std::vector<std::array<unsigned char, 32>> pieceSets, doorExits, sideExits;
    std::array<unsigned char, 32> skyMap{};
    Point resizeOrigin{};
    PlistTag* params = nullptr; // a copy of the level's piece parameters, or null
    std::array<unsigned char, 32> cryptKey{};
};

class Level
{
  public:
    std::string filePath;
    std::string baseFolder;
    std::string basePieceSetsFolder;
    std::string baseSkyMapsFolder;
    std::string customFolder;
    std::string customPieceSetsFolder;
    std::string customSkyMapsFolder;
    Array<PieceSet*> pset;
    Rect levelRect;
    Rect viewRect;
    Rect actionRect;
    Rect outerActionRect;
    SInt32 numPieces;
    UInt16* shadowTable;
    UInt16* transTable;
    Array<Str31> psetName;
    Str31 cryptKey;
    Array<Str31> sideExit;
    Array<Str31> doorExit;
    PlistTag* pieceParams;
    std::list<PixMapHandle> pmapPool;
    UInt8 pmapsOnDemand;
    UInt16 pieceWidth;
    UInt16 pieceHeight;
    SInt16 sizeX;
    SInt16 sizeY;
    Point resizeOrigin;
    Array<PixMapHandle> infoPmap;
    PixMapHandle backPmap;
    PixMapHandle tempPmap;
    PixMapHandle destPmap;
    PixMapHandle scratchPmap;
    Array<UInt16> animTable;
    Array<SInt8> propTable;
    Array<SInt16> maskTable;
    Array<Array<UInt16>> piece;
    Array<SInt8> psetTable;
    SInt16 cacheLayer;
    // The layers drawing leaves out (bit n: layer n), as a level window shows
    // them: a viewer's choice, never saved and never set by the game.
    UInt16 hiddenLayers;
    Str31 name;
    SInt16 actionH;
    SInt16 actionV;
    UInt32 memSize;
    BackProcPtr backProcClip;
    BackProcPtr backProcNoClip;
    Array<Rect> tempRect;
    SInt16 tempW;
    SInt16 tempH;
    Array<SInt16> tempSourceX;
    Array<SInt16> tempSourceY;
    SInt16 scrollX;
    SInt16 scrollY;
    SInt16 oldScrollX;
    SInt16 oldScrollY;
    SInt16 tempScrollX;
    SInt16 tempScrollY;
    // How often the whole tile cache was filled: a viewer's change of what it
    // holds must fill it once, never on each frame.
    UInt32 cacheRefills = 0;
    Rect destRect;
    SInt16 numPieceSets;
    SInt16 numLayers;
    Array<UInt8> visLayer;
    UInt8 ownsTempPmap;
    UInt8 ownsScratchPmap;
    UInt8 numInfoPmaps;
    Array<UInt8*> infoBase;
    UInt8* backBase;
    UInt8* tempBase;
    UInt8* destBase;
    UInt8* scratchBase;
    UInt8* scratchAlphaBase;
    Array<SInt16> infoRow;
    SInt16 backRow;
    SInt16 tempRow;
    SInt16 destRow;
    SInt16 scratchRow;
    SInt16 scratchAlphaRow;
    UInt8 loadHidden;
    UInt8 builtIn;
    UInt8 changed;
    Array<Str31> assemblyPset;
    UInt8 numAssemblyPsets;
    UInt8 compressed;
    // On by default. Off, the level and its piece sets load without pictures
    // and take no picture maps, and loading reads only the sky map's name:
    // for sweeps over a levels file that never draw.
    UInt8 loadGraphics;
    // On by default. Off, loading reads the sky map's name and keeps it but
    // does not load the map.
    UInt8 loadSkyMap;
    SkyMap skyMap;

    Level();
    ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // ---- the grid ----
    // With makeLayers off, the layers are left empty for the caller to give their blocks.
    void Init(SInt16 newSizeX, SInt16 newSizeY, SInt16 newNumLayers, SInt16 newNumPieceSets,
              bool makeLayers = true);
    void Dispose();
    SInt8 NumLayers() { return SInt8(numLayers); }
    SInt8 NumPieceSets() { return SInt8(numPieceSets); }
    SInt32 NumPieces() { return numPieces; }
    UInt32 GetMemSize() { return memSize; }
    void GetName(unsigned char* out) { CopyString(name, out); }
    void SetFileName(const char* fileName);
    void SetCryptKey(const unsigned char* key) { CopyString(key, cryptKey); }
    void GetPieceSetName(SInt8 slot, unsigned char* out);
    void SetPieceSetName(SInt8 slot, const unsigned char* newName);
    UInt16 GetPiece(SInt8 layer, SInt32 cellIndex);
    void SetPiece(SInt8 layer, SInt32 cellIndex, UInt16 value);
    UInt16& operator()(SInt16 x, SInt16 y, SInt16 layer);
    // The cell under a level pixel; 32 bits, as a level reaches 1000 x 700 cells.
    SInt32 GetPieceNumber(SInt16 h, SInt16 v);
    Rect GetPieceRect(SInt32 cellIndex);
    void SetLevelCorners(SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
    void ClearAssemblyPieceSets();
    void InitPsets();

    // ---- piece sets and their pictures ----
    void DisposePieceSet(SInt8 slot);
    void DisposePieceSets();
    PixMapHandle NewPixMap(SInt16 w, SInt16 h, UInt8 withAlpha);
    // The same; with report 0 a map the registry cannot make gives null.
    PixMapHandle MakePoolPixMap(SInt16 w, SInt16 h, UInt8 withAlpha, UInt8 report);
    void DisposePixMaps();

    // ---- the tables by global piece number ----
    // The tables as a new level has them, every piece of no set: a level
    // disposed and read again into the same object (a sweep over many
    // levels, which makes the tables once) keeps nothing of the one before.
    void ClearPieceTables();
    void RebuildPieceSetTable();
    void SyncPropTable(SInt8 slot);
    void SyncMaskTable(SInt8 slot);
    UInt8 CheckPieceRanges(UInt8 alert);
    PixMapHandle GetPieceSetPixMap(SInt8 slot);
    UInt8 GetMaskPixel8(SInt16 h, SInt16 v, SInt16 layer, UInt8 animated);
    SInt16 PieceMask(SInt8 layer, SInt32 cellIndex, UInt8 animated);
    UInt8 GetMaskPixel1(SInt16, SInt16, SInt16, UInt8) { return 0; }
    UInt8 GetMaskPixel4(SInt16, SInt16, SInt8, UInt8) { return 0; }
    void StripBasePiece(UInt16* number, SInt8 slot);
    UInt8 PieceSetsReady();
    void InitPieceSetTables(SInt8) {}

    // ---- loading the piece sets ----
    UInt8 AddPieceSet(const char* setName);
    PieceSet* HasPieceSet(const char* setName);
    PieceSet* HasPieceSet(const unsigned char* setName);
    void RemovePieceSet(const unsigned char* setName, UInt8 strip);
    SInt16 LoadPieceSets();
    void AddAssemblyPieceSet(const char* setName);

    // ---- the level file ----
    SInt16 Save(const std::string& folder);
    // The level file's bytes as Save writes them, enciphered under the level's key when it has one.
    void SaveToBuffer(TextBuffer* buffer);
    // What the level file holds now; with ownLayers, a copy of the layers
    // too (else the image reads the level's, and lives no longer than they stay as they are).
    void TakeFileImage(LevelFileImage* image, bool ownLayers);
    SInt16 Load(FILE* file, bool loadPieceSets, bool init);
    void CheckBuiltIn();
    SInt16 SetupFolders(const std::string& newBaseFolder, const std::string& newCustomFolder);
    SInt16 Reload();
    // Inserts an empty layer at that index: the layers below keep theirs, the others move up.
    void AddLayer(char layer);

    // ---- the sky map's callbacks ----
    void SetBackProc_Clip(BackProcPtr proc) { backProcClip = proc; }
    void SetBackProc_NoClip(BackProcPtr proc) { backProcNoClip = proc; }

    // ---- the view, the tile cache and drawing (NQ_LevelsDraw) ----
    SInt16 SetXY(SInt16 x, SInt16 y);
    void GetXY(SInt16* x, SInt16* y);
    void GetOldXY(SInt16* x, SInt16* y);
    void GetDestRect(Rect* rect);
    void GetLevelCorners(SInt16* h, SInt16* v);
    void SetActionHV(SInt16 h, SInt16 v);
    SInt16 SetDestRect(const Rect* view);
    void PrepareTempPmap(UInt8 full);
    Rect SetTempPiece(SInt16 column, SInt16 row, SInt16 layer, UInt16 newPiece);
    UInt8 GetTempRect(SInt16 column, SInt16 row, Rect* out);
    SInt16 GetTempPixel(SInt16 h, SInt16 v);
    void SetDestPmap(PixMapHandle pm);
    void SetBackPmap(PixMapHandle pm);
    void SetInfoPmap(UInt8 index, PixMapHandle pm);
    void Realign();
    void Draw(SInt16 layer);
    void DrawLayer_Chars(SInt16 layer);
    void DrawLayer_Doubles(SInt16 layer);
    Rect UpdatePiece(SInt16 column, SInt16 row, UInt8 draw);
    void CopyTempSprite(PixMapHandle src, PixMapHandle dst, PixMapHandle mask, const Rect* srcRect,
                        const Rect* dstRect, const Rect* clipRect, SInt8 mode, SInt16 color,
                        const void* lookup, const void* trans, UInt8 flipH, UInt8 flipV, SInt8 rotation,
                        UInt32 layerMask, const void* maskLookup, UInt8 useAnimTable);
    void CopyTempSpriteRGB(PixMapHandle src, PixMapHandle dst, PixMapHandle mask, const Rect* srcRect,
                           const Rect* dstRect, const Rect* clipRect, SInt8 mode, SInt16 color,
                           const void* lookup, const RGBAColor16* transform, UInt8 flipH, UInt8 flipV,
                           SInt8 rotation, const Rect* maskRect, PixMapHandle alphaMap, const Rect* alphaRect,
                           UInt32 layerMask, const void* maskLookup, UInt8 useAnimTable);
    // The highest layer the cache holds: cacheLayer, kept below numLayers.
    SInt16 CachedTopLayer() const { return cacheLayer < numLayers ? cacheLayer : SInt16(numLayers - 1); }
    // The level covers its view: it is at least as wide and high as destRect.
    bool CoversView() const;

  private:
    void RemovePsetEntry(UInt32 index);
    void AlertUnusableSet(PieceSet* set, const unsigned char* setName, SInt16 result);
    // The pool and the level's own pixel maps.
    void ClearPoolInUse();
    PixMapHandle FirstFreePoolPixMap();
    void TrimPool();
    void DisposeOwnPixMaps();
};

// The levels between their Init and their Dispose.
extern std::list<Level*>* levelList;
void AddLevel(Level* level);
void RemoveLevel(Level* level);

// The exit name of no link: "0" and an empty name mean none too.
extern const unsigned char kNoExitName[];
// Whether an exit's name leads to a level.
bool IsExitLink(const unsigned char* name);

// Asks whether a piece set that could not be loaded is removed from the
// level: answers the command of the button pressed ('ok  ' removes). The
// standard confirmation, with the caution icon and a "Remove" button, stands
// behind it; tests may answer in its place.
typedef OSType (*PieceSetConfirmProc)(const unsigned char* message);
extern PieceSetConfirmProc psetCONFIRM;
// Gives the system its time during long piece-set and sky-map work: the
// program's idle routine stands behind it; unset, nothing is done.
extern void (*levelsIDLE)();
