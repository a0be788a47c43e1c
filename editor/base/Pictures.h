// The editor's pictures: its own images from the bundle, and pictures drawn into pixel maps.
#pragma once

#include "NQ_ImageGL.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"

// Loads "<name>.png" into the image through the shared image buffer.
void LoadImage(ImageGL* image, const char* name, UInt8 blend);
// Draws a picture into a pixel map through the 32-bit scratch map.
void DrawPicture_Fix(PicHandle picture, const Rect* rect, PixMapHandle dest, SInt16 mode);
