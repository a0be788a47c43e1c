// The audio settings dialog: sound and music on/off and volumes, and the
// channel count, edited live in audioPREFS and kept only on OK.
#pragma once

#include "NQ_InterfaceBuilder.h"

class PlistTag;

// The controls of the open dialog, by their commands.
struct AudioDialogVars
{
    WindowRef window;
    ControlRef icon;
    ControlRef soundCheck, soundSlider, soundField;
    ControlRef musicCheck, musicSlider, musicField;
    ControlRef channels;
    ControlRef okButton, cancelButton;
    UInt32 result;
};

extern AudioDialogVars audioVars;

// Runs the dialog (a sheet on parent when one is given); OK writes the
// "Audio Prefs" dictionary into root. Gives the last byte of the command of
// the button that closed it (' ' for OK, '!' for Cancel), 0 when it could not run.
UInt8 AudioPrefsDialog(PlistTag* root, WindowRef parent);

void SoundSlider(ControlRef slider, SInt16 part);
void MusicSlider(ControlRef slider, SInt16 part);
OSStatus SoundFieldHandler(NQPTarget* target, const NQPEvent* event, void* data);
OSStatus MusicFieldHandler(NQPTarget* target, const NQPEvent* event, void* data);
OSStatus AudioDialogHandler(NQPTarget* target, const NQPEvent* event, void* data);
// The dialog's classic filter (not installed: the dialog runs on its event
// handlers): keys a percent field does not take become null events; the rest
// goes to StandardDialogFilter.
Boolean AudioPrefsFilter(WindowRef dialog, EventRecord* event, SInt16* item);
