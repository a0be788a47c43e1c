// The sky-map editor by keys: Tab's round of its controls and wells, the
// keys of the wells (copy, paste, remove, the JPEG box, the picture or
// alpha well), and the sky colour typed.
#include "SkyMapKeys.h"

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
#include "SkyMapImport.h"
#include "SkyMapWells.h"
#include "SkyScenes.h"
#include "Spaces.h"

bool ReadSkyColor(const std::string& typed, RGBColor* colour)
{
    const size_t first = typed.find_first_not_of(" \t"), last = typed.find_last_not_of(" \t");
    if (first == std::string::npos) return false;
    const std::string t = typed.substr(first, last - first + 1);
    auto hex = [](char ch) {
        return ch >= '0' && ch <= '9'   ? ch - '0'
               : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
               : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                        : -1;
    };
    int parts[3] = {};
    if (t[0] == '#') {
        if (t.size() != 7) return false;
        for (int k = 0; k < 3; ++k) {
            const int high = hex(t[size_t(1 + 2 * k)]), low = hex(t[size_t(2 + 2 * k)]);
            if (high < 0 || low < 0) return false;
            parts[k] = high * 16 + low;
        }
    } else {
        // Three whole numbers from 0 to 255, parted by commas, spaces or both.
        size_t at = 0;
        for (int k = 0; k < 3; ++k) {
            const size_t end = at;
            int commas = 0;
            while (at < t.size() && (t[at] == ' ' || t[at] == '\t' || t[at] == ','))
                commas += t[at++] == ',';
            if (k > 0 ? at == end || commas > 1 : commas > 0) return false;
            const size_t start = at;
            int value = 0;
            while (at < t.size() && t[at] >= '0' && t[at] <= '9' && value <= 255)
                value = value * 10 + (t[at++] - '0');
            if (at == start || value > 255 || at - start > 3) return false;
            parts[k] = value;
        }
        if (at != t.size()) return false;
    }
    *colour = RGBColor{UInt16(parts[0] * 257), UInt16(parts[1] * 257), UInt16(parts[2] * 257)};
    return true;
}

namespace {

// The sky colour of the current time as typed: "#RRGGBB" or "R, G, B".
// What cannot be read is said, and comes back to be mended.
void TypeSkyColor()
{
    std::string typed = SkyColorText(editSkyMap->skyColor[skyMapGlobals.timeIndex]);
    // The time as its pop-up names it.
    const std::string prompt =
        "The sky's color at " +
        NQP_ControlItem(PlatformControl(skyMapGlobals.timePopup), skyMapGlobals.timeIndex + 1) +
        ", as #RRGGBB or as red, green, blue from 0 to 255:";
    for (;;) {
        if (InputDialog(prompt.c_str(), &typed) != FourCC("ok  ")) return;
        RGBColor c{};
        if (ReadSkyColor(typed, &c)) {
            ShowSkyColor(c);
            return;
        }
        AlertDialog(
            "That is not a color.",
            "Type it as #RRGGBB (such as #6090E0) or as three numbers from 0 to 255 (such as 96, 144, 224).",
            "OK");
    }
}

// Copy: the selected well's picture, as the platform's clipboard takes a
// picture; without one, the designer is told that nothing was copied.
void CopySelectedPicture()
{
    PicHandle picture =
        skyMapGlobals.wellSelected && IsEditorWell(skyMapGlobals.selectedWell) ? CurrentSkyImage() : nullptr;
    if (!picture || !*picture || !(*picture)->pixels || (*picture)->width <= 0 || (*picture)->height <= 0) {
        Beep();
        dlogPARAMS.parentWindow = skyMapGlobals.window;
        dlogPARAMS.useSheet = 1;
        AlertDialog("Nothing was copied: select a picture or an alpha picture first.", "", "OK");
        return;
    }
    CopyPicture(picture);
}

// The well Tab last stopped at: the wells take no keyboard focus of their own.
ControlRef tabWell = nullptr;

// A stop of Tab: a control, and for the JPEG box and its slider the well
// (0 the picture, 1 the alpha) whose picture they act on.
struct TabStop
{
    ControlRef control;
    int alpha;
};

// Tab and Shift+Tab go round every control of the window, the wells too.
// Each of the picture and alpha wells is followed by the JPEG box and the
// slider acting on its picture, the well staying chosen, and Import imports
// into the well chosen; Tab into any other control lets the well go (the
// box and slider disabled), as a click there does.
void TabRound(bool back)
{
    SkyMapGlobals& g = skyMapGlobals;
    const TabStop ring[] = {{g.fadeBox, -1},
                            {g.timePopup, -1},
                            {g.pictWell, 0},
                            {g.jpegBox, 0},
                            {g.slider, 0},
                            {g.alphaWell, 1},
                            {g.jpegBox, 1},
                            {g.slider, 1},
                            {g.importButton, -1},
                            {g.colorWell, -1},
                            {g.scrollH, -1},
                            {g.scrollV, -1},
                            {g.driftH, -1},
                            {g.driftV, -1},
                            {GetControlByCommand(g.window, FourCC("not!")), -1},
                            {GetControlByCommand(g.window, FourCC("ok  ")), -1}};
    const int n = int(std::size(ring));
    const bool imageWell = g.wellSelected && IsEditorWell(g.selectedWell);
    NQPControl* focused = NQP_KeyboardFocus(PlatformWindow(g.window));
    TabStop current{focused ? EngineControl(focused) : nullptr, -1};
    if (current.control == g.jpegBox || current.control == g.slider)
        current.alpha = g.alphaSelected;
    else if (!focused && tabWell == g.colorWell && g.selectedWell == g.colorWell)
        current.control = g.colorWell;
    else if (!focused && tabWell && imageWell)
        current = {g.selectedWell, g.alphaSelected};
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (ring[i].control == current.control && (ring[i].alpha < 0 || ring[i].alpha == current.alpha))
            at = i;
    for (int step = 1; step <= n; ++step) {
        const int i = at < 0 ? (back ? n - step : step - 1) : ((at + (back ? -step : step)) % n + n) % n;
        const ControlRef c = ring[i].control;
        if (!c || !NQP_IsControlShown(PlatformControl(c))) continue;
        if (c == g.colorWell) {
            SelectColorWell(g.window);
            tabWell = c;
            return;
        }
        if (ring[i].alpha >= 0) {
            // A well and the box and slider after it: that well chosen.
            if (!g.wellSelected || g.alphaSelected != ring[i].alpha) {
                g.alphaSelected = UInt8(ring[i].alpha);
                SelectPreviewWell(g.window);
            }
            if (c == g.pictWell || c == g.alphaWell) {
                ClearKeyboardFocus(g.window);
                tabWell = c;
                return;
            }
        } else if (c != g.importButton) {
            DeselectPreviewWell(g.window, 1);
        }
        if (!NQP_IsControlActive(PlatformControl(c))) continue;
        tabWell = nullptr;
        SetKeyboardFocus(g.window, c);
        // A field's text is selected whole, as the dialogs' own Tab does.
        if (NQP_ControlKind(PlatformControl(c)) == kNQPEditText)
            NQP_SelectControlText(PlatformControl(c), 0, 32767);
        return;
    }
}

} // namespace

