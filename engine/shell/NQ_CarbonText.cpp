/*
 * Keeps the current port's text settings, measures and wraps Mac Roman text, and draws it with
 * optional box, text and shadow colours. LineStarts turns a string into a list of line offsets,
 * and the line, column, point and bounds lookups all read that list, as does DrawStringInRect, so
 * caret places and drawn lines agree. Nothing is cached: each call wraps again with the settings
 * of the moment. Callers must therefore have the same font, size, face and width in force when
 * they measure and when they draw.
 */
#include "NQ_CarbonText.h"

#include "NQ_ColorTables.h"
#include "NQ_Dialogs.h"
#include "NQ_MacRoman.h"
#include "NQ_StringUtils.h"
#include "NQP_App.h"
#include "NQP_Dialog.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#if __has_include("NQ_PixMaps.h")
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_PortText.h"
#define NQ_HAVE_PORT_TEXT 1
#endif

Stack<TextParams> textParamsSTACK(32);

// The port's settings live with the pixel-map layer when it is built in;
// otherwise the platform keeps them per port.
static NQPTextParams CurrentParams()
{
#ifdef NQ_HAVE_PORT_TEXT
    // Asks for the current port, so the settings are those of whatever is being drawn into.
    CGrafPtr port = nullptr;
    GetGWorld(&port, nullptr);
    return NQPTextParams{GetPortTextFace(port), GetPortTextFont(port), GetPortTextMode(port),
                         GetPortTextSize(port)};
#else
    return NQP_GetPortTextParams();
#endif
}

short NQ_GetTextFace()
{
    // The style bits lie in the low byte; the mask drops anything above them.
    return short(CurrentParams().face & 0xFF);
}
short GetTextFont()
{
    return CurrentParams().font;
}
short GetTextMode()
{
    return CurrentParams().mode;
}
short GetTextSize()
{
    return CurrentParams().size;
}

void SetTextParams(short face, short font, short mode, short size)
{
#ifdef NQ_HAVE_PORT_TEXT
    TextFace(face);
    TextFont(font);
    TextMode(mode);
    TextSize(size);
#else
    NQP_SetPortTextParams(NQPTextParams{face, font, mode, size});
#endif
}

// Saves all four settings of the current port. Each push needs one PopTextParams, called with the
// same port current, since the pop sets whichever port is current then.
void PushTextParams()
{
    TextParams p;
    p.face = NQ_GetTextFace();
    p.font = GetTextFont();
    p.mode = GetTextMode();
    p.size = GetTextSize();
    if (!textParamsSTACK.Push(p)) ErrorDialog("Text params stack is full!", "PushTextParams()", 0, 1);
}

void PopTextParams()
{
    TextParams p;
    if (!textParamsSTACK.Pop(&p)) {
        ErrorDialog("Text params stack is empty!", "PopTextParams()", 0, 1);
        // Nothing was popped, so a default TextParams is applied in place of unset values.
        p = TextParams();
    }
    SetTextParams(p.face, p.font, p.mode, p.size);
}

void DefaultTextParams()
{
    // Plain face, font 0 (the system font), mode 1 (the "or" transfer mode) and size 0 (the
    // default size).
    SetTextParams(0, 0, 1, 0);
}

short GetFontNum(const unsigned char* name)
{
    if (!name) return 0;
#ifdef NQ_HAVE_PORT_TEXT
    SInt16 n = 0;
    GetFNum(name, &n);
    return n;
#else
    return NQP_FontNumber(PStrToUTF8(name).c_str());
#endif
}

// A null name gives 0, which is also the number of the system font.
short GetFontNum(const char* name)
{
    return name ? GetFontNum(PStr(name)) : short(0);
}

// Gives 0 for null or empty text and never more than 32767, the largest value a short can hold.
short TextRunWidth(const unsigned char* text, long length)
{
    if (!text || length <= 0) return 0;
    length = std::min(length, 32767L);
#ifdef NQ_HAVE_PORT_TEXT
    // Measured as the pixel-map layer draws, in runs of at most 255 characters.
    if (NQP_HasApplication()) {
        // A Pascal string's length byte stops at 255, so 600 characters are measured as 255, 255
        // and 90 and the widths are added.
        long width = 0;
        Str255 run;
        for (long at = 0; at < length; at += 255) {
            run[0] = UInt8(std::min(255L, length - at));
            std::memcpy(run + 1, text + at, run[0]);
            width += StringWidth(run);
        }
        // Limited before the cast, as a larger sum would not fit in the short.
        return short(std::min(32767L, width));
    }
#endif
    return short(std::min(32767, NQP_TextWidth(CurrentParams(), text, int(length))));
}

