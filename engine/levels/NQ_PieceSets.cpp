// Piece sets: the grid of pieces cut from one picture, their global numbers,
// their records and the set's property-list file.
#include "NQ_Levels.h"

#include "NQ_Report.h"
#include "NQ_PLISTs.h"
#include "NQ_PixMaps.h"
#include "NQ_Paths.h"
#include "NQ_TextUtils.h"
#include "NQ_StringUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Deletes the tree's children when it goes out of scope, so the early returns in Load need no
// cleanup of their own.
struct PlistTree
{
    PlistTag root;
    ~PlistTree() { root.DeleteChildren(); }
};

const char kBasicStamps[] = "Basic Stamps";
} // namespace

PieceSet::PieceSet()
{
    ClearString(name);
    pieceWidth = pieceHeight = 0;
    basePiece = 0;
    piecesH = piecesV = 0;
    numPieces = 0;
    hidden = ownPmap = 0;
    pictRect = {0, 0, 0, 0};
    privateSet = assemblySet = 0;
    ClearString(cryptKey);
    pmap = alphaPmap = nullptr;
    pmapBase = alphaBase = nullptr;
    pmapRow = alphaRow = 0;
    hasAlpha = 0;
    dataSize = 0;
    builtIn = 0;
}

PieceSet::~PieceSet() = default;

// ---- global numbers ------------------------------------------------------------------

UInt16 PieceSet::GlobalPiece(UInt16 i)
{
    // A set without columns owns no number.
    if (piecesH <= 0) return 0;
    // Global numbers lie on a grid 256 wide: a step down adds 256, a step right adds 1. With
    // piecesH 10 and basePiece 0x0205, index 23 is row 2, column 3, which gives 0x0205 + 0x0200 +
    // 3 = 0x0408.
    UInt16 q = UInt16(i / UInt16(piecesH));
    UInt16 m = UInt16(i % UInt16(piecesH));
    return UInt16(basePiece + q * 256 + m);
}

UInt16 PieceSet::GetPieceFromIndex(SInt32 i)
{
    if (piecesH <= 0) return 0;
    // The same mapping as GlobalPiece, but the index is not cut to 16 bits before it is divided.
    return UInt16(basePiece + (i % piecesH) + (i / piecesH) * 256);
}

UInt16 PieceSet::LocalPiece(UInt16 n)
{
    // The inverse of GlobalPiece: with piecesH 10 and basePiece 0x0205, 0x0408 gives 10 * (4 - 2)
    // + (8 - 5) = 23. Nothing here checks that n belongs to this set, so the caller finds the
    // right set first, as PieceName does with PieceSetOf.
    return UInt16(piecesH * ((n >> 8) - (basePiece >> 8)) + ((n & 0xFF) - (basePiece & 0xFF)));
}

void PieceSet::SetPieceRects()
{
    numPieces = SInt16(piecesH * piecesV);
    rect.ManualInit(numPieces > 0 ? UInt32(numPieces) : 0);
    rect.SetName("this->rect", -1);
    if (numPieces <= 0) return;
    // A grid whose count does not fit 16 bits fills only the rects it has.
    for (SInt16 c = 0; c < piecesH; c++)
        for (SInt16 r = 0; r < piecesV; r++) {
            // Rects are indexed row after row, like the piece records: with 10 columns, row 2,
            // column 3 is rect 23.
            UInt32 k = UInt32(SInt32(r) * piecesH + c);
            if (k < rect.Size())
                rect[k] = {SInt16(r * pieceHeight), SInt16(c * pieceWidth), SInt16((r + 1) * pieceHeight),
                           SInt16((c + 1) * pieceWidth)};
        }
}

// ---- the property list ------------------------------------------------------------------

