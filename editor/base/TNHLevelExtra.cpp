/*
 * Manages the record that accompanies a level and applies the rules that depend on the game's own
 * piece sets, file and colours. The record starts through Reset, after which TNH_SetupCustomStairs
 * and TNH_CheckPieceSets scan the level's piece sets and fill in parts of it; the stair pair is
 * what the stairs builder later reads. The levels-file helpers work from the global paths alone.
 * CalcCustomPieceProp stands apart and judges a piece by reading its pixels.
 */
#include "TNHLevelExtra.h"

#include <cstring>
#include <new>

#include "Globals.h"
#include "MenuTable.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Windows.h"

// ---- level extras --------------------------------------------------------------------------

LevelExtra::LevelExtra() : gameValue(0)
{
    // Reset leaves gameValue alone, which is why the initialiser list sets it.
    Reset();
}

LevelExtra::~LevelExtra()
{
    sideExit.Dispose();
    doorExit.Dispose();
    comboMatch.Dispose();
    comboSwitch.Dispose();
    switchReady.Dispose();
    startSwitch.Dispose();
}

void LevelExtra::Reset()
{
    sideExit.ManualInit(8);
    sideExit.SetName("sideExit", -1);
    doorExit.ManualInit(8);
    doorExit.SetName("doorExit", -1);
    gameText[0] = 0;
    std::memset(gameBytes1, 0, sizeof gameBytes1);
    randCount = 0;
    randPick = 0;
    std::memset(gameBytes2, 0, sizeof gameBytes2);
    std::memset(gameCounters, 0, sizeof gameCounters);
    std::memset(gameLongs, 0, sizeof gameLongs);
    std::memset(setFlags, 0, sizeof setFlags);
    std::memset(gameBytes3, 0, sizeof gameBytes3);
    comboMatch.ManualInit(3);
    comboMatch.SetName("comboMatch", -1);
    comboSwitch.ManualInit(3);
    comboSwitch.SetName("comboSwitch", -1);
    switchReady.ManualInit(9);
    switchReady.SetName("switchReady", -1);
    startSwitch.ManualInit(8);
    startSwitch.SetName("startSwitch", -1);
    std::memset(gameBytes4, 0, sizeof gameBytes4);
    std::memset(gameBytes5, 0, sizeof gameBytes5);
    std::memset(gameShorts1, 0, sizeof gameShorts1);
    std::memset(gameShorts2, 0, sizeof gameShorts2);
    std::memset(gameBytes6, 0, sizeof gameBytes6);
    std::memset(gameShorts3, 0, sizeof gameShorts3);
    std::memset(gameShorts4, 0, sizeof gameShorts4);
    gameShort5 = 0;
    customStairs[0] = customStairs[1] = 0;
    std::memset(gameShorts6, 0, sizeof gameShorts6);
    std::memset(gameShorts7, 0, sizeof gameShorts7);
    std::memset(gameBytes7, 0, sizeof gameBytes7);
}

// ---- the game's rules for levels ----------------------------------------------------------

void TNH_SetupCustomStairs(Level* level, LevelExtra* extra)
{
    if (!extra) return;
    // Cleared before the level is looked at, so a null level, or one without the mask, reads as
    // having no custom stairs.
    extra->customStairs[0] = extra->customStairs[1] = 0;
    if (!level) return;
    for (SInt16 slot = 0; slot < level->NumPieceSets(); ++slot) {
        PieceSet* set = level->pset[UInt32(slot)];
        if (set) {
            // The piece count and the array's size are separate values; reading stops at the
            // smaller.
            for (SInt16 i = 0; i < set->NumPieces() && UInt32(i) < set->piece.Size(); ++i) {
                if (set->piece[UInt32(i)].mask != 249) continue;
                // The first piece has none before it to pair with.
                if (i > 0) {
                    // With the mask at index 5, pieces 4 and 5 form the pair: BuildStairs uses
                    // entry 0 for direction -1 and entry 1 for direction 1.
                    extra->customStairs[0] = set->GlobalPiece(UInt16(i - 1));
                    extra->customStairs[1] = set->GlobalPiece(UInt16(i));
                }
                break;
            }
        }
        // 0 means no piece, so the search ends early only when both halves are there.
        if (extra->customStairs[0] && extra->customStairs[1]) break;
    }
}

