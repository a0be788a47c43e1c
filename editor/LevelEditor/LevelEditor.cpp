/*
 * Keeps the state behind one level window: its port, cursors, sounds, stamp buffer and the level
 * being edited. SetWindow ties the editor to a window, and RevertLevel later finds the window's
 * picture buffers through that tie. LevelChanged raises the changed flag and enables Save and
 * Revert; only a successful save or revert lowers it and disables them. The free functions at the
 * end load and play the editor's sounds and sort name lists.
 */
#include "LevelEditor.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"
#include "Globals.h"
#include "LevelEditorApp.h"
#include "Menus.h"
#include "NQ_Audio.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQP_Window.h"
#include "PieceParams.h"
#include "Requirements.h"
#include "SkyMaps.h"

namespace {

constexpr SInt16 kFileMenu = 129;
// Item numbers count from 1 and must follow the order of the File menu.
constexpr SInt16 kSaveItem = 5, kRevertItem = 6;

void SetSaveItems(bool on)
{
    MenuRef file = GetMenuHandle(kFileMenu);
    if (!file) return;
    if (on) {
        EnableMenuItem(file, kSaveItem);
        EnableMenuItem(file, kRevertItem);
    } else {
        DisableMenuItem(file, kSaveItem);
        DisableMenuItem(file, kRevertItem);
    }
}

} // namespace

// Window and level start out null, so methods that need them test first. 0xFFFF in firstChosen
// stands for no selection, the same value ClearBuffer sets.
LevelEditor::LevelEditor()
    : layer(0), buffW(1), buffH(1), firstChosen(0xFFFF), changed(0), showBrush(1), tool(0),
      paletteTool(0), portRect{0, 0, 0, 0}, portRgn(nullptr), iconsPmap(nullptr), scrollCursor(nullptr),
      dragCursor(nullptr), paramsCursor(nullptr), pickupCursor(nullptr), window(nullptr), level(nullptr),
      levelExtra(nullptr), frame{0, 0, 0, 0}, prevFrame{0, 0, 0, 0}, cellRects{}, chosenRect{0, 0, 0, 0},
      axisLocked(0), active(0), lockVertical(0), portBits(nullptr), curPset(0), buffCount(0)
{
    // The frames start as the (empty) selection.
    frame = prevFrame = chosenRect;

    // -128 is loaded with the others and never used.
    CCrsrHandle unused = GetCCursor(-128);
    scrollCursor = GetCCursor(-129);
    dragCursor = GetCCursor(-130);
    paramsCursor = GetCCursor(-132);
    pickupCursor = GetCCursor(-133);
    DisposeCCursor(unused);

    // Load errors are ignored: a missing sound file leaves that sound silent and the editor
    // usable.
    LoadSound_Editor(&resizeSnd, "Resize");
    LoadSound_Editor(&pickupSnd, "Pickup");
    LoadSound_Editor(&editSnd, "Edit");
    LoadSound_Editor(&smallSnd, "Small");
    LoadSound_Editor(&switchSnd, "Switch");

    // The rectangle reads top, left, bottom, right: a strip 32 high and 160 wide.
    CreatePixMap(SInt8(APPL.depth), &iconsPmap, Rect{0, 0, 32, 160}, 1, 0, 1);
    PlacePNG_Point((GetResourcesPath() + "/Graphics/Property Icons.png").c_str(), iconsPmap, 0, 0, nullptr);

    // The buffer gets its 300 entries before ClearBuffer, which walks the array's current size to
    // zero it.
    pieceBuff.ManualInit(300);
    pieceBuff.SetName("this->pieceBuff", -1);
    // This also deletes the global pickupPlist, so creating an editor drops parameters picked up
    // in another one.
    ClearBuffer();
}

LevelEditor::~LevelEditor()
{
    Dispose();
    hasParams.Dispose();
    stampChanged.Dispose();
    pieceBuff.Dispose();
}

