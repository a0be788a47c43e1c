// The sky-map editor's wells and what they show: the state of the window,
// the picture, alpha and colour wells chosen, the big well's picture at its
// size, the JPEG preview and its size, and the sky colour shown.
#include "SkyMapWells.h"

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
#include "SkyScenes.h"
#include "Spaces.h"

// Takes the high byte of each 16-bit channel, so red 0xFFFF, green 0x8080 and blue 0 give
// "#FF8000". The low bytes are dropped, and two colours that differ only there read the same.
std::string SkyColorText(const RGBColor& c)
{
    // Exactly enough: the "#", six hex digits and the closing null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red >> 8, c.green >> 8, c.blue >> 8);
    return text;
}

// ---- the image wells' focus ring ---------------------------------------------------------

EventHandlerProcPtr imageWellHandlerUPP = ImageWellFocusHandler;

// Answers eventNotHandledErr on every path, hit or draw, so the control's own handling still
// follows. The data pointer is the shared focus variable itself, which a hit on one well rewrites
// for the others of the group.
OSStatus ImageWellFocusHandler(NQPTarget*, const NQPEvent* event, void* focusedWell)
{
    auto* focus = static_cast<ControlRef*>(focusedWell);
    NQPControl* control = NQP_EventControl(event);
    if (!focus || !control) return eventNotHandledErr;
    NQPWindow* window = NQP_ControlWindow(control);
    if (event->kind == kNQPControlDraw) {
        if (EngineControl(control) == *focus) {
            NQPRect r = NQP_ControlBounds(control);
            r = NQPRect{SInt16(r.top + 4), SInt16(r.left + 4), SInt16(r.bottom - 4), SInt16(r.right - 4)};
            NQP_DrawFocusRing(window, r);
        }
    } else if (event->kind == kNQPControlHit) {
        ControlRef previous = *focus;
        if (previous && previous != EngineControl(control)) DrawOneControl(previous);
        NQP_ClearKeyboardFocus(window);
        *focus = EngineControl(control);
        DrawOneControl(*focus);
    }
    return eventNotHandledErr;
}

SkyMapGlobals skyMapGlobals;
SkyMap* editSkyMap = nullptr;
PicHandle scalePict = nullptr;

namespace {

// The last compressed image's JPEG byte count, shown in 'nsiz'.
size_t compressedBYTES = 0;

// The size a picture would take as a PNG file.
size_t PNGSizeOf(PicHandle pict)
{
    if (!pict || !*pict) return 0;
    const Picture& p = **pict;
    // Four bytes a pixel. The loop reads p.pixels as one run of width * height values, with no
    // padding between rows.
    std::vector<UInt8> rgba(size_t(p.width) * size_t(p.height) * 4);
    for (size_t i = 0; i < size_t(p.width) * size_t(p.height); ++i) {
        // A pixel is 0x00RRGGBB: 0x00123456 becomes the bytes 12 34 56 FF. Alpha is written as
        // opaque whatever the top byte holds.
        const UInt32 x = p.pixels[i];
        rgba[i * 4] = UInt8(x >> 16);
        rgba[i * 4 + 1] = UInt8(x >> 8);
        rgba[i * 4 + 2] = UInt8(x);
        rgba[i * 4 + 3] = 255;
    }
    std::vector<UInt8> bytes;
    // The file is built in memory only to be measured; an encoding that fails counts as 0 bytes.
    return SavePNGBytes(&bytes, rgba.data(), p.width, p.height, 0, nullptr, 0) ? bytes.size() : 0;
}

// A picture of a well's preview or a swatch: `w` x `h` 32-bit pixels.
PicHandle PictureOfPixels(const std::vector<UInt32>& pixels, SInt16 w, SInt16 h)
{
    // Returns null when the pix map cannot be made. The caller owns the picture returned, and here
    // each one goes into a slot that KillSkyPict later empties.
    PixMapHandle pm = nullptr;
    const Rect r{0, 0, h, w};
    if (CreatePixMap2(32, &pm, r, 0, 0, 0) != noErr || !pm) return nullptr;
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    // Rows are copied one at a time because a pix map's row may be longer than w * 4 bytes, while
    // `pixels` is packed tight.
    const SInt32 row = GetPixRowBytes(pm);
    for (SInt16 y = 0; y < h; ++y)
        std::memcpy(base + y * row, pixels.data() + size_t(y) * size_t(w), size_t(w) * 4);
    PicHandle pict = MakePicture(pm, &r);
    DestroyPixMap(&pm);
    return pict;
}

} // namespace

