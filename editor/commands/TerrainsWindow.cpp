#include "TerrainsWindow.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelTerrain.h"
#include "LevelView.h"
#include "NQ_Dialogs.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_LevelConflicts.h"
#include "NQ_Levels.h"
#include "NQ_PieceNames.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQ_Terrains.h"
#include "NQ_Windows.h"
#include "NQP_Dialog.h"

namespace {

// The window's state while it is open.
struct TerrainsEdit
{
    WindowRef window = nullptr;
    PieceSet* set = nullptr;
    Level* level = nullptr; // whose draw properties tell which pieces can be placed
    TerrainSet marks;
    std::vector<TerrainSet> undo;
    std::vector<UInt8> undoChosen; // the terrain chosen before each step of `undo`, 0 none
    ListHandle pieces = nullptr, terrains = nullptr;
    ControlRef spot[kTerrainSpots] = {};
    ControlRef words = nullptr;
    ControlRef name = nullptr, colour = nullptr; // what Add, Rename and Colour take
    // The set's pieces drawn as the palette lays them out, each with its marks over it.
    ControlRef sheet = nullptr;
    Rect sheetRect{0, 0, 0, 0}; // the well's, in the window
    std::vector<UInt32> art;    // the pieces alone, xRGB
    std::vector<UInt32> shown;  // with the marks
    SInt32 sheetW = 0, sheetH = 0;
    // The set's picture, xRGB, from which both drawings are scaled.
    std::vector<UInt32> pict;
    SInt32 pictW = 0, pictH = 0;
    // The chosen piece drawn large, its marks over it, for marking by clicks.
    ControlRef big = nullptr;
    Rect bigRect{0, 0, 0, 0}; // the well's, in the window
    std::vector<UInt32> bigShown;
};
TerrainsEdit terrainsEDIT;

constexpr UInt32 kPiecesList = FourCC("pcs "), kTerrainsList = FourCC("trns"), kSheet = FourCC("shet"),
                 kBigPiece = FourCC("bigp");
// The room the drawn pieces take at most: 64 pixels a piece, a larger set
// drawn halved, or less, to fit.
constexpr SInt32 kSheetRoomW = 640, kSheetRoomH = 480, kSheetPiece = 64;
// The chosen piece drawn large: each of its thirds, a corner, an edge or the
// middle, this many pixels a side.
constexpr SInt16 kBigThird = 48, kBigSide = 3 * kBigThird;
// The well's frame around the drawn pieces, each side.
constexpr SInt16 kSheetMargin = 4;
// The frame round the piece chosen in the list.
constexpr UInt32 kChosenFrame = 0xFF8C00u;
constexpr UInt32 kAddTerrain = FourCC("addT"), kRenameTerrain = FourCC("renT"),
                 kColourTerrain = FourCC("colT"), kDeleteTerrain = FourCC("delT"), kUndo = FourCC("undo");
// The spots' buttons laid out as the piece: corners at the corners, edges between, the middle in the middle.
constexpr int kSpotColumn[kTerrainSpots] = {0, 1, 2, 2, 2, 1, 0, 0, 1};
constexpr int kSpotRow[kTerrainSpots] = {0, 0, 0, 1, 2, 2, 2, 1, 1};

std::string Capital(const char* text)
{
    std::string out = text;
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = char(out[0] - 'a' + 'A');
    return out;
}

// A Mac Roman text (a terrain's name) in UTF-8.
std::string Shown(const std::string& macRoman)
{
    return MacRomanToUTF8(macRoman);
}

void SetText(ListHandle list, SInt16 row, const std::string& utf8, bool append)
{
    std::string macRoman;
    if (!UTF8ToMacRoman(utf8, macRoman)) macRoman = utf8;
    if (macRoman.size() > 255) macRoman.resize(255);
    Str255 text;
    text[0] = UInt8(macRoman.size());
    std::memcpy(text + 1, macRoman.data(), macRoman.size());
    if (append)
        AppendListRow(list, text);
    else
        SetListRowText(list, row, text);
}

SInt16 PieceChosen()
{
    return SInt16(GetListSelection(terrainsEDIT.pieces) - 1);
}

UInt8 TerrainChosen()
{
    return UInt8(GetListSelection(terrainsEDIT.terrains));
}

// What a reader hears of the piece chosen: its whole name, then its marks;
// of a marked piece the Terrain tool cannot place, why.
std::string PieceLine(SInt16 piece)
{
    const TerrainsEdit& e = terrainsEDIT;
    std::string line = PieceName(e.set, piece) + ": " + Shown(e.marks.DescribeMarks(UInt16(piece)));
    if (!e.marks.MarksOf(UInt16(piece)).Marked() || !e.level) return line;
    const UInt16 global = e.set->GlobalPiece(UInt16(piece));
    if (global == 0)
        line += ". Numbered 0, it is never placed: mark other pieces.";
    else if (global >= e.level->propTable.Size() || e.level->propTable[global] == 0)
        line += ". Its draw property is 0, so the Terrain tool never places it: give it one in Piece Sets > "
                "Tools > Set Property.";
    return line;
}

// The piece's row in the list: what tells the rows apart first (its number
// and marks), then its own name or its layer.
std::string PieceRow(SInt16 piece)
{
    std::string name = KeptPieceName(terrainsEDIT.set, piece);
    if (name.empty() && piece < SInt16(terrainsEDIT.set->piece.Size()))
        name = LevelLayerName(terrainsEDIT.set->piece[UInt32(piece)].layer);
    std::string row = std::to_string(piece) + ": " + Shown(terrainsEDIT.marks.DescribeMarks(UInt16(piece)));
    return name.empty() ? row : row + " (" + name + ")";
}

// The rectangle of a piece in the drawn pieces.
Rect SheetCell(SInt16 piece)
{
    return PaletteCell(terrainsEDIT.set, piece,
                       Rect{0, 0, SInt16(terrainsEDIT.sheetH), SInt16(terrainsEDIT.sheetW)});
}

// Draws a piece of the set's picture scaled into `to` of an image of
// `width` x `height` pixels; nothing where the picture has none.
void DrawPiece(std::vector<UInt32>& image, SInt32 width, SInt32 height, SInt16 piece, const Rect& to)
{
    const TerrainsEdit& e = terrainsEDIT;
    const Rect from = e.set->PieceRect(piece), pict = e.set->pictRect;
    const SInt32 fromW = from.right - from.left, fromH = from.bottom - from.top;
    const SInt32 toW = to.right - to.left, toH = to.bottom - to.top;
    if (e.pict.empty() || fromW <= 0 || fromH <= 0 || toW <= 0 || toH <= 0) return;
    for (SInt32 y = std::max<SInt32>(to.top, 0); y < std::min<SInt32>(to.bottom, height); ++y)
        for (SInt32 x = std::max<SInt32>(to.left, 0); x < std::min<SInt32>(to.right, width); ++x) {
            const SInt32 sx = from.left - pict.left + (x - to.left) * fromW / toW;
            const SInt32 sy = from.top - pict.top + (y - to.top) * fromH / toH;
            if (sx < 0 || sy < 0 || sx >= e.pictW || sy >= e.pictH) continue;
            image[size_t(y) * size_t(width) + size_t(x)] = e.pict[size_t(sy) * size_t(e.pictW) + size_t(sx)];
        }
}

// The set's pieces as the palette lays them out, at 64 pixels a piece (halved
// and halved again until they fit the room), white where no piece lies.
void DrawArt()
{
    TerrainsEdit& e = terrainsEDIT;
    PieceSet* set = e.set;
    const SInt32 cols = set->PiecesH(), rows = set->PiecesV();
    e.art.clear();
    e.sheetW = e.sheetH = 0;
    const Rect pict = set->pictRect;
    if (PicHandle picture = set->pmap && !EmptyRect(&pict) ? MakePicture(set->pmap, &pict) : nullptr) {
        if (*picture) {
            e.pictW = (*picture)->width;
            e.pictH = (*picture)->height;
            e.pict.assign((*picture)->pixels, (*picture)->pixels + size_t(e.pictW) * size_t(e.pictH));
        }
        KillPicture(picture);
    }
    if (cols <= 0 || rows <= 0) return;
    SInt32 piece = kSheetPiece;
    while (piece > 8 && (cols * piece > kSheetRoomW || rows * piece > kSheetRoomH))
        piece /= 2;
    e.sheetW = cols * piece;
    e.sheetH = rows * piece;
    e.art.assign(size_t(e.sheetW) * size_t(e.sheetH), 0xFFFFFFu);
    for (SInt16 i = 0; i < set->NumPieces(); ++i)
        DrawPiece(e.art, e.sheetW, e.sheetH, i, SheetCell(i));
}

// The chosen piece drawn large with its marks over them, white with none chosen.
void DrawBig(SInt16 piece)
{
    TerrainsEdit& e = terrainsEDIT;
    if (!e.big) return;
    e.bigShown.assign(size_t(kBigSide) * size_t(kBigSide), 0xFFFFFFu);
    const Rect all{0, 0, kBigSide, kBigSide};
    if (piece >= 0) {
        DrawPiece(e.bigShown, kBigSide, kBigSide, piece, all);
        DrawTerrainMarks(e.bigShown.data(), kBigSide, kBigSide, all, e.marks.MarksOf(UInt16(piece)), e.marks);
    }
    SetControlPixels(e.big, e.bigShown.data(), kBigSide, kBigSide, kBigSide * 4);
}

// The pieces with their marks over them, the chosen one framed.
void DrawSheet()
{
    TerrainsEdit& e = terrainsEDIT;
    if (!e.sheet || e.art.empty()) return;
    e.shown = e.art;
    const SInt16 chosen = PieceChosen();
    if (chosen >= 0) {
        const Rect c = SheetCell(chosen);
        for (SInt32 y = c.top; y < c.bottom; ++y)
            for (SInt32 x = c.left; x < c.right; ++x)
                if ((y == c.top || y == c.bottom - 1 || x == c.left || x == c.right - 1) && x >= 0 &&
                    y >= 0 && x < e.sheetW && y < e.sheetH)
                    e.shown[size_t(y) * size_t(e.sheetW) + size_t(x)] = kChosenFrame;
    }
    for (const auto& [piece, marks] : e.marks.marks)
        if (piece < e.set->NumPieces())
            DrawTerrainMarks(e.shown.data(), e.sheetW, e.sheetH, SheetCell(SInt16(piece)), marks, e.marks);
    SetControlPixels(e.sheet, e.shown.data(), e.sheetW, e.sheetH, e.sheetW * 4);
}

// The piece's row, its buttons and the words a reader hears of it.
void ShowPiece()
{
    TerrainsEdit& e = terrainsEDIT;
    const SInt16 piece = PieceChosen();
    const PieceMarks m = e.marks.MarksOf(UInt16(piece < 0 ? 0 : piece));
    for (int s = 0; s < kTerrainSpots; ++s) {
        // The button stands where the spot lies on the piece and shows its
        // value; a reader hears which spot it is first.
        const std::string value = Shown(e.marks.NameOf(m.at[size_t(s)]));
        NQP_SetControlTitle(PlatformControl(e.spot[s]), value.c_str());
        NQP_SetControlAccessibleName(PlatformControl(e.spot[s]),
                                     (Capital(kTerrainSpotNames[s]) + ": " + value).c_str());
        if (piece < 0)
            DisableControl(e.spot[s]);
        else
            EnableControl(e.spot[s]);
    }
    DrawSheet();
    DrawBig(piece);
    if (piece < 0) {
        SetControlText(e.words, PStr("Choose a piece in the list."));
        return;
    }
    SetText(e.pieces, SInt16(piece + 1), PieceRow(piece), false);
    // Whole, though longer than a Mac Roman text holds: a reader hears all of it.
    NQP_SetControlText(PlatformControl(e.words), PieceLine(piece).c_str());
}

void FillTerrains()
{
    TerrainsEdit& e = terrainsEDIT;
    const SInt16 chosen = GetListSelection(e.terrains);
    while (CountListRows(e.terrains) > 0)
        DeleteListRow(e.terrains, CountListRows(e.terrains));
    for (const TerrainKind& k : e.marks.terrains) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%02X%02X%02X", k.red, k.green, k.blue);
        SetText(e.terrains, 0, Shown(k.name) + " (" + colour + ")", true);
    }
    SInt16 rows = CountListRows(e.terrains);
    SelectListRow(e.terrains, chosen > rows ? rows : chosen);
    for (SInt16 r = 1; r <= CountListRows(e.pieces); ++r)
        SetText(e.pieces, r, PieceRow(SInt16(r - 1)), false);
}

