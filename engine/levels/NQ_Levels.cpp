// The level record: its grid, its tables by global piece number, and the
// piece sets it names, shared with the other open levels.
#include "NQ_Levels.h"

#include "NQ_Report.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

std::list<PieceSet*> psetLIST;
std::list<Level*>* levelList = nullptr;
Str31 builtInCryptKEY;
PieceSetConfirmProc psetCONFIRM = nullptr;
void (*levelsIDLE)() = nullptr;

const char kBuiltInLevelsName[] = "TNH Levels.tnhlevels";

SInt16 LoadBuiltInCryptKey(const char* settingsPath)
{
    ClearString(builtInCryptKEY);
    Str255 key;
    ReadSettingString(settingsPath, "Built-in Key", key);
    const bool valid = key[0] == 9;
    if (valid) CopyString(key, builtInCryptKEY);
    std::memset(key, 0, sizeof key);
    return valid ? 0 : -1;
}

// ---- the list of levels -------------------------------------------------------------

void AddLevel(Level* level)
{
    if (!levelList) levelList = new std::list<Level*>;
    for (Level* l : *levelList)
        if (l == level) return;
    levelList->push_back(level);
}

void RemoveLevel(Level* level)
{
    if (!levelList) levelList = new std::list<Level*>;
    levelList->remove(level);
}

const unsigned char kNoExitName[] = "\x05    -";

bool IsExitLink(const unsigned char* name)
{
    if (!name || name[0] == 0) return false;
    if (name[0] == 1 && name[1] == '0') return false;
    return !EqualStr(name, kNoExitName);
}

// ---- construction ---------------------------------------------------------------------

static const Rect kZeroRect = {0, 0, 0, 0};

Level::Level()
{
    levelRect = viewRect = actionRect = outerActionRect = destRect = kZeroRect;
    numPieces = 0;
    shadowTable = transTable = nullptr;
    pieceParams = nullptr;
    ownsTempPmap = ownsScratchPmap = 0;
    backPmap = tempPmap = destPmap = scratchPmap = nullptr;
    pmapsOnDemand = 0;
    pieceWidth = pieceHeight = 0;
    sizeX = sizeY = 0;
    resizeOrigin = {0, 0};
    cacheLayer = 1;
    hiddenLayers = 0;
    actionH = actionV = 0;
    memSize = 0;
    backProcClip = backProcNoClip = nullptr;
    tempW = tempH = 0;
    scrollX = scrollY = oldScrollX = oldScrollY = tempScrollX = tempScrollY = 0;
    numPieceSets = numLayers = 0;
    backBase = tempBase = destBase = scratchBase = scratchAlphaBase = nullptr;
    backRow = tempRow = destRow = scratchRow = scratchAlphaRow = 0;
    builtIn = changed = 0;
    compressed = 0;
    loadGraphics = 1;
    loadSkyMap = 1;

    psetTable.ManualInit(65536);
    psetTable.SetName("this->psetTable", -1);
    propTable.ManualInit(65536);
    propTable.SetName("this->propTable", -1);
    maskTable.ManualInit(65536);
    maskTable.SetName("this->maskTable", -1);
    animTable.ManualInit(65536);
    animTable.SetName("this->animTable", -1);
    // The other tables come zero-filled.
    for (UInt32 n = 0; n < 65536; n++)
        animTable[n] = UInt16(n);

    ClearString(name);
    ClearString(cryptKey);
    numInfoPmaps = 1;

    pset.ManualInit(kMaxPsetSlots);
    pset.SetName("this->pset", -1);
    assemblyPset.ManualInit(kMaxAssemblyPsets);
    assemblyPset.SetName("this->assemblyPset", -1);
    ClearAssemblyPieceSets();

    loadHidden = 0;
}

Level::~Level()
{
    // A level never disposed (a pass ended by an exception) must not stay listed.
    RemoveLevel(this);
    if (pieceParams) {
        pieceParams->DeleteChildren();
        delete pieceParams;
    }
}

