// The text-parameter stack (a port's face, font, mode and size saved around
// text measuring), font numbers by name, and wrapped-text measuring.
#pragma once

#include "NQ_ArrayClass.h"
#include "NQ_StackClass.h"
#include "NQ_Types.h"

struct TextParams
{
    short face, font, mode, size;
    TextParams() : face(0), font(0), mode(0), size(0) {}
};

extern Stack<TextParams> textParamsSTACK;

short NQ_GetTextFace();
short GetTextFont();
short GetTextMode();
short GetTextSize();
// Sets the current port's four text settings, in this order.
void SetTextParams(short face, short font, short mode, short size);
// A full stack (32) and an empty one are fatal.
void PushTextParams();
void PopTextParams();
void DefaultTextParams();
short GetFontNum(const unsigned char* name);
short GetFontNum(const char* name);

// Width of a run of text in the current port's settings.
short TextRunWidth(const unsigned char* text, long length);
// Ascent + descent + leading of the current font.
short FontHeight();

// Wrapped text: lines found from the start with the platform's line breaking.
long MeasureStringLines(const unsigned char* text, long length, long width);
long FindWrapOfLineInString(const unsigned char* text, long length, long line, long width);
long FindWrapOfCharInString(const unsigned char* text, long length, long index, long width);
long FindLineOfCharInString(const unsigned char* text, long length, long index, long width);
long FindColumnOfCharInString(const unsigned char* text, long length, long index, long width);
long FindCharByPointInString(const unsigned char* text, long length, Point point, const Rect* rect,
                             long lineHeight, long hScroll, long vScroll, long margin);
Rect FindBoundsOfCharInString(const unsigned char* text, long length, long index, const Rect* rect,
                              long lineHeight, long hScroll, long vScroll, long margin);

// ---- drawn text (current port) --------------------------------------------------------

// Draws the text in a box: at (h, v) the box is (v, h, v + ascent + descent
// + 2 margin, h + width + 2 margin) with the pen at (h + margin, v + margin +
// ascent); with h or v -32768 the box is built around the pen and not
// painted. Justification 2 ends the text at h, 1 centres it there. boxColor,
// textColor and shadowColor are entries of the main colour table (-1: none,
// the current colour, no shadow); the shadow is the text drawn first with the
// face made outline and condensed. Gives the box.
Rect DrawString2(const unsigned char* text, SInt16 h, SInt16 v, SInt16 justification, SInt16 boxColor,
                 SInt16 textColor, SInt16 margin, SInt16 shadowColor);
// The same for a number in decimal.
Rect DrawString2(long number, SInt16 h, SInt16 v, SInt16 justification, SInt16 boxColor, SInt16 textColor,
                 SInt16 margin, SInt16 shadowColor);
// Draws the text wrapped to the rectangle less its margins and gives the
// number of lines. With `clip` only the rectangle is drawn into (the clip is
// put back afterwards) and only the lines whose top lies above its bottom.
// A negative line height is ascent + descent + 2 margin.
long DrawStringInRect(const unsigned char* text, long length, const Rect* rect, long lineHeight, long hScroll,
                      long vScroll, Byte clip, long margin, SInt16 shadowColor);
