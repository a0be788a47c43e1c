/*
 * Draws the sky behind a level's pieces and carries out the commands that choose, delete and
 * rename sky maps. LoadSkyMapImages() settles the picture's size and scroll values, from which the
 * two back procedures work out which part of the back map lies behind a tile. The commands share
 * one chooser window, held in skyMapDLOG, which can stay open behind later dialogs and has to be
 * closed on each way out. Delete and rename save the open levels first, then change the custom
 * maps, and refresh the open levels and the menu last.
 */
#include "SkyMaps.h"

#include <algorithm>
#include <cmath>

#include <cstring>

#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditorApp.h"
#include "LevelsSweep.h"
#include "Menus.h"
#include "NQ_BasicUtils.h"
#include "NQ_CopyTile.h"
#include "NQ_EventHandler.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"

// The chooser's window while it exists, else null. CloseSkyMapChooser() disposes of it and clears
// the reference together.
WindowRef skyMapDLOG = nullptr;

namespace {

constexpr SInt16 kSkyMapPopupID = 1000;
constexpr SInt16 kFirstSkyMapItem = 6; // "Default", then the maps
constexpr UInt16 kMouseAndKeyEvents = 62;
// The leading space belongs to the suffix, which serves both to build file names and to recognise
// them.
constexpr const char kAlphaSuffix[] = " (alpha)";

std::string FromPStr(const unsigned char* p)
{
    // Byte 0 of a Pascal string is its length, so the text starts one byte in and may itself
    // contain zero bytes. A null pointer reads as empty text.
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

void ToPStr(const std::string& text, unsigned char* p, size_t limit)
{
    // The buffer must hold limit + 1 bytes, and limit may not exceed 255 or the length byte would
    // wrap. Longer text is cut: 40 characters with a limit of 31 keep the first 31.
    p[0] = UInt8(std::min(text.size(), limit));
    std::memcpy(p + 1, text.data(), p[0]);
}

void SetParamText(const std::string& text)
{
    Str255 p;
    ToPStr(text, p, 255);
    ParamText_(p, nullptr, nullptr, nullptr);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string CustomSkyMapsFolder()
{
    // With no levels file the result is empty instead of "/Sky Maps", which would name a folder at
    // the root of the disk.
    return levelsFILE.empty() ? std::string() : levelsFILE + "/Sky Maps";
}

std::string BuiltInSkyMapsFolder()
{
    return mainLevelsFILE.empty() ? std::string() : mainLevelsFILE + "/Sky Maps";
}

L_WindowData* FrontLevelRecord()
{
    if (!levelEDIT || !levelEDIT->window) return nullptr;
    return static_cast<L_WindowData*>(NQP_GetWindowRefCon(PlatformWindow(levelEDIT->window)));
}

// The Sky Map menu's check on the item of a map, or on "Default".
void CheckSkyMapItem(const unsigned char* name, Boolean checked)
{
    MenuRef menu = GetMenuHandle(kSkyMapMenuID);
    if (!menu) return;
    // An empty name stands for "Default". The search starts at item 6, so an earlier command that
    // happens to share a map's name is not the one checked.
    CheckMenuItemByText(menu, name && name[0] ? name : PStr("Default"), checked, kFirstSkyMapItem);
}

void CloseSkyMapChooser()
{
    // Closing twice is allowed: the chooser closes any earlier window as it opens, and the
    // commands close it again at their end.
    if (!skyMapDLOG) return;
    DisposeWindow(skyMapDLOG);
    skyMapDLOG = nullptr;
}

} // namespace

void LoadSkyMapImages(L_WindowData* data)
{
    if (!data || !data->scenePmap) return;
    Level& level = data->windLevel;
    SkyMap& sky = level.skyMap;
    // A map whose settings did not read has no picture: it shows the default sky.
    if (!EmptyString(sky.name) && sky.pmap[0] && !EmptyRect(&sky.pictRect)) {
        SetupSkyMap(&level, BackProc_Clip, BackProc_NoClip);
        CopyBits(sky.pmap[0], data->scenePmap, &sky.pictRect, &sky.pictRect, srcCopy, nullptr);
        return;
    }
    if (!build32PMAP) return;
    const Rect all{0, 0, 480, 640};
    // build32PMAP is shared working space, also passed to the sky map's load calls, so its earlier
    // contents are lost here.
    PlacePNG_Point((mainGrafxFILE + "/Sky/Day Sky.png").c_str(), build32PMAP, 0, 0, nullptr);
    DitherRect32To16(build32PMAP, &all, nullptr);
    CopyBits(build32PMAP, data->scenePmap, &all, &all, srcCopy, nullptr);
    // DrawSkyTile() reads size, drift and scroll factors from this record, so it must describe the
    // default picture too. Zero drift and zero factors keep that sky still while the level
    // scrolls; values left from a previous map would move it.
    sky.pictRect = all;
    sky.skyWidth = 640;
    sky.skyHeight = 480;
    sky.driftOffsetH = sky.driftOffsetV = 0;
    sky.scrollH = sky.scrollV = 0;
}

// ---- the sky behind a level's pieces ------------------------------------------------------

UInt8 horzScrollON = 1, vertScrollON = 1;

namespace {

// The properties whose tile is drawn over the background with its key-colour
// pixels left out.
bool KeyedProperty(char property)
{
    switch (property) {
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
        return true;
    default:
        // Property 0 also ends here. DrawSkyTile() handles it separately, as sky without a tile on
        // top.
        return false;
    }
}

Rect Intersect(const Rect& a, const Rect& b)
{
    Rect r = {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
              std::min(a.right, b.right)};
    // Rectangles that do not meet collapse to zero width or height instead of turning inside out.
    // Columns 0 to 10 and 20 to 30 give left 20 and right 10, so right is raised to 20.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

bool IsEmptyRect(const Rect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// a mod m, never negative (m > 0).
SInt32 Wrap(SInt64 a, SInt32 m)
{
    // The remainder takes the sign of a: -5 % 640 is -5, and adding m turns it into 635.
    const SInt64 r = a % m;
    return SInt32(r < 0 ? r + m : r);
}

// The picture offset along one axis: the drift in whole pixels plus, when the
// parallax term is on, the scroll position times the factor, truncated toward
// zero. The sum is taken modulo the picture's size while still a double, so a
// huge or negative factor from a sky-map file gives an in-range offset; a sum
// that is not finite counts as 0.
SInt32 SkyOffset(SInt32 drift, SInt16 scroll, double factor, UInt8 on, SInt32 size)
{
    // Drift is counted in 256ths of a pixel, and the division drops the fraction: 700 gives 2.
    const SInt32 whole = drift / 256;
    if (!on) return Wrap(whole, size);
    const double sum = std::trunc(double(whole) + double(scroll) * factor);
    if (!std::isfinite(sum)) return 0;
    // The reduction must come before the cast, because converting a double beyond SInt32's range
    // is undefined. Drift 512, scroll 100, factor 0.5 and size 40 give 2 + 50 = 52, and an offset
    // of 12.
    double r = std::fmod(sum, double(size));
    if (r < 0) r += double(size);
    return r >= 0 && r < double(size) ? SInt32(r) : 0;
}

// One body serves both back procedures, with kClip choosing the blits at compile time. Without
// clipping, dst is taken as the drawing area unchecked, so the caller must pass a tile that lies
// wholly inside the destination map.
template <bool kClip> void DrawSkyTile(Level* level, const Rect* src, const Rect* dst, char property)
{
    if (!level || !src || !dst || !level->destBase) return;
    // Translucent tiles have left their marks in the cache slot: shown as keyed ones.
    if (property == 5 || property == 6) property = 2;
    const bool keyed = KeyedProperty(property);
    // A property that is neither 0 nor keyed shows no sky, so the destination is left as it is.
    if (property != 0 && !keyed) return;

    // The view in the destination map; an edge tile draws only inside it.
    Rect view = level->destRect;
    // Cutting the view to the map's bounds keeps clipped drawing inside the pixels even when
    // destRect is larger than the map.
    if (level->destPmap) view = Intersect(view, GetPixBounds(level->destPmap));
    const Rect area = kClip ? Intersect(*dst, view) : *dst;
    if (IsEmptyRect(area)) return;

    UInt8* const dest = level->destBase;
    const SInt16 destRow = level->destRow;
    const UInt8* const tile = level->tempBase;
    const SInt16 tileRow = level->tempRow;
    // Lays the tile over whatever the destination already holds. It serves the paths where the sky
    // is absent or has been drawn beforehand in parts.
    auto keyedTile = [&] {
        if (!tile) return;
        if (kClip)
            BlitTilePartial_16_Chars_Clip(src, dst, tile, dest, tileRow, destRow, view);
        else
            BlitTilePartial_16_Chars_NoClip2(src, dst, tile, dest, tileRow, destRow);
    };

    // The picture lies at the top-left of the back map and never reaches past it.
    SkyMap& sky = level->skyMap;
    SInt32 W = sky.skyWidth, H = sky.skyHeight;
    // The record may state a larger picture than the back map holds, so both sizes are cut to the
    // map before they steer any read. A 640-wide sky over a 512-wide map gives W = 512.
    if (level->backPmap && level->backBase) {
        const Rect b = GetPixBounds(level->backPmap);
        W = std::min<SInt32>(W, b.right - b.left);
        H = std::min<SInt32>(H, b.bottom - b.top);
    } else {
        W = H = 0;
    }
    if (W < 1 || H < 1) {
        // No picture: no sky, the keyed tile alone.
        if (keyed) keyedTile();
        return;
    }

    // One full turn of the drift is the picture's size in 256ths of a pixel: 640 pixels make
    // 163840. The wrapped drift is written back to the sky record, which keeps it from growing
    // without bound.
    const SInt32 spanH = W * 256, spanV = H * 256;
    sky.driftOffsetH = Wrap(SInt64(spanH) + sky.driftOffsetH % spanH, spanH);
    sky.driftOffsetV = Wrap(SInt64(spanV) + sky.driftOffsetV % spanV, spanV);
    const SInt32 ox = SkyOffset(sky.driftOffsetH, level->scrollX, sky.scrollH, horzScrollON, W);
    const SInt32 oy = SkyOffset(sky.driftOffsetV, level->scrollY, sky.scrollV, vertScrollON, H);
    // The tile's distance from the view's corner is added to the offset, so neighbouring tiles
    // show adjoining sky. With ox = 600 and W = 640, a tile 64 pixels in from the left starts at
    // column 664 - 640 = 24.
    const SInt32 sx = Wrap(SInt64(ox) + (dst->left - level->destRect.left), W);
    const SInt32 sy = Wrap(SInt64(oy) + (dst->top - level->destRect.top), H);

    const UInt8* const back = level->backBase;
    const SInt16 backRow = level->backRow;
    const SInt32 tw = dst->right - dst->left, th = dst->bottom - dst->top;
    if (tw <= 0 || th <= 0) return;

    // A 32-pixel tile starting at column 620 of a 640-wide picture is drawn as 20 pixels from
    // column 620, then 12 from column 0.
    if (sx + tw > W || sy + th > H) {
        // The tile reaches past the picture's right or bottom edge: the sky in
        // parts, each continuing from column 0 or row 0 (many for a picture
        // smaller than a tile), then the keyed tile over it.
        for (SInt32 j = 0, y = sy; j < th; y = 0) {
            // Only the first band starts at sy; later ones start at row 0. As y stays below H and
            // j below th, h is at least 1, so the loop advances on each pass. The columns below
            // work the same way.
            const SInt32 h = std::min(H - y, th - j);
            for (SInt32 i = 0, x = sx; i < tw; x = 0) {
                const SInt32 w = std::min(W - x, tw - i);
                const Rect part = {SInt16(dst->top + j), SInt16(dst->left + i), SInt16(dst->top + j + h),
                                   SInt16(dst->left + i + w)};
                const Rect from = {SInt16(y), SInt16(x), SInt16(y + h), SInt16(x + w)};
                const Rect inside = Intersect(part, area);
                if (!IsEmptyRect(inside))
                    BlitTile_16_Chars_Clip(&from, &part, back, dest, backRow, destRow, area);
                i += w;
            }
            j += h;
        }
        if (keyed) keyedTile();
        return;
    }

    // One piece of sky.
    const Rect from = {SInt16(sy), SInt16(sx), SInt16(sy + th), SInt16(sx + tw)};
    if (property == 0) {
        if (kClip)
            BlitTile_16_Chars_Clip(&from, dst, back, dest, backRow, destRow, view);
        else
            BlitTile_16_Chars_NoClip2(&from, dst, back, dest, backRow, destRow);
    } else if (tile) {
        // Two source rectangles are in play: src locates the tile's pixels and from locates the
        // sky behind them. Both describe the area that ends up at dst.
        if (kClip)
            BlitTileMask_16_Chars_Clip(src, dst, &from, tile, dest, back, tileRow, destRow, backRow, view);
        else
            BlitTileMask_16_Chars_NoClip2(src, dst, &from, tile, dest, back, tileRow, destRow, backRow);
    }
}

} // namespace

// LoadSkyMapImages() passes this and BackProc_Clip() to SetupSkyMap() as function pointers, so
// neither signature can change alone.
void BackProc_NoClip(Level* level, const Rect* source, const Rect* destination, char property)
{
    DrawSkyTile<false>(level, source, destination, property);
}

void BackProc_Clip(Level* level, const Rect* source, const Rect* destination, char property)
{
    DrawSkyTile<true>(level, source, destination, property);
}

// ---- the sky-map commands -----------------------------------------------------------------

std::vector<std::string> SkyMapFileNames(const std::string& mapName)
{
    // The order is a contract: RenameSkyMapFiles() pairs an old and a new list by index. The plain
    // picture and its alpha come first, so the loop starts at suffix 1 and adds a picture and
    // alpha pair for each of three times, nine names in all.
    std::vector<std::string> names = {mapName + ".plist", mapName + ".png", mapName + kAlphaSuffix + ".png"};
    for (int t = 1; t < 4; ++t) {
        names.push_back(mapName + kSkyTimeSuffix[t] + ".png");
        names.push_back(mapName + kSkyTimeSuffix[t] + kAlphaSuffix + ".png");
    }
    return names;
}

// Works backwards from a file name to the maps that could claim it, then asks whether one other
// than mapName exists. Delete and rename use this to leave a shared file in place.
bool IsAnotherSkyMapFile(const std::string& fileName, const std::string& mapName, const std::string& folder)
{
    // Every map whose eight file names hold fileName.
    std::vector<std::string> owners;
    if (EndsWith(fileName, ".plist")) owners.push_back(fileName.substr(0, fileName.size() - 6));
    if (EndsWith(fileName, ".png")) {
        std::string stem = fileName.substr(0, fileName.size() - 4);
        // A picture's full stem may itself be a map's name: "Dusk (alpha).png" can be the picture
        // of a map "Dusk (alpha)" or the alpha of a map "Dusk".
        owners.push_back(stem);
        // The time suffix sits before the alpha suffix, so the endings are tested on the stem both
        // with and without its alpha part. The second entry is empty, and skipped, when there is
        // no alpha part.
        for (const std::string& picture : {stem, EndsWith(stem, kAlphaSuffix)
                                                     ? stem.substr(0, stem.size() - std::strlen(kAlphaSuffix))
                                                     : std::string()}) {
            if (picture.empty()) continue;
            if (picture != stem) owners.push_back(picture);
            for (int t = 1; t < 4; ++t)
                if (EndsWith(picture, kSkyTimeSuffix[t]))
                    owners.push_back(picture.substr(0, picture.size() - std::strlen(kSkyTimeSuffix[t])));
        }
    }
    // A candidate counts only when its settings file is present; a stray picture alone does not
    // make a map.
    for (const std::string& owner : owners)
        if (!owner.empty() && owner != mapName && FileExistsInDirectory((owner + ".plist").c_str(), folder))
            return true;
    return false;
}

bool IsUsableSkyMapName(const std::string& name)
{
    // Level records and dialogs keep the name in a Str31, hence 31 characters. An embedded zero
    // byte would cut the name short wherever it is passed on as a C string.
    if (name.empty() || name.size() > 31 || name.find('\0') != std::string::npos) return false;
    if (!IsValidFileName(reinterpret_cast<const unsigned char*>(name.data()), name.size())) return false;
    // Such a map's files would be another map's alpha and time-of-day files.
    if (EndsWith(name, kAlphaSuffix)) return false;
    for (int t = 1; t < 4; ++t)
        if (EndsWith(name, kSkyTimeSuffix[t])) return false;
    // The suffixes and the conversion to a disk name can lengthen a name that is short enough by
    // itself, so each derived file name is checked against 255 bytes.
    for (const std::string& file : SkyMapFileNames(name)) {
        std::string diskName;
        if (!MacRomanToDiskName(reinterpret_cast<const unsigned char*>(file.data()), file.size(), &diskName) ||
            diskName.size() > 255)
            return false;
    }
    return IsPlistStorable(name.c_str());
}

void RefuseSkyMapName(const std::string& name)
{
    Beep();
    // The text must be set before the alert opens, since it replaces the ^0 in the message.
    SetParamText(name);
    dlogPARAMS.iconID = 0;
    AlertDialog("The name \"^0\" cannot be used.  Please use a different name.", "", "OK");
}

void SetLevelSkyMap(Level* level, unsigned char* name)
{
    if (!level) return;
    L_WindowData* data = FrontLevelRecord();
    SkyMap& sky = level->skyMap;
    Str31 oldName, mapName;
    // The old name is kept because sky.name is overwritten below, yet the menu item it checked
    // still has to be found and cleared.
    CopyString(sky.name, oldName);
    ToPStr(FromPStr(name), mapName, 31);

    if (EmptyString(mapName)) {
        // Clearing the name is enough to select the default sky: LoadSkyMapImages() sees the empty
        // name and fills in the default size and scroll values.
        ClearString(sky.name);
    } else {
        // Settings start fresh for the new map; a map that is not found puts the old ones back.
        SkyMap kept = sky;
        sky.Init();
        CopyString(builtInCryptKEY, sky.cryptKey);
        // The level's base folder is tried first, with the built-in key, and the custom folder
        // only if that fails. A custom map with the same name as a loadable base map is therefore
        // not reached.
        SInt16 loaded = sky.Load(Str(mapName), level->baseSkyMapsFolder, build32PMAP);
        if (loaded != 0)
            loaded = sky.LoadCustom(Str(mapName), level->customSkyMapsFolder, level->cryptKey, build32PMAP);
        if (loaded != 0) {
            sky = kept;
            AlertDialog("Can't locate Sky Map.", "", "OK");
            return;
        }
        CopyString(mapName, sky.name);
    }
    CheckSkyMapItem(oldName, 0);
    if (data) LoadSkyMapImages(data);
    if (levelEDIT) {
        levelEDIT->Redraw();
        levelEDIT->LevelChanged();
    }
    // Checking comes after unchecking, so choosing the map that is already set leaves its item
    // checked.
    CheckSkyMapItem(sky.name, 1);
}

SInt16 BuildSkyMapsPopup(MenuRef menu, UInt8 includeBuiltIn)
{
    if (!menu || levelsFILE.empty()) return 0;
    if (mainLevelsFILE.empty()) AlertDialog("The main levels file has not been setup.", "BuildLevelsPopup()", "OK");
    SInt16 count = 0;
    auto appendMaps = [&](const std::string& folder) {
        Array<std::string> names;
        if (folder.empty() || CountFilesInDirectory(folder, "plist", &names, 0) <= 0) return;
        for (UInt32 i = 0; i < names.Size(); ++i) {
            // A placeholder, then the name set literally: names may hold "(" or "/".
            const SInt16 item = AppendMenuItem(menu, PStr(" "));
            Str255 text;
            ToPStr(names[i], text, 255);
            SetMenuItemText(menu, item, text);
            ++count;
        }
    };
    appendMaps(GetNewDirectory("Sky Maps", levelsFILE, nullptr));
    if (includeBuiltIn) {
        // The divider is added only when custom maps stand above it, and it is not counted. The
        // result is thus the number of maps, which can be less than the number of menu items.
        if (count != 0) AppendMenuItem(menu, PStr("-"));
        appendMaps(BuiltInSkyMapsFolder());
    }
    return count;
}

// name works both ways: on entry it selects the starting item, and afterwards it holds the
// pop-up's item, cut to 31 characters. It is written after a cancel too, so callers must look at
// the result before using it.
Boolean ChooseSkyMapDialog(unsigned char* verb, unsigned char* name, UInt8 includeBuiltIn, UInt8 keepOpen)
{
    const Boolean wasVisible = cursorVIS;
    const SInt16 width = 280, height = 92;
    Rect bounds = DlogPosition(width, height, 0);
    Str255 title;
    CopyString255(verb ? verb : PStr(""), title);
    AddString255(PStr(" Sky Map"), title);
    CloseSkyMapChooser();
    skyMapDLOG = NewStandardDialog(&bounds, title, 0);
    if (!skyMapDLOG) return false;
    WindowRef dialog = skyMapDLOG;
    NQP_SetDialogName(PlatformWindow(dialog), "Choose Sky Map");
    const Rect local{0, 0, height, width};

    Rect okRect = ButtonPosition_Dlog(&local, 0);
    okRect.left = SInt16(okRect.left - 4);
    SetDefaultControl(NewDialogControl(dialog, &okRect, 368, verb, 0, 0, 1), 1);
    Rect cancelRect = ButtonPosition_Dlog(&local, 1);
    OffsetRect(&cancelRect, -4, 0);
    SetCancelControl(NewDialogControl(dialog, &cancelRect, 368, PStr("Cancel"), 0, 0, 1), 1);

    Rect popupRect = TextPosition(&local);
    popupRect.left = 12;
    popupRect.right = SInt16(width - 12);
    popupRect.bottom = SInt16(popupRect.top + 16);

    MenuRef menu = NewMenu(kSkyMapPopupID, PStr(""));
    // hierMenu puts the menu in the menu list without showing it in the menu bar.
    // DisposePopupMenu() below balances this whether or not the dialog ran.
    InsertMenu(menu, hierMenu);
    // Only "ok  " counts as acceptance, so this starting value makes the function return false
    // when there is no map to offer.
    UInt32 result = FourCC("not!");
    if (BuildSkyMapsPopup(menu, includeBuiltIn) == 0) {
        AlertDialog("There are no sky maps available to choose from.", "", "OK");
    } else {
        // The pop-up's title, 72 pixels wide, then the pop-up itself.
        const SInt16 titleWidth = 72;
        Rect titleRect{SInt16(popupRect.top + 2), popupRect.left, SInt16(popupRect.top + 18),
                       SInt16(popupRect.left + titleWidth)};
        NewDialogControl(dialog, &titleRect, 288, PStr("Sky Map"), 0, 0, 0);
        popupRect.left = SInt16(popupRect.left + titleWidth);
        ControlRef popup = NewDialogControl(dialog, &popupRect, 400, PStr("Sky Map"), 0, 0, 0);
        SetControlPopupMenuHandle_(popup, menu);
        NQP_SetControlID(PlatformControl(popup), kSkyMapPopupSignature, kSkyMapPopupControlID);
        // The first item is the fallback when no name was passed or the menu no longer holds it.
        SInt16 start = 1;
        if (name && name[0])
            if (const SInt16 found = FindMenuItemByText(menu, name, 1); found > 0) start = found;
        SetControlValue(popup, start);

        SetCCursor(nullptr);
        ShowCursor();
        cursorVIS = 1;
        result = RunStandardDialog(dialog, nullptr, 0);
        const SInt16 chosen = GetControlValue(popup);
        if (name && chosen >= 1 && chosen <= SInt16(CountMenuItems(menu))) {
            Str255 text;
            GetMenuItemText(menu, chosen, text);
            ToPStr(FromPStr(text), name, 31);
        }
    }
    DisposePopupMenu(menu, kSkyMapPopupID);
    if (!keepOpen) CloseSkyMapChooser();
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    // The cursor is hidden again only if it was hidden on entry.
    if (!wasVisible && cursorVIS) {
        HideCursor();
        cursorVIS = 0;
    }
    return result == FourCC("ok  ");
}

void DeleteSkyMapDialog()
{
    // A false result ends the command before any file has been touched.
    if (!SaveOpenLevels(1)) return;
    Str31 name = {0};
    Str31 verb;
    CopyCString("Delete", verb);
    // Built-in maps are not offered, because the deletion below works only in the custom folder.
    // The chooser stays open behind the confirmation, so the close at the end is needed on either
    // answer.
    if (ChooseSkyMapDialog(verb, name, 0, 1)) {
        SetParamText(FromPStr(name));
        dlogPARAMS.SetOKString("Delete");
        if (ConfirmDialog("Are you sure you want to delete the sky map \"^0?\"  Any levels using this sky map "
                          "will revert to the default sky map.",
                          0) == FourCC("ok  ")) {
            const std::string map = FromPStr(name), folder = CustomSkyMapsFolder();
            // The time-of-day files stay; a file that is also another map's stays too.
            for (const std::string& file : {map + ".plist", map + ".png", map + kAlphaSuffix + ".png"})
                if (FileExistsInDirectory(file.c_str(), folder) && !IsAnotherSkyMapFile(file, map, folder))
                    DeleteFileInDirectory(file.c_str(), folder);
            UpdateOpenLevels(1, map.c_str());
            UpdateMenu_SkyMap();
        }
    }
    CloseSkyMapChooser();
}

namespace {

// The new name for a map, asked until it is usable and free: empty when the
// designer cancels.
std::string AskNewSkyMapName(const std::string& oldName)
{
    // The field starts with the old name and, after a refusal, with the refused text, ready to be
    // corrected.
    std::string newName = oldName;
    for (;;) {
        dlogPARAMS.shortInput = 1;
        if (InputDialog("Rename sky map to:", &newName) != FourCC("ok  ")) return std::string();
        if (!IsUsableSkyMapName(newName)) {
            RefuseSkyMapName(newName);
            continue;
        }
        // This must precede the search below, which would find the map's own files and call its
        // name taken.
        if (newName == oldName) return newName;
        // SetLevelSkyMap() looks in the base folder first, so a built-in map's name is refused.
        // Among custom maps one leftover picture is enough to refuse a name, since a rename may
        // not land on an existing file.
        bool used = FileExistsInDirectory((newName + ".plist").c_str(), BuiltInSkyMapsFolder());
        for (const std::string& file : SkyMapFileNames(newName))
            used = used || FileExistsInDirectory(file.c_str(), CustomSkyMapsFolder());
        if (!used) return newName;
        Beep();
        SetParamText(newName);
        dlogPARAMS.iconID = 0;
        AlertDialog("There is already a sky map named \"^0.\"  Please choose a different name.", "", "OK");
    }
}

// Gives the map's files the new name, never over a file; the files that do
// not move are reported.
void RenameSkyMapFiles(const std::string& oldName, const std::string& newName)
{
    const std::string folder = CustomSkyMapsFolder();
    const std::vector<std::string> from = SkyMapFileNames(oldName), to = SkyMapFileNames(newName);
    std::string failed;
    for (size_t i = 0; i < from.size(); ++i) {
        // A map need not have each of its files, so an absent one is passed over and not reported.
        if (!FileExistsInDirectory(from[i].c_str(), folder) || IsAnotherSkyMapFile(from[i], oldName, folder))
            continue;
        std::string fromPath, toPath;
        // A failure does not stop the loop; the remaining files are still tried. failed holds a
        // single name, so the alert shows the last file that could not be moved.
        if (!JoinPathName(folder, from[i].c_str(), &fromPath) || !JoinPathName(folder, to[i].c_str(), &toPath) ||
            RenameNoReplace(fromPath.c_str(), toPath.c_str()) != noErr)
            failed = from[i];
    }
    if (failed.empty()) return;
    SetParamText(failed);
    AlertDialog("Couldn't rename the sky map file \"^0.\"", "", "OK");
}

} // namespace

void RenameSkyMapDialog()
{
    if (!SaveOpenLevels(1)) return;
    Str31 chosen = {0};
    Str31 verb;
    CopyCString("Rename", verb);
    if (!ChooseSkyMapDialog(verb, chosen, 0, 1)) {
        CloseSkyMapChooser();
        return;
    }
    const std::string oldName = FromPStr(chosen);
    const std::string newName = AskNewSkyMapName(oldName);
    if (newName.empty()) {
        CloseSkyMapChooser();
        return;
    }
    // A map gone since it was listed: no level may be given a name without files.
    if (!FileExistsInDirectory((oldName + ".plist").c_str(), CustomSkyMapsFolder())) {
        AlertDialog("Can't locate Sky Map.", "", "OK");
        CloseSkyMapChooser();
        return;
    }

    OpenProgressDialog("Rename Sky Map", 0, "Building level list\xC9");
    Str31 oldP, newP;
    ToPStr(oldName, oldP, 31);
    ToPStr(newName, newP, 31);
    SweepOptions options;
    options.levelText = "Updating level:\r\"^0\"";
    // Only the stored map name changes, so no graphics are needed.
    options.loadGraphics = false;
    const SweepOutcome outcome = SweepLevelsFile(options, [&](Level& level, const std::string&) {
        // Levels that use another map return kKeep; kSave is returned only after the name has been
        // replaced.
        if (!EqualStr(level.skyMap.name, oldP)) return SweepStep::kKeep;
        CopyString(newP, level.skyMap.name);
        return SweepStep::kSave;
    });
    if (progressBAR) SetIndeterminateFlag(progressBAR, 1);
    // Levels first, then files: a sweep that stopped leaves the files, and
    // the same rename run again finishes it.
    if (outcome.Done() && newName != oldName) RenameSkyMapFiles(oldName, newName);
    UpdateOpenLevels(1, "");
    UpdateMenu_SkyMap();
    // The progress window goes away before the outcome is reported, and the chooser closes last.
    CloseProgressDialog();
    SetCCursor(nullptr);
    ReportSweepOutcome(outcome);
    CloseSkyMapChooser();
}

CCrsrHandle GetCCursorName(unsigned char* name)
{
    const std::string text = FromPStr(name);
    // A null or empty name gives a null handle without a lookup.
    return text.empty() ? nullptr : GetNamedCCursor(text.c_str());
}

// Stand-in: the sky-map editor window.
void EditSkyMapDialog(UInt8) {}