void Changing()
{
    terrainsEDIT.undo.push_back(terrainsEDIT.marks);
    terrainsEDIT.undoChosen.push_back(TerrainChosen());
}

// A button or a click that can do nothing: a beep, and under the pieces the
// words that say why and what to do, where a reader hears them (a machine
// without sound hears no beep). The piece's line comes back with the next
// piece chosen or mark made.
void Refuse(const std::string& words)
{
    Beep();
    NQP_SetControlText(PlatformControl(terrainsEDIT.words), words.c_str());
}

// Why a terrain to `verb` is wanted and there is none chosen: none made yet,
// or none chosen in the list.
void RefuseNoTerrain(const char* verb)
{
    if (terrainsEDIT.marks.terrains.empty())
        Refuse(std::string("There is no terrain to ") + verb +
               " yet: type a name under Name and press Add to make one.");
    else
        Refuse(std::string("No terrain is chosen to ") + verb + ": choose one in the Terrains list first.");
}

// Why the name typed cannot be the terrain's, each reason its own sentence.
std::string TerrainNameRefusal(const TerrainNameCheck& check, const std::string& typed)
{
    // The name as typed, isolated so that a right-to-left name keeps the sentence's order.
    const std::string name = "\"\xE2\x81\xA8" + typed + "\xE2\x81\xA9\"";
    switch (check.why) {
    case TerrainNameFault::kEmpty:
        return "The Name field is empty, and a terrain needs a name.";
    case TerrainNameFault::kUnstorable:
        return "The terrain name " + name + " cannot be used: the marks file cannot store the character \"" +
               check.character + "\".";
    case TerrainNameFault::kTooLong:
        return "The terrain name " + name + " is " + std::to_string(check.length) +
               " characters long, and a terrain's name holds at most " + std::to_string(kMaxTerrainName) +
               ".";
    case TerrainNameFault::kInUse:
        return "The set already has a terrain named " + name + ".";
    case TerrainNameFault::kNone:
        break;
    }
    return {};
}

