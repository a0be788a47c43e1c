// The Resize Level window: the level as an outline at 8 pixels a piece over
// a grid of rooms, with four corner thumbs to drag, two fields for a size
// in rooms and two for the cells added (or, negative, cut) at the left and
// the top. Saving crops or extends every layer to the new outline.
#pragma once

#include "NQ_Cursors.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"

class Level;
class LevelEditor;

// A rectangle in 32-bit coordinates: the outline and its thumbs lie anywhere
// a hand scroll takes them, far beyond 16 bits.
struct LongRect
{
    SInt32 top, left, bottom, right;
    bool operator==(const LongRect&) const = default;
};

// The window's state; one instance, zero-filled, set up when the window opens.
struct LevelResize
{
    Rect drawRect;        // the drawing area, window coordinates
    LongRect levelRect;   // the new level, outline coordinates (8 per piece)
    LongRect thumbs[4];   // top-left, top-right, bottom-left, bottom-right
    LongRect initialRect; // the outline when the window opened
    RGBColor gridColor, roomColor, initialColor, newColor;
    SInt16 width, height; // the new size in pieces
    Level* level;
    WindowRef window;
    PixMapHandle windowPmap;
    ControlRef widthField, heightField;
    ControlRef leftField, topField; // cells added at the left and the top, negative for cut
    SInt32 scrollV, scrollH;        // the outline origin from the drawing area's top-left
    Point lastMouse;
    UInt8 handMode;
    SInt8 dragCorner; // 0..3, -1 none
    // The text the program last wrote into each field: a field showing
    // anything else was typed into and is taken before the result is read.
    Str31 widthText, heightText, leftText, topText;

    void SetThumbs();
    void SetBounds(char corner);
    SInt32 Origin(unsigned char vertical) const;
    void Draw();
    void CalcSizeField(unsigned char which);
    void UpdateWidthField();
    void UpdateHeightField();
    // The cells added at the left (vertical 0) or the top (1) taken from its
    // field: that edge moved, the opposite one kept, within the sizes a drag
    // allows.
    void UpdateOffsetField(unsigned char vertical);
    // The offset fields written from the outline.
    void CalcOffsetFields();
    void CalcResizeOrigin(LevelEditor* editor);
};

extern LevelResize levelRESIZE;

void Menu_ResizeLevel();
// Cuts a length-prefixed string at its first ".".
void StripDecimal(unsigned char* text);
// Halves a scroll step, then keeps it within 1..16.
void AdjustScrollSpeed(short* step);
void AdjustScrollSpeed(SInt32* step);
// The rectangle's outline with pen moves: the right and bottom lines lie on
// the right and bottom coordinates.
void FrameRect_Line(Rect* rect);

void ResizeLevelDialogHandler(WindowRef window, UInt32 command, ControlPartCode part);
OSStatus ResizeLevelFocusHandler(NQPTarget* target, const NQPEvent* event, void* field);
OSStatus ResizeLevelMouseHandler(NQPTarget* target, const NQPEvent* event, void* data);
void ResizeLevelEventLoop(EventLoopTimerRef timer, void* data);
