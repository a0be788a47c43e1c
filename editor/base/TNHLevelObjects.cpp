/*
 * Turns the marker pieces of a level's Stamps layer into finished walls, ladders, stairs, exit
 * frames and jump puzzles. BuildLevelObjects runs four passes whose order matters: torches are
 * found by piece numbers that the next pass replaces, markers are then expanded, and jump
 * platforms get their final pieces last. The builders probe mask pixels to find floors and then
 * write pieces, mostly to the Items layer. Since those probes read Items too, what one marker
 * builds can change where a later one stops. The skill level and the random numbers also shape the
 * result.
 */
#include "TNHLevelObjects.h"

#include "Globals.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Keyboards.h"
#include "NQ_Levels.h"
#include "NQ_Windows.h"
#include "PieceHash.h"
#include "TNHLevelExtra.h"

// The seed the latest jump puzzle started from. It outlives a build so that the next one can
// repeat the same puzzle.
UInt32 jumpPuzzleSeed = 0;

namespace {

// Layer numbers as the level's piece and mask calls take them.
enum : SInt8 {
    kBackground = 1,
    kLighting = 2,
    kMidground = 3,
    kItems = 4,
    kAnimation = 6,
    kForeground = 7,
    kStamps = 8
};
// Layers 0 to 8 must exist, because Stamps is number 8.
constexpr SInt16 kObjectLayers = 9;
// Mask values from 140 up stop a builder; lower ones count as open.
constexpr UInt16 kSolid = 140;

UInt8 Mask(Level* level, SInt16 x, SInt16 y, SInt8 layer)
{
    // A layer the level does not have reads as 0, which is open.
    if (layer >= level->NumLayers()) return 0;
    return level->GetMaskPixel8(x, y, layer, 0);
}

bool Open(Level* level, SInt32 x, SInt32 y)
{
    return WallPixel(level, SInt16(x), SInt16(y)) < kSolid;
}

bool Solid(Level* level, SInt32 x, SInt32 y)
{
    return !Open(level, x, y);
}

SInt16 CenterX(const Rect& r)
{
    return SInt16(r.left + (r.right - r.left) / 2);
}

bool InLevel(Level* level, SInt32 cell)
{
    return cell >= 0 && cell < level->NumPieces();
}

} // namespace

// Takes the highest mask value of five layers, so one solid layer is enough to block. Background
// and Stamps are left out, so a marker does not block the object it stands for.
UInt16 WallPixel(Level* level, SInt16 x, SInt16 y)
{
    static const SInt8 kLayers[] = {kMidground, kItems, kAnimation, kForeground, kLighting};
    UInt16 highest = 0;
    for (SInt8 layer : kLayers) {
        UInt16 value = Mask(level, x, y, layer);
        if (value > highest) highest = value;
    }
    return highest;
}

// Writes a piece dx columns and dy rows from cell, or nothing when that place is outside the
// level. The column is checked by itself because cell numbers run on from row to row: with a width
// of 20, cell 39 and dx 1 would give cell 40, the start of the next row, but column 20 is refused.
// The width must not be 0.
void SetPiece_Safe_(Level* level, SInt8 layer, SInt32 cell, SInt16 dx, SInt16 dy, SInt16 piece)
{
    if (!InLevel(level, cell)) return;
    const SInt32 w = level->sizeX;
    const SInt32 column = cell % w + dx;
    if (column < 0 || column >= w) return;
    const SInt32 target = cell + dx + SInt32(dy) * w;
    if (!InLevel(level, target)) return;
    level->SetPiece(layer, target, UInt16(piece));
}

// Writes a piece some rows below cell and merges it with what is there. Over 276, piece 2955
// becomes 2440 and 3211 becomes 2696; over 532, piece 2955 becomes 2439. The merged pieces are
// themselves among the tested ones, so applying the same piece twice gives the same result. The
// target is not checked against the level's bounds.
void ApplyPiece_(Level* level, SInt8 layer, SInt32 cell, SInt16 rows, UInt16 piece)
{
    const SInt32 target = cell + SInt32(rows) * level->sizeX;
    const UInt16 existing = level->GetPiece(layer, target);
    if (existing == 276 || existing == 2440 || existing == 2696) {
        if (piece == 2955 || piece == 2442)
            piece = 2440;
        else if (piece == 3211 || piece == 2698)
            piece = 2696;
    } else if (existing == 532 || existing == 2439) {
        if (piece == 2955 || piece == 2442) piece = 2439;
    }
    level->SetPiece(layer, target, piece);
}

