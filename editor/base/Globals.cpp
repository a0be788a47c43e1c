/*
 * Defines the storage behind the globals that the editor's parts share; nothing here fills them,
 * so plain pointers and numbers without an initialiser start as null or zero until start-up sets
 * them.
 */
#include "Globals.h"

#include "NQ_Audio.h"

FileClass mainApplFILE;
std::string mainApplFOLD, mainResourcesFOLD, mainSupportFOLD, mainLevelsFILE, mainGrafxFILE, levelsFOLD,
    levelsFILE, tempFOLD;

WindowRef psetWIND = nullptr, previewWIND = nullptr;
IBNibRef mainNIB = nullptr, plistNIB = nullptr, skymapsNIB = nullptr;
Level previewLEVEL;
LevelExtra previewLevelEXTRA;
ALSound pageSND;

Rect smallRECT;
// A Rect lists top, left, bottom, right, so this is 480 high and 640 wide. The header's extern
// declaration gives the constant external linkage, which a namespace-scope const otherwise lacks.
const Rect bounds_640x480 = {0, 0, 480, 640};
Rect viewRECT;
PixMapHandle masksPMAP, piecesPMAP, shadowsPMAP, previewPMAP, originalPMAP, previewWallsPMAP, alphaPMAP,
    build32PMAP, xPMAP, tempPMAP;
Rect dotPICT;
PicHandle navArrowPICT[9];

CTabHandle shadowsCLUT, alphaCLUT;
RGBColor shadowRGB[kShadowColours];
UInt16 *shadTABLE, *noShadowsTABLE, *justShadowsTABLE, *filterTABLE, *allShadowsTABLE;
Ptr contrastTABLE;

FT_Face buttonFONT;
UInt8 smallEditSIZE;
SInt8 firstLevelITEM, firstFileITEM, firstPsetITEM, firstSkymapITEM;
MenuRef fileMENU;
SInt32 levelFileCOUNT;
Pattern blackPATT, whitePATT, grayPATT;
UInt8 clipWIDTH, clipHEIGHT;
UInt8 skillLEVEL;
Str31 conv_psetName;
Array<UInt16> conv_basePiece;
Rect conv_psetRect;
Rect windSave;
Boolean windZOOM;
Boolean splashTimer;
Str31 optionsCryptKEY;
