/*
 * Saves and restores a port's four text settings and answers questions about text wrapped to a
 * width. Reading, setting and measuring go through the current port, so the caller selects the
 * port and its settings first. The wrapped-text functions keep no layout between calls: LineStarts
 * breaks the text from its beginning into a list of line offsets, and the caller picks a line,
 * column, point or box out of that list. Queries meant to agree need the same text, width and
 * settings.
 */
#include "NQ_CarbonText.h"

#include "NQ_Dialogs.h"
#include "NQ_MacRoman.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"

#include <algorithm>
#include <string>

#if __has_include("NQ_PixMaps.h")
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#define NQ_HAVE_PORT_TEXT 1
#endif

Stack<TextParams> textParamsSTACK(32);

// The port's settings live with the pixel-map layer when it is built in;
// otherwise the platform keeps them per port.
static NQPTextParams CurrentParams()
{
#ifdef NQ_HAVE_PORT_TEXT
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
    // Keeps the low byte, so a face of 0x0103 reads as 3; PushTextParams saves this reduced value.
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
        // The port still gets defined settings, all zero, if the dialog returns.
        p = TextParams();
    }
    SetTextParams(p.face, p.font, p.mode, p.size);
}

void DefaultTextParams()
{
    // The mode is 1 here but 0 in a fresh TextParams, so the two sets of defaults are not
    // interchangeable.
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

short GetFontNum(const char* name)
{
    return name ? GetFontNum(PStr(name)) : short(0);
}

short TextRunWidth(const unsigned char* text, long length)
{
    if (!text || length <= 0) return 0;
    // At most 32767 bytes are measured, and a wider result is cut to the largest value a short
    // holds.
    return short(std::min(32767, NQP_TextWidth(CurrentParams(), text, int(std::min(length, 32767L)))));
}

short FontHeight()
{
    int a, d, l;
    NQP_FontMetrics(CurrentParams(), &a, &d, &l);
    return short(a + d + l);
}

// ---- wrapped text ---------------------------------------------------------------

// Starts of the lines, as many as `maxLines` (or all), ending with `length`.
static void LineStarts(const unsigned char* text, long length, long width, long maxLines, std::vector<long>& starts)
{
    starts.clear();
    // Offset 0 goes in even for empty text, so callers can index the first entry without a check.
    // `length` itself is not stored; callers supply it as the end of the last line.
    starts.push_back(0);
    if (!text || length <= 0) return;
    const NQPTextParams params = CurrentParams();
    long start = 0;
    while (start < length && (maxLines < 0 || long(starts.size()) <= maxLines)) {
        long n = NQP_LineBreak(params, text + start, int(std::min(length - start, 32767L)), int(width));
        // Without this a break of zero bytes, as a very narrow width might give, would loop
        // forever.
        if (n <= 0) n = 1;
        start += n;
        if (start < length) starts.push_back(start);
        else break;
    }
}

long MeasureStringLines(const unsigned char* text, long length, long width)
{
    // LineStarts lists one start even for empty text, so the count of 0 has to be given here.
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
    // The index may equal the length, which is the caret place after the last character.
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
    return index - FindWrapOfCharInString(text, length, index, width);
}

long FindCharByPointInString(const unsigned char* text, long length, Point point, const Rect* rect,
                             long lineHeight, long hScroll, long vScroll, long margin)
{
    if (!text || !rect || length <= 0 || lineHeight <= 0) return 0;
    // Adding the scroll offsets moves the point into the unscrolled layout that the line starts
    // describe.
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
        // With caret places at 10 and 20, an x of 14 picks the first and 15 the second. An x left
        // of the text stops on the first pass and yields the line's start.
        if (w > x) {
            // The nearer of the two caret places; a tie takes the later.
            return (x - prevWidth < w - x) ? i - 1 : i;
        }
        prevWidth = w;
    }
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
    const long upTo = std::min(length, index + 1);
    // Measures through the character itself to get its right edge; the left edge is found by
    // taking the character's width off. At the end of the text that width is 0, which leaves an
    // empty box at the caret.
    const long right = rect->left + margin + TextRunWidth(text + start, upTo - start) - hScroll;
    const long charWidth = index < length ? TextRunWidth(text + index, 1) : 0;
    r.top = SInt16(rect->top + lineHeight * line + margin - vScroll);
    r.bottom = SInt16(rect->top + lineHeight * (line + 1) - margin - vScroll);
    r.right = SInt16(right);
    r.left = SInt16(right - charWidth);
    return r;
}