// Can run ahead of the destructor, which calls it again: cursors, picture and region go here,
// while the arrays stay until the destructor.
void LevelEditor::Dispose()
{
    // The loop takes the members' addresses so that the members themselves become null, and a
    // second call does not release the same cursor twice.
    for (CCrsrHandle* c : {&scrollCursor, &dragCursor, &paramsCursor, &pickupCursor}) {
        DisposeCCursor(*c);
        *c = nullptr;
    }
    for (ALSound* s : {&resizeSnd, &pickupSnd, &editSnd, &smallSnd, &switchSnd})
        DisposeSound_Editor(s);
    DestroyPixMap(&iconsPmap);
    if (portRgn) {
        DisposeRgn(portRgn);
        portRgn = nullptr;
    }
}

void LevelEditor::SetWindow(WindowRef newWindow)
{
    if (!newWindow) return;
    // A copy of the port's size at this moment, which the region below is built from; a later
    // resize does not reach either by itself.
    portRect = GetPortRect(newWindow);
    // A binding made earlier gives its region back first.
    if (portRgn) DisposeRgn(portRgn);
    portRgn = NewRgn();
    RectRgn(portRgn, &portRect);
    window = newWindow;
    NQPPort* port = NQP_GetWindowPort(PlatformWindow(newWindow));
    // Points into the window's own port, so it is valid only as long as that window exists.
    portBits = port ? &port->pixMap : nullptr;
}

void LevelEditor::LevelChanged()
{
    changed = 1;
    SetSaveItems(true);
}

// Gives 0 only once the level is written. Every other way out gives -1 and leaves the changed flag
// and the menu items as they were.
SInt16 LevelEditor::SaveLevel()
{
    if (!level) return -1;
    if (!CheckLevelRequirments(level)) return -1;
    ClearOldPlistTags();
    // A level of the game's own levels file is never written.
    if (level->builtIn) return -1;
    if (level->Save(levelsFILE) != 0) return -1; // the save reported it; the level stays changed
    changed = 0;
    SetSaveItems(false);
    return 0;
}

// Writes to tempFOLD without the requirements check or the built-in test of SaveLevel, and leaves
// the changed flag alone, since the level's own file is not updated.
SInt16 LevelEditor::SavePreviewLevel()
{
    if (!level) return -1;
    ClearOldPlistTags();
    return level->Save(tempFOLD);
}

void LevelEditor::RevertLevel()
{
    if (!level) return;
    // The position is read before the load and put back by SetXY after it, so the view stays where
    // the user had it.
    SInt16 x = 0, y = 0;
    level->GetXY(&x, &y);
    auto* data = static_cast<L_WindowData*>(window ? NQP_GetWindowRefCon(PlatformWindow(window)) : nullptr);
    if (!data) {
        ErrorDialog("Failed to get window data.", "\rRevertLevel()", 0, 1);
        return;
    }
    Str255 name;
    level->GetName(name);
    // A level named "Cave" is looked for as "Cave.plist" in the open levels file.
    const std::string fileName = std::string(static_cast<const char*>(Str(name))) + ".plist";
    FILE* file = OpenFileInDirectory(fileName.c_str(), levelsFILE, "rb");
    if (!file) {
        ParamText_(name, nullptr, nullptr, nullptr);
        AlertDialog("Level \"^0\" not found.", "RevertLevel()", "OK");
        return;
    }
    const SInt16 err = level->Load(file, true, true);
    // Closed before the error is looked at, so both outcomes release the file.
    CloseFile(&file);
    if (err != 0) {
        // The level in memory stays as it was, changes and all.
        ParamText_(name, nullptr, nullptr, nullptr);
        AlertDialog("Error opening level \"^0.\"", "", "OK");
        return;
    }
    // The picture buffers belong to the window's record, not to the level file, so they are handed
    // to the level again before anything is drawn.
    level->SetDestRect(&viewRECT);
    level->SetDestPmap(data->buildPmap);
    level->SetInfoPmap(0, masksPMAP);
    level->SetBackPmap(data->scenePmap);
    level->SetXY(x, y);
    level->PrepareTempPmap(1);
    changed = 0;

    LoadSkyMapImages(data);
    stampChanged.ManualInit(UInt32(level->NumPieces()));
    stampChanged.SetName("this->stampChanged", -1);
    // The file may hold another number of pieces than the level in memory did. At equal size the
    // array is kept, because CheckPlistTags rewrites its flags anyway.
    if (hasParams.Size() != UInt32(level->NumPieces())) {
        hasParams.ManualInit(UInt32(level->NumPieces()));
        hasParams.SetName("levelEDIT->hasParams", -1);
    }
    // Works on levelEDIT, not on this object, so the editor being reverted has to be the current
    // one.
    CheckPlistTags();
    DrawWindow(1);
    SetSaveItems(false);
    BuildPieceSetsMenu();
    // Has to come after the items are disabled: a level still marked changed after loading gets
    // Save and Revert back.
    if (level->changed) LevelChanged();
}

