// The sample game's piece sets, masks, colour tables, sky maps and levels.
//
// Every built-in set owns one slot of the built-in grid (bases
// (s mod 12) x 20 + (s div 12) x 3840) and holds, at the global numbers the
// editor's builders, checks, parameter dialogs and assistants use, a piece of
// the layer they read it from.
#include "SampleGame.h"

#include "SampleArt.h"
#include "SampleResources.h"
#include "ToolArgs.h"

#include "NQ_ColorTables.h"
#include "NQ_DataUtils.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"
#include "NQ_Terrains.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

const char kSampleAppName[] = "Tarnhollow.app";
const char kSampleGraphicsName[] = "TNH Graphics.tnhdata";
const char kSampleCustomFolderName[] = "TNH Custom Levels";
const char kSamplePlainFileName[] = "Sample Adventure.tnhlevels";
const char kSampleProtectedFileName[] = "Locked Keep.tnhlevels";
const char kSamplePassword[] = "Moss&Lantern7";
const char kSampleTerrainFileName[] = "Terrain Garden.tnhlevels";

namespace {

// ---- layers and masks ----------------------------------------------------------------

enum Layer : signed char {
    // These numbers are stored in the piece records and also index level.piece in WriteLevel, so
    // they cannot be renumbered freely.
    kBackground = 0,
    kLighting = 2,
    kMidground = 3,
    kItems = 4,
    kAnimation = 6,
    kForeground = 7,
    kStamps = 8,
};

// Cells of the mask sheet.
enum MaskCell : short {
    // A value is a cell's index in the sheet that WriteMaskSheet paints, 20 cells to a row: cell
    // 249 lies in row 12, column 9. The sheet holds 300 cells, so 299 is the highest index it can
    // show.
    kMaskOpen = 0,
    kMaskSolid = 1,
    kMaskFloorHalf = 2,
    kMaskFloorThin = 3,
    kMaskLedge = 4,
    kMaskDoor = 5,
    kMaskExitLeft = 6,
    kMaskExitMiddle = 7,
    kMaskExitRight = 8,
    kMaskLowerHalf = 9,
    kMaskSlopeUp = 10,   // rising to the right: "/"
    kMaskSlopeDown = 11, // falling to the right: "\"
    kMaskLeftHalf = 12,
    kMaskRightHalf = 13,
    kMaskLadder = 14,
    kMaskCustomStairs = 249,
};

// DrawPiece paints a slope wherever the mask value is at least 140, so lowering this below 140
// would make the slope pictures vanish.
const int kSolidValue = 200;

// The collision value of pixel (x, y) of mask cell m.
int MaskValue(int m, int x, int y)
{
    // y grows downwards, so y < 16 is the upper half of a cell. Ladder, ledge, door and the three
    // exit parts return small values of their own in place of the solid one. A cell without a case
    // is open throughout, which is how most of the 300 cells of the sheet stay empty.
    switch (m) {
    case kMaskSolid:
        return kSolidValue;
    case kMaskFloorHalf:
        return y < 16 ? kSolidValue : 0;
    case kMaskFloorThin:
        return y < 8 ? kSolidValue : 0;
    case kMaskLedge:
        return y < 4 ? 4 : 0;
    case kMaskDoor:
        return 5;
    case kMaskExitLeft:
        return x >= 8 ? 7 : 0;
    case kMaskExitMiddle:
        return 8;
    case kMaskExitRight:
        return x < 24 ? 9 : 0;
    case kMaskLowerHalf:
        return y >= 16 ? kSolidValue : 0;
    case kMaskSlopeUp:
        // At x = 0 just the bottom row is solid and at x = 31 the whole column is, so the ground
        // climbs by one pixel for each pixel to the right.
        return y >= 31 - x ? kSolidValue : 0;
    case kMaskSlopeDown:
        return y >= x ? kSolidValue : 0;
    case kMaskLeftHalf:
        return x < 16 ? kSolidValue : 0;
    case kMaskRightHalf:
        return x >= 16 ? kSolidValue : 0;
    case kMaskLadder:
        return (x >= 6 && x < 26) ? 3 : 0;
    // The slopes the custom-stairs picture draws.
    case 247:
        // The gentle slopes come in pairs that join across two cells. Falling to the right, 265
        // starts its surface at 0 and ends at 15, and 247 goes on from 16 to 31. Rising to the
        // right, 250 climbs from 31 to 16 and 267 from 15 to 0. Changing one of a pair would leave
        // a step at the seam.
        return y >= 16 + x / 2 ? kSolidValue : 0;
    case 248:
        return y >= 31 - x ? kSolidValue : 0;
    case 249:
        return y >= x ? kSolidValue : 0;
    case 250:
        return y >= 16 + (31 - x) / 2 ? kSolidValue : 0;
    case 265:
        return y >= x / 2 ? kSolidValue : 0;
    case 266:
        return y >= 16 ? kSolidValue : 0;
    case 267:
        return y >= (31 - x) / 2 ? kSolidValue : 0;
    case 270:
        return y >= x - 16 ? kSolidValue : 0;
    case 271:
        return kSolidValue;
    case 272:
        return y >= 15 - x ? kSolidValue : 0;
    case 285:
        return y >= 24 ? kSolidValue : 0;
    case 292:
        return y >= 28 ? kSolidValue : 0;
    default:
        return 0;
    }
}

// The shadow colours as 5-bit channels: shadow i is (1, 0, i + 1).
UInt16 ShadowPixel(int i)
{
    // i must stay within 0 to 30. Blue is i + 1 in five bits, so 0 gives 0x0401 and 30 gives
    // 0x041F, while 31 would carry into the green bits and no longer pass IsShadowPixel.
    return UInt16((1 << 10) | (i + 1));
}

// The exact counterpart of ShadowPixel: red 1, green 0, blue not 0. BuildSet uses it twice, to
// keep ordinary colours out of this range and to count the shadow pixels of a piece.
bool IsShadowPixel(UInt16 p)
{
    return (p >> 10) == 1 && ((p >> 5) & 0x1F) == 0 && (p & 0x1F) >= 1;
}

// Turns a 16-bit pixel back into a wide colour. The shadow colour table is built with it from
// ShadowPixel, so the table and the shadow pieces share one source of colours.
RGBColor Widen(UInt16 p)
{
    RGBColor c;
    IndexToRGB_16(p, &c);
    return c;
}

// ---- piece descriptions ----------------------------------------------------------------

enum class Art {
    // DrawPiece switches on this. Blank and Shadow draw nothing there: a blank piece stays the key
    // colour, and BuildSet computes a shadow's pixels directly.
    Blank,
    Marker,  // labelled box: object markers
    Terrain, // opaque block of a material
    Floor,   // material in the top half
    Ledge,   // plank in the top quarter
    Slope,   // material below a diagonal
    Object,  // small labelled item on the key colour
    Edge,    // floor with a join edge, for the stair joins
    Stair,   // stair steps
    Ladder,
    Wall, // built wall pieces
    Platform,
    Slot, // dotted outline of a free platform slot
    Door,
    ExitFrame,
    Window,
    Torch,
    Holder,
    Decor, // quarters of a 2 x 2 decoration
    Water,
    Roots,
    Mist, // soft piece drawn through the alpha map
    Shadow,
    Grass, // grass over ground at the corners `variant` names (bit 0 top-left, 1 top-right, 2 bottom-right, 3
           // bottom-left)
    Cave,  // cave wall joined to its neighbours as the blob mask `variant` says
};

// What a set's describe function says about one piece. DrawPiece turns art, colour, label and
// variant into a picture; BuildSet copies mask, layer, animation and name into the piece record.
// Left at its defaults, it is an empty, open piece on the midground, which several describe
// functions return for unused cells.
struct PieceLook
{
    Art art = Art::Blank;
    SInt8 layer = kMidground;
    SInt16 mask = kMaskOpen;
    // Global number of the piece that holds the next frame, as Water sets it; zero where no
    // animation is given.
    UInt16 anim = 0;
    SInt8 animDelay = 0;
    // Seven characters are 7 * 4 - 1 = 27 pixels wide, which still fits a 32-pixel piece. Some
    // arts draw just the first line of it and others none.
    std::string label; // up to two lines of 7 characters
    std::string name;  // kept in the names of "Basic Stamps"
    Colour colour = RGB(128, 128, 128);
    // Its meaning depends on art: a seed for speckles and shades, an animation frame, a side and
    // row of a door frame, a quarter of a decoration, or a set of corner or neighbour bits. The
    // describe function and the matching case in DrawPiece must agree on the packing.
    int variant = 0;
};

// One piece set to write. Global numbers step by 256 from row to row whatever piecesH is, so sets
// whose bases differ by their width can stand side by side in the same number range. With alpha
// set, BuildSet also makes an alpha map.
struct SetPlan
{
    std::string name;
    UInt16 base;
    SInt16 piecesH, piecesV;
    bool hidden, privateSet, alpha;
    // Called once for each piece, row by row, with number = base + row * 256 + col. The order
    // matters, as BuildSet finds a look again by its place in that sequence.
    std::function<PieceLook(int row, int col, UInt16 number)> describe;
};

const Colour kStone = RGB(130, 128, 120);
const Colour kBrick = RGB(168, 72, 52);
const Colour kWood = RGB(150, 100, 50);
const Colour kGrass = RGB(70, 150, 60);
const Colour kDirt = RGB(120, 84, 50);
const Colour kMetal = RGB(110, 120, 140);
const Colour kGold = RGB(220, 180, 40);

// TerrainLook picks from this by variant % 10, so the length and that divisor must change
// together.
const Colour kMaterials[] = {RGB(130, 128, 120), RGB(100, 104, 112), RGB(70, 150, 60),   RGB(96, 128, 80),
                             RGB(140, 130, 110), RGB(120, 84, 50),   RGB(200, 180, 120), RGB(150, 100, 50),
                             RGB(110, 120, 140), RGB(160, 200, 220)};

std::string Number(UInt16 n)
{
    return std::to_string(n);
}

// ---- the markers of "Basic Stamps" ---------------------------------------------------------

struct StampName
{
    // Both ends of the range are included. The label goes on the first line of the marker, with
    // the piece number below it.
    UInt16 first, last;
    const char* name;
    const char* label;
    Colour colour;
};

const Colour kMarkerObject = RGB(60, 110, 200);
const Colour kMarkerBuild = RGB(200, 110, 30);
const Colour kMarkerExit = RGB(40, 150, 70);
const Colour kMarkerEnemy = RGB(190, 50, 60);
const Colour kMarkerTime = RGB(140, 70, 170);

// A number is row * 256 + column, as the set's base is 0: 2816 is row 11, column 0, and 3603 is
// row 14, column 19, the last cell of the 20 x 15 set. StampLook takes the first range that holds
// a number, so the entries need no sorting but should not overlap.
const StampName kStampNames[] = {
    {1, 7, "Trap Release", "TRAP", kMarkerTime},
    {8, 8, "Note", "NOTE", kMarkerObject},
    {11, 13, "Henchman Post", "HENCH", kMarkerEnemy},
    {15, 15, "Flag", "FLAG", kMarkerObject},
    {18, 19, "Wall", "WALL", kMarkerBuild},
    {256, 256, "Attack Timer", "ATTACK", kMarkerTime},
    {512, 512, "Attack Timer", "ATTACK", kMarkerTime},
    {768, 768, "Attack Timer", "ATTACK", kMarkerTime},
    {257, 257, "Rat Generator", "RATS", kMarkerEnemy},
    {513, 513, "Rat Generator", "RATS", kMarkerEnemy},
    {769, 769, "Rat Generator", "RATS", kMarkerEnemy},
    {258, 258, "Snake Generator", "SNAKES", kMarkerEnemy},
    {514, 514, "Snake Generator", "SNAKES", kMarkerEnemy},
    {770, 770, "Snake Generator", "SNAKES", kMarkerEnemy},
    {262, 262, "Grub Generator", "GRUBS", kMarkerEnemy},
    {518, 518, "Grub Generator", "GRUBS", kMarkerEnemy},
    {774, 774, "Grub Generator", "GRUBS", kMarkerEnemy},
    {265, 265, "Rat Swarm", "RATS+", kMarkerEnemy},
    {521, 521, "Rat Swarm", "RATS+", kMarkerEnemy},
    {777, 777, "Rat Swarm", "RATS+", kMarkerEnemy},
    {266, 266, "Snake Swarm", "SNAKE+", kMarkerEnemy},
    {522, 522, "Snake Swarm", "SNAKE+", kMarkerEnemy},
    {778, 778, "Snake Swarm", "SNAKE+", kMarkerEnemy},
    {267, 267, "Mutant Generator", "MUTANT", kMarkerEnemy},
    {523, 523, "Mutant Generator", "MUTANT", kMarkerEnemy},
    {779, 779, "Mutant Generator", "MUTANT", kMarkerEnemy},
    {268, 268, "Guard Generator", "GUARD", kMarkerEnemy},
    {524, 524, "Guard Generator", "GUARD", kMarkerEnemy},
    {780, 780, "Guard Generator", "GUARD", kMarkerEnemy},
    {274, 275, "Bomb Wall", "BOMBWAL", kMarkerBuild},
    {530, 531, "Bomb Wall", "BOMBWAL", kMarkerBuild},
    {786, 787, "Bomb Wall", "BOMBWAL", kMarkerBuild},
    {1024, 1024, "Spikes", "SPIKES", kMarkerTime},
    {1280, 1280, "Spikes", "SPIKES", kMarkerTime},
    {1536, 1536, "Spikes", "SPIKES", kMarkerTime},
    {1025, 1026, "Drop Block", "DROP", kMarkerTime},
    {1281, 1282, "Drop Block", "DROP", kMarkerTime},
    {1537, 1538, "Drop Block", "DROP", kMarkerTime},
    {1032, 1032, "Henchman", "HENCH", kMarkerEnemy},
    {1543, 1543, "Henchman", "HENCH", kMarkerEnemy},
    {1038, 1038, "Flies", "FLIES", kMarkerEnemy},
    {1042, 1043, "Thin Wall", "THINWAL", kMarkerBuild},
    {1299, 1299, "Random Timer", "RANDOM", kMarkerTime},
    {1792, 1799, "Door Exit", "DOOR", kMarkerExit},
    {2048, 2049, "Side Exit", "SIDE", kMarkerExit},
    {2050, 2051, "Level Exit", "EXIT", kMarkerExit},
    {2052, 2053, "Side Exit", "SIDE", kMarkerExit},
    {2054, 2055, "Level Exit", "EXIT", kMarkerExit},
    {2058, 2062, "Random Choice", "CHOICE", kMarkerObject},
    {2304, 2305, "Platform", "PLATFRM", kMarkerBuild},
    {2560, 2561, "Platform", "PLATFRM", kMarkerBuild},
    {2312, 2313, "Stopper", "STOP", kMarkerBuild},
    {2568, 2569, "Stopper", "STOP", kMarkerBuild},
    {2824, 2825, "Stopper", "STOP", kMarkerBuild},
    {3080, 3081, "Stopper", "STOP", kMarkerBuild},
    {3336, 3337, "Stopper", "STOP", kMarkerBuild},
    {2576, 2579, "Offset", "OFFSET", kMarkerBuild},
    {2832, 2835, "Offset", "OFFSET", kMarkerBuild},
    {3088, 3091, "Offset", "OFFSET", kMarkerBuild},
    {3344, 3347, "Offset", "OFFSET", kMarkerBuild},
    {2816, 2819, "Ladder", "LADDER", kMarkerBuild},
    {2826, 2831, "Piston", "PISTON", kMarkerTime},
    {3072, 3079, "Stairs", "STAIRS", kMarkerBuild},
    {3339, 3339, "Jump Puzzle Start", "JUMP", kMarkerBuild},
    {3340, 3340, "Jump Puzzle End", "JUMPEND", kMarkerBuild},
    {3343, 3343, "Stair Blocker", "NOSTAIR", kMarkerBuild},
    {3593, 3593, "Laser Timer", "LASER", kMarkerTime},
    {3602, 3602, "Hero Start (alt)", "HERO 2", kMarkerExit},
    {3603, 3603, "Hero Start", "HERO", kMarkerExit},
};

// A number outside the table gets a grey box with "#" and its number, and no stored name, so 14
// shows as "#14". Number 0 is looked up like the rest and then made blank, which leaves the set's
// first cell transparent.
PieceLook StampLook(UInt16 number)
{
    PieceLook p;
    p.art = Art::Marker;
    p.layer = kStamps;
    p.colour = RGB(120, 120, 130);
    p.label = "#" + Number(number);
    for (const StampName& s : kStampNames)
        if (number >= s.first && number <= s.last) {
            p.name = s.name;
            p.label = std::string(s.label) + "\n" + Number(number);
            p.colour = s.colour;
            break;
        }
    if (number == 0) p.art = Art::Blank;
    return p;
}

// ---- the sets --------------------------------------------------------------------------

const char* const kObjectLabels[] = {"LEVER", "KEY",  "GEM",  "POT",  "BOX",   "CHAIN", "BONE",
                                     "SKULL", "COIN", "BELL", "ROPE", "HOOK",  "BAG",   "SWITCH",
                                     "VASE",  "RING", "BOOK", "CUP",  "PLATE", "SIGN"};

// Label, shade and variant follow from row and column alone, so each run yields the same set. Row
// 1, column 2 gives (7 + 6) % 20 = 13, "SWITCH". The 20 is the length of kObjectLabels and must
// follow it. The shade runs from 0.8 to full over five steps.
PieceLook ObjectLook(int row, int col, SInt8 layer, Colour colour)
{
    PieceLook p;
    p.art = Art::Object;
    p.layer = layer;
    p.colour = Shade(colour, 0.8 + 0.05 * ((row + col) % 5));
    p.label = kObjectLabels[(row * 7 + col * 3) % 20];
    p.variant = row * 20 + col;
    return p;
}

// The variant must not be negative, as it picks the material colour by remainder. Callers that
// want a colour of their own set it on the result afterwards.
PieceLook TerrainLook(Art art, SInt16 mask, int variant, SInt8 layer = kMidground)
{
    PieceLook p;
    p.art = art;
    p.layer = layer;
    p.mask = mask;
    p.variant = variant;
    p.colour = kMaterials[variant % 10];
    return p;
}

// Columns 0 to 9 hold items and columns 10 to 19 terrain, whose kind depends on the row. The edge
// pieces lie within the item columns, so their test has to come before the general one for col <
// 10. WriteLevel counts on this layout: 30 is row 0, column 10 (solid ground), and 286 is row 1,
// column 10 (brick wall).
PieceLook BasicStuff(int row, int col, UInt16)
{
    // Floor edges the stair joins find on the Items layer, and their second look.
    if ((col == 0 || col == 8) && (row == 0 || row == 1 || row == 2 || row == 4)) {
        // The parity of row + col decides where DrawPiece puts the darker join strip: even on the
        // left, odd on the right.
        PieceLook p = TerrainLook(Art::Edge, kMaskFloorHalf, row + col, kItems);
        p.colour = col == 0 ? kStone : kBrick;
        return p;
    }
    if (col < 10) return ObjectLook(row, col, kItems, RGB(90, 120, 170));
    const int v = col - 10;
    switch (row) {
    case 0:
        return TerrainLook(Art::Terrain, kMaskSolid, v);
    case 1: {
        PieceLook p = TerrainLook(Art::Wall, kMaskSolid, v);
        p.colour = Shade(kBrick, 0.7 + 0.06 * v);
        return p;
    }
    case 2:
        return TerrainLook(Art::Floor, kMaskFloorHalf, v);
    case 3:
        return TerrainLook(Art::Ledge, kMaskFloorThin, v);
    case 4: {
        // One mask for each of the ten columns, v running from 0 to 9. Slope art takes its shape
        // from the mask, so the picture follows the collision; the two ledge columns switch to
        // plank art instead.
        static const SInt16 masks[] = {kMaskSlopeUp,   kMaskSlopeDown, kMaskSlopeUp, kMaskSlopeDown,
                                       kMaskLeftHalf,  kMaskRightHalf, kMaskLedge,   kMaskLedge,
                                       kMaskLowerHalf, kMaskLowerHalf};
        PieceLook p = TerrainLook(Art::Slope, masks[v], v);
        if (masks[v] == kMaskLedge) p.art = Art::Ledge;
        if (masks[v] == kMaskLeftHalf || masks[v] == kMaskRightHalf || masks[v] == kMaskLowerHalf)
            p.art = Art::Slope;
        return p;
    }
    case 12:
    case 13: {
        // These are backdrop pieces: open to walk through, on the background layer and darkened to
        // 0.45. The wall behind the hero's room uses the first six of row 12, as 20 + 12 * 256 +
        // 10 = 3102.
        PieceLook p = TerrainLook(Art::Terrain, kMaskOpen, v + row, kBackground);
        p.colour = Shade(p.colour, 0.45);
        return p;
    }
    case 14: {
        PieceLook p;
        p.art = Art::Shadow;
        p.layer = kLighting;
        // The column becomes the variant, and from 5 upwards BuildSet leaves the top 8 pixel rows
        // of the shadow clear.
        p.variant = v;
        return p;
    }
    default:
        return TerrainLook(row % 2 ? Art::Wall : Art::Terrain, kMaskSolid, v + row);
    }
}

// Number 2344 is 40 + 9 * 256, the first piece of row 9. It becomes the outline of a free slot and
// is open where the others have a thin floor. The metal colour of rows 0 and 4 is set last and so
// overrides the wood. From row 9 on the pieces carry their number as a label, though the slot's
// art writes its own word.
PieceLook Platforms(int row, int col, UInt16 number)
{
    PieceLook p = TerrainLook(Art::Platform, kMaskFloorThin, col + row);
    p.colour = row == 2 ? Shade(kWood, 0.7) : kWood;
    if (number == 2344) {
        p.art = Art::Slot;
        p.mask = kMaskOpen;
    }
    if (row == 4 || row == 0) p.colour = kMetal;
    p.label = row >= 9 ? Number(number) : "";
    return p;
}

PieceLook DoorsAndWindows(int row, int col, UInt16 number)
{
    PieceLook p;
    p.layer = kMidground;
    p.colour = kWood;
    p.variant = row;
    // 2886 is row 11, column 10 of this set, the marker WriteLevel puts in the top left cell of an
    // exit frame. It takes its look, and with it the stamps layer, from StampLook, then drops the
    // name and gets its own label and colour.
    if (number == 2886) {
        p = StampLook(number);
        p.name.clear();
        p.label = "EXIT\nFRAME";
        p.colour = kMarkerExit;
        return p;
    }
    if (row >= 12 && (col == 10 || col == 11 || col == 13 || col == 14)) {
        const bool left = col == 10 || col == 13;
        p.art = Art::ExitFrame;
        p.mask = left ? kMaskExitLeft : kMaskExitRight;
        // Packs the side in the lowest bit and the row above it, for DrawPiece to take apart. Row
        // 13, column 11 gives 1 + 1 * 2 = 3: right side, second row. Rows 12 to 14 of columns 10
        // and 11 are the numbers 3142 to 3655 in WriteLevel's frame table.
        p.variant = (left ? 0 : 1) + (row - 12) * 2;
        p.colour = col < 13 ? kStone : kMetal;
        return p;
    }
    if (col <= 1 || col == 18 || col == 19 || (col >= 2 && col <= 9 && row < 8)) {
        // One piece in three along a row or column is a window and open; the rest are doors and
        // get the door mask. The variant's lowest bit is the column's parity, and odd doors are
        // drawn with a knob.
        p.art = (row + col) % 3 == 0 ? Art::Window : Art::Door;
        p.mask = p.art == Art::Door ? kMaskDoor : kMaskOpen;
        p.variant = (row % 3) * 2 + (col % 2);
        p.colour = col >= 18 ? kMetal : kWood;
        return p;
    }
    p.art = Art::Window;
    p.variant = row * 20 + col;
    p.colour = Shade(kStone, 1.1);
    return p;
}

// The tests are ordered, and the first that fits wins. Brick walls in rows 4 to 8 take columns 15
// and 16 before the later floor test for col >= 15 can claim them, and the torches of rows 9 and
// 10 are taken out before anything else. What no test claims becomes an object labelled with its
// number.
PieceLook BasicAssembly(int row, int col, UInt16 number)
{
    PieceLook p;
    p.layer = kItems;
    p.colour = kStone;
    // The skill-gated Animation pieces.
    if ((row == 9 || row == 10) && col <= 2) {
        p.art = Art::Torch;
        p.layer = kAnimation;
        p.variant = col;
        return p;
    }
    if (row <= 3 && col < 16) {
        // Stairs: even columns rise to the right, odd ones fall.
        p.art = Art::Stair;
        p.colour = col < 8 ? kStone : kWood;
        // The variant set below repeats this parity, so DrawPiece draws the steps in the direction
        // the mask slopes. Row 3 then gets a flat half floor instead, and its pieces 896 and 897
        // (columns 8 and 9) are drawn as brick.
        p.mask = (col % 2) ? kMaskSlopeDown : kMaskSlopeUp;
        if (row == 3) p.mask = kMaskFloorHalf;
        p.variant = col % 2;
        if (number == 896 || number == 897) p.art = Art::Wall;
        return p;
    }
    if (row >= 4 && row <= 8 && col >= 8 && col <= 16) {
        p.art = Art::Wall;
        p.mask = kMaskSolid;
        p.colour = Shade(kBrick, 0.8 + 0.05 * (col % 3));
        return p;
    }
    if (row >= 5 && row <= 7 && col <= 1) {
        p.art = Art::Edge;
        p.mask = kMaskFloorHalf;
        p.variant = col;
        return p;
    }
    if (row >= 11 && col <= 15) {
        p.art = Art::Ladder;
        p.mask = row == 11 ? kMaskLedge : kMaskLadder;
        // The remainder picks one of three rung offsets, and adding 3 in row 11 makes DrawPiece
        // put a stone cap on top without changing the offset, as it takes variant % 3 again. Row
        // 11 is also the row with the ledge mask, to stand on; the rows below can be climbed.
        p.variant = (col % 3) + (row == 11 ? 3 : 0);
        p.colour = col >= 6 ? Shade(kWood, 0.8) : kWood;
        return p;
    }
    if (col >= 15) {
        p.art = Art::Floor;
        p.mask = kMaskFloorHalf;
        p.colour = kStone;
        p.variant = col;
        return p;
    }
    p.art = Art::Object;
    p.label = Number(number);
    p.colour = RGB(150, 150, 160);
    return p;
}

PieceLook CastleExtras(int row, int col, UInt16 number)
{
    PieceLook p = ObjectLook(row, col, kMidground, kWood);
    static const char* const labels[] = {"LASER", "ARM", "WHEEL", "ROPE", "BEAM", "GEAR", "BLADE"};
    // The object's picture shows just the text before the line break, so the number stays in the
    // label without being drawn.
    p.label = labels[(row + col) % 7] + std::string("\n") + Number(number);
    if (row == 0 || row == 4) p.colour = RGB(200, 40, 40);
    return p;
}

PieceLook DungeonItems(int row, int col, UInt16)
{
    PieceLook p = TerrainLook(col < 4 ? Art::Window : Art::Object, kMaskOpen, row * 10 + col);
    p.colour = kMetal;
    // Windows draw any label that is not empty, so the four window columns get an empty one.
    p.label = col < 4 ? "" : "CELL";
    return p;
}

PieceLook LadderTops(int row, int col, UInt16)
{
    PieceLook p;
    p.layer = kItems;
    if (row == 0) return p;
    p.art = Art::Ladder;
    p.mask = kMaskLedge;
    // 6 to 8 keep the rung offsets 0 to 2 while staying above 2, which gives each of these tops
    // its stone cap. Row 0 has already returned blank.
    p.variant = 6 + col % 3;
    p.colour = kWood;
    return p;
}

// Row 7 has torches in columns 0 to 15 and holders beyond; rows 8 and 9 have decoration quarters
// and then holders; the other rows are torches. The holders WriteLevel places are 17228 to 17231,
// row 7, columns 16 to 19: the first two lean right and the last two left.
PieceLook Torches(int row, int col, UInt16)
{
    PieceLook p;
    p.layer = kAnimation;
    p.variant = col;
    if (row == 7 || ((row == 8 || row == 9) && col >= 16)) {
        p.art = col >= 16 ? Art::Holder : Art::Torch;
        p.variant = (row - 7) * 4 + (col - 16);
        if (col < 16) p.variant = col;
        return p;
    }
    if (row == 8 || row == 9) {
        p.art = Art::Decor;
        p.layer = kForeground;
        // Two columns and two rows make one decoration, so sixteen columns give eight of them. Row
        // 9, column 5 packs to 2 * 4 + 2 + 1 = 11, which DrawPiece reads as decoration 2, quarter
        // 3, the bottom right.
        p.variant = (col / 2) * 4 + (row - 8) * 2 + (col % 2);
        return p;
    }
    p.art = Art::Torch;
    p.variant = row * 20 + col;
    return p;
}

PieceLook SkillMarkers(int row, int col, UInt16 number)
{
    PieceLook p;
    p.art = Art::Marker;
    p.layer = kStamps;
    static const char* const skill[] = {"ALL", "INT+", "ADV"};
    // Row 3 repeats the second skill's label and row 4 the third's, in another colour. The column
    // shows just through the number.
    p.label = std::string(row < 3 ? skill[row] : row == 3 ? "INT+" : "ADV") + "\n" + Number(number);
    p.colour = row < 3 ? RGB(60, 140, 140) : RGB(140, 100, 40);
    (void)col;
    return p;
}

PieceLook ItemsSet(int row, int col, UInt16 number)
{
    PieceLook p = ObjectLook(row, col, kItems, kGold);
    // 19430 is the set's first row, column 10, and the piece WriteLevel sets down in a level of
    // style 2.
    if (number == 19430) p.label = "CHEST";
    return p;
}

PieceLook Water(int row, int col, UInt16 number)
{
    PieceLook p;
    p.art = Art::Water;
    p.layer = kForeground;
    p.variant = row * 20 + col;
    // Four frames, one row each.
    p.anim = UInt16(row == 3 ? number - 3 * 256 : number + 256);
    p.animDelay = 8;
    return p;
}

PieceLook TangledRoots(int row, int col, UInt16)
{
    PieceLook p;
    // The lower two rows are mist, which is why this set's plan asks for an alpha map: BuildSet
    // writes the mist at half strength there. Of the roots, the first four pieces can be stood on.
    p.art = row < 2 ? Art::Roots : Art::Mist;
    p.layer = kForeground;
    p.variant = row * 20 + col;
    p.mask = row == 0 && col < 4 ? kMaskFloorHalf : kMaskOpen;
    return p;
}

PieceLook CustomBricks(int row, int col, UInt16)
{
    PieceLook p = TerrainLook(row == 1   ? Art::Wall
                              : row == 2 ? Art::Floor
                                         : Art::Terrain,
                              row == 2 ? kMaskFloorHalf : kMaskSolid, col * 3 + row);
    // The formula stays within a byte for the ten columns and three rows of the custom sets: the
    // last piece is (222, 150, 70). RGB does not clamp, so a set with twelve or more columns would
    // wrap round in red.
    p.colour = RGB(60 + col * 18, 90 + row * 30, 160 - col * 10);
    return p;
}

// A 16-piece corner set: grass over ground, piece i with grass at the corners
// its bits name. Its first piece, ground alone, marks no grass.
PieceLook GardenGround(int row, int col, UInt16)
{
    PieceLook p;
    p.art = Art::Grass;
    p.layer = kBackground;
    // The piece's index is its set of corner bits, which holds just while the set is 8 pieces wide
    // and 2 high. Piece 5 is binary 0101, grass at the top left and bottom right.
    p.variant = row * 8 + col;
    return p;
}

// A 47-piece blob set: the cave wall joined to its neighbours in every way
// its layout allows, then three pieces of nothing.
PieceLook CaveWalls(int row, int col, UInt16)
{
    static const std::vector<UInt8> masks = BlobLayoutMasks();
    PieceLook p;
    // The index assumes the 10 columns of this set's plan. Beyond the last mask the piece is
    // returned before its art and mask are set, which leaves it blank and open.
    const size_t i = size_t(row * 10 + col);
    p.layer = kMidground;
    if (i >= masks.size()) return p;
    p.art = Art::Cave;
    p.mask = kMaskSolid;
    p.variant = masks[i];
    return p;
}

// A slot of the grid is 20 pieces wide and 3840 / 256 = 15 rows high, so no set here may exceed 20
// x 15 without running into the next. Torches, at 15420, is 4 * 3840 + 3 * 20: slot 51. Levels and
// describe functions name pieces by global number, so a changed base breaks them.
std::vector<SetPlan> BuiltInPlans()
{
    auto stamps = [](int, int, UInt16 n) { return StampLook(n); };
    return {
        {"Basic Stamps", 0, 20, 15, true, false, false, stamps},
        {"Basic Stuff", 20, 20, 15, false, false, false, BasicStuff},
        {"Platforms", 40, 20, 12, false, false, false, Platforms},
        {"Doors & Windows", 60, 20, 15, false, false, false, DoorsAndWindows},
        {"Water", 80, 20, 4, false, false, false, Water},
        {"Tangled Roots", 100, 20, 4, false, false, true, TangledRoots},
        {"Basic Assembly", 120, 20, 15, false, true, false, BasicAssembly},
        {"Castle Extras", 140, 20, 15, false, false, false, CastleExtras},
        {"Dungeon Items", 4040, 10, 3, false, false, false, DungeonItems},
        {"Ladder Tops", 7840, 6, 2, false, false, false, LadderTops},
        {"Torches", 15420, 20, 12, false, false, false, Torches},
        {"Skill Markers", 15480, 10, 5, true, false, false, SkillMarkers},
        {"Items", 19420, 12, 2, false, false, false, ItemsSet},
    };
}

// ---- drawing the pieces -----------------------------------------------------------------

void DrawMaterial(Canvas& c, int x0, int y0, int w, int h, Colour colour, int variant)
{
    c.Fill(x0, y0, w, h, colour);
    const Colour dark = Shade(colour, 0.7), light = Shade(colour, 1.15);
    // Sprinkles one speck for each 40 pixels, 25 on a full piece, in turn light and dark. Fixed
    // multipliers stand in for random numbers, so the picture is the same on each run, and the
    // variant shifts the pattern. The light top and dark bottom rows come afterwards and cover
    // specks that fell there.
    for (int i = 0; i < w * h / 40; i++) {
        const int x = (i * 37 + variant * 11) % w, y = (i * 53 + variant * 7) % h;
        c.Set(x0 + x, y0 + y, (i % 2) ? dark : light);
    }
    c.Fill(x0, y0, w, 1, light);
    c.Fill(x0, y0 + h - 1, w, 1, dark);
}

void DrawBricks(Canvas& c, int x0, int y0, int w, int h, Colour colour)
{
    c.Fill(x0, y0, w, h, colour);
    const Colour mortar = Shade(colour, 0.55);
    for (int y = 0; y < h; y += 8) {
        c.Fill(x0, y0 + y, w, 1, mortar);
        // Courses are 8 pixels high and bricks 16 long; each second course is shifted by half a
        // brick. The joints of the last course are cut to the height that is left.
        const int offset = (y / 8) % 2 ? 8 : 0;
        for (int x = offset; x < w; x += 16)
            c.Fill(x0 + x, y0 + y, 1, std::min(8, h - y), mortar);
    }
}

void DrawLabel(Canvas& c, int x0, int y0, const std::string& label, Colour ink)
{
    const int lines = int(std::count(label.begin(), label.end(), '\n')) + 1;
    // A line takes 6 pixels, so moving up by 3 for each line centres the block: one line starts at
    // y0 + 14, two at y0 + 11.
    c.TextCentred(x0 + 16, y0 + 16 - lines * 3 + 1, label, ink);
}

// Draws one 32 x 32 piece with its top left corner at (x0, y0). Pixels it leaves alone keep the
// canvas's white and so become transparent in BuildSet. The canvas clips at the edge of the whole
// set's picture and not at that of the piece.
void DrawPiece(Canvas& c, int x0, int y0, const PieceLook& p)
{
    const Colour ink = RGB(20, 20, 24);
    const Colour paper = RGB(240, 236, 220);
    switch (p.art) {
    case Art::Blank:
        break;
    case Art::Marker:
        c.Fill(x0 + 1, y0 + 1, 30, 30, p.colour);
        c.Fill(x0 + 3, y0 + 3, 26, 26, paper);
        DrawLabel(c, x0, y0, p.label, ink);
        break;
    case Art::Terrain:
        DrawMaterial(c, x0, y0, 32, 32, p.colour, p.variant);
        break;
    case Art::Floor:
        DrawMaterial(c, x0, y0, 32, 16, p.colour, p.variant);
        c.Fill(x0, y0, 32, 3, Shade(kGrass, 0.9 + 0.02 * (p.variant % 5)));
        break;
    case Art::Ledge:
        c.Fill(x0, y0, 32, 7, Shade(kWood, 0.9 + 0.03 * (p.variant % 4)));
        c.Fill(x0, y0 + 7, 32, 1, Shade(kWood, 0.5));
        for (int x = 6; x < 32; x += 12)
            c.Fill(x0 + x, y0 + 2, 2, 2, Shade(kWood, 0.5));
        break;
    case Art::Slope:
        // Asks the collision mask which pixels to colour, so what is seen and what is solid have
        // the same outline. A value of 4, the ledge, is drawn too. Each seventh diagonal is
        // darker.
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                if (MaskValue(p.mask, x, y) >= 140 || MaskValue(p.mask, x, y) == 4)
                    c.Set(x0 + x, y0 + y, Shade(p.colour, (x + y) % 7 ? 1.0 : 0.8));
        break;
    case Art::Object:
        c.Disc(x0 + 16, y0 + 15, 13, p.colour);
        c.Ring(x0 + 16, y0 + 15, 13, Shade(p.colour, 0.5), 2);
        c.Fill(x0 + 3, y0 + 12, 26, 7, paper);
        // Without a line break, find returns npos and substr takes the whole label.
        c.TextCentred(x0 + 16, y0 + 13, p.label.substr(0, p.label.find('\n')), ink);
        break;
    case Art::Edge:
        DrawMaterial(c, x0, y0, 32, 16, p.colour, p.variant);
        c.Fill(x0 + (p.variant % 2 ? 28 : 0), y0, 4, 16, Shade(p.colour, 0.6));
        break;
    case Art::Stair:
        // Four steps, each 8 wide and 8 higher than the last: the first starts at y 24, the fourth
        // at 0. Variant 0 sets them from left to right, so the stair rises to the right; variant 1
        // mirrors it.
        for (int step = 0; step < 4; step++) {
            const int top = 24 - step * 8;
            const int x = p.variant ? 24 - step * 8 : step * 8;
            c.Fill(x0 + x, y0 + top, 8, 32 - top, Shade(p.colour, 1.0 - 0.05 * step));
            c.Fill(x0 + x, y0 + top, 8, 2, Shade(p.colour, 1.2));
        }
        break;
    case Art::Ladder: {
        const Colour rail = p.colour, rung = Shade(p.colour, 0.8);
        c.Fill(x0 + 6, y0, 3, 32, rail);
        c.Fill(x0 + 23, y0, 3, 32, rail);
        for (int y = 4 + (p.variant % 3) * 2; y < 32; y += 8)
            c.Fill(x0 + 9, y0 + y, 14, 2, rung);
        if (p.variant >= 3) c.Fill(x0, y0, 32, 4, Shade(kStone, 0.9));
        break;
    }
    case Art::Wall:
        DrawBricks(c, x0, y0, 32, 32, p.colour);
        break;
    case Art::Platform:
        c.Fill(x0, y0, 32, 8, p.colour);
        c.Frame(x0, y0, 32, 8, Shade(p.colour, 0.5));
        if (!p.label.empty()) c.TextCentred(x0 + 16, y0 + 14, p.label, ink);
        break;
    case Art::Slot:
        for (int x = 0; x < 32; x += 4) {
            c.Fill(x0 + x, y0, 2, 1, kWood);
            c.Fill(x0 + x, y0 + 7, 2, 1, kWood);
        }
        c.TextCentred(x0 + 16, y0 + 14, "SLOT", ink);
        break;
    case Art::Door:
        c.Fill(x0 + 2, y0, 28, 32, p.colour);
        for (int x = 8; x < 30; x += 7)
            c.Fill(x0 + x, y0, 1, 32, Shade(p.colour, 0.6));
        c.Frame(x0 + 2, y0, 28, 32, Shade(p.colour, 0.5), 2);
        if (p.variant % 2) c.Disc(x0 + 24, y0 + 16, 2, kGold);
        break;
    case Art::ExitFrame: {
        // Undoes the packing of DoorsAndWindows. The dark opening starts at x 8 on the left piece
        // and ends before x 24 on the right one, the same bounds as the exit masks, so the door is
        // passable where it looks open. The lintel belongs to the first row alone and meets across
        // the seam of the two pieces.
        const bool left = p.variant % 2 == 0;
        const int row = p.variant / 2;
        c.Fill(x0 + (left ? 8 : 0), y0, 24, 32, RGB(30, 24, 20));
        c.Fill(x0 + (left ? 4 : 24), y0, 4, 32, p.colour);
        if (row == 0) c.Fill(x0 + (left ? 4 : 0), y0, 28, 5, p.colour);
        if (row == 0 && left) c.Text(x0 + 12, y0 + 10, "EXIT", kGold);
        break;
    }
    case Art::Window:
        c.Fill(x0 + 4, y0 + 4, 24, 24, Shade(p.colour, 0.6));
        c.Fill(x0 + 7, y0 + 7, 18, 18, RGB(90, 130, 190));
        c.Fill(x0 + 15, y0 + 7, 2, 18, Shade(p.colour, 0.6));
        c.Fill(x0 + 7, y0 + 15, 18, 2, Shade(p.colour, 0.6));
        if (!p.label.empty()) c.TextCentred(x0 + 16, y0 + 26, p.label, ink);
        break;
    case Art::Torch: {
        const int v = p.variant;
        c.Fill(x0 + 14, y0 + 16, 4, 14, kWood);
        // Green stays between 140 and 219, which keeps the flame orange to yellow; the variant
        // also lifts it by 0 to 2 pixels.
        const Colour flame = RGB(240, 140 + (v * 13) % 80, 30);
        c.Disc(x0 + 16, y0 + 12 - (v % 3), 5, flame);
        c.Disc(x0 + 16, y0 + 13 - (v % 3), 2, RGB(250, 230, 120));
        break;
    }
    case Art::Holder:
        // A wall bracket: holders on the left (variant 0) lean right, the others left.
        c.Fill(x0 + 12, y0 + 6, 8, 20, kMetal);
        c.Frame(x0 + 12, y0 + 6, 8, 20, Shade(kMetal, 0.5));
        c.Line(x0 + 16, y0 + 12, x0 + (p.variant % 4 < 2 ? 28 : 4), y0 + 4, Shade(kMetal, 0.6), 2);
        break;
    case Art::Decor: {
        // Quarter q of decoration d, which is drawn whole at 64 x 64.
        const int d = p.variant / 4, q = p.variant % 4;
        // The whole decoration is drawn again for each quarter and a 32 x 32 window copied out, so
        // the four pieces fit together without any seam to work out. q % 2 chooses the column and
        // q / 2 the row; d must stay below 8, the number of colours.
        Canvas whole(64, 64);
        const Colour colours[] = {RGB(180, 40, 40),  RGB(40, 80, 180),  RGB(200, 170, 40), RGB(60, 140, 60),
                                  RGB(120, 60, 150), RGB(190, 110, 40), RGB(90, 90, 100),  RGB(40, 150, 150)};
        whole.Fill(16, 4, 32, 50, colours[d]);
        whole.Frame(16, 4, 32, 50, Shade(colours[d], 0.5), 2);
        whole.Disc(32, 26, 9, kGold);
        whole.Fill(12, 2, 40, 3, kWood);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                c.Set(x0 + x, y0 + y, whole.Get(x + (q % 2) * 32, y + (q / 2) * 32));
        break;
    }
    case Art::Water: {
        const int frame = p.variant / 20;
        c.Fill(x0, y0 + 8, 32, 24, RGB(40, 90, 180));
        for (int x = 0; x < 32; x++) {
            // The crest pattern repeats each 16 pixels and moves by 4 with the frame, so after
            // four frames it meets the first again and the loop shows no jump. The fill's height
            // makes up for the crest, so the light band ends at y 16 either way.
            const int wave = (x + frame * 4) % 16 < 8 ? 6 : 8;
            c.Fill(x0 + x, y0 + wave, 1, 8 - wave + 8, RGB(90, 150, 220));
        }
        break;
    }
    case Art::Roots:
        for (int k = 0; k < 4; k++)
            c.Line(x0 + 4 + k * 7, y0, x0 + (k * 11 + p.variant * 5) % 32, y0 + 31, RGB(100, 70, 40), 2);
        c.Disc(x0 + 8 + p.variant % 16, y0 + 8, 5, RGB(60, 130, 50));
        break;
    case Art::Mist:
        c.Disc(x0 + 16, y0 + 16, 12, RGB(180, 230, 170));
        break;
    case Art::Shadow:
        break; // drawn in shadow colours after the conversion
    case Art::Grass:
        // Ground, and grass over each corner that holds it, to the piece's middle.
        DrawMaterial(c, x0, y0, 32, 32, kDirt, p.variant);
        for (int corner = 0; corner < 4; ++corner) {
            if (!((p.variant >> corner) & 1)) continue;
            // Corners run clockwise from the top left: 1 and 2 are on the right, 2 and 3 at the
            // bottom. Bit and corner share the number, so variant 5 paints corners 0 and 2.
            const int x = corner == 1 || corner == 2 ? 16 : 0, y = corner >= 2 ? 16 : 0;
            DrawMaterial(c, x0 + x, y0 + y, 16, 16, kGrass, p.variant + corner);
        }
        break;
    case Art::Cave: {
        // The middle always; an edge's strip where the wall goes on that way,
        // a corner's square where it goes on round the corner.
        const Colour wall = RGB(96, 88, 110);
        const int m = p.variant;
        c.Fill(x0 + 8, y0 + 8, 16, 16, wall);
        // Bits 1, 2, 4 and 8 are top, right, bottom and left; 16, 32, 64 and 128 are the corners
        // top left, top right, bottom right and bottom left. A variant of 5 gives a vertical strip
        // from edge to edge, and 255 fills the piece. The values come from BlobLayoutMasks, so the
        // two must use the same order.
        if (m & 1) c.Fill(x0 + 8, y0, 16, 8, wall);
        if (m & 2) c.Fill(x0 + 24, y0 + 8, 8, 16, wall);
        if (m & 4) c.Fill(x0 + 8, y0 + 24, 16, 8, wall);
        if (m & 8) c.Fill(x0, y0 + 8, 8, 16, wall);
        if (m & 16) c.Fill(x0, y0, 8, 8, wall);
        if (m & 32) c.Fill(x0 + 24, y0, 8, 8, wall);
        if (m & 64) c.Fill(x0 + 24, y0 + 24, 8, 8, wall);
        if (m & 128) c.Fill(x0, y0 + 24, 8, 8, wall);
        c.Set(x0 + 15, y0 + 15, Shade(wall, 0.6));
        break;
    }
    }
}

// ---- writing a set --------------------------------------------------------------------------

struct PixMapDeleter
{
    // Frees the pixel map at the end of WriteSet, whether or not the set was built and saved. A
    // null handle, from a map that was never made, is passed over.
    PixMapHandle pm = nullptr;
    ~PixMapDeleter()
    {
        if (pm) DestroyPixMap(&pm);
    }
};

// Draws a set's picture into a 16-bit map (and its alpha companion) and fills
// the piece records.
bool BuildSet(const SetPlan& plan, PieceSet* set, PixMapHandle* outMap)
{
    // Works in three passes: the looks are asked for and drawn on a true-colour canvas, the canvas
    // is converted to 16-bit pixels with alpha, and the finished pixels are counted to give each
    // piece its property. The looks are kept in row order because both later passes need them.
    const int w = plan.piecesH * 32, h = plan.piecesV * 32;
    Canvas art(w, h);
    std::vector<PieceLook> pieces;
    for (int row = 0; row < plan.piecesV; row++)
        for (int col = 0; col < plan.piecesH; col++) {
            const UInt16 number = UInt16(plan.base + row * 256 + col);
            PieceLook p = plan.describe(row, col, number);
            DrawPiece(art, col * 32, row * 32, p);
            pieces.push_back(p);
        }

    PixMapHandle pm = nullptr;
    Rect bounds = {0, 0, SInt16(h), SInt16(w)};
    OSErr err = plan.alpha ? CreatePixMap2(16, &pm, bounds, 0, 0, 1) : CreatePixMap(16, &pm, bounds, 0, 0, 1);
    // The handle is passed to the caller straight after this test, and from then on the caller
    // frees it. On this early return there is nothing to free.
    if (err != 0 || !pm) return false;
    *outMap = pm;
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    // The low 15 bits are the length of a row in bytes; the top bit of a QuickDraw row length is a
    // flag. Rows may be padded, so pixels are addressed by this and not by the width.
    const SInt32 rowBytes = GetPixRowBytes(pm) & 0x7FFF;
    PixMapHandle alpha = plan.alpha ? GetPixMapAlpha(pm) : nullptr;
    UInt8* alphaBase = alpha ? reinterpret_cast<UInt8*>(GetPixBaseAddr(alpha)) : nullptr;
    const SInt32 alphaRow = alpha ? (GetPixRowBytes(alpha) & 0x7FFF) : 0;

    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Finds the piece a pixel belongs to, in the same row order in which the looks were
            // stored.
            const int index = (y / 32) * plan.piecesH + x / 32;
            const PieceLook& p = pieces[size_t(index)];
            const Colour c = art.Get(x, y);
            // 248 is the lowest value whose upper five bits are all ones, so near-whites that
            // would round to 0x7FFF count as the key as well as pure white.
            const bool key = c.r >= 248 && c.g >= 248 && c.b >= 248;
            UInt16 pixel;
            if (p.art == Art::Shadow) {
                // Shadows fade downwards; the second half of the row keeps a clear top.
                const int lx = x % 32, ly = y % 32;
                const bool clear = p.variant >= 5 && ly < 8;
                // The shadow's level grows with the row, and odd columns are one step further,
                // which dithers the fade. In the bottom row 31 * 31 / 32 + 1 would be 31, so the
                // limit of 30 keeps the colour within the range ShadowPixel allows.
                pixel = clear ? 0x7FFF : ShadowPixel(std::min(30, (ly * 31) / 32 + (lx % 2)));
            } else if (key) {
                pixel = 0x7FFF;
            } else {
                pixel = UInt16(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
                // White and the shadow colours belong to the key and the shadow pieces only.
                if (pixel == 0x7FFF) pixel = 0x7BDE;
                // Setting the lowest green bit takes the pixel out of the shadow range with the
                // least change of colour: 0x0405 becomes 0x0425. Without it, a very dark blue
                // would be counted as shadow below.
                if (IsShadowPixel(pixel)) pixel = UInt16(pixel | (1 << 5));
            }
            reinterpret_cast<UInt16*>(base + y * rowBytes)[x] = pixel;
            if (alphaBase) {
                // Mist is drawn at half strength; everything else is opaque.
                alphaBase[y * alphaRow + x] = UInt8(p.art == Art::Mist && !key ? 16 : 32);
            }
        }

    // The set just borrows the map and its base addresses. WriteSet clears the pointers again
    // before it lets the set go.
    set->pmap = pm;
    set->pmapBase = base;
    set->pmapRow = SInt16(rowBytes);
    set->alphaPmap = alpha;
    set->alphaBase = alphaBase;
    set->alphaRow = SInt16(alphaRow);
    set->hasAlpha = alpha ? 1 : 0;
    // Has to run before the loop below, which reads each piece's rectangle to count its pixels.
    set->SetPieceRects();
    set->piece.ManualInit(UInt32(set->numPieces));
    for (SInt16 i = 0; i < set->numPieces; i++) {
        Piece& piece = set->piece[UInt32(i)];
        const PieceLook& p = pieces[size_t(i)];
        piece.mask = p.mask;
        piece.layer = p.layer;
        piece.anim = p.anim;
        piece.animDelay = p.animDelay;
        // The counter starts at the full delay, so an animated piece begins with a whole first
        // frame.
        piece.animCount = UInt8(p.animDelay);
        ClearString(piece.name);
        if (!p.name.empty()) CopyCString(p.name.c_str(), piece.name);

        // The automatic property: none, some or all of the piece is the key colour.
        const Rect r = set->rect[UInt32(i)];
        int white = 0, shadow = 0, opaqueAlpha = 0, whiteOpaque = 0, total = 0;
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++) {
                const UInt16 px = reinterpret_cast<UInt16*>(base + y * rowBytes)[x];
                const bool isWhite = px == 0x7FFF;
                white += isWhite;
                shadow += IsShadowPixel(px);
                total++;
                if (alphaBase && alphaBase[y * alphaRow + x] == 32) {
                    opaqueAlpha++;
                    whiteOpaque += isWhite;
                }
            }
        // 1 is a piece without key pixels, 0 one of nothing else, 2 a mixture. The alpha and
        // shadow tests that follow may override it.
        SInt16 prop = white == 0 ? 1 : white == total ? 0 : 2;
        // The editor's rule: the alpha map first, then the shadow colours.
        SInt16 custom = -1;
        // A mist piece has half-strength pixels in the disc and full-strength key pixels round it,
        // so it gets 9. Root pieces are at full strength throughout and fall past both alpha tests
        // to the plain result. Without an alpha map, a full shadow gets 3 and one with a clear top
        // gets 4.
        if (alphaBase && opaqueAlpha == 0)
            custom = 7;
        else if (alphaBase && opaqueAlpha < total)
            custom = whiteOpaque > 0 ? 9 : 7;
        else if (shadow > 0)
            custom = white == 0 ? 3 : 4;
        piece.prop = custom != -1 ? custom : prop;
    }
    return true;
}