// An empty slot is left as it is, so the same slot may be cleared twice. The slot's address itself
// must not be null.
void KillSkyPict(PicHandle* pict)
{
    if (*pict) KillPicture(*pict);
    *pict = nullptr;
}

// Gives the slot itself, not a copy of the handle, so a caller can dispose of the image and leave
// null behind. Call it only while editSkyMap is set; timeIndex must be 0 to 3, which
// UpdatePictureControls sees to by clamping.
PicHandle& CurrentSkyImage()
{
    SkyMap& sky = *editSkyMap;
    const int t = skyMapGlobals.timeIndex;
    return skyMapGlobals.alphaSelected ? sky.alphaPict[t] : sky.pict[t];
}

// One index pair serves both tables of flags, the map's own compression and the window's
// compressionLocked: the time first, then 0 for the picture or 1 for the alpha.
UInt8& CurrentSkyFlag(UInt8 (&flags)[4][2])
{
    return flags[skyMapGlobals.timeIndex][skyMapGlobals.alphaSelected ? 1 : 0];
}

SInt16& CurrentSkyQuality()
{
    return editSkyMap->quality[skyMapGlobals.timeIndex][skyMapGlobals.alphaSelected ? 1 : 0];
}

// The inset of 4 matches the one ImageWellFocusHandler_Hilite uses for the ring, so the two share
// an edge.
Rect SkyWellInside(ControlRef control)
{
    Rect r = GetControlBounds(control);
    InsetRect(&r, 4, 4);
    return r;
}

// `inside` is a throwaway copy, since SetControlPictScaled overwrites the rectangle it is given.
// With bigWellPict null the well is emptied.
void ShowBigWell()
{
    Rect inside = SkyWellInside(skyMapGlobals.bigWell);
    SetControlPictScaled(skyMapGlobals.window, skyMapGlobals.bigWell, skyMapGlobals.bigWellPict, &inside);
}

// The null test comes first so that a missing control never equals a well field that is itself
// still null.
bool IsEditorWell(ControlRef c)
{
    return c && (c == skyMapGlobals.pictWell || c == skyMapGlobals.alphaWell);
}

// `item` counts from 1 as the pop-up does, so item 3 shows time index 2. The wells are brought up
// to date here directly, without waiting for a hit on the pop-up.
void ClickSkyTime(SInt16 item)
{
    SetControlValue(skyMapGlobals.timePopup, item);
    UpdatePictureControls(skyMapGlobals.window);
}

void RemoveCurrentSkyImage()
{
    // A reference to the map's slot, so the kill below also clears it in the map being edited.
    PicHandle& image = CurrentSkyImage();
    KillSkyPict(&image);
    KillSkyPict(&skyMapGlobals.wellPreview[skyMapGlobals.timeIndex][skyMapGlobals.alphaSelected ? 1 : 0]);
    // The lock must go before SelectPreviewWell runs at the end: it reads the flag and would
    // disable the JPEG box again for an image that is no longer there.
    CurrentSkyFlag(skyMapGlobals.compressionLocked) = 0;
    CurrentSkyFlag(editSkyMap->compression) = 0;
    CurrentSkyQuality() = kSkyHighQuality;
    SetControlPict(skyMapGlobals.alphaSelected ? skyMapGlobals.alphaWell : skyMapGlobals.pictWell, nullptr);
    SetControlValue(skyMapGlobals.jpegBox, 0);
    EnableControl(skyMapGlobals.jpegBox);
    SetControlValue(skyMapGlobals.slider, RealValueToSlider(kSkyHighQuality, skyMapGlobals.slider,
                                                            kSkyLowQuality, kSkyHighQuality));
    DisableControl(skyMapGlobals.slider);
    // Also moves bigWellPict off the image just disposed of, which it may still point to until
    // this call.
    SelectPreviewWell(skyMapGlobals.window);
}

// The colour well is named by what it holds.
void NameColorWell()
{
    const std::string name = "Sky Color, " + SkyColorText(editSkyMap->skyColor[skyMapGlobals.timeIndex]);
    NQP_SetControlAccessibleName(PlatformControl(skyMapGlobals.colorWell), name.c_str());
}

// The current time's sky colour becomes `c`: its swatch in the colour well,
// and the well's name tells a reader the colour.
void ShowSkyColor(const RGBColor& c)
{
    editSkyMap->skyColor[skyMapGlobals.timeIndex] = c;
    RGBColor shown = c;
    // This disposes of the old swatch while the well still shows it, so the new one must be handed
    // to the control straight after.
    MakeColorPict(&skyMapGlobals.swatch[skyMapGlobals.timeIndex], &shown);
    SetControlPict(skyMapGlobals.colorWell, skyMapGlobals.swatch[skyMapGlobals.timeIndex]);
    NameColorWell();
}

