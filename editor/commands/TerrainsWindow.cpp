#include "TerrainsWindow.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelTerrain.h"
#include "LevelView.h"
#include "NQ_Dialogs.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_ProgramUtils.h"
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
    TerrainSet marks;
    std::vector<TerrainSet> undo;
    ListHandle pieces = nullptr, terrains = nullptr;
    ControlRef spot[kTerrainSpots] = {};
    ControlRef words = nullptr;
    ControlRef name = nullptr, colour = nullptr; // what Add, Rename and Colour take
};
TerrainsEdit terrainsEDIT;

constexpr UInt32 kPiecesList = FourCC("pcs "), kTerrainsList = FourCC("trns");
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

std::string PieceLine(SInt16 piece)
{
    return PieceName(terrainsEDIT.set, piece) + ": " + Shown(terrainsEDIT.marks.DescribeMarks(UInt16(piece)));
}

// The piece's row, its buttons and the words a reader hears of it.
void ShowPiece()
{
    TerrainsEdit& e = terrainsEDIT;
    const SInt16 piece = PieceChosen();
    const PieceMarks m = e.marks.MarksOf(UInt16(piece < 0 ? 0 : piece));
    for (int s = 0; s < kTerrainSpots; ++s) {
        const std::string title =
            Capital(kTerrainSpotNames[s]) + ": " + Shown(e.marks.NameOf(m.at[size_t(s)]));
        NQP_SetControlTitle(PlatformControl(e.spot[s]), title.c_str());
        if (piece < 0)
            DisableControl(e.spot[s]);
        else
            EnableControl(e.spot[s]);
    }
    if (piece < 0) {
        SetControlText(e.words, PStr("Choose a piece in the list."));
        return;
    }
    SetText(e.pieces, SInt16(piece + 1), PieceLine(piece), false);
    const std::string words = PieceLine(piece);
    std::string macRoman;
    if (!UTF8ToMacRoman(words, macRoman)) macRoman = words;
    SetControlText(e.words, PStr(macRoman.substr(0, 255).c_str()));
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
        SetText(e.pieces, r, PieceLine(SInt16(r - 1)), false);
}

void Changing()
{
    terrainsEDIT.undo.push_back(terrainsEDIT.marks);
}

// The name typed in the window (`renaming`: the terrain renamed, -1 for a
// new one): false, after saying why, for a name that cannot be one.
bool TypedName(std::string* name, int renaming)
{
    const std::string typed = NQP_ControlText(PlatformControl(terrainsEDIT.name));
    std::string macRoman;
    if (!UTF8ToMacRoman(typed, macRoman) || macRoman.empty() || macRoman.size() > 31 ||
        !IsPlistStorable(macRoman.c_str())) {
        AlertDialog(
            "Type the terrain's name in the Name field: 1 to 31 characters, without < > or line breaks.", "",
            "OK");
        return false;
    }
    for (size_t i = 0; i < terrainsEDIT.marks.terrains.size(); ++i)
        if (terrainsEDIT.marks.terrains[i].name == macRoman && int(i) != renaming) {
            AlertDialog("The set already has a terrain of that name.", "", "OK");
            return false;
        }
    *name = macRoman;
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

void TerrainsHandler(WindowRef, UInt32 command, ControlPartCode)
{
    TerrainsEdit& e = terrainsEDIT;
    const UInt8 terrain = TerrainChosen();
    if (command == kPiecesList) {
        ShowPiece();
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
            Beep();
            return;
        }
        TerrainKind k{"", 128, 128, 128};
        if (!TypedName(&k.name, -1)) return;
        if (!NQP_ControlText(PlatformControl(e.colour)).empty() && !TypedColour(&k)) return;
        Changing();
        e.marks.terrains.push_back(k);
        FillTerrains();
        SelectListRow(e.terrains, SInt16(e.marks.terrains.size()));
    } else if (command == kRenameTerrain || command == kColourTerrain || command == kDeleteTerrain) {
        if (terrain < 1 || terrain > e.marks.terrains.size()) {
            Beep();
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
            Beep();
            return;
        }
        e.marks = e.undo.back();
        e.undo.pop_back();
        FillTerrains();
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

ListHandle List(WindowRef w, SInt16 left, SInt16 top, SInt16 width, SInt16 height, UInt32 command)
{
    Rect r{top, left, SInt16(top + height), SInt16(left + width)};
    ControlRef box = NewDialogControl(w, &r, 352, PStr(""), 0, 0, 0);
    if (!box) return nullptr;
    SetControlCommandID(box, command);
    ListHandle list = nullptr;
    GetListBoxListHandle(box, &list);
    return list;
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
    e.marks = *held;

    const SInt16 width = 640, height = 420;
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

    Rect label{12, 16, 28, 300};
    NewDialogControl(w, &label, 288, PStr("Pieces"), 0, 0, 0);
    e.pieces = List(w, 16, 32, 300, 300, kPiecesList);
    for (SInt16 i = 0; i < set->NumPieces(); ++i)
        SetText(e.pieces, 0, PieceLine(i), true);

    // The piece's nine places, laid out as the piece.
    for (int s = 0; s < kTerrainSpots; ++s)
        e.spot[s] = Button(w, SInt16(330 + kSpotColumn[s] * 100), SInt16(32 + kSpotRow[s] * 26), 96, "",
                           FourCC("spt0") + UInt32(s));
    Rect wordsRect{112, 330, 176, SInt16(width - 16)};
    e.words = NewDialogControl(w, &wordsRect, 288, PStr(""), 0, 0, 0);
    SetControlCommandID(e.words, FourCC("word"));

    Rect terrainsLabel{184, 330, 200, SInt16(width - 16)};
    NewDialogControl(w, &terrainsLabel, 288, PStr("Terrains"), 0, 0, 0);
    e.terrains = List(w, 330, 204, 180, 96, kTerrainsList);
    Button(w, 516, 204, 108, "Add", kAddTerrain);
    Button(w, 516, 228, 108, "Rename", kRenameTerrain);
    Button(w, 516, 252, 108, "Colour", kColourTerrain);
    Button(w, 516, 276, 108, "Delete", kDeleteTerrain);
    Rect nameLabel{310, 330, 326, 380};
    NewDialogControl(w, &nameLabel, 288, PStr("Name"), 0, 0, 0);
    Rect nameRect{310, 384, 326, 510};
    e.name = NewDialogControl(w, &nameRect, 272, PStr(""), 0, 0, 0);
    SetControlCommandID(e.name, FourCC("tnam"));
    Rect colourLabel{334, 330, 350, 380};
    NewDialogControl(w, &colourLabel, 288, PStr("Colour"), 0, 0, 0);
    Rect colourRect{334, 384, 350, 470};
    e.colour = NewDialogControl(w, &colourRect, 272, PStr(""), 0, 0, 0);
    SetControlCommandID(e.colour, FourCC("tcol"));
    Button(w, 516, 308, 108, "Undo", kUndo);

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
    dlogPARAMS.bevelEndsDialog = 0;
    const OSType result = RunStandardDialog(w, editor->window, 0);
    handler.Dispose();
    bool saved = false;
    if (result == FourCC("ok  ")) {
        *held = e.marks;
        saved = SaveSetTerrains(set, folder);
        if (TerrainChosen() > 0) terrainCHOSEN = TerrainChosen();
    }
    DisposeWindow(w);
    e = TerrainsEdit{};
    return saved;
}
