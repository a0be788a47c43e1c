// The audio settings dialog. Every change takes effect at once in audioPREFS
// so it can be heard; Cancel puts back the copy taken on opening.
#include "NQ_AudioDialog.h"

#include "NQ_Audio.h"
#include "NQ_AudioPreferences.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

#include <filesystem>
#include <string>

// Shared by the dialog and its handlers, which find the other controls here. It is filled while
// AudioPrefsDialog runs and cleared when the window goes, so only one such dialog can be open at a
// time.
AudioDialogVars audioVars;

// Both percent fields take 0..100.
static NumberParams percentLIMITS = [] {
    // The limits are static because the field handlers keep their address as data for as long as
    // the window lives.
    NumberParams p;
    p.minimum = 0;
    p.maximum = 100;
    p.decimals = 0;
    return p;
}();

enum { kSliderHit = 129 };

// Turns a level, where 256 is full volume, into a percentage, cutting off the fraction: 128 gives
// 50 and 200 gives 78.
static SInt16 LevelToPercent(SInt16 level)
{
    return SInt16(SInt32(level) * 100 / 256);
}

// The way back from percent to level. Levels 200 and 201 both show as 78, so a trip through the
// percentage cannot always restore the exact level.
static SInt16 PercentToLevel(SInt16 percent)
{
    return StretchNum(percent, 100, 256);
}

static void SetFieldNumber(ControlRef field, SInt32 n)
{
    Str255 text;
    NQ_NumToString(n, text);
    SetControlText(field, text);
}

static void SetActive(ControlRef control, bool active)
{
    if (active)
        ActivateControl(control);
    else
        DeactivateControl(control);
}

// The slider itself holds a percentage; the field shows the same number, and only the preference
// is kept as a level.
void SoundSlider(ControlRef slider, SInt16)
{
    const SInt16 v = GetControlValue(slider);
    SetFieldNumber(audioVars.soundField, v);
    audioPREFS.soundVol = PercentToLevel(v);
}

void MusicSlider(ControlRef slider, SInt16)
{
    const SInt16 v = GetControlValue(slider);
    SetFieldNumber(audioVars.musicField, v);
    audioPREFS.musicVol = PercentToLevel(v);
    // Music may already be playing, so the new level has to be applied to it as well as stored.
    UpdateMusicVolume();
}

// Serves both sliders: data carries the function to call, SoundSlider or MusicSlider. The event is
// reported as not handled even after the call, so other handling of the hit can go on.
static OSStatus SliderAction(NQPTarget*, const NQPEvent* e, void* data)
{
    auto action = reinterpret_cast<void (*)(ControlRef, SInt16)>(data);
    if (e->part == kSliderHit) action(EngineControl(NQP_EventControl(e)), e->part);
    return eventNotHandledErr;
}

// Only what a number needs reaches a percent field.
static bool PercentKey(int ch)
{
    // Besides digits this lets through tab, backspace, Escape, Return, Enter and the left and
    // right arrows. A minus sign or a decimal point is refused.
    return (ch >= '0' && ch <= '9') || ch == 9 || ch == 8 || ch == 27 || ch == 13 || ch == 3 || ch == 28 ||
           ch == 29;
}

Boolean AudioPrefsFilter(WindowRef dialog, EventRecord* event, SInt16* item)
{
    if (!dialog || !event || !item) return false;
    // The percent fields take what a number needs; anything else is dropped.
    if (event->what == keyDown || event->what == autoKey) {
        // The command of the focused control tells whether the key is going to a percent field.
        const UInt32 command = GetControlCommandID(EngineControl(NQP_KeyboardFocus(PlatformWindow(dialog))));
        if ((command == FourCC("sprc") || command == FourCC("mprc")) &&
            !PercentKey(int(event->message & 0xFF))) {
            // As a null event the key does nothing further, and it never reaches
            // StandardDialogFilter.
            event->what = nullEvent;
            return false;
        }
    }
    return StandardDialogFilter(dialog, event, item);
}

