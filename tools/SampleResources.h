// The editor's own resources, drawn and synthesised by the sample tool.
#pragma once

#include "NQ_PlatformTypes.h"

#include <string>

// Writes the editor's Graphics, Sounds, colour tables, lookup table, cursors
// and Info.plist into `folder` (the bundle's Resources folder). 0 or -1.
int WriteEditorResources(const std::string& folder);

// The colour the masks dialog's table gives a collision value: open white,
// ledges, doors and exits bright, solid values (140 and above) dark.
RGBColor MaskValueColour(int v);