// The sky colour of the current time: the big well's drawn pixel under the mouse.
void PickSkyColor(NQPPoint local)
{
    if (!scalePict || !*scalePict) return;
    // The scaled picture is taken to start at the well's inner top-left corner. A click to the
    // right of it or below it, where a smaller picture leaves room, changes nothing.
    const Rect inside = SkyWellInside(skyMapGlobals.bigWell);
    const Picture& p = **scalePict;
    const int h = local.h - inside.left, v = local.v - inside.top;
    if (h < 0 || v < 0 || h >= p.width || v >= p.height) return;
    const UInt32 x = p.pixels[size_t(v) * size_t(p.width) + size_t(h)];
    // Multiplying by 257 repeats the byte in both halves of a 16-bit channel: 0x80 becomes 0x8080
    // and 0xFF becomes 0xFFFF. The colour is the one on screen, already reduced to 5 bits a
    // channel, and may differ a little from the image's own.
    RGBColor c{UInt16(((x >> 16) & 0xFF) * 257), UInt16(((x >> 8) & 0xFF) * 257), UInt16((x & 0xFF) * 257)};
    ShowSkyColor(c);
}

// Serves both the box and the slider. The flag is stored first because UpdateImageSizeText reads
// it to choose between the JPEG and PNG size, and the size comes last because SetCompressedPict is
// what measures the JPEG.
void SkyJpegHit()
{
    if (!skyMapGlobals.bigWellPict && !CurrentSkyImage()) return;
    const UInt8 on = GetControlValue(skyMapGlobals.jpegBox) ? 1 : 0;
    CurrentSkyFlag(editSkyMap->compression) = on;
    if (on) {
        EnableControl(skyMapGlobals.slider);
        SetCompressedPict();
    } else {
        DisableControl(skyMapGlobals.slider);
        // Back to the stored image itself, which the JPEG preview never altered.
        skyMapGlobals.bigWellPict = CurrentSkyImage();
    }
    ShowBigWell();
    UpdateImageSizeText();
}

// The data points at skyMapGlobals.selectedWell, so the ring follows the selection without the
// handler being installed again. A draw is answered with noErr whether or not this well is the
// selected one.
OSStatus ImageWellFocusHandler_Hilite(NQPTarget*, const NQPEvent* event, void* selectedWell)
{
    if (!event || event->eventClass != kNQPClassControl || event->kind != kNQPControlDraw)
        return eventNotHandledErr;
    auto* selected = static_cast<ControlRef*>(selectedWell);
    NQPControl* control = NQP_EventControl(event);
    if (selected && control && EngineControl(control) == *selected) {
        NQPRect r = NQP_ControlBounds(control);
        r = NQPRect{SInt16(r.top + 4), SInt16(r.left + 4), SInt16(r.bottom - 4), SInt16(r.right - 4)};
        NQP_DrawFocusRing(NQP_ControlWindow(control), r);
    }
    return noErr;
}

// Runs at opening and again at closing. timeIndex, alphaSelected and compressionLocked keep their
// values: EditSkyMapDialog refills the locks, and UpdatePictureControls takes the time from the
// pop-up.
void SkyMapGlobals::Init()
{
    selectedWell = nullptr;
    wellSelected = 0;
    for (int t = 0; t < 4; ++t) {
        KillSkyPict(&wellPreview[t][0]);
        KillSkyPict(&wellPreview[t][1]);
        KillSkyPict(&swatch[t]);
    }
}

// Follows the time pop-up. The previews and swatches for the time must already be made, as they
// are only handed to the wells here. The selection ends on an image well, even if the colour well
// was chosen before.
void UpdatePictureControls(WindowRef window)
{
    DeselectPreviewWell(window, 1);
    // The pop-up counts from 1 and the arrays from 0: item 4 gives index 3, and a value out of
    // range is held to the nearest end.
    skyMapGlobals.timeIndex = SInt8(std::clamp<int>(GetControlValue(skyMapGlobals.timePopup) - 1, 0, 3));
    const int t = skyMapGlobals.timeIndex;
    skyMapGlobals.bigWellPict = editSkyMap->pict[t];
    ShowBigWell();
    SetControlPict(skyMapGlobals.pictWell, skyMapGlobals.wellPreview[t][0]);
    SetControlPict(skyMapGlobals.alphaWell, skyMapGlobals.wellPreview[t][1]);
    SetControlPict(skyMapGlobals.colorWell, skyMapGlobals.swatch[t]);
    NameColorWell();
    // Last, since it sets bigWellPict again: the alpha or the JPEG preview may replace the plain
    // picture shown above.
    SelectPreviewWell(window);
}

