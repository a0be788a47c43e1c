/*
 * Builds the grids of piece-set slots and shows one of them in a modal window. InitPieceSetsLayout
 * loads each set of a levels file just long enough to read its base piece, and writes its name
 * into the slot with that base. PieceSetsLayoutWindow needs a grid built this way; it adds the
 * thumbnails itself and destroys them on closing. The mouse handling finds the window and its grid
 * through layoutSTATE, which is filled only while the window exists.
 */
#include "PieceSetsLayout.h"

#include "FileOptions.h"
#include "Globals.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_ImageBuffer.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Window.h"

#include <vector>

Array<PsetGridEntry> psetGRID[2];
Array<ConversionTable> conversTABLE;

namespace {

constexpr UInt32 kConversionTables = 100;
constexpr UInt32 kLookupEntries = 65536;

// The "Piece Sets" folder of the levels file a grid is built from; empty when
// the custom grid has no open levels file.
std::string GridPieceSetsFolder(UInt8 custom)
{
    const std::string& file = custom ? levelsFILE : mainLevelsFILE;
    return file.empty() ? std::string() : file + "/Piece Sets";
}

} // namespace

// Slot 13 of the built-in grid is column 1 of row 1, so 20 + 3840 = 3860. Slot 95 of the custom
// grid gives 11 * 20 + 7 * 3840 + 30720 = 57820, which fits UInt16 but not SInt16.
UInt16 PsetSlotBase(UInt8 custom, SInt16 slot)
{
    const UInt32 base = UInt32(slot % kPsetGridColumns) * kPsetColumnStep +
                        UInt32(slot / kPsetGridColumns) * kPsetRowStep + (custom ? kCustomPsetBase : 0);
    return UInt16(base);
}

ConversionTable::ConversionTable() : lookup(0, "lookup"), value(0)
{
    name[0] = 0;
}

// The size tells whether the table was made already, so later calls return it with the mappings it
// holds and don't reset them.
Array<unsigned short>& ConversionTable::Lookup()
{
    if (lookup.Size() != kLookupEntries) {
        lookup.ManualInit(kLookupEntries);
        lookup.SetName("lookup", -1);
        for (UInt32 i = 0; i < kLookupEntries; i++)
            lookup[i] = 0xFFFF;
    }
    return lookup;
}

void InitPieceSetsLayout(UInt8 custom)
{
    // The flag is also the index into psetGRID, which has two entries, so any nonzero value has to
    // become 1.
    custom = custom ? 1 : 0;

    // 1. The renumbering tables, made anew.
    conversTABLE.ManualInit(kConversionTables);
    conversTABLE.SetName("conversTABLE", -1);

    // 2. A scratch level that only tells the loader where to look. Its folders
    // are set as they are: a grid build creates no folder and reports none missing.
    Level scratch;
    scratch.loadGraphics = 0;
    scratch.loadHidden = 1;
    if (!mainLevelsFILE.empty()) scratch.basePieceSetsFolder = mainLevelsFILE + "/Piece Sets";
    if (!levelsFILE.empty()) scratch.customPieceSetsFolder = levelsFILE + "/Piece Sets";

    // 3. The set names of the grid's levels file, in directory order.
    Array<std::string> names(0, "names");
    const std::string folder = GridPieceSetsFolder(custom);
    // Without a levels file, or when the folder can't be counted, the list is left empty. The grid
    // is still built, with all its slots free.
    if (folder.empty() || CountFilesInDirectory(folder, "plist", &names, 0) < 0) names.Dispose();

    // 4. 96 free slots at their fixed bases.
    Array<PsetGridEntry>& grid = psetGRID[custom];
    grid.ManualInit(kPsetGridSlots);
    grid.SetName("psetGRID[customSets]", -1);
    for (SInt16 s = 0; s < kPsetGridSlots; s++) {
        // No old thumbnail is lost here: the layout window destroys its own when it closes.
        grid[UInt32(s)].thumbnail = nullptr;
        grid[UInt32(s)].basePiece = PsetSlotBase(custom, s);
        ClearString(grid[UInt32(s)].name);
    }

    // 5. Each set claims the slot whose base it carries.
    for (UInt32 n = 0; n < names.Size(); n++) {
        if (names[n].size() > 31) continue; // no set can carry such a name
        Str31 setName;
        CopyCString(names[n].c_str(), setName);
        auto* set = new PieceSet;
        // Has to be in place before Load, which needs the password to read the set.
        CopyString(filePREFS.cryptKey, set->cryptKey);
        const SInt16 loaded = set->Load(setName, nullptr, &scratch, 1);
        // A set that did not load has no base of its own to claim.
        if (loaded == 0) {
            const UInt16 base = set->basePiece;
            for (UInt32 s = 0; s < grid.Size(); s++) {
                PsetGridEntry& slot = grid[s];
                // No two slots of a grid share a base, so at most one matches. A set whose base
                // belongs to no slot is left out without an alert.
                if (slot.basePiece != base) continue;
                if (EmptyString(slot.name)) {
                    CopyString(set->name, slot.name);
                } else {
                    ParamText_(slot.name, set->name, nullptr, nullptr);
                    AlertDialog("Piece set \"^0\" and piece set \"^1\" have conflicting base pieces.", "",
                                "OK");
                }
            }
        }
        // Done for sets that failed to load as well. The grid keeps only a copy of the name, so
        // nothing refers to the set afterwards.
        set->Dispose(&scratch);
        set->Release();
    }
    // 6. The scratch level and the list go with this call.
}