// Writes one set's records, picture and alpha into a levels folder under the given key. The steps
// are chained, so the first that fails stops the rest; files already written stay. The failure is
// reported here, and callers just gather the result.
bool WriteSet(const SetPlan& plan, const std::string& levelsFolder, const char* key)
{
    PieceSet* set = new PieceSet;
    CopyCString(plan.name.c_str(), set->name);
    set->pieceWidth = set->pieceHeight = 32;
    set->basePiece = plan.base;
    set->piecesH = plan.piecesH;
    set->piecesV = plan.piecesV;
    set->hidden = plan.hidden;
    set->privateSet = plan.privateSet;
    CopyCString(key, set->cryptKey);
    PixMapDeleter map;
    bool ok = BuildSet(plan, set, &map.pm);
    ok = ok && set->Save(levelsFolder) == 0 && set->SavePict(levelsFolder) == 0 &&
         set->SaveAlpha(levelsFolder) == 0;
    // Taken before the cleanup, whose own calls may change errno, so that the message gives the
    // reason for the failed write.
    const int why = errno;
    // The map belongs to the local PixMapDeleter, which destroys it when the function returns. The
    // set must have let go of it before Release, or both would have a claim to it.
    set->pmap = set->alphaPmap = nullptr;
    set->rect.Dispose();
    set->Release();
    if (!ok)
        std::fprintf(stderr, "Could not write the piece set \"%s\": %s\n", plan.name.c_str(),
                     WriteFailureText(why).c_str());
    return ok;
}