// Counts the leading as well, unlike the line height that DrawStringInRect works out for itself.
short FontHeight()
{
    int a, d, l;
    NQP_FontMetrics(CurrentParams(), &a, &d, &l);
    return short(a + d + l);
}

// ---- wrapped text ---------------------------------------------------------------

// Where a line starting at `text` ends at `width`: after a return; else the
// longest run that fits, broken after its last space (spaces at the break
// hang past the edge); a word longer than the line breaks between characters.
static long LineBreak(const unsigned char* text, long length, long width)
{
    long end = length;
    for (long i = 0; i < length; ++i)
        if (text[i] == 0x0D) {
            // The return belongs to the line it ends, so the next line starts just after it.
            end = i + 1;
            break;
        }
    if (TextRunWidth(text, end) <= width) return end;
    long fit = 0;
    // Measures the whole run from the line's start each time, rather than adding up single
    // characters.
    while (fit < end && TextRunWidth(text, fit + 1) <= width)
        ++fit;
    // With "ab cd" and room for two characters, fit is 2 and the space moves the break to 3, so
    // the next line starts at "cd".
    long brk = fit;
    while (brk < end && text[brk] == ' ')
        ++brk;
    if (brk > fit) return brk;
    // With "ab cde" and room for four characters, the search goes back from "ab c" to the space
    // and breaks at 3.
    for (long i = fit; i > 0; --i)
        if (text[i - 1] == ' ') return i;
    // At least one character is taken, even when the width is less than that or negative;
    // otherwise the loop in LineStarts would never end.
    return std::max(1L, fit);
}

// Starts of the lines, as many as `maxLines` (or all).
static void LineStarts(const unsigned char* text, long length, long width, long maxLines,
                       std::vector<long>& starts)
{
    starts.clear();
    // The first entry is there even for empty text, so callers may index the list without checking
    // it.
    starts.push_back(0);
    if (!text || length <= 0) return;
    long start = 0;
    // A limit of 2 gives up to three entries, 0 to 2, which is what FindWrapOfLineInString needs
    // to read entry 2.
    while (start < length && (maxLines < 0 || long(starts.size()) <= maxLines)) {
        start += LineBreak(text + start, length - start, width);
        // A break at the very end opens no new line, so text ending in a return gets no empty last
        // line.
        if (start >= length) break;
        starts.push_back(start);
    }
}

long MeasureStringLines(const unsigned char* text, long length, long width)
{
    // Empty text counts as no lines, although LineStarts would give one entry for it.
    if (!text || length <= 0) return 0;
    std::vector<long> s;
    LineStarts(text, length, width, -1, s);
    return long(s.size());
}

long FindWrapOfLineInString(const unsigned char* text, long length, long line, long width)
{
    if (line <= 0) return 0;
    std::vector<long> s;
    LineStarts(text, length, width, line, s);
    // A line past the last one gives the end of the text.
    return line < long(s.size()) ? s[size_t(line)] : length;
}

// The line holding character `index`: a character exactly at the start of a
// wrapped line belongs to the line before (the caret stays at its end).
static long LineOf(const std::vector<long>& s, long index)
{
    long line = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] < index) line = long(i);
    return line;
}

long FindWrapOfCharInString(const unsigned char* text, long length, long index, long width)
{
    // The inner max keeps the upper bound from falling below 0 when length is negative, which
    // std::clamp does not allow.
    index = std::clamp(index, 0L, std::max(0L, length));
    std::vector<long> s;
    LineStarts(text, length, width, -1, s);
    return s[size_t(LineOf(s, index))];
}

long FindLineOfCharInString(const unsigned char* text, long length, long index, long width)
{
    index = std::clamp(index, 0L, std::max(0L, length));
    std::vector<long> s;
    LineStarts(text, length, width, -1, s);
    return LineOf(s, index);
}

long FindColumnOfCharInString(const unsigned char* text, long length, long index, long width)
{
    index = std::clamp(index, 0L, std::max(0L, length));
    // With lines starting at 0 and 5, index 5 has column 5, the end of the first line, and index 6
    // has column 1.
    return index - FindWrapOfCharInString(text, length, index, width);
}

