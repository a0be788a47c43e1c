/*
 * Draws and measures Mac Roman text in the current port, and paints boxes of UTF-8 text, by
 * handing a snapshot of the port's text settings to the toolkit. Drawing and measuring build the
 * same style from that snapshot, so the width StringWidth gives is the distance DrawString moves
 * the pen.
 */
#include "NQ_PortText.h"

#include <string>

#include "NQ_MacRoman.h"
#include "NQ_StringUtils.h"
#include "NQP_Paint.h"

namespace {

// The style borrows the family name's characters from t, so t must outlive it; callers keep the
// snapshot in a local until the toolkit is done.
NQPTextStyle StyleOf(const PortText& t)
{
    return NQPTextStyle{t.family.c_str(), t.size, t.face};
}

NQPRect ToNQPRect(const Rect& r)
{
    return NQPRect{r.top, r.left, r.bottom, r.right};
}

} // namespace

void DrawString(const unsigned char* text)
{
    if (!text || !text[0]) return;
    const PortText t = CurrentPortText();
    // Without a map nothing is painted and the pen stays put.
    if (!t.map) return;
    const NQPTextStyle style = StyleOf(t);
    const std::string utf8 = PStrToUTF8(text);
    const NQPRect clip = ToNQPRect(t.clip);
    NQP_PaintTextMode(t.map, &clip, t.pen.h, t.pen.v, utf8.c_str(), &style, t.fore, t.mode, t.back);
    MoveTo(SInt16(t.pen.h + NQP_TextWidth(utf8.c_str(), &style)), t.pen.v);
}

void GetFontInfo(FontInfo* info)
{
    if (!info) return;
    const PortText t = CurrentPortText();
    const NQPTextStyle style = StyleOf(t);
    const NQPFontMetrics m = NQP_FontMetrics(&style);
    *info = FontInfo{m.ascent, m.descent, m.widMax, m.leading};
}

void PaintTextBox(const char* utf8, bool rich, const Rect* rect, SInt16 justification)
{
    if (!utf8 || !rect) return;
    const PortText t = CurrentPortText();
    if (!t.map) return;
    const NQPTextStyle style = StyleOf(t);
    const NQPRect clip = ToNQPRect(t.clip);
    NQP_PaintRichText(t.map, &clip, ToNQPRect(*rect), utf8, rich, &style, t.fore,
                      justification == 1    ? 1
                      : justification == -1 ? -1
                                            : 0);
}

SInt16 StringWidth(const unsigned char* text)
{
    if (!text || !text[0]) return 0;
    const PortText t = CurrentPortText();
    const NQPTextStyle style = StyleOf(t);
    return NQP_TextWidth(PStrToUTF8(text).c_str(), &style);
}
