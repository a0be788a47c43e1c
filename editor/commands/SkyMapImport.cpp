// Pictures into the sky-map editor's wells: imported by the Import button,
// pasted, or dropped as image files, each checked and fitted as the
// current time's picture or alpha; and dragging a file out of a drop space.
#include "SkyMapImport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "AppSlots.h"
#include "ChooserDialog.h"
#include "Clipboard.h"
#include "FileOptions.h"
#include "GetImageDialog.h"
#include "Globals.h"
#include "LevelEditorApp.h"
#include "LevelMenus.h"
#include "LevelSky.h"
#include "LevelsSweep.h"
#include "LevelsTransaction.h"
#include "MenuTable.h"
#include "NQP_Dialog.h"
#include "NQP_Drag.h"
#include "NQP_Events.h"
#include "NQP_Jpeg.h"
#include "NQP_Window.h"
#include "NQ_BasicUtils.h"
#include "NQ_CopyTile.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Launcher.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_OSXFrameworks.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "SkyMapWells.h"
#include "SkyScenes.h"
#include "Spaces.h"

// Pasted pictures: the clipboard picture into the selected well; with no
// well selected, the designer is told that nothing was pasted.
void PasteIntoWell()
{
    // The picture from PastePicture belongs to this function, so each later path either hands it
    // to ImportSkyMapImage or kills it here.
    PicHandle pasted = PastePicture();
    if (!pasted) return;
    // IsEditorWell is asked as well as wellSelected because ImportSkyMapImage stores into the
    // picture slot for any well that is not the alpha well.
    if (skyMapGlobals.wellSelected && IsEditorWell(skyMapGlobals.selectedWell)) {
        ImportSkyMapImage(pasted, skyMapGlobals.window, skyMapGlobals.selectedWell);
    } else {
        KillPicture(pasted);
        Beep();
        dlogPARAMS.parentWindow = skyMapGlobals.window;
        dlogPARAMS.useSheet = 1;
        AlertDialog("Nothing was pasted: select the picture or the alpha picture well to paste into first.",
                    "", "OK");
    }
}

// The Import button: an image file chosen in the file dialog goes into the
// selected picture or alpha well.
void ImportButton()
{
    SkyMapGlobals& g = skyMapGlobals;
    const bool imageWell = g.wellSelected && IsEditorWell(g.selectedWell);
    // With neither image well selected, the picture well becomes the target. alphaSelected is
    // zeroed before SelectPreviewWell, the order the key handling uses too. This comes before the
    // file dialog, so cancelling that dialog still leaves the picture well selected.
    if (!imageWell) {
        g.alphaSelected = 0;
        SelectPreviewWell(g.window);
    }
    FileClass file;
    if (!GetImageDialog(&desktopFOLD, &file)) return;
    PicHandle picture = nullptr;
    if (LoadPictFile_Quicktime(&picture, &file.ref) != noErr) {
        AlertDialog("Failed to read the image file.", "", "OK");
        return;
    }
    // The selection is tested again because SelectPreviewWell may have just changed it. The
    // picture is then either handed over or killed, so it has one owner at a time.
    if (picture && g.wellSelected && (g.selectedWell == g.pictWell || g.selectedWell == g.alphaWell))
        ImportSkyMapImage(picture, g.window, g.selectedWell);
    else if (picture)
        KillPicture(picture);
}