// The marks of a set written beside it.
bool WriteMarks(const std::string& levelsFolder, const std::string& setName, const TerrainSet& marks)
{
    // The marks lie in the same folder as the set and under its name, which is how they are
    // matched to it.
    if (SaveTerrains(levelsFolder + "/Piece Sets", setName, marks) == 0) return true;
    std::fprintf(stderr, "Could not write the terrain marks of \"%s\": %s\n", setName.c_str(),
                 WriteFailureText(errno).c_str());
    return false;
}

// ---- the mask sheet and colour tables -----------------------------------------------------

bool WriteMaskSheet(const std::string& path)
{
    // 640 x 480 is 20 x 15 cells of 32 pixels, the 300 cells of the loop. A pixel's palette index
    // is the collision value itself, so the values survive exactly.
    std::vector<UInt8> pixels(640 * 480, 0);
    for (int m = 0; m < 300; m++)
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                pixels[size_t(((m / 20) * 32 + y) * 640 + (m % 20) * 32 + x)] = UInt8(MaskValue(m, x, y));
    png_color palette[256];
    // The palette just makes the values visible. The colours have 16-bit channels, so the high
    // byte is taken.
    for (int v = 0; v < 256; v++) {
        const RGBColor c = MaskValueColour(v);
        palette[v] = png_color{png_byte(c.red >> 8), png_byte(c.green >> 8), png_byte(c.blue >> 8)};
    }
    return SavePNG(path.c_str(), pixels.data(), 640, 480, 1, palette, 256) == 1;
}