std::string TerrainNameWayOut(const TerrainNameCheck& check)
{
    switch (check.why) {
    case TerrainNameFault::kEmpty:
        return "Type the terrain's name in the Name field, then choose Add or Rename.";
    case TerrainNameFault::kUnstorable:
        return "Type the name with other characters: letters, digits and signs other than < and >.";
    case TerrainNameFault::kTooLong:
        return "Type a shorter name.";
    case TerrainNameFault::kInUse:
        return "Type another name, or choose terrain " + std::to_string(check.inUse) +
               " in the list to rename or recolour it.";
    case TerrainNameFault::kNone:
        break;
    }
    return {};
}

// The name typed in the window (`renaming`: the terrain renamed, -1 for a
// new one): false, after saying why, for a name that cannot be one.
bool TypedName(std::string* name, int renaming)
{
    const std::string typed = NQP_ControlText(PlatformControl(terrainsEDIT.name));
    const TerrainNameCheck check = CheckTerrainName(typed, terrainsEDIT.marks, renaming);
    if (check.why != TerrainNameFault::kNone) {
        Beep();
        AlertDialogUTF8(TerrainNameRefusal(check, typed), TerrainNameWayOut(check), "OK");
        SetKeyboardFocus(terrainsEDIT.window, terrainsEDIT.name);
        SelectControlText(terrainsEDIT.name, 0, 32767);
        return false;
    }
    *name = check.macRoman;
    return true;
}

