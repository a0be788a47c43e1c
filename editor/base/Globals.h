// The editor's global variables: paths of the game and its data, the shared
// pixel maps, colour and view tables, images, windows, nibs and menu starts.
// Each lives for the whole run; start-up fills them in the order MainProgram
// gives.
#pragma once

#include <string>

#include "NQ_ArrayClass.h"
#include "NQ_ColorTables.h"
#include "NQ_FileClass.h"
#include "NQ_FreeType.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_LevelShadows.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"
#include "TNHLevelExtra.h"

class ALSound;

// ---- the game and its files -----------------------------------------------------------

extern FileClass mainApplFILE;        // the game application, "Tarnhollow.app"
extern std::string mainApplFOLD;      // the folder holding it
extern std::string mainResourcesFOLD; // its Contents/Resources
extern std::string mainSupportFOLD;   // the game's Application Support folder, "Tarnhollow"
extern std::string mainLevelsFILE;    // "TNH Levels.tnhlevels", read only
extern std::string mainGrafxFILE;     // "TNH Graphics.tnhdata"
extern std::string levelsFOLD;        // "TNH Custom Levels"
extern std::string levelsFILE;        // the open custom levels file; empty when none
extern std::string tempFOLD;          // the temporary-items folder

// ---- windows, nibs, the preview ------------------------------------------------------

extern WindowRef psetWIND, previewWIND;
extern IBNibRef mainNIB, plistNIB, skymapsNIB;
extern Level previewLEVEL;
extern LevelExtra previewLevelEXTRA;
extern ALSound pageSND;

// ---- rectangles and pixel maps ---------------------------------------------------------

extern Rect smallRECT; // 40 x 30 at (0, 0)
extern const Rect bounds_640x480;
extern Rect viewRECT;                 // the level view inside a level window
extern PixMapHandle masksPMAP;        // 8-bit: "Piece Masks (indexed).png"
extern PixMapHandle piecesPMAP;       // 16-bit with an alpha companion
extern PixMapHandle shadowsPMAP;      // 8-bit, in the shadow colours
extern PixMapHandle previewPMAP;      // 16-bit
extern PixMapHandle originalPMAP;     // 16-bit
extern PixMapHandle previewWallsPMAP; // 8-bit: the preview's walls view
extern PixMapHandle alphaPMAP;        // 32-bit
extern PixMapHandle build32PMAP;      // 32-bit drawing scratch
extern PixMapHandle xPMAP;            // 16-bit 64 x 32: "X.png" and "Dot.png"
extern PixMapHandle tempPMAP;         // 16-bit 32 x 32: one piece
extern Rect dotPICT;                  // where "Dot.png" lies in xPMAP
extern PicHandle navArrowPICT[9];     // the slices of "Navigation.png", left to right

// ---- colour and lookup tables ------------------------------------------------------------

extern CTabHandle shadowsCLUT; // the game's "Shadows CLUT"
extern CTabHandle alphaCLUT;   // "Alpha Grays (32)"
extern RGBColor shadowRGB[kShadowColours];
extern UInt16* shadTABLE;      // 32,768 entries: shadow colour i gives 0x8000 | (i + 1)
extern UInt16* noShadowsTABLE; // the four view tables, 32,768 entries each
extern UInt16* justShadowsTABLE;
extern UInt16* filterTABLE;
extern UInt16* allShadowsTABLE;
extern Ptr contrastTABLE; // "High Contrast", 32,768 16-bit entries

// ---- fonts, menus, patterns and small state ----------------------------------------------

extern FT_Face buttonFONT;
extern UInt8 smallEditSIZE;
extern SInt8 firstLevelITEM, firstFileITEM, firstPsetITEM, firstSkymapITEM;
extern MenuRef fileMENU;
extern SInt32 levelFileCOUNT;
extern Pattern blackPATT, whitePATT, grayPATT;
extern UInt8 clipWIDTH, clipHEIGHT;
extern UInt8 skillLEVEL; // the preview's skill: 0 Beginner, 1 Intermediate, 2 Advanced
extern Str31 conv_psetName;
extern Array<UInt16> conv_basePiece;
extern Rect conv_psetRect;
extern Rect windSave;
extern Boolean windZOOM;
extern Boolean splashTimer; // the about box closes by itself after 120 ticks

// The key of every levels file's "Options.txt" (the built-in levels' key is
// the engine's builtInCryptKEY). Read from the settings file at start-up.
extern Str31 optionsCryptKEY;
