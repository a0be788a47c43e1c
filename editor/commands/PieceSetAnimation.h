// The Piece Set Animation window: the current piece set at 24 pixels a
// piece with its animation links drawn, where Control-drags link pieces and
// the Clear and Delay buttons edit the selected block. Nothing reaches the
// set before Save.
#pragma once

#include "NQ_ArrayClass.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"

class PieceSet;

struct PsetAnimation
{
    Rect area;      // the set at 24 pixels a piece, at (8, 8)
    Rect start;     // the area when the window opened; the set's picture is drawn there
    Rect selection; // the selected block, whole cells in window pixels
    RGBColor pictureTint;
    RGBColor backwardColor; // a link to an earlier piece
    RGBColor forwardColor;  // a link to a later piece
    SInt16 frame;           // 0..10, advanced by the window's timer; the selection blinks with it
    UInt8 columns, rows;
    PieceSet* set;
    WindowRef window;
    PixMapHandle portPixMap;
    ControlRef delayText;
    Point anchorCentre, currentCentre;
    UInt16 selectedPiece; // the selection's top-left piece, a local index
    UInt16 hoveredPiece;  // the piece under the mouse during a press
    Rect anchorCell, currentCell;
    UInt8 pressed;
    UInt8 linking;                   // the press began with Control alone held
    Array<unsigned short> animTable; // per local piece: the target's global number, 0 for none
    Array<char> animDelay;           // per local piece: the delay, 8 bits

    PsetAnimation();
    void Draw();
};

extern PsetAnimation psetAnimation;
extern NQPHandler* animationMouseHandlerUPP;

enum : SInt16 { kAnimationCell = 24 };

// Piece Sets > Animation...
void Menu_PieceSetAnimation();
// Opens the window, runs it and applies what Save leaves.
void PieceSetAnimationDialog();

void PieceSetAnimationDialogHandler(WindowRef window, UInt32 command, ControlPartCode part);
OSStatus PieceSetAnimationMouseHandler(NQPTarget* target, const NQPEvent* event, void* userData);
void PieceSetAnimationEventLoop(EventLoopTimerRef timer, void* data);
// Clear: the selected pieces lose their links and delays in the window's
// tables; with confirm the user is asked first.
void ClearPsetAnimation(unsigned char confirm);
// Delay: asks for a delay (kept to 0..255) and gives it to the selected pieces.
void PsetAnimationDelay();