// The field's number, limited to 0..100, moves the slider; the level follows.
static SInt16 TakeFieldPercent(ControlRef field, ControlRef slider, NumberParams* params)
{
    // This may rewrite the field, so the text is read only afterwards.
    ConstrainNumberField(field, params);
    Str255 text;
    GetControlText(field, text);
    SInt32 n = 0;
    // The first byte is the length, so an empty field skips the conversion and counts as 0.
    if (text[0]) NQ_StringToNum(text, &n);
    // Limits the number once more, so the slider and the level stay in range whatever the text
    // gave: 250 becomes 100.
    if (n < 0) n = 0;
    if (n > 100) n = 100;
    SetControlValue(slider, SInt16(n));
    return SInt16(n);
}

// Answers two events. For a key, noErr ends the handling so that an unwanted character is dropped,
// while eventNotHandledErr lets it go on to the field. For a change of focus, the number typed so
// far is taken into the slider and the level; data points to percentLIMITS.
OSStatus SoundFieldHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    if (e->eventClass == kNQPClassKeyboard)
        return PercentKey(int(e->message & 0xFF)) ? OSStatus(eventNotHandledErr) : OSStatus(noErr);
    if (e->eventClass == kNQPClassControl && e->kind == kNQPControlSetFocusPart)
        audioPREFS.soundVol = PercentToLevel(
            TakeFieldPercent(audioVars.soundField, audioVars.soundSlider, static_cast<NumberParams*>(data)));
    return eventNotHandledErr;
}

// Works as SoundFieldHandler does, but also applies the new level to the music.
OSStatus MusicFieldHandler(NQPTarget*, const NQPEvent* e, void* data)
{
    if (e->eventClass == kNQPClassKeyboard)
        return PercentKey(int(e->message & 0xFF)) ? OSStatus(eventNotHandledErr) : OSStatus(noErr);
    if (e->eventClass == kNQPClassControl && e->kind == kNQPControlSetFocusPart) {
        audioPREFS.musicVol = PercentToLevel(
            TakeFieldPercent(audioVars.musicField, audioVars.musicSlider, static_cast<NumberParams*>(data)));
        UpdateMusicVolume();
    }
    return eventNotHandledErr;
}

// Installed on the window for both raw keys and control hits. A check box or the channel menu
// changes audioPREFS directly, while OK and Cancel record their command and end the modal loop.
OSStatus AudioDialogHandler(NQPTarget*, const NQPEvent* e, void*)
{
    if (e->eventClass == kNQPClassKeyboard && e->kind == kNQPRawKeyDown) {
        // Return and Enter answer OK, Escape Cancel, as in every dialog.
        const int ch = int(e->message & 0xFF);
        if (ch == 13 || ch == 3) {
            // Posting a click sends the key down the same path as the mouse, through the branch
            // below that sets the result.
            PostControlClickEvent(audioVars.okButton, 1);
            return noErr;
        }
        if (ch == 27) {
            PostControlClickEvent(audioVars.cancelButton, 1);
            return noErr;
        }
        return eventNotHandledErr;
    }
    if (e->eventClass != kNQPClassControl || e->kind != kNQPControlHit) return eventNotHandledErr;
    ControlRef control = EngineControl(NQP_EventControl(e));
    const UInt32 command = GetControlCommandID(control);
    if (command == FourCC("schk")) {
        audioPREFS.soundOn = GetControlValue(control) ? 1 : 0;
        // Switching sound off only disables its controls; the level stays as it was for when sound
        // is switched on again.
        SetActive(audioVars.soundSlider, audioPREFS.soundOn);
        SetActive(audioVars.soundField, audioPREFS.soundOn);
    } else if (command == FourCC("mchk")) {
        audioPREFS.musicOn = GetControlValue(control) ? 1 : 0;
        SetActive(audioVars.musicSlider, audioPREFS.musicOn);
        SetActive(audioVars.musicField, audioPREFS.musicOn);
        if (audioPREFS.musicOn)
            StartActiveMusic();
        else
            StopActiveMusic();
    } else if (command == FourCC("chan")) {
        const SInt16 item = GetControlValue(control);
        // Menu items 1 to 4 stand for 2, 4, 6 and 8 channels, so item 3 gives 6. Other values
        // leave the count alone.
        if (item >= 1 && item <= 4) audioPREFS.numChans = UInt8(item * 2);
    } else if (command == FourCC("ok  ") || command == FourCC("not!")) {
        // Must be set before the loop ends, because AudioPrefsDialog decides between saving and
        // reverting by it.
        audioVars.result = command;
        NQP_QuitModalLoop(PlatformWindow(audioVars.window));
    }
    return eventNotHandledErr;
}