// ---- sky pictures ------------------------------------------------------------------------

Canvas SkyPicture(int w, int h, Colour top, Colour bottom, Colour hills, Colour sun, int sunY)
{
    // Painted from back to front: sky, sun, far hills, near hills. The hills therefore cover a low
    // sun.
    Canvas c(w, h);
    c.Gradient(0, 0, w, h, top, bottom);
    c.Disc(w * 3 / 4, sunY, h / 14, sun);
    for (int x = 0; x < w; x++) {
        // Two sine waves of different length keep the ridge from looking regular. Dividing by 53.0
        // and 17.0 keeps the fractions, without which the ridge would become steps.
        const int far = h * 2 / 3 + int(18 * std::sin(x / 53.0)) + int(9 * std::sin(x / 17.0));
        c.Fill(x, far, 1, h - far, Shade(hills, 1.15));
        const int near = h * 4 / 5 + int(14 * std::sin(x / 31.0 + 1.0));
        c.Fill(x, near, 1, h - near, hills);
    }
    // A castle on the far hills.
    const int cx = w / 4, base = h * 2 / 3;
    c.Fill(cx - 30, base - 60, 60, 60, Shade(hills, 0.7));
    for (int k = 0; k < 5; k++)
        c.Fill(cx - 30 + k * 13, base - 68, 8, 8, Shade(hills, 0.7));
    c.Fill(cx - 6, base - 20, 12, 20, Shade(hills, 0.4));
    return c;
}