// Converts a standard stair piece to the wanted style, then joins it with the piece already in
// Items when GetPieceHash knows a combination; otherwise it replaces that piece.
void SetPiece_Stairs(Level* level, SInt32 cell, UInt16 piece, SInt8 kind, SInt8 direction, SInt32 custom)
{
    UInt16 g = 0;
    // BuildStairs numbers its first step 123 to the left and 124 to the right. Subtracting that
    // makes the first step the custom piece itself and keeps the distances of the others: to the
    // right, 380 becomes custom + 256.
    if (custom != 0)
        piece = UInt16(direction == -1 ? custom + piece - 123 : custom + piece - 124);
    else if (kind == 1) {
        // Kind 1 uses pieces 8 further on. The lookup below takes the 8 off both numbers and adds
        // it to the result, so one table of combinations serves both kinds.
        g = 8;
        piece = UInt16(piece + 8);
    }
    // Stamps piece 3343 keeps stairs out of its cell.
    if (level->GetPiece(kStamps, cell) == 3343) return;
    const UInt16 joined = GetPieceHash(UInt16(level->GetPiece(kItems, cell) - g), UInt16(piece - g));
    level->SetPiece(kItems, cell, joined ? UInt16(joined + g) : piece);
}

// ---- walls ------------------------------------------------------------------------

namespace {

// One piece of a wall, placed relative to the target cell. Entries with unlessCapped are left out
// when something blocks the space above; a piece of 0 empties the cell.
struct WallWrite
{
    SInt8 dx, dy;
    SInt16 piece;
    bool unlessCapped;
};

} // namespace

// Drops from the marker to the first floor below and sets a wall on it. Even markers build the
// left-hand form and odd ones the right-hand form. Variant 0 chooses between normal and
// alternative pieces, and any other variant gives the thin wall.
void BuildWall(Level* level, UInt16 marker, SInt32 cell, UInt8 variant)
{
    const SInt32 w = level->sizeX;
    const bool right = (marker & 1) != 0;
    // The probe column is 8 pixels into the cell for left-hand forms and 24 for right-hand ones.
    const SInt16 xo = SInt16(8 + 16 * (right ? 1 : 0));
    const UInt16 pairBase = UInt16(marker & ~1);
    // Marker 531 has pair base 530, so it takes the alternative form at skill 0 and the normal one
    // above that. Base 18 takes it at every skill, and 274 at none.
    const bool alternative =
        pairBase == 18 || (pairBase == 530 && skillLEVEL == 0) || (pairBase == 786 && skillLEVEL <= 1);

    Rect r = level->GetPieceRect(cell);
    // Two depths are probed because a floor may begin at the cell's bottom edge or partway down
    // the next cell.
    while (Open(level, r.left + xo, r.bottom + 4) && Open(level, r.left + xo, r.bottom + 20)) {
        cell += w;
        if (!InLevel(level, cell)) {
            DebugDialog("Wall offscreen!", "", 0);
            return;
        }
        r = level->GetPieceRect(cell);
    }
    // The loop ended on a solid probe, so if the upper one is open the lower one is solid: the
    // floor starts partway into the next cell.
    const bool half = Open(level, r.left + xo, r.bottom + 4);
    bool capped = false;
    if (!half) {
        const UInt16 a = WallPixel(level, SInt16(r.left + 8), SInt16(r.top - 8));
        const UInt16 b = WallPixel(level, SInt16(r.right - 8), SInt16(r.top - 8));
        // Mask value 4 blocks as well, though it is far below 140: readings of 0 and 4 above the
        // cell give a capped wall, 0 and 0 do not.
        capped = !(a < kSolid && b < kSolid && a != 4 && b != 4);
    }

    // Right-hand forms write both columns; left-hand forms only the first.
    static const WallWrite kAltHalfR[] = {{0, -2, 1416, false}, {0, -1, 1670, false}, {0, 0, 1672, false},
                                          {1, -2, 0, false},    {1, -1, 0, false},    {1, 0, 0, false}};
    static const WallWrite kAltHalfL[] = {{0, -2, 1415, false}, {0, -1, 1669, false}, {0, 0, 1671, false}};
    static const WallWrite kAltFullR[] = {
        {0, -1, 1414, true}, {0, 0, 1670, false}, {1, -1, 0, true}, {1, 0, 0, false}};
    static const WallWrite kAltFullL[] = {{0, -1, 1413, true}, {0, 0, 1669, false}};
    static const WallWrite kHalfR[] = {{0, -2, 1665, false}, {0, -1, 1921, false}, {0, 0, 2177, false},
                                       {1, -2, 1666, false}, {1, -1, 1410, false}, {1, 0, 2178, false}};
    static const WallWrite kHalfL[] = {{0, -2, 1664, false}, {0, -1, 1920, false}, {0, 0, 2176, false}};
    static const WallWrite kFullR[] = {
        {0, -1, 1153, true}, {0, 0, 1409, false}, {1, -1, 1154, true}, {1, 0, 1410, false}};
    static const WallWrite kFullL[] = {{0, -1, 1152, true}, {0, 0, 1408, false}};
    static const WallWrite kThinR[] = {{0, -1, 897, true}, {0, 0, 897, false}};
    static const WallWrite kThinL[] = {{0, -1, 896, true}, {0, 0, 896, false}};

    const WallWrite* writes = nullptr;
    size_t count = 0;
    // Taking the tables by reference keeps their array type, so std::size can supply the count.
    auto pick = [&](const auto& rightForm, const auto& leftForm) {
        if (right) {
            writes = rightForm;
            count = std::size(rightForm);
        } else {
            writes = leftForm;
            count = std::size(leftForm);
        }
    };
    SInt32 target = cell;
    if (variant == 0) {
        // The wall reaches into the next row to meet the lower floor, so the half forms cover
        // three rows instead of two.
        if (half) target = cell + w;
        if (alternative) {
            if (half)
                pick(kAltHalfR, kAltHalfL);
            else
                pick(kAltFullR, kAltFullL);
        } else {
            if (half)
                pick(kHalfR, kHalfL);
            else
                pick(kFullR, kFullL);
        }
    } else {
        // Thin walls have no half form; nothing is built over a floor that starts partway down.
        if (half) return;
        pick(kThinR, kThinL);
    }
    for (size_t i = 0; i < count; ++i) {
        if (writes[i].unlessCapped && capped) continue;
        SetPiece_Safe_(level, kItems, target, writes[i].dx, writes[i].dy, writes[i].piece);
    }
}

