#include "PieceSetImport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "BuiltInSets.h"
#include "GetImageDialog.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelHistory.h"
#include "LevelsSweep.h"
#include "LevelsTransaction.h"
#include "NQ_Dialogs.h"
#include "NQ_FileClass.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PieceNames.h"
#include "NQ_PixMaps.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "NQP_Image.h"
#include "PieceCommands.h"
#include "PieceSetResize.h"
#include "PieceSetUndo.h"

namespace {

constexpr char kUndoName[] = "Import Picture";

std::string Quoted(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return "\"" + UTF8ToMacRomanShown(slash == std::string::npos ? path : path.substr(slash + 1)) + "\"";
}

std::string SetQuoted(const PieceSet* set)
{
    return "\"" + std::string(reinterpret_cast<const char*>(set->name + 1), set->name[0]) + "\"";
}

std::string Size(long w, long h)
{
    return std::to_string(w) + " x " + std::to_string(h);
}

// `wayOut`, when given, goes under the message: each holds 255 characters.
void Refuse(const std::string& message, const std::string& wayOut = "")
{
    Beep();
    AlertDialog(message.c_str(), wayOut.c_str(), "OK");
}

// Kinds of picture the editor does not read, known by their first bytes.
struct OtherKind
{
    const char* name;
    size_t at;
    std::string_view magic;
};
constexpr OtherKind kOtherKinds[] = {
    {"WebP", 8, "WEBP"},
    {"HEIF or AVIF", 4, "ftyp"},
    {"SVG", 0, "<svg"},
    {"SVG", 0, "<?xml"},
    {"JPEG XL", 0, "\xFF\x0A"},
    {"JPEG 2000", 4, "jP  "},
    {"Windows icon", 0, {"\0\0\1\0", 4}},
};

const char* OtherKindOf(const std::vector<uint8_t>& bytes)
{
    for (const OtherKind& k : kOtherKinds)
        if (bytes.size() >= k.at + k.magic.size() &&
            std::memcmp(bytes.data() + k.at, k.magic.data(), k.magic.size()) == 0)
            return k.name;
    return nullptr;
}

PieceSet* CurrentSet()
{
    Level* level = levelEDIT ? levelEDIT->level : nullptr;
    if (!level || levelEDIT->curPset < 0 || levelEDIT->curPset >= level->NumPieceSets()) return nullptr;
    return level->pset[UInt32(levelEDIT->curPset)];
}

PieceSet* SetNamed(const std::string& name)
{
    Level* level = levelEDIT ? levelEDIT->level : nullptr;
    return level ? level->HasPieceSet(name.c_str()) : nullptr;
}

// What of a set an import changes: its picture's pixels (1-5-5-5, row after
// row) and each piece's draw property and layer.
struct SetState
{
    SInt32 width = 0, height = 0;
    std::vector<UInt16> pixels;
    std::vector<SInt16> props;
    std::vector<SInt8> layers;