// ---- the grid ---------------------------------------------------------------------------

void Level::Init(SInt16 newSizeX, SInt16 newSizeY, SInt16 newNumLayers, SInt16 newNumPieceSets,
                 bool makeLayers)
{
    Dispose();
    memSize = sizeof(Level);
    numLayers = newNumLayers;
    if (pieceWidth == 0) pieceWidth = 32;
    if (pieceHeight == 0) pieceHeight = 32;

    UInt32 cells = newSizeX > 0 && newSizeY > 0 ? UInt32(newSizeX) * UInt32(newSizeY) : 0;
    piece.ManualInit(newNumLayers > 0 ? UInt32(newNumLayers) : 0);
    piece.SetName("piece", -1);
    for (UInt32 l = 0; l < piece.Size(); l++) {
        if (makeLayers) piece[l].ManualInit(cells);
        piece[l].SetName("ArrayPart1( piece, countA )", -1);
    }
    sizeX = newSizeX;
    sizeY = newSizeY;
    scrollX = scrollY = oldScrollX = oldScrollY = tempScrollX = tempScrollY = 0;
    resizeOrigin = {0, 0};
    levelRect = {0, 0, SInt16(sizeY * pieceHeight), SInt16(sizeX * pieceWidth)};
    numPieces = SInt32(cells);
    numPieceSets = newNumPieceSets;
    AddLevel(this);
}

void Level::Dispose()
{
    RemoveLevel(this);
    piece.Dispose();
    visLayer.Dispose();
    tempRect.Dispose();
    tempSourceX.Dispose();
    tempSourceY.Dispose();
    DisposeOwnPixMaps();
    DisposePieceSets();
    numLayers = 0;
    memSize = 0;
    numPieceSets = 0;
}

void Level::SetFileName(const char* fileName)
{
    // The extension goes before the length is checked. A name that still does
    // not fit leaves the level nameless rather than with the previous level's
    // name, which a save would write over that level's file.
    std::string stem = fileName ? fileName : "";
    StripStringExtension(stem, '.');
    if (stem.size() > 31) {
        ClearString(name);
        return;
    }
    CopyCString(stem.c_str(), name);
}

void Level::GetPieceSetName(SInt8 slot, unsigned char* out)
{
    pset[UInt32(slot)]->GetName(out);
}

void Level::SetPieceSetName(SInt8 slot, const unsigned char* newName)
{
    CopyString(newName, pset[UInt32(slot)]->name);
}

UInt16 Level::GetPiece(SInt8 layer, SInt32 cellIndex)
{
    if (cellIndex < 0 || cellIndex >= numPieces) return 0xFFFF;
    return piece[UInt32(layer)][UInt32(cellIndex)];
}

void Level::SetPiece(SInt8 layer, SInt32 cellIndex, UInt16 value)
{
    if (cellIndex < 0 || cellIndex >= numPieces) return;
    piece[UInt32(layer)][UInt32(cellIndex)] = value;
}

UInt16& Level::operator()(SInt16 x, SInt16 y, SInt16 layer)
{
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x >= sizeX) x = SInt16(sizeX - 1);
    if (y >= sizeY) y = SInt16(sizeY - 1);
    return piece[UInt32(layer)][UInt32(SInt32(y) * sizeX + x)];
}

SInt32 Level::GetPieceNumber(SInt16 h, SInt16 v)
{
    // A level never initialised has no piece size to divide by.
    if (pieceWidth == 0 || pieceHeight == 0) return 0;
    if (h < 0) h = 0;
    if (v < 0) v = 0;
    if (h >= levelRect.right) h = SInt16(levelRect.right - 1);
    if (v >= levelRect.bottom) v = SInt16(levelRect.bottom - 1);
    return SInt32(v / pieceHeight) * sizeX + h / pieceWidth;
}

