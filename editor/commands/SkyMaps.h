// The sky-map commands, a level window's background picture, and the sky
// drawn behind a level's pieces.
#pragma once

#include <string>
#include <vector>

#include "NQ_Cursors.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

class Level;
struct L_WindowData;

// The focus ring of a pair of image wells, installed on each well for control
// draws and hits with a ControlRef* (the focused well) as its data: a well
// that has drawn itself gets the ring 4 pixels inside it when it is the
// focused one; a hit clears the window's keyboard focus and moves the focus
// to the hit well. Both events go on to the next handler.
OSStatus ImageWellFocusHandler(NQPTarget* target, const NQPEvent* event, void* focusedWell);
extern EventHandlerProcPtr imageWellHandlerUPP;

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
class SkyMap;

// The editor window's state; one instance, skyMapGlobals.
struct SkyMapGlobals
{
    ControlRef fadeBox, bigWell, timePopup, pictWell, alphaWell, jpegBox, slider;
    ControlRef scrollH, scrollV, driftH, driftV;
    ControlRef percentText, selectedWell, oldSizeText, newSizeText, colorWell, skyObjects, importButton;
    PicHandle bigWellPict;    // shown in the big well; not owned
    PicHandle compressedPict; // the last JPEG preview
    PicHandle wellPreview[4][2];
    PicHandle swatch[4];
    SInt8 timeIndex;
    UInt8 alphaSelected;
    UInt8 newMap;
    UInt8 wellSelected;
    CCrsrHandle dropper;
    WindowRef window;
    // Not stored: set for an image stored compressed until it is replaced or removed.
    UInt8 compressionLocked[4][2];
    UInt32 result;

    // Clears the selection and disposes of the previews and swatches.
    void Init();
};
extern SkyMapGlobals skyMapGlobals;
// The map being edited while the window is open.
extern SkyMap* editSkyMap;
// The big well's picture as scaled to fit.
extern PicHandle scalePict;

// The sky-map editor on a new sky map, or on one chosen.
void EditSkyMapDialog(UInt8 newMap);
OSStatus SkyMapDialogEventHandler(NQPTarget* target, const NQPEvent* event, void* userData);
// Draws the focus ring 4 pixels inside the picture, alpha or colour well
// when it is the selected well (*selectedWell, a ControlRef*).
OSStatus ImageWellFocusHandler_Hilite(NQPTarget* target, const NQPEvent* event, void* selectedWell);
void UpdatePictureControls(WindowRef window);
void SelectPreviewWell(WindowRef window);
void DeselectPreviewWell(WindowRef window, UInt8 disableJpeg);
void SelectColorWell(WindowRef window);
// A sky colour as the designer types it: "#RRGGBB", or three numbers from 0
// to 255 parted by a comma or spaces. False, and *colour kept, otherwise.
bool ReadSkyColor(const std::string& typed, RGBColor* colour);
// "#RRGGBB" of a colour's high bytes.
std::string SkyColorText(const RGBColor& colour);
void SkyMap_MakePreviewPict(char time, UInt8 alpha);
// Shows the picture in the control scaled down to fit `rect` (never enlarged);
// rect becomes the scaled size.
void SetControlPictScaled(WindowRef window, ControlRef control, PicHandle picture, Rect* rect);
void MakeColorPict(PicHandle* swatch, RGBColor* colour);
void UpdateImageSizeText();
// The current image compressed as JPEG at its quality and decoded back, as
// the big well's picture.
void SetCompressedPict();
// The checks at OK: 0 when the map may be saved, 1 after an alert.
UInt8 CheckImagesAndAlphas(WindowRef window);
// Checks a picture (at least 200 x 200; over 640 x 480 scaled down when the
// designer agrees, keeping the top-left 640 x 480) and makes it the current
// time of day's picture ('picw') or alpha ('alpw'). The picture is taken
// over. 0 when stored, -666 for no picture or a declined scaling, -777 for
// a picture too small.
SInt16 ImportSkyMapImage(PicHandle picture, WindowRef window, ControlRef well);
// The drag handlers of the editor window: 0, or the first error.

// ---- image files dropped on the wells ----

// A drag as the handlers see it: its items' URIs, the mouse (global) and
// whether it started in one of the editor's windows.
struct OpaqueDragRef
{
    std::vector<std::string> uris;
    Point mouse{0, 0};
    bool fromOwnWindow = false;
};
typedef OpaqueDragRef* DragRef;
typedef OSType FlavorType;
typedef UInt32 ItemReference;
struct AEDesc;
struct FSRef;

enum : SInt16 {
    kDragTrackingEnterHandler = 1,
    kDragTrackingEnterWindow = 2,
    kDragTrackingInWindow = 3,
    kDragTrackingLeaveWindow = 4,
    kDragTrackingLeaveHandler = 5,
};
enum : OSErr { dragNotAcceptedErr = -1857, userCanceledErr = -128, ioErr = -36, bdNamErr = -37 };

// Set when a drag enters the handlers: whether it is one image file.
struct DragHandlerGlobals
{
    UInt8 acceptable;
    SInt16 state;
};
extern DragHandlerGlobals gDragHandlerGlobals;
typedef OSErr (*DragTrackingHandlerUPP)(short message, WindowRef window, void* data, DragRef drag);
typedef OSErr (*DragReceiveHandlerUPP)(WindowRef window, void* data, DragRef drag);
typedef OSErr (*DragSendDataUPP)(FlavorType flavor, void* data, ItemReference item, DragRef drag);
extern DragTrackingHandlerUPP mainTrackingHandlerUPP;
extern DragReceiveHandlerUPP mainReceiveHandlerUPP;
extern DragSendDataUPP mainSendDataUPP;

// Makes the window take file drops on its registered wells.
OSErr InstallDragHandlers(WindowRef window);
void RemoveDragHandlers(WindowRef window);
OSErr MyTrackingHandler(short message, WindowRef window, void* data, DragRef drag);
OSErr MyReceiveHandler(WindowRef window, void* data, DragRef drag);
// One local file of an image kind (by its extension, else its content).
Boolean DragItemsAreAcceptable(DragRef drag);
Boolean DragIsNotInSourceWindow(DragRef drag);
Boolean MouseIsInContentRgn(DragRef drag, WindowRef window);
// Imports the file into the drop target under the drag's mouse.
void SendWindowSpaceSetter(WindowRef window, DragRef drag, const FSRef* file);
OSErr MySendDataProc(FlavorType flavor, void* data, ItemReference item, DragRef drag);
// Dragging a drop space's file out of a window (nothing starts one).
RgnHandle GetDragRegion(WindowRef window, SInt16 space);
// An empty file named as the space's file, in the editor's temporary folder.
OSErr GetDragDummyFile(WindowRef window, SInt16 space, FSRef* dummy);
// Adds the space's file to the drag, as its URI.
OSErr AddPromiseHFSFlavor(DragRef drag, WindowRef window, SInt16 space);
OSErr DoWindowContentDrag(WindowRef window, SInt16 space);
// procNotFound: there is no file manager process to send events to.
OSErr CreateAETarget(OSType creator, AEDesc* target);
