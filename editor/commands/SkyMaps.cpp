/*
 * Carries out the sky-map commands: giving a level its map, listing maps in a pop-up, and
 * choosing, deleting, renaming and editing them. A map is a .plist with PNG pictures beside it,
 * and all its file names come from SkyMapFileNames, so a command that touches files first asks
 * IsAnotherSkyMapFile whether a name also belongs to a second map. Delete and rename save the open
 * levels first, then work inside a LevelsTransaction that is told at the end whether all went
 * well. The editor is modal: EditSkyMapDialog keeps the map on its stack, publishes it as
 * editSkyMap and shares the window's state through skyMapGlobals. Events reach
 * SkyMapDialogEventHandler, and its OK button checks, writes and reloads through SaveEditedSkyMap.
 */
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

// The chooser's window, null while closed. It can outlive ChooseSkyMapDialog when the caller asks
// to keep it open.
WindowRef skyMapDLOG = nullptr;

namespace {

// Follows the time suffix, if there is one, and stands just before ".png".
constexpr const char kAlphaSuffix[] = " (alpha)";

// The first byte is the length and the text follows without a closing null. A null pointer reads
// as empty.
std::string FromPStr(const unsigned char* p)
{
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

// Cuts longer text off at `limit` without a word. The buffer needs limit + 1 bytes, and limit may
// not pass 255, the most its length byte can hold.
void ToPStr(const std::string& text, unsigned char* p, size_t limit)
{
    p[0] = UInt8(std::min(text.size(), limit));
    std::memcpy(p + 1, text.data(), p[0]);
}

// Fills "^0" for the next alert, so it must be called before the alert whose message holds the
// mark.
void SetParamText(const std::string& text)
{
    Str255 p;
    ToPStr(text, p, 255);
    ParamText_(p, nullptr, nullptr, nullptr);
}

// The length is compared first, or the subtraction would wrap round for a text shorter than `end`.
// A text equal to `end` counts as ending with it.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Empty while no levels file is set, so callers can get an empty folder path.
std::string CustomSkyMapsFolder()
{
    return levelsFILE.empty() ? std::string() : levelsFILE + "/Sky Maps";
}

// The same folder inside the main levels file, again empty when that file is not set up.
std::string BuiltInSkyMapsFolder()
{
    return mainLevelsFILE.empty() ? std::string() : mainLevelsFILE + "/Sky Maps";
}

// The record kept in the level window's refcon, or null when no level window is open. Callers must
// test it.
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
    // A null or empty name stands for the default map, whose item reads "Default".
    CheckMenuItemByText(menu, name && name[0] ? name : PStr("Default"), checked,
                        ItemOf(MenuCommand::kDefaultSkyMap));
}

// Does nothing when the chooser is already closed, so each way out of a command may call it.
void CloseSkyMapChooser()
{
    if (!skyMapDLOG) return;
    DisposeWindow(skyMapDLOG);
    skyMapDLOG = nullptr;
}

} // namespace

// ---- the sky-map commands -----------------------------------------------------------------

std::vector<std::string> SkyMapFileNames(const std::string& mapName)
{
    // Nine names, and their order counts: RenameSkyMapFiles pairs the old and new lists by index.
    // The day picture has no time suffix, which is why the loop starts at 1.
    std::vector<std::string> names = {mapName + ".plist", mapName + ".png", mapName + kAlphaSuffix + ".png"};
    for (int t = 1; t < 4; ++t) {
        names.push_back(mapName + kSkyTimeSuffix[t] + ".png");
        names.push_back(mapName + kSkyTimeSuffix[t] + kAlphaSuffix + ".png");
    }
    return names;
}

// Tells whether a file that looks like part of `mapName` also belongs to a second map. For the map
// "Dusk", "Dusk (alpha).png" is its alpha, but it is also the main picture of a map called "Dusk
// (alpha)" if that one has a .plist in the folder. Delete, rename and save leave such a file
// alone.
bool IsAnotherSkyMapFile(const std::string& fileName, const std::string& mapName, const std::string& folder)
{
    // Every map whose eight file names hold fileName.
    std::vector<std::string> owners;
    if (EndsWith(fileName, ".plist")) owners.push_back(fileName.substr(0, fileName.size() - 6));
    if (EndsWith(fileName, ".png")) {
        // The name without ".png" may be a map's own name, so it is a candidate owner as it
        // stands.
        std::string stem = fileName.substr(0, fileName.size() - 4);
        owners.push_back(stem);
        // Two readings are tried: the stem as a picture, and the stem without the alpha suffix.
        // Each is then also tried without a time suffix, so a time-of-day alpha leads back to its
        // map's bare name.
        for (const std::string& picture :
             {stem, EndsWith(stem, kAlphaSuffix) ? stem.substr(0, stem.size() - std::strlen(kAlphaSuffix))
                                                 : std::string()}) {
            if (picture.empty()) continue;
            // The bare stem is already in the list.
            if (picture != stem) owners.push_back(picture);
            for (int t = 1; t < 4; ++t)
                if (EndsWith(picture, kSkyTimeSuffix[t]))
                    owners.push_back(picture.substr(0, picture.size() - std::strlen(kSkyTimeSuffix[t])));
        }
    }
    // A candidate counts only when its .plist exists, and the map asked about is never another
    // map. A name listed twice only costs a second look.
    for (const std::string& owner : owners)
        if (!owner.empty() && owner != mapName && FileExistsInDirectory((owner + ".plist").c_str(), folder))
            return true;
    return false;
}