Rect Level::GetPieceRect(SInt32 cellIndex)
{
    Rect r = {0, 0, 0, 0};
    // A grid cropped to no columns has no cells.
    if (sizeX <= 0) return r;
    r.left = SInt16((cellIndex % sizeX) * pieceWidth);
    r.top = SInt16((cellIndex / sizeX) * pieceHeight);
    r.right = SInt16(r.left + pieceWidth);
    r.bottom = SInt16(r.top + pieceHeight);
    return r;
}

void Level::SetLevelCorners(SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
{
    SInt32 newW = SInt32(right) - left, newH = SInt32(bottom) - top;
    if (newW < 0) newW = left = right = 0;
    if (newH < 0) newH = top = bottom = 0;
    Array<UInt16> newPiece(UInt32(newW * newH), "newPiece");

    SInt32 x0 = left > 0 ? left : 0, x1 = sizeX < right ? sizeX : right;
    SInt32 y0 = top > 0 ? top : 0, y1 = sizeY < bottom ? sizeY : bottom;
    for (SInt16 l = 0; l < numLayers; l++) {
        for (SInt32 y = y0; y < y1; y++)
            for (SInt32 x = x0; x < x1; x++)
                newPiece[UInt32((y - top) * newW + (x - left))] = (*this)(SInt16(x), SInt16(y), l);
        Array<UInt16>& layer = piece[UInt32(l)];
        layer.ManualInit(newPiece.Size());
        layer.SetName("BookPage( piece, countC )", -1);
        if (newPiece.Size()) std::memcpy(layer.data, newPiece.data, newPiece.Size() * sizeof(UInt16));
    }
    sizeX = SInt16(newW);
    sizeY = SInt16(newH);
    numPieces = newW * newH;
    levelRect = {0, 0, SInt16(newH * pieceHeight), SInt16(newW * pieceWidth)};
}

void Level::ClearAssemblyPieceSets()
{
    for (UInt32 i = 0; i < assemblyPset.Size(); i++)
        ClearString(assemblyPset[i]);
    numAssemblyPsets = 0;
}

void Level::InitPsets()
{
    infoPmap.ManualInit(numInfoPmaps);
    infoPmap.SetName("infoPmap", -1);
    infoBase.ManualInit(numInfoPmaps);
    infoBase.SetName("infoBase", -1);
    infoRow.ManualInit(numInfoPmaps);
    infoRow.SetName("infoRow", -1);
}

// ---- releasing sets -----------------------------------------------------------------------

// An on-demand map goes with its set, and is destroyed from the pool of the
// level that lets the set go last. The level that loaded a set shared with
// others may go first: it hands the map to the pool of another on-demand
// level that still shows the set.
static void HandOverPoolMap(Level* from, PieceSet* set)
{
    auto it = std::find(from->pmapPool.begin(), from->pmapPool.end(), set->pmap);
    if (it == from->pmapPool.end() || !levelList) return;
    for (Level* to : *levelList) {
        if (to == from || !to->pmapsOnDemand) continue;
        for (SInt16 i = 0; i < to->numPieceSets && i < SInt16(to->pset.Size()); i++)
            if (to->pset[UInt32(i)] == set) {
                from->pmapPool.erase(it);
                to->pmapPool.push_back(set->pmap);
                return;
            }
    }
}

void Level::DisposePieceSet(SInt8 slot)
{
    PieceSet* set = pset[UInt32(slot)];
    if (!set) return;
    if (set->Count() == 1) {
        psetLIST.remove(set);
        set->Dispose(this);
    } else if (pmapsOnDemand && set->pmap) {
        HandOverPoolMap(this, set);
    }
    set->Release();
    pset[UInt32(slot)] = nullptr;
}

void Level::DisposePieceSets()
{
    for (SInt16 i = 0; i < numPieceSets && i < SInt16(pset.Size()); i++)
        if (pset[UInt32(i)]) DisposePieceSet(SInt8(i));
    infoPmap.Dispose();
    infoBase.Dispose();
    infoRow.Dispose();
}

// ---- the tables by global piece number ---------------------------------------------------

void Level::ClearPieceTables()
{
    std::fill(psetTable.data, psetTable.data + psetTable.Size(), SInt8(0));
    std::fill(propTable.data, propTable.data + propTable.Size(), SInt8(0));
    std::fill(maskTable.data, maskTable.data + maskTable.Size(), SInt16(0));
    for (UInt32 n = 0; n < animTable.Size(); n++)
        animTable[n] = UInt16(n);
}

void Level::RebuildPieceSetTable()
{
    std::memset(psetTable.data, 0xFF, psetTable.Size());
    for (SInt16 i = 0; i < numPieceSets && i < SInt16(pset.Size()); i++) {
        PieceSet* set = pset[UInt32(i)];
        if (!set) continue;
        for (SInt16 j = 0; j < set->NumPieces(); j++)
            psetTable[set->GlobalPiece(UInt16(j))] = SInt8(i);
    }
}

void Level::SyncPropTable(SInt8 slot)
{
    PieceSet* set = pset[UInt32(slot)];
    for (SInt16 j = 0; j < set->NumPieces(); j++)
        propTable[set->GlobalPiece(UInt16(j))] = SInt8(set->piece[UInt32(j)].prop & 0xFF);
}

void Level::SyncMaskTable(SInt8 slot)
{
    PieceSet* set = pset[UInt32(slot)];
    for (SInt16 j = 0; j < set->NumPieces(); j++)
        maskTable[set->GlobalPiece(UInt16(j))] = set->piece[UInt32(j)].mask;
}

UInt8 Level::CheckPieceRanges(UInt8 alert)
{
    RebuildPieceSetTable();
    // The table has an entry for every piece number.
    const SInt8* setOf = psetTable.Size() == 65536 ? psetTable.data : nullptr;
    if (!setOf) return 0;
    // How many piece numbers below each number have no set: a run of cells
    // whose numbers all lie between two without any in between needs no look
    // a cell, and finding a run's lowest and highest number is cheap.
    // Kept from check to check, rewritten whole each time: a new pair costs
    // the open of a large level its clearing and a fault a page.
    thread_local std::vector<UInt8> orphan(65536);
    thread_local std::vector<UInt16> orphansBelow(65537); // at most 65,535 orphans
    for (UInt32 n = 0; n < 65536; n++) {
        orphan[n] = UInt8(n != 0 && setOf[n] == -1);
        orphansBelow[n + 1] = orphansBelow[n] + orphan[n];
    }
    if (orphansBelow[65536] == 0) return 0;
    bool removed = false;
    constexpr UInt32 kRun = 2048;
    for (SInt16 l = 0; l < numLayers && l < SInt16(piece.Size()); l++) {
        Array<UInt16>& layer = piece[UInt32(l)];
        UInt16* cells = layer.data;
        const UInt32 count = std::min(UInt32(numPieces), layer.Size());
        for (UInt32 at = 0; at < count; at += kRun) {
            UInt16* run = cells + at;
            const UInt32 n = std::min(kRun, count - at);
            // The lowest number less one (an empty cell wraps to the top), and the highest.
            // Compared as signed numbers offset by half the range, which the
            // processor's vector minimum and maximum take without a detour.
            SInt16 lowLessS = 0x7FFF, highS = -0x8000;
            for (UInt32 c = 0; c < n; c++) {
                lowLessS = std::min(lowLessS, SInt16(UInt16(run[c] - 1) ^ 0x8000));
                highS = std::max(highS, SInt16(run[c] ^ 0x8000));
            }
            const UInt16 lowLess = UInt16(lowLessS) ^ 0x8000, high = UInt16(highS) ^ 0x8000;
            if (high == 0 || orphansBelow[UInt32(high) + 1] == orphansBelow[UInt32(lowLess) + 1]) continue;
            // Numbers from sets apart: a look without a branch a cell before any removal.
            UInt8 any = 0;
            for (UInt32 c = 0; c < n; c++)
                any |= orphan[run[c]];
            if (!any) continue;
            for (UInt32 c = 0; c < n; c++)
                if (orphan[run[c]]) {
                    run[c] = 0;
                    removed = true;
                }
        }
    }
    if (!removed) return 0;
    changed = 1;
    if (alert)
        AlertDialog("Some pieces were removed because their parent piece sets are not available.", "", "OK");
    return 1;
}

PixMapHandle Level::GetPieceSetPixMap(SInt8 slot)
{
    return pset[UInt32(slot)]->PixMap();
}

SInt16 Level::PieceMask(SInt8 layer, SInt32 cellIndex, UInt8 animated)
{
    UInt16 n = piece[UInt32(layer)][UInt32(cellIndex)];
    if (animated) n = animTable[n];
    return maskTable[n];
}

void Level::StripBasePiece(UInt16* number, SInt8 slot)
{
    *number = UInt16(*number - pset[UInt32(slot)]->BasePiece());
}

UInt8 Level::PieceSetsReady()
{
    for (SInt16 i = 0; i < numPieceSets; i++) {
        PieceSet* set = i < SInt16(pset.Size()) ? pset[UInt32(i)] : nullptr;
        if (!set || EmptyString(set->name)) return 0;
    }
    return 1;
}

// ---- the level's piece sets -------------------------------------------------------------

UInt8 Level::AddPieceSet(const char* setName)
{
    PStr p(setName ? setName : "");
    for (SInt16 i = 0; i < numPieceSets; i++)
        if (EqualStr(psetName[UInt32(i)], p)) return 0;
    numPieceSets++;
    psetName.Resize(UInt32(numPieceSets), 0);
    psetName.SetName("psetName", -1);
    ClearString(psetName[UInt32(numPieceSets - 1)]);
    CopyString(p, psetName[UInt32(numPieceSets - 1)]);
    return 1;
}

PieceSet* Level::HasPieceSet(const char* setName)
{
    PStr p(setName ? setName : "");
    for (SInt16 i = 0; i < numPieceSets; i++)
        if (EqualStr(psetName[UInt32(i)], p)) return i < SInt16(pset.Size()) ? pset[UInt32(i)] : nullptr;
    return nullptr;
}

PieceSet* Level::HasPieceSet(const unsigned char* setName)
{
    return HasPieceSet(static_cast<const char*>(Str(setName)));
}

// Takes name i and slot i out, the later ones moving down, and gives the
// slots back their fixed count.
void Level::RemovePsetEntry(UInt32 i)
{
    DisposePieceSet(SInt8(i));
    psetName.RemoveEntries(i, 1);
    pset.RemoveEntries(i, 1);
    numPieceSets--;
    pset.Resize(kMaxPsetSlots, 0);
}

void Level::RemovePieceSet(const unsigned char* setName, UInt8 strip)
{
    for (SInt16 i = 0; i < numPieceSets && i < SInt16(pset.Size()); i++) {
        PieceSet* set = pset[UInt32(i)];
        if (set && EqualStr(set->name, setName)) {
            RemovePsetEntry(UInt32(i));
            if (strip) CheckPieceRanges(0);
            return;
        }
    }
    ErrorDialog(JoinPStrs2(PStr("Failed to remove the piece set \""), setName, PStr("\" from the level \""),
                           name, PStr(".\""), nullptr),
                kEmptyStr, 0, 1);
}

void Level::AddAssemblyPieceSet(const char* setName)
{
    if (numAssemblyPsets >= kMaxAssemblyPsets) {
        ErrorDialog("Can't add any more assembly piece sets.", "", 0, 1);
        return;
    }
    PStr p(setName ? setName : "");
    for (UInt32 i = 0; i < assemblyPset.Size(); i++) {
        if (EqualStr(assemblyPset[i], p)) return;
        if (EmptyString(assemblyPset[i])) {
            CopyString(p, assemblyPset[i]);
            numAssemblyPsets++;
            return;
        }
    }
}

static PieceSet* FindLoadedSet(const unsigned char* setName)
{
    for (PieceSet* set : psetLIST)
        if (EqualStr(set->name, setName)) return set;
    return nullptr;
}

// A set that did not load, or that the level refuses, is let go at once, so
// that no later level shares (and saves) it.
static void LetGoOfSet(PieceSet* set, Level* level, bool made)
{
    if (made) {
        psetLIST.remove(set);
        set->Dispose(level);
    }
    set->Release();
}

SInt16 ReadSmallLevelsFile(const std::string& path, const char* what, std::string* text, bool* none,
                           std::string* fault)
{
    text->clear();
    *none = access(path.c_str(), F_OK) != 0 && errno == ENOENT;
    if (*none) return 0;
    FILE* file = OpenOwnFile(path.c_str(), "rb");
    if (!file) {
        if (fault) *fault = std::string("it could not be opened: ") + std::strerror(errno);
        return kLevelsUnreadableErr;
    }
    // Such a file is small; one far larger is not one.
    constexpr size_t kMost = size_t(16) << 20;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text->size() < kMost)
        text->append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    CloseFile(&file);
    if (failed) {
        if (fault) *fault = "it could not be read";
        return kLevelsUnreadableErr;
    }
    if (text->size() >= kMost) {
        if (fault) *fault = std::string("it is far too large to be ") + what;
        return kLevelsDamagedErr;
    }
    return 0;
}