// ---- the layout window ---------------------------------------------------------------

namespace {

// Lets the event handlers reach the open window. It is reset when the window closes, and a null
// window makes PieceSetsFilter ignore events. The 0xFFFF in chosenBase means no choice; the
// largest slot base is 57820, so the two can't be confused.
struct LayoutWindowState
{
    WindowRef window = nullptr;
    UInt8 custom = 0;
    ControlRef nameLine = nullptr;
    UInt16 chosenBase = 0xFFFF;
};
LayoutWindowState layoutSTATE;

constexpr OSType kNameLineCommand = 0x6E616D65; // 'name'

// The slot under a window-local point, -1 outside the thumbnails.
SInt16 SlotAt(Point where)
{
    const SInt16 h = SInt16(where.h - kLayoutLeft), v = SInt16(where.v - kLayoutTop);
    // Negative offsets are refused before the division, which would round -5 / 40 to 0 and count a
    // point left of the grid as column 0. A point at h = 100, v = 50 is 84 and 34 into the grid:
    // row 1, column 2, slot 14.
    if (h < 0 || v < 0 || h >= kPsetGridColumns * kThumbWidth || v >= kPsetGridRows * kThumbHeight) return -1;
    return SInt16((v / kThumbHeight) * kPsetGridColumns + h / kThumbWidth);
}

// The set's picture scaled into a new 40 x 30 thumbnail; false when it cannot be read.
bool MakeThumbnail(PsetGridEntry& entry, const std::string& folder)
{
    std::string fileName(static_cast<const char*>(Str(entry.name)));
    fileName += ".png";
    std::string path;
    if (!JoinPathName(folder, fileName.c_str(), &path)) return false;
    int w = 0, h = 0;
    UInt8* rgba = LoadPNG(path.c_str(), &w, &h, 0, nullptr, nullptr);
    if (!rgba || w <= 0 || h <= 0) {
        // The pixels belong to this function once loaded, so they are freed on both paths;
        // delete[] accepts null.
        delete[] rgba;
        return false;
    }
    std::vector<UInt8> small(size_t(kThumbWidth) * kThumbHeight * 4);
    ScaleImage(rgba, w, w, h, small.data(), kThumbWidth, kThumbWidth, kThumbHeight, true, 0);
    delete[] rgba;
    // An entry may still hold a thumbnail, which would leak if it were simply replaced.
    if (entry.thumbnail) DestroyPixMap(&entry.thumbnail);
    if (CreatePixMap(32, &entry.thumbnail, Rect{0, 0, kThumbHeight, kThumbWidth}, 0, 0, 1) != noErr ||
        !entry.thumbnail)
        return false;
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(entry.thumbnail));
    // A row of the pixel map can be longer than its 40 * 4 = 160 bytes of pixels, so rows are
    // stepped by this value and not by the width.
    const SInt32 rowBytes = GetPixRowBytes(entry.thumbnail);
    for (int y = 0; y < kThumbHeight; y++)
        for (int x = 0; x < kThumbWidth; x++) {
            const UInt8* p = &small[(size_t(y) * kThumbWidth + size_t(x)) * 4];
            // Packs the bytes as 0x00RRGGBB and drops the alpha: 255, 128, 0 becomes 0x00FF8000.
            reinterpret_cast<UInt32*>(base + y * rowBytes)[x] =
                (UInt32(p[0]) << 16) | (UInt32(p[1]) << 8) | p[2];
        }
    return true;
}

} // namespace

