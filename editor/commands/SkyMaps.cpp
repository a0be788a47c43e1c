#include "SkyMaps.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "AppSlots.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditorApp.h"
#include "LevelsSweep.h"
#include "LevelsTransaction.h"
#include "Spaces.h"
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
#include "NQ_ProgramUtils.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"
#include "Clipboard.h"
#include "GetImageDialog.h"
#include "NQ_Files.h"
#include "NQ_Launcher.h"
#include "NQ_OSXFrameworks.h"
#include "NQP_Drag.h"
#include "NQP_Events.h"
#include "NQP_Dialog.h"
#include "NQP_Jpeg.h"
#include "NQP_Window.h"
#include "ChooserDialog.h"
#include "LevelSky.h"
#include "MenuTable.h"
#include "SkyScenes.h"
#include "NQ_Windows.h"
#include "LevelMenus.h"

WindowRef skyMapDLOG = nullptr;

std::string SkyColorText(const RGBColor& c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red >> 8, c.green >> 8, c.blue >> 8);
    return text;
}

bool ReadSkyColor(const std::string& typed, RGBColor* colour)
{
    const size_t first = typed.find_first_not_of(" \t"), last = typed.find_last_not_of(" \t");
    if (first == std::string::npos) return false;
    const std::string t = typed.substr(first, last - first + 1);
    auto hex = [](char ch) {
        return ch >= '0' && ch <= '9'   ? ch - '0'
               : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
               : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                        : -1;
    };
    int parts[3] = {};
    if (t[0] == '#') {
        if (t.size() != 7) return false;
        for (int k = 0; k < 3; ++k) {
            const int high = hex(t[size_t(1 + 2 * k)]), low = hex(t[size_t(2 + 2 * k)]);
            if (high < 0 || low < 0) return false;
            parts[k] = high * 16 + low;
        }
    } else {
        // Three whole numbers from 0 to 255, parted by commas, spaces or both.
        size_t at = 0;
        for (int k = 0; k < 3; ++k) {
            const size_t end = at;
            int commas = 0;
            while (at < t.size() && (t[at] == ' ' || t[at] == '\t' || t[at] == ','))
                commas += t[at++] == ',';
            if (k > 0 ? at == end || commas > 1 : commas > 0) return false;
            const size_t start = at;
            int value = 0;
            while (at < t.size() && t[at] >= '0' && t[at] <= '9' && value <= 255)
                value = value * 10 + (t[at++] - '0');
            if (at == start || value > 255 || at - start > 3) return false;
            parts[k] = value;
        }
        if (at != t.size()) return false;
    }
    *colour = RGBColor{UInt16(parts[0] * 257), UInt16(parts[1] * 257), UInt16(parts[2] * 257)};
    return true;
}