void StartSkyMapTabRound()
{
    tabWell = nullptr;
}

OSStatus SkyMapKey(const NQPEvent* e)
{
    const unsigned char ch = UInt8(e->message & 0xFF);
    const bool command = e->modifiers & kNQPCmdKey;
    const bool bare = !(e->modifiers & (kNQPCmdKey | kNQPShiftKey | kNQPOptionKey | kNQPControlKey));
    if ((command && (ch == 'c' || ch == 'C')) || (bare && e->keyCode == 99)) {
        CopySelectedPicture();
        return noErr;
    }
    if ((command && (ch == 'v' || ch == 'V')) || (bare && e->keyCode == 118)) {
        PasteIntoWell();
        return noErr;
    }
    if (command) return eventNotHandledErr;
    switch (ch) {
    case 27:
        // Escape is Cancel.
        PostControlClickEvent(GetControlByCommand(skyMapGlobals.window, FourCC("not!")), 1);
        return noErr;
    case 3:
    case 13:
        // Return and Enter are OK, the window's default button.
        PostControlClickEvent(GetControlByCommand(skyMapGlobals.window, FourCC("ok  ")), 1);
        return noErr;
    case 8:
        if (skyMapGlobals.wellSelected) RemoveCurrentSkyImage();
        break;
    case 9:
        SetCCursor(nullptr);
        TabRound(e->modifiers & kNQPShiftKey);
        return noErr;
    case ' ':
        // Space on the chosen colour well: the sky colour typed.
        if (skyMapGlobals.selectedWell == skyMapGlobals.colorWell &&
            !NQP_KeyboardFocus(PlatformWindow(skyMapGlobals.window))) {
            TypeSkyColor();
            return noErr;
        }
        break;
    case 'p':
        skyMapGlobals.alphaSelected = skyMapGlobals.wellSelected ? UInt8(!skyMapGlobals.alphaSelected) : 0;
        SelectPreviewWell(skyMapGlobals.window);
        break;
    case 'j':
        PostControlClickEvent(skyMapGlobals.jpegBox, GetControlValue(skyMapGlobals.jpegBox) ? 0 : 1);
        break;
    default:
        break;
    }
    return eventNotHandledErr;
}