// The colour typed in the window, #RRGGBB: false, after saying why, for another text.
bool TypedColour(TerrainKind* k)
{
    const std::string typed = NQP_ControlText(PlatformControl(terrainsEDIT.colour));
    unsigned r = 0, g = 0, b = 0;
    char extra = 0;
    if (typed.size() != 7 || std::sscanf(typed.c_str(), "#%2x%2x%2x%c", &r, &g, &b, &extra) != 3) {
        AlertDialog("Type the colour in the Colour field as #RRGGBB, each pair two hexadecimal digits.", "",
                    "OK");
        return false;
    }
    k->red = UInt8(r);
    k->green = UInt8(g);
    k->blue = UInt8(b);
    return true;
}

// A click on a corner, an edge or the middle of a drawn piece (in the sheet
// or the chosen one drawn large) chooses the piece and gives the spot the
// terrain chosen in the list; a click on a spot that holds it already, or
// with Shift, Ctrl, Alt or Meta held, clears it ("does not matter").
void ClickPiece(bool large)
{
    TerrainsEdit& e = terrainsEDIT;
    const DialogHit hit = CurrentDialogHit();
    const Rect& well = large ? e.bigRect : e.sheetRect;
    const SInt16 h = SInt16(hit.where.h - well.left - kSheetMargin);
    const SInt16 v = SInt16(hit.where.v - well.top - kSheetMargin);
    SInt16 piece = -1;
    TerrainSpot spot = kTerrainSpots;
    if (large) {
        piece = PieceChosen();
        if (piece >= 0) spot = TerrainSpotAt(Rect{0, 0, kBigSide, kBigSide}, h, v);
    } else {
        for (SInt16 i = 0; i < e.set->NumPieces() && spot == kTerrainSpots; ++i) {
            spot = TerrainSpotAt(SheetCell(i), h, v);
            piece = i;
        }
    }
    if (spot == kTerrainSpots) return; // between pieces, or past the set
    SelectListRow(e.pieces, SInt16(piece + 1));
    const bool clears = hit.modifiers & (shiftKey | optionKey | controlKey | cmdKey);
    const UInt8 terrain = TerrainChosen();
    PieceMarks m = e.marks.MarksOf(UInt16(piece));
    UInt8& mark = m.at[spot];
    if (!clears && (terrain < 1 || terrain > e.marks.terrains.size())) {
        // Nothing to mark with: the piece is chosen, and the words say why nothing changed.
        ShowPiece();
        RefuseNoTerrain("mark it with");
        return;
    }
    const UInt8 now = clears || mark == terrain ? kTerrainAny : terrain;
    if (now != mark) {
        Changing();
        mark = now;
        e.marks.SetMarks(UInt16(piece), m);
    }
    ShowPiece();
}

