// The Resize Level window. Everything is drawn into the shared preview map
// and only the drawing area is copied to the window. Outline positions are
// kept in 32 bits: the hand scroll has no bounds.
#include "LevelResize.h"

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelZoom.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_Keyboards.h"
#include "NQ_Levels.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "PieceParams.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Runs a modal window in which a level's size and top-left corner are changed by dragging corner
// thumbs or typing numbers, then applies the result when Save ends the loop. The mouse, key, focus
// and timer handlers and the command all work on this one shared state. The outline is kept in
// window pixels, 8 a piece, relative to an origin that scrolling moves. An edit moves a thumb or
// an edge, SetThumbs derives the thumbs and the size in pieces from the outline, and then Draw and
// the Calc methods refresh the map and the fields. The level itself is changed only after the
// loop, in the order of steps at the end of the command.
LevelResize levelRESIZE;

namespace {

constexpr SInt16 kWindowWidth = 640, kWindowHeight = 480;
// No smaller on a small screen: the fields' line (416 wide) and a map above it.
constexpr SInt16 kSmallestWidth = 440, kSmallestHeight = 240;
constexpr SInt32 kPiece = 8;               // window pixels a piece
constexpr SInt32 kRoomW = 20, kRoomH = 14; // pieces a room
// These match the fields' 1 to 50 rooms: 50 rooms of 20 pieces are 1000 wide, and 50 of 14 are 700
// high. A drag can stop at any piece between them.
constexpr SInt32 kMinW = 20, kMaxW = 1000; // pieces, by dragging
constexpr SInt32 kMinH = 14, kMaxH = 700;
constexpr unsigned char kOptionKey = 139;

// Takes the horizontal position first, though the rectangle stores top before left.
LongRect Square(SInt32 h, SInt32 v)
{
    return LongRect{v, h, v + kPiece, h + kPiece};
}

// Turns a rectangle of the outline's own coordinates into window coordinates when given Origin(0)
// and Origin(1).
LongRect Offset(const LongRect& r, SInt32 dh, SInt32 dv)
{
    return LongRect{r.top + dv, r.left + dh, r.bottom + dv, r.right + dh};
}

// The right and bottom edges are outside, so a point on the border of two touching squares belongs
// to one of them.
bool Contains(const LongRect& r, SInt32 h, SInt32 v)
{
    return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

// Far coordinates are brought near the map before they meet 16-bit drawing:
// the lines drawn here are all straight, so nothing visible moves.
SInt16 Near(SInt32 c)
{
    // Two coordinates kept in this range differ by at most 32767, so even a width or a line's
    // length taken from them fits 16 bits.
    return SInt16(std::clamp<SInt32>(c, -16384, 16383));
}

void Line(SInt32 h0, SInt32 v0, SInt32 h1, SInt32 v1)
{
    MoveTo(Near(h0), Near(v0));
    LineTo(Near(h1), Near(v1));
}

// The clamping comes after the offset, so the rectangle must already be in window coordinates.
void Fill(const LongRect& r)
{
    const Rect near{Near(r.top), Near(r.left), Near(r.bottom), Near(r.right)};
    PaintRect(&near);
}

SInt32 WidthOf(const Rect& r)
{
    return r.right - r.left;
}

SInt32 HeightOf(const Rect& r)
{
    return r.bottom - r.top;
}

// Rounds down to a multiple of `step`, also below zero, where plain division would round towards
// zero. FloorTo(-5, 8) is -8 and FloorTo(-16, 8) stays -16. Without this the cells on both sides
// of the origin would share one number.
SInt32 FloorTo(SInt32 value, SInt32 step)
{
    const SInt32 q = value / step;
    return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

// Centres the room that starts at coordinate 0, not the outline. In an area 624 wide, scrollH is
// (624 - 160) / 2 = 232.
void CentreView(LevelResize& r)
{
    r.scrollH = (WidthOf(r.drawRect) - kRoomW * kPiece) / 2;
    r.scrollV = (HeightOf(r.drawRect) - kRoomH * kPiece) / 2;
}

// Every text the program puts in a field goes through here, so that `remembered` matches it and
// Typed can tell the user's typing from a computed value.
void SetFieldText(ControlRef field, unsigned char* remembered, const unsigned char* text)
{
    SetControlText(field, text);
    CopyString(text, remembered);
}

// Reads a field's size in whole rooms: cut at the point, kept within 1..50,
// and written back as that number.
SInt32 TakeRooms(ControlRef field, unsigned char* remembered)
{
    Str255 text;
    GetControlText(field, text);
    // A Pascal string keeps its length in byte 0, so lowering that byte cuts the text.
    if (text[0] > 31) text[0] = 31;
    StripDecimal(text);
    SInt32 n = 0;
    if (text[0]) NQ_StringToNum(text, &n);
    // An empty field gives 0 and so becomes 1 room. "3.7" gives 3, and 80 gives 50.
    n = std::clamp<SInt32>(n, 1, 50);
    Str31 out;
    NQ_NumToString(n, out);
    SetFieldText(field, remembered, out);
    return n;
}

// The outline of the current width and height from its top-left corner:
// thumb 3 placed for them, the outline and the thumbs set from it.
void SizeOutline(LevelResize& r)
{
    // The top-left corner stays and the right and bottom edges follow. With left 0 and a width of
    // 40 pieces the thumb starts at 312, its right edge is 320, and SetThumbs gets 40 back from
    // that.
    r.thumbs[3] =
        Square(r.levelRect.left + r.width * kPiece - kPiece, r.levelRect.top + r.height * kPiece - kPiece);
    r.SetBounds(3);
    r.SetThumbs();
}

// A typed size taken: the outline resized and drawn.
void ApplySize(LevelResize& r)
{
    SizeOutline(r);
    r.Draw();
    r.CalcOffsetFields();
}

// True when the field no longer holds what the program last wrote in it. A size shown as "2.5"
// after a drag is therefore not taken for typing and cut to 2 when Save is pressed.
bool Typed(ControlRef field, const unsigned char* remembered)
{
    Str255 text;
    GetControlText(field, text);
    return !NQ_EqualString(text, remembered, true, true);
}

// Takes a point in window coordinates, with no scroll removed.
bool InDrawRect(const LevelResize& r, Point p)
{
    return p.h >= r.drawRect.left && p.h < r.drawRect.right && p.v >= r.drawRect.top &&
           p.v < r.drawRect.bottom;
}

// The scroll step for a mouse `over` pixels past an edge: none when it is not.
SInt32 EdgeScroll(SInt32 over)
{
    if (over <= 0) return 0;
    AdjustScrollSpeed(&over);
    return over;
}

// Handles one mouse move with a thumb held: scroll near an edge, snap the thumb to a piece, limit
// the size, then refresh the map and the fields. The corner opposite the dragged one stays where
// it is throughout.
void DragCorner(LevelResize& r, Point p)
{
    const Rect& area = r.drawRect;
    // Past an edge (or within 8 pixels of it) the view scrolls while the mouse moves.
    r.scrollH += EdgeScroll((area.left + 8) - p.h) - EdgeScroll(p.h - (area.right - 8));
    r.scrollV += EdgeScroll((area.top + 8) - p.v) - EdgeScroll(p.v - (area.bottom - 8));
    // The point is brought into the area only after the scroll steps are worked out, as they
    // depend on how far outside it is.
    ContainPoint(&p, &area);
    const SInt32 h = FloorTo(SInt32(p.h) - r.Origin(0), kPiece);
    const SInt32 v = FloorTo(SInt32(p.v) - r.Origin(1), kPiece);
    const SInt8 corner = r.dragCorner;
    r.thumbs[corner] = Square(h, v);
    // Moves the two edges that meet at this corner, so the size can be measured before it is
    // limited.
    r.SetBounds(corner);
    SInt32 w = (r.levelRect.right - r.levelRect.left) / kPiece;
    SInt32 ht = (r.levelRect.bottom - r.levelRect.top) / kPiece;
    // Dragging past the opposite edge makes a size negative, which is limited to the minimum, so
    // the outline does not turn over.
    if (w < kMinW || ht < kMinH || w > kMaxW || ht > kMaxH) {
        w = std::clamp(w, kMinW, kMaxW);
        ht = std::clamp(ht, kMinH, kMaxH);
        const LongRect& o = r.levelRect;
        // The thumb is placed again from the two edges the drag did not move. For corner 0 with
        // the right edge at 400 and the width limited to 20 pieces, the left is 400 - 160 = 240.
        // For a right or bottom edge one piece is taken off, because a thumb is placed by its own
        // top left.
        switch (corner) {
        case 0:
            r.thumbs[0] = Square(o.right - kPiece * w, o.bottom - kPiece * ht);
            break;
        case 1:
            r.thumbs[1] = Square(o.left + kPiece * w - kPiece, o.bottom - kPiece * ht);
            break;
        case 2:
            r.thumbs[2] = Square(o.right - kPiece * w, o.top + kPiece * ht - kPiece);
            break;
        default:
            r.thumbs[3] = Square(o.left + kPiece * w - kPiece, o.top + kPiece * ht - kPiece);
            break;
        }
    }
    // Repeated because the limits may have moved the thumb. SetThumbs must come after it, as it
    // reads the outline and sets the other thumbs and the size from it.
    r.SetBounds(corner);
    r.SetThumbs();
    r.Draw();
    SystemIdle();
    r.CalcSizeField(0);
    r.CalcSizeField(1);
    r.CalcOffsetFields();
}

bool FitsShort(SInt32 value)
{
    return value >= std::numeric_limits<SInt16>::min() && value <= std::numeric_limits<SInt16>::max();
}

} // namespace

// ---- the state's operations --------------------------------------------------------------

void LevelResize::SetThumbs()
{
    const LongRect& o = levelRect;
    thumbs[0] = Square(o.left, o.top);
    thumbs[1] = Square(o.right - kPiece, o.top);
    thumbs[2] = Square(o.left, o.bottom - kPiece);
    thumbs[3] = Square(o.right - kPiece, o.bottom - kPiece);
    width = SInt16((o.right - o.left) / kPiece);
    height = SInt16((o.bottom - o.top) / kPiece);
}

// The reverse of SetThumbs, for one corner: 0 top left, 1 top right, 2 bottom left, 3 bottom
// right. Only the two edges at that corner move, and the other thumbs and the size are out of step
// until SetThumbs runs. Any other number changes nothing.
void LevelResize::SetBounds(char corner)
{
    switch (corner) {
    case 0:
        levelRect.left = thumbs[0].left;
        levelRect.top = thumbs[0].top;
        break;
    case 1:
        levelRect.right = thumbs[1].right;
        levelRect.top = thumbs[1].top;
        break;
    case 2:
        levelRect.left = thumbs[2].left;
        levelRect.bottom = thumbs[2].bottom;
        break;
    case 3:
        levelRect.right = thumbs[3].right;
        levelRect.bottom = thumbs[3].bottom;
        break;
    default:
        break;
    }
}

// Where coordinate 0 of the outline lies in the window: 0 asks for the horizontal position, 1 for
// the vertical. Subtract it from a mouse position to compare with the thumbs.
SInt32 LevelResize::Origin(unsigned char vertical) const
{
    if (vertical == 1) return drawRect.top + scrollV;
    if (vertical == 0) return drawRect.left + scrollH;
    return 0;
}

void LevelResize::Draw()
{
    // The return stands before PushPort, so each push is matched by the PopPort at the end.
    if (!previewPMAP) return;
    PushPort();
    SetPort_(previewPMAP, nullptr);
    const Rect area = drawRect;
    // The map is shared, so the drawing is held to the area that will be copied.
    ClipRect(&area);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    RGBForeColor(&white);
    PaintRect(&area);

    const SInt32 oh = Origin(0), ov = Origin(1);
    // The initial rectangle is painted over the new one. Added cells show in newColor, and cells
    // to be cut keep initialColor but get no grid, as the grid covers only the new outline.
    RGBForeColor(&newColor);
    Fill(Offset(levelRect, oh, ov));
    RGBForeColor(&initialColor);
    Fill(Offset(initialRect, oh, ov));

    // The piece grid, clipped to the area: only the lines that can show are drawn.
    RGBForeColor(&gridColor);
    const SInt32 x0 = oh + levelRect.left, y0 = ov + levelRect.top;
    const SInt32 w = levelRect.right - levelRect.left, h = levelRect.bottom - levelRect.top;
    // Starts at the first row that can show. With the outline's top at -192 and the area's at 8,
    // that is row 200 / 8 = 25; an outline starting inside the area gives 0. This keeps the loop
    // short however far the view is scrolled.
    const SInt32 firstRow = std::max<SInt32>(0, (area.top - y0) / kPiece);
    const SInt32 lastRow = std::min<SInt32>(h / kPiece, (area.bottom - y0) / kPiece + 1);
    for (SInt32 row = firstRow; row < lastRow; ++row)
        Line(x0, y0 + kPiece * row, x0 + w - 1, y0 + kPiece * row);
    const SInt32 firstColumn = std::max<SInt32>(0, (area.left - x0) / kPiece);
    const SInt32 lastColumn = std::min<SInt32>(w / kPiece, (area.right - x0) / kPiece + 1);
    for (SInt32 column = firstColumn; column < lastColumn; ++column)
        Line(x0 + kPiece * column, y0, x0 + kPiece * column, y0 + h - 1);

    // Room lines strictly inside the area, counted from the area's bounds.
    RGBForeColor(&roomColor);
    // Room lines are counted from coordinate 0 and not from the outline, so they stand still while
    // the left or top edge is dragged. With the origin at 240 and the area from 8, FloorTo(-232,
    // 160) is -320, and the first line is at 240 - 320 + 160 = 80.
    const SInt32 roomW = kRoomW * kPiece, roomH = kRoomH * kPiece;
    for (SInt32 x = oh + FloorTo(area.left - oh, roomW) + roomW; x < area.right; x += roomW)
        if (x > area.left) Line(x, area.top, x, area.bottom);
    for (SInt32 y = ov + FloorTo(area.top - ov, roomH) + roomH; y < area.bottom; y += roomH)
        if (y > area.top) Line(area.left, y, area.right, y);

    RGBForeColor(&black);
    const LongRect frame = Offset(levelRect, oh, ov);
    Line(frame.left, frame.top, frame.right, frame.top);
    Line(frame.right, frame.top, frame.right, frame.bottom);
    Line(frame.right, frame.bottom, frame.left, frame.bottom);
    Line(frame.left, frame.bottom, frame.left, frame.top);
    for (const LongRect& thumb : thumbs)
        Fill(Offset(thumb, oh, ov));

    // Opens the clip again, so that later drawing in the shared map is not cut to this area.
    const Rect open{-32768, -32768, 32767, 32767};
    ClipRect(&open);
    // The map and the window use the same coordinates, so one rectangle serves as source and
    // target. Until the command has set windowPmap, only the map is drawn.
    if (window && windowPmap) {
        SetPort_(window, nullptr);
        CopyBits(previewPMAP, *windowPmap, &area, &area, srcCopy, nullptr);
        FlushWindow(window, const_cast<Rect*>(&area));
    }
    PopPort();
}

// Shows a size in rooms with one decimal, cut and not rounded: 50 pieces wide is "2.5" and 27 high
// is "1.9". A remainder under a tenth still shows, so 15 high is "1.0" where exactly one room is
// "1".
void LevelResize::CalcSizeField(unsigned char which)
{
    if (which > 1) return;
    const SInt32 pieces = which == 0 ? width : height;
    const SInt32 room = which == 0 ? kRoomW : kRoomH;
    std::string text = std::to_string(pieces / room);
    if (pieces % room != 0) text += "." + std::to_string((pieces % room) * 10 / room);
    Str31 out;
    CopyCString255(text.c_str(), out);
    if (which == 0)
        SetFieldText(widthField, widthText, out);
    else
        SetFieldText(heightField, heightText, out);
}

void LevelResize::UpdateWidthField()
{
    // Whole rooms only: 3 typed gives 60 pieces. The outline grows or shrinks at its right edge.
    width = SInt16(TakeRooms(widthField, widthText) * kRoomW);
    ApplySize(*this);
}

void LevelResize::UpdateHeightField()
{
    height = SInt16(TakeRooms(heightField, heightText) * kRoomH);
    ApplySize(*this);
}

// Takes the number of cells added at the left or the top, counted from the initial outline and not
// from the last edit. A positive number moves the edge outwards and a negative one cuts.
void LevelResize::UpdateOffsetField(unsigned char vertical)
{
    ControlRef field = vertical ? topField : leftField;
    unsigned char* remembered = vertical ? topText : leftText;
    Str255 text;
    GetControlText(field, text);
    if (text[0] > 31) text[0] = 31;
    StripDecimal(text);
    SInt32 n = 0;
    if (text[0]) NQ_StringToNum(text, &n);
    // The far edge stays: the size the cells give is kept within a drag's.
    const SInt32 start = vertical ? initialRect.top : initialRect.left;
    const SInt32 far = vertical ? levelRect.bottom : levelRect.right;
    // `base` is the size with nothing added, so the resulting size is base + n. With the initial
    // left at 0 and the right at 320, base is 40 and n may run from -20 to 960. Typing 5 puts the
    // left at -40 and makes the width 45.
    const SInt32 base = (far - start) / kPiece;
    n = std::clamp<SInt32>(n, (vertical ? kMinH : kMinW) - base, (vertical ? kMaxH : kMaxW) - base);
    (vertical ? levelRect.top : levelRect.left) = start - n * kPiece;
    SetThumbs();
    Draw();
    CalcSizeField(vertical);
    // The number is written back after the limits, so the field shows what was really taken.
    Str31 out;
    NQ_NumToString(n, out);
    SetFieldText(field, remembered, out);
}

// The sign is the opposite of the edge's movement: an edge 40 pixels left of its initial place
// shows as 5 cells added.
void LevelResize::CalcOffsetFields()
{
    if (!leftField || !topField) return;
    Str31 out;
    NQ_NumToString((initialRect.left - levelRect.left) / kPiece, out);
    SetFieldText(leftField, leftText, out);
    NQ_NumToString((initialRect.top - levelRect.top) / kPiece, out);
    SetFieldText(topField, topText, out);
}

// Adds the top-left corner's movement, in pieces, to the level's stored origin. It adds to what is
// there, so it must run once for each applied resize. The sum is cut to 16 bits, and the command
// checks the range beforehand.
void LevelResize::CalcResizeOrigin(LevelEditor* editor)
{
    if (!editor || !editor->level) return;
    Point& origin = editor->level->resizeOrigin;
    origin.h = SInt16(origin.h + (levelRect.left - initialRect.left) / kPiece);
    origin.v = SInt16(origin.v + (levelRect.top - initialRect.top) / kPiece);
}

// ---- helpers ---------------------------------------------------------------------------

void StripDecimal(unsigned char* text)
{
    if (!text) return;
    for (UInt8 i = 1; i <= text[0]; ++i)
        if (text[i] == '.') {
            text[0] = UInt8(i - 1);
            return;
        }
}

void AdjustScrollSpeed(short* step)
{
    if (!step) return;
    SInt32 s = *step;
    AdjustScrollSpeed(&s);
    *step = short(s);
}

// Halves the step, with at least 1 and at most 16. One pixel over still scrolls by 1, 20 gives 10,
// and 50 gives 16.
void AdjustScrollSpeed(SInt32* step)
{
    if (!step) return;
    *step /= 2;
    if (*step == 0) *step = 1;
    if (*step > 16) *step = 16;
}

// The lines run through the right and bottom coordinates themselves, which a painted rectangle
// leaves out.
void FrameRect_Line(Rect* rect)
{
    if (!rect) return;
    MoveTo(rect->left, rect->top);
    LineTo(rect->right, rect->top);
    LineTo(rect->right, rect->bottom);
    LineTo(rect->left, rect->bottom);
    LineTo(rect->left, rect->top);
}

// ---- the window's handlers ---------------------------------------------------------------

void ResizeLevelDialogHandler(WindowRef window, UInt32 command, ControlPartCode)
{
    if (command == FourCC("ok  ") || command == FourCC("not!")) QuitAppModalLoopForWindow(window);
}

// `field` is the control given when the handler was installed. A size field is taken whether typed
// in or not, so a dragged 2.5 rooms becomes 2 here. The event is left unhandled, so that the focus
// change itself goes on.
OSStatus ResizeLevelFocusHandler(NQPTarget*, const NQPEvent*, void* field)
{
    LevelResize& r = levelRESIZE;
    const ControlRef c = static_cast<ControlRef>(field);
    if (c == r.widthField)
        r.UpdateWidthField();
    else if (c == r.heightField)
        r.UpdateHeightField();
    // Tab passing through an offset field leaves the outline as it is.
    else if (Typed(c, c == r.topField ? r.topText : r.leftText))
        r.UpdateOffsetField(c == r.topField);
    return eventNotHandledErr;
}

// Serves three mouse events and the raw key event, all installed by the command. Mouse events are
// always passed on as not handled.
OSStatus ResizeLevelMouseHandler(NQPTarget*, const NQPEvent* event, void*)
{
    LevelResize& r = levelRESIZE;
    if (!event) return eventNotHandledErr;
    if (event->eventClass == kNQPClassKeyboard) {
        const int ch = int(event->message & 0xFF);
        if (ch != 1 && ch != 32) return eventNotHandledErr;
        // Home and space only recentre: the focused field does not take them.
        CentreView(r);
        r.Draw();
        return noErr;
    }
    if (event->eventClass != kNQPClassMouse) return eventNotHandledErr;
    const Point p{event->local.v, event->local.h};
    switch (event->kind) {
    case kNQPMouseDown:
        // Forgets the thumb of the last drag. A press that hits no thumb leaves -1, and the moves
        // that follow it then do nothing.
        r.dragCorner = -1;
        if (!InDrawRect(r, p)) break;
        if (r.handMode) {
            if (levelEDIT) SetCCursor(levelEDIT->dragCursor);
            r.lastMouse = p;
            break;
        }
        for (SInt8 corner = 3; corner >= 0; --corner)
            if (Contains(r.thumbs[corner], p.h - r.Origin(0), p.v - r.Origin(1))) {
                r.dragCorner = corner;
                break;
            }
        break;
    case kNQPMouseUp:
        if (r.handMode && levelEDIT) SetCCursor(levelEDIT->scrollCursor);
        break;
    case kNQPMouseDragged:
        if (r.handMode) {
            // The view moves by the distance since the last event, so lastMouse must be brought up
            // to date each time or the distance would be counted twice.
            r.scrollH += p.h - r.lastMouse.h;
            r.scrollV += p.v - r.lastMouse.v;
            r.lastMouse = p;
            r.Draw();
            SystemIdle();
        } else if (r.dragCorner >= 0) {
            DragCorner(r, p);
        }
        break;
    default:
        break;
    }
    return eventNotHandledErr;
}

// Called by the window's timer, it turns the hand scroll on while the key is held over the map and
// off otherwise. Nothing changes while the button is down, so a drag ends in the mode it began in.
void ResizeLevelEventLoop(EventLoopTimerRef, void*)
{
    LevelResize& r = levelRESIZE;
    if (!r.window || NQP_Button()) return;
    if (KeyDown(kOptionKey) && InDrawRect(r, WindowMouse(r.window))) {
        // The cursor is set only when the mode changes, not on every tick.
        if (!r.handMode) {
            if (levelEDIT) SetCCursor(levelEDIT->scrollCursor);
            r.handMode = 1;
        }
    } else if (r.handMode) {
        SetCCursor(nullptr);
        r.handMode = 0;
    }
}

// ---- the command ---------------------------------------------------------------------------

void Menu_ResizeLevel()
{
    if (!levelEDIT || !levelEDIT->level) {
        Beep();
        return;
    }
    LevelResize& r = levelRESIZE;
    Level* level = levelEDIT->level;
    const Boolean wasVisible = cursorVIS;
    SInt16 sx = 0, sy = 0;
    level->GetXY(&sx, &sy);
    // The view's position is taken relative to the resize origin, at 32 pixels a piece. The new
    // origin is subtracted at the end: 5 cells added at the left move the origin from 0 to -5, and
    // the view moves 160 pixels right with the pieces.
    SInt32 x = sx + SInt32(level->resizeOrigin.h) * 32;
    SInt32 y = sy + SInt32(level->resizeOrigin.v) * 32;

    // As large as the screen has room for, up to its usual size: the map
    // shrinks, its fields and buttons stay below it.
    const NQPRect room = NQP_WindowRoomOnScreen(nullptr);
    const SInt16 windowWidth =
        SInt16(std::clamp(room.right - room.left, int(kSmallestWidth), int(kWindowWidth)));
    const SInt16 windowHeight =
        SInt16(std::clamp(room.bottom - room.top, int(kSmallestHeight), int(kWindowHeight)));
    Rect bounds = DlogPosition(windowWidth, windowHeight, 0);
    WindowRef window = NewStandardDialog(&bounds, PStr("Resize Level"), 0);
    if (!window) return;
    NQP_SetDialogName(PlatformWindow(window), "Resize Level");
    DialogHandler handler;
    handler.customProc = ResizeLevelDialogHandler;
    InstallCustomDialogHandler(&handler, window);
    NQPTarget* target = NQP_GetWindowTarget(PlatformWindow(window));
    NQPHandler* handlers[4] = {
        NQP_InstallEventHandler(target, kNQPClassMouse, kNQPMouseDown, ResizeLevelMouseHandler, nullptr),
        NQP_InstallEventHandler(target, kNQPClassMouse, kNQPMouseUp, ResizeLevelMouseHandler, nullptr),
        NQP_InstallEventHandler(target, kNQPClassMouse, kNQPMouseDragged, ResizeLevelMouseHandler, nullptr),
        NQP_InstallEventHandler(target, kNQPClassKeyboard, kNQPRawKeyDown, ResizeLevelMouseHandler, nullptr)};
    WindowEventLoop timer;
    timer.interval = 0.001;
    InstallWindowEventLoop(timer, window, ResizeLevelEventLoop);

    // Starts from a fresh state, so no outline, scroll or field of an earlier run remains. The
    // timer's handler does nothing until the window is set below.
    r = LevelResize{};
    r.level = level;
    r.window = window;
    r.width = level->sizeX;
    r.height = level->sizeY;
    r.gridColor = RGBColor{50000, 50000, 50000};
    r.roomColor = RGBColor{55000, 3000, 3000};
    r.initialColor = RGBColor{60000, 56000, 48000};
    r.newColor = RGBColor{56000, 60000, 48000};
    // Both sides are cut to whole pieces. A 640 by 480 window gives an area from 8 to 632 across
    // and 8 to 424 down, which leaves the lower part for the fields and buttons.
    r.drawRect = Rect{8, 8, SInt16(8 + (windowHeight - 64) / 8 * 8), SInt16(8 + (windowWidth - 16) / 8 * 8)};
    r.handMode = 0;
    r.dragCorner = -1;
    CentreView(r);

    const Rect local{0, 0, windowHeight, windowWidth};
    Rect save = ButtonPosition_Dlog(&local, 0);
    // Save's left edge moves 4 pixels out, and Cancel moves by the same 4.
    save.left = SInt16(save.left - 4);
    Rect cancel = ButtonPosition_Dlog(&local, 1);
    OffsetRect(&cancel, -4, 0);
    ControlRef saveButton = NewDialogControl(window, &save, 368, PStr("Save"), 0, 0, 1);
    SetControlCommandID(saveButton, FourCC("ok  "));
    SetDefaultControl(saveButton, 1);
    ControlRef cancelButton = NewDialogControl(window, &cancel, 368, PStr("Cancel"), 0, 0, 1);
    SetControlCommandID(cancelButton, FourCC("not!"));
    SetCancelControl(cancelButton, 1);
    const SInt16 lineTop = SInt16(r.drawRect.bottom + 20), lineBottom = SInt16(lineTop + 16);
    Rect rooms{lineTop, 16, lineBottom, 60}, widthRect{lineTop, 68, lineBottom, 108};
    Rect by{lineTop, 120, lineBottom, 136}, heightRect{lineTop, 140, lineBottom, 180};
    NewDialogControl(window, &rooms, 288, PStr("Rooms"), 0, 0, 0);
    r.widthField = NewDialogControl(window, &widthRect, 272, PStr(""), 0, 0, 0);
    NewDialogControl(window, &by, 288, PStr("X"), 0, 0, 0);
    r.heightField = NewDialogControl(window, &heightRect, 272, PStr(""), 0, 0, 0);
    SetControlCommandID(r.widthField, FourCC("widt"));
    SetControlCommandID(r.heightField, FourCC("heig"));
    // Beside them, the cells added at the left and the top (a negative
    // number cuts), by keys as the top-left thumb's drag does.
    Rect leftLabel{lineTop, 186, lineBottom, 258}, leftRect{lineTop, 260, lineBottom, 296};
    Rect topLabel{lineTop, 306, lineBottom, 378}, topRect{lineTop, 380, lineBottom, 416};
    NewDialogControl(window, &leftLabel, 288, PStr("Add at left:"), 0, 0, 0);
    r.leftField = NewDialogControl(window, &leftRect, 272, PStr(""), 0, 0, 0);
    NewDialogControl(window, &topLabel, 288, PStr("Add at top:"), 0, 0, 0);
    r.topField = NewDialogControl(window, &topRect, 272, PStr(""), 0, 0, 0);
    SetControlCommandID(r.leftField, FourCC("left"));
    SetControlCommandID(r.topField, FourCC("top "));
    NumberParams cells;
    // A wide limit for typing. UpdateOffsetField applies the exact one, which depends on where the
    // far edge is.
    cells.minimum = -kMaxW;
    cells.maximum = kMaxW;
    cells.decimals = 0;
    InstallRealNumberFieldHandler(r.leftField, &cells);
    InstallRealNumberFieldHandler(r.topField, &cells);
    NumberParams numbers;
    numbers.minimum = 1;
    numbers.maximum = 50;
    numbers.allowEmpty = 0;
    numbers.homeAndSpace = 1;
    // Decimals are needed here because CalcSizeField writes part rooms such as "2.5" into these
    // fields.
    numbers.decimals = 2;
    InstallRealNumberFieldHandler(r.widthField, &numbers);
    InstallRealNumberFieldHandler(r.heightField, &numbers);
    // These need only width and height, which are already set. The offset fields wait until the
    // outline exists.
    r.CalcSizeField(0);
    r.CalcSizeField(1);

    SelectControlText(r.widthField, 0, 32767);
    SetKeyboardFocus(window, r.widthField);
    SetCCursor(nullptr);
    if (!cursorVIS) ShowCursor();
    PushPort();
    NQP_ShowDialog(PlatformWindow(window), nullptr, false);
    SetPort_(window, nullptr);
    r.windowPmap = GetPortPixMap(NQP_GetWindowPort(PlatformWindow(window)));

    r.levelRect.left = SInt32(level->resizeOrigin.h) * kPiece;
    r.levelRect.top = SInt32(level->resizeOrigin.v) * kPiece;
    // Sets the right and bottom edges from the size, so the copy into initialRect must come after
    // it. The offset fields compare the two rectangles and therefore start at 0.
    SizeOutline(r);
    r.initialRect = r.levelRect;
    r.CalcOffsetFields();
    r.Draw();

    // Drops clicks and keys made before the window was ready, so they do not act in it.
    NQP_FlushEvents(kMouseAndKeyEvents);
    NQPHandler* focus[4];
    ControlRef fields[4] = {r.widthField, r.heightField, r.leftField, r.topField};
    // Installed after the first field got the focus, so that setting it does not run the handler.
    for (int i = 0; i < 4; ++i)
        focus[i] = NQP_InstallEventHandler(NQP_ControlTarget(PlatformControl(fields[i])), kNQPClassControl,
                                           kNQPControlSetFocusPart, ResizeLevelFocusHandler, fields[i]);
    RunAppModalLoopForWindow(window);

    // The resize is one step, from the cut to the redraw.
    LevelStepScope step(levelEDIT, "Resize Level");
    bool changed = false;
    if (handler.lastCommand == FourCC("ok  ")) {
        // A size typed but not yet taken by a focus change is taken now, as
        // leaving the field would have taken it.
        if (Typed(r.widthField, r.widthText)) r.UpdateWidthField();
        if (Typed(r.heightField, r.heightText)) r.UpdateHeightField();
        if (Typed(r.leftField, r.leftText)) r.UpdateOffsetField(0);
        if (Typed(r.topField, r.topText)) r.UpdateOffsetField(1);
        Str255 name;
        level->GetName(name);
        ParamText_(name, nullptr, nullptr, nullptr);
        bool apply = true;
        // A loss on either side asks first, even if the other side grows. With no loss, an
        // unchanged outline means there is nothing to apply.
        if (r.width < level->sizeX || r.height < level->sizeY) {
            dlogPARAMS.iconID = 2;
            dlogPARAMS.SetOKString("Resize");
            apply = ConfirmDialog(
                        "Are you sure you want to reduce the size of the level \"^0?\" Some piece may be "
                        "lost.",
                        0) == FourCC("ok  ");
        } else if (r.levelRect == r.initialRect) {
            apply = false;
        }
        // The shift of the top-left corner in pieces, negative when cells are added. A 40-wide
        // level with 5 added at the left has dh = -5 and a new right edge of -5 + 45 = 40, the old
        // one.
        const SInt32 dh = (r.levelRect.left - r.initialRect.left) / kPiece;
        const SInt32 dv = (r.levelRect.top - r.initialRect.top) / kPiece;
        // The shift and the resize origin are stored in 16 bits: an outline
        // moved further than that is refused rather than wrapped.
        if (apply &&
            !(FitsShort(dh + r.width) && FitsShort(dv + r.height) && FitsShort(dh) && FitsShort(dv) &&
              FitsShort(level->resizeOrigin.h + dh) && FitsShort(level->resizeOrigin.v + dv))) {
            Beep();
            AlertDialog(
                "The level's top-left corner cannot move more than 32767 cells from where it stood when "
                "the level was opened: choose Resize Level again and add or cut fewer cells at the left "
                "or the top.",
                "", "OK");
            apply = false;
        }
        if (apply) {
            // The old size is kept because UpdatePlistTags needs it after the level has changed.
            const SInt16 oldWidth = level->sizeX, oldHeight = level->sizeY;
            ClearOldPlistTags();
            // Recorded before SetLevelCorners, while the level still has its old shape.
            levelEDIT->history.RecordResize(level, SInt16(dh), SInt16(dv), SInt16(dh + r.width),
                                            SInt16(dv + r.height));
            level->SetLevelCorners(SInt16(dh), SInt16(dv), SInt16(dh + r.width), SInt16(dv + r.height));
            r.CalcResizeOrigin(levelEDIT);
            // Both tables are set up again for the number of pieces after the resize, so this must
            // follow SetLevelCorners.
            levelEDIT->hasParams.ManualInit(UInt32(level->NumPieces()));
            levelEDIT->hasParams.SetName("levelEDIT->hasParams", -1);
            levelEDIT->stampChanged.ManualInit(UInt32(level->NumPieces()));
            levelEDIT->stampChanged.SetName("levelEDIT->stampChanged", -1);
            // Point stores the vertical value first, hence dv before dh.
            UpdatePlistTags(UInt16(oldWidth), Point{SInt16(dv), SInt16(dh)}, UInt16(oldHeight));
            CheckPlistTags();
            changed = true;
        }
    }

    // The handlers and the timer are removed while the window and its controls still exist.
    for (NQPHandler* h : focus)
        NQP_RemoveEventHandler(h);
    for (NQPHandler* h : handlers)
        NQP_RemoveEventHandler(h);
    RemoveWindowEventLoop(timer);
    handler.Dispose();
    DisposeWindow(window);
    // The state outlives the window, so its references to the window and the controls are cleared.
    r.window = nullptr;
    r.windowPmap = nullptr;
    r.widthField = r.heightField = r.leftField = r.topField = nullptr;
    // Waits until the window is gone. The level's resizeOrigin already holds the new value here,
    // as CalcResizeOrigin has run.
    if (changed) {
        x -= SInt32(level->resizeOrigin.h) * 32;
        y -= SInt32(level->resizeOrigin.v) * 32;
        SetViewOrigin(*levelEDIT, x, y);
        levelEDIT->Redraw();
        levelEDIT->LevelChanged();
    }
    PopPort();
    NQP_FlushEvents(kMouseAndKeyEvents);
    // Hides the cursor again if it was hidden when the command began.
    if (!wasVisible && cursorVIS) HideCursor();
}
