// Drawing shared by the piece-set resize and animation windows.
#pragma once

#include <vector>

#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"

class PieceSet;

// The set's whole picture (its columns x rows pieces) scaled into `dest` of
// the current port with dithering, black taking the colour `tint`; nothing
// when the set has no picture loaded.
void DrawSetPicture(PieceSet* set, const Rect* dest, const RGBColor* tint);
// Copies `area` of previewPMAP, where the windows draw, to the same place of
// the window's port and shows it.
void CopyAreaToWindow(WindowRef window, PixMapHandle portPixMap, const Rect* area);
// Installs `proc` on the window for mouse down, mouse up and mouse dragged;
// the caller removes what it gives back.
std::vector<NQPHandler*> InstallWindowMouseHandlers(WindowRef window, EventHandlerProcPtr proc, void* data);
// Shows the dialog, makes it the current port and gives its port's pixel map.
PixMapHandle ShowPieceSetWindow(WindowRef window);