    bool operator==(const SetState&) const = default;
};

bool HasPicture(PieceSet* set)
{
    if (!set || !set->pmap) return false;
    const Rect bounds = GetPixBounds(set->pmap);
    return GetPixDepth(set->pmap) == 16 && bounds.right - bounds.left >= set->piecesH * set->pieceWidth &&
           bounds.bottom - bounds.top >= set->piecesV * set->pieceHeight;
}

// Whether the pieces of the set past its first columns x rows hold nothing a
// designer made: every pixel white, as New Piece Set leaves a set, and no
// draw property. A picture of fewer pieces may then cut them away.
bool BlankPast(PieceSet* set, SInt32 columns, SInt32 rows)
{
    if (!HasPicture(set)) return false;
    const SInt32 rowWords = (GetPixRowBytes(set->pmap) & 0x7FFF) / 2;
    const UInt16* base = reinterpret_cast<const UInt16*>(GetPixBaseAddr(set->pmap));
    for (SInt32 y = 0; y < set->piecesV * set->pieceHeight; ++y)
        for (SInt32 x = 0; x < set->piecesH * set->pieceWidth; ++x)
            if ((x >= columns * set->pieceWidth || y >= rows * set->pieceHeight) &&
                (base[y * rowWords + x] & 0x7FFF) != 0x7FFF)
                return false;
    for (SInt16 k = 0; k < set->NumPieces(); ++k)
        if ((k % set->piecesH >= columns || k / set->piecesH >= rows) && set->piece[UInt32(k)].prop != 0)
            return false;
    return true;
}

SetState StateOf(PieceSet* set)
{
    SetState s;
    s.width = set->piecesH * set->pieceWidth;
    s.height = set->piecesV * set->pieceHeight;
    const SInt32 rowWords = (GetPixRowBytes(set->pmap) & 0x7FFF) / 2;
    const UInt16* base = reinterpret_cast<const UInt16*>(GetPixBaseAddr(set->pmap));
    s.pixels.reserve(size_t(s.width) * size_t(s.height));
    for (SInt32 y = 0; y < s.height; ++y)
        s.pixels.insert(s.pixels.end(), base + y * rowWords, base + y * rowWords + s.width);
    for (SInt16 k = 0; k < set->NumPieces(); ++k) {
        s.props.push_back(set->piece[UInt32(k)].prop);
        s.layers.push_back(set->piece[UInt32(k)].layer);
    }
    return s;
}

void PutState(PieceSet* set, const SetState& s)
{
    const SInt32 rowWords = (GetPixRowBytes(set->pmap) & 0x7FFF) / 2;
    UInt16* base = reinterpret_cast<UInt16*>(GetPixBaseAddr(set->pmap));
    for (SInt32 y = 0; y < s.height; ++y)
        std::memcpy(base + y * rowWords, s.pixels.data() + size_t(y) * size_t(s.width),
                    size_t(s.width) * sizeof(UInt16));
    for (SInt16 k = 0; k < set->NumPieces() && size_t(k) < s.props.size(); ++k) {
        set->piece[UInt32(k)].prop = s.props[size_t(k)];
        set->piece[UInt32(k)].layer = s.layers[size_t(k)];
    }
}

// The set's picture and property list written as `state` holds them, in one
// change of the levels file; the open levels are read again after it. False
// when a write failed (said): the files are then as they were.
bool WriteState(PieceSet* set, const SetState& state, const char* command)
{
    PutState(set, state);
    LevelsTransaction change(command);
    const bool written = CheckPieceSetWrite(set->SavePict(levelsFILE), set->name) == 0 &&
                         CheckPieceSetWrite(set->Save(levelsFILE), set->name) == 0;
    change.Finish(written);
    UpdateOpenLevels(1, "");
    if (psetWIND) InvalWindowRect(psetWIND, GetPortRect(psetWIND));
    return written;
}

// The changed open levels saved first (reading the set again would drop
// their changes); false when the designer cancelled or a save failed.
bool SaveLevelsFirst()
{
    const bool paletteOpen = psetWIND != nullptr;
    if (!SaveOpenLevels(1)) return false;
    if (paletteOpen && !psetWIND) OpenPieceSetWindow();
    return true;
}

// What of the set `now` differs from the set the import left (`after`), in
// words ("the draw property of piece 4 of the set ..."); empty when nothing.
std::string ChangeSince(PieceSet* set, const SetState& now, const SetState& after)
{
    if (now.width != after.width || now.height != after.height) return "the size of the set";
    const SInt32 columns = set->pieceWidth > 0 ? now.width / set->pieceWidth : 0;
    for (size_t k = 0; k < now.props.size() && k < after.props.size(); ++k) {
        const std::string piece = PieceName(set, SInt32(k), false);
        if (columns > 0) {
            const SInt32 left = SInt32(k) % columns * set->pieceWidth,
                         top = SInt32(k) / columns * set->pieceHeight;
            for (SInt32 y = top; y < top + set->pieceHeight; ++y)
                if (std::memcmp(now.pixels.data() + size_t(y) * size_t(now.width) + size_t(left),
                                after.pixels.data() + size_t(y) * size_t(now.width) + size_t(left),
                                size_t(set->pieceWidth) * sizeof(UInt16)) != 0)
                    return "the picture of " + piece;
        }
        if (now.props[k] != after.props[k]) return "the draw property of " + piece;
        if (now.layers[k] != after.layers[k]) return "the layer of " + piece;
    }
    return now == after ? "" : "the set";
}

void OfferUndo(const std::string& setName, const std::string& levels, UInt64 serial, const SetState& before,
               const SetState& after);

// The levels of the levels file that place pieces of the set outside its
// first columns x rows, each open one as its window holds it; the cells they
// fill counted in `cells`. False when a level could not be listed or read
// (said: the undo cannot know what it would cut).
bool LevelsPlacingPast(PieceSet* set, SInt32 columns, SInt32 rows, std::vector<std::string>* levels,
                       UInt32* cells)
{
    std::vector<UInt16> cut;
    for (SInt16 k = 0; k < set->NumPieces(); ++k)
        if (k % set->piecesH >= columns || k / set->piecesH >= rows)
            cut.push_back(set->GlobalPiece(UInt16(k)));
    Str31 name;
    CopyString(set->name, name);
    *cells = 0;
    OpenProgressDialog(kUndoName, 0, "Building level list\xC9");
    SweepOptions options;
    options.levelText = "Checking level:\r\"^0\"";
    options.loadGraphics = false;
    std::vector<UInt32> counts;
    const SweepOutcome outcome = SweepLevelsFile(options, [&](Level& saved, const std::string& levelName) {
        Level& level = LevelAsShown(saved, levelName);
        if (!level.HasPieceSet(name)) return SweepStep::kKeep;
        CountPlacedPieces(level, cut, &counts);
        UInt32 placed = 0;
        for (UInt32 n : counts)
            placed += n;
        if (placed > 0) levels->push_back(levelName);
        *cells += placed;
        return SweepStep::kKeep;
    });
    CloseProgressDialog();
    if (outcome.Done()) return true;
    const std::string level = "Undo Import Picture was not done: the level \"" + outcome.failedLevel + "\" ";
    if (outcome.end == SweepEnd::kUnlisted)
        Refuse("Undo Import Picture was not done: the levels of the levels file could not be listed, so "
               "which of them place pieces the undo would cut is not known.",
               "Choose Undo again once the levels file's folder can be read.");
    else if (outcome.end == SweepEnd::kChanged)
        Refuse(level + "was changed by another program while the undo looked through it.",
               "Choose Undo again once that program is done.");
    else
        Refuse(level + "could not be read, so whether it places pieces the undo would cut is not known. " +
                   outcome.reason,
               "Let the level be read, or take it out of the levels file, and choose Undo again.");
    return false;
}

// Whether the set may go back to columns x rows pieces: yes when no level
// places a piece that size cuts; else the designer is asked, as Resize
// Piece Set asks, naming the levels whose cells would be emptied.
bool CutAgreed(PieceSet* set, SInt32 columns, SInt32 rows)
{
    if (columns >= set->piecesH && rows >= set->piecesV) return true;
    std::vector<std::string> levels;
    UInt32 cells = 0;
    if (!LevelsPlacingPast(set, columns, rows, &levels, &cells)) return false;
    if (levels.empty()) return true;
    const std::string lead = "Undo Import Picture takes the piece set " + SetQuoted(set) + " back to " +
                             Size(columns, rows) + " pieces; " +
                             (cells == 1 ? "the cell of " + NamedLevels(levels) + " that holds a piece"
                                         : "the " + std::to_string(cells) + " cells of " +
                                               NamedLevels(levels) + " that hold pieces") +
                             " it cuts would be emptied.";
    return ConfirmReducePieceSet(set->name, lead);
}

// Puts the set back as it was before the import, its size included.
// Refused in words when the level window shown does not use the set, or
// when the set was changed since (that change would be lost).
bool UndoImport(const std::string& setName, const std::string& levels, UInt64 serial, const SetState& before,
                const SetState& after)
{
    const std::string quoted = "\"" + setName + "\"";
    PieceSet* set = levels == levelsFILE ? SetNamed(setName) : nullptr;
    if (!set || !HasPicture(set)) {
        // Kept for a window that shows the set.
        OfferUndo(setName, levels, serial, before, after);
        Refuse("The level shown does not use the piece set " + quoted +
               ": Undo Import Picture puts that set back from a level window that uses it.");
        return false;
    }
    if (std::string changed = UTF8ToMacRomanShown(ChangeSince(set, StateOf(set), after)); !changed.empty()) {
        changed[0] = 'T';
        // Kept: with that change put back, the set can be undone.
        OfferUndo(setName, levels, serial, before, after);
        Refuse(changed + " was changed after the picture of the piece set " + quoted +
               " was imported: Undo Import Picture would lose that change. Change it back first to "
               "undo the import, or keep the picture.");
        return false;
    }
    if (!SaveLevelsFirst()) {
        OfferUndo(setName, levels, serial, before, after);
        return false;
    }
    set = SetNamed(setName);
    if (!set || !HasPicture(set)) return false;
    if (set->piecesH * set->pieceWidth != before.width || set->piecesV * set->pieceHeight != before.height) {
        if (!CutAgreed(set, before.width / set->pieceWidth, before.height / set->pieceHeight)) {
            OfferUndo(setName, levels, serial, before, after);
            return false;
        }
        // The import resized the set: its size goes back first, as the set's own command resizes it.
        Level* level = levelEDIT ? levelEDIT->level : nullptr;
        for (SInt16 slot = 0; level && slot < level->NumPieceSets(); ++slot)
            if (level->pset[UInt32(slot)] == set) levelEDIT->ChoosePieceSet(SInt8(slot), 1);
        if (!ResizeCurrentPieceSet(UInt8(before.width / set->pieceWidth),
                                   UInt8(before.height / set->pieceHeight)))
            return false;
        set = SetNamed(setName);
        if (!set || !HasPicture(set)) return false;
    }
    return WriteState(set, before, "Undo Import Picture");
}

void OfferUndo(const std::string& setName, const std::string& levels, UInt64 serial, const SetState& before,
               const SetState& after)
{
    OfferPieceSetUndo(kUndoName, serial, [setName, levels, serial, before, after] {
        return UndoImport(setName, levels, serial, before, after);
    });
    UpdateUndoItems(levelEDIT);
}

} // namespace