// Accepts a name only if each file made from it can exist on disk and the name itself can be
// stored in a plist. The limit of 31 bytes is what a Str31 holds, so a longer name would be cut
// when it is copied into a level.
bool IsUsableSkyMapName(const std::string& name)
{
    if (name.empty() || name.size() > 31 || name.find('\0') != std::string::npos) return false;
    if (!IsValidFileName(reinterpret_cast<const unsigned char*>(name.data()), name.size())) return false;
    // Such a map's files would be another map's alpha and time-of-day files.
    if (EndsWith(name, kAlphaSuffix)) return false;
    for (int t = 1; t < 4; ++t)
        if (EndsWith(name, kSkyTimeSuffix[t])) return false;
    // Every file name is converted, not only the map's: the suffixes add length and the conversion
    // may add more, so a short name could still pass 255 bytes on disk.
    for (const std::string& file : SkyMapFileNames(name)) {
        std::string diskName;
        if (!MacRomanToDiskName(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                &diskName) ||
            diskName.size() > 255)
            return false;
    }
    return IsPlistStorable(name.c_str());
}

// Only reports. The asking loops call it and then ask again.
void RefuseSkyMapName(const std::string& name)
{
    Beep();
    SetParamText(name);
    dlogPARAMS.iconID = 0;
    AlertDialog("The name \"^0\" cannot be used.  Please use a different name.", "", "OK");
}