// Makes the picture or alpha well, as alphaSelected says, the selected one, and brings the JPEG
// box, slider, big well and size text into line with its image. Callers set alphaSelected and
// timeIndex first.
void SelectPreviewWell(WindowRef window)
{
    DeselectPreviewWell(window, 0);
    ClearKeyboardFocus(window);
    // Set before the redraw, because the draw handler compares the well with this field to decide
    // on the ring.
    skyMapGlobals.selectedWell =
        skyMapGlobals.alphaSelected ? skyMapGlobals.alphaWell : skyMapGlobals.pictWell;
    DrawOneControl(skyMapGlobals.selectedWell);
    // Must be set before UpdateImageSizeText below, which shows "n/a" while no image well is
    // selected.
    skyMapGlobals.wellSelected = 1;
    EnableControl(skyMapGlobals.jpegBox);
    SetControlValue(skyMapGlobals.jpegBox, CurrentSkyFlag(editSkyMap->compression));
    if (GetControlValue(skyMapGlobals.jpegBox))
        EnableControl(skyMapGlobals.slider);
    else
        DisableControl(skyMapGlobals.slider);
    SetControlValue(skyMapGlobals.slider, RealValueToSlider(CurrentSkyQuality(), skyMapGlobals.slider,
                                                            kSkyLowQuality, kSkyHighQuality));
    skyMapGlobals.bigWellPict = CurrentSkyImage();
    if (CurrentSkyFlag(editSkyMap->compression) && CurrentSkyImage()) SetCompressedPict();
    ShowBigWell();
    UpdateImageSizeText();
    // After everything else, because the lines above enable the box and perhaps the slider. A
    // locked image still shows its box checked, but neither control can be changed.
    if (CurrentSkyFlag(skyMapGlobals.compressionLocked)) {
        DisableControl(skyMapGlobals.jpegBox);
        DisableControl(skyMapGlobals.slider);
    }
}

// Does nothing when no well is selected, not even to the JPEG controls. SelectPreviewWell passes 0
// because it sets those controls itself.
void DeselectPreviewWell(WindowRef, UInt8 disableJpeg)
{
    if (!skyMapGlobals.selectedWell) return;
    ControlRef was = skyMapGlobals.selectedWell;
    // Cleared before the redraw, or the draw handler would put the ring back on the well being
    // left.
    skyMapGlobals.selectedWell = nullptr;
    DrawOneControl(was);
    if (disableJpeg) {
        DisableControl(skyMapGlobals.jpegBox);
        DisableControl(skyMapGlobals.slider);
    }
    skyMapGlobals.wellSelected = 0;
}

// wellSelected stays 0, since a colour has no image to measure or compress. While this well is
// selected, a click in the big well picks the sky colour.
void SelectColorWell(WindowRef window)
{
    DeselectPreviewWell(window, 1);
    ClearKeyboardFocus(window);
    skyMapGlobals.selectedWell = skyMapGlobals.colorWell;
    DrawOneControl(skyMapGlobals.colorWell);
}

// Samples the nearest pixel at a ninth of the size: 640 x 480 gives 71 x 53. A missing image
// leaves the old preview in its slot. The well does not show the new preview until it is given to
// the control.
void SkyMap_MakePreviewPict(char time, UInt8 alpha)
{
    PicHandle image = alpha ? editSkyMap->alphaPict[int(time)] : editSkyMap->pict[int(time)];
    if (!image || !*image) return;
    const Picture& p = **image;
    // At least one pixel each way, so an image under 9 pixels wide or high still has a preview.
    const SInt16 w = SInt16(std::max<SInt32>(1, p.width / 9)), h = SInt16(std::max<SInt32>(1, p.height / 9));
    std::vector<UInt32> pixels(size_t(w) * size_t(h));
    for (SInt16 y = 0; y < h; ++y)
        for (SInt16 x = 0; x < w; ++x)
            pixels[size_t(y) * size_t(w) + size_t(x)] =
                p.pixels[size_t(y * p.height / h) * size_t(p.width) + size_t(x * p.width / w)];
    PicHandle& preview = skyMapGlobals.wellPreview[int(time)][alpha ? 1 : 0];
    KillSkyPict(&preview);
    preview = PictureOfPixels(pixels, w, h);
}