// ---- ladders ----------------------------------------------------------------------

void BuildLadder(Level* level, UInt16 marker, SInt32 cell)
{
    const SInt32 w = level->sizeX;
    const bool wide = marker == 2817 || marker == 2819;
    // When f is 1, the starting probes move up by 32 pixels and the body pieces are numbered 6
    // higher.
    const SInt32 f = (marker == 2818 || marker == 2819) ? 1 : 0;
    const SInt16 xo = wide ? 32 : 16;
    int phase = 0;

    auto isEmpty = [&](SInt32 c) {
        return level->GetPiece(kItems, c) == 0 && (!wide || level->GetPiece(kItems, c + 1) == 0);
    };
    auto put = [&](SInt32 c, UInt16 p) {
        level->SetPiece(kItems, c, p);
        if (wide) level->SetPiece(kItems, c + 1, UInt16(p + 1));
    };
    auto placeIfEmpty = [&](SInt32 c, UInt16 p) {
        if (!isEmpty(c)) {
            DebugDialog("Ladder overlapped items!", "", 0);
            return;
        }
        put(c, p);
    };
    auto belowOpen = [&](const Rect& r) {
        return Open(level, r.left + xo, r.bottom + 4) && Open(level, r.left + xo, r.bottom + 20);
    };
    // Pieces by phase; the wide form's left piece is one on.
    auto byWidth = [&](UInt16 narrow) { return UInt16(wide ? narrow + 1 : narrow); };

    // A marker in the top row starts in its own cell, without searching for a floor.
    const bool top = cell < w;
    Rect r = level->GetPieceRect(cell);
    if (!top) {
        while (Open(level, r.left + xo, r.bottom - 32 * f + 4) &&
               Open(level, r.left + xo, r.bottom - 32 * f + 20)) {
            cell += w;
            if (!InLevel(level, cell)) return;
            r = level->GetPieceRect(cell);
        }
    }
    const bool start = f == 0 && Open(level, r.left + xo, r.bottom + 4) && !top;

    // Both body tables hold the same cycle, begun at different points to follow different top
    // pieces. Each foot is its body piece plus 3.
    static const UInt16 kBody1[3] = {3704, 3192, 3448};
    static const UInt16 kFoot1[3] = {3707, 3195, 3451};
    static const UInt16 kBody0[3] = {3192, 3448, 3704};
    static const UInt16 kFoot0[3] = {3195, 3451, 3707};
    const UInt16* body = kBody1;
    const UInt16* foot = kFoot1;
    UInt16 h = 0;
    bool moveFirst = true;

    if (start) {
        cell += w;
        r = level->GetPieceRect(cell);
        // The surface starts partway into this lower cell, so the ladder begins here with its own
        // top piece.
        placeIfEmpty(cell, byWidth(2939));
    } else {
        body = kBody0;
        foot = kFoot0;
        h = UInt16(6 * f);
        if (!top && f == 0) {
            const UInt16 a = level->GetPiece(kItems, cell);
            if (!wide) {
                // Items already at the edge are swapped for versions with the ladder: 8096 becomes
                // 8099, and the pair 8097 and 8098 becomes 8100 and 8101.
                if (a == 8096)
                    level->SetPiece(kItems, cell, 8099);
                else
                    placeIfEmpty(cell, 2936);
            } else if (a == 8097 && level->GetPiece(kItems, cell + 1) == 8098) {
                put(cell, 8100);
            } else {
                placeIfEmpty(cell, 2937);
            }
        } else {
            // No top piece was placed, so the first body piece belongs in this cell and not in the
            // one below.
            moveFirst = false;
        }
    }
    do {
        if (moveFirst) {
            cell += w;
            if (!InLevel(level, cell)) return;
        }
        moveFirst = true;
        r = level->GetPieceRect(cell);
        // With f at 1, the first body piece is 3192 + 6 = 3198, or 3199 and 3200 for a wide
        // ladder.
        placeIfEmpty(cell, byWidth(UInt16(body[phase] + h)));
        phase = (phase + 1) % 3;
    } while (belowOpen(r));
    // The floor starts partway into the next cell, so a foot fills the gap. phase has already
    // moved on, which makes the foot continue the cycle; unlike body pieces, it overwrites what is
    // there.
    if (Open(level, r.left + xo, r.bottom + 4)) put(cell + w, byWidth(foot[phase]));
}

