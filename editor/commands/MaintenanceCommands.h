// Maintenance commands of an earlier storage, in which levels and piece sets
// were 'levl' and 'pset' resources of the open resource files. Only
// ProcessCommand reaches them, by a typed name, and nothing calls it. The
// editor opens no resource files, so their loops run over empty listings.
#pragma once

#include "NQ_ArrayClass.h"
#include "NQ_Dialogs.h"
#include "NQ_Types.h"

class Level;
class LevelExtra;
class PieceSet;
class FileClass;

constexpr int kMaskCount = 300;

// A permutation of the 300 piece masks: the new place of each old mask, and
// the old mask at each new place.
extern SInt16 newMaskValue[kMaskCount];
extern SInt16 origMaskLoc[kMaskCount];
// The same for the pieces of one set.
extern Array<SInt16> newPieceValue;
extern Array<SInt16> origPieceLoc;
// The two filters' procedure pointers, which no dialog receives.
extern ModalFilterProcPtr editPiecesFilterUPP;
extern ModalFilterProcPtr editMasksFilterUPP;

// Runs the command typed as `command` (exact bytes); other names do nothing.
void ProcessCommand(const char* command);

void EditMasksDialog();
void EditPiecesDialog();
void CheckPieceSets();
void UpdatePieceSets();
void PieceSetOptions();
void AddLayerDialog();
void CheckMaskUsage();
void UpdateLevels();
void UpdateSkyMaps(FileClass* file);

// The masks window's filter: a drag from one mask onto another swaps them,
// "." redraws every mask, Return and Enter press item 1, Escape and
// Command-period item 2.
Boolean EditMasksFilter(WindowRef dialog, EventRecord* event, SInt16* item);
// Its twin for the pieces of one set, over newPieceValue and origPieceLoc.
Boolean EditPiecesFilter(WindowRef dialog, EventRecord* event, SInt16* item);

// The level's door and side exit names from the extra's numeric links: each
// link the name whose id matches it, 0 (or no match) an empty name.
void TranslateExits(Level* level, LevelExtra* extra, Array<short>* ids, Array<unsigned char[32]>* names);
// "The piece set "^0" is using this mask.": Continue ('ok  ') or Stop ('not!').
OSType MaskUsageDialog(PieceSet* set, long piece);

// Where the masks window shows its masks, and the mask under a window point
// (-1 outside them).
constexpr SInt16 kMaskAreaLeft = 12, kMaskAreaTop = 12, kMaskColumns = 20, kMaskSide = 32;
SInt16 MaskAtPoint(Point where);
