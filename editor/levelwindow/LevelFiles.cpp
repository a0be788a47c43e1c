#include "LevelFiles.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <cstring>
#include <tuple>
#include <vector>
#include <algorithm>
#include <string>

#include "AppSlots.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelView.h"
#include "LevelViewSize.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_LevelConflicts.h"
#include "NQ_LevelImage.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_PLISTs.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "NQP_Dialog.h"
#include "NQP_Executable.h"
#include "NQP_Window.h"
#include "PieceParams.h"
#include "Preferences.h"
#include "LevelSky.h"
#include "SkyScenes.h"
#include "MenuIDs.h"
#include "LevelMenus.h"
#include "MenuTable.h"

SInt16 (*openLevelLoadHOOK)(SInt16 err) = nullptr;

namespace {

constexpr const char kLevelExtension[] = ".plist";
// A level window's view shrinks to fit a small screen down to ten cells by six, no further.
constexpr int kSmallestViewWidth = 320, kSmallestViewHeight = 192;

// A record whose open failed: its pixel maps, sky maps included, and the
// window if one was made.
void FreeRecord(L_WindowData* data, WindowRef window)
{
    ReleaseLevelWindowData(data);
    if (window) {
        SetLevelWindowRecord(window, nullptr);
        DisposeWindow(window);
    }
    delete data;
}

// Whether git tells that the conflicts of the list a merge left beside a level
// are over: the level is tracked and no longer held in conflict (its merge
// committed or aborted, or the level added once resolved), or the list was
// written before the level's last commit. False where the levels file is in
// no git work tree, or git cannot say.
bool ResolvedInGit(const std::string& listName, const std::string& levelName)
{
    std::string listPath, levelPath;
    struct stat st;
    if (!JoinPathName(levelsFILE, listName.c_str(), &listPath) ||
        !JoinPathName(levelsFILE, levelName.c_str(), &levelPath) || stat(listPath.c_str(), &st) != 0)
        return false;
    const std::string file = ":(literal)" + levelPath.substr(levelPath.rfind('/') + 1);
    // A line for each version git holds of it, "<mode> <object> <stage>\t<path>":
    // stage 0 alone once no conflict holds it.
    std::string staged;
    if (NQP_RunProgram({"git", "-C", levelsFILE, "ls-files", "--stage", "--", file}, &staged) == 0 &&
        !staged.empty() && staged.find(" 1\t") == std::string::npos &&
        staged.find(" 2\t") == std::string::npos && staged.find(" 3\t") == std::string::npos)
        return true;
    std::string committed;
    if (NQP_RunProgram({"git", "-C", levelsFILE, "log", "-1", "--format=%ct", "--", file}, &committed) != 0)
        return false;
    const long long when = std::atoll(committed.c_str());
    return when > 0 && (long long)(st.st_mtime) < when;
}

} // namespace