void TerrainsHandler(WindowRef, UInt32 command, ControlPartCode)
{
    TerrainsEdit& e = terrainsEDIT;
    const UInt8 terrain = TerrainChosen();
    if (command == kPiecesList) {
        ShowPiece();
        return;
    }
    if (command == kSheet || command == kBigPiece) {
        ClickPiece(command == kBigPiece);
        return;
    }
    for (int s = 0; s < kTerrainSpots; ++s)
        if (command == FourCC("spt0") + UInt32(s)) {
            const SInt16 piece = PieceChosen();
            if (piece < 0) return;
            Changing();
            PieceMarks m = e.marks.MarksOf(UInt16(piece));
            UInt8& v = m.at[size_t(s)];
            // any, empty, each terrain in turn, any again.
            v = v == kTerrainAny ? kTerrainEmpty : v >= e.marks.terrains.size() ? kTerrainAny : UInt8(v + 1);
            e.marks.SetMarks(UInt16(piece), m);
            ShowPiece();
            return;
        }
    if (command == kAddTerrain) {
        if (e.marks.terrains.size() >= kMaxTerrains) {
            Refuse("A piece set holds no more than " + std::to_string(kMaxTerrains) +
                   " terrains: delete one to add another.");
            return;
        }
        TerrainKind k{"", 128, 128, 128};
        if (!TypedName(&k.name, -1)) return;
        if (!NQP_ControlText(PlatformControl(e.colour)).empty() && !TypedColour(&k)) return;
        Changing();
        e.marks.terrains.push_back(k);
        FillTerrains();
        SelectListRow(e.terrains, SInt16(e.marks.terrains.size()));
        ShowPiece();
    } else if (command == kRenameTerrain || command == kColourTerrain || command == kDeleteTerrain) {
        if (terrain < 1 || terrain > e.marks.terrains.size()) {
            RefuseNoTerrain(command == kRenameTerrain   ? "rename"
                            : command == kColourTerrain ? "colour"
                                                        : "delete");
            return;
        }
        TerrainKind k = e.marks.terrains[terrain - 1u];
        if (command == kRenameTerrain && !TypedName(&k.name, terrain - 1)) return;
        if (command == kColourTerrain && !TypedColour(&k)) return;
        Changing();
        if (command == kDeleteTerrain)
            e.marks.DeleteTerrain(terrain);
        else
            e.marks.terrains[terrain - 1u] = k;
        FillTerrains();
        ShowPiece();
    } else if (command == kUndo) {
        if (e.undo.empty()) {
            Refuse("There is no change to undo: the terrains and marks are as the window opened them.");
            return;
        }
        e.marks = e.undo.back();
        e.undo.pop_back();
        FillTerrains();
        // The terrain chosen comes back with the step: a terrain deleted and
        // brought back is chosen again, and clicks mark with it.
        const UInt8 chosen = e.undoChosen.back();
        e.undoChosen.pop_back();
        if (chosen >= 1 && chosen <= e.marks.terrains.size()) SelectListRow(e.terrains, chosen);
        ShowPiece();
    }
}

