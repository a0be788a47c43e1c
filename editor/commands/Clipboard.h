// The editor's pieces on the clipboard, and pictures put on it and taken off it.
#pragma once

#include <string>

#include "NQ_PixMaps.h"

// Removes the editor's pieces from the clipboard.
void ClearClipboardPieces();
// Copies the palette's selected pieces to the clipboard.
void Menu_CopyPieces();
// Brings clipWIDTH and clipHEIGHT up to date with the clipboard.
void CheckClipboardPieces();
// Puts the picture on the clipboard (the caller keeps it); null does nothing.
void CopyPicture(PicHandle picture);
// The clipboard's picture, owned by the caller; null when there is none.
PicHandle PastePicture();
// A picture of width x height black pixels, or null when memory runs out.
PicHandle NewPicture(SInt32 width, SInt32 height);

struct PieceFlavor;
class PieceSet;

// The clipboard's piece block, read and checked. `offered` tells whether the
// clipboard holds the type at all; false for a block that does not read.
// `source` is the levels file it was copied in (empty when unknown).
bool ReadClipboardPieces(PieceFlavor* flavor, std::string* source, bool* offered);
// Whether a block copied in `source` came from the open levels file.
bool ClipboardFromOpenLevelsFile(const std::string& source);
// What Copy and Paste need: a level editor with a filled stamp buffer, a
// palette selection, the piece-set window open and a set in the current slot.
bool PieceCommandReady();
// The block of columns x rows pieces from local piece `first`, 32 pixels a
// piece, cut to the set's picture.
Rect PieceBlockRect(PieceSet* set, UInt16 first, UInt8 columns, UInt8 rows);
// Whether the block lies inside the set's grid.
bool PieceBlockInGrid(PieceSet* set, UInt16 first, UInt8 columns, UInt8 rows);