void TNH_CheckPieceSets(Level* level, LevelExtra* extra)
{
    if (!extra) return;
    // Entry 0 is cleared and not set again here; entries 3 and 4 are not touched.
    extra->setFlags[0] = extra->setFlags[1] = extra->setFlags[2] = 0;
    if (level) {
        for (SInt16 slot = 0; slot < level->NumPieceSets(); ++slot) {
            PieceSet* set = level->pset[UInt32(slot)];
            if (!set) continue;
            const unsigned char* name = set->name;
            if (EqualStr(name, "Water")) extra->setFlags[1] = 1;
            if (EqualStr(name, "Tangled Roots")) extra->setFlags[2] = 1;
        }
    }
    extra->gameCounters[0] = 0;
}

bool IsMainLevelsFile(const std::string& path)
{
    // Paths are compared as text, so two spellings of one file count as different.
    return path == mainLevelsFILE;
}

bool IsCustomLevelsFile(const std::string& path)
{
    return path != mainLevelsFILE;
}

SInt16 BuildLevelsPopup(MenuRef menu)
{
    if (levelsFILE.empty()) return 0;
    // The alert only informs; the list is still built from levelsFILE.
    if (mainLevelsFILE.empty())
        AlertDialog("The main levels file has not been setup.", "BuildLevelsPopup()", "OK");
    // Read as every list of levels reads them: the Mac Roman names that the
    // level files, exits and options hold, not the disk's UTF-8.
    Array<std::string> names;
    if (CountFilesInDirectory(levelsFILE, "plist", &names, 0) <= 0) return 0;
    SInt16 count = 0;
    for (UInt32 i = 0; i < names.Size(); ++i) {
        if (names[i].empty() || names[i].size() > 255) continue;
        // The text is set literally: "(" or "-" in a level's name stays plain.
        AppendMenuName(menu, names[i]);
        ++count;
    }
    return count;
}

// ---- the custom draw property --------------------------------------------------------------

SInt16 CalcCustomPieceProp(PieceSet* set, UInt16 index)
{
    SInt16 result = -1;
    if (!set || !set->pmap || index >= UInt32(set->rect.Size())) return -1;
    const Rect r = set->rect[index];
    const Rect bounds = GetPixBounds(set->pmap);
    Rect area;
    // The scans cover only the part of the piece inside the pixel map, which keeps the colour
    // reads within its memory.
    if (!SectRect(&r, &bounds, &area) || GetPixDepth(set->pmap) != 16) return -1;
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(set->pmap));
    const SInt32 row = GetPixRowBytes(set->pmap);
    auto pixel = [&](SInt32 h, SInt32 v) {
        // The top bit is dropped, leaving 15 bits of colour: 0xFFFF reads as 0x7FFF, which is
        // white, and the value stays within 0 to 32767 as an index into shadTABLE.
        return UInt16(reinterpret_cast<const UInt16*>(base + (v - bounds.top) * row)[h - bounds.left] &
                      0x7FFF);
    };
    PixMapHandle alpha = GetPixMapAlpha(set->pmap);
    if (alpha && set->hasAlpha && GetPixDepth(alpha) == 8) {
        const UInt8* abase = reinterpret_cast<const UInt8*>(GetPixBaseAddr(alpha));
        const SInt32 arow = GetPixRowBytes(alpha);
        const Rect abounds = GetPixBounds(alpha);
        SInt32 opaque = 0, whiteOpaque = 0, total = 0;
        for (SInt32 v = area.top; v < area.bottom; ++v)
            for (SInt32 h = area.left; h < area.right; ++h) {
                ++total;
                // The alpha map is addressed by the same coordinates but through its own bounds
                // and row length, so it has to cover the scanned area.
                const UInt8 a = abase[(v - abounds.top) * arow + (h - abounds.left)];
                // Alpha from 0 to 31 counts as see-through, so faint edge pixels do not make a
                // piece opaque.
                if (a < 32) continue;
                ++opaque;
                if (pixel(h, v) == 0x7FFF) ++whiteOpaque;
            }
        if (opaque == 0) return 7;
        // Of 1024 pixels, 1000 opaque ones give 9 if at least one of them is white and 7 if none
        // is; with all 1024 opaque the shadow scan decides.
        if (opaque < total) return whiteOpaque ? 9 : 7;
    }
    if (!shadTABLE) return result;
    bool shadow = false, white = false;
    for (SInt32 v = area.top; v < area.bottom; ++v)
        for (SInt32 h = area.left; h < area.right; ++h) {
            const UInt16 c = pixel(h, v);
            // A table entry whose top bit is set marks its colour as a shadow colour; the signed
            // cast turns that bit into a negative value.
            if (SInt16(shadTABLE[c]) < 0) shadow = true;
            if (c == 0x7FFF) white = true;
        }
    if (shadow) result = white ? 4 : 3;
    return result;
}
