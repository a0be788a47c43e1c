// A level window's view at a reduced scale: every layer drawn in its order
// from reduced copies of the piece pictures, the sky behind, and the scale's
// changes that keep the place the designer looks at.
#pragma once

#include "NQ_PlatformTypes.h"
#include "NQ_ReducedPictures.h"
#include "NQ_Types.h"

class Level;
struct RGBAColor16;
class LevelEditor;
class PieceSet;

// The smallest scale drawn from reduced pictures: a cell is a pixel. Below
// it (Whole Level on a level the window cannot hold a pixel a cell) a pixel
// stands for a square of cells, in their colour as the overview shows them.
constexpr SInt32 kCellPixelDivisor = 32;

// Veils a rect of `dest` (cut to `clip`) with a colour transform of its own pixels.
void VeilRect(PixMapHandle dest, Rect r, Rect clip, RGBAColor16* veil);
// Dim Other Layers' veil over a rect of the level's destination map.
void DimRect(Level& level, Rect r);
// Draws the view's cells columns firstColumn..lastColumn and rows
// firstRow..lastRow into the level's destination map at the view's scale;
// with Dim Other Layers, the current layer over the others veiled. With
// `changedLayers` (layers shown or hidden since the cells were drawn, Dim
// Other Layers off), above a pixel a cell only the cells where one of them
// shows a pixel are drawn. Cells of layers outside `edited` (bit n: layer n)
// are known unchanged since they were drawn. With `changed` (Dim Other
// Layers off, and nothing drawn over the cells that must go), at a pixel a
// cell only the pixels whose look changed are written where the view's
// layers' pictures tell them, and *changed becomes the part of the view
// that holds what was written (empty for nothing); elsewhere it is left.
void DrawReducedCells(LevelEditor& editor, SInt32 firstColumn, SInt32 firstRow, SInt32 lastColumn,
                      SInt32 lastRow, UInt16 changedLayers = 0, UInt16 edited = 0xFFFF,
                      Rect* changed = nullptr);
// A pass of the main loop, between the designer's input: the front level
// window's view at a pixel a cell, once shown, gets its layers' pictures
// (what lets an undo or a hidden layer there lay only what changed), a few
// rows a pass; the pictures go once no window has shown their level at a
// pixel a cell for a few seconds.
void KeepLayerPicturesPass();
// The tick by which KeepLayerPicturesPass has work (pictures to make, or to
// let go); 0 when it has none until the views change.
UInt32 LayerPicturesDue();
// Scrolls the view to the level pixel (x, y) at its top-left, kept inside the level.
void SetViewOrigin(LevelEditor& editor, SInt32 x, SInt32 y);
// Shows the view at 1/divisor (1 to MaxViewDivisor), the level's point
// under window pixel (h, v) staying there where the level allows; the title
// says the scale when it is not 1. Redraws the window.
void SetViewScale(LevelEditor& editor, SInt32 divisor, SInt32 h, SInt32 v);
// The window's title: the level's name, the scale when it is not 1, and
// with `over` the cell and the room under the mouse.
void ShowViewTitle(LevelEditor& editor, bool over);
// Centres the view on a cell of the level and redraws the window.
void CentreViewOnCell(LevelEditor& editor, SInt32 column, SInt32 row);
// The divisor at which the whole level fits the window.
SInt32 WholeLevelDivisor(const LevelEditor& editor);
// The smallest scale Zoom Out reaches: a pixel a cell, or less where the
// whole level needs it.
SInt32 MaxViewDivisor(const LevelEditor& editor);
// Below a pixel a cell no tool acts on cells: a press there brings the view
// to 1:1 centred on the cell under it (one outside the level does nothing).
// False, the press left to the tools, at other scales.
bool ActualSizeAtPress(LevelEditor& editor, SInt32 h, SInt32 v);
// The same for a press on a cell given as a cell, as a key's press at the
// cursor is: no pixel stands between, so the cell is never a neighbour of it.
bool ActualSizeAtCell(LevelEditor& editor, SInt32 column, SInt32 row);
// Below a pixel a cell the brush frame frames the view a press at window
// pixel (h, v) would bring: the 1:1 view centred on the cell under it, as the
// title reads it. Empty outside the level.
Rect ActualSizeFrame(const LevelEditor& editor, SInt32 h, SInt32 v);
// The View menu's scales for the current level window, about the view's
// centre: twice as large, half as large, 1:1, and the whole level.
enum class ZoomStep { kIn, kOut, kActualSize, kWholeLevel };
void Menu_Zoom(ZoomStep step);
// One step in or out about window pixel (h, v), as the wheel zooms.
void ZoomAbout(LevelEditor& editor, bool in, SInt32 h, SInt32 v);