SInt16 LevelEditor::PiecesH()
{
    // The range test guards the index below, where a slot of -1 cast to UInt32 would become
    // 4294967295. An empty slot also gives 0.
    if (!level || curPset < 0 || curPset >= level->NumPieceSets()) return 0;
    PieceSet* set = level->pset[UInt32(curPset)];
    return set ? set->PiecesH() : 0;
}

// Stand-in: clamps and sets the slot.
void LevelEditor::ChoosePieceSet(SInt8 n, UInt8)
{
    const SInt8 last = level ? SInt8(level->NumPieceSets() - 1) : 0;
    if (n > last) n = last;
    if (n < 0) n = 0;
    curPset = n;
}

// ---- sounds ---------------------------------------------------------------------------

SInt16 LoadSound_Editor(ALSound* sound, const char* name)
{
    if (!sound || !name) return -1;
    const std::string path = GetResourcesPath() + "/Sounds/" + name + ".ogg";
    NQSndCommand command;
    const SInt16 err = LoadSoundFile(&command, path.c_str());
    if (err == 0) SetupALSound(sound, &command.command, 0, nullptr);
    // Reached after a failed load too. After a good one it must follow SetupALSound, which still
    // needs the loaded command.
    DisposeSound(&command);
    return err;
}

UInt32 NextChan_Editor()
{
    return NextALSource(1);
}

void PlaySound_Editor(ALSound* sound, UInt32 chan, Rect* where, float, float, UInt8 flag)
{
    if (!sound) return;
    const Rect& r = where ? *where : mainRECT;
    // Half the size is added to the near edge: top 100 and bottom 151 give 100 + 25 = 125. A Point
    // takes the vertical value first.
    Point centre{SInt16(r.top + (r.bottom - r.top) / 2), SInt16(r.left + (r.right - r.left) / 2)};
    PlaySound2D(sound->Buffer(0), chan, &centre, 1.0f, 1.0f, flag);
}

void DisposeSound_Editor(ALSound* sound)
{
    if (sound) sound->Dispose(-1);
}

// ---- name lists ---------------------------------------------------------------------------------

void SortStringList(Array<Str255>* list, unsigned char)
{
    if (!list) return;
    // An insertion sort: stable, and the lists are short.
    for (UInt32 i = 1; i < list->Size(); ++i) {
        Str255 item;
        std::memcpy(item, (*list)[i], sizeof item);
        UInt32 j = i;
        // Larger names move up one place until the item fits. Cave, Bog, Dune: Bog pushes Cave up,
        // then Dune stays. The strict comparison stops at an equal name, which keeps equal names
        // in order.
        while (j > 0 && CompString(item, (*list)[j - 1]) < 0) {
            std::memcpy((*list)[j], (*list)[j - 1], sizeof item);
            --j;
        }
        std::memcpy((*list)[j], item, sizeof item);
    }
}