std::string LevelsFileFault(SInt16 result)
{
    switch (result) {
    case kLevelsUnreadableErr:
        return "Its file cannot be read: it is damaged, or enciphered with another password.";
    case kLevelsDamagedErr:
        return "Its file is damaged: a size or table in it is out of range.";
    case kLevelsCutShortErr:
        return "Its file is cut short: it ends before its last value, as a copy that stopped half-way does.";
    case kLevelsMismatchErr:
        return "Its file is damaged: its sizes do not match each other.";
    default:
        return std::string();
    }
}

// The alert for a set that is there but cannot be used: names the set and
// the level, and says why.
void Level::AlertUnusableSet(PieceSet* set, const unsigned char* setName, SInt16 result)
{
    std::string why;
    if (!set->openError.empty())
        why = "Its file cannot be opened: " + set->openError + ".";
    else if (result == kLevelsRefusedErr)
        why = Str("Its pieces are %d x %d pixels; this level's are %d x %d.", int(set->pieceWidth),
                  int(set->pieceHeight), int(pieceWidth), int(pieceHeight));
    else
        why = LevelsFileFault(result == kLevelsUnreadableErr || result == kLevelsCutShortErr
                                  ? result
                                  : SInt16(kLevelsDamagedErr));
    JoinPStrs2 message(PStr("The piece set \""), setName, PStr("\" cannot be used in the level \""), name,
                       PStr(".\""), nullptr);
    AlertDialog(Str(message), why.c_str(), "OK");
}