// Works in three stages: refuse or scale, store into the current time's slot, then bring the wells
// and JPEG controls in line with the new picture. The caller must not use or kill the handle
// afterwards: a refusal kills it and a success keeps it in editSkyMap. Besides the cases in the
// header, -666 also answers a null editSkyMap, a null previewPMAP when scaling is needed, and a
// failed MakePicture.
SInt16 ImportSkyMapImage(PicHandle picture, WindowRef window, ControlRef well)
{
    if (!picture || !*picture) return -666;
    if (!editSkyMap) {
        KillPicture(picture);
        return -666;
    }
    const Rect frame = QDGetPictureBounds(picture);
    const SInt16 width = SInt16(frame.right - frame.left), height = SInt16(frame.bottom - frame.top);
    // Both sides must reach the minimum: 200 x 200 passes, while 199 x 400 is refused.
    if (width < 200 || height < 200) {
        Beep();
        ParamText_(StrDoub(200, 0), StrDoub(200, 0), StrDoub(width, 0), StrDoub(height, 0));
        AlertDialog("This image is smaller than the minimum size of ^0 x ^1.", "(^2 x ^3)", "OK");
        KillPicture(picture);
        return -777;
    }
    // One side over its limit is enough to ask for scaling, so 500 x 481 asks and 640 x 480 goes
    // straight to storing.
    if (width > 640 || height > 480) {
        // Rect fields run top, left, bottom, right, so height comes before width in both
        // initialisers.
        Rect image{0, 0, height, width}, target{0, 0, 480, 640};
        dlogPARAMS.SetOKString("Scale");
        if (ScaleDimensionsDialog("The image you are importing needs to be scaled down to 640x480.", 0, "",
                                  &image, &target, window) != FourCC("ok  ") ||
            !previewPMAP) {
            KillPicture(picture);
            return -666;
        }
        // previewPMAP serves as the scratch surface here, so its earlier contents are overwritten.
        // The image rectangle, passed to the dialog by address, sets the size drawn.
        PlacePicHandle_Rect(picture, previewPMAP, image, nullptr, nullptr);
        KillPicture(picture);
        // Scaled to cover: the top-left 640 x 480 is kept.
        Rect cut = image;
        // An image rectangle of 853 x 480 gives a cut of 640 x 480; a side already within its
        // limit is left as it is.
        cut.right = std::min<SInt16>(cut.right, 640);
        cut.bottom = std::min<SInt16>(cut.bottom, 480);
        picture = MakePicture(previewPMAP, &cut);
        // The source picture is already killed at this point, so a failure has nothing left to
        // free.
        if (!picture) return -666;
    }

    const int t = skyMapGlobals.timeIndex;
    // Only the alpha well selects slot 1; any other value of well, null included, means the
    // picture slot.
    const UInt8 alpha = well == skyMapGlobals.alphaWell ? 1 : 0;
    PicHandle& image = alpha ? editSkyMap->alphaPict[t] : editSkyMap->pict[t];
    // The old picture goes before its slot is overwritten, since the slot holds the handle needed
    // to release it. image is a reference, so the assignment below writes straight into
    // editSkyMap.
    KillSkyPict(&image);
    image = picture;
    // bigWellPict holds the same handle as the slot, not a copy, so it must be repointed once the
    // old picture is gone. A drop can land on a well that is not selected; the big well is then
    // left alone.
    if (well && well == skyMapGlobals.selectedWell) {
        skyMapGlobals.bigWellPict = image;
        ShowBigWell();
    }
    // The preview is made first because the next line reads wellPreview for this time and slot.
    SkyMap_MakePreviewPict(char(t), alpha);
    SetControlPict(well, skyMapGlobals.wellPreview[t][alpha]);

    // Compression settings belonged to the replaced picture, so the new one starts unlocked,
    // uncompressed and at high quality, and the box and slider are set to match.
    skyMapGlobals.compressionLocked[t][alpha] = 0;
    editSkyMap->compression[t][alpha] = 0;
    editSkyMap->quality[t][alpha] = kSkyHighQuality;
    SetControlValue(skyMapGlobals.jpegBox, 0);
    if (skyMapGlobals.wellSelected) EnableControl(skyMapGlobals.jpegBox);
    SetControlValue(skyMapGlobals.slider, RealValueToSlider(kSkyHighQuality, skyMapGlobals.slider,
                                                            kSkyLowQuality, kSkyHighQuality));
    // The slider sets the JPEG quality, which has no use while the JPEG box is off.
    DisableControl(skyMapGlobals.slider);
    UpdateImageSizeText();
    return 0;
}

// ---- image files dropped on the wells --------------------------------------------------

DragHandlerGlobals gDragHandlerGlobals;
// These pointers stay null until InstallDragHandlers fills them. SkyMapDropHandler calls through
// the first two without a test, which holds because it is registered only after they are set.
DragTrackingHandlerUPP mainTrackingHandlerUPP = nullptr;
DragReceiveHandlerUPP mainReceiveHandlerUPP = nullptr;
DragSendDataUPP mainSendDataUPP = nullptr;

