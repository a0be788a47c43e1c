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