UInt16 HandleWindowClick_Psets(WindowRef, Point where)
{
    const SInt16 slot = SlotAt(where);
    if (slot < 0) return 0xFFFF;
    const SInt16 row = SInt16(slot / kPsetGridColumns), column = SInt16(slot % kPsetGridColumns);
    const UInt16 base = UInt16(row * kPsetRowStep + column * kPsetColumnStep);
    layoutSTATE.chosenBase = base;
    UpdatePieceSet(layoutSTATE.custom, base);
    return base;
}

OSStatus PieceSetsFilter(NQPTarget*, const NQPEvent* event, void*)
{
    if (!event || event->eventClass != kNQPClassMouse || !layoutSTATE.window) return eventNotHandledErr;
    // A Point holds v before h.
    const Point where{event->local.v, event->local.h};
    if (event->kind == kNQPMouseDown) {
        // A press off the thumbnails is passed on, so that the buttons still get their clicks. One
        // on a thumbnail is consumed by the noErr below.
        if (SlotAt(where) < 0) return eventNotHandledErr;
        HandleWindowClick_Psets(layoutSTATE.window, where);
        return noErr;
    }
    if (event->kind == kNQPMouseMoved && layoutSTATE.nameLine) {
        const SInt16 slot = SlotAt(where);
        const Array<PsetGridEntry>& grid = psetGRID[layoutSTATE.custom];
        Str255 text;
        // The text starts empty, so moving off the thumbnails or onto a free slot clears the name
        // line.
        text[0] = 0;
        if (slot >= 0 && UInt32(slot) < grid.Size()) CopyString(grid[UInt32(slot)].name, text);
        SetControlText(layoutSTATE.nameLine, text);
    }
    return eventNotHandledErr;
}

void PieceSetsLayoutDialogHandler(WindowRef, UInt32 command, ControlPartCode)
{
    if (command == FourCC("ok  ")) CheckAllLevels();
}

void UpdatePieceSet(UInt8, UInt16) {}

void CheckAllLevels() {}