struct SkyTime
{
    Colour top, bottom, hills, sun;
    int sunY;
};

// Entry 0 also serves sky maps with a single picture and the default day sky. The sun's height is
// meant for a picture 480 high, and WriteSkyMap scales it to others.
const SkyTime kSkyTimes[4] = {
    {RGB(90, 150, 230), RGB(200, 225, 245), RGB(70, 120, 70), RGB(250, 240, 150), 90},
    {RGB(80, 60, 120), RGB(240, 150, 80), RGB(60, 70, 60), RGB(250, 120, 60), 260},
    {RGB(10, 12, 40), RGB(40, 50, 90), RGB(20, 30, 30), RGB(220, 220, 210), 70},
    {RGB(120, 110, 170), RGB(250, 190, 140), RGB(60, 90, 70), RGB(250, 200, 120), 250},
};

// Copies the canvas into a temporary 32-bit map, makes a picture of that and destroys the map
// before it returns. Null means the map could not be made. The picture passes to the caller. Alpha
// is dropped, and the top byte of each pixel is 0.
PicHandle PictureOf(const Canvas& art)
{
    PixMapHandle pm = nullptr;
    Rect r = {0, 0, SInt16(art.Height()), SInt16(art.Width())};
    if (CreatePixMap(32, &pm, r, 0, 0, 1) != 0 || !pm) return nullptr;
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const SInt32 rowBytes = GetPixRowBytes(pm) & 0x7FFF;
    for (int y = 0; y < art.Height(); y++)
        for (int x = 0; x < art.Width(); x++) {
            const Colour c = art.Get(x, y);
            reinterpret_cast<UInt32*>(base + y * rowBytes)[x] =
                (UInt32(c.r) << 16) | (UInt32(c.g) << 8) | c.b;
        }
    PicHandle pict = MakePicture(pm, &r);
    DestroyPixMap(&pm);
    return pict;
}