void ReadMergeConflicts(LevelEditor& editor, const unsigned char* name)
{
    const std::string listName = LevelFileName(name) + kConflictListSuffix;
    FILE* file = OpenFileInDirectory(listName.c_str(), levelsFILE, "rb");
    if (!file) return;
    std::string text;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, n);
    CloseFile(&file);
    std::vector<ConflictCell> cells;
    if (!ReadConflictCells(text, &cells)) return;
    // The level was resolved since, the merge committed or given up.
    if (ResolvedInGit(listName, LevelFileName(name))) return;
    const Level& level = *editor.level;
    // A list whose level no longer holds ours' pieces where it says was
    // resolved without the editor (theirs taken, a merge tool): it is stale.
    const std::vector<long> ours = ReadConflictOurs(text);
    for (size_t i = 0; i < cells.size() && i < ours.size(); i++) {
        const ConflictCell& c = cells[i];
        if (ours[i] < 0 || c.layer >= level.numLayers || c.column >= level.sizeX || c.row >= level.sizeY)
            continue;
        if (level.piece[UInt32(c.layer)][UInt32(c.row * level.sizeX + c.column)] != ours[i]) return;
    }
    std::erase_if(cells, [&](const ConflictCell& c) {
        return c.layer >= level.numLayers || c.column >= level.sizeX || c.row >= level.sizeY;
    });
    std::sort(cells.begin(), cells.end(), [](const ConflictCell& a, const ConflictCell& b) {
        return std::tie(a.row, a.column, a.layer) < std::tie(b.row, b.column, b.layer);
    });
    editor.conflicts = cells;
    editor.mergeListed = true;
    if (&editor == levelEDIT) SetRuleItems(kFileMenuID, MenuRule::kLevelChanged, true);
    const std::string count =
        std::to_string(cells.size()) + (cells.size() == 1 ? " cell of it holds" : " cells of it hold");
    // A list of no cell names what else the merge kept of this branch: the size, the sets, a cut cell.
    const std::vector<std::string> places = ReadConflictPlaces(text);
    std::string named;
    for (size_t i = 0; i < places.size() && i < 4; i++)
        named += (i ? ", " : "") + places[i];
    if (places.size() > 4) named += " and " + std::to_string(places.size() - 4) + " more";
    ParamText_(name, PStr(count.c_str()), PStr(listName.c_str()), PStr(named.c_str()));
    AlertDialog(
        "The level \"^0\" was merged with conflicts.",
        cells.empty()
            ? "None of its cells is in conflict, but this branch's version was kept where the other branch "
              "changed these its own way: ^3. Every conflict is listed in \"^2\" beside the level; saving "
              "the "
              "level removes the list."
            : "^1 this branch's pieces where the other branch put others: they are framed in red in the "
              "view and the overview, and Find Next visits them. Every conflict is listed in \"^2\" "
              "beside the level; saving the level removes the list.",
        "OK");
}