namespace {

// The kinds a drop admits, after the extension has had its say.
constexpr OSType kDropKinds[] = {FourCC("PDF "), FourCC("pdf "), FourCC("PICT"), FourCC("JPEG"),
                                 FourCC("TIFF"), FourCC("GIFf"), FourCC("PNGf"), FourCC("TPIC"),
                                 FourCC("BMPf"), FourCC("8BPS")};

// The dragged item's local file, when the drag holds exactly one.
bool DraggedFile(DragRef drag, std::string* path)
{
    return drag && drag->uris.size() == 1 && NQP_LocalFileOfURI(drag->uris[0], path);
}

// Accepts null so that the tracking handler can pass currentDropTarget without checking whether a
// well was highlighted.
void HighlightDropTarget(ControlRef control, Boolean on)
{
    if (!control) return;
    SetWellDropTarget(control, on);
    DrawOneControl(control);
}

// The platform's drag messages become the tracking and receive handlers'.
bool SkyMapDropHandler(NQPWindow* window, const NQPDrag& d, void*)
{
    // The drag record is rebuilt for each message and lives only for this call, so no handler may
    // keep its address. What must last between messages is kept in gDragHandlerGlobals and the
    // window's WindowDragData.
    OpaqueDragRef drag;
    drag.uris = d.uris;
    drag.mouse = Point{d.global.v, d.global.h};
    drag.fromOwnWindow = d.fromOwnWindow;
    WindowRef w = EngineWindow(window);
    switch (d.message) {
    case kNQPDragEnterWindow:
        // The enter message judges the dragged item once; a refusal ends here, before the window
        // is told of the drag.
        if (mainTrackingHandlerUPP(kDragTrackingEnterHandler, w, nullptr, &drag) != noErr) return false;
        mainTrackingHandlerUPP(kDragTrackingEnterWindow, w, nullptr, &drag);
        return gDragHandlerGlobals.acceptable && DragIsNotInSourceWindow(&drag);
    // Movement reuses the answer stored on entry, so the file is not examined again for each mouse
    // step.
    case kNQPDragInWindow:
        mainTrackingHandlerUPP(kDragTrackingInWindow, w, nullptr, &drag);
        return gDragHandlerGlobals.acceptable && DragIsNotInSourceWindow(&drag);
    case kNQPDragLeaveWindow:
        mainTrackingHandlerUPP(kDragTrackingLeaveWindow, w, nullptr, &drag);
        mainTrackingHandlerUPP(kDragTrackingLeaveHandler, w, nullptr, &drag);
        return true;
    case kNQPDragDrop: {
        // A drop sends no leave-window message, so MyReceiveHandler has to clear the highlight
        // itself.
        const OSErr err = mainReceiveHandlerUPP(w, nullptr, &drag);
        mainTrackingHandlerUPP(kDragTrackingLeaveHandler, w, nullptr, &drag);
        return err == noErr;
    }
    }
    return false;
}

} // namespace

// Judges the kind of file only and does not read the picture. A damaged image file can therefore
// pass here and be reported later by SendWindowSpaceSetter.
Boolean DragItemsAreAcceptable(DragRef drag)
{
    std::string path;
    if (!DraggedFile(drag, &path)) return false;
    const FSRef ref = FSRefOfPath(path.c_str());
    OSType kind = 0, creator = 0;
    if (!FSRefIsValid(&ref)) return false;
    LSGetApplicationTypeCreator(&ref, &kind, &creator);
    Str255 name, extension;
    if (FSRefGetName(&ref, name) != noErr) return false;
    GetFileNameExtension(name, extension);
    // A known extension overrides the kind found above; a zero result leaves that kind standing.
    if (const OSType byExtension = ImageTypeOfExtension(extension)) kind = byExtension;
    return std::find(std::begin(kDropKinds), std::end(kDropKinds), kind) != std::end(kDropKinds);
}

Boolean DragIsNotInSourceWindow(DragRef drag)
{
    return drag && !drag->fromOwnWindow;
}

Boolean MouseIsInContentRgn(DragRef drag, WindowRef window)
{
    if (!drag || !window) return false;
    const Point p = GlobalToWindow(window, drag->mouse);
    const Rect port = GetPortRect(window);
    // The right and bottom edges are outside: in a port from 0 to 640, h = 639 is in and h = 640
    // is out.
    return p.h >= port.left && p.h < port.right && p.v >= port.top && p.v < port.bottom;
}