// ---- stairs -----------------------------------------------------------------------

void BuildStairs(Level* level, LevelExtra* extra, SInt32 cell, SInt8 direction, SInt8 kind, UInt8 pair)
{
    const SInt32 w = level->sizeX;
    const SInt32 d = direction;
    const UInt16 L = direction == -1 ? 1 : 0;
    SInt32 custom = 0;
    // The custom entry is 0 when the level has no pair, and the stairs then use the standard
    // pieces.
    if (kind == -1 && extra) custom = extra->customStairs[direction == -1 ? 0 : 1];
    const Rect B = level->levelRect;
    auto place = [&](SInt32 c, SInt32 p) { SetPiece_Stairs(level, c, UInt16(p), kind, direction, custom); };
    auto rect = [&](SInt32 c) { return level->GetPieceRect(c); };

    Rect r = rect(cell);
    if (pair == 1) {
        // The probes lie behind the centre, on the side the stairs come from, and drop the start
        // until one of them meets something solid.
        while (Open(level, CenterX(r) - 12 * d, r.top + 20) && Open(level, CenterX(r) - 16 * d, r.top - 20)) {
            cell += w;
            if (!InLevel(level, cell)) return;
            r = rect(cell);
        }
    } else if (r.top > B.top) {
        while (Open(level, CenterX(r) - 12 * d, r.top + 4) && Open(level, CenterX(r) - 16 * d, r.top - 4)) {
            cell += w;
            if (!InLevel(level, cell)) return;
            r = rect(cell);
        }
    }
    // The pair form begins one column further back, and its first step uses 893 or 892.
    if (pair == 1) cell -= d;

    bool first = true;
    for (;;) {
        r = rect(cell);
        // A floor already lies in this cell, so the flight closes with two end pieces: 890 and 891
        // to the right, 889 and 888 to the left.
        if (Solid(level, CenterX(r) + 12 * d, r.bottom - 4)) {
            place(cell, 890 - L);
            place(cell + d, 891 - 3 * L);
            return;
        }
        place(cell, (first && pair == 1) ? 893 - L : 124 - L);
        first = false;

        cell += d;
        r = rect(cell);
        if (r.right < B.right) place(cell, 124 - L + d);

        // Goes back to the flight's first column, one row down.
        cell += w - d;
        r = rect(cell);
        if (r.top >= B.bottom) return;
        if (level->GetPiece(kItems, cell) == 0 && Open(level, CenterX(r) + 12 * d, r.top + 4))
            place(cell, 380 - L);

        cell += d;
        r = rect(cell);
        if (Solid(level, CenterX(r) + 12 * d, r.top + 4)) {
            // Solid on both sides of the centre means the floor fills the cell and nothing is
            // needed. Otherwise a closing piece goes here, and the one behind it is written again.
            if (Solid(level, CenterX(r) - 4 * d, r.top + 4)) return;
            place(cell, 636 - L);
            place(cell - d, 380 - L);
            return;
        }

        // The underside covers three more columns: 381, 382 and 383 to the right, or 378, 377 and
        // 376 to the left. Only empty cells without the 3343 stamp are filled.
        for (SInt32 n = 1; n <= 3; ++n) {
            if (n > 1) {
                cell += d;
                r = rect(cell);
            }
            if (r.right < B.right && level->GetPiece(kItems, cell) == 0 &&
                level->GetPiece(kStamps, cell) != 3343)
                place(cell, 380 - L + n * d);
        }

        // From the flight's fourth column back to its second, one row down; the next two moves
        // reach the third column and then the start of the next flight.
        cell += w - 2 * d;
        r = rect(cell);
        if (r.top >= B.bottom) return;

        cell += d;
        r = rect(cell);
        if (r.right < B.right && Open(level, CenterX(r) + 12 * d, r.top + 4)) place(cell, 636 - L + 2 * d);

        cell += d;
        r = rect(cell);
        if (Solid(level, CenterX(r) - 12 * d, r.top + 4)) return;
        // A floor partway down this cell leaves no room for another flight, so the loop ends and
        // one last piece is placed, 639 to the right or 632 to the left.
        if (!Open(level, CenterX(r) + 12 * d, r.top + 20)) break;
    }
    place(cell, 639 - 7 * L);
}

// ---- exit frames ------------------------------------------------------------------

UInt16 ExitPixel_(Level* level, SInt16 x, SInt16 y)
{
    static const SInt8 kLayers[] = {kBackground, kLighting, kMidground};
    UInt16 highest = 0;
    for (SInt8 layer : kLayers) {
        const UInt8 value = Mask(level, x, y, layer);
        if (value >= 7 && value <= 9 && value > highest) highest = value;
    }
    return highest;
}