long FindCharByPointInString(const unsigned char* text, long length, Point point, const Rect* rect,
                             long lineHeight, long hScroll, long vScroll, long margin)
{
    if (!text || !rect || length <= 0 || lineHeight <= 0) return 0;
    // Adding the scroll offsets turns the point into a position in the unscrolled text. Above the
    // first line gives 0 and below the last gives length.
    const long v = point.v + vScroll, h = point.h + hScroll;
    if (v < rect->top) return 0;
    const long width = rect->right - rect->left - 2 * margin;
    std::vector<long> s;
    LineStarts(text, length, width, -1, s);
    const long line = (v - rect->top) / lineHeight;
    if (line >= long(s.size())) return length;
    const long start = s[size_t(line)];
    const long end = line + 1 < long(s.size()) ? s[size_t(line + 1)] : length;
    const long x = h - rect->left - margin;
    long prevWidth = 0;
    for (long i = start + 1; i <= end; ++i) {
        const long w = TextRunWidth(text + start, i - start);
        // For a character between 10 and 20, an x of 14 gives the place before it and 15 the place
        // after. An x left of the text gives the line's start.
        if (w > x) {
            // The nearer of the two caret places; a tie takes the later.
            return (x - prevWidth < w - x) ? i - 1 : i;
        }
        prevWidth = w;
    }
    // Past the last character this is also the next line's start, which LineOf counts as the end
    // of this line.
    return end;
}

Rect FindBoundsOfCharInString(const unsigned char* text, long length, long index, const Rect* rect,
                              long lineHeight, long hScroll, long vScroll, long margin)
{
    Rect r{0, 0, 0, 0};
    if (!rect) return r;
    index = std::clamp(index, 0L, std::max(0L, length));
    const long width = rect->right - rect->left - 2 * margin;
    std::vector<long> s;
    LineStarts(text, length, width, -1, s);
    const long line = LineOf(s, index);
    const long start = s[size_t(line)];
    // Measuring through the character itself gives its right edge; its own width is then taken off
    // for the left. At the end of the text that width is 0, so the box is only a caret place.
    const long upTo = std::min(length, index + 1);
    const long right = rect->left + margin + TextRunWidth(text + start, upTo - start) - hScroll;
    const long charWidth = index < length ? TextRunWidth(text + index, 1) : 0;
    r.top = SInt16(rect->top + lineHeight * line + margin - vScroll);
    r.bottom = SInt16(rect->top + lineHeight * (line + 1) - margin - vScroll);
    r.right = SInt16(right);
    r.left = SInt16(right - charWidth);
    return r;
}

// ---- drawn text -------------------------------------------------------------------

namespace {

// Entry `index` of the main colour table; false (colour unchanged) when there is none.
bool TableColor(SInt16 index, RGBColor* color)
{
    // ctSize is the last valid index, not the count, so an index equal to it is allowed.
    if (index < 0 || !mainCLUT || !*mainCLUT || index > (*mainCLUT)->ctSize) return false;
    *color = (*mainCLUT)->ctTable[index].rgb;
    return true;
}

// Draws a run of Mac Roman bytes at the pen, 255 at a time.
void DrawRun(const unsigned char* text, long length)
{
    Str255 run;
    for (long at = 0; at < length; at += 255) {
        run[0] = UInt8(std::min(255L, length - at));
        std::memcpy(run + 1, text + at, run[0]);
        // Each call leaves the pen after what it drew, so the next piece joins on.
        DrawString(run);
    }
}

// The text at (h, v), first in the shadow entry with the face made outline
// and condensed (when shadowColor is not -1), then in the port's own colour.
void DrawWithShadow(const unsigned char* text, long length, SInt16 h, SInt16 v, SInt16 shadowColor)
{
    RGBColor shadow;
    if (shadowColor != -1) {
        RGBColor fore;
        GetForeColor(&fore);
        if (TableColor(shadowColor, &shadow)) RGBForeColor(&shadow);
        const short face = NQ_GetTextFace();
        TextFace(short(face + 0x28));
        MoveTo(h, v);
        DrawRun(text, length);
        // Face and colour go back before the second pass, which draws the text itself over the
        // shadow.
        TextFace(face);
        RGBForeColor(&fore);
    }
    MoveTo(h, v);
    DrawRun(text, length);
}

} // namespace

