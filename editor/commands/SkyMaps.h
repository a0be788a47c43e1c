// The sky-map commands (the chooser, Rename, Delete, a level's sky map) and
// the sky-map editor's window: its layout, its controls' hits and saving the
// map. Its wells, the pictures imported into them and its keys are rooms of
// their own (SkyMapWells, SkyMapImport, SkyMapKeys).
#pragma once

#include <string>
#include <vector>

#include "NQ_Cursors.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

// The editor window's rooms: its wells and their state, pictures imported
// into them, and its keys.
#include "SkyMapImport.h"
#include "SkyMapKeys.h"
#include "SkyMapWells.h"

class Level;
struct L_WindowData;

// The control ID of the chooser's pop-up.
constexpr OSType kSkyMapPopupSignature = FourCC("SkyM");
constexpr SInt32 kSkyMapPopupControlID = 1;
// The sky-map chooser while Delete or Rename keeps it open, else null.
extern WindowRef skyMapDLOG;

// Gives the level the sky map `name` (a Str31; empty for the default sky).
// A map found in neither folder is refused with an alert and changes nothing.
void SetLevelSkyMap(Level* level, unsigned char* name);
// Appends the custom sky maps' names (then, with includeBuiltIn, a separator
// and the built-in ones) to the menu, literally; gives how many.
SInt16 BuildSkyMapsPopup(MenuRef menu, UInt8 includeBuiltIn);
// Lets the designer pick a sky map in a dialog titled verb + " Sky Map".
// `name` (a Str31) starts the pop-up and receives the item chosen, even on
// Cancel; true when the verb button ended it. With keepOpen the dialog stays
// up (skyMapDLOG) until the caller closes it.
Boolean ChooseSkyMapDialog(unsigned char* verb, unsigned char* name, UInt8 includeBuiltIn, UInt8 keepOpen);
void RenameSkyMapDialog();
void DeleteSkyMapDialog();
// The colour cursor of that name (a Str255), or null.
CCrsrHandle GetCCursorName(unsigned char* name);

// The eight files a sky map of that name may have: its property list, the
// day picture and alpha, then picture and alpha of each later time of day.
std::vector<std::string> SkyMapFileNames(const std::string& mapName);
// Whether a file of the custom "Sky Maps" folder is also a file of a map
// other than `mapName` whose property list is in that folder (e.g. "Forest
// (alpha).png" is the day picture of "Forest (alpha)").
bool IsAnotherSkyMapFile(const std::string& fileName, const std::string& mapName, const std::string& folder);
// Whether a typed name (Mac Roman) can name a sky map: a short file name
// whose files are no other map's files and that a property list can hold.
bool IsUsableSkyMapName(const std::string& name);
// The stop-icon refusal of a typed sky-map name.
void RefuseSkyMapName(const std::string& name);
// ---- the sky-map editor window ----

struct NQPTarget;
struct NQPEvent;

// The sky-map editor on a new sky map, or on one chosen.
void EditSkyMapDialog(UInt8 newMap);
OSStatus SkyMapDialogEventHandler(NQPTarget* target, const NQPEvent* event, void* userData);
// The checks at OK: 0 when the map may be saved, 1 after an alert.
UInt8 CheckImagesAndAlphas(WindowRef window);