ControlRef Button(WindowRef w, SInt16 left, SInt16 top, SInt16 width, const char* title, UInt32 command)
{
    Rect r{top, left, SInt16(top + 20), SInt16(left + width)};
    ControlRef c = NewDialogControl(w, &r, 32, PStr(title), 0, 0, 0);
    SetControlCommandID(c, command);
    return c;
}

} // namespace

bool TerrainsWindow(LevelEditor* editor)
{
    PieceSet* set = editor ? CurrentSetOf(*editor) : nullptr;
    if (!set) {
        Beep();
        return false;
    }
    const std::string folder = SetFolderOf(*editor, set);
    TerrainSet* held = TerrainsOf(set, folder);
    TerrainsEdit& e = terrainsEDIT;
    e = TerrainsEdit{};
    e.set = set;
    e.level = editor->level;
    e.marks = *held;

    // The drawn pieces on the left, the list, the spots' buttons and the terrains on the right.
    constexpr SInt16 kRight = 16 + kSheetRoomW + 2 * kSheetMargin + 16;
    const SInt16 width = SInt16(kRight + 360 + 16), height = 600;
    Rect bounds = DlogPosition(width, height, 0);
    const std::string title = "Terrains of \"" +
                              Shown(std::string(reinterpret_cast<const char*>(set->name) + 1, set->name[0])) +
                              "\"";
    std::string macTitle;
    if (!UTF8ToMacRoman(title, macTitle)) macTitle = "Terrains";
    WindowRef w = NewStandardDialog(&bounds, PStr(macTitle.substr(0, 255).c_str()), 0);
    if (!w) return false;
    e.window = w;
    NQP_SetDialogName(PlatformWindow(w), "Terrains");
    const Rect local{0, 0, height, width};

    Rect sheetLabel{12, 16, 28, SInt16(kRight - 16)};
    NewDialogControl(
        w, &sheetLabel, 288,
        PStr("Click a corner, an edge or the middle of a piece to mark it with the terrain chosen."), 0, 0,
        0);
    DrawArt();
    e.sheetRect = Rect{32, 16, SInt16(32 + std::max<SInt32>(e.sheetH, 32) + 2 * kSheetMargin),
                       SInt16(16 + std::max<SInt32>(e.sheetW, 32) + 2 * kSheetMargin)};
    e.sheet = NewDialogControl(w, &e.sheetRect, 176, nullptr, 0, 0, 0);
    SetControlCommandID(e.sheet, kSheet);
    NQP_SetControlAccessibleName(PlatformControl(e.sheet), "The set's pieces with their marks");

    Rect label{12, kRight, 28, SInt16(kRight + 360)};
    NewDialogControl(w, &label, 288, PStr("Pieces"), 0, 0, 0);
    e.pieces = NewListBox(w, Rect{32, kRight, 152, SInt16(kRight + 360)}, kPiecesList);
    for (SInt16 i = 0; i < set->NumPieces(); ++i)
        SetText(e.pieces, 0, PieceRow(i), true);

    // The chosen piece drawn large, and beside it its nine places' buttons
    // laid out as the piece, each level with its third.
    constexpr SInt16 kBigTop = 160;
    e.bigRect = Rect{kBigTop, kRight, SInt16(kBigTop + kBigSide + 2 * kSheetMargin),
                     SInt16(kRight + kBigSide + 2 * kSheetMargin)};
    e.big = NewDialogControl(w, &e.bigRect, 176, nullptr, 0, 0, 0);
    SetControlCommandID(e.big, kBigPiece);
    NQP_SetControlAccessibleName(PlatformControl(e.big), "The chosen piece with its marks");
    const SInt16 spotsLeft = SInt16(e.bigRect.right + 8),
                 spotWidth = SInt16((kRight + 360 - spotsLeft - 8) / 3);
    for (int s = 0; s < kTerrainSpots; ++s) {
        e.spot[s] = Button(w, SInt16(spotsLeft + kSpotColumn[s] * (spotWidth + 4)),
                           SInt16(kBigTop + kSheetMargin + kSpotRow[s] * kBigThird + (kBigThird - 20) / 2),
                           spotWidth, "", FourCC("spt0") + UInt32(s));
        NQP_SetControlTextElided(PlatformControl(e.spot[s]), true);
    }
    Rect wordsRect{SInt16(e.bigRect.bottom + 8), kRight, SInt16(e.bigRect.bottom + 60), SInt16(width - 16)};
    e.words = NewDialogControl(w, &wordsRect, 288, PStr(""), 0, 0, 0);
    SetControlCommandID(e.words, FourCC("word"));

    const SInt16 buttons = SInt16(kRight + 186), top = SInt16(wordsRect.bottom + 8);
    Rect terrainsLabel{top, kRight, SInt16(top + 16), SInt16(width - 16)};
    NewDialogControl(w, &terrainsLabel, 288, PStr("Terrains"), 0, 0, 0);
    e.terrains =
        NewListBox(w, Rect{SInt16(top + 20), kRight, SInt16(top + 116), SInt16(kRight + 180)}, kTerrainsList);
    Button(w, buttons, SInt16(top + 20), 108, "Add", kAddTerrain);
    Button(w, buttons, SInt16(top + 44), 108, "Rename", kRenameTerrain);
    Button(w, buttons, SInt16(top + 68), 108, "Colour", kColourTerrain);
    Button(w, buttons, SInt16(top + 92), 108, "Delete", kDeleteTerrain);
    Rect nameLabel{SInt16(top + 126), kRight, SInt16(top + 142), SInt16(kRight + 50)};
    NewDialogControl(w, &nameLabel, 288, PStr("Name"), 0, 0, 0);
    Rect nameRect{SInt16(top + 126), SInt16(kRight + 54), SInt16(top + 142), SInt16(kRight + 180)};
    e.name = NewDialogControl(w, &nameRect, 272, PStr(""), 0, 0, 0);
    SetControlCommandID(e.name, FourCC("tnam"));
    // Add and Rename take the two fields and refuse what they cannot store;
    // Save stores the marks alone, whatever is left typed there.
    NQP_SetFieldKeptByButtons(PlatformControl(e.name), true);
    Rect colourLabel{SInt16(top + 150), kRight, SInt16(top + 166), SInt16(kRight + 50)};
    NewDialogControl(w, &colourLabel, 288, PStr("Colour"), 0, 0, 0);
    Rect colourRect{SInt16(top + 150), SInt16(kRight + 54), SInt16(top + 166), SInt16(kRight + 140)};
    e.colour = NewDialogControl(w, &colourRect, 272, PStr(""), 0, 0, 0);
    SetControlCommandID(e.colour, FourCC("tcol"));
    NQP_SetFieldKeptByButtons(PlatformControl(e.colour), true);
    Button(w, buttons, SInt16(top + 124), 108, "Undo", kUndo);

    Rect saveRect = ButtonPosition_Dlog(&local, 0);
    ControlRef save = NewDialogControl(w, &saveRect, 368, PStr("Save"), 0, 0, 1);
    SetControlCommandID(save, FourCC("ok  "));
    SetDefaultControl(save, 1);
    Rect cancelRect = ButtonPosition_Dlog(&local, 1);
    SetCancelControl(NewDialogControl(w, &cancelRect, 368, PStr("Cancel"), 0, 0, 1), 1);

    FillTerrains();
    const UInt8 chosen = terrainCHOSEN <= e.marks.terrains.size() ? terrainCHOSEN : UInt8(1);
    if (!e.marks.terrains.empty()) SelectListRow(e.terrains, chosen);
    SelectListRow(e.pieces, 1);
    ShowPiece();

    DialogHandler handler;
    handler.customProc = TerrainsHandler;
    InstallCustomDialogHandler(&handler, w);
    OSType result = 0;
    bool saved = false;
    for (;;) {
        dlogPARAMS.bevelEndsDialog = 0;
        result = RunStandardDialog(w, editor->window, 0);
        if (result != FourCC("ok  ") && !(e.marks == *held)) {
            // Closed with changes not saved (Cancel, Escape, the close box): an
            // hour of marking is not thrown away without a word. Cancel goes back
            // to the window as it was.
            ParamText_(set->name, PStr(""), PStr(""), PStr(""));
            dlogPARAMS.parentWindow = w;
            const OSType answer = ConfirmDontDialog(
                PStr("Save changes to the terrains of the piece set \"^0\"?"), PStr("Save"), 1, 1, 1);
            if (answer == FourCC("ok  ")) result = answer;
            if (answer != FourCC("ok  ") && answer != FourCC("dont")) continue;
        }
        if (result != FourCC("ok  ")) break;
        const TerrainSet before = *held;
        *held = e.marks;
        bool declined = false;
        saved = SaveSetTerrains(set, folder, &declined);
        if (!declined) break;
        // Another program changed the marks file and the designer kept its
        // version: the marks held are what was read, and the window stays
        // open with its changes, to be saved over that file or left.
        *held = before;
        ParamText_(set->name, PStr(""), PStr(""), PStr(""));
        dlogPARAMS.parentWindow = w;
        AlertDialog(
            "The terrain marks of the piece set \"^0\" were not saved: the file on disk is the one "
            "another program wrote, as you chose.",
            "Your changes are still in the Terrains window: Save again to replace that file with them, "
            "or Cancel to leave them.",
            "OK");
    }
    handler.Dispose();
    if (result == FourCC("ok  ") && TerrainChosen() > 0) terrainCHOSEN = TerrainChosen();
    DisposeWindow(w);
    e = TerrainsEdit{};
    return saved;
}