// Keeps at most one well highlighted per window, remembered in currentDropTarget of the
// WindowDragData held as the window's reference value. Any other type stored there would be
// misread by the cast.
OSErr MyTrackingHandler(short message, WindowRef window, void*, DragRef drag)
{
    WindowDragData* data =
        window ? static_cast<WindowDragData*>(NQP_GetWindowRefCon(PlatformWindow(window))) : nullptr;
    switch (message) {
    case kDragTrackingEnterHandler:
        gDragHandlerGlobals.acceptable = DragItemsAreAcceptable(drag);
        gDragHandlerGlobals.state = -1;
        return gDragHandlerGlobals.acceptable ? OSErr(noErr) : OSErr(dragNotAcceptedErr);
    case kDragTrackingEnterWindow:
    case kDragTrackingInWindow:
    case kDragTrackingLeaveWindow: {
        // A drag that is not wanted is still answered with noErr, and no highlight is touched.
        if (!gDragHandlerGlobals.acceptable || !DragIsNotInSourceWindow(drag) || !data) return noErr;
        // Leaving the window counts as having no target, which sends it to the branch that clears
        // the highlight.
        ControlRef target = message == kDragTrackingLeaveWindow
                                ? nullptr
                                : CheckDropTargetControl(window, GlobalToWindow(window, drag->mouse));
        // Only a change of well redraws: a new well takes over the highlight, the same well does
        // nothing, and moving off a well clears it. The application is also brought to the front
        // only on such a change.
        if (target && target != data->currentDropTarget) {
            ProcessSerialNumber psn;
            if (GetProcessSerialNumber(APPL.creatorCode, &psn) == noErr) SetFrontProcess(&psn);
            HighlightDropTarget(data->currentDropTarget, 0);
            data->currentDropTarget = target;
            HighlightDropTarget(target, 1);
        } else if (!target && data->currentDropTarget) {
            HighlightDropTarget(data->currentDropTarget, 0);
            data->currentDropTarget = nullptr;
        }
        return noErr;
    }
    case kDragTrackingLeaveHandler:
        return noErr;
    default:
        return paramErr;
    }
}

OSErr MyReceiveHandler(WindowRef window, void*, DragRef drag)
{
    // The drop is judged afresh rather than by the answer stored on entry, so this handler does
    // not depend on earlier tracking messages.
    if (!DragItemsAreAcceptable(drag) || !MouseIsInContentRgn(drag, window) || !DragIsNotInSourceWindow(drag))
        return dragNotAcceptedErr;
    // The port is switched just for the hit test and restored before the first return that
    // follows, keeping push and pop paired.
    PushPort();
    SetPort_Window(window);
    ControlRef target = CheckDropTargetControl(window, GlobalToWindow(window, drag->mouse));
    PopPort();
    if (!target) return dragNotAcceptedErr;
    std::string path;
    if (!DraggedFile(drag, &path)) return dragNotAcceptedErr;
    const FSRef file = FSRefOfPath(path.c_str());
    // The highlight goes before the import because that may open a dialog over the window.
    // Clearing currentDropTarget lets the next drag over the same well count as a change and
    // highlight it again.
    HighlightDropTarget(target, 0);
    if (auto* data = static_cast<WindowDragData*>(NQP_GetWindowRefCon(PlatformWindow(window))))
        if (data->currentDropTarget == target) data->currentDropTarget = nullptr;
    // No result comes back from this call, so the drop answers noErr even when the picture is then
    // refused or its scaling declined.
    SendWindowSpaceSetter(window, drag, &file);
    const Rect whole = GetPortRect(window);
    InvalWindowRect(window, whole);
    return noErr;
}

// Finds the well again from the mouse position, then turns the file into a picture in two steps,
// each with its own message on failure. The well under the mouse, not the selected one, decides
// which slot is filled.
void SendWindowSpaceSetter(WindowRef window, DragRef drag, const FSRef* file)
{
    if (!window || !NQP_GetWindowRefCon(PlatformWindow(window))) return;
    ControlRef target = CheckDropTargetControl(window, GlobalToWindow(window, drag->mouse));
    if (!target) return;
    GraphicsImporter importer;
    if (const OSErr err = GetGraphicsImporterForFile(file, &importer); err != noErr) {
        // The name shown is what follows the last slash: "/a/sky.png" gives "sky.png". Without a
        // slash, npos + 1 wraps to 0 and the whole path is shown.
        AlertDialog(("The picture \"" + PathOfFSRef(file).substr(PathOfFSRef(file).find_last_of('/') + 1) +
                     "\" could not be imported: the editor could not read it as a picture.")
                        .c_str(),
                    PathOfFSRef(file).c_str(), "OK");
        return;
    }
    PicHandle picture = nullptr;
    if (const OSErr err = GraphicsImportGetAsPicture(&importer, &picture); err != noErr) {
        AlertDialog(("The picture \"" + PathOfFSRef(file).substr(PathOfFSRef(file).find_last_of('/') + 1) +
                     "\" could not be imported: the file is damaged or incomplete.")
                        .c_str(),
                    PathOfFSRef(file).c_str(), "OK");
        return;
    }
    // Ownership passes on here, and the result can be ignored because ImportSkyMapImage itself
    // tells the user of a picture that is too small.
    ImportSkyMapImage(picture, window, target);
}