// The five tables of a set's file, checked before anything is taken from them.
static bool PieceTablesFit(PlistTag* tree)
{
    // Scratch arrays: what they receive is thrown away, and LoadPieceTables reads the tables again
    // once Load has accepted the file.
    Array<short> shorts;
    Array<unsigned short> ushorts;
    Array<char> chars;
    for (const char* key : {"Mask Table", "Prop Table"}) {
        // Only a result of -2 or too many entries refuses the file; any other result passes, and a
        // table shorter than the grid is accepted.
        if (tree->LoadArray(key, &shorts, 1, nullptr) == -2 || shorts.Size() > UInt32(kMaxPieceRecords))
            return false;
    }
    if (tree->LoadArray("Anim Table", &ushorts, 1, nullptr) == -2 ||
        ushorts.Size() > UInt32(kMaxPieceRecords))
        return false;
    for (const char* key : {"Layer Table", "Anim Delay"}) {
        if (tree->LoadArray(key, &chars, 1, nullptr) == -2 || chars.Size() > UInt32(kMaxPieceRecords))
            return false;
    }
    return true;
}

// Why a set file that is there does not open, in the designer's words.
static std::string WhyNotOpened(int error)
{
    if (error == EINVAL) return "it is not a plain file";
    if (error == ELOOP) return "it is a link, not a file of this levels file";
    return std::strerror(error);
}

// A set file that is there but cannot be read (locked) is unreadable, not
// missing: gives whether one is in either folder, and why.
static bool SetFileIsThere(const char* fileName, const Level& level, std::string* why)
{
    for (const std::string* folder : {&level.basePieceSetsFolder, &level.customPieceSetsFolder}) {
        std::string path;
        struct stat st;
        // lstat looks at a link itself, not at what it leads to, so a link in the folder gets as
        // far as the access test below.
        if (folder->empty() || !JoinPathName(*folder, fileName, &path) || lstat(path.c_str(), &st) != 0)
            continue;
        // AT_EACCESS tests with the effective user and group, the ones an actual open is judged
        // by. Links are followed here, so ENOENT means that the target is gone.
        if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) {
            *why = "it could not be read";
        } else {
            if (errno == ENOENT) continue; // a link that leads nowhere
            *why = WhyNotOpened(errno);
        }
        return true;
    }
    return false;
}

