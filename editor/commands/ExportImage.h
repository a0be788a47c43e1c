// File > Export Level as Image: the current level window's level written as
// a PNG picture at a scale chosen from 1:1 down to a pixel a cell, with the
// layers the window shows.
#pragma once

#include <string>
#include <vector>

#include "NQ_Types.h"

class LevelEditor;

// The scale pop-up's control ID in the dialog that asks it.
constexpr OSType kImageScaleSignature = FourCC("scal");
constexpr SInt32 kImageScaleControlID = 1;

// The scales offered for the window's level, as the pop-up reads them
// ("1:1", "1/2", ..., "Whole Level"), each with its divisor.
struct ImageScale
{
    std::string title;
    SInt32 divisor;
};
std::vector<ImageScale> ImageScalesOf(const LevelEditor& editor);

// Writes the window's level at 1/divisor to `path` (".png" added unless it
// ends so), a progress window shown for a large level: true when written.
// False when the designer stopped it there (its Stop button, Escape), or
// when it failed and an alert has said why; either way the path holds what
// it held before.
bool ExportLevelImage(LevelEditor& editor, SInt32 divisor, std::string path);

// The command: asks the scale, then the file, then writes.
void Menu_ExportLevelImage();