UInt16 DoorPixel_(Level* level, SInt16 x, SInt16 y)
{
    return (Mask(level, x, y, kMidground) == 5 || Mask(level, x, y, kLighting) == 5) ? 5 : 0;
}

namespace {

// The frame walk shared by exits and doors. Each walk stops at the level's
// bounds: reads clamp into the level, so an unbounded walk could run on.
bool FindFramePixels(Level* level, UInt16 (*pixel)(Level*, SInt16, SInt16), SInt16& x, SInt16& y,
                     const Rect* limit, Rect* frame)
{
    const Rect B = level->levelRect;
    SInt32 px = x, py = y;
    // Searches leftward from the start for a frame pixel, at most 8 pixels past the limit's left
    // edge.
    while (!pixel(level, SInt16(px), SInt16(py))) {
        --px;
        if (px < limit->left - 8 || px < B.left) return false;
    }
    // Follows the frame to its left edge and then up to its top. Each walk ends one pixel too far,
    // and the increment after it steps back.
    while (pixel(level, SInt16(px), SInt16(py)) && px > B.left)
        --px;
    ++px;
    while (pixel(level, SInt16(px), SInt16(py)) && py > B.top)
        --py;
    ++py;
    // Written only on success, so after a false result the caller's point is unchanged.
    x = SInt16(px);
    y = SInt16(py);
    if (frame) {
        // The width is measured along the top row and the height down the left column, with right
        // and bottom exclusive. A frame over columns 100 to 163 and rows 40 to 103 gives left 100,
        // top 40, right 164 and bottom 104.
        SInt32 right = px, bottom = py;
        while (right < B.right && pixel(level, SInt16(right), SInt16(py)))
            ++right;
        while (bottom < B.bottom && pixel(level, SInt16(px), SInt16(bottom)))
            ++bottom;
        *frame = Rect{SInt16(py), SInt16(px), SInt16(bottom), SInt16(right)};
    }
    return true;
}

} // namespace

bool FindExitPixels_(Level* level, SInt16& x, SInt16& y, const Rect* limit, Rect* frame)
{
    return FindFramePixels(level, ExitPixel_, x, y, limit, frame);
}

bool FindDoorPixels_(Level* level, SInt16& x, SInt16& y, const Rect* limit, Rect* frame)
{
    return FindFramePixels(level, DoorPixel_, x, y, limit, frame);
}

// An empty rectangle takes over the found one whole. Otherwise only the top can change, and only
// upward: with top 100 and a found top of 68 it becomes 68, while the other edges stay.
void SetExitRect(Rect* exitRect, const Rect* found)
{
    if (exitRect->bottom <= exitRect->top || exitRect->right <= exitRect->left)
        *exitRect = *found;
    else if (found->top < exitRect->top)
        exitRect->top = found->top;
}

namespace {

void BuildExitFrame(Level* level, SInt32 c)
{
    const Rect r = level->GetPieceRect(c);
    SInt16 x = r.right, y = r.top;
    if (!FindExitPixels_(level, x, y, &r, nullptr)) return;
    // Moves 8 pixels left of the frame's edge, so the piece looked up is the one lying there.
    x = SInt16(x - 8);
    const SInt32 c2 = level->GetPieceNumber(x, y);
    const UInt16 frame = level->GetPiece(kMidground, c2);
    // The Midground piece at that place selects the set to draw. Other pieces get no frame.
    if (frame == 3142) {
        ApplyPiece_(level, kItems, c2 - 1, 1, 2952);
        ApplyPiece_(level, kItems, c2, 1, 2953);
        ApplyPiece_(level, kItems, c2 + 1, 1, 2954);
        ApplyPiece_(level, kItems, c2 + 2, 1, 2955);
        ApplyPiece_(level, kItems, c2, 2, 3209);
        ApplyPiece_(level, kItems, c2 + 1, 2, 3210);
        ApplyPiece_(level, kItems, c2 + 2, 2, 3211);
    } else if (frame == 3145) {
        ApplyPiece_(level, kItems, c2, 1, 3465);
        ApplyPiece_(level, kItems, c2 + 1, 1, 3466);
        ApplyPiece_(level, kItems, c2 + 2, 1, 3467);
        ApplyPiece_(level, kItems, c2, 2, 3721);
        ApplyPiece_(level, kItems, c2 + 1, 2, 3722);
        ApplyPiece_(level, kItems, c2 + 2, 2, 3723);
    }
}

} // namespace

// ---- jump puzzles -----------------------------------------------------------------