// The dialog's icon, or none when the picture is missing.
static NQPIcon* AudioIcon()
{
    const std::string path = ResourcePath("NQ Resources/Audio.png");
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return nullptr;
    NQPIcon* icon = NQP_GetIcon(-1, path.c_str());
    // A default icon means the picture could not be used, so it is released here. Any icon that is
    // returned belongs to the caller, who must release it.
    if (NQP_IconIsDefault(icon)) {
        NQP_ReleaseIcon(icon);
        return nullptr;
    }
    return icon;
}

// Sets one check box, slider and field from the stored preference. Only the off case touches the
// enabled state; otherwise the controls stay as the window was loaded.
static void InitVolumeControls(ControlRef check, ControlRef slider, ControlRef field, UInt8 on, SInt16 level)
{
    const SInt16 percent = LevelToPercent(level);
    SetControlValue(check, on ? 1 : 0);
    SetControlValue(slider, percent);
    SetFieldNumber(field, percent);
    if (!on) {
        DeactivateControl(slider);
        DeactivateControl(field);
    }
}

// Both handlers are needed, one for hits and one for keys, so failure of either counts as failure
// of the whole.
static OSStatus InstallHandlers(WindowRef window)
{
    NQPTarget* t = NQP_GetWindowTarget(PlatformWindow(window));
    if (!NQP_InstallEventHandler(t, kNQPClassControl, kNQPControlHit, AudioDialogHandler, nullptr) ||
        !NQP_InstallEventHandler(t, kNQPClassKeyboard, kNQPRawKeyDown, AudioDialogHandler, nullptr))
        return paramErr;
    return noErr;
}

// Wires each slider to its action and each field to its key and focus handler. A control that the
// window lacks is skipped, and the results of these installs are not checked.
static void InstallControlHandlers()
{
    const struct
    {
        ControlRef slider;
        void (*action)(ControlRef, SInt16);
        ControlRef field;
        EventHandlerProcPtr handler;
    } pairs[] = {{audioVars.soundSlider, SoundSlider, audioVars.soundField, SoundFieldHandler},
                 {audioVars.musicSlider, MusicSlider, audioVars.musicField, MusicFieldHandler}};
    for (const auto& p : pairs) {
        if (p.slider)
            NQP_InstallEventHandler(NQP_ControlTarget(PlatformControl(p.slider)), kNQPClassControl,
                                    kNQPControlHit, SliderAction, reinterpret_cast<void*>(p.action));
        if (p.field) {
            NQPTarget* t = NQP_ControlTarget(PlatformControl(p.field));
            NQP_InstallEventHandler(t, kNQPClassKeyboard, kNQPRawKeyDown, p.handler, &percentLIMITS);
            NQP_InstallEventHandler(t, kNQPClassControl, kNQPControlSetFocusPart, p.handler, &percentLIMITS);
        }
    }
}

