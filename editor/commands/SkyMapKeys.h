// The sky-map editor by keys: Tab's round of its controls and wells, the
// wells' keys, and the sky colour typed.
#pragma once

#include <string>

#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

struct NQPEvent;

// A sky colour as the designer types it: "#RRGGBB", or three numbers from 0
// to 255 parted by a comma or spaces. False, and *colour kept, otherwise.
bool ReadSkyColor(const std::string& typed, RGBColor* colour);
// A key typed in the editor window: copy, paste, Backspace (the chosen
// well's picture removed), Tab's round, Space on the colour well (the colour
// typed), P (the picture or alpha well), J (the JPEG box), Escape and Return.
OSStatus SkyMapKey(const NQPEvent* event);
// The window opened afresh: Tab starts its round again.
void StartSkyMapTabRound();
