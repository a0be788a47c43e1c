/*
 * Prepares and releases a level's extra state, and builds a lookup table from 16-bit colours to
 * shadow entries. The constructor goes through Reset(), which sizes and names the arrays and
 * zeroes the plain fields; the destructor disposes of those same arrays. BuildShadowTable() works
 * apart from them and hands its allocated table to the caller.
 */
#include "TNHLevelExtra.h"

#include <cstring>
#include <new>

#include "Globals.h"
#include "NQ_Dialogs.h"
#include "NQ_ProgramUtils.h"

// ---- level extras --------------------------------------------------------------------------

LevelExtra::LevelExtra() : gameValue(0)
{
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

// Stand-in: the editor's own rule comes with the level extras; until then the
// engine's property stands.
SInt16 CalcCustomPieceProp(PieceSet*, UInt16)
{
    return -1;
}

// ---- the shadow table ----------------------------------------------------------------------

void BuildShadowTable(UInt16** table, PixMapHandle pixmap, CTabHandle colours)
{
    if (!table) return;
    UInt16* entries = new (std::nothrow) UInt16[kColourTableEntries];
    if (!entries) {
        // On this path *table keeps whatever the caller had in it.
        ErrorDialog("Out of memory.", "BuildShadowTable()", 0, 1);
        return;
    }
    *table = entries;
    // The table starts as an identity map, so a colour outside the palette maps to itself and the
    // table is complete even if the next check returns early.
    for (int i = 0; i < kColourTableEntries; ++i)
        entries[i] = UInt16(i);
    if (!colours || !*colours || !pixmap || GetPixDepth(pixmap) != 16) return;
    const Rect bounds = GetPixBounds(pixmap);
    // ctSize is the index of the last colour, not the count, hence the inclusive loop below.
    // Colour i is drawn at column i, so a pixmap 10 pixels wide limits last to 9.
    int last = (*colours)->ctSize < kShadowColours - 1 ? (*colours)->ctSize : kShadowColours - 1;
    if (last > bounds.right - bounds.left - 1) last = bounds.right - bounds.left - 1;
    PushPort();
    SetPort_(pixmap, nullptr);
    const UInt16* row0 = reinterpret_cast<const UInt16*>(GetPixBaseAddr(pixmap));
    for (int i = 0; i <= last; ++i) {
        // Drawing a colour and reading it back yields the pixel value the port really uses for it.
        // This overwrites the start of the pixmap's top row.
        SetCPixel(SInt16(i), 0, &(*colours)->ctTable[i].rgb);
        const UInt16 c = row0[i] & 0x7FFF;
        // Bit 15 marks a shadow entry and the low bits hold the colour's index plus one: index 4
        // gives 0x8005. When two colours share a pixel value, the later one wins.
        entries[c] = UInt16(0x8000 | (i + 1));
    }
    PopPort();
}
