// The world of a levels file as one picture, for a design document: every
// level drawn in its place as its Whole Level picture, the links between
// them drawn over, red where at fault.
#pragma once

#include <string>

struct SampleKeys;

// The game's graphics folder ("TNH Graphics.tnhdata") beside the built-in
// levels file the levels file `folder` takes its sets from (itself when it is
// the game's own): empty when there is none.
std::string GameGraphicsFor(const std::string& folder);

// Writes the picture of the world of the levels file `folder` (read with
// `password`, empty for none; the options under keys.options) at `path`, no
// wider or taller than `maxSide` pixels: at the largest scale of a level's
// pictures (1/2 to 1/32) that fits, else smaller. False, with why in `why`.
// Notes that do not stop it (graphics missing, levels that do not read) go
// to `notes`, a line each.
bool ExportWorldImage(const std::string& folder, const std::string& password, const SampleKeys& keys,
                      const std::string& path, int maxSide, std::string* why, std::string* notes);