SInt16 PieceSet::Load(const unsigned char* setName, PixMapHandle pm, Level* level, UInt8 loadHidden)
{
    if (!level || level->basePieceSetsFolder.empty()) return kLevelsNoFolderErr;
    // setName[0] is the length byte. With at most 31 characters, the name and ".plist" come to 37
    // at most, well within fileName.
    if (!setName || setName[0] > 31 || !IsValidFileName(setName + 1, setName[0])) return kLevelsNotFoundErr;

    Str255 fileName;
    CopyString255(setName, fileName);
    AddCString255(".plist", fileName);
    Str cFileName(fileName);
    // The base folder is searched first, so a file there hides one of the same name in the custom
    // folder. fromBase later decides both the key and builtIn.
    UInt8 fromBase = 1;
    const std::string* folder = &level->basePieceSetsFolder;
    // Cleared first, so the reason for an earlier failure does not outlive this attempt.
    openError.clear();
    if (!FileExistsInDirectory(cFileName, *folder)) {
        folder = &level->customPieceSetsFolder;
        fromBase = 0;
        if (folder->empty() || !FileExistsInDirectory(cFileName, *folder))
            return SetFileIsThere(cFileName, *level, &openError) ? kLevelsUnreadableErr : kLevelsNotFoundErr;
    }
    FILE* file = OpenFileInDirectory(cFileName, *folder, "rb");
    if (!file) {
        openError = WhyNotOpened(errno);
        return kLevelsUnreadableErr;
    }

    Str31 key;
    // A custom set is read with the key already in cryptKey, so the caller must have put it there
    // before calling Load.
    CopyString(fromBase ? builtInCryptKEY : cryptKey, key);
    PlistTree tree;
    bool whole = false;
    short read = tree.root.LoadEncryptedFile(file, key, &whole);
    CloseFile(&file);
    if (read != 0) return kLevelsUnreadableErr;
    // A file cut short (a copy or a disk that stopped half-way) would read
    // as a set with empty tables, and the next save would make that loss final.
    if (!whole) return kLevelsCutShortErr;

    // The header is read into locals, so a file refused below leaves the set's grid, flags and
    // name as they were.
    SInt16 w = pieceWidth, h = pieceHeight, ph = piecesH, pv = piecesV, base = SInt16(basePiece);
    UInt8 newHidden = hidden, newPrivate = privateSet;
    tree.root.GetShort("Piece Width", &w, 0);
    tree.root.GetShort("Piece Height", &h, 0);
    tree.root.GetShort("Pieces H", &ph, 0);
    tree.root.GetShort("Pieces V", &pv, 0);
    tree.root.GetShort("Base Piece", &base, 0);
    tree.root.GetBoolean("Hidden", &newHidden, 0);
    tree.root.GetBoolean("Private", &newPrivate, 0);
    // The sides are tested for being positive before the products are judged. Two 16-bit sides
    // multiply within 32 bits, but the pixel count multiplies four and can reach about 1.15e18,
    // hence SInt64.
    if (w <= 0 || h <= 0 || ph <= 0 || pv <= 0 || SInt32(ph) * pv > kMaxPieceRecords ||
        SInt32(ph) * w >= kMaxLevelPixels || SInt32(pv) * h >= kMaxLevelPixels ||
        SInt64(ph) * w * pv * h > kMaxPieceSetPixels || !PieceTablesFit(&tree.root))
        return kLevelsDamagedErr;

    // A picture the registry cannot hold is refused here rather than
    // stopping the program when the pool map is made.
    bool placePictures = level->loadGraphics && !(newHidden && !loadHidden);
    bool made = false;
    if (placePictures && !pm && level->pmapsOnDemand) {
        pm = level->MakePoolPixMap(SInt16(w * ph), SInt16(h * pv), 1, 0);
        if (!pm) return kLevelsDamagedErr;
        made = true;
    }

    // The file is accepted: the members change only from here on, and no error is returned after
    // this point.
    CopyString(setName, name);
    builtIn = fromBase;
    // Save encrypts with cryptKey, so a built-in set takes over the key its file was just read
    // with.
    if (builtIn) CopyString(builtInCryptKEY, cryptKey);
    pieceWidth = w;
    pieceHeight = h;
    piecesH = ph;
    piecesV = pv;
    // The file holds the base as a signed short: 40000 is saved as -25536, and this cast turns it
    // back into 40000.
    basePiece = UInt16(base);
    hidden = newHidden;
    privateSet = newPrivate;
    ownPmap = 0;
    if (placePictures) {
        LoadPict(level, pm);
        if (made) SetPixMapName(pm, name);
    }
    // Needs the new piecesH, piecesV and piece size, and sets the numPieces that the name table
    // and the loop below run to.
    SetPieceRects();
    // Sized for the most records a file may bring, not for numPieces, so tables longer than the
    // grid still have a place. Resize later cuts the array to the grid.
    piece.ManualInit(kMaxPieceRecords);
    piece.SetName("this->piece", -1);
    LoadPieceTables(&tree.root);
    // animCount has no table in the file. It starts from animDelay, so this must follow
    // LoadPieceTables.
    for (SInt16 i = 0; i < numPieces; i++)
        piece[UInt32(i)].animCount = UInt8(piece[UInt32(i)].animDelay);
    return 0;
}

SInt16 PieceSet::LoadPieceTables(PlistTag* tree)
{
    Array<short> shorts;
    Array<unsigned short> ushorts;
    Array<char> chars;
    UInt32 records = piece.Size();
    // Limits each copy to the shorter of table and records; records past the end of a short table
    // are not touched.
    auto fit = [records](UInt32 n) { return n < records ? n : records; };

    tree->LoadArray("Mask Table", &shorts, 1, nullptr);
    for (UInt32 k = 0; k < fit(shorts.Size()); k++)
        piece[k].mask = shorts[k];
    tree->LoadArray("Prop Table", &shorts, 1, nullptr);
    for (UInt32 k = 0; k < fit(shorts.Size()); k++)
        piece[k].prop = shorts[k];
    tree->LoadArray("Layer Table", &chars, 1, nullptr);
    for (UInt32 k = 0; k < fit(chars.Size()); k++)
        piece[k].layer = SInt8(chars[k]);
    tree->LoadArray("Anim Table", &ushorts, 1, nullptr);
    for (UInt32 k = 0; k < fit(ushorts.Size()); k++)
        piece[k].anim = ushorts[k];
    tree->LoadArray("Anim Delay", &chars, 1, nullptr);
    for (UInt32 k = 0; k < fit(chars.Size()); k++)
        piece[k].animDelay = SInt8(chars[k]);

    PlistTag* names = tree->FindDictionary("Name Table", 0);
    // Only the set with this name takes piece names from its file. The keys are piece indexes in
    // decimal, "0", "1" and so on, as SavePieceTables writes them.
    if (names && EqualStr(name, kBasicStamps))
        for (SInt16 i = 0; i < numPieces && UInt32(i) < records; i++)
            names->GetString(Str("%d", int(i)), piece[UInt32(i)].name, 0);
    return 0;
}