bool WriteSkyMap(const std::string& folder, const char* name, const char* key, bool transitions, int w, int h,
                 int palette)
{
    std::error_code error;
    fs::create_directories(folder, error);
    SkyMap sky;
    sky.transitions = transitions ? 1 : 0;
    sky.scrollH = 0.5;
    sky.scrollV = 0.25;
    CopyCString(key, sky.cryptKey);
    // Four pictures with transitions, otherwise just the first.
    for (int t = 0; t < (transitions ? 4 : 1); t++) {
        // A copy, so the changes for the second palette do not reach the shared table and the maps
        // written later.
        SkyTime time = kSkyTimes[t];
        if (palette) {
            time.hills = Shade(RGB(120, 90, 60), t == 2 ? 0.4 : 1.0);
            time.top = Shade(time.top, 0.85);
        }
        sky.pict[t] =
            PictureOf(SkyPicture(w, h, time.top, time.bottom, time.hills, time.sun, time.sunY * h / 480));
        // Multiplying by 257 widens a byte to 16 bits over the full range: 255 * 257 = 65535. The
        // colour is that of the picture's top row, so the sky goes on above the picture without a
        // seam.
        sky.skyColor[t] =
            RGBColor{UInt16(time.top.r * 257), UInt16(time.top.g * 257), UInt16(time.top.b * 257)};
    }
    const bool ok = sky.Save(name, folder) == 0;
    const int why = errno;
    sky.Dispose();
    if (!ok)
        std::fprintf(stderr, "Could not write the sky map \"%s\": %s\n", name, WriteFailureText(why).c_str());
    return ok;
}

