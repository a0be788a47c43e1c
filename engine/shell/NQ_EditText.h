// Styled text: a text laid out in a box of the current port, a rich-text
// resource placed in a box, and a small styled-text editor whose text ends on
// the clipboard.
#pragma once

#include "NQ_PlatformTypes.h"

typedef UInt8 Style;
// A text style: font number, face bits, size and colour.
struct TextStyle
{
    SInt16 tsFont;
    Style tsFace;
    SInt16 tsSize;
    RGBColor tsColor;
};

// What a rectangle-drawing procedure is asked to do.
typedef SInt16 GrafVerb;
enum : GrafVerb { grafFrame = 0, grafPaint = 1, grafErase = 2, grafInvert = 3, grafFill = 4 };
typedef void (*QDRectProcPtr)(GrafVerb verb, const Rect* rect);

// A rectangle procedure that draws nothing: stands in for erasing while text
// is drawn over what is there.
void NoEraseRectProc(GrafVerb verb, const Rect* rect);

// Lays out the text to the width of `rect` and draws it there, justified
// (1 centre, -1 right, else left), in `style` when given (the port's own
// settings are put back afterwards). The rectangle is erased first only when
// `erase` is set.
void DrawText(const unsigned char* text, const Rect* rect, const TextStyle* style, SInt16 justification,
              Byte erase);
// Draws the styled text of the 'styl' resource `name` (the rich-text file
// "Styled Text/<name>.html" of the bundle) in `rect`; a missing one is fatal.
void PlaceText(const unsigned char* name, const Rect* rect);
// Edits `text` as styled text in a dialog over `rect` (local to the current
// port) until Enter, which puts the text on the clipboard as rich and plain
// text. Command keys: A select all, C copy, X cut, V paste; P plain, B bold,
// I italic, U underline, O outline, S shadow, N condense, E extend; F font
// name, T size; K colour; G the selection and W each word of it coloured from
// one picked colour to another.
void EditInfoText(const Rect* rect, const unsigned char* text);