SInt16 PieceSet::Save(const std::string& folder)
{
    std::string target = GetOwnDirectory("Piece Sets", folder, nullptr);
    Str255 fileName;
    CopyString255(name, fileName);
    AddCString255(".plist", fileName);
    FILE* file = target.empty() ? nullptr : OpenFileInDirectory(Str(fileName), target, "wb");
    if (!file) {
        // Taken at once, before the calls that build the message can change errno.
        const int error = errno;
        const std::string message = std::string("The piece set file \"") +
                                    static_cast<const char*>(Str(fileName)) +
                                    "\" could not be saved: " + FileErrorText(error) + ".";
        ErrorDialog(message.c_str(), target.empty() ? folder.c_str() : target.c_str(), 0, 0);
        // Told apart from a failed write, which the caller reports.
        return kLevelsNoFolderErr;
    }
    PlistTree tree;
    tree.root.NewShort("Piece Width", pieceWidth);
    tree.root.NewShort("Piece Height", pieceHeight);
    tree.root.NewShort("Pieces H", piecesH);
    tree.root.NewShort("Pieces V", piecesV);
    tree.root.NewShort("Base Piece", SInt16(basePiece));
    tree.root.NewBoolean("Hidden", hidden);
    tree.root.NewBoolean("Private", privateSet);
    SavePieceTables(&tree.root);
    short written = tree.root.SaveEncryptedFile(file, cryptKey);
    SInt16 closed = CloseFile(&file);
    // Buffered data may reach the disk only at closing, so the save counts as done only when both
    // writing and closing succeeded.
    return written == 0 && closed == 0 ? 0 : kLevelsWriteErr;
}

void PieceSet::SavePieceTables(PlistTag* tree)
{
    // After Load the array holds kMaxPieceRecords records, but only those within the grid are
    // written.
    UInt32 n = numPieces > 0 ? UInt32(numPieces) : 0;
    if (n > piece.Size()) n = piece.Size();
    // shortTable and charTable each serve two tables in turn, so each must be saved before it is
    // filled again.
    Array<char> charTable(n, "charTable");
    Array<short> shortTable(n, "shortTable");
    Array<unsigned short> ushortTable(n, "ushortTable");

    for (UInt32 i = 0; i < n; i++)
        shortTable[i] = piece[i].mask;
    tree->SaveArray("Mask Table", shortTable, 1, nullptr);
    for (UInt32 i = 0; i < n; i++)
        shortTable[i] = piece[i].prop;
    tree->SaveArray("Prop Table", shortTable, 1, nullptr);
    for (UInt32 i = 0; i < n; i++)
        charTable[i] = char(piece[i].layer);
    tree->SaveArray("Layer Table", charTable, 1, nullptr);
    for (UInt32 i = 0; i < n; i++)
        ushortTable[i] = piece[i].anim;
    tree->SaveArray("Anim Table", ushortTable, 1, nullptr);
    for (UInt32 i = 0; i < n; i++)
        charTable[i] = char(piece[i].animDelay);
    tree->SaveArray("Anim Delay", charTable, 1, nullptr);

    PlistTag* names = tree->FindDictionary("Name Table", 1);
    // Pieces without a name get no entry, so the keys may have gaps.
    for (UInt32 i = 0; i < n; i++)
        if (!EmptyString(piece[i].name)) names->NewString(Str("%u", i), piece[i].name);
}

// ---- regridding ------------------------------------------------------------------------