// ---- levels --------------------------------------------------------------------------------

struct LevelPlan
{
    // One level to write. The sets listed must cover the pieces WriteLevel places for the chosen
    // style and number of rooms.
    std::string name;
    SInt16 rooms; // rooms of 20 x 14 cells side by side
    std::vector<std::string> sets;
    std::string skyMap;
    // The position in the list is the exit's number, so an empty string holds a place: {"", "Deep
    // Cellar"} leaves exit 0 unset and leads exit 1 to the cellar. There is room for eight of each
    // kind.
    std::vector<std::string> sideExits, doorExits;
    int style; // 0, 1, 2: different layouts
    // Global piece numbers. A customTile of 0 means a level of the built-in file, which gets
    // torches, an exit frame and objects; another value gives a row of the custom set's own pieces
    // instead.
    UInt16 floor, wall, customTile;
};

bool WriteLevel(const LevelPlan& plan, const std::string& folder, const char* key)
{
    Level level;
    const SInt16 w = SInt16(20 * plan.rooms), h = 14;
    // The 9 is one more than kStamps, the highest layer the code below writes to.
    level.Init(w, h, 9, 0);
    for (const std::string& s : plan.sets)
        level.AddPieceSet(s.c_str());
    CopyCString(plan.name.c_str(), level.name);
    level.SetCryptKey(PStr(key));
    level.compressed = 0;
    CopyCString(plan.skyMap.c_str(), level.skyMap.name);
    level.sideExit.ManualInit(8);
    level.doorExit.ManualInit(8);
    // All eight names are emptied first, as a plan may fill fewer and the rest must read as no
    // exit.
    for (UInt32 i = 0; i < 8; i++) {
        ClearString(level.sideExit[i]);
        ClearString(level.doorExit[i]);
    }
    for (size_t i = 0; i < plan.sideExits.size(); i++)
        CopyCString(plan.sideExits[i].c_str(), level.sideExit[UInt32(i)]);
    for (size_t i = 0; i < plan.doorExits.size(); i++)
        CopyCString(plan.doorExits[i].c_str(), level.doorExit[UInt32(i)]);

    // Cells outside the level are dropped without a word, which lets one layout serve both widths:
    // a piece for column 26 appears in a two-room level of 40 columns and not in a one-room level
    // of 20. A later call for the same cell and layer replaces the earlier one.
    auto put = [&](int layer, int x, int y, UInt16 n) {
        if (x >= 0 && x < w && y >= 0 && y < h) level.piece[UInt32(layer)][UInt32(y * w + x)] = n;
    };
    const bool builtIn = plan.customTile == 0;

    // Ground: the bottom row is solid floor, with background bricks behind the first room.
    for (int x = 0; x < w; x++) {
        put(kMidground, x, 13, plan.floor);
        // The comparison counts as 1 or 0, so each third column is one cell higher: column 24 goes
        // to row 11, column 25 to row 12. This stretch lies in the second room.
        if (x >= 24 && x < 36) put(kMidground, x, 12 - (x % 3 == 0), plan.wall);
    }
    for (int y = 2; y < 12; y++)
        for (int x = 6 + plan.style; x < 12 + plan.style; x++)
            put(kBackground, x, y, UInt16(3102 + (x + y) % 6));
    // A ledge with a ladder down to the floor.
    for (int x = 5; x < 12; x++)
        put(kMidground, x, 9, UInt16(20 + 3 * 256 + 10 + (x % 4)));
    // The ladder stamp stands one cell above the ledge's row, in the column just after its right
    // end.
    put(kStamps, 12, 8, 2816);
    // A wall that grows down to the floor.
    put(kStamps, 16, 6 + plan.style, 18);
    // Stairs going down to the right from a stone block.
    put(kMidground, 17, 8, plan.floor);
    // 3073 is one of the stairs stamps, placed against the right side of the block at column 17.
    put(kStamps, 18, 8, 3073);
    // The hero, the side exits over the floor and a door exit.
    put(kStamps, 2, 12, 3603);
    put(kStamps, 0, 12, 2048);
    put(kStamps, w - 1, 12, 2049);
    put(kStamps, 14, 12, 1792);
    if (builtIn) {
        // Torch holders on the Animation layer with their bases below.
        put(kAnimation, 3, 5, 17228);
        // The pair at column 9 mirrors this one: these holders lean right and those left, and the
        // order of the two numbers is turned round there.
        put(kAnimation, 3, 6, 17229);
        put(kAnimation, 9, 5, 17231);
        put(kAnimation, 9, 6, 17230);
        // An exit frame in the last room, its marker in its top-left cell.
        const int ex = w - 6;
        // Columns 10 and 11 of rows 12 to 14 of "Doors & Windows", whose base is 60: 60 + 12 * 256
        // + 10 = 3142. They must stay in this order, as the pieces are drawn to join.
        const UInt16 frame[3][2] = {{3142, 3143}, {3398, 3399}, {3654, 3655}};
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 2; c++)
                put(kMidground, ex + c, 10 + r, frame[r][c]);
        put(kStamps, ex, 10, 2886);
        // Objects, a note and a trap.
        put(kItems, 20, 12, 0x0614);
        // 0x0518 is 1304, which is 20 + 5 * 256 + 4: an object in row 5, column 4 of "Basic
        // Stuff".
        put(kItems, 21, 12, 0x0518);
        put(kStamps, 4, 12, 8);
        put(kStamps, 22, 5, 1);
    } else {
        // Three pieces of the custom set in turn, from customTile on.
        for (int x = 3; x < 9; x++)
            put(kMidground, x, 4 + plan.style, UInt16(plan.customTile + (x % 3)));
    }
    if (plan.style == 1) {
        // Water along the floor of the second room and roots above it.
        for (int x = 26; x < 34; x++) {
            // These columns lie beyond a one-room level, so the custom levels of style 1 get no
            // water or roots and need not list those two sets. The numbers are from the first row
            // of Water, so the animation starts at its first frame.
            put(kForeground, x, 12, UInt16(80 + x % 4));
            put(kForeground, x, 1, UInt16(100 + x % 8));
        }
    }
    if (plan.style == 2) {
        // The item comes from the "Items" set, which a level of this style with two rooms has to
        // list.
        put(kItems, 24, 12, 19430);
        put(kStamps, 30, 5, 3593);
    }

    const bool ok = level.Save(folder) == 0;
    const int why = errno;
    level.Dispose();
    if (!ok)
        std::fprintf(stderr, "Could not write the level \"%s\": %s\n", plan.name.c_str(),
                     WriteFailureText(why).c_str());
    return ok;
}

// ---- files -----------------------------------------------------------------------------------

bool WritePlist(PlistTag& root, const std::string& path, const char* key)
{
    // A null or empty key writes the list as plain text. The file is closed even after a failed
    // write, and the close counts too, since buffered bytes may not reach the disk until then. The
    // tag's children stay with the caller.
    FILE* file = OpenFile(path.c_str(), "wb");
    if (!file) return false;
    const short written = key && *key ? root.SaveEncryptedFile(file, PStr(key)) : root.SaveFile(file);
    const SInt16 closed = CloseFile(&file);
    return written == 0 && closed == 0;
}

// The levels file's password is a value inside the list, while the list itself is enciphered with
// the options key. An empty password marks a file without protection.
bool WriteOptions(const std::string& levelsFolder, const char* password, const char* startLevel,
                  const std::string& optionsKey)
{
    PlistTag root;
    root.NewChar("Version", 1);
    root.NewString("Crypt Key", password);
    root.NewString("Start Level", startLevel);
    const bool ok = WritePlist(root, levelsFolder + "/Options.txt", optionsKey.c_str());
    root.DeleteChildren();
    return ok;
}

// Also makes the folder the game program is copied into, so it has to run before CopyProgram.
bool WriteInfoPlist(const std::string& appFolder)
{
    std::error_code error;
    fs::create_directories(appFolder + "/Contents/MacOS", error);
    fs::create_directories(appFolder + "/Contents/Resources", error);
    PlistTag root;
    root.NewString("CFBundleExecutable", "Tarnhollow");
    root.NewString("CFBundleName", "Tarnhollow");
    root.NewString("CFBundlePackageType", "APPL");
    // "TNH" and the Mac Roman increment sign.
    root.NewString("CFBundleSignature", "TNH\xC6");
    root.NewString("CFBundleVersion", "1.0");
    const bool ok = WritePlist(root, appFolder + "/Contents/Info.plist", nullptr);
    root.DeleteChildren();
    return ok;
}

// The bytes of `from` written over `to` (mode 0755): 0, or the errno of the
// read or write that failed. The library's copy calls a write cut short by a
// file-size limit a fault of the disk.
int CopyBytes(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0) {
        // Kept before close, which may set errno itself.
        const int why = errno;
        close(in);
        return why;
    }
    int why = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        // A signal may interrupt a read before any byte has come; that is no failure, so it is
        // tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) why = errno;
            break;
        }
        // write may take fewer bytes than it is given, so the loop goes on from where it stopped
        // until the block is out.
        for (ssize_t at = 0; at < got && !why;) {
            const ssize_t put = write(out, buffer.data() + at, size_t(got - at));
            if (put < 0 && errno == EINTR) continue;
            // A write that takes nothing sets no errno; it is turned into EIO, as going round
            // again could last for ever.
            if (put <= 0)
                why = put < 0 ? errno : EIO;
            else
                at += put;
        }
        if (why) break;
    }
    close(in);
    // Some file systems report a failed write just at close. An earlier error is kept, being
    // nearer to the cause.
    if (close(out) != 0 && !why) why = errno;
    return why;
}

bool CopyProgram(const std::string& from, const std::string& to)
{
    if (const int why = CopyBytes(from, to)) {
        std::fprintf(stderr, "Could not copy the game program \"%s\": %s\n", from.c_str(),
                     WriteFailureText(why).c_str());
        return false;
    }
    std::error_code error;
    // The mode given to open is cut by the process's umask and has no effect on a file that
    // already exists, so the permissions are set again here.
    fs::permissions(to,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    return !error;
}

// Writes a whole custom levels file: its set, a sky map, its levels and its options. The password
// is the key for all but the options; empty means no protection. Each step runs even after a
// failure, as its call stands before "&& ok", so one run reports every problem. There must be at
// least one plan, since the first names the start level.
bool WriteCustomFile(const std::string& folder, const char* password, const SetPlan& set,
                     const std::vector<LevelPlan>& plans, const char* skyName, const SampleKeys& keys)
{
    std::error_code error;
    fs::create_directories(folder, error);
    bool ok = WriteSet(set, folder, password);
    ok = WriteSkyMap(folder + "/Sky Maps", skyName, password, false, 480, 360, 1) && ok;
    for (const LevelPlan& plan : plans)
        ok = WriteLevel(plan, folder, password) && ok;
    ok = WriteOptions(folder, password, plans.front().name.c_str(), keys.options) && ok;
    return ok;
}

} // namespace

