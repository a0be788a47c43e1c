// Pictures into the sky-map editor's wells: the Import button, a pasted
// picture, image files dropped on the wells; dragging a file out of a drop space.
#pragma once

#include <string>
#include <vector>

#include "NQ_Cursors.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

// Checks a picture (at least 200 x 200; over 640 x 480 scaled down when the
// designer agrees, keeping the top-left 640 x 480) and makes it the current
// time of day's picture ('picw') or alpha ('alpw'). The picture is taken
// over. 0 when stored, -666 for no picture or a declined scaling, -777 for
// a picture too small.
SInt16 ImportSkyMapImage(PicHandle picture, WindowRef window, ControlRef well);
// The Import button: an image file chosen in the file dialog goes into the
// chosen picture or alpha well.
void ImportButton();
// The clipboard's picture into the chosen well; a beep where none is chosen.
void PasteIntoWell();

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