namespace {

constexpr const char kAlphaSuffix[] = " (alpha)";

std::string FromPStr(const unsigned char* p)
{
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

void ToPStr(const std::string& text, unsigned char* p, size_t limit)
{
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
    CheckMenuItemByText(menu, name && name[0] ? name : PStr("Default"), checked,
                        ItemOf(MenuCommand::kDefaultSkyMap));
}

void CloseSkyMapChooser()
{
    if (!skyMapDLOG) return;
    DisposeWindow(skyMapDLOG);
    skyMapDLOG = nullptr;
}

} // namespace

// ---- the image wells' focus ring ---------------------------------------------------------

EventHandlerProcPtr imageWellHandlerUPP = ImageWellFocusHandler;

OSStatus ImageWellFocusHandler(NQPTarget*, const NQPEvent* event, void* focusedWell)
{
    auto* focus = static_cast<ControlRef*>(focusedWell);
    NQPControl* control = NQP_EventControl(event);
    if (!focus || !control) return eventNotHandledErr;
    NQPWindow* window = NQP_ControlWindow(control);
    if (event->kind == kNQPControlDraw) {
        if (EngineControl(control) == *focus) {
            NQPRect r = NQP_ControlBounds(control);
            r = NQPRect{SInt16(r.top + 4), SInt16(r.left + 4), SInt16(r.bottom - 4), SInt16(r.right - 4)};
            NQP_DrawFocusRing(window, r);
        }
    } else if (event->kind == kNQPControlHit) {
        ControlRef previous = *focus;
        if (previous && previous != EngineControl(control)) DrawOneControl(previous);
        NQP_ClearKeyboardFocus(window);
        *focus = EngineControl(control);
        DrawOneControl(*focus);
    }
    return eventNotHandledErr;
}

// ---- the sky-map commands -----------------------------------------------------------------

std::vector<std::string> SkyMapFileNames(const std::string& mapName)
{
    std::vector<std::string> names = {mapName + ".plist", mapName + ".png", mapName + kAlphaSuffix + ".png"};
    for (int t = 1; t < 4; ++t) {
        names.push_back(mapName + kSkyTimeSuffix[t] + ".png");
        names.push_back(mapName + kSkyTimeSuffix[t] + kAlphaSuffix + ".png");
    }
    return names;
}

bool IsAnotherSkyMapFile(const std::string& fileName, const std::string& mapName, const std::string& folder)
{
    // Every map whose eight file names hold fileName.
    std::vector<std::string> owners;
    if (EndsWith(fileName, ".plist")) owners.push_back(fileName.substr(0, fileName.size() - 6));
    if (EndsWith(fileName, ".png")) {
        std::string stem = fileName.substr(0, fileName.size() - 4);
        owners.push_back(stem);
        for (const std::string& picture :
             {stem, EndsWith(stem, kAlphaSuffix) ? stem.substr(0, stem.size() - std::strlen(kAlphaSuffix))
                                                 : std::string()}) {
            if (picture.empty()) continue;
            if (picture != stem) owners.push_back(picture);
            for (int t = 1; t < 4; ++t)
                if (EndsWith(picture, kSkyTimeSuffix[t]))
                    owners.push_back(picture.substr(0, picture.size() - std::strlen(kSkyTimeSuffix[t])));
        }
    }
    for (const std::string& owner : owners)
        if (!owner.empty() && owner != mapName && FileExistsInDirectory((owner + ".plist").c_str(), folder))
            return true;
    return false;
}

bool IsUsableSkyMapName(const std::string& name)
{
    if (name.empty() || name.size() > 31 || name.find('\0') != std::string::npos) return false;
    if (!IsValidFileName(reinterpret_cast<const unsigned char*>(name.data()), name.size())) return false;
    // Such a map's files would be another map's alpha and time-of-day files.
    if (EndsWith(name, kAlphaSuffix)) return false;
    for (int t = 1; t < 4; ++t)
        if (EndsWith(name, kSkyTimeSuffix[t])) return false;
    for (const std::string& file : SkyMapFileNames(name)) {
        std::string diskName;
        if (!MacRomanToDiskName(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                &diskName) ||
            diskName.size() > 255)
            return false;
    }
    return IsPlistStorable(name.c_str());
}

void RefuseSkyMapName(const std::string& name)
{
    Beep();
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
    CopyString(sky.name, oldName);
    ToPStr(FromPStr(name), mapName, 31);

    if (EmptyString(mapName)) {
        ClearString(sky.name);
    } else {
        // Settings start fresh for the new map; a map that is not found puts the old ones back.
        LendSkyPictureMap(sky);
        SkyMap kept = sky;
        sky.Init();
        CopyString(builtInCryptKEY, sky.cryptKey);
        SInt16 loaded = sky.Load(Str(mapName), level->baseSkyMapsFolder, build32PMAP);
        if (loaded != 0)
            loaded = sky.LoadCustom(Str(mapName), level->customSkyMapsFolder, level->cryptKey, build32PMAP);
        if (loaded != 0) {
            sky = kept;
            EndSkyPictureMap(sky);
            AlertDialog("Can't locate Sky Map.", "", "OK");
            return;
        }
        CopyString(mapName, sky.name);
    }
    CheckSkyMapItem(oldName, 0);
    if (data) LoadSkyMapImages(data);
    EndSkyPictureMap(sky);
    if (levelEDIT) {
        levelEDIT->Redraw();
        levelEDIT->LevelChanged();
    }
    CheckSkyMapItem(sky.name, 1);
}

SInt16 BuildSkyMapsPopup(MenuRef menu, UInt8 includeBuiltIn)
{
    if (!menu || levelsFILE.empty()) return 0;
    if (mainLevelsFILE.empty())
        AlertDialog("The main levels file has not been setup.", "BuildLevelsPopup()", "OK");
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
    appendMaps(GetOwnDirectory("Sky Maps", levelsFILE, nullptr));
    if (includeBuiltIn) {
        if (count != 0) AppendMenuItem(menu, PStr("-"));
        appendMaps(BuiltInSkyMapsFolder());
    }
    return count;
}

Boolean ChooseSkyMapDialog(unsigned char* verb, unsigned char* name, UInt8 includeBuiltIn, UInt8 keepOpen)
{
    const Boolean wasVisible = cursorVIS;
    CloseSkyMapChooser();
    skyMapDLOG = NewChooserDialog(verb, " Sky Map", "Choose Sky Map");
    if (!skyMapDLOG) return false;
    WindowRef dialog = skyMapDLOG;
    const Rect local{0, 0, 92, 280};

    MenuRef menu = NewMenu(kSkyMapPopupID, PStr(""));
    InsertMenu(menu, hierMenu);
    UInt32 result = FourCC("not!");
    if (BuildSkyMapsPopup(menu, includeBuiltIn) == 0) {
        AlertDialog("There are no sky maps available to choose from.", "", "OK");
    } else {
        ControlRef popup = NewTitledPopup(dialog, local, PStr("Sky Map"), menu, kSkyMapPopupSignature,
                                          kSkyMapPopupControlID);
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
    if (!wasVisible && cursorVIS) {
        HideCursor();
        cursorVIS = 0;
    }
    return result == FourCC("ok  ");
}

void DeleteSkyMapDialog()
{
    if (!SaveOpenLevels(1)) return;
    Str31 name = {0};
    Str31 verb;
    CopyCString("Delete", verb);
    if (ChooseSkyMapDialog(verb, name, 0, 1)) {
        SetParamText(FromPStr(name));
        dlogPARAMS.SetOKString("Delete");
        if (ConfirmDialog(
                "Are you sure you want to delete the sky map \"^0?\"  Any levels using this sky map "
                "will revert to the default sky map.",
                0) == FourCC("ok  ")) {
            const std::string map = FromPStr(name), folder = CustomSkyMapsFolder();
            LevelsTransaction change("Delete Sky Map");
            // The time-of-day files stay; a file that is also another map's stays too.
            bool removed = true;
            for (const std::string& file : {map + ".plist", map + ".png", map + kAlphaSuffix + ".png"})
                if (removed && FileExistsInDirectory(file.c_str(), folder) &&
                    !IsAnotherSkyMapFile(file, map, folder) &&
                    LevelsTransaction::Remove(folder + "/" + file) != 0) {
                    removed = false;
                    SetParamText(file);
                    AlertDialog("Couldn't delete the sky map file \"^0.\"", "", "OK");
                }
            change.Finish(removed);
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
    std::string newName = oldName;
    for (;;) {
        dlogPARAMS.shortInput = 1;
        if (InputDialog("Rename sky map to:", &newName) != FourCC("ok  ")) return std::string();
        if (!IsUsableSkyMapName(newName)) {
            RefuseSkyMapName(newName);
            continue;
        }
        if (newName == oldName) return newName;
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

// Gives the map's files the new name, never over a file; the first file that
// does not move is reported, and ends it (false).
bool RenameSkyMapFiles(const std::string& oldName, const std::string& newName)
{
    const std::string folder = CustomSkyMapsFolder();
    const std::vector<std::string> from = SkyMapFileNames(oldName), to = SkyMapFileNames(newName);
    std::string failed;
    for (size_t i = 0; i < from.size(); ++i) {
        if (!FileExistsInDirectory(from[i].c_str(), folder) || IsAnotherSkyMapFile(from[i], oldName, folder))
            continue;
        std::string fromPath, toPath;
        if (!JoinPathName(folder, from[i].c_str(), &fromPath) ||
            !JoinPathName(folder, to[i].c_str(), &toPath) ||
            LevelsTransaction::Rename(fromPath, toPath, RenameNoReplace) != noErr) {
            failed = from[i];
            break;
        }
    }
    if (failed.empty()) return true;
    SetParamText(failed);
    AlertDialog("Couldn't rename the sky map file \"^0.\"", "", "OK");
    return false;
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
    LevelsTransaction change("Rename Sky Map");
    SweptLevels swept;
    Str31 oldP, newP;
    ToPStr(oldName, oldP, 31);
    ToPStr(newName, newP, 31);
    SweepOptions options;
    options.levelText = "Updating level:\r\"^0\"";
    options.loadGraphics = false;
    SweepOutcome outcome = SweepLevelsFile(options, [&](Level& level, const std::string&) {
        if (!EqualStr(level.skyMap.name, oldP)) return SweepStep::kKeep;
        CopyString(newP, level.skyMap.name);
        return SweepStep::kSave;
    });
    if (progressBAR) SetIndeterminateFlag(progressBAR, 1);
    // Levels first, then files: a sweep that stopped leaves the files, and
    // the same rename run again finishes it.
    bool done = outcome.Done() && (newName == oldName || RenameSkyMapFiles(oldName, newName));
    // The last look: a level another program changed meanwhile undoes it all.
    if (done) done = swept.Unchanged(&outcome);
    change.Finish(done);
    UpdateOpenLevels(1, "");
    UpdateMenu_SkyMap();
    CloseProgressDialog();
    SetCCursor(nullptr);
    ReportSweepOutcome(outcome);
    CloseSkyMapChooser();
}

CCrsrHandle GetCCursorName(unsigned char* name)
{
    const std::string text = FromPStr(name);
    return text.empty() ? nullptr : GetNamedCCursor(text.c_str());
}

// ---- the sky-map editor window ----------------------------------------------------------

SkyMapGlobals skyMapGlobals;
SkyMap* editSkyMap = nullptr;
PicHandle scalePict = nullptr;

namespace {

constexpr SInt16 kMinWidth = 620, kMaxWidth = 892;
constexpr SInt16 kSideWidth = 252, kBottomHeight = 88;
constexpr SInt16 kLowQuality = 640, kHighQuality = 1024;
// The last compressed image's JPEG byte count, shown in 'nsiz'.
size_t compressedBYTES = 0;

void KillPict(PicHandle* pict)
{
    if (*pict) KillPicture(*pict);
    *pict = nullptr;
}

SkyMapGlobals& G()
{
    return skyMapGlobals;
}

PicHandle& CurrentImage()
{
    SkyMap& sky = *editSkyMap;
    const int t = G().timeIndex;
    return G().alphaSelected ? sky.alphaPict[t] : sky.pict[t];
}

UInt8& CurrentFlag(UInt8 (&flags)[4][2])
{
    return flags[G().timeIndex][G().alphaSelected ? 1 : 0];
}

SInt16& CurrentQuality()
{
    return editSkyMap->quality[G().timeIndex][G().alphaSelected ? 1 : 0];
}

Rect WellInside(ControlRef control)
{
    Rect r = GetControlBounds(control);
    InsetRect(&r, 4, 4);
    return r;
}

void ShowBigWell()
{
    Rect inside = WellInside(G().bigWell);
    SetControlPictScaled(G().window, G().bigWell, G().bigWellPict, &inside);
}

// The size a picture would take as a PNG file.
size_t PNGSizeOf(PicHandle pict)
{
    if (!pict || !*pict) return 0;
    const Picture& p = **pict;
    std::vector<UInt8> rgba(size_t(p.width) * size_t(p.height) * 4);
    for (size_t i = 0; i < size_t(p.width) * size_t(p.height); ++i) {
        const UInt32 x = p.pixels[i];
        rgba[i * 4] = UInt8(x >> 16);
        rgba[i * 4 + 1] = UInt8(x >> 8);
        rgba[i * 4 + 2] = UInt8(x);
        rgba[i * 4 + 3] = 255;
    }
    std::vector<UInt8> bytes;
    return SavePNGBytes(&bytes, rgba.data(), p.width, p.height, 0, nullptr, 0) ? bytes.size() : 0;
}

// A picture of a well's preview or a swatch: `w` x `h` 32-bit pixels.
PicHandle PictureOfPixels(const std::vector<UInt32>& pixels, SInt16 w, SInt16 h)
{
    PixMapHandle pm = nullptr;
    const Rect r{0, 0, h, w};
    if (CreatePixMap2(32, &pm, r, 0, 0, 0) != noErr || !pm) return nullptr;
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const SInt32 row = GetPixRowBytes(pm);
    for (SInt16 y = 0; y < h; ++y)
        std::memcpy(base + y * row, pixels.data() + size_t(y) * size_t(w), size_t(w) * 4);
    PicHandle pict = MakePicture(pm, &r);
    DestroyPixMap(&pm);
    return pict;
}

bool IsEditorWell(ControlRef c)
{
    return c && (c == G().pictWell || c == G().alphaWell);
}

void ClickTime(SInt16 item)
{
    SetControlValue(G().timePopup, item);
    UpdatePictureControls(G().window);
}

// Pasted pictures: the clipboard picture into the selected well.
void PasteIntoWell()
{
    PicHandle pasted = PastePicture();
    if (!pasted) return;
    if (G().wellSelected && IsEditorWell(G().selectedWell)) {
        ImportSkyMapImage(pasted, G().window, G().selectedWell);
    } else {
        Beep();
        KillPicture(pasted);
    }
}

void RemoveCurrentImage()
{
    PicHandle& image = CurrentImage();
    KillPict(&image);
    KillPict(&G().wellPreview[G().timeIndex][G().alphaSelected ? 1 : 0]);
    CurrentFlag(G().compressionLocked) = 0;
    CurrentFlag(editSkyMap->compression) = 0;
    CurrentQuality() = kHighQuality;
    SetControlPict(G().alphaSelected ? G().alphaWell : G().pictWell, nullptr);
    SetControlValue(G().jpegBox, 0);
    EnableControl(G().jpegBox);
    SetControlValue(G().slider, RealValueToSlider(kHighQuality, G().slider, kLowQuality, kHighQuality));
    DisableControl(G().slider);
    SelectPreviewWell(G().window);
}

// The colour well is named by what it holds.
void NameColorWell()
{
    const std::string name = "Sky Color, " + SkyColorText(editSkyMap->skyColor[G().timeIndex]);
    NQP_SetControlAccessibleName(PlatformControl(G().colorWell), name.c_str());
}

// The current time's sky colour becomes `c`: its swatch in the colour well,
// and the well's name tells a reader the colour.
void ShowSkyColor(const RGBColor& c)
{
    editSkyMap->skyColor[G().timeIndex] = c;
    RGBColor shown = c;
    MakeColorPict(&G().swatch[G().timeIndex], &shown);
    SetControlPict(G().colorWell, G().swatch[G().timeIndex]);
    NameColorWell();
}

// The sky colour of the current time: the big well's drawn pixel under the mouse.
void PickSkyColor(NQPPoint local)
{
    if (!scalePict || !*scalePict) return;
    const Rect inside = WellInside(G().bigWell);
    const Picture& p = **scalePict;
    const int h = local.h - inside.left, v = local.v - inside.top;
    if (h < 0 || v < 0 || h >= p.width || v >= p.height) return;
    const UInt32 x = p.pixels[size_t(v) * size_t(p.width) + size_t(h)];
    RGBColor c{UInt16(((x >> 16) & 0xFF) * 257), UInt16(((x >> 8) & 0xFF) * 257), UInt16((x & 0xFF) * 257)};
    ShowSkyColor(c);
}

// The sky colour of the current time as typed: "#RRGGBB" or "R, G, B".
// What cannot be read is said, and comes back to be mended.
void TypeSkyColor()
{
    std::string typed = SkyColorText(editSkyMap->skyColor[G().timeIndex]);
    // The time as its pop-up names it.
    const std::string prompt = "The sky's color at " +
                               NQP_ControlItem(PlatformControl(G().timePopup), G().timeIndex + 1) +
                               ", as #RRGGBB or as red, green, blue from 0 to 255:";
    for (;;) {
        if (InputDialog(prompt.c_str(), &typed) != FourCC("ok  ")) return;
        RGBColor c{};
        if (ReadSkyColor(typed, &c)) {
            ShowSkyColor(c);
            return;
        }
        AlertDialog(
            "That is not a color.",
            "Type it as #RRGGBB (such as #6090E0) or as three numbers from 0 to 255 (such as 96, 144, 224).",
            "OK");
    }
}

bool SaveEditedSkyMap();

// The size the editor window takes for a width: 620 to 892 wide, the big
// well's inside (width - 252) x (height - 88) at 4:3.
NQPRect SkyMapWindowBounds(NQPRect asked, NQPRect previous)
{
    NQPRect r = asked;
    if (asked.right - asked.left != previous.right - previous.left ||
        asked.bottom - asked.top != previous.bottom - previous.top) {
        // It grows and shrinks from its bottom-right corner only.
        r.left = previous.left;
        r.top = previous.top;
        r.right = SInt16(previous.left + (asked.right - asked.left));
    }
    const SInt16 width = std::clamp<SInt16>(SInt16(r.right - r.left), kMinWidth, kMaxWidth);
    r.right = SInt16(r.left + width);
    r.bottom = SInt16(r.top + kBottomHeight + SInt16(double(width - kSideWidth) * 0.75));
    return r;
}

// Lays the controls out for a new size: the big well takes the room, the
// column beside it keeps to the right edge and the buttons to the corner.
void LayOutSkyMapWindow(SInt16 dh, SInt16 dv, SInt16 width, SInt16 height)
{
    ControlRef root = GetRootControl(G().window);
    const Rect big = GetControlBounds(G().bigWell);
    const int count = NQP_CountSubControls(PlatformControl(root));
    for (int i = 1; i <= count; ++i) {
        ControlRef c = EngineControl(NQP_IndexedSubControl(PlatformControl(root), i));
        if (!c || c == G().bigWell) continue;
        const Rect r = GetControlBounds(c);
        if (r.left < big.right) continue;
        const UInt32 command = GetControlCommandID(c);
        OffsetControl(c, dh, command == FourCC("ok  ") || command == FourCC("not!") ? dv : 0);
    }
    NQP_SetControlBounds(PlatformControl(G().bigWell),
                         NQPRect{big.top, big.left, SInt16(big.top + height - kBottomHeight + 8),
                                 SInt16(big.left + width - kSideWidth + 8)});
}

OSStatus SkyMapBoundsChanging()
{
    NQPRect asked, previous;
    if (!NQP_GetChangingBounds(PlatformWindow(G().window), &asked, &previous)) {
        AlertDialog("GetEventParameter() failed.", long(paramErr), "OK");
        return noErr;
    }
    const NQPRect r = SkyMapWindowBounds(asked, previous);
    NQP_SetChangingBounds(PlatformWindow(G().window), r);
    const SInt16 width = SInt16(r.right - r.left), height = SInt16(r.bottom - r.top);
    const SInt16 dh = SInt16(width - (previous.right - previous.left));
    const SInt16 dv = SInt16(height - (previous.bottom - previous.top));
    if (dh || dv) {
        LayOutSkyMapWindow(dh, dv, width, height);
        if (G().bigWellPict) ShowBigWell();
    }
    return noErr;
}

// The Import button: an image file chosen in the file dialog goes into the
// selected picture or alpha well.
void ImportButton()
{
    SkyMapGlobals& g = G();
    const bool imageWell = g.wellSelected && IsEditorWell(g.selectedWell);
    if (!imageWell) {
        g.alphaSelected = 0;
        SelectPreviewWell(g.window);
    }
    FileClass file;
    if (!GetImageDialog(&desktopFOLD, &file)) return;
    PicHandle picture = nullptr;
    if (LoadPictFile_Quicktime(&picture, &file.ref) != noErr) {
        AlertDialog("Failed to read the image file.", "", "OK");
        return;
    }
    if (picture && g.wellSelected && (g.selectedWell == g.pictWell || g.selectedWell == g.alphaWell))
        ImportSkyMapImage(picture, g.window, g.selectedWell);
    else if (picture)
        KillPicture(picture);
}

// Copy: the selected well's picture, as the platform's clipboard takes a
// picture; without one, the designer is told that nothing was copied.
void CopySelectedPicture()
{
    PicHandle picture = G().wellSelected && IsEditorWell(G().selectedWell) ? CurrentImage() : nullptr;
    if (!picture || !*picture || !(*picture)->pixels || (*picture)->width <= 0 || (*picture)->height <= 0) {
        Beep();
        dlogPARAMS.parentWindow = G().window;
        dlogPARAMS.useSheet = 1;
        AlertDialog("Nothing was copied: select a picture or an alpha picture first.", "", "OK");
        return;
    }
    CopyPicture(picture);
}

// The well Tab last stopped at: the wells take no keyboard focus of their own.
ControlRef tabWell = nullptr;

// A stop of Tab: a control, and for the JPEG box and its slider the well
// (0 the picture, 1 the alpha) whose picture they act on.
struct TabStop
{
    ControlRef control;
    int alpha;
};

// Tab and Shift+Tab go round every control of the window, the wells too.
// Each of the picture and alpha wells is followed by the JPEG box and the
// slider acting on its picture, the well staying chosen, and Import imports
// into the well chosen; Tab into any other control lets the well go (the
// box and slider disabled), as a click there does.
void TabRound(bool back)
{
    SkyMapGlobals& g = G();
    const TabStop ring[] = {{g.fadeBox, -1},
                            {g.timePopup, -1},
                            {g.pictWell, 0},
                            {g.jpegBox, 0},
                            {g.slider, 0},
                            {g.alphaWell, 1},
                            {g.jpegBox, 1},
                            {g.slider, 1},
                            {g.importButton, -1},
                            {g.colorWell, -1},
                            {g.scrollH, -1},
                            {g.scrollV, -1},
                            {g.driftH, -1},
                            {g.driftV, -1},
                            {GetControlByCommand(g.window, FourCC("not!")), -1},
                            {GetControlByCommand(g.window, FourCC("ok  ")), -1}};
    const int n = int(std::size(ring));
    const bool imageWell = g.wellSelected && IsEditorWell(g.selectedWell);
    NQPControl* focused = NQP_KeyboardFocus(PlatformWindow(g.window));
    TabStop current{focused ? EngineControl(focused) : nullptr, -1};
    if (current.control == g.jpegBox || current.control == g.slider)
        current.alpha = g.alphaSelected;
    else if (!focused && tabWell == g.colorWell && g.selectedWell == g.colorWell)
        current.control = g.colorWell;
    else if (!focused && tabWell && imageWell)
        current = {g.selectedWell, g.alphaSelected};
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (ring[i].control == current.control && (ring[i].alpha < 0 || ring[i].alpha == current.alpha))
            at = i;
    for (int step = 1; step <= n; ++step) {
        const int i = at < 0 ? (back ? n - step : step - 1) : ((at + (back ? -step : step)) % n + n) % n;
        const ControlRef c = ring[i].control;
        if (!c || !NQP_IsControlShown(PlatformControl(c))) continue;
        if (c == g.colorWell) {
            SelectColorWell(g.window);
            tabWell = c;
            return;
        }
        if (ring[i].alpha >= 0) {
            // A well and the box and slider after it: that well chosen.
            if (!g.wellSelected || g.alphaSelected != ring[i].alpha) {
                g.alphaSelected = UInt8(ring[i].alpha);
                SelectPreviewWell(g.window);
            }
            if (c == g.pictWell || c == g.alphaWell) {
                ClearKeyboardFocus(g.window);
                tabWell = c;
                return;
            }
        } else if (c != g.importButton) {
            DeselectPreviewWell(g.window, 1);
        }
        if (!NQP_IsControlActive(PlatformControl(c))) continue;
        tabWell = nullptr;
        SetKeyboardFocus(g.window, c);
        // A field's text is selected whole, as the dialogs' own Tab does.
        if (NQP_ControlKind(PlatformControl(c)) == kNQPEditText)
            NQP_SelectControlText(PlatformControl(c), 0, 32767);
        return;
    }
}

OSStatus SkyMapKey(const NQPEvent* e)
{
    const unsigned char ch = UInt8(e->message & 0xFF);
    const bool command = e->modifiers & kNQPCmdKey;
    const bool bare = !(e->modifiers & (kNQPCmdKey | kNQPShiftKey | kNQPOptionKey | kNQPControlKey));
    if ((command && (ch == 'c' || ch == 'C')) || (bare && e->keyCode == 99)) {
        CopySelectedPicture();
        return noErr;
    }
    if ((command && (ch == 'v' || ch == 'V')) || (bare && e->keyCode == 118)) {
        PasteIntoWell();
        return noErr;
    }
    if (command) return eventNotHandledErr;
    switch (ch) {
    case 27:
        // Escape is Cancel.
        PostControlClickEvent(GetControlByCommand(G().window, FourCC("not!")), 1);
        return noErr;
    case 3:
    case 13:
        // Return and Enter are OK, the window's default button.
        PostControlClickEvent(GetControlByCommand(G().window, FourCC("ok  ")), 1);
        return noErr;
    case 8:
        if (G().wellSelected) RemoveCurrentImage();
        break;
    case 9:
        SetCCursor(nullptr);
        TabRound(e->modifiers & kNQPShiftKey);
        return noErr;
    case ' ':
        // Space on the chosen colour well: the sky colour typed.
        if (G().selectedWell == G().colorWell && !NQP_KeyboardFocus(PlatformWindow(G().window))) {
            TypeSkyColor();
            return noErr;
        }
        break;
    case 'p':
        G().alphaSelected = G().wellSelected ? UInt8(!G().alphaSelected) : 0;
        SelectPreviewWell(G().window);
        break;
    case 'j':
        PostControlClickEvent(G().jpegBox, GetControlValue(G().jpegBox) ? 0 : 1);
        break;
    default:
        break;
    }
    return eventNotHandledErr;
}

void JpegHit()
{
    if (!G().bigWellPict && !CurrentImage()) return;
    const UInt8 on = GetControlValue(G().jpegBox) ? 1 : 0;
    CurrentFlag(editSkyMap->compression) = on;
    if (on) {
        EnableControl(G().slider);
        SetCompressedPict();
    } else {
        DisableControl(G().slider);
        G().bigWellPict = CurrentImage();
    }
    ShowBigWell();
    UpdateImageSizeText();
}

OSStatus SkyMapHit(const NQPEvent* e)
{
    ControlRef control = EngineControl(NQP_EventControl(e));
    const UInt32 command = control ? GetControlCommandID(control) : 0;
    if (command == FourCC("fade")) {
        if (GetControlValue(G().fadeBox)) {
            EnableControl(G().timePopup);
        } else {
            ClickTime(1);
            DisableControl(G().timePopup);
        }
    } else if (command == FourCC("time")) {
        UpdatePictureControls(G().window);
    } else if (command == FourCC("picw")) {
        G().alphaSelected = 0;
        SelectPreviewWell(G().window);
    } else if (command == FourCC("alpw")) {
        G().alphaSelected = 1;
        SelectPreviewWell(G().window);
    } else if (command == FourCC("colr")) {
        SelectColorWell(G().window);
    } else if (command == FourCC("biwl")) {
        if (G().selectedWell == G().colorWell) {
            const Point mouse = WindowMouse(G().window);
            PickSkyColor(NQPPoint{mouse.v, mouse.h});
        }
    } else if (command == FourCC("slid")) {
        if (GetControlValue(G().jpegBox)) {
            CurrentQuality() = SliderToRealValue(G().slider, kLowQuality, kHighQuality);
            JpegHit();
        }
    } else if (command == FourCC("jpeg")) {
        JpegHit();
    } else if (command == FourCC("scrH") || command == FourCC("scrV")) {
        DeselectPreviewWell(G().window, 1);
    } else if (command == FourCC("impt")) {
        ImportButton();
    } else if (command == FourCC("ok  ")) {
        if (SaveEditedSkyMap()) {
            G().result = FourCC("ok  ");
            QuitAppModalLoopForWindow(G().window);
        }
    } else if (command == FourCC("not!")) {
        G().result = FourCC("not!");
        QuitAppModalLoopForWindow(G().window);
    }
    return eventNotHandledErr;
}

} // namespace

OSStatus ImageWellFocusHandler_Hilite(NQPTarget*, const NQPEvent* event, void* selectedWell)
{
    if (!event || event->eventClass != kNQPClassControl || event->kind != kNQPControlDraw)
        return eventNotHandledErr;
    auto* selected = static_cast<ControlRef*>(selectedWell);
    NQPControl* control = NQP_EventControl(event);
    if (selected && control && EngineControl(control) == *selected) {
        NQPRect r = NQP_ControlBounds(control);
        r = NQPRect{SInt16(r.top + 4), SInt16(r.left + 4), SInt16(r.bottom - 4), SInt16(r.right - 4)};
        NQP_DrawFocusRing(NQP_ControlWindow(control), r);
    }
    return noErr;
}

void SkyMapGlobals::Init()
{
    selectedWell = nullptr;
    wellSelected = 0;
    for (int t = 0; t < 4; ++t) {
        KillPict(&wellPreview[t][0]);
        KillPict(&wellPreview[t][1]);
        KillPict(&swatch[t]);
    }
}

OSStatus SkyMapDialogEventHandler(NQPTarget*, const NQPEvent* e, void*)
{
    if (!e || !editSkyMap) return eventNotHandledErr;
    if (e->eventClass == kNQPClassKeyboard && e->kind == kNQPRawKeyDown) return SkyMapKey(e);
    if (e->eventClass == kNQPClassControl && e->kind == kNQPControlHit) return SkyMapHit(e);
    if (e->eventClass == kNQPClassWindow && e->kind == kNQPWindowBoundsChanging)
        return SkyMapBoundsChanging();
    if (e->eventClass == kNQPClassMouse && e->kind == kNQPMouseDown) {
        // A click on a well (whose picture takes no clicks of its own) is that well's hit.
        const NQPPoint p = e->local;
        for (ControlRef well : {G().bigWell, G().pictWell, G().alphaWell, G().colorWell}) {
            const Rect r = GetControlBounds(well);
            if (p.h < r.left || p.h >= r.right || p.v < r.top || p.v >= r.bottom) continue;
            if (well == G().bigWell) {
                if (G().selectedWell == G().colorWell) PickSkyColor(p);
            } else {
                NQPEvent hit = *e;
                hit.eventClass = kNQPClassControl;
                hit.kind = kNQPControlHit;
                hit.message = NQP_ControlNumber(PlatformControl(well));
                SkyMapHit(&hit);
            }
            return noErr;
        }
        return eventNotHandledErr;
    }
    if (e->eventClass == kNQPClassMouse && e->kind == kNQPMouseMoved) {
        const Rect big = GetControlBounds(G().bigWell);
        const NQPPoint p = e->local;
        const bool over = p.h >= big.left && p.h < big.right && p.v >= big.top && p.v < big.bottom;
        SetCCursor(G().selectedWell == G().colorWell && over ? G().dropper : nullptr);
    }
    return eventNotHandledErr;
}

void UpdatePictureControls(WindowRef window)
{
    DeselectPreviewWell(window, 1);
    G().timeIndex = SInt8(std::clamp<int>(GetControlValue(G().timePopup) - 1, 0, 3));
    const int t = G().timeIndex;
    G().bigWellPict = editSkyMap->pict[t];
    ShowBigWell();
    SetControlPict(G().pictWell, G().wellPreview[t][0]);
    SetControlPict(G().alphaWell, G().wellPreview[t][1]);
    SetControlPict(G().colorWell, G().swatch[t]);
    NameColorWell();
    SelectPreviewWell(window);
}

void SelectPreviewWell(WindowRef window)
{
    DeselectPreviewWell(window, 0);
    ClearKeyboardFocus(window);
    G().selectedWell = G().alphaSelected ? G().alphaWell : G().pictWell;
    DrawOneControl(G().selectedWell);
    G().wellSelected = 1;
    EnableControl(G().jpegBox);
    SetControlValue(G().jpegBox, CurrentFlag(editSkyMap->compression));
    if (GetControlValue(G().jpegBox))
        EnableControl(G().slider);
    else
        DisableControl(G().slider);
    SetControlValue(G().slider, RealValueToSlider(CurrentQuality(), G().slider, kLowQuality, kHighQuality));
    G().bigWellPict = CurrentImage();
    if (CurrentFlag(editSkyMap->compression) && CurrentImage()) SetCompressedPict();
    ShowBigWell();
    UpdateImageSizeText();
    if (CurrentFlag(G().compressionLocked)) {
        DisableControl(G().jpegBox);
        DisableControl(G().slider);
    }
}

void DeselectPreviewWell(WindowRef, UInt8 disableJpeg)
{
    if (!G().selectedWell) return;
    ControlRef was = G().selectedWell;
    G().selectedWell = nullptr;
    DrawOneControl(was);
    if (disableJpeg) {
        DisableControl(G().jpegBox);
        DisableControl(G().slider);
    }
    G().wellSelected = 0;
}

void SelectColorWell(WindowRef window)
{
    DeselectPreviewWell(window, 1);
    ClearKeyboardFocus(window);
    G().selectedWell = G().colorWell;
    DrawOneControl(G().colorWell);
}

void SkyMap_MakePreviewPict(char time, UInt8 alpha)
{
    PicHandle image = alpha ? editSkyMap->alphaPict[int(time)] : editSkyMap->pict[int(time)];
    if (!image || !*image) return;
    const Picture& p = **image;
    const SInt16 w = SInt16(std::max<SInt32>(1, p.width / 9)), h = SInt16(std::max<SInt32>(1, p.height / 9));
    std::vector<UInt32> pixels(size_t(w) * size_t(h));
    for (SInt16 y = 0; y < h; ++y)
        for (SInt16 x = 0; x < w; ++x)
            pixels[size_t(y) * size_t(w) + size_t(x)] =
                p.pixels[size_t(y * p.height / h) * size_t(p.width) + size_t(x * p.width / w)];
    PicHandle& preview = G().wellPreview[int(time)][alpha ? 1 : 0];
    KillPict(&preview);
    preview = PictureOfPixels(pixels, w, h);
}

void SetControlPictScaled(WindowRef, ControlRef control, PicHandle picture, Rect* rect)
{
    if (!control) return;
    if (!picture || !*picture || !rect) {
        SetControlPict(control, nullptr);
        return;
    }
    const Picture& p = **picture;
    if (p.width <= 0 || p.height <= 0) return;
    const double scale = std::min(
        {1.0, double(rect->right - rect->left) / p.width, double(rect->bottom - rect->top) / p.height});
    const SInt16 w = SInt16(std::max(1.0, p.width * scale)), h = SInt16(std::max(1.0, p.height * scale));
    std::vector<UInt32> pixels(size_t(w) * size_t(h));
    for (SInt16 y = 0; y < h; ++y)
        for (SInt16 x = 0; x < w; ++x)
            pixels[size_t(y) * size_t(w) + size_t(x)] =
                p.pixels[size_t(SInt32(y / scale)) * size_t(p.width) + size_t(SInt32(x / scale))];
    *rect = Rect{0, 0, h, w};
    // What the window shows is 16 bits a pixel.
    for (UInt32& x : pixels)
        x = ((x >> 19 & 31) * 255 / 31) << 16 | ((x >> 11 & 31) * 255 / 31) << 8 | ((x >> 3 & 31) * 255 / 31);
    KillPict(&scalePict);
    scalePict = PictureOfPixels(pixels, w, h);
    SetControlPict(control, scalePict);
}

void MakeColorPict(PicHandle* swatch, RGBColor* colour)
{
    if (!swatch || !colour) return;
    const UInt32 x = UInt32(colour->red >> 8) << 16 | UInt32(colour->green >> 8) << 8 | (colour->blue >> 8);
    KillPict(swatch);
    *swatch = PictureOfPixels(std::vector<UInt32>(16 * 16, x), 16, 16);
}

void UpdateImageSizeText()
{
    std::string text = "n/a";
    if (G().bigWellPict && G().wellSelected) {
        const size_t bytes =
            CurrentFlag(editSkyMap->compression) ? compressedBYTES : PNGSizeOf(G().bigWellPict);
        text = std::to_string(bytes / 1024) + "k";
    }
    Str255 p;
    ToPStr(text, p, 255);
    SetControlText(G().newSizeText, p);
}

void SetCompressedPict()
{
    PicHandle image = CurrentImage();
    if (!image || !*image) return;
    const Picture& p = **image;
    const int quality = 50 + (CurrentQuality() - kLowQuality) * 50 / (kHighQuality - kLowQuality);
    std::vector<UInt8> bytes;
    std::vector<UInt32> decoded;
    int w = 0, h = 0;
    KillPict(&G().compressedPict);
    compressedBYTES = 0;
    if (!NQP_EncodeJPEG(p.pixels, p.width, p.height, p.width * 4, quality, &bytes) ||
        !NQP_DecodeJPEG(bytes.data(), bytes.size(), &decoded, &w, &h)) {
        AlertDialog(long(-1), 0, "OK");
    } else {
        compressedBYTES = bytes.size();
        G().compressedPict = PictureOfPixels(decoded, SInt16(w), SInt16(h));
    }
    G().bigWellPict = G().compressedPict;
}

UInt8 CheckImagesAndAlphas(WindowRef)
{
    SkyMap& sky = *editSkyMap;
    sky.transitions = GetControlValue(G().fadeBox) ? 1 : 0;
    const bool multipleAlphas = sky.transitions && (sky.alphaPict[1] || sky.alphaPict[2] || sky.alphaPict[3]);
    const Rect day = sky.pict[0] ? QDGetPictureBounds(sky.pict[0]) : Rect{0, 0, 0, 0};
    const Rect dayAlpha = sky.alphaPict[0] ? QDGetPictureBounds(sky.alphaPict[0]) : Rect{0, 0, 0, 0};
    auto same = [](PicHandle a, const Rect& b) {
        const Rect r = QDGetPictureBounds(a);
        return r.right - r.left == b.right - b.left && r.bottom - r.top == b.bottom - b.top;
    };
    // The size checks show the size to match (the day picture's) on their detail line.
    auto fail = [&](int time, UInt8 alpha, const char* message, const char* detail = "") {
        Beep();
        ClickTime(SInt16(time + 1));
        G().alphaSelected = alpha;
        SelectPreviewWell(G().window);
        ParamText_(StrDoub(day.right - day.left, 0), StrDoub(day.bottom - day.top, 0), nullptr, nullptr);
        AlertDialog(message, detail, "OK");
        return UInt8(1);
    };
    const char* const daySize = "(^0 x ^1)";
    if (!sky.pict[0]) return fail(0, 0, "The main sky image is missing.");
    if (sky.transitions)
        for (int t = 0; t < 4; ++t) {
            if (!sky.pict[t])
                return fail(t, 0,
                            "One of the sky images is missing.  If you are using day/night fading, all "
                            "four of the sky images must be present.");
            if (multipleAlphas && !sky.alphaPict[t])
                return fail(t, 1,
                            "One of the alpha images is missing.  If you are using day/night fading with "
                            "multiple alphas, all four of the alpha images must be present.");
        }
    if (sky.alphaPict[0] && !same(sky.alphaPict[0], day))
        return fail(0, 1, "The dimensions of the alpha image must match the dimensions of the sky image.",
                    daySize);
    if (sky.transitions)
        for (int t = 1; t < 4; ++t) {
            if (!same(sky.pict[t], day))
                return fail(t, 0,
                            "The dimensions of the each sky image must match the dimensions of the main "
                            "sky image.",
                            daySize);
            if (multipleAlphas && !same(sky.alphaPict[t], dayAlpha))
                return fail(t, 1,
                            "The dimensions of the each alpha image must match the dimensions of the "
                            "main alpha image.",
                            daySize);
        }
    return 0;
}

namespace {

// The files a load of the saved map would read that the save did not write:
// images removed in the window, which a later load must not read back.
void DeleteUnwrittenSkyMapFiles(const std::string& mapName)
{
    const SkyMap& sky = *editSkyMap;
    const std::string folder = CustomSkyMapsFolder();
    std::vector<std::string> stale;
    if (!sky.hasAlpha[0]) stale.push_back(mapName + kAlphaSuffix + ".png");
    if (sky.transitions)
        for (int t = 1; t < 4; ++t)
            if (!sky.hasAlpha[t]) stale.push_back(mapName + kSkyTimeSuffix[t] + kAlphaSuffix + ".png");
    for (const std::string& file : stale)
        if (FileExistsInDirectory(file.c_str(), folder) && !IsAnotherSkyMapFile(file, mapName, folder))
            DeleteFileInDirectory(file.c_str(), folder);
}

// The name a new map is saved under, asked until usable and free; empty on Cancel.
std::string AskNewMapName()
{
    std::string name = "Untitled";
    for (;;) {
        dlogPARAMS.shortInput = 1;
        if (InputDialog("Save new sky map as:", &name) != FourCC("ok  ")) return std::string();
        if (!IsUsableSkyMapName(name)) {
            RefuseSkyMapName(name);
            continue;
        }
        if (!FileExistsInDirectory((name + ".plist").c_str(), CustomSkyMapsFolder()) &&
            !FileExistsInDirectory((name + ".plist").c_str(), BuiltInSkyMapsFolder()))
            return name;
        Beep();
        SetParamText(name);
        dlogPARAMS.iconID = 0;
        AlertDialog("There is already a sky map named \"^0.\"  Please choose a different name.", "", "OK");
    }
}

bool SaveEditedSkyMap()
{
    ClearKeyboardFocus(G().window);
    if (CheckImagesAndAlphas(G().window)) return false;
    SkyMap& sky = *editSkyMap;
    const std::string name = G().newMap ? AskNewMapName() : FromPStr(sky.name);
    if (name.empty()) return false;

    sky.transitions = GetControlValue(G().fadeBox) ? 1 : 0;
    ControlRef fields[4] = {G().scrollH, G().scrollV, G().driftH, G().driftV};
    double* values[4] = {&sky.scrollH, &sky.scrollV, &sky.driftH, &sky.driftV};
    for (int i = 0; i < 4; ++i) {
        Str255 text;
        GetControlText(fields[i], text);
        PStringToDouble(text, values[i]);
    }
    sky.skyObjects = 0;
    for (int t = 0; t < 4; ++t)
        sky.hasAlpha[t] = sky.alphaPict[t] ? 1 : 0;

    // Custom maps are written plain.
    ClearString(sky.cryptKey);
    dlogPARAMS.parentWindow = G().window;
    OpenProgressDialog("Save Sky Map", 1, "Saving images...");
    const SInt16 saved = sky.Save(name.c_str(), CustomSkyMapsFolder());
    const int why = errno;
    CloseProgressDialog();
    if (saved != 0) {
        // A replace the designer declined is no failure of the disk.
        const std::string message =
            why == ECANCELED
                ? "The sky map \"" + name +
                      "\" was not saved: you chose to keep the files another program changed."
                : "The sky map \"" + name + "\" could not be saved: its files could not be written.";
        AlertDialog(message.c_str(), CustomSkyMapsFolder().c_str(), "OK");
        return false;
    }
    DeleteUnwrittenSkyMapFiles(name);

    UpdateMenu_SkyMap();
    if (L_WindowData* data = FrontLevelRecord(); data && !EmptyString(sky.name)) {
        SkyMap& levelSky = data->windLevel.skyMap;
        if (FromPStr(levelSky.name) == name) {
            Str31 key;
            CopyString(levelSky.cryptKey, key);
            LendSkyPictureMap(levelSky);
            levelSky.LoadCustom(name.c_str(), data->windLevel.customSkyMapsFolder, key, nullptr);
            LoadSkyMapImages(data);
            if (levelEDIT) levelEDIT->Redraw();
        }
    }
    return true;
}

} // namespace

void EditSkyMapDialog(UInt8 isNew)
{
    const Boolean wasVisible = cursorVIS;
    NumberParams scrollParams, driftParams;
    scrollParams.minimum = 0;
    scrollParams.maximum = 99.9f;
    scrollParams.decimals = 1;
    driftParams.minimum = -99.9f;
    driftParams.maximum = 99.9f;
    driftParams.decimals = 1;

    SkyMap sky;
    const Rect full{0, 0, 480, 640};
    for (int t = 0; t < 4; ++t) {
        CreatePixMap2(16, &sky.pmap[t], full, 1, 0, 1);
        sky.alphaPmap[t] = GetPixMapAlpha(sky.pmap[t]);
        if (sky.alphaPmap[t] && alphaCLUT) SetPixMapColorTable(sky.alphaPmap[t], alphaCLUT);
    }
    SkyMapGlobals& g = G();
    g.Init();
    tabWell = nullptr;
    g.newMap = isNew;
    g.result = 0;
    editSkyMap = &sky;
    PushPort();
    Str255 dropperName;
    CopyCString("Dropper", dropperName);
    g.dropper = GetCCursorName(dropperName);

    IBNibRef nib = nullptr;
    NQPHandler* handlers[8] = {};
    WindowDragData dragData;
    bool dragsInstalled = false;
    auto close = [&] {
        if (dragsInstalled) RemoveDragHandlers(g.window);
        for (NQPHandler* h : handlers)
            NQP_RemoveEventHandler(h);
        if (g.window) NQP_SetWindowRefCon(PlatformWindow(g.window), nullptr);
        if (g.window) DisposeWindow(g.window);
        g.window = nullptr;
        if (nib) DisposeNibReference(nib);
        KillPict(&scalePict);
        KillPict(&g.compressedPict);
        if (g.dropper) DisposeCCursor(g.dropper);
        g.dropper = nullptr;
        g.Init();
        g.bigWellPict = nullptr;
        sky.Dispose();
        for (int t = 0; t < 4; ++t)
            DestroyPixMap(&sky.pmap[t]);
        editSkyMap = nullptr;
        PopPort();
        NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
        if (!wasVisible && cursorVIS) {
            HideCursor();
            cursorVIS = 0;
        }
    };

    if (!isNew) {
        Str31 name = {0};
        if (levelEDIT && levelEDIT->level) CopyString(levelEDIT->level->skyMap.name, name);
        Str31 verb;
        CopyCString("Edit", verb);
        if (!ChooseSkyMapDialog(verb, name, 0, 0)) return close();
        const SInt16 loaded = sky.LoadCustom(Str(name), CustomSkyMapsFolder(), filePREFS.cryptKey, nullptr);
        if (loaded != 0) {
            AlertDialog(("The sky map \"" + std::string(Str(name)) + "\" could not be opened: " +
                         (loaded == kLevelsNotFoundErr ? "its file is no longer there."
                                                       : "its files are damaged or could not be read."))
                            .c_str(),
                        CustomSkyMapsFolder().c_str(), "OK");
            return close();
        }
        CopyString(name, sky.name);
    }

    if (CreateNibReference("SkyMaps", &nib) != noErr) {
        AlertDialog("CreateNibReferenceWithCFBundle() failed.", long(-1), "OK");
        return close();
    }
    g.window = GetNibWindow(nib, "Edit Sky Map");
    if (!g.window) {
        AlertDialog("CreateWindowFromNib() failed.", long(-1), "OK");
        return close();
    }
    if (const OSErr err = InstallDragHandlers(g.window); err != 0) {
        AlertDialog("InstallDragHandlers() failed.", long(err), "OK");
        return close();
    }
    dragsInstalled = true;
    NQP_SetWindowRefCon(PlatformWindow(g.window), &dragData);
    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(g.window));
    handlers[0] =
        NQP_InstallEventHandler(target, kNQPClassControl, kNQPControlHit, SkyMapDialogEventHandler, nullptr);
    handlers[1] =
        NQP_InstallEventHandler(target, kNQPClassKeyboard, kNQPRawKeyDown, SkyMapDialogEventHandler, nullptr);
    handlers[2] =
        NQP_InstallEventHandler(target, kNQPClassMouse, kNQPMouseMoved, SkyMapDialogEventHandler, nullptr);
    handlers[3] =
        NQP_InstallEventHandler(target, kNQPClassMouse, kNQPMouseDown, SkyMapDialogEventHandler, nullptr);
    handlers[4] = NQP_InstallEventHandler(target, kNQPClassWindow, kNQPWindowBoundsChanging,
                                          SkyMapDialogEventHandler, nullptr);
    if (!handlers[0] || !handlers[1] || !handlers[2] || !handlers[3] || !handlers[4]) {
        AlertDialog("InstallWindowEventHandler() failed.", long(paramErr), "OK");
        return close();
    }

    struct Lookup
    {
        ControlRef* control;
        const char* command;
    } lookups[] = {{&g.fadeBox, "fade"},     {&g.bigWell, "biwl"},     {&g.timePopup, "time"},
                   {&g.pictWell, "picw"},    {&g.alphaWell, "alpw"},   {&g.jpegBox, "jpeg"},
                   {&g.slider, "slid"},      {&g.scrollH, "scrH"},     {&g.scrollV, "scrV"},
                   {&g.driftH, "drfH"},      {&g.driftV, "drfV"},      {&g.percentText, "perc"},
                   {&g.oldSizeText, "osiz"}, {&g.newSizeText, "nsiz"}, {&g.colorWell, "colr"},
                   {&g.importButton, "impt"}};
    for (const Lookup& l : lookups) {
        const char* c = l.command;
        *l.control = GetControlByCommand(g.window, (UInt32(UInt8(c[0])) << 24) | (UInt32(UInt8(c[1])) << 16) |
                                                       (UInt32(UInt8(c[2])) << 8) | UInt8(c[3]));
        if (!*l.control) {
            AlertDialog("CreateWindowFromNib() failed.", long(-25), "OK");
            return close();
        }
    }
    SetControlMinimum(g.timePopup, 1);
    SetControlMaximum(g.timePopup, 4);
    SetControlValue(g.timePopup, 1);
    int next = 5;
    for (ControlRef well : {g.pictWell, g.alphaWell, g.colorWell}) {
        handlers[next] =
            NQP_InstallEventHandler(NQP_ControlTarget(PlatformControl(well)), kNQPClassControl,
                                    kNQPControlDraw, ImageWellFocusHandler_Hilite, &g.selectedWell);
        if (!handlers[next++]) {
            AlertDialog("InstallControlEventHandler() failed.", long(paramErr), "OK");
            return close();
        }
    }
    NQP_SetDialogResizable(PlatformWindow(g.window));
    SetDropTargetControl(g.pictWell, g.window);
    SetDropTargetControl(g.alphaWell, g.window);
    InstallRealNumberFieldHandler(g.scrollH, &scrollParams);
    InstallRealNumberFieldHandler(g.scrollV, &scrollParams);
    InstallRealNumberFieldHandler(g.driftH, &driftParams);
    InstallRealNumberFieldHandler(g.driftV, &driftParams);

    SetCCursor(nullptr);
    if (!cursorVIS) {
        ShowCursor();
        cursorVIS = 1;
    }
    if (sky.transitions)
        SetControlValue(g.fadeBox, 1);
    else
        DisableControl(g.timePopup);

    // The loaded images, as pictures the window edits.
    if (!EmptyRect(&sky.pictRect)) {
        for (int t = 0; t < (sky.transitions ? 4 : 1); ++t) {
            sky.pict[t] = MakePicture(sky.pmap[t], &sky.pictRect);
            if ((t == 0 && sky.hasAlpha[0]) || t > 0)
                sky.alphaPict[t] = MakePicture(sky.alphaPmap[t], &sky.pictRect);
            SkyMap_MakePreviewPict(char(t), 0);
            SkyMap_MakePreviewPict(char(t), 1);
        }
    }
    DisableControl(g.jpegBox);
    DisableControl(g.slider);
    SetControlText(g.scrollH, StrDoub(sky.scrollH, 2));
    SetControlText(g.scrollV, StrDoub(sky.scrollV, 2));
    SetControlText(g.driftH, StrDoub(sky.driftH, 2));
    SetControlText(g.driftV, StrDoub(sky.driftV, 2));
    for (int t = 0; t < 4; ++t) {
        MakeColorPict(&g.swatch[t], &sky.skyColor[t]);
        for (int k = 0; k < 2; ++k)
            g.compressionLocked[t][k] = sky.compression[t][k];
    }
    SetControlPict(g.colorWell, g.swatch[0]);

    UpdatePictureControls(g.window);
    // Modal, in front of the palettes and above the level window it edits.
    NQP_ShowDialog(PlatformWindow(g.window), nullptr, false);
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    RunAppModalLoopForWindow(g.window);
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    close();
}

SInt16 ImportSkyMapImage(PicHandle picture, WindowRef window, ControlRef well)
{
    if (!picture || !*picture) return -666;
    if (!editSkyMap) {
        KillPicture(picture);
        return -666;
    }
    const Rect frame = QDGetPictureBounds(picture);
    const SInt16 width = SInt16(frame.right - frame.left), height = SInt16(frame.bottom - frame.top);
    if (width < 200 || height < 200) {
        Beep();
        ParamText_(StrDoub(200, 0), StrDoub(200, 0), StrDoub(width, 0), StrDoub(height, 0));
        AlertDialog("This image is smaller than the minimum size of ^0 x ^1.", "(^2 x ^3)", "OK");
        KillPicture(picture);
        return -777;
    }
    if (width > 640 || height > 480) {
        Rect image{0, 0, height, width}, target{0, 0, 480, 640};
        dlogPARAMS.SetOKString("Scale");
        if (ScaleDimensionsDialog("The image you are importing needs to be scaled down to 640x480.", 0, "",
                                  &image, &target, window) != FourCC("ok  ") ||
            !previewPMAP) {
            KillPicture(picture);
            return -666;
        }
        PlacePicHandle_Rect(picture, previewPMAP, image, nullptr, nullptr);
        KillPicture(picture);
        // Scaled to cover: the top-left 640 x 480 is kept.
        Rect cut = image;
        cut.right = std::min<SInt16>(cut.right, 640);
        cut.bottom = std::min<SInt16>(cut.bottom, 480);
        picture = MakePicture(previewPMAP, &cut);
        if (!picture) return -666;
    }

    const int t = G().timeIndex;
    const UInt8 alpha = well == G().alphaWell ? 1 : 0;
    PicHandle& image = alpha ? editSkyMap->alphaPict[t] : editSkyMap->pict[t];
    KillPict(&image);
    image = picture;
    if (well && well == G().selectedWell) {
        G().bigWellPict = image;
        ShowBigWell();
    }
    SkyMap_MakePreviewPict(char(t), alpha);
    SetControlPict(well, G().wellPreview[t][alpha]);

    G().compressionLocked[t][alpha] = 0;
    editSkyMap->compression[t][alpha] = 0;
    editSkyMap->quality[t][alpha] = kHighQuality;
    SetControlValue(G().jpegBox, 0);
    if (G().wellSelected) EnableControl(G().jpegBox);
    SetControlValue(G().slider, RealValueToSlider(kHighQuality, G().slider, kLowQuality, kHighQuality));
    DisableControl(G().slider);
    UpdateImageSizeText();
    return 0;
}

// ---- image files dropped on the wells --------------------------------------------------

DragHandlerGlobals gDragHandlerGlobals;
DragTrackingHandlerUPP mainTrackingHandlerUPP = nullptr;
DragReceiveHandlerUPP mainReceiveHandlerUPP = nullptr;
DragSendDataUPP mainSendDataUPP = nullptr;

namespace {

// The kinds a drop admits, after the extension has had its say.
constexpr OSType kDropKinds[] = {FourCC("PDF "), FourCC("pdf "), FourCC("PICT"), FourCC("JPEG"),
                                 FourCC("TIFF"), FourCC("GIFf"), FourCC("PNGf"), FourCC("TPIC"),
                                 FourCC("BMPf"), FourCC("8BPS")};

// The dragged item's local file, when the drag holds exactly one.
bool DraggedFile(DragRef drag, std::string* path)
{
    return drag && drag->uris.size() == 1 && NQP_LocalFileOfURI(drag->uris[0], path);
}

void HighlightDropTarget(ControlRef control, Boolean on)
{
    if (!control) return;
    SetWellDropTarget(control, on);
    DrawOneControl(control);
}

// The platform's drag messages become the tracking and receive handlers'.
bool SkyMapDropHandler(NQPWindow* window, const NQPDrag& d, void*)
{
    OpaqueDragRef drag;
    drag.uris = d.uris;
    drag.mouse = Point{d.global.v, d.global.h};
    drag.fromOwnWindow = d.fromOwnWindow;
    WindowRef w = EngineWindow(window);
    switch (d.message) {
    case kNQPDragEnterWindow:
        if (mainTrackingHandlerUPP(kDragTrackingEnterHandler, w, nullptr, &drag) != noErr) return false;
        mainTrackingHandlerUPP(kDragTrackingEnterWindow, w, nullptr, &drag);
        return gDragHandlerGlobals.acceptable && DragIsNotInSourceWindow(&drag);
    case kNQPDragInWindow:
        mainTrackingHandlerUPP(kDragTrackingInWindow, w, nullptr, &drag);
        return gDragHandlerGlobals.acceptable && DragIsNotInSourceWindow(&drag);
    case kNQPDragLeaveWindow:
        mainTrackingHandlerUPP(kDragTrackingLeaveWindow, w, nullptr, &drag);
        mainTrackingHandlerUPP(kDragTrackingLeaveHandler, w, nullptr, &drag);
        return true;
    case kNQPDragDrop: {
        const OSErr err = mainReceiveHandlerUPP(w, nullptr, &drag);
        mainTrackingHandlerUPP(kDragTrackingLeaveHandler, w, nullptr, &drag);
        return err == noErr;
    }
    }
    return false;
}

} // namespace

Boolean DragItemsAreAcceptable(DragRef drag)
{
    std::string path;
    if (!DraggedFile(drag, &path)) return false;
    const FSRef ref = FSRefOfPath(path.c_str());
    OSType kind = 0, creator = 0;
    if (!FSRefIsValid(&ref)) return false;
    LSGetApplicationTypeCreator(&ref, &kind, &creator);
    Str255 name, extension;
    if (FSRefGetName(&ref, name) != noErr) return false;
    GetFileNameExtension(name, extension);
    if (const OSType byExtension = ImageTypeOfExtension(extension)) kind = byExtension;
    return std::find(std::begin(kDropKinds), std::end(kDropKinds), kind) != std::end(kDropKinds);
}

Boolean DragIsNotInSourceWindow(DragRef drag)
{
    return drag && !drag->fromOwnWindow;
}

Boolean MouseIsInContentRgn(DragRef drag, WindowRef window)
{
    if (!drag || !window) return false;
    const Point p = GlobalToWindow(window, drag->mouse);
    const Rect port = GetPortRect(window);
    return p.h >= port.left && p.h < port.right && p.v >= port.top && p.v < port.bottom;
}

OSErr MyTrackingHandler(short message, WindowRef window, void*, DragRef drag)
{
    WindowDragData* data =
        window ? static_cast<WindowDragData*>(NQP_GetWindowRefCon(PlatformWindow(window))) : nullptr;
    switch (message) {
    case kDragTrackingEnterHandler:
        gDragHandlerGlobals.acceptable = DragItemsAreAcceptable(drag);
        gDragHandlerGlobals.state = -1;
        return gDragHandlerGlobals.acceptable ? OSErr(noErr) : OSErr(dragNotAcceptedErr);
    case kDragTrackingEnterWindow:
    case kDragTrackingInWindow:
    case kDragTrackingLeaveWindow: {
        if (!gDragHandlerGlobals.acceptable || !DragIsNotInSourceWindow(drag) || !data) return noErr;
        ControlRef target = message == kDragTrackingLeaveWindow
                                ? nullptr
                                : CheckDropTargetControl(window, GlobalToWindow(window, drag->mouse));
        if (target && target != data->currentDropTarget) {
            ProcessSerialNumber psn;
            if (GetProcessSerialNumber(APPL.creatorCode, &psn) == noErr) SetFrontProcess(&psn);
            HighlightDropTarget(data->currentDropTarget, 0);
            data->currentDropTarget = target;
            HighlightDropTarget(target, 1);
        } else if (!target && data->currentDropTarget) {
            HighlightDropTarget(data->currentDropTarget, 0);
            data->currentDropTarget = nullptr;
        }
        return noErr;
    }
    case kDragTrackingLeaveHandler:
        return noErr;
    default:
        return paramErr;
    }
}

OSErr MyReceiveHandler(WindowRef window, void*, DragRef drag)
{
    if (!DragItemsAreAcceptable(drag) || !MouseIsInContentRgn(drag, window) || !DragIsNotInSourceWindow(drag))
        return dragNotAcceptedErr;
    PushPort();
    SetPort_Window(window);
    ControlRef target = CheckDropTargetControl(window, GlobalToWindow(window, drag->mouse));
    PopPort();
    if (!target) return dragNotAcceptedErr;
    std::string path;
    if (!DraggedFile(drag, &path)) return dragNotAcceptedErr;
    const FSRef file = FSRefOfPath(path.c_str());
    HighlightDropTarget(target, 0);
    if (auto* data = static_cast<WindowDragData*>(NQP_GetWindowRefCon(PlatformWindow(window))))
        if (data->currentDropTarget == target) data->currentDropTarget = nullptr;
    SendWindowSpaceSetter(window, drag, &file);
    const Rect whole = GetPortRect(window);
    InvalWindowRect(window, whole);
    return noErr;
}

void SendWindowSpaceSetter(WindowRef window, DragRef drag, const FSRef* file)
{
    if (!window || !NQP_GetWindowRefCon(PlatformWindow(window))) return;
    ControlRef target = CheckDropTargetControl(window, GlobalToWindow(window, drag->mouse));
    if (!target) return;
    GraphicsImporter importer;
    if (const OSErr err = GetGraphicsImporterForFile(file, &importer); err != noErr) {
        AlertDialog(("The picture \"" + PathOfFSRef(file).substr(PathOfFSRef(file).find_last_of('/') + 1) +
                     "\" could not be imported: the editor could not read it as a picture.")
                        .c_str(),
                    PathOfFSRef(file).c_str(), "OK");
        return;
    }
    PicHandle picture = nullptr;
    if (const OSErr err = GraphicsImportGetAsPicture(&importer, &picture); err != noErr) {
        AlertDialog(("The picture \"" + PathOfFSRef(file).substr(PathOfFSRef(file).find_last_of('/') + 1) +
                     "\" could not be imported: the file is damaged or incomplete.")
                        .c_str(),
                    PathOfFSRef(file).c_str(), "OK");
        return;
    }
    ImportSkyMapImage(picture, window, target);
}

OSErr MySendDataProc(FlavorType, void*, ItemReference, DragRef)
{
    return noErr;
}

OSErr InstallDragHandlers(WindowRef window)
{
    if (!window) return paramErr;
    mainTrackingHandlerUPP = MyTrackingHandler;
    mainReceiveHandlerUPP = MyReceiveHandler;
    mainSendDataUPP = MySendDataProc;
    NQP_SetWindowDropHandler(PlatformWindow(window), SkyMapDropHandler, nullptr);
    return noErr;
}

void RemoveDragHandlers(WindowRef window)
{
    if (window) NQP_SetWindowDropHandler(PlatformWindow(window), nullptr, nullptr);
}

// ---- dragging a file out of a drop space -----------------------------------------------
// Nothing in the editor starts such a drag.

RgnHandle GetDragRegion(WindowRef window, SInt16 space)
{
    Rect r;
    if (GetSpaceRect(window, space, &r) != noErr) return nullptr;
    RgnHandle outline = NewRgn(), inner = NewRgn(), frame = NewRgn();
    RectRgn(outline, &r);
    Rect in{SInt16(r.top + 1), SInt16(r.left + 1), SInt16(r.bottom - 1), SInt16(r.right - 1)};
    RectRgn(inner, &in);
    XorRgn(outline, inner, frame);
    DisposeRgn(outline);
    DisposeRgn(inner);
    return frame;
}

OSErr GetDragDummyFile(WindowRef window, SInt16 space, FSRef* dummy)
{
    FSRef file;
    if (const OSErr err = GetSpaceSpec(window, space, &file); err != noErr) return err;
    Str255 name;
    if (const OSErr err = FSRefGetName(&file, name); err != noErr) return err;
    std::string path;
    if (tempFOLD.empty() || !JoinPathName(tempFOLD, name + 1, name[0], &path)) return bdNamErr;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return ioErr;
    std::fclose(f);
    if (dummy) *dummy = FSRefOfPath(path.c_str());
    return noErr;
}

OSErr AddPromiseHFSFlavor(DragRef drag, WindowRef window, SInt16 space)
{
    if (!drag) return paramErr;
    FSRef file;
    if (const OSErr err = GetSpaceSpec(window, space, &file); err != noErr) return err;
    // A drag here carries the file itself, as its URI.
    drag->uris.push_back(NQP_URIOfLocalFile(PathOfFSRef(&file)));
    return noErr;
}

OSErr DoWindowContentDrag(WindowRef window, SInt16 space)
{
    OpaqueDragRef drag;
    if (const OSErr err = AddPromiseHFSFlavor(&drag, window, space); err != noErr) return err;
    std::vector<std::string> paths;
    for (const std::string& uri : drag.uris) {
        std::string path;
        if (NQP_LocalFileOfURI(uri, &path)) paths.push_back(path);
    }
    return NQP_StartFileDrag(PlatformWindow(window), paths) ? OSErr(noErr) : OSErr(userCanceledErr);
}

OSErr CreateAETarget(OSType, AEDesc*)
{
    // There is no file manager process to address here.
    return procNotFound;
}