// ---- the public face ----------------------------------------------------------------------------

const std::vector<SampleSetInfo>& SampleBuiltInSets()
{
    static const std::vector<SampleSetInfo> sets = [] {
        std::vector<SampleSetInfo> out;
        // Static because the entries keep pointers into these names; with a local vector they
        // would dangle once the list was built. The list is made once, on the first call.
        static const std::vector<SetPlan> plans = BuiltInPlans();
        for (const SetPlan& s : plans)
            out.push_back({s.name.c_str(), s.base, s.piecesH, s.piecesV});
        return out;
    }();
    return sets;
}

// Checks everything before it stores anything, so a failed call leaves the caller's keys as they
// were.
bool LoadSampleKeys(const std::string& settingsPath, SampleKeys* keys)
{
    const char* path = settingsPath.c_str();
    if (!FileExists(path)) {
        std::fprintf(stderr, "Cannot open the settings file \"%s\".\n", path);
        return false;
    }
    Str255 builtIn, options, mask;
    ReadSettingString(path, "Built-in Key", builtIn);
    ReadSettingString(path, "Options Key", options);
    ReadSettingString(path, "Key Mask", mask);
    // Element 0 of a Pascal string is its length, so both keys must be exactly 9 characters. The
    // mask is set last, and just when none is loaded and both keys have passed.
    if (builtIn[0] != 9 || options[0] != 9 || (!KeyMaskLoaded() && SetKeyMask(mask) != 0)) {
        std::fprintf(stderr, "The settings file \"%s\" lacks a key.\n", path);
        return false;
    }
    // The text starts after the length byte and is not ended by a zero, hence the explicit length.
    keys->builtIn.assign(reinterpret_cast<const char*>(builtIn + 1), builtIn[0]);
    keys->options.assign(reinterpret_cast<const char*>(options + 1), options[0]);
    // The library has its own global copy of this key, which is set here along with the caller's.
    CopyString(builtIn, builtInCryptKEY);
    return true;
}

// Builds the game in a folder: the app, the built-in levels, the graphics and three custom levels
// files. Only a failure to make the top folder ends it early; after that the parts are attempted
// in turn and the failures gathered, so a result of -1 may leave a partly written game.
int WriteSampleGame(const std::string& folder, const SampleKeys& keys, const std::string& gameProgram)
{
    APPL.depth = 16;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "Cannot make the folder \"%s\".\n", folder.c_str());
        return -1;
    }
    const std::string app = folder + "/" + kSampleAppName;
    const std::string levels = folder + "/" + kBuiltInLevelsName;
    const std::string graphics = folder + "/" + kSampleGraphicsName;
    const std::string custom = folder + "/" + kSampleCustomFolderName;
    for (const std::string& f : {levels + "/Piece Sets", levels + "/Sky Maps", graphics + "/Color Tables",
                                 graphics + "/Sky", custom})
        fs::create_directories(f, error);

    // A chain, unlike the steps below: the program is copied just when the property list and its
    // folders have been made.
    bool ok = WriteInfoPlist(app) && CopyProgram(gameProgram, app + "/Contents/MacOS/Tarnhollow");

    // The built-in levels file.
    const char* key = keys.builtIn.c_str();
    for (const SetPlan& plan : BuiltInPlans())
        ok = WriteSet(plan, levels, key) && ok;
    ok = WriteMaskSheet(levels + "/Piece Masks (indexed).png") && ok;
    ok = WriteSkyMap(levels + "/Sky Maps", "Valley", key, true, 640, 480, 0) && ok;
    ok = WriteSkyMap(levels + "/Sky Maps", "Dusk Hills", key, false, 640, 400, 1) && ok;
    const std::vector<std::string> common = {"Basic Stamps", "Basic Stuff", "Platforms", "Doors & Windows",
                                             "Torches"};
    // Puts a level's own sets after the common ones, which hold the stamps, ground, doors and
    // torches that WriteLevel places in built-in levels.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> sets = common;
        sets.insert(sets.end(), extra.begin(), extra.end());
        return sets;
    };
    // A row of three levels, each joined to the next both ways through its
    // first right and first left exits; their doors lead round the row.
    const std::vector<LevelPlan> builtInLevels = {
        {"Castle Gate", 2, with({"Items"}), "Valley", {"", "Deep Cellar"}, {"Deep Cellar"}, 0, 30, 286, 0},
        {"Deep Cellar",
         2,
         with({"Water", "Tangled Roots", "Dungeon Items"}),
         "Dusk Hills",
         {"Castle Gate", "Tower Top"},
         {"Tower Top"},
         1,
         31,
         287,
         0},
        {"Tower Top",
         2,
         with({"Castle Extras", "Items", "Ladder Tops"}),
         "Valley",
         {"Deep Cellar"},
         {"Castle Gate"},
         2,
         32,
         288,
         0},
    };
    for (const LevelPlan& plan : builtInLevels)
        ok = WriteLevel(plan, levels, key) && ok;

    // The graphics file: the shadow colours and the editor's default sky.
    std::vector<RGBColor> shadows;
    // 31 colours, i from 0 to 30, which is the full range of ShadowPixel and matches the count
    // given to WriteTable.
    for (int i = 0; i < 31; i++)
        shadows.push_back(Widen(ShadowPixel(i)));
    ok = WriteTable(graphics + "/Color Tables/Shadows CLUT.plist", shadows, 31) && ok;
    {
        const SkyTime& t = kSkyTimes[0];
        Canvas day = SkyPicture(640, 480, t.top, t.bottom, t.hills, t.sun, t.sunY);
        // The bytes from RGBA live until the end of this statement, long enough for SavePNG to
        // read them.
        ok = SavePNG((graphics + "/Sky/Day Sky.png").c_str(), day.RGBA().data(), 640, 480, 0, nullptr, 0) ==
                 1 &&
             ok;
    }

    // Two custom levels files, one of them protected by a password.
    const SetPlan plainSet{"Garden Bricks", 30720, 10, 3, false, false, false, CustomBricks};
    // Its base is 9 * 3840, one row of slots after the plain set at 8 * 3840, so the two number
    // ranges do not meet.
    const SetPlan lockedSet{"Keep Stones", 34560, 10, 3, false, false, false, CustomBricks};
    const std::vector<std::string> customSets = {"Basic Stamps", "Basic Stuff"};
    // Makes two one-room levels whose side exits and door lead to each other. The first shows
    // pieces from the set's first row and the second, 256 further on, from its second.
    auto customPlans = [&](const char* first, const char* second, const SetPlan& set, const char* sky) {
        std::vector<std::string> sets = customSets;
        sets.push_back(set.name);
        return std::vector<LevelPlan>{
            {first, 1, sets, sky, {second, second}, {second}, 0, 30, 286, set.base},
            {second, 1, sets, sky, {first, first}, {first}, 1, 30, 286, UInt16(set.base + 256)},
        };
    };
    // Sample Adventure is a small world: Garden Shed stands to the right of
    // Garden Path, the one's right exit and the other's left leading each to
    // the other, and a door of each leads to the other too.
    {
        std::vector<std::string> sets = customSets;
        sets.push_back(plainSet.name);
        const UInt16 b = plainSet.base;
        ok = WriteCustomFile(
                 custom + "/" + kSamplePlainFileName, "", plainSet,
                 {{"Garden Path", 1, sets, "Garden Sky", {"", "Garden Shed"}, {"Garden Shed"}, 0, 30, 286, b},
                  {"Garden Shed",
                   1,
                   sets,
                   "Garden Sky",
                   {"Garden Path"},
                   {"Garden Path"},
                   1,
                   30,
                   286,
                   UInt16(b + 256)}},
                 "Garden Sky", keys) &&
             ok;
    }
    // A third, plain, to paint terrain in at once: a 16-piece corner set of
    // grass over ground and a 47-piece blob set of cave wall, both marked.
    const SetPlan groundSet{"Garden Ground", 30740, 8, 2, false, false, false, GardenGround};
    // The two terrain sets follow in slots to the right of base 30720, at 20 and 40 pieces from
    // it. Neither is wider than 10, so they do not touch.
    const SetPlan caveSet{"Cave Walls", 30760, 10, 5, false, false, false, CaveWalls};
    const std::string terrains = custom + "/" + kSampleTerrainFileName;
    const std::vector<std::string> terrainSets = {"Basic Stamps", "Basic Stuff", groundSet.name,
                                                  caveSet.name};
    // WriteCustomFile takes a single set, so the cave walls are written after it into the same
    // folder, with the same empty key. The level's exits lead back to itself, as it is the only
    // one in the file.
    ok = WriteCustomFile(terrains, "", groundSet,
                         {{"Meadow",
                           2,
                           terrainSets,
                           "Meadow Sky",
                           {"Meadow", "Meadow"},
                           {"Meadow"},
                           0,
                           30,
                           286,
                           groundSet.base}},
                         "Meadow Sky", keys) &&
         WriteSet(caveSet, terrains, "") && ok;
    // The colours given to the terrains are those DrawPiece paints the grass and the cave wall
    // with, so a mark looks like its piece.
    TerrainSet grass, walls;
    grass.terrains.push_back({"grass", 70, 150, 60});
    MarkCornerLayout(&grass, 0, 1);
    walls.terrains.push_back({"cave wall", 96, 88, 110});
    MarkBlobLayout(&walls, 0, 1);
    // Comes after the sets have been written, as the marks go into the folder those made.
    ok = WriteMarks(terrains, groundSet.name, grass) && WriteMarks(terrains, caveSet.name, walls) && ok;
    ok = WriteCustomFile(custom + "/" + kSampleProtectedFileName, kSamplePassword, lockedSet,
                         customPlans("Keep Hall", "Keep Vault", lockedSet, "Keep Sky"), "Keep Sky", keys) &&
         ok;
    return ok ? 0 : -1;
}