std::string Bytes(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

std::string LevelFileName(const unsigned char* name)
{
    return Bytes(name) + kLevelExtension;
}

bool SameBytes(const unsigned char* a, const unsigned char* b)
{
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

void FileStem(unsigned char* out)
{
    CopyCString255(LastPathItem(levelsFILE.c_str(), 0).c_str(), out);
}

WindowRef WindowOfLevel(const unsigned char* name)
{
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (L_WindowData* data = LevelWindowRecord(EngineWindow(w)))
            if (SameBytes(data->windLevel.name, name)) return EngineWindow(w);
    return nullptr;
}

WindowRef FrontLevelWindow()
{
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (LevelWindowRecord(EngineWindow(w))) return EngineWindow(w);
    return nullptr;
}

ControlRef AddDialogButtons(WindowRef dialog, const Rect& local, const char* okTitle, const char* cancelTitle)
{
    Rect r = ButtonPosition_Dlog(&local, 0);
    ControlRef ok = NewDialogControl(dialog, &r, 368, PStr(okTitle), 0, 0, 1);
    SetControlCommandID(ok, FourCC("ok  "));
    SetDefaultControl(ok, 1);
    r = ButtonPosition_Dlog(&local, 1);
    ControlRef cancel = NewDialogControl(dialog, &r, 368, PStr(cancelTitle), 0, 0, 1);
    SetControlCommandID(cancel, FourCC("not!"));
    SetCancelControl(cancel, 1);
    return ok;
}

// ---- names -----------------------------------------------------------------------------

bool IsUsableLevelName(const unsigned char* name)
{
    if (!name || name[0] == 0 || name[0] > 31) return false;
    for (int i = 1; i <= name[0]; ++i)
        if (name[i] == '/' || name[i] == 0) return false;
    if (!IsValidFileName(name + 1, name[0]) || !IsPlistStorable(name)) return false;
    const std::string fileName = LevelFileName(name);
    std::string diskName;
    return MacRomanToDiskName(reinterpret_cast<const unsigned char*>(fileName.data()), fileName.size(),
                              &diskName) &&
           diskName.size() <= 255;
}

// ---- opening -------------------------------------------------------------------------

std::string LevelOpenReason(int error, SInt16 load)
{
    switch (error) {
    case 0:
        break;
    case EACCES:
    case EPERM:
        return "You do not have permission to read its file.";
    case ELOOP:
        return "Its file is a link: a level's file must be the levels file's own.";
    case EINVAL:
        return "Its name is not a file's: a pipe, a socket, a device or a folder has it.";
    default:
        return "Its file could not be read: " + FileErrorText(error) + ".";
    }
    switch (load) {
    case kLevelsUnreadableErr:
        return EmptyString(filePREFS.cryptKey) ? "Its file is damaged: it is not a level the editor can read."
                                               : "Its file is damaged, or saved under another password: it "
                                                 "is not a level the editor can read.";
    case kLevelsCutShortErr:
        return "Its file ends before its last value: it may still be being written.";
    case kLevelsDamagedErr:
        return "Its file is damaged: a size it needs is missing or out of range, or its pieces do not fill "
               "its "
               "grid.";
    case kLevelsTooLargeErr:
        return "It is too large: a level is at most " + std::to_string(kMaxLevelPixels - 1) +
               " pixels wide and as many high.";
    case kLevelsNoFolderErr:
    case kLevelsNotFoundErr:
    case kLevelsRefusedErr:
        return "One of its piece sets could not be loaded.";
    default:
        return std::string();
    }
}

WindowRef OpenLevelByName(const unsigned char* name)
{
    if (!name || name[0] == 0 || name[0] > 31 || !IsValidFileName(name + 1, name[0])) return nullptr;
    FILE* file = OpenFileInDirectory(LevelFileName(name).c_str(), levelsFILE, "rb");
    if (!file) {
        // A missing file says nothing; one that is there but is no regular
        // file of the levels file's own (a link, a pipe, a device) is unreadable.
        const int error = errno;
        if (FileExistsInDirectory(LevelFileName(name).c_str(), levelsFILE)) {
            ParamText_(name, nullptr, nullptr, nullptr);
            AlertDialog("Error opening level \"^0.\"", LevelOpenReason(error ? error : EIO, 0).c_str(), "OK");
        }
        return nullptr;
    }

    auto* data = new L_WindowData;
    Level& level = data->windLevel;
    WindowRef window = nullptr;
    bool launchHidden = false;
    auto fail = [&](const std::string& why) {
        ParamText_(name, nullptr, nullptr, nullptr);
        AlertDialog("Error opening level \"^0.\"", why.c_str(), "OK");
        FreeRecord(data, window);
        if (launchHidden && CountLevelWindows() == 0) ShowLaunchPalette_App();
        return nullptr;
    };

    // The sky map's day picture is read into a lent map, then shared (LoadSkyMapImages).
    LendSkyPictureMap(level.skyMap);
    level.pmapsOnDemand = 1;
    level.SetCryptKey(filePREFS.cryptKey);
    SInt16 err = level.SetupFolders(mainLevelsFILE, levelsFILE);
    level.loadHidden = 1;
    // Named before its sets load, so that a question about one names the level.
    CopyString(name, level.name);
    if (err == 0) err = level.Load(file, true, true);
    CloseFile(&file);
    if (openLevelLoadHOOK) err = openLevelLoadHOOK(err);
    if (err != 0) return fail(LevelOpenReason(0, err));
    level.CheckPieceRanges(1);
    TNH_CheckPieceSets(&level, &data->windExtra);

    if (LaunchPaletteVisible_App()) {
        HideLaunchPalette_App();
        launchHidden = true;
    }

    // Cascaded on the front level window; the platform moves it on from
    // there as it shows it, so that it leaves the other menu bars visible.
    NQPRect at{58, 58, 0, 0};
    if (WindowRef front = FrontLevelWindow()) {
        const NQPRect onto = NQP_GetWindowContentBounds(PlatformWindow(front));
        at = NQPRect{SInt16(onto.top + 22), SInt16(onto.left + 22), 0, 0};
        // A cascade that would leave the screen starts again where the first window opens.
        const NQPDevice* screen = NQP_MainDevice();
        if (screen && (at.left + 640 > screen->bounds.right || at.top + 448 > screen->bounds.bottom))
            at = NQPRect{58, 58, 0, 0};
    }
    NQPWindow* w = NQP_NewWindow(at.left, at.top, 640, 448, SInt16(APPL.depth),
                                 kNQPWindowHasMenuBar | kNQPWindowHasCloseBox | kNQPWindowHasStatusLine);
    if (!w) return fail("Its window could not be made.");
    window = EngineWindow(w);
    SetWTitle(window, level.name);
    SetLevelWindowRecord(window, data);

    // The usual view where the screen has room for it; on a smaller screen
    // (or at a larger scale) as much of it as the screen holds with the
    // window's menu bar and status strip, so that all of the window shows.
    const NQPRect room = NQP_ContentRoomOnScreen(w);
    const SInt16 viewW = SInt16(std::clamp(room.right - room.left, kSmallestViewWidth, 640));
    const SInt16 viewH = SInt16(std::clamp(room.bottom - room.top, kSmallestViewHeight, 448));
    viewRECT = Rect{0, 0, viewH, viewW};
    if (viewW != 640 || viewH != 448) {
        NQP_SizeWindow(w, viewW, viewH);
        NQP_MoveWindow(
            w, SInt16(std::clamp<int>(at.left, room.left, std::max<int>(room.left, room.right - viewW))),
            SInt16(std::clamp<int>(at.top, room.top, std::max<int>(room.top, room.bottom - viewH))));
    }
    // A row of cells below the view, for the pieces that reach past it.
    CreatePixMap(SInt8(APPL.depth), &data->buildPmap, Rect{0, 0, SInt16(viewH + 32), viewW}, 1, 0, 1);
    SetPixMapName(data->buildPmap, PStr("windData->buildPmap"));
    LoadSkyMapImages(data);
    if (!data->scenePmap) return fail("Its sky could not be made.");

    // A level smaller than its view cannot be shown.
    err = level.SetDestRect(&viewRECT);
    if (err == 0) {
        level.SetDestPmap(data->buildPmap);
        level.SetInfoPmap(0, masksPMAP);
        level.SetBackPmap(data->scenePmap);
        err = level.SetXY(0, 0);
    }
    if (err != 0 || !level.CoversView())
        return fail("It is smaller than a level window's view of " + std::to_string(viewW) + " x " +
                    std::to_string(viewH) + " pixels.");
    level.cacheLayer = kViewCacheLayer;
    level.shadowTable = shadTABLE;
    level.PrepareTempPmap(1);
    level.SetActionHV(64, 64);

    InstallLevelWindowHandler(window);
    LevelEditor& editor = data->windEditor;
    SetCurrentLevelEditor(&editor);
    editor.SetWindow(window);
    editor.level = &level;
    editor.levelExtra = &data->windExtra;

    NQP_SelectWindow(w);
    SetPort_Window(window);
    EnableLevelMenus_App();

    // Every flag is written by CheckPlistTags below: the block is not zero-filled first.
    editor.hasParams.ManualInitForOverwrite(UInt32(level.NumPieces()));
    editor.hasParams.SetName("levelEDIT->hasParams", -1);
    editor.stampChanged.ManualInit(UInt32(level.NumPieces()));
    editor.stampChanged.SetName("levelEDIT->stampChanged", -1);
    CheckPlistTags();

    NQP_SetWindowResizable(w);
    // The size the designer last gave a level window, as far as this level allows.
    if (PREFS.levelWindowSize.h > 0 &&
        SetViewSize(data, std::min<SInt32>(PREFS.levelWindowSize.h, room.right - room.left),
                    std::min<SInt32>(PREFS.levelWindowSize.v, room.bottom - room.top)))
        NQP_SizeWindow(w, level.destRect.right, level.destRect.bottom);
    NQP_ShowWindow(w);
    PlacePaletteBeside(window);
    editor.SelectLayer(SInt8(level.NumLayers() - 1));
    if (level.changed) editor.LevelChanged();
    if (MenuRef menu = GetMenuHandle(kLevelMenuID)) CheckMenuItemByText(menu, level.name, 1, firstLevelITEM);
    UpdateMenu_SkyMap();
    ReadMergeConflicts(editor, level.name);
    if (!editor.conflicts.empty()) editor.Redraw();
    return window;
}

void Menu_OpenLevel(SInt16 item)
{
    MenuRef menu = GetMenuHandle(kLevelMenuID);
    if (!menu || item < 1 || item > SInt16(CountMenuItems(menu))) return;
    Str255 name;
    GetMenuItemText(menu, item, name);
    // A text that long was put there by hand: it is no level's name.
    if (name[0] == 0 || name[0] > 31) return;
    // A level already open: its window comes to the front with the keyboard.
    if (WindowRef open = WindowOfLevel(name)) {
        NQP_SelectWindow(PlatformWindow(open));
        return;
    }
    OpenLevelByName(name);
}

void Menu_NextLevelWindow()
{
    WindowRef front = FrontLevelWindow(), back = nullptr;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (LevelWindowRecord(EngineWindow(w))) back = EngineWindow(w);
    if (back && back != front) NQP_SelectWindow(PlatformWindow(back));
}

OSType Menu_SaveLevel(bool offerDont, bool ask)
{
    if (!levelEDIT || !levelEDIT->level) return FourCC("not!");
    Level* level = levelEDIT->level;
    if (ask) {
        ClosePieceSetWindow();
        Str255 name, file;
        level->GetName(name);
        FileStem(file);
        ParamText_(name, file, nullptr, nullptr);
        dlogPARAMS.parentWindow = levelEDIT->window;
        dlogPARAMS.useSheet = 1;
        const OSType answer = ConfirmDontDialog(PStr("Save changes to level \"^0\" in file \"^1?\""),
                                                PStr("Save"), 1, 1, offerDont ? 1 : 0);
        if (answer != FourCC("ok  ")) return answer;
    }
    if (levelEDIT->SaveLevel() != 0) return FourCC("not!");
    // Only a level that was written can become the start level.
    if (filePREFS.startLevel[0] == 0) {
        CopyString(level->name, filePREFS.startLevel);
        SaveFileOptions();
    }
    return FourCC("ok  ");
}

OSType SaveLevelCommand()
{
    const bool paletteOpen = psetWIND != nullptr;
    const NQPRect at = paletteOpen ? NQP_GetWindowContentBounds(PlatformWindow(psetWIND)) : NQPRect{};
    const OSType answer = Menu_SaveLevel(false, true);
    // A designer saving every few minutes would otherwise press Tab after each save.
    if (paletteOpen && !psetWIND && levelEDIT) OpenPieceSetWindow(&at);
    return answer;
}

OSType SaveDialog(const unsigned char* message)
{
    const SInt16 dw = 384, dh = 104;
    Rect r = DlogPosition(dw, dh, 0);
    OffsetRect(&r, 0, -32);
    WindowRef w = NewStandardDialog(&r, PStr(""), 0);
    if (!w) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(w), "Save");
    const Rect local{0, 0, dh, dw};
    AddDialogButtons(w, local, "Save", "Cancel");
    r = ButtonPosition_Dlog(&local, 3);
    r.left = SInt16(r.left - 24);
    ControlRef dont = NewDialogControl(w, &r, 368, PStr("Don't Save"), 0, 0, 1);
    SetControlCommandID(dont, FourCC("dont"));
    Rect ir = IconPosition();
    NewDialogControl(w, &ir, 321, nullptr, 2, 0, 0);
    NewDialogControl(w, &(r = TextPosition(&local)), 288, message ? message : PStr(""), 0, 0, 0);
    const OSType result = RunStandardDialog(w, nullptr, 0);
    DisposeWindow(w);
    return result;
}