void BuildJumpPuzzle(Level* level, SInt32 start)
{
    const SInt32 w = level->sizeX;
    const SInt32 S = start;
    auto L3 = [&](SInt32 c) { return level->GetPiece(kMidground, c); };
    auto L8 = [&](SInt32 c) { return level->GetPiece(kStamps, c); };
    auto build = [&](SInt32 c) {
        level->SetPiece(kMidground, c, 2600);
        level->SetPiece(kMidground, c + 1, 2601);
    };

    // Restoring the old seed before the first draw repeats the last puzzle, as long as the level's
    // slots and the skill are the same.
    if (KeyDown(139)) {
        randomSEED = jumpPuzzleSeed;
        AlertDialog("Previous jump puzzle random seed:", long(SInt32(jumpPuzzleSeed)), "OK");
    } else {
        jumpPuzzleSeed = randomSEED;
    }

    // These values hold when the level has no END: the target is then the bottom of the level.
    SInt32 endTop = level->levelRect.bottom, endLeft = 0, rows = 0;
    for (SInt32 c = level->NumPieces() - 1; c >= 0; --c) {
        if (L8(c) != 3340) continue;
        const Rect er = level->GetPieceRect(c);
        endTop = er.top;
        endLeft = er.left;
        // The division cuts toward zero, so only an END at least a full row before START counts as
        // above it: with a width of 100 and START at 1000, cell 950 gives 0 and cell 900 gives -1.
        rows = (c - S) / w;
        if (rows < 0) {
            AlertDialog("Jump Puzzle failed because START must be above END.", "", "OK");
            return;
        }
    }

    // chance is the percentage for optional jumps: 0, 50 or 75 by skill, and 10 more when END is
    // fewer than four rows down.
    SInt32 minBal = -2, chance = 0;
    if (skillLEVEL == 1)
        chance = 50;
    else if (skillLEVEL >= 2) {
        minBal = -1;
        chance = 75;
    }
    if (rows < 4) chance += 10;

    // The first direction is the side with a slot diagonally next to START, the right side being
    // tried first.
    SInt32 d;
    if (L3(S + 2 - w) == 2344 || L3(S + 2 + w) == 2344)
        d = 1;
    else if (L3(S - 2 - w) == 2344 || L3(S - 2 + w) == 2344)
        d = -1;
    else {
        AlertDialog("Jump Puzzle failed because start is invalid.", "", "OK");
        return;
    }

    // balance is the number of steps down less those up since the start or the last turn, where it
    // becomes -1 before the next move is added.
    SInt32 cur = S, balance = 0, steps = 0;
    bool done = false;
    for (;;) {
        if (done) {
            // START's own slot is filled last, after the walk has ended or failed.
            if (L3(S) == 2344) build(S);
            return;
        }
        SInt32 vert = 0;
        // There is no slot ahead in any of the three reachable places, so the walk turns round and
        // prefers a step down.
        if (L3(cur + 2 * d - w) != 2344 && L3(cur + 2 * d + w) != 2344 && L3(cur + 4 * d) != 2344) {
            d = -d;
            balance = -1;
            if (L3(cur + 2 * d + w) == 2344) vert = 1;
        }
        Rect r = level->GetPieceRect(cur);
        // Once level with END or below it, the walk heads for END's column.
        if (endTop <= r.bottom + 4) {
            if (endLeft < r.left)
                d = -1;
            else if (endLeft > r.left)
                d = 1;
        }
        const bool up = L3(cur + 2 * d - w) == 2344;
        const bool down = L3(cur + 2 * d + w) == 2344;
        const bool far = L3(cur + 4 * d) == 2344;
        const bool free = L3(cur - 2 * w) != 2600;

        bool jumped = false;
        if (vert == 0 && far) {
            // Drawn before the conditions are tested, so a random number is used even when it
            // decides nothing. Moving the draw would change the puzzle a seed gives.
            const SInt32 n = SInt32(RandomOf(100));
            bool jump =
                (L3(cur + 4 * d - w) == 2344 || L3(cur + 4 * d + w) == 2344 || L3(cur + 8 * d) == 2344) &&
                n < chance;
            // The later tests override the earlier ones. The last has the final word, because
            // without a step up or down the jump is the only move left.
            if (L3(cur + 6 * d - w) == 2600) jump = false;
            if (L3(cur + 2 * d + w) != 2344 && L3(cur + 2 * d - w) == 2600) jump = true;
            if (L8(cur + 6 * d - w) == 3339) jump = false;
            if ((!free || !up) && !down) jump = true;
            if (jump) {
                cur += 4 * d;
                jumped = true;
            }
        }
        if (!jumped) {
            // When neither step is possible the second line wins and the move is down; the slot
            // test after the move then reports the failure.
            if (!down) vert = -1;
            if (!free || !up) vert = 1;
            if (vert == 0) {
                // Both steps are possible here. 0 favours up and 1 down, but more than two net
                // steps down force 0, and a START close ahead forces 1.
                SInt32 coin = SInt32(RandomOf(2));
                if (balance > 2 && free && up) coin = 0;
                if (L8(cur + 4 * d - 2 * w) == 3339) coin = 1;
                // Climbing needs a balance of at least 0, or after three steps at least minBal,
                // and a slot from which the walk can go on. If this fails, the step is down.
                if (coin == 0 && (balance >= 0 || (balance >= minBal && steps > 2)) && up &&
                    L3(cur + 4 * d - 2 * w) != 2600 && L3(cur - 2 * w) != 2600 &&
                    (L3(cur + 4 * d) == 2344 || L3(cur + 6 * d + w) == 2344))
                    vert = -1;
                if (coin == 1 || vert == 0) {
                    if (down) vert = 1;
                }
            }
            // With a width of 100, going right from cell 1000 leads to 1102 for down and 902 for
            // up.
            if (vert != 0) cur += 2 * d + vert * w;
        }

        if (L3(cur) == 2344) {
            build(cur);
            balance += vert;
            steps += 1;
        } else {
            Beep();
            AlertDialog("Jump Puzzle failed because end is invalid.", "", "OK");
            // Marks the place where the walk stopped, so it can be seen in the level.
            level->SetPiece(kItems, cur, 3340);
            level->SetPiece(kItems, cur + 1, 3340);
            done = true;
            AlertDialog("Random seed", long(SInt32(jumpPuzzleSeed)), "OK");
        }
        r = level->GetPieceRect(cur);
        // The walk is finished at or below END's top once solid ground lies beside the platform.
        // Offsets count from its first cell, and as it spans two cells, the right one is larger.
        if (r.bottom + 4 >= endTop &&
            (Solid(level, CenterX(r) - 32, r.bottom + 4) || Solid(level, CenterX(r) + 64, r.bottom + 4)))
            done = true;
    }
}

