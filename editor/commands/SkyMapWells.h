// The sky-map editor's wells and their state: the window's controls and the
// map being edited, the picture, alpha and colour wells chosen and shown,
// the big well's picture, the JPEG preview and the sky colour shown.
#pragma once

#include <string>
#include <vector>

#include "NQ_Cursors.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

struct NQPTarget;
struct NQPEvent;
struct NQPPoint;
class SkyMap;

// The focus ring of a pair of image wells, installed on each well for control
// draws and hits with a ControlRef* (the focused well) as its data: a well
// that has drawn itself gets the ring 4 pixels inside it when it is the
// focused one; a hit clears the window's keyboard focus and moves the focus
// to the hit well. Both events go on to the next handler.
OSStatus ImageWellFocusHandler(NQPTarget* target, const NQPEvent* event, void* focusedWell);
extern EventHandlerProcPtr imageWellHandlerUPP;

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

// The qualities a JPEG picture is kept at, the lowest to the highest.
constexpr SInt16 kSkyLowQuality = 640, kSkyHighQuality = 1024;

// Draws the focus ring 4 pixels inside the picture, alpha or colour well
// when it is the selected well (*selectedWell, a ControlRef*).
OSStatus ImageWellFocusHandler_Hilite(NQPTarget* target, const NQPEvent* event, void* selectedWell);
void UpdatePictureControls(WindowRef window);
void SelectPreviewWell(WindowRef window);
void DeselectPreviewWell(WindowRef window, UInt8 disableJpeg);
void SelectColorWell(WindowRef window);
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
// Disposes of a picture and clears its handle.
void KillSkyPict(PicHandle* pict);
// The current time's picture or alpha (as the alpha well is chosen), its flag
// of that kind (compression, a lock) and its JPEG quality.
PicHandle& CurrentSkyImage();
UInt8& CurrentSkyFlag(UInt8 (&flags)[4][2]);
SInt16& CurrentSkyQuality();
// A well's inside, within its frame.
Rect SkyWellInside(ControlRef control);
// The big well shows its picture scaled to fit.
void ShowBigWell();
// The picture or the alpha well.
bool IsEditorWell(ControlRef control);
// The time pop-up set to `item` and the wells showing that time.
void ClickSkyTime(SInt16 item);
// The chosen well's picture removed, its JPEG settings back to their start.
void RemoveCurrentSkyImage();
// The colour well named by the colour it holds.
void NameColorWell();
// The current time's sky colour becomes `colour`: its swatch in the colour
// well, and the well's name tells a reader the colour.
void ShowSkyColor(const RGBColor& colour);
// The sky colour of the current time: the big well's drawn pixel at `local`.
void PickSkyColor(NQPPoint local);
// The JPEG box or slider changed: the big well shows the picture as kept.
void SkyJpegHit();