UInt8 AudioPrefsDialog(PlistTag* root, WindowRef parent)
{
    // Has to come before any control can change a setting, since Revert relies on this copy.
    audioPREFS.Backup();
    // The pointer must be visible for the dialog; its earlier state is put back on every way out.
    const Boolean wasVisible = cursorVIS;
    if (!cursorVIS) cursorVIS = 1;

    WindowRef window = GetNibWindow(NQEngineNIB, "Audio Settings");
    CheckActiveMusic();
    if (!window) {
        AlertDialog("CreateWindowFromNib() failed.", long(-25), "OK");
        cursorVIS = wasVisible;
        return 0;
    }
    // Starts with every control null and a result of 0, so nothing is left over from an earlier
    // run.
    audioVars = AudioDialogVars{};
    audioVars.window = window;
    audioVars.icon = GetControlByCommand(window, FourCC("icon"));
    audioVars.soundCheck = GetControlByCommand(window, FourCC("schk"));
    audioVars.soundSlider = GetControlByCommand(window, FourCC("svol"));
    audioVars.soundField = GetControlByCommand(window, FourCC("sprc"));
    audioVars.musicCheck = GetControlByCommand(window, FourCC("mchk"));
    audioVars.musicSlider = GetControlByCommand(window, FourCC("mvol"));
    audioVars.musicField = GetControlByCommand(window, FourCC("mprc"));
    audioVars.channels = GetControlByCommand(window, FourCC("chan"));
    audioVars.okButton = GetControlByCommand(window, FourCC("ok  "));
    audioVars.cancelButton = GetControlByCommand(window, FourCC("not!"));

    NQPIcon* icon = AudioIcon();
    if (audioVars.icon) NQP_SetControlIcon(PlatformControl(audioVars.icon), icon);

    InstallControlHandlers();
    InitVolumeControls(audioVars.soundCheck, audioVars.soundSlider, audioVars.soundField, audioPREFS.soundOn,
                       audioPREFS.soundVol);
    InitVolumeControls(audioVars.musicCheck, audioVars.musicSlider, audioVars.musicField, audioPREFS.musicOn,
                       audioPREFS.musicVol);
    // The reverse of the menu choice: 6 channels selects item 3. Any other count leaves the menu
    // as loaded.
    if (audioPREFS.numChans == 2 || audioPREFS.numChans == 4 || audioPREFS.numChans == 6 ||
        audioPREFS.numChans == 8)
        SetControlValue(audioVars.channels, SInt16(audioPREFS.numChans / 2));
    DisposeSound(&testSnd);

    // On failure the window, the icon, audioVars and the cursor state are all put back before
    // returning 0.
    const OSStatus err = InstallHandlers(window);
    if (err) {
        AlertDialog("InstallWindowEventHandler() failed.", long(err), "OK");
        DisposeWindow(window);
        if (icon) NQP_ReleaseIcon(icon);
        audioVars = AudioDialogVars{};
        cursorVIS = wasVisible;
        return 0;
    }

    const bool sheet = parent != nullptr;
    // Paired with PopPort after the loop, so the caller's port is current again.
    PushPort();
    NQP_ShowDialog(PlatformWindow(window), PlatformWindow(parent), sheet);
    SetPort_(window, nullptr);
    // A dialog the test responder had to close counts as cancelled.
    if (!NQP_RunModalLoop(PlatformWindow(window))) audioVars.result = FourCC("not!");
    // Leaving a percent field takes its number.
    ClearKeyboardFocus(window);
    PopPort();
    if (!wasVisible && cursorVIS) cursorVIS = 0;

    // Copied out because audioVars is cleared before the return. By now the last field has given
    // up its number, so OK saves that too.
    const UInt32 result = audioVars.result;
    if (result == FourCC("ok  ")) {
        audioPREFS.Save(root);
        audioPREFS.Init();
    } else {
        audioPREFS.Revert();
    }
    if (sheet) HideWindow(window);
    DisposeWindow(window);
    // Released only after the window is gone, because the window's icon control was using it.
    if (icon) NQP_ReleaseIcon(icon);
    audioVars = AudioDialogVars{};
    // The last characters are a space, 32, for OK and an exclamation mark, 33, for Cancel. Neither
    // is 0, which leaves 0 free to mean that the dialog did not run.
    return UInt8(result & 0xFF);
}