void PieceSet::Resize(SInt16 h, SInt16 v, Level* level)
{
    SInt16 oldH = piecesH, oldV = piecesV;
    Array<UInt16> prevMask(kMaxPieceRecords, "prevMask");
    Array<UInt16> prevProp(kMaxPieceRecords, "prevProp");
    Array<UInt8> prevLayer(kMaxPieceRecords, "prevLayer");
    Array<SInt16> prevAnimTable(kMaxPieceRecords, "prevAnimTable");
    Array<UInt8> prevAnimDelay(kMaxPieceRecords, "prevAnimDelay");

    // Called while piecesH and piecesV still hold the old grid.
    if (level->pmapsOnDemand) ResizePict(h, v, level);

    for (SInt16 r = 0; r < oldV; r++)
        for (SInt16 c = 0; c < oldH; c++) {
            // The records are set aside by their old index, because ManualInit below makes the
            // array anew for the new grid.
            UInt32 k = UInt32(r * oldH + c);
            if (k >= piece.Size() || k >= UInt32(kMaxPieceRecords)) continue;
            prevMask[k] = UInt16(piece[k].mask);
            prevProp[k] = UInt16(piece[k].prop);
            prevLayer[k] = UInt8(piece[k].layer);
            prevAnimTable[k] = SInt16(piece[k].anim);
            prevAnimDelay[k] = UInt8(piece[k].animDelay);
        }

    piecesH = h;
    piecesV = v;
    SetPieceRects();
    // Uses the numPieces that SetPieceRects has just worked out from the new grid.
    piece.ManualInit(numPieces > 0 ? UInt32(numPieces) : 0);
    piece.SetName("this->piece", -1);

    for (SInt16 r = 0; r < oldV && r < v; r++)
        for (SInt16 c = 0; c < oldH && c < h; c++) {
            UInt32 k = UInt32(r * oldH + c);
            if (k >= UInt32(kMaxPieceRecords)) continue;
            // A piece keeps its row and column, not its index: going from 10 to 12 columns, row 2,
            // column 3 moves from record 23 to 27. Pieces outside the new grid are dropped.
            Piece& p = piece[UInt32(r * h + c)];
            p.mask = SInt16(prevMask[k]);
            p.prop = SInt16(prevProp[k]);
            p.layer = SInt8(prevLayer[k]);
            p.anim = UInt16(prevAnimTable[k]);
            p.animDelay = SInt8(prevAnimDelay[k]);
        }
    // The grid decides which global numbers the set covers, so the level's table is rebuilt once
    // the new size is in place.
    level->RebuildPieceSetTable();
}

// ---- definition texts ------------------------------------------------------------------

void ClearPieceDefine(UInt16 n, FILE* file, TextBuffer* buffer)
{
    if (!buffer) return;
    Str31 number;
    NQ_NumToString(n, number);
    buffer->SetPos(0);
    long end = buffer->FindText(number, 1, 1, 1);
    // Without a match, neither the buffer nor the file is touched.
    if (end < 0) return;

    // Back from the number to the '#' that starts its line, then onto the line
    // break before it.
    const unsigned char* text = buffer->Start();
    long p = end;
    do
        --p;
    while (p > 0 && text[p] != '#');
    // With the '#' at position 20, the deletion starts at 19 and takes the line break too. A '#'
    // at position 0 has nothing before it, so the deletion starts there.
    if (p > 0) --p;
    buffer->SetPos(p);
    buffer->DeleteChars(end - p);

    // The text is now shorter than what the file may hold: cut the file after
    // it, or the end of the old text would stay behind it. (A stream that
    // cannot be cut, such as a pipe, has nothing behind it to cut.)
    if (buffer->SaveFile(file) == 0 && ftruncate(fileno(file), off_t(buffer->DataSize())) != 0) return;
}

void PieceSet::ClearPieceDefines(UInt16 first, UInt8 w, UInt8 h, FILE* file, TextBuffer* buffer)
{
    // first is an index within the set, the block's top-left piece, and adding piecesH moves one
    // row down. With piecesH 10, first 23 and a block of 2 by 2, the pieces are 23, 24, 33 and 34.
    // Each define found is cut and saved separately.
    for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++)
            ClearPieceDefine(GlobalPiece(UInt16(first + j + i * piecesH)), file, buffer);
    if (levelsIDLE) levelsIDLE();
}