void Menu_ImportPicture()
{
    PieceSet* set = CurrentSet();
    if (!set || CheckBuiltInModify(set)) return;
    FileClass file;
    if (!GetImageDialog(&desktopFOLD, &file)) return;
    ImportPieceSetPicture(PathOfFSRef(&file.ref));
}

void ImportPieceSetPicture(const std::string& path)
{
    PieceSet* set = CurrentSet();
    if (!set || CheckBuiltInModify(set)) return;
    const std::string name = Quoted(path);

    errno = 0;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
    } else {
        Refuse("The picture " + name + " could not be read. " + ReadErrorSentence(errno ? errno : EIO));
        return;
    }
    std::vector<uint8_t> bytes;
    std::string format;
    const bool read = NQP_ReadImageFile(path.c_str(), &bytes, &format);
    int w = 0, h = 0;
    const NQPImageResult measured =
        read ? NQP_ImageDataSize(bytes.data(), bytes.size(), format, kMaxPNGSide, &w, &h)
             : kNQPImageUnreadable;
    if (measured == kNQPImageUnreadable) {
        if (const char* other = OtherKindOf(bytes)) {
            Refuse("The file " + name + " holds a " + other +
                   " picture, a kind the editor does not read. Save it as a PNG picture in a picture program "
                   "and import that.");
            return;
        }
        Refuse("The file " + name +
               " could not be read as a picture: it is damaged, or not a picture at all. Save it again as a "
               "PNG picture in a picture program and import that.");
        return;
    }
    const SInt32 pw = set->pieceWidth, ph = set->pieceHeight;
    const SInt32 mostW = kResizeMaxColumns * pw, mostH = kResizeMaxRows * ph;
    if (measured == kNQPImageTooLarge || w > mostW || h > mostH) {
        Refuse("The picture " + name + " is " + Size(w, h) +
               " pixels, larger than a piece set can be: at most " + Size(kResizeMaxColumns, kResizeMaxRows) +
               " pieces of " + Size(pw, ph) + ", " + Size(mostW, mostH) +
               " pixels. Crop it to that size and import it again.");
        return;
    }
    if (w <= 0 || h <= 0 || w % pw != 0 || h % ph != 0) {
        Refuse("The picture " + name + " is " + Size(w, h) +
               " pixels, which is not a whole number of pieces of " + Size(pw, ph) +
               ". Make its width and height multiples of " + std::to_string(pw) +
               " pixels in a picture program and import it again.");
        return;
    }
    const SInt32 columns = w / pw, rows = h / ph;
    const std::string setName(reinterpret_cast<const char*>(set->name + 1), set->name[0]);
    const std::string setQuoted = SetQuoted(set);
    if ((columns < set->piecesH || rows < set->piecesV) && !BlankPast(set, columns, rows)) {
        Refuse("The picture " + name + " holds " + Size(columns, rows) + " pieces, fewer than the " +
               Size(set->piecesH, set->piecesV) + " of the piece set " + setQuoted + ": make the picture " +
               Size(set->piecesH * pw, set->piecesV * ph) +
               " pixels, or make the set smaller with Resize Piece Set first, and import it again.");
        return;
    }
    std::vector<uint32_t> pixels;
    if (NQP_LoadImageData(bytes.data(), bytes.size(), format, kMaxPNGSide, &pixels, &w, &h) != kNQPImageOK ||
        pixels.size() != size_t(w) * size_t(h)) {
        Refuse("The picture " + name +
               " could not be read to its end: the file is damaged or incomplete. Save it again in a picture "
               "program and import it again.");
        return;
    }
    if (!SaveLevelsFirst()) return;
    set = SetNamed(setName);
    if (!set) return;
    // The set as it was, its size included, for Undo to put back whole.
    const bool hadPicture = HasPicture(set);
    const SetState original = hadPicture ? StateOf(set) : SetState{};
    if (columns != set->piecesH || rows != set->piecesV) {
        dlogPARAMS.SetOKString("Resize");
        const std::string question = "The picture " + name + " holds " + Size(columns, rows) +
                                     " pieces; the piece set " + setQuoted + " holds " +
                                     Size(set->piecesH, set->piecesV) + ". Resize the set to " +
                                     Size(columns, rows) + " pieces and import the picture into it?";
        if (ConfirmDialog(question.c_str(), 0) != FourCC("ok  ")) return;
        if (!ResizeCurrentPieceSet(UInt8(columns), UInt8(rows))) return;
        set = SetNamed(setName);
        if (!set) return;
    }
    if (!HasPicture(set)) {
        Refuse("The picture of the piece set " + setQuoted +
               " is not loaded, so the import has nothing to draw into. Open a level that uses the set and "
               "import the picture again.");
        return;
    }

    const SetState before = StateOf(set);
    SetState after = before;
    for (SInt32 y = 0; y < h; ++y)
        for (SInt32 x = 0; x < w; ++x) {
            const uint32_t c = pixels[size_t(y) * size_t(w) + size_t(x)];
            after.pixels[size_t(y) * size_t(w) + size_t(x)] =
                UInt16((((c >> 19) & 0x1F) << 10) | (((c >> 11) & 0x1F) << 5) | ((c >> 3) & 0x1F));
        }
    // The pieces' draw properties are read from the new pixels; only those without one take it.
    PutState(set, after);
    int given = 0;
    for (SInt16 k = 0; k < set->NumPieces(); ++k)
        if (before.props[size_t(k)] == 0) {
            after.props[size_t(k)] = set->CalcPieceProp(UInt16(k));
            if (after.props[size_t(k)] != 0) ++given;
        }
    if (!WriteState(set, after, kUndoName)) {
        if (PieceSet* now = SetNamed(setName); now && HasPicture(now)) PutState(now, before);
        return;
    }
    OfferUndo(setName, levelsFILE, TakeHistorySerial(), hadPicture ? original : before, after);
    std::string said = "The picture " + name + " is now the picture of the piece set " + setQuoted + ".";
    said += given == 0 ? " Every piece kept its draw property and layer."
                       : " " + std::to_string(given) + (given == 1 ? " piece" : " pieces") +
                             " without a draw property took one from the new pixels (solid, or see-through "
                             "where white); the others kept theirs, and every piece its layer.";
    AlertDialog(said.c_str(), "Edit > Undo Import Picture puts the set back as it was.", "OK");
}