OSErr MySendDataProc(FlavorType, void*, ItemReference, DragRef)
{
    return noErr;
}

OSErr InstallDragHandlers(WindowRef window)
{
    if (!window) return paramErr;
    // The handler pointers are set before the window's drop handler is registered, since a drag
    // message may call through them. They are shared by all windows, so RemoveDragHandlers
    // detaches its window and leaves them set.
    mainTrackingHandlerUPP = MyTrackingHandler;
    mainReceiveHandlerUPP = MyReceiveHandler;
    mainSendDataUPP = MySendDataProc;
    NQP_SetWindowDropHandler(PlatformWindow(window), SkyMapDropHandler, nullptr);
    return noErr;
}

void RemoveDragHandlers(WindowRef window)
{
    if (window) NQP_SetWindowDropHandler(PlatformWindow(window), nullptr, nullptr);
}

// ---- dragging a file out of a drop space -----------------------------------------------
// Nothing in the editor starts such a drag.

RgnHandle GetDragRegion(WindowRef window, SInt16 space)
{
    Rect r;
    if (GetSpaceRect(window, space, &r) != noErr) return nullptr;
    // Subtracting a rectangle one pixel smaller on each side leaves a frame one pixel thick: a 10
    // x 10 space less its 8 x 8 inside gives 36 pixels. The caller owns the returned region and
    // must dispose of it.
    RgnHandle outline = NewRgn(), inner = NewRgn(), frame = NewRgn();
    RectRgn(outline, &r);
    Rect in{SInt16(r.top + 1), SInt16(r.left + 1), SInt16(r.bottom - 1), SInt16(r.right - 1)};
    RectRgn(inner, &in);
    XorRgn(outline, inner, frame);
    DisposeRgn(outline);
    DisposeRgn(inner);
    return frame;
}

OSErr GetDragDummyFile(WindowRef window, SInt16 space, FSRef* dummy)
{
    FSRef file;
    if (const OSErr err = GetSpaceSpec(window, space, &file); err != noErr) return err;
    Str255 name;
    if (const OSErr err = FSRefGetName(&file, name); err != noErr) return err;
    std::string path;
    // The name is a Pascal string: its length is in name[0] and its characters start at name + 1.
    if (tempFOLD.empty() || !JoinPathName(tempFOLD, name + 1, name[0], &path)) return bdNamErr;
    // Opening with "wb" creates the file or empties one of the same name already in the folder.
    // This happens even when dummy is null.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return ioErr;
    std::fclose(f);
    if (dummy) *dummy = FSRefOfPath(path.c_str());
    return noErr;
}

OSErr AddPromiseHFSFlavor(DragRef drag, WindowRef window, SInt16 space)
{
    if (!drag) return paramErr;
    FSRef file;
    // The file is found before the drag is touched, so a failure leaves its list of URIs as it
    // was.
    if (const OSErr err = GetSpaceSpec(window, space, &file); err != noErr) return err;
    // A drag here carries the file itself, as its URI.
    drag->uris.push_back(NQP_URIOfLocalFile(PathOfFSRef(&file)));
    return noErr;
}

OSErr DoWindowContentDrag(WindowRef window, SInt16 space)
{
    OpaqueDragRef drag;
    if (const OSErr err = AddPromiseHFSFlavor(&drag, window, space); err != noErr) return err;
    std::vector<std::string> paths;
    // The platform call takes paths, so each URI is turned back into one; a URI that names no
    // local file is left out.
    for (const std::string& uri : drag.uris) {
        std::string path;
        if (NQP_LocalFileOfURI(uri, &path)) paths.push_back(path);
    }
    // Any false answer from the platform is reported as a cancelled drag.
    return NQP_StartFileDrag(PlatformWindow(window), paths) ? OSErr(noErr) : OSErr(userCanceledErr);
}

// The descriptor is never written, so a caller must check the result before using it.
OSErr CreateAETarget(OSType, AEDesc*)
{
    // There is no file manager process to address here.
    return procNotFound;
}
