// The level preview (Level > Tools > Preview) and the preview picture of the
// shadows and alpha editor.
#pragma once

#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

// Shows the current level as the game builds it at the preview skill, drawn
// with its sky into the preview window. Works on a copy saved into the
// temporary folder and lets go of it once drawn; nothing belonging to the
// edited level is changed, freed or kept. Needs a current level editor.
void Menu_Preview();

// ---- the shadows and alpha editor's preview picture ----

// Shared with the shadows and alpha editor: the working rectangle of the
// brush's pieces, the mode, the preview picture and the pieces well.
extern Rect piecesRect;
extern UInt8 editAlphaMode;
extern PicHandle previewPict;
extern ControlRef piecesWell;

// Rebuilds previewPict from piecesPMAP and shadowsPMAP over piecesRect: in
// alpha mode the pieces blended over the port's background through the alpha
// image, in shadows mode the shadows with the pieces over them (background
// colour left out). With setWell the picture goes into piecesWell.
void UpdatePreview(bool setWell);