// Gives the level a map by name, or the default map when the name is null or empty. On success it
// reloads the images, redraws and marks the level changed. When the map cannot be loaded the level
// keeps its old settings and the menu's check stays where it was.
void SetLevelSkyMap(Level* level, unsigned char* name)
{
    if (!level) return;
    L_WindowData* data = FrontLevelRecord();
    SkyMap& sky = level->skyMap;
    Str31 oldName, mapName;
    // Kept because sky.name is overwritten below, while the old menu item still has to be
    // unchecked.
    CopyString(sky.name, oldName);
    ToPStr(FromPStr(name), mapName, 31);

    if (EmptyString(mapName)) {
        ClearString(sky.name);
    } else {
        // Settings start fresh for the new map; a map that is not found puts the old ones back.
        LendSkyPictureMap(sky);
        // A full copy of the settings, put back if neither folder has the map. Both ways out from
        // here end the lending begun above with EndSkyPictureMap.
        SkyMap kept = sky;
        sky.Init();
        CopyString(builtInCryptKEY, sky.cryptKey);
        // The built-in folder is tried first, with the built-in key, and the custom folder only if
        // that fails. A built-in map therefore wins over a custom one of the same name.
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
    // The old item is unchecked here and the new one checked at the very end, so choosing the same
    // map again leaves it checked.
    CheckSkyMapItem(oldName, 0);
    if (data) LoadSkyMapImages(data);
    EndSkyPictureMap(sky);
    if (levelEDIT) {
        levelEDIT->Redraw();
        levelEDIT->LevelChanged();
    }
    CheckSkyMapItem(sky.name, 1);
}

// Adds the custom maps, then the built-in ones if asked. The result counts maps only, not the
// separator, so 0 means there is nothing to choose. It is also 0 when the menu is null or no
// levels file is set.
SInt16 BuildSkyMapsPopup(MenuRef menu, UInt8 includeBuiltIn)
{
    if (!menu || levelsFILE.empty()) return 0;
    if (mainLevelsFILE.empty())
        AlertDialog("The main levels file has not been setup.", "BuildLevelsPopup()", "OK");
    SInt16 count = 0;
    auto appendMaps = [&](const std::string& folder) {
        Array<std::string> names;
        // A folder without maps, or one that cannot be counted, adds nothing and is no error.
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
        // The separator is wanted only when custom maps stand above it.
        if (count != 0) AppendMenuItem(menu, PStr("-"));
        appendMaps(BuiltInSkyMapsFolder());
    }
    return count;
}

// Asks for a map and returns true only for OK. `name` comes in as the map to preselect and must
// have room for a Str31. It receives the pop-up's item on Cancel too, so callers use it only when
// the answer is true. With keepOpen the window stays up behind the caller's next dialogs, and the
// caller must close it with CloseSkyMapChooser.
Boolean ChooseSkyMapDialog(unsigned char* verb, unsigned char* name, UInt8 includeBuiltIn, UInt8 keepOpen)
{
    // The cursor is shown for the dialog and hidden again at the end only if it was hidden before.
    const Boolean wasVisible = cursorVIS;
    // A chooser left open by an earlier command goes first, since skyMapDLOG can hold only one.
    CloseSkyMapChooser();
    skyMapDLOG = NewChooserDialog(verb, " Sky Map", "Choose Sky Map");
    if (!skyMapDLOG) return false;
    WindowRef dialog = skyMapDLOG;
    const Rect local{0, 0, 92, 280};

    MenuRef menu = NewMenu(kSkyMapPopupID, PStr(""));
    InsertMenu(menu, hierMenu);
    // Starts as Cancel, so an empty list returns false without running the dialog.
    UInt32 result = FourCC("not!");
    if (BuildSkyMapsPopup(menu, includeBuiltIn) == 0) {
        AlertDialog("There are no sky maps available to choose from.", "", "OK");
    } else {
        ControlRef popup = NewTitledPopup(dialog, local, PStr("Sky Map"), menu, kSkyMapPopupSignature,
                                          kSkyMapPopupControlID);
        // A name that is not in the list, or none at all, selects the first item.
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
    // Only after the chosen item's text has been read out of the menu.
    DisposePopupMenu(menu, kSkyMapPopupID);
    if (!keepOpen) CloseSkyMapChooser();
    // Clicks and keys left over from the dialog must not reach the window behind it.
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    if (!wasVisible && cursorVIS) {
        HideCursor();
        cursorVIS = 0;
    }
    return result == FourCC("ok  ");
}

void DeleteSkyMapDialog()
{
    // Nothing is asked or deleted unless the open levels have been saved.
    if (!SaveOpenLevels(1)) return;
    Str31 name = {0};
    Str31 verb;
    CopyCString("Delete", verb);
    // The chooser is kept open behind the confirmation, so the single close at the end serves
    // every outcome from here on.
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
            // The .plist goes first. After one failure `removed` stops the remaining deletions,
            // while a file that is not there is simply passed over.
            for (const std::string& file : {map + ".plist", map + ".png", map + kAlphaSuffix + ".png"})
                if (removed && FileExistsInDirectory(file.c_str(), folder) &&
                    !IsAnotherSkyMapFile(file, map, folder) &&
                    LevelsTransaction::Remove(folder + "/" + file) != 0) {
                    removed = false;
                    SetParamText(file);
                    AlertDialog("Couldn't delete the sky map file \"^0.\"", "", "OK");
                }
            // Told false if a deletion failed. The open levels and the menu are refreshed either
            // way.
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
    // The field starts with the old name, and after a refusal it keeps what was typed so that it
    // can be corrected.
    std::string newName = oldName;
    for (;;) {
        dlogPARAMS.shortInput = 1;
        if (InputDialog("Rename sky map to:", &newName) != FourCC("ok  ")) return std::string();
        if (!IsUsableSkyMapName(newName)) {
            RefuseSkyMapName(newName);
            continue;
        }
        // Accepted before the test for names in use, since the map's own files would otherwise
        // make its present name look taken.
        if (newName == oldName) return newName;
        // For built-in maps only the .plist counts, but in the custom folder any of the new name's
        // files does, because the rename never replaces a file and would stop there.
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
    // Index i names the same kind of file in both lists: renaming "Dawn" to "Noon" pairs
    // "Dawn.plist" with "Noon.plist".
    const std::vector<std::string> from = SkyMapFileNames(oldName), to = SkyMapFileNames(newName);
    std::string failed;
    for (size_t i = 0; i < from.size(); ++i) {
        // Most maps lack some of the files, so a missing one is skipped, as is one that another
        // map also uses.
        if (!FileExistsInDirectory(from[i].c_str(), folder) || IsAnotherSkyMapFile(from[i], oldName, folder))
            continue;
        std::string fromPath, toPath;
        if (!JoinPathName(folder, from[i].c_str(), &fromPath) ||
            !JoinPathName(folder, to[i].c_str(), &toPath) ||
            LevelsTransaction::Rename(fromPath, toPath, RenameNoReplace) != noErr) {
            // Files moved before this one are not moved back here. The caller passes the failure
            // to its transaction.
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
    // Renames the map in every level that uses it and then renames its files, all inside one
    // transaction. Cancelling the chooser or the name leaves levels and files untouched.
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
    // An empty name can only mean Cancel, because AskNewSkyMapName refuses to return an unusable
    // one.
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
    // The level records hold names as Pascal strings, so both names are converted once for the
    // comparison and the copy in the sweep.
    ToPStr(oldName, oldP, 31);
    ToPStr(newName, newP, 31);
    SweepOptions options;
    options.levelText = "Updating level:\r\"^0\"";
    // Only a name inside the level changes, so the sweep need not load pictures.
    options.loadGraphics = false;
    // Called for each level of the file. One with another map is kept as it is, and one with the
    // old name takes the new name and is saved.
    SweepOutcome outcome = SweepLevelsFile(options, [&](Level& level, const std::string&) {
        if (!EqualStr(level.skyMap.name, oldP)) return SweepStep::kKeep;
        CopyString(newP, level.skyMap.name);
        return SweepStep::kSave;
    });
    // The levels are through by now, and the steps that follow have no count to show.
    if (progressBAR) SetIndeterminateFlag(progressBAR, 1);
    // Levels first, then files: a sweep that stopped leaves the files, and
    // the same rename run again finishes it.
    bool done = outcome.Done() && (newName == oldName || RenameSkyMapFiles(oldName, newName));
    // The last look: a level another program changed meanwhile undoes it all.
    if (done) done = swept.Unchanged(&outcome);
    // Finished before the open levels and the menu are refreshed, so both follow the final state,
    // whether the rename went through or not.
    change.Finish(done);
    UpdateOpenLevels(1, "");
    UpdateMenu_SkyMap();
    CloseProgressDialog();
    SetCCursor(nullptr);
    // After the progress window has closed, so the two do not stand on screen together.
    ReportSweepOutcome(outcome);
    CloseSkyMapChooser();
}

// Null for a null or empty name, without looking for a cursor.
CCrsrHandle GetCCursorName(unsigned char* name)
{
    const std::string text = FromPStr(name);
    return text.empty() ? nullptr : GetNamedCCursor(text.c_str());
}

namespace {

// At the greatest width the big well's inside is 892 - 252 = 640 by 480, the full size of the pix
// maps made in EditSkyMapDialog. At the least it is 368 x 276.
constexpr SInt16 kMinWidth = 620, kMaxWidth = 892;
// What the window needs beside and below the big well's inside. LayOutSkyMapWindow and
// SkyMapWindowBounds both build on these two, so they must keep agreeing.
constexpr SInt16 kSideWidth = 252, kBottomHeight = 88;

// Declared early because SkyMapHit calls it for the OK button. True means the map was written and
// the window may close.
bool SaveEditedSkyMap();

// The size the editor window takes for a width: 620 to 892 wide, the big
// well's inside (width - 252) x (height - 88) at 4:3.
NQPRect SkyMapWindowBounds(NQPRect asked, NQPRect previous)
{
    // The asked height is never used, since the width decides it: a width of 700 leaves 448 for
    // the well, so the height is 88 + 336 = 424.
    NQPRect r = asked;
    // A plain move keeps its size and skips this, so the window may go wherever it was asked to.
    if (asked.right - asked.left != previous.right - previous.left ||
        asked.bottom - asked.top != previous.bottom - previous.top) {
        // It grows and shrinks from its bottom-right corner only.
        r.left = previous.left;
        r.top = previous.top;
        // The asked width, measured from the old left edge. Dragging the left edge therefore
        // resizes the window without moving that edge.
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
    ControlRef root = GetRootControl(skyMapGlobals.window);
    // Read before the well is resized at the end, since the loop needs the old right edge to tell
    // which controls stand beside it.
    const Rect big = GetControlBounds(skyMapGlobals.bigWell);
    // Sub-controls are indexed from 1, so the loop runs up to and including the count.
    const int count = NQP_CountSubControls(PlatformControl(root));
    for (int i = 1; i <= count; ++i) {
        ControlRef c = EngineControl(NQP_IndexedSubControl(PlatformControl(root), i));
        if (!c || c == skyMapGlobals.bigWell) continue;
        const Rect r = GetControlBounds(c);
        // Controls that begin left of the well's right edge, such as those below it, keep their
        // place.
        if (r.left < big.right) continue;
        const UInt32 command = GetControlCommandID(c);
        // Everything beside the well moves sideways with the right edge, but only OK and Cancel
        // also move down with the bottom.
        OffsetControl(c, dh, command == FourCC("ok  ") || command == FourCC("not!") ? dv : 0);
    }
    // The extra 8 is the 4-pixel frame on each side, so that the inside SkyWellInside returns is
    // exactly width - 252 by height - 88.
    NQP_SetControlBounds(PlatformControl(skyMapGlobals.bigWell),
                         NQPRect{big.top, big.left, SInt16(big.top + height - kBottomHeight + 8),
                                 SInt16(big.left + width - kSideWidth + 8)});
}

// Runs while the window is being moved or resized. It replaces the asked bounds with allowed ones
// and lays the controls out for them.
OSStatus SkyMapBoundsChanging()
{
    NQPRect asked, previous;
    if (!NQP_GetChangingBounds(PlatformWindow(skyMapGlobals.window), &asked, &previous)) {
        AlertDialog("GetEventParameter() failed.", long(paramErr), "OK");
        return noErr;
    }
    const NQPRect r = SkyMapWindowBounds(asked, previous);
    NQP_SetChangingBounds(PlatformWindow(skyMapGlobals.window), r);
    const SInt16 width = SInt16(r.right - r.left), height = SInt16(r.bottom - r.top);
    // Differences from the previous bounds, not from the asked ones, because the controls are
    // shifted from where they stand now.
    const SInt16 dh = SInt16(width - (previous.right - previous.left));
    const SInt16 dv = SInt16(height - (previous.bottom - previous.top));
    // A plain move gives zero for both, and then nothing is laid out or scaled again.
    if (dh || dv) {
        LayOutSkyMapWindow(dh, dv, width, height);
        // After the layout, so that the picture is scaled to the well's new size.
        if (skyMapGlobals.bigWellPict) ShowBigWell();
    }
    return noErr;
}

// Acts on a control by its four-character command. It also serves the clicks that
// SkyMapDialogEventHandler turns into hits. The answer is always eventNotHandledErr, so the
// control's own handling still runs.
OSStatus SkyMapHit(const NQPEvent* e)
{
    ControlRef control = EngineControl(NQP_EventControl(e));
    const UInt32 command = control ? GetControlCommandID(control) : 0;
    if (command == FourCC("fade")) {
        if (GetControlValue(skyMapGlobals.fadeBox)) {
            EnableControl(skyMapGlobals.timePopup);
        } else {
            // Without fading only the day is used, so the wells go back to it before the pop-up is
            // disabled.
            ClickSkyTime(1);
            DisableControl(skyMapGlobals.timePopup);
        }
    } else if (command == FourCC("time")) {
        UpdatePictureControls(skyMapGlobals.window);
    } else if (command == FourCC("picw")) {
        // Set first, because SelectPreviewWell reads it to know which of the two wells to select.
        skyMapGlobals.alphaSelected = 0;
        SelectPreviewWell(skyMapGlobals.window);
    } else if (command == FourCC("alpw")) {
        skyMapGlobals.alphaSelected = 1;
        SelectPreviewWell(skyMapGlobals.window);
    } else if (command == FourCC("colr")) {
        SelectColorWell(skyMapGlobals.window);
    } else if (command == FourCC("biwl")) {
        // The big well responds only while the colour well is selected: the pixel under the mouse
        // then becomes the sky colour.
        if (skyMapGlobals.selectedWell == skyMapGlobals.colorWell) {
            const Point mouse = WindowMouse(skyMapGlobals.window);
            PickSkyColor(NQPPoint{mouse.v, mouse.h});
        }
    } else if (command == FourCC("slid")) {
        // A slider hit with the box off must not change the stored quality or switch compression
        // on.
        if (GetControlValue(skyMapGlobals.jpegBox)) {
            CurrentSkyQuality() = SliderToRealValue(skyMapGlobals.slider, kSkyLowQuality, kSkyHighQuality);
            SkyJpegHit();
        }
    } else if (command == FourCC("jpeg")) {
        SkyJpegHit();
    } else if (command == FourCC("scrH") || command == FourCC("scrV")) {
        DeselectPreviewWell(skyMapGlobals.window, 1);
    } else if (command == FourCC("impt")) {
        ImportButton();
    } else if (command == FourCC("ok  ")) {
        // A check that fails, a name cancelled or a failed write leaves the window open with the
        // work intact.
        if (SaveEditedSkyMap()) {
            skyMapGlobals.result = FourCC("ok  ");
            QuitAppModalLoopForWindow(skyMapGlobals.window);
        }
    } else if (command == FourCC("not!")) {
        skyMapGlobals.result = FourCC("not!");
        QuitAppModalLoopForWindow(skyMapGlobals.window);
    }
    return eventNotHandledErr;
}

} // namespace

OSStatus SkyMapDialogEventHandler(NQPTarget*, const NQPEvent* e, void*)
{
    // The window's events can arrive when no map is being edited, and everything below reads
    // editSkyMap.
    if (!e || !editSkyMap) return eventNotHandledErr;
    if (e->eventClass == kNQPClassKeyboard && e->kind == kNQPRawKeyDown) return SkyMapKey(e);
    if (e->eventClass == kNQPClassControl && e->kind == kNQPControlHit) return SkyMapHit(e);
    if (e->eventClass == kNQPClassWindow && e->kind == kNQPWindowBoundsChanging)
        return SkyMapBoundsChanging();
    if (e->eventClass == kNQPClassMouse && e->kind == kNQPMouseDown) {
        // A click on a well (whose picture takes no clicks of its own) is that well's hit.
        const NQPPoint p = e->local;
        for (ControlRef well : {skyMapGlobals.bigWell, skyMapGlobals.pictWell, skyMapGlobals.alphaWell,
                                skyMapGlobals.colorWell}) {
            const Rect r = GetControlBounds(well);
            // The right and bottom edges lie outside, so a point on the line between two adjoining
            // wells belongs to one of them only.
            if (p.h < r.left || p.h >= r.right || p.v < r.top || p.v >= r.bottom) continue;
            if (well == skyMapGlobals.bigWell) {
                // Uses the click's own position, not the mouse's position now, which may already
                // have moved on.
                if (skyMapGlobals.selectedWell == skyMapGlobals.colorWell) PickSkyColor(p);
            } else {
                // A copy of the click dressed as a control hit. The well's number goes into the
                // message so that SkyMapHit can find the control from it.
                NQPEvent hit = *e;
                hit.eventClass = kNQPClassControl;
                hit.kind = kNQPControlHit;
                hit.message = NQP_ControlNumber(PlatformControl(well));
                SkyMapHit(&hit);
            }
            // The click has been dealt with, so it must not be handled a second time as a hit. A
            // click outside the four wells goes on to the next handler.
            return noErr;
        }
        return eventNotHandledErr;
    }
    if (e->eventClass == kNQPClassMouse && e->kind == kNQPMouseMoved) {
        const Rect big = GetControlBounds(skyMapGlobals.bigWell);
        const NQPPoint p = e->local;
        const bool over = p.h >= big.left && p.h < big.right && p.v >= big.top && p.v < big.bottom;
        // The dropper shows just where a click would pick a colour. Anywhere else the cursor is
        // reset.
        SetCCursor(skyMapGlobals.selectedWell == skyMapGlobals.colorWell && over ? skyMapGlobals.dropper
                                                                                 : nullptr);
    }
    return eventNotHandledErr;
}

// Returns 0 when the images can be saved, or 1 after reporting the first fault, with the well at
// fault selected. Missing images are looked for before sizes are compared, because the size test
// needs a picture on both sides.
UInt8 CheckImagesAndAlphas(WindowRef)
{
    SkyMap& sky = *editSkyMap;
    // Taken from the box now, since the checks below depend on whether fading is on.
    sky.transitions = GetControlValue(skyMapGlobals.fadeBox) ? 1 : 0;
    // One alpha at any time after the day is enough to require all four. An alpha for the day
    // alone is allowed with fading.
    const bool multipleAlphas = sky.transitions && (sky.alphaPict[1] || sky.alphaPict[2] || sky.alphaPict[3]);
    const Rect day = sky.pict[0] ? QDGetPictureBounds(sky.pict[0]) : Rect{0, 0, 0, 0};
    const Rect dayAlpha = sky.alphaPict[0] ? QDGetPictureBounds(sky.alphaPict[0]) : Rect{0, 0, 0, 0};
    // Compares width and height only, so pictures whose bounds start at different corners can
    // still match. Neither this nor QDGetPictureBounds is reached here with a missing picture.
    auto same = [](PicHandle a, const Rect& b) {
        const Rect r = QDGetPictureBounds(a);
        return r.right - r.left == b.right - b.left && r.bottom - r.top == b.bottom - b.top;
    };
    // The size checks show the size to match (the day picture's) on their detail line.
    auto fail = [&](int time, UInt8 alpha, const char* message, const char* detail = "") {
        Beep();
        // The time comes first, then the kind of image, then the selection: ClickSkyTime selects a
        // well by the old alphaSelected, so the right one has to be selected again.
        ClickSkyTime(SInt16(time + 1));
        skyMapGlobals.alphaSelected = alpha;
        SelectPreviewWell(skyMapGlobals.window);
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
    // The day's alpha is held to the day picture here. Later alphas are held to the day's alpha
    // below, which by then is known to have the same size, so the size shown in the alert is right
    // for them too.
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
    // Reads the hasAlpha flags that SaveEditedSkyMap has just set, so it may run only after a save
    // that succeeded.
    const SkyMap& sky = *editSkyMap;
    const std::string folder = CustomSkyMapsFolder();
    std::vector<std::string> stale;
    // Only alphas can be left over: the checks before the save require the day picture, and with
    // fading on all four pictures.
    if (!sky.hasAlpha[0]) stale.push_back(mapName + kAlphaSuffix + ".png");
    // With fading off the files of the other times are left in the folder.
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
        // Only a .plist makes a name taken, in either folder. A picture left without one does not
        // block the name.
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
    ClearKeyboardFocus(skyMapGlobals.window);
    // The checks have already shown the fault and selected its well, so nothing more is said here.
    if (CheckImagesAndAlphas(skyMapGlobals.window)) return false;
    SkyMap& sky = *editSkyMap;
    // Only a new map is asked for a name. An existing one is written back under the name it was
    // opened with.
    const std::string name = skyMapGlobals.newMap ? AskNewMapName() : FromPStr(sky.name);
    if (name.empty()) return false;

    sky.transitions = GetControlValue(skyMapGlobals.fadeBox) ? 1 : 0;
    ControlRef fields[4] = {skyMapGlobals.scrollH, skyMapGlobals.scrollV, skyMapGlobals.driftH,
                            skyMapGlobals.driftV};
    // In the same order as `fields`, since the loop pairs them by index.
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
    dlogPARAMS.parentWindow = skyMapGlobals.window;
    OpenProgressDialog("Save Sky Map", 1, "Saving images...");
    const SInt16 saved = sky.Save(name.c_str(), CustomSkyMapsFolder());
    // Read at once, because closing the progress window could change errno before it is looked at.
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
    // Not reached after a failed save, so the old files are still there for the next try.
    DeleteUnwrittenSkyMapFiles(name);

    UpdateMenu_SkyMap();
    // The level in front may be using the map just saved, and its copy of the settings and images
    // is then out of date. For a new map sky.name decides whether this is looked at.
    if (L_WindowData* data = FrontLevelRecord(); data && !EmptyString(sky.name)) {
        SkyMap& levelSky = data->windLevel.skyMap;
        if (FromPStr(levelSky.name) == name) {
            // A copy, because the key lives inside the very SkyMap that LoadCustom is about to
            // fill.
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

// Opens the editor on a new map, or on one picked in the chooser, and returns when the window
// closes. The order matters: the map and its pix maps first, then loading, the window, its
// handlers and controls, and last the pictures shown. Each way out goes through `close`, so
// whatever is acquired here must be released there.
void EditSkyMapDialog(UInt8 isNew)
{
    const Boolean wasVisible = cursorVIS;
    // Scrolling takes 0 to 99.9 and drift -99.9 to 99.9, each with one decimal. The field handlers
    // are given the addresses of these two, which therefore have to last as long as the window.
    NumberParams scrollParams, driftParams;
    scrollParams.minimum = 0;
    scrollParams.maximum = 99.9f;
    scrollParams.decimals = 1;
    driftParams.minimum = -99.9f;
    driftParams.maximum = 99.9f;
    driftParams.decimals = 1;

    // Lives on this stack frame. editSkyMap points to it until `close` clears the pointer, which
    // must happen before the function returns.
    SkyMap sky;
    const Rect full{0, 0, 480, 640};
    for (int t = 0; t < 4; ++t) {
        // One 16-bit pix map of 640 x 480 for each time of day, made before loading because the
        // images are read into them.
        CreatePixMap2(16, &sky.pmap[t], full, 1, 0, 1);
        sky.alphaPmap[t] = GetPixMapAlpha(sky.pmap[t]);
        if (sky.alphaPmap[t] && alphaCLUT) SetPixMapColorTable(sky.alphaPmap[t], alphaCLUT);
    }
    SkyMapGlobals& g = skyMapGlobals;
    g.Init();
    StartSkyMapTabRound();
    g.newMap = isNew;
    g.result = 0;
    editSkyMap = &sky;
    PushPort();
    Str255 dropperName;
    CopyCString("Dropper", dropperName);
    g.dropper = GetCCursorName(dropperName);

    IBNibRef nib = nullptr;
    // Five for the window and three for the wells. All start null, so `close` can go through the
    // whole array however far the installing got.
    NQPHandler* handlers[8] = {};
    WindowDragData dragData;
    bool dragsInstalled = false;
    // Undoes the set-up from any stage, testing what may not exist yet. The window goes before the
    // pictures because its controls still show them, and editSkyMap is cleared only after the map
    // it points to has been disposed of.
    auto close = [&] {
        if (dragsInstalled) RemoveDragHandlers(g.window);
        for (NQPHandler* h : handlers)
            NQP_RemoveEventHandler(h);
        if (g.window) NQP_SetWindowRefCon(PlatformWindow(g.window), nullptr);
        if (g.window) DisposeWindow(g.window);
        g.window = nullptr;
        if (nib) DisposeNibReference(nib);
        KillSkyPict(&scalePict);
        KillSkyPict(&g.compressedPict);
        if (g.dropper) DisposeCCursor(g.dropper);
        g.dropper = nullptr;
        g.Init();
        // Only cleared, not disposed of: it pointed to one of the map's images or to the JPEG
        // preview, which are released on their own.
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
        // Preselects the map of the level in front, if there is one.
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
        // Kept as the name SaveEditedSkyMap writes the map back under.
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
    // dragData is a local too, which is why `close` clears the refcon before the window is
    // disposed of.
    NQP_SetWindowRefCon(PlatformWindow(g.window), &dragData);
    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(g.window));
    // One handler takes all five kinds of window event and sorts them by class and kind.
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

    // Pairs each control field with the command that finds it in the nib. One that is missing ends
    // the opening, since later code uses these fields without testing them.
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
        // Packs the four characters with the first one highest: "fade" becomes 0x66616465. The
        // UInt8 casts keep a character above 127 from spreading its sign over the others.
        const char* c = l.command;
        *l.control = GetControlByCommand(g.window, (UInt32(UInt8(c[0])) << 24) | (UInt32(UInt8(c[1])) << 16) |
                                                       (UInt32(UInt8(c[2])) << 8) | UInt8(c[3]));
        if (!*l.control) {
            AlertDialog("CreateWindowFromNib() failed.", long(-25), "OK");
            return close();
        }
    }
    // The range 1 to 4 stands for time indexes 0 to 3, which UpdatePictureControls gets by
    // subtracting one.
    SetControlMinimum(g.timePopup, 1);
    SetControlMaximum(g.timePopup, 4);
    SetControlValue(g.timePopup, 1);
    // Slots 0 to 4 hold the window's handlers, and the three wells fill 5 to 7.
    int next = 5;
    for (ControlRef well : {g.pictWell, g.alphaWell, g.colorWell}) {
        // All three get the address of the same selection field, so at most one of them draws the
        // ring.
        handlers[next] =
            NQP_InstallEventHandler(NQP_ControlTarget(PlatformControl(well)), kNQPClassControl,
                                    kNQPControlDraw, ImageWellFocusHandler_Hilite, &g.selectedWell);
        if (!handlers[next++]) {
            AlertDialog("InstallControlEventHandler() failed.", long(paramErr), "OK");
            return close();
        }
    }
    NQP_SetDialogResizable(PlatformWindow(g.window));
    // Pictures may be dropped on the picture and alpha wells only, not on the colour well.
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
    // The pop-up can be used only with fading on, the same rule SkyMapHit applies when the box is
    // clicked.
    if (sky.transitions)
        SetControlValue(g.fadeBox, 1);
    else
        DisableControl(g.timePopup);

    // The loaded images, as pictures the window edits.
    if (!EmptyRect(&sky.pictRect)) {
        // Without fading only the day's picture is taken from the pix maps, and the other times
        // start empty.
        for (int t = 0; t < (sky.transitions ? 4 : 1); ++t) {
            sky.pict[t] = MakePicture(sky.pmap[t], &sky.pictRect);
            if ((t == 0 && sky.hasAlpha[0]) || t > 0)
                sky.alphaPict[t] = MakePicture(sky.alphaPmap[t], &sky.pictRect);
            // Previews are made from the pictures just created, so these calls must follow them.
            // The alpha's call does nothing when there is no alpha.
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
        // The swatches and locks must be ready before UpdatePictureControls below, which shows the
        // one and obeys the other.
        MakeColorPict(&g.swatch[t], &sky.skyColor[t]);
        for (int k = 0; k < 2; ++k)
            g.compressionLocked[t][k] = sky.compression[t][k];
    }
    SetControlPict(g.colorWell, g.swatch[0]);

    // Fills the wells for the day, the pop-up's first item, and selects an image well before the
    // window is seen.
    UpdatePictureControls(g.window);
    // Modal, in front of the palettes and above the level window it edits.
    NQP_ShowDialog(PlatformWindow(g.window), nullptr, false);
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    // Returns once SkyMapHit, or another handler, quits the loop. Any saving has been done by
    // then, so only the clean-up is left.
    RunAppModalLoopForWindow(g.window);
    NQFlushEvents(kMouseAndKeyEvents, 0, nullptr);
    close();
}