// Takes a Pascal string and returns the box around it. Normally (h, v) is the box's top left
// corner; if either is -32768 the text starts at the pen instead, and no box is painted.
// Justification 1 centres on that position, 2 ends there and other values start there. A colour of
// -1 leaves that colour out.
Rect DrawString2(const unsigned char* text, SInt16 h, SInt16 v, SInt16 justification, SInt16 boxColor,
                 SInt16 textColor, SInt16 margin, SInt16 shadowColor)
{
    const Byte empty[1] = {0};
    if (!text) text = empty;
    FontInfo info;
    GetFontInfo(&info);
    const SInt32 w = StringWidth(text), a = info.ascent, d = info.descent;
    Rect box;
    Point pen;
    const bool atPen = h == -32768 || v == -32768;
    if (atPen) {
        GetPen(&pen);
        box = Rect{SInt16(pen.v - a - margin), SInt16(pen.h - margin), SInt16(pen.v + d + margin),
                   SInt16(pen.h + w + margin)};
    } else {
        // With v 50, h 100, ascent 12, descent 3, width 40 and margin 2, the box runs from 50 to
        // 69 and from 100 to 144, with the pen at v 64, h 102.
        box = Rect{v, h, SInt16(v + a + d + 2 * margin), SInt16(h + w + 2 * margin)};
        pen = Point{SInt16(v + margin + a), SInt16(h + margin)};
    }
    const SInt16 width = SInt16(box.right - box.left);
    // Box and pen move left together: for the 44 wide box above, centring shifts both by 22.
    const SInt16 shift = justification == 2 ? width : justification == 1 ? SInt16(width / 2) : SInt16(0);
    box.left = SInt16(box.left - shift);
    box.right = SInt16(box.right - shift);
    pen.h = SInt16(pen.h - shift);

    RGBColor fore, c;
    GetForeColor(&fore);
    if (!atPen && boxColor != -1 && TableColor(boxColor, &c)) {
        RGBForeColor(&c);
        PaintRect(&box);
        RGBForeColor(&fore);
    }
    if (textColor != -1 && TableColor(textColor, &c)) RGBForeColor(&c);
    DrawWithShadow(text + 1, text[0], pen.h, pen.v, shadowColor);
    RGBForeColor(&fore);
    return box;
}

Rect DrawString2(long number, SInt16 h, SInt16 v, SInt16 justification, SInt16 boxColor, SInt16 textColor,
                 SInt16 margin, SInt16 shadowColor)
{
    return DrawString2(PStr(Str("%ld", number)), h, v, justification, boxColor, textColor, margin,
                       shadowColor);
}

// Returns the number of lines the whole text wraps to, including any that were not drawn because
// they lie below the rectangle.
long DrawStringInRect(const unsigned char* text, long length, const Rect* rect, long lineHeight, long hScroll,
                      long vScroll, Byte clip, long margin, SInt16 shadowColor)
{
    if (!text || !rect || length <= 0) return 0;
    FontInfo info;
    GetFontInfo(&info);
    // A negative height asks for one from the font: ascent 12, descent 3 and margin 2 give 19.
    if (lineHeight < 0) lineHeight = info.ascent + info.descent + 2 * margin;
    std::vector<long> starts;
    LineStarts(text, length, rect->right - rect->left - 2 * margin, -1, starts);
    const long lines = long(starts.size());

    CGrafPtr port = nullptr;
    GetGWorld(&port, nullptr);
    // Kept so that the port's own clipping can be put back after the loop.
    const Rect savedClip = GetPortClipRect(port);
    if (clip) ClipRect(rect);
    const long height = rect->bottom - rect->top;
    for (long i = 0; i < lines; ++i) {
        if (clip && (lineHeight <= 0 || lineHeight * i - vScroll >= height)) break;
        const long start = starts[size_t(i)];
        long end = i + 1 < lines ? starts[size_t(i + 1)] : length;
        if (end > start && text[end - 1] == 0x0D) --end; // the return ends the line; it draws nothing
        // Text is placed by its baseline, so the ascent is added to the top of the line.
        DrawWithShadow(text + start, end - start, SInt16(rect->left + margin - hScroll),
                       SInt16(rect->top + lineHeight * i + margin + info.ascent - vScroll), shadowColor);
    }
    if (clip) ClipRect(&savedClip);
    return lines;
}