OSType PieceSetsLayoutWindow(UInt8 custom)
{
    custom = custom ? 1 : 0;
    Array<PsetGridEntry>& grid = psetGRID[custom];
    // An unbuilt grid is recognised by its size, since InitPieceSetsLayout always gives it 96
    // entries.
    if (grid.Size() != kPsetGridSlots) {
        Str31 number;
        NQ_NumToString(custom, number);
        ParamText_(number, nullptr, nullptr, nullptr);
        AlertDialog("The piece set grid [^0] has not been initialized.", "", "OK");
        return FourCC("not!");
    }
    // Comes to 2 * 16 + 12 * 40 = 512 pixels across. The thumbnails end at 16 + 8 * 30 = 256, and
    // the window adds 72 below for the name line and the buttons.
    const SInt16 width = SInt16(kLayoutLeft * 2 + kPsetGridColumns * kThumbWidth);
    const SInt16 gridBottom = SInt16(kLayoutTop + kPsetGridRows * kThumbHeight);
    Rect bounds = {0, 0, SInt16(gridBottom + 72), width};
    WindowRef window = NewStandardDialog(
        &bounds, PStr(custom ? "Piece Sets Layout (Custom)" : "Piece Sets Layout (Built-In)"), 0);
    if (!window) return FourCC("not!");

    const std::string folder = GridPieceSetsFolder(custom);
    for (SInt16 s = 0; s < kPsetGridSlots; s++) {
        PsetGridEntry& entry = grid[UInt32(s)];
        if (EmptyString(entry.name)) continue;
        if (!MakeThumbnail(entry, folder)) {
            ParamText_(entry.name, nullptr, nullptr, nullptr);
            AlertDialog("Unable to load the piece set image \"^0.\"", "", "OK");
            // A picture that can't be read costs only its own thumbnail; the slot stays blank and
            // the rest are still shown.
            continue;
        }
        // The reverse of SlotAt: slot 14 is row 1, column 2, so its top is 16 + 30 = 46 and its
        // left 16 + 2 * 40 = 96.
        Rect r = {SInt16(kLayoutTop + (s / kPsetGridColumns) * kThumbHeight),
                  SInt16(kLayoutLeft + (s % kPsetGridColumns) * kThumbWidth), 0, 0};
        r.bottom = SInt16(r.top + kThumbHeight);
        r.right = SInt16(r.left + kThumbWidth);
        ControlRef picture = NewDialogControl(window, &r, 304, PStr(""), 0, 0, 0);
        SetControlPixels(picture, reinterpret_cast<const UInt32*>(GetPixBaseAddr(entry.thumbnail)),
                         kThumbWidth, kThumbHeight, GetPixRowBytes(entry.thumbnail));
        NQP_SetControlID(PlatformControl(picture), FourCC("thmb"), s);
    }
    Rect line = {SInt16(gridBottom + 10), kLayoutLeft, SInt16(gridBottom + 26), SInt16(width - kLayoutLeft)};
    // Filled before the mouse handlers are installed, since they work from this state.
    layoutSTATE = LayoutWindowState{};
    layoutSTATE.window = window;
    layoutSTATE.custom = custom;
    layoutSTATE.nameLine = NewDialogControl(window, &line, 288, PStr(""), 0, 0, 0);
    SetControlCommandID(layoutSTATE.nameLine, kNameLineCommand);

    Rect cancel = {SInt16(bounds.bottom - 36), SInt16(width - 196), SInt16(bounds.bottom - 14),
                   SInt16(width - 106)};
    Rect save = {cancel.top, SInt16(width - 96), cancel.bottom, SInt16(width - kLayoutLeft)};
    SetControlCommandID(NewDialogControl(window, &cancel, 368, PStr("Cancel"), 0, 0, 1), FourCC("not!"));
    ControlRef saveButton = NewDialogControl(window, &save, 368, PStr("Save"), 0, 0, 1);
    SetControlCommandID(saveButton, FourCC("ok  "));
    SetDefaultControl(saveButton, true);

    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(window));
    NQPHandler* downs =
        NQP_InstallEventHandler(target, kNQPClassMouse, kNQPMouseDown, PieceSetsFilter, nullptr);
    NQPHandler* moves =
        NQP_InstallEventHandler(target, kNQPClassMouse, kNQPMouseMoved, PieceSetsFilter, nullptr);
    DialogHandler handler;
    handler.customProc = PieceSetsLayoutDialogHandler;
    InstallCustomDialogHandler(&handler, window);

    const OSType command = RunStandardDialog(window, nullptr, 0);
    // The handlers hang on the window's target, so they are removed while the window still exists.
    NQP_RemoveEventHandler(downs);
    NQP_RemoveEventHandler(moves);
    handler.Dispose();
    DisposeWindow(window);
    layoutSTATE = LayoutWindowState{};
    // The picture controls were given the thumbnails' own pixels, so the thumbnails go only after
    // the window has been disposed of.
    for (UInt32 s = 0; s < grid.Size(); s++)
        if (grid[s].thumbnail) DestroyPixMap(&grid[s].thumbnail);
    return command;
}