void SetControlPictScaled(WindowRef, ControlRef control, PicHandle picture, Rect* rect)
{
    if (!control) return;
    if (!picture || !*picture || !rect) {
        SetControlPict(control, nullptr);
        return;
    }
    const Picture& p = **picture;
    if (p.width <= 0 || p.height <= 0) return;
    // The smallest of the three ratios wins: 640 x 480 in 400 x 300 gives 0.625 and fills it,
    // while 100 x 100 in the same room stays at 1.0.
    const double scale = std::min(
        {1.0, double(rect->right - rect->left) / p.width, double(rect->bottom - rect->top) / p.height});
    const SInt16 w = SInt16(std::max(1.0, p.width * scale)), h = SInt16(std::max(1.0, p.height * scale));
    std::vector<UInt32> pixels(size_t(w) * size_t(h));
    for (SInt16 y = 0; y < h; ++y)
        for (SInt16 x = 0; x < w; ++x)
            pixels[size_t(y) * size_t(w) + size_t(x)] =
                p.pixels[size_t(SInt32(y / scale)) * size_t(p.width) + size_t(SInt32(x / scale))];
    *rect = Rect{0, 0, h, w};
    // What the window shows is 16 bits a pixel.
    for (UInt32& x : pixels)
        x = ((x >> 19 & 31) * 255 / 31) << 16 | ((x >> 11 & 31) * 255 / 31) << 8 | ((x >> 3 & 31) * 255 / 31);
    // The new pixels are ready by now, each channel cut to 5 bits and spread back over 0 to 255,
    // so 128 shows as 131. The control is given the new picture right after the old one goes.
    KillSkyPict(&scalePict);
    scalePict = PictureOfPixels(pixels, w, h);
    SetControlPict(control, scalePict);
}

// Paints a 16 x 16 square from the high bytes of the colour, and disposes of whatever the slot
// held.
void MakeColorPict(PicHandle* swatch, RGBColor* colour)
{
    if (!swatch || !colour) return;
    const UInt32 x = UInt32(colour->red >> 8) << 16 | UInt32(colour->green >> 8) << 8 | (colour->blue >> 8);
    KillSkyPict(swatch);
    *swatch = PictureOfPixels(std::vector<UInt32>(16 * 16, x), 16, 16);
}

void UpdateImageSizeText()
{
    std::string text = "n/a";
    if (skyMapGlobals.bigWellPict && skyMapGlobals.wellSelected) {
        // With compression on, the count is the one SetCompressedPict left, so that must have run
        // for this image first. Otherwise the whole picture is encoded as PNG just to learn its
        // size.
        const size_t bytes =
            CurrentSkyFlag(editSkyMap->compression) ? compressedBYTES : PNGSizeOf(skyMapGlobals.bigWellPict);
        // Whole units of 1024, rounded down: 2047 bytes read "1k" and 900 read "0k".
        text = std::to_string(bytes / 1024) + "k";
    }
    Str255 p;
    CopyCString255(text.c_str(), p);
    SetControlText(skyMapGlobals.newSizeText, p);
}

// Leaves bigWellPict as it was when there is no current image. If encoding or decoding fails it
// alerts and leaves bigWellPict null, which empties the well and makes the size "n/a". Callers
// redraw the well and the size themselves.
void SetCompressedPict()
{
    PicHandle image = CurrentSkyImage();
    if (!image || !*image) return;
    const Picture& p = **image;
    // Maps the stored range 640 to 1024 onto JPEG qualities 50 to 100: 832 gives 50 + 192 * 50 /
    // 384 = 75.
    const int quality = 50 + (CurrentSkyQuality() - kSkyLowQuality) * 50 / (kSkyHighQuality - kSkyLowQuality);
    std::vector<UInt8> bytes;
    std::vector<UInt32> decoded;
    int w = 0, h = 0;
    KillSkyPict(&skyMapGlobals.compressedPict);
    compressedBYTES = 0;
    if (!NQP_EncodeJPEG(p.pixels, p.width, p.height, p.width * 4, quality, &bytes) ||
        !NQP_DecodeJPEG(bytes.data(), bytes.size(), &decoded, &w, &h)) {
        AlertDialog(long(-1), 0, "OK");
    } else {
        compressedBYTES = bytes.size();
        skyMapGlobals.compressedPict = PictureOfPixels(decoded, SInt16(w), SInt16(h));
    }
    skyMapGlobals.bigWellPict = skyMapGlobals.compressedPict;
}
