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
// ends so), a progress bar shown for a large level: true when written; else
// an alert has said why, and nothing was left at the path.
bool ExportLevelImage(LevelEditor& editor, SInt32 divisor, std::string path);

// The command: asks the scale, then the file, then writes.
void Menu_ExportLevelImage();