SInt16 Level::LoadPieceSets()
{
    Array<Str255> removeList(0, "removeList");
    SInt16 result = 0;
    if (numPieceSets > kMaxPsetSlots) return kLevelsDamagedErr;
    if (!pmapsOnDemand) ClearPoolInUse();

    for (SInt16 i = 0; i < numPieceSets; i++) {
        const unsigned char* setName = psetName[UInt32(i)];
        if (EmptyString(setName)) {
            AlertDialog(
                JoinPStrs2(PStr("The level \""), name, PStr("\" lists a piece set without a name."), nullptr),
                PStr("That entry is left out; the level's file may be damaged."), "OK");
            continue;
        }
        PieceSet* set = FindLoadedSet(setName);
        bool made = false;
        if (set) {
            set->Acquire();
        } else {
            // Without graphics a set takes no picture map at all.
            PixMapHandle pm = loadGraphics ? FirstFreePoolPixMap() : nullptr;
            if (!pm && !pmapsOnDemand && loadGraphics) {
                ErrorDialog(JoinPStrs2(PStr("The piece set \""), setName, PStr("\" of the level \""), name,
                                       PStr("\" cannot be loaded."), nullptr),
                            PStr("Every picture the editor keeps for piece sets is in use."), 0, 1);
                return kLevelsNoFolderErr;
            }
            set = new PieceSet;
            made = true;
            CopyString(cryptKey, set->cryptKey);
            result = set->Load(setName, pm, this, loadHidden);
            psetLIST.push_back(set);
            set->assemblySet = 0;
            for (UInt32 k = 0; k < assemblyPset.Size(); k++)
                if (!EmptyString(assemblyPset[k]) && EqualStr(assemblyPset[k], setName)) set->assemblySet = 1;
            if (result == 0 && set->privateSet && !set->assemblySet && !builtIn) {
                AlertDialog(
                    JoinPStrs2(PStr("The piece set \""), set->name, PStr("\" is private: the level \""), name,
                               PStr("\" does not name it as an assembly piece set."), nullptr),
                    PStr(
                        "Only the levels that name a private piece set as an assembly piece set may use it."),
                    "OK");
                result = kLevelsRefusedErr;
            }
        }
        // Pieces of another size cannot be drawn in this level's grid.
        const bool otherSize =
            result == 0 && (UInt16(set->pieceWidth) != pieceWidth || UInt16(set->pieceHeight) != pieceHeight);
        if (otherSize) result = kLevelsRefusedErr;

        // Only a set whose file is not there is offered for removal. One that is
        // there but cannot be used (damaged, half written, locked) keeps the
        // level closed and untouched: removing it would strip all its pieces.
        if (result != 0 && result != kLevelsNotFoundErr && result != kLevelsNoFolderErr) {
            // The private-set alert above already named the set and said why.
            if (result != kLevelsRefusedErr || otherSize) AlertUnusableSet(set, setName, result);
            LetGoOfSet(set, this, made);
            return result;
        }
        if (result != 0) {
            LetGoOfSet(set, this, made);
            JoinPStrs2 message(PStr("The piece set \""), setName,
                               PStr("\" could not be found.  Would you like to remove it from the level \""),
                               name, PStr("?\""), nullptr);
            OSType answer = psetCONFIRM ? psetCONFIRM(message) : FourCC("not!");
            if (answer != FourCC("ok  ")) return result;
            UInt32 n = removeList.Size();
            removeList.Resize(n + 1, 0);
            CopyString255(setName, removeList[n]);
            result = 0;
            continue;
        }
        pset[UInt32(i)] = set;
        SyncMaskTable(SInt8(i));
        SyncPropTable(SInt8(i));
    }

    if (removeList.Size()) {
        for (UInt32 k = 0; k < removeList.Size(); k++)
            for (SInt16 i = 0; i < numPieceSets; i++)
                if (EqualStr(psetName[UInt32(i)], removeList[k])) {
                    RemovePsetEntry(UInt32(i));
                    break;
                }
        CheckPieceRanges(1);
        changed = 1;
    }
    if (pmapsOnDemand && loadGraphics) TrimPool();

    for (SInt16 i = 0; i < numPieceSets; i++) {
        PieceSet* set = pset[UInt32(i)];
        if (!set) continue;
        for (SInt16 j = 0; j < set->NumPieces(); j++)
            psetTable[set->GlobalPiece(UInt16(j))] = SInt8(i);
    }
    propTable[0] = 0;
    maskTable[0] = 0;
    return result;
}