// ---- the object passes ------------------------------------------------------------

namespace {

void TorchPass(Level* level)
{
    const SInt32 w = level->sizeX;
    for (SInt32 c = level->NumPieces() - 1; c >= 0; --c) {
        const UInt16 p = level->GetPiece(kAnimation, c);
        const bool leftHolder = p == 17228 || p == 17484;
        const bool rightHolder = p == 17231 || p == 17487;
        if (!leftHolder && !rightHolder) continue;
        const UInt16 b = level->GetPiece(kAnimation, c + w);
        if (b != 17229 && b != 17230 && b != 17740 && b != 17743) continue;
        // An even number from 0 to 14 picks one of eight blocks of two by two pieces. With 6, the
        // upper pieces are 17474 and 17475 and the lower ones 17730 and 17731.
        const UInt16 k2 = UInt16(2 * RandomOf(8));
        // A left holder is the right half of the block, so the block starts one cell before it.
        const SInt32 at = leftHolder ? c - 1 : c;
        level->SetPiece(kForeground, at, UInt16(17468 + k2));
        level->SetPiece(kForeground, at + 1, UInt16(17469 + k2));
        level->SetPiece(kForeground, at + w, UInt16(17724 + k2));
        level->SetPiece(kForeground, at + 1 + w, UInt16(17725 + k2));
    }
}

// Replaces eight placeholder pieces with one of 20 neighbouring pieces chosen by position, so the
// pattern runs on from cell to cell.
void RebasePass(Level* level)
{
    const SInt32 w = level->sizeX;
    for (SInt32 c = level->NumPieces() - 1; c >= 0; --c) {
        const SInt32 row = c / w, m = c % 20;
        // Both stay within 0 to 19; the 19 keeps B from going negative. In a level 100 wide, cell
        // 305 has row 3 and m 5, so A is 8 and B is 17: piece 17230 becomes 15428 and 17228
        // becomes 16702.
        const SInt32 A = (row + m) % 20, B = (row + 19 - m) % 20;
        SInt32 n;
        switch (level->GetPiece(kAnimation, c)) {
        case 17228:
            n = 16719 - B;
            break;
        case 17229:
            n = 15695 - B;
            break;
        case 17230:
            n = 15420 + A;
            break;
        case 17231:
            n = 16188 + A;
            break;
        case 17484:
            n = 16975 - B;
            break;
        case 17487:
            n = 16444 + A;
            break;
        case 17740:
            n = 18255 - B;
            break;
        case 17743:
            n = 17980 + A;
            break;
        default:
            continue;
        }
        level->SetPiece(kAnimation, c, UInt16(n));
    }
}

// The skill pieces 15480 on: Animation pieces with the Midground cleared.
void SkillAnimation(Level* level, SInt32 c, UInt16 index)
{
    // The index must be 0 to 5; the marker ranges in MarkerPass ensure that.
    static const UInt16 kPieces[6] = {2424, 2425, 2426, 2680, 2681, 2682};
    level->SetPiece(kMidground, c, 0);
    level->SetPiece(kAnimation, c, kPieces[index]);
}

// The skill pieces 16248 on: Midground changes and two Stamps values.
void SkillMidground(Level* level, SInt32 c, UInt16 index)
{
    const UInt16 mid = level->GetPiece(kMidground, c);
    switch (index) {
    case 0:
        level->SetPiece(kMidground, c, 0);
        break;
    case 1:
        level->SetPiece(kMidground, c, 286);
        break;
    case 2:
        level->SetPiece(kMidground, c, 288);
        break;
    case 3:
        level->SetPiece(kMidground, c, 33);
        break;
    case 4:
        level->SetPiece(kMidground, c, 34);
        break;
    case 5:
        // Indexes 5 and 6 change only Midground pieces 1069 and 41 and leave others alone. Index 7
        // falls to the default and does nothing.
        if (mid == 1069)
            level->SetPiece(kMidground, c, 555);
        else if (mid == 41)
            level->SetPiece(kMidground, c, 553);
        break;
    case 6:
        if (mid == 1069)
            level->SetPiece(kMidground, c, 554);
        else if (mid == 41)
            level->SetPiece(kMidground, c, 552);
        break;
    case 8:
        level->SetPiece(kMidground, c, 0);
        level->SetPiece(kStamps, c, 2827);
        break;
    case 9:
        level->SetPiece(kMidground, c, 0);
        level->SetPiece(kStamps, c, 2828);
        break;
    default:
        break;
    }
}

// Goes from the last cell to the first, so lower markers are built before higher ones. Stamps is
// read before building, and Items after it.
void MarkerPass(Level* level, LevelExtra* extra, SInt8& randCount)
{
    const SInt32 w = level->sizeX;
    for (SInt32 c = level->NumPieces() - 1; c >= 0; --c) {
        const UInt16 m = level->GetPiece(kStamps, c);
        if (m == 18 || m == 19 || m == 274 || m == 275 || m == 530 || m == 531 || m == 786 || m == 787)
            BuildWall(level, m, c, 0);
        else if (m == 1042 || m == 1043)
            BuildWall(level, m, c, 1);
        else if (m >= 2058 && m <= 2062) {
            // Markers 2058 to 2062 stand for 1 to 5, and the highest one found counts: 2058 and
            // 2060 together give 3.
            if (randCount < SInt8(m - 2057)) randCount = SInt8(m - 2057);
        } else if (m >= 2816 && m <= 2819)
            BuildLadder(level, m, c);
        else if (m == 2886)
            BuildExitFrame(level, c);
        else if (m >= 3072 && m <= 3079) {
            // Direction, kind and pair for each marker: 3074 is a left-going plain pair, 3079
            // right-going custom stairs.
            static const SInt8 kStairs[8][3] = {{-1, 0, 0}, {1, 0, 0}, {-1, 0, 1},  {1, 0, 1},
                                                {-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
            const SInt8* s = kStairs[m - 3072];
            BuildStairs(level, extra, c, s[0], s[1], UInt8(s[2]));
        } else if (m == 3339)
            BuildJumpPuzzle(level, c);
        else if (m >= 15480 && m <= 15485)
            SkillAnimation(level, c, UInt16(m - 15480));
        else if (m >= 15736 && m <= 15741) {
            // The three groups hold the same six pieces and differ in the lowest skill that shows
            // them: 0, 1 and 2.
            if (skillLEVEL >= 1) SkillAnimation(level, c, UInt16(m - 15736));
        } else if (m >= 15992 && m <= 15997) {
            if (skillLEVEL >= 2) SkillAnimation(level, c, UInt16(m - 15992));
        } else if (m >= 16248 && m <= 16257) {
            if (skillLEVEL >= 1) SkillMidground(level, c, UInt16(m - 16248));
        } else if (m >= 16504 && m <= 16513) {
            if (skillLEVEL >= 2) SkillMidground(level, c, UInt16(m - 16504));
        }
        if (level->GetPiece(kItems, c) == 19430) {
            // These two cells come later in the scan, so a marker that stood in them is
            // overwritten before it could be built.
            level->SetPiece(kStamps, c - 2 * w, 2835);
            level->SetPiece(kStamps, c - w, 15);
        }
    }
}

// Runs after all markers are done, because the jump puzzle recognises platforms by 2600 and would
// not see the final pieces.
void PlatformPass(Level* level)
{
    for (SInt32 c = 0; c < level->NumPieces(); ++c) {
        const UInt16 p = level->GetPiece(kMidground, c);
        if (p == 2600)
            level->SetPiece(kMidground, c, 2856);
        else if (p == 2601)
            level->SetPiece(kMidground, c, 2857);
    }
}

} // namespace

void BuildLevelObjects(Level* level, LevelExtra* extra)
{
    SInt8 randCount = 0;
    // Cleared before the checks, so a level that cannot be built leaves no count from an earlier
    // one.
    if (extra) extra->randCount = 0;
    // The passes read and write every object layer up to Stamps.
    if (!level || level->NumLayers() < kObjectLayers || level->sizeX <= 0) return;
    TorchPass(level);
    RebasePass(level);
    MarkerPass(level, extra, randCount);
    PlatformPass(level);
    if (extra) {
        extra->randCount = randCount;
        // With a count of 0 no number is drawn; otherwise the pick is below the count.
        extra->randPick = randCount == 0 ? 0 : UInt8(RandomOf(randCount));
    }
}
